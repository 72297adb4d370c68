// Level stretching: the per-channel stretch before binarization and the grey display copy.

#include "imaging/ChowKanekoInternals.h"

#include <algorithm>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

namespace imaging {

ChannelRange histogramTails(const int32_t histogram[256], uint64_t tail) {
    ChannelRange range{0, 255};
    uint64_t sum = 0;
    for (int i = 0; i < 256; ++i) {
        sum += uint64_t(histogram[i]);
        if (sum >= tail) {
            range.low = i;
            break;
        }
    }
    sum = 0;
    for (int j = 255; j >= 0; --j) {
        sum += uint64_t(histogram[j]);
        if (sum >= tail) {
            range.high = j;
            break;
        }
    }
    return range;
}

ChannelRange channelLevels(const int32_t histogram[256], uint64_t tail) {
    ChannelRange range = histogramTails(histogram, tail);
    if (tail == 0)
        return range;
    // Ink that covers less than a tail leaves both levels inside the paper's noise band, and the
    // stretch would spread the paper's grain over the whole range. Pixels further below the low
    // level (or above the high one) than twice the band's lower (upper) half is wide are such
    // ink; when there are fewer of them than a tail, but enough not to be stray noise (a
    // sixteenth of a tail), that end of the range is not stretched. (Moving the level into the
    // ink would flatten it to 0, where the binarizer's windows no longer take its threshold.)
    uint64_t total = 0;
    for (int i = 0; i < 256; ++i)
        total += uint64_t(histogram[i]);
    const int32_t median = histogramTails(histogram, (total + 1) / 2).low;
    const int32_t below = range.low - 2 * (median - range.low);
    const int32_t above = range.high + 2 * (range.high - median);
    uint64_t dark = 0;
    for (int32_t i = 0; i < below && i < 256; ++i)
        dark += uint64_t(histogram[i]);
    uint64_t light = 0;
    for (int32_t j = std::max(above + 1, 0); j < 256; ++j)
        light += uint64_t(histogram[j]);
    const uint64_t least = std::max<uint64_t>(tail / 16, 1);
    if (dark >= least && dark < tail)
        range.low = 0;
    if (light >= least && light < tail)
        range.high = 255;
    return range;
}

void stretchTable(int32_t low, int32_t high, uint8_t table[256]) {
    const int32_t span = (high - low) & 255;
    for (int32_t d = 0; d < 256; ++d) {
        if (d <= low)
            table[d] = 0;
        else if (d >= high)
            table[d] = 255;
        else
            table[d] = uint8_t((d - low) * 255 / span);
    }
}

} // namespace imaging

namespace {

uint64_t pixelCount(int32_t width, int32_t height) {
    return uint64_t(uint32_t(width)) * uint64_t(uint32_t(height));
}

} // namespace

namespace imaging {

void stretchChannels(uint8_t* rgbx, size_t count, const ChannelLevels& levels) {
    uint8_t tables[3][256];
    for (int k = 0; k < 3; ++k)
        stretchTable(levels.channel[k].low, levels.channel[k].high, tables[k]);
    size_t i = 0;
#if defined(__SSE2__)
    // (d - low) x 255 / span as x = min(max(d - low, 0), span) and x * M >> 16 with
    // M = ceil(255 x 65536 / span), exact for every x <= span < 256; a span of 0 maps like a
    // span of 1 (at most low gives 0, above gives 255). The filler lane maps to itself.
    alignas(16) uint16_t low[8];
    alignas(16) uint16_t span[8];
    alignas(16) uint16_t multiplierHigh[8];
    alignas(16) uint16_t multiplierLow[8];
    for (int lane = 0; lane < 8; ++lane) {
        const int k = lane % 4;
        uint32_t channelSpan = 255;
        low[lane] = 0;
        if (k < 3) {
            low[lane] = uint16_t(levels.channel[k].low);
            channelSpan = uint32_t(levels.channel[k].high - levels.channel[k].low) & 255;
            if (channelSpan == 0)
                channelSpan = 1;
        }
        const uint32_t multiplier = (255u * 65536u + channelSpan - 1) / channelSpan;
        span[lane] = uint16_t(channelSpan);
        multiplierHigh[lane] = uint16_t(multiplier >> 16);
        multiplierLow[lane] = uint16_t(multiplier & 0xffff);
    }
    const __m128i lowVector = _mm_load_si128(reinterpret_cast<const __m128i*>(low));
    const __m128i spanVector = _mm_load_si128(reinterpret_cast<const __m128i*>(span));
    const __m128i highFactor = _mm_load_si128(reinterpret_cast<const __m128i*>(multiplierHigh));
    const __m128i lowFactor = _mm_load_si128(reinterpret_cast<const __m128i*>(multiplierLow));
    const __m128i zero = _mm_setzero_si128();
    auto stretch = [&](__m128i bytes) {
        const __m128i x = _mm_min_epi16(_mm_subs_epu16(bytes, lowVector), spanVector);
        return _mm_add_epi16(_mm_mullo_epi16(x, highFactor), _mm_mulhi_epu16(x, lowFactor));
    };
    for (; i + 4 <= count; i += 4) {
        __m128i* block = reinterpret_cast<__m128i*>(rgbx + i * 4);
        const __m128i bytes = _mm_loadu_si128(block);
        const __m128i first = stretch(_mm_unpacklo_epi8(bytes, zero));
        const __m128i second = stretch(_mm_unpackhi_epi8(bytes, zero));
        _mm_storeu_si128(block, _mm_packus_epi16(first, second));
    }
#endif
    for (uint8_t* pixel = rgbx + i * 4; i < count; ++i, pixel += 4) {
        pixel[0] = tables[0][pixel[0]];
        pixel[1] = tables[1][pixel[1]];
        pixel[2] = tables[2][pixel[2]];
    }
}

} // namespace imaging

extern "C" void AutoLevelImage(uint8_t* rgbx, int32_t width, int32_t height,
                               ChannelLevels* levels) {
    const uint64_t tail = pixelCount(width, height) / 50;
    int32_t histograms[3][256];
    imaging::histogramRgb(rgbx, width, height, histograms);
    for (int k = 0; k < 3; ++k)
        levels->channel[k] = imaging::channelLevels(histograms[k], tail);
    imaging::stretchChannels(rgbx, size_t(pixelCount(width, height)), *levels);
}

extern "C" void BeautifyImageForDisplay(uint8_t* rgbx, int32_t width, int32_t height) {
    const uint64_t tail = pixelCount(width, height) / 80;
    int32_t histograms[3][256];
    imaging::histogramRgb(rgbx, width, height, histograms);
    int32_t low = 255;
    int32_t high = 0;
    for (int k = 0; k < 3; ++k) {
        const ChannelRange range = imaging::histogramTails(histograms[k], tail);
        if (range.low < low)
            low = range.low;
        if (range.high > high)
            high = range.high;
    }
    uint8_t table[256];
    imaging::stretchTable(low, high, table);
    const uint64_t count = pixelCount(width, height);
    uint8_t* pixel = rgbx;
    for (uint64_t i = 0; i < count; ++i, pixel += 4) {
        const uint8_t grey = uint8_t((table[pixel[0]] + table[pixel[1]] + table[pixel[2]]) / 3);
        pixel[0] = grey;
        pixel[1] = grey;
        pixel[2] = grey;
    }
}
