// Level stretching: the per-channel stretch before binarization and the grey display copy.

#include "imaging/ChowKanekoInternals.h"

namespace {

// The 2 % (or other) tails of a histogram: low is the first value whose running count from the
// bottom reaches `tail`, high the last whose running count from the top reaches it.
ChannelRange tails(const int32_t histogram[256], uint64_t tail) {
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

// Byte mapping of a stretch: at most low -> 0, at least high -> 255, linear in between.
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

uint64_t pixelCount(int32_t width, int32_t height) {
    return uint64_t(uint32_t(width)) * uint64_t(uint32_t(height));
}

} // namespace

extern "C" void AutoLevelImage(uint8_t* rgbx, int32_t width, int32_t height,
                               ChannelLevels* levels) {
    const uint64_t tail = pixelCount(width, height) / 50;
    int32_t histograms[3][256];
    imaging::histogramRgb(rgbx, width, height, histograms);
    uint8_t tables[3][256];
    for (int k = 0; k < 3; ++k) {
        levels->channel[k] = tails(histograms[k], tail);
        stretchTable(levels->channel[k].low, levels->channel[k].high, tables[k]);
    }
    const uint64_t count = pixelCount(width, height);
    uint8_t* pixel = rgbx;
    for (uint64_t i = 0; i < count; ++i, pixel += 4) {
        pixel[0] = tables[0][pixel[0]];
        pixel[1] = tables[1][pixel[1]];
        pixel[2] = tables[2][pixel[2]];
    }
}

extern "C" void BeautifyImageForDisplay(uint8_t* rgbx, int32_t width, int32_t height) {
    const uint64_t tail = pixelCount(width, height) / 80;
    int32_t histograms[3][256];
    imaging::histogramRgb(rgbx, width, height, histograms);
    int32_t low = 255;
    int32_t high = 0;
    for (int k = 0; k < 3; ++k) {
        const ChannelRange range = tails(histograms[k], tail);
        if (range.low < low)
            low = range.low;
        if (range.high > high)
            high = range.high;
    }
    uint8_t table[256];
    stretchTable(low, high, table);
    const uint64_t count = pixelCount(width, height);
    uint8_t* pixel = rgbx;
    for (uint64_t i = 0; i < count; ++i, pixel += 4) {
        const uint8_t grey = uint8_t((table[pixel[0]] + table[pixel[1]] + table[pixel[2]]) / 3);
        pixel[0] = grey;
        pixel[1] = grey;
        pixel[2] = grey;
    }
}
