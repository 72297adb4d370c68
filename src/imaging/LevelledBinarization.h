#pragma once

// Auto-levelling followed by the adaptive binarizer, reading the pixels once and never writing
// the stretched ones: the stretch is monotone per channel, so it is applied to the histograms and,
// backwards, to the thresholds.

#include "imaging/ImageRoutines.h"

#include <cstdint>
#include <memory>

namespace imaging {

class LevelledBinarization {
public:
    // Finds the levels as AutoLevelImage would. The buffer is only read, and must stay unchanged
    // until binarize() has run.
    LevelledBinarization(const uint8_t* rgbx, int32_t width, int32_t height);
    ~LevelledBinarization();

    const ChannelLevels& levels() const;

    // The bitmap of BinarizeImageChowKaneko over the stretched pixels with these levels (new,
    // malloc'd, owned by the caller); bytes per line through the pointer. Call once.
    uint8_t* binarize(int32_t* bytesPerLine);

private:
    struct State;
    std::unique_ptr<State> m_state;
};

} // namespace imaging
