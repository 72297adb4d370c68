#include "imaging/LevelledBinarization.h"

#include "imaging/ChowKanekoInternals.h"

#include <algorithm>
#include <vector>

namespace imaging {

struct LevelledBinarization::State {
    const uint8_t* rgbx;
    int32_t width;
    int32_t height;
    ChannelLevels levels{};
    NodeGrid grid;
    std::vector<int32_t> cells; // of the stretched pixels
    ThresholdMaps maps{};
    // The plain way, when the cells cannot stand for the windows: a stretched copy.
    std::vector<uint8_t> stretched;

    size_t pixelCount() const { return size_t(width) * size_t(height); }

    void levelCopy() {
        stretched.assign(rgbx, rgbx + pixelCount() * 4);
        AutoLevelImage(stretched.data(), width, height, &levels);
    }
};

namespace {

// inverse[t + 1] = the largest byte d with table[d] <= t, or -1: for a table that never decreases,
// table[d] > t exactly when d > inverse[t + 1].
void inverseThresholds(const uint8_t table[256], int16_t inverse[257]) {
    int32_t d = -1;
    for (int32_t t = -1; t <= 255; ++t) {
        while (d < 255 && table[d + 1] <= t)
            ++d;
        inverse[t + 1] = int16_t(d);
    }
}

} // namespace

LevelledBinarization::LevelledBinarization(const uint8_t* rgbx, int32_t width, int32_t height)
    : m_state(new State{rgbx, width, height}) {
    State& s = *m_state;
    s.grid = chowKanekoGrid(width, height);
    std::vector<int32_t>& cells = s.cells;
    if (!sharesCells(s.grid) || !cellHistograms(rgbx, width, s.grid, cells)) {
        s.levelCopy();
        return;
    }
    // The cells tile the image: their sum is the whole image's histogram.
    constexpr size_t kCellSize = 3 * 256;
    const size_t cellCount = cells.size() / kCellSize;
    int32_t whole[3][256] = {};
    for (size_t cell = 0; cell < cellCount; ++cell) {
        const int32_t* histogram = &cells[cell * kCellSize];
        for (size_t i = 0; i < kCellSize; ++i)
            (&whole[0][0])[i] += histogram[i];
    }
    const uint64_t tail = uint64_t(s.pixelCount()) / 50;
    uint8_t tables[3][256];
    for (int k = 0; k < 3; ++k) {
        s.levels.channel[k] = channelLevels(whole[k], tail);
        stretchTable(s.levels.channel[k].low, s.levels.channel[k].high, tables[k]);
        inverseThresholds(tables[k], s.maps.channel[k]);
    }
    // Each cell as the stretched pixels would fill it.
    for (size_t cell = 0; cell < cellCount; ++cell) {
        for (int k = 0; k < 3; ++k) {
            int32_t* histogram = &cells[cell * kCellSize + size_t(k) * 256];
            int32_t stretched[256] = {};
            for (int v = 0; v < 256; ++v)
                stretched[tables[k][v]] += histogram[v];
            std::copy(stretched, stretched + 256, histogram);
        }
    }
}

LevelledBinarization::~LevelledBinarization() = default;

const ChannelLevels& LevelledBinarization::levels() const {
    return m_state->levels;
}

uint8_t* LevelledBinarization::binarize(int32_t* bytesPerLine) {
    State& s = *m_state;
    if (!s.stretched.empty())
        return BinarizeImageChowKaneko(s.stretched.data(), s.width, s.height, bytesPerLine,
                                       &s.levels);
    std::vector<int32_t> polarities;
    std::vector<uint8_t> decided;
    measureFromCellHistograms(s.cells, s.rgbx[3], s.grid, polarities, decided);
    uint8_t* bitmap = binarizeMeasured(s.rgbx, s.width, s.height, s.grid, polarities, decided,
                                       &s.levels, &s.maps);
    if (bitmap) {
        *bytesPerLine = int32_t((int64_t(s.width) + 7) / 8);
        return bitmap;
    }
    // Too few good nodes: one global threshold over the stretched pixels, as the plain way.
    s.stretched.assign(s.rgbx, s.rgbx + s.pixelCount() * 4);
    stretchChannels(s.stretched.data(), s.pixelCount(), s.levels);
    return BinarizeImageOtsu(s.stretched.data(), s.width, s.height, bytesPerLine);
}

} // namespace imaging
