/*
 * Thresholds an image's green channel into a packed bitmap, row by row with no padding between
 * source rows. With SSE2, whole groups of 16 pixels go through vector compares and a bit-reversal
 * table; a scalar loop finishes each row, or does all of it without SSE2. Both paths must give
 * identical bits.
 */
#include "MemoryFloor.h"

#include <cstddef>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

namespace bench {

namespace {

// Bit i of a movemask is pixel i; in the bitmap the first pixel is the most significant bit.
struct ReversedBits {
    uint8_t table[256];
    ReversedBits() {
        for (int i = 0; i < 256; ++i) {
            int reversed = 0;
            for (int bit = 0; bit < 8; ++bit)
                reversed |= ((i >> bit) & 1) << (7 - bit);
            table[i] = uint8_t(reversed);
        }
    }
};

const ReversedBits kReversed;

} // namespace

void memoryFloor(const uint8_t* rgbx, int32_t width, int32_t height, uint8_t* bitmap) {
    const size_t lineBytes = (size_t(width) + 7) / 8;
    for (int32_t y = 0; y < height; ++y) {
        const uint8_t* row = rgbx + size_t(y) * size_t(width) * 4;
        uint8_t* out = bitmap + size_t(y) * lineBytes;
        int32_t x = 0;
#if defined(__SSE2__)
        const __m128i greenMask = _mm_set1_epi32(0xff00);
        const __m128i threshold = _mm_set1_epi16(128);
        // Little-endian loading puts byte 1 of each pixel, the green, in bits 8 to 15; shifted
        // down, it is 0 to 255, so the signed packs and compare below are exact.
        auto green = [&](const __m128i* four) {
            return _mm_srli_epi32(_mm_and_si128(_mm_loadu_si128(four), greenMask), 8);
        };
        for (; x + 16 <= width; x += 16) {
            const __m128i* source = reinterpret_cast<const __m128i*>(row + size_t(x) * 4);
            const __m128i g0 = _mm_packs_epi32(green(source), green(source + 1));
            const __m128i g1 = _mm_packs_epi32(green(source + 2), green(source + 3));
            const __m128i light =
                _mm_packs_epi16(_mm_cmpgt_epi16(g0, threshold), _mm_cmpgt_epi16(g1, threshold));
            // Each light pixel is now a 0xff byte, giving one mask bit; pixel 0 alone gives 0x01,
            // which the table turns into 0x80.
            const int mask = _mm_movemask_epi8(light);
            out[x / 8] = kReversed.table[mask & 0xff];
            out[x / 8 + 1] = kReversed.table[(mask >> 8) & 0xff];
        }
#endif
        uint32_t bits = 0;
        int32_t filled = 0;
        for (; x < width; ++x) {
            bits = (bits << 1) | uint32_t(row[size_t(x) * 4 + 1] > 128);
            if (++filled == 8) {
                out[x / 8] = uint8_t(bits);
                bits = 0;
                filled = 0;
            }
        }
        // Left-aligns a partial last byte: at width 10, two bits move up by 6 into out[1], leaving
        // zero padding.
        if (filled > 0)
            out[(width - 1) / 8] = uint8_t(bits << (8 - filled));
    }
}

} // namespace bench
