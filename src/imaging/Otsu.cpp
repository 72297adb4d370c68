// Histograms and Otsu's threshold with its polarity decision.

#include "imaging/ChowKanekoInternals.h"

#include <cstring>

// Counts byte values per channel, finds the threshold that best splits each histogram, and decides
// which side of it is ink. Histograms come from a pixel rectangle, a whole RGBX image or the
// caller; OtsuStats scores the splits, and OtsuDecision collects the channels' results. The
// decision object carries state between channels, so finish must follow the last addChannel.
extern "C" void HistogramRect(const uint8_t* channel, int32_t bytesPerPixel, int32_t bytesPerLine,
                              int32_t left, int32_t top, int32_t right, int32_t bottom,
                              int32_t histogram[256]) {
    std::memset(histogram, 0, 256 * sizeof(int32_t));
    for (int32_t y = top; y < bottom; ++y) {
        const uint8_t* row = channel + ptrdiff_t(y) * bytesPerLine;
        for (int32_t x = left; x < right; ++x)
            ++histogram[row[ptrdiff_t(x) * bytesPerPixel]];
    }
}

// Tries each occupied value as the upper end of the dark side and keeps the split with the largest
// between-class score, the lowest value on a tie. With 60 pixels at 10 and 40 at 200, the split at
// 10 scores 60 * 40 * 190^2, so the result is 10 with omega0 60.
extern "C" int32_t OtsuStats(const int32_t histogram[256], int32_t* total, int32_t* omega0) {
    if (imaging::wideVectorsInUse())
        return imaging::otsuStatsWide(histogram, total, omega0);
    int32_t count = 0;
    double muTotal = 0;
    for (int i = 0; i < 256; ++i) {
        count += histogram[i];
        muTotal += double(i) * double(histogram[i]);
    }
    int32_t w0 = 0;
    double mu = 0;
    int32_t best = -1;
    int32_t bestW0 = 0;
    double bestScore = 0;
    for (int t = 0; t < 255; ++t) {
        // An empty bin repeats the previous score exactly, which never wins a strict comparison
        // (and with nothing counted yet there is nothing to score).
        if (histogram[t] == 0)
            continue;
        w0 += histogram[t];
        mu += double(t) * double(histogram[t]);
        const int32_t w1 = count - w0;
        const double mu1 = (muTotal - mu) / double(w1);
        const double mu0 = mu / double(w0);
        const double difference = mu1 - mu0;
        const double score = double(w0) * double(w1) * (difference * difference);
        // At the last occupied bin w1 is 0 and the score is NaN, which never beats an earlier
        // best. A lone value below 255 enters through best < 0, leaving omega0 equal to the total.
        if (best < 0 || score > bestScore) {
            best = t;
            bestW0 = w0;
            bestScore = score;
        }
    }
    if (total)
        *total = count;
    if (omega0)
        *omega0 = bestW0;
    return best;
}

namespace {

// The per-channel decisions of the window routine and the fallback to the most lopsided
// undecided channel.
class OtsuDecision {
public:
    void addChannel(int32_t k, const int32_t* histogram, int32_t* thresholds, int32_t* polarities) {
        thresholds[k] = 0;
        polarities[k] = -1;
        int32_t total = 0;
        int32_t w0 = 0;
        const int32_t t = OtsuStats(histogram, &total, &w0);
        // One side is empty: w0 is 0 for no pixels or all at 255, which the scan skips, and total
        // for any other single value. Polarity stays -1.
        if (w0 == 0 || w0 == total)
            return;
        thresholds[k] = t;
        // Ink is the minority side: with over three quarters at or below the threshold, the light
        // pixels are ink.
        if (double(w0) > 0.75 * double(total)) {
            polarities[k] = 0;
            m_decided = true;
        } else if (double(w0) < 0.25 * double(total)) {
            polarities[k] = 1;
            m_decided = true;
        } else {
            // Between the quarters the channel stays at -1 and only competes by the size of its
            // larger side: w0 40 of 100 leans to 1 with margin 60. Equal margins keep the earlier
            // channel.
            const int32_t leaning = double(w0) < 0.5 * double(total) ? 1 : 0;
            const int32_t margin = leaning == 1 ? total - w0 : w0;
            if (margin > m_bestMargin) {
                m_bestMargin = margin;
                m_bestChannel = k;
                m_bestLeaning = leaning;
            }
        }
    }

    // Returns false even when the fallback has just set a polarity, so callers must read the
    // polarities as well.
    bool finish(int32_t* polarities) const {
        // Only a channel that has two sides can lean; when every channel is a single value
        // (a plain colour) none gets a polarity, so such a picture holds no ink.
        if (!m_decided && m_bestMargin > 0)
            polarities[m_bestChannel] = m_bestLeaning;
        return m_decided;
    }

private:
    bool m_decided = false;
    int32_t m_bestChannel = 0;
    int32_t m_bestLeaning = 0;
    int32_t m_bestMargin = 0;
};

} // namespace

namespace imaging {

bool otsuThresholdFromHistograms(const int32_t* const* histograms, int32_t channels,
                                 int32_t* thresholds, int32_t* polarities) {
    OtsuDecision decision;
    for (int32_t k = 0; k < channels; ++k)
        decision.addChannel(k, histograms[k], thresholds, polarities);
    return decision.finish(polarities);
}

// Adds to both tables without clearing them; the caller zeroes them first and sums them
// afterwards. Equal neighbouring pixels thus update different counters, and an unpaired last pixel
// goes to even.
void accumulateRgb(const uint8_t* pixels, size_t count, int32_t (*even)[256], int32_t (*odd)[256]) {
    size_t i = 0;
    for (; i + 2 <= count; i += 2, pixels += 8) {
        ++even[0][pixels[0]];
        ++even[1][pixels[1]];
        ++even[2][pixels[2]];
        ++odd[0][pixels[4]];
        ++odd[1][pixels[5]];
        ++odd[2][pixels[6]];
    }
    if (i < count) {
        ++even[0][pixels[0]];
        ++even[1][pixels[1]];
        ++even[2][pixels[2]];
    }
}

void histogramRgb(const uint8_t* rgbx, int32_t width, int32_t height, int32_t (*histograms)[256]) {
    int32_t odd[3][256];
    std::memset(odd, 0, sizeof odd);
    std::memset(histograms, 0, 3 * sizeof(int32_t[256]));
    // Rows are contiguous (stride 4 x W), so the image is one run of pixels.
    accumulateRgb(rgbx, size_t(width) * size_t(height), histograms, odd);
    for (int k = 0; k < 3; ++k) {
        for (int i = 0; i < 256; ++i)
            histograms[k][i] += odd[k][i];
    }
}

} // namespace imaging

extern "C" bool OtsuThreshold(const uint8_t* pixels, int32_t bytesPerPixel, int32_t bytesPerLine,
                              int32_t left, int32_t top, int32_t right, int32_t bottom,
                              int32_t* thresholds, int32_t* polarities) {
    OtsuDecision decision;
    int32_t histogram[256];
    for (int32_t k = 0; k < bytesPerPixel; ++k) {
        HistogramRect(pixels + k, bytesPerPixel, bytesPerLine, left, top, right, bottom, histogram);
        decision.addChannel(k, histogram, thresholds, polarities);
    }
    return decision.finish(polarities);
}
