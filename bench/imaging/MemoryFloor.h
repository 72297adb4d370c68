#pragma once

#include <cstdint>

namespace bench {

// The least any binarizer can do: read every RGBX pixel once and write one bit for it (green
// above 128), 16 pixels at a time. `bitmap` holds height x ceil(width / 8) bytes.
void memoryFloor(const uint8_t* rgbx, int32_t width, int32_t height, uint8_t* bitmap);

} // namespace bench
