#pragma once

// The pictures the image benchmarks run on, as RGBX buffers (red, green, blue, filler 255).

#include <cstdint>
#include <string>
#include <vector>

namespace bench {

struct Size {
    int32_t width;
    int32_t height;
};

std::string sizeName(const Size& size);

enum class Input {
    SyntheticPhoto, // word-like strokes on warm, unevenly lit paper
    LitPage,        // rendered text under a light gradient and a shadow, with sensor noise
};

const char* inputName(Input input);

// Made once per input and size and kept for the process. The lit page needs a
// QGuiApplication (the offscreen platform will do).
const std::vector<uint8_t>& pixels(Input input, const Size& size);

} // namespace bench
