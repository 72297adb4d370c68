// One global Otsu threshold per channel: the fallback of the adaptive binarizer.

#include "imaging/ChowKanekoInternals.h"

#include <cstdlib>
#include <cstring>

// Turns RGBX pixels into a one-bit bitmap using one threshold per channel for the whole image.
// OtsuThreshold supplies thresholds and polarities, a table turns them into an ink decision per
// byte value, and the pixel loop ORs all four channels, filler included, and packs the bits.
extern "C" uint8_t* BinarizeImageOtsu(const uint8_t* rgbx, int32_t width, int32_t height,
                                      int32_t* bytesPerLine) {
    const int32_t lineBytes = int32_t((int64_t(width) + 7) / 8);
    uint8_t* bitmap = static_cast<uint8_t*>(std::malloc(size_t(lineBytes) * size_t(height)));

    int32_t thresholds[4];
    int32_t polarities[4];
    OtsuThreshold(rgbx, 4, 4 * width, 0, 0, width, height, thresholds, polarities);

    // ink[k][v]: a byte v of channel k marks ink on its own.
    uint8_t ink[4][256];
    for (int k = 0; k < 4; ++k) {
        for (int v = 0; v < 256; ++v) {
            // With polarity -1 the channel's whole row is 0, so it marks no ink; if all four are
            // -1, the bitmap is pure background.
            ink[k][v] = (polarities[k] == 0 || polarities[k] == 1) &&
                        (v > thresholds[k]) == (polarities[k] == 0);
        }
    }

    for (int32_t y = 0; y < height; ++y) {
        const uint8_t* pixel = rgbx + size_t(y) * size_t(width) * 4;
        uint8_t* out = bitmap + size_t(y) * size_t(lineBytes);
        uint32_t bits = 0;
        int filled = 0;
        for (int32_t x = 0; x < width; ++x, pixel += 4) {
            const bool isInk =
                ink[0][pixel[0]] | ink[1][pixel[1]] | ink[2][pixel[2]] | ink[3][pixel[3]];
            bits = (bits << 1) | (isInk ? 0u : 1u);
            if (++filled == 8) {
                *out++ = uint8_t(bits);
                bits = 0;
                filled = 0;
            }
        }
        // At width 10 two bits remain, moved up by 6 so the padding is 0.
        if (filled > 0)
            *out = uint8_t(bits << (8 - filled));
    }
    *bytesPerLine = lineBytes;
    return bitmap;
}
