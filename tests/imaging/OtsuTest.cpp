/*
 * Tests the Otsu routines from the inside out: OtsuStats on bare histograms, OtsuThreshold on a
 * window of a buffer, HistogramRect on a rectangle, and BinarizeImageOtsu on whole images. A
 * threshold t puts values up to and including t in the lower class. In the bitmaps a 1 bit is
 * paper and a 0 bit is ink, the leftmost pixel is the highest bit of its byte, and the unused bits
 * at the end of a row are 0.
 */
#include "imaging/ImageRoutines.h"

#include "TestImages.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <random>
#include <vector>

namespace {

struct Population {
    uint8_t value;
    int32_t count;
};

struct StatsCase {
    const char* name;
    std::vector<Population> populations;
    // -1 when no value is taken, as for an empty histogram or one holding only 255.
    int32_t threshold;
    int32_t total;
    // Pixels at or below the threshold: in three_levels the values 10 and 100 give 10 + 10 = 20.
    int32_t omega0;
};

class OtsuStatsTest : public ::testing::TestWithParam<StatsCase> {};

TEST_P(OtsuStatsTest, ThresholdTotalAndLowerCount) {
    const StatsCase& c = GetParam();
    std::array<int32_t, 256> histogram{};
    for (const Population& p : c.populations)
        histogram[p.value] += p.count;
    // -5 is not a result any case expects, so an output that is left unwritten fails the checks
    // below.
    int32_t total = -5;
    int32_t omega0 = -5;
    EXPECT_EQ(OtsuStats(histogram.data(), &total, &omega0), c.threshold);
    EXPECT_EQ(total, c.total);
    EXPECT_EQ(omega0, c.omega0);
    EXPECT_EQ(OtsuStats(histogram.data(), nullptr, nullptr), c.threshold);
}

// In three_levels, splitting after 10 scores 10 * 20 * (175 - 10)^2 = 5445000 and splitting after
// 100 scores 20 * 10 * (250 - 55)^2 = 7605000, so 100 wins.
INSTANTIATE_TEST_SUITE_P(
    Cases, OtsuStatsTest,
    ::testing::Values(
        // Every t from 20 to 199 scores the same: the first wins.
        StatsCase{"mostly_dark", {{20, 80}, {200, 20}}, 20, 100, 80},
        StatsCase{"mostly_light", {{20, 20}, {200, 80}}, 20, 100, 20},
        StatsCase{"all_255", {{255, 100}}, -1, 100, 0},
        // A single populated value is taken whatever its score; nothing lies above it.
        StatsCase{"single_value", {{90, 7}}, 90, 7, 7}, StatsCase{"empty", {}, -1, 0, 0},
        StatsCase{"three_levels", {{10, 10}, {100, 10}, {250, 10}}, 100, 30, 20}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(OtsuStats, WideAndNarrowFormsAgreeBitForBit) {
    // Sparse, dense, mirrored, tied, single-bin and huge histograms: the wide form must
    // pick the same threshold as the one-bin-at-a-time loop, ties and rounding included.
    std::mt19937 random(7);
    auto below = [&random](int32_t n) {
        return std::uniform_int_distribution<int32_t>(0, n - 1)(random);
    };
    for (int round = 0; round < 3000; ++round) {
        std::array<int32_t, 256> histogram{};
        const int kind = round % 7;
        // With kind 5 the counts reach 4194304 a draw, so the sum of value times count can outgrow
        // 32 bits while the total, at most six draws, still fits.
        const int32_t scale = kind == 5 ? (1 << 22) : 1 + below(5000);
        if (kind == 0 || kind == 5) {
            // The limit is drawn again before each pass, which gives one to six draws; += lets two
            // of them fall on the same bin.
            for (int i = 0; i < 1 + below(6); ++i)
                histogram[size_t(below(256))] += 1 + below(scale);
        } else if (kind == 1) {
            for (int32_t& bin : histogram)
                bin = below(scale);
        } else if (kind == 2) {
            // Mirror images around 127.5 score alike on both sides.
            for (int i = 0; i < 1 + below(4); ++i) {
                const int32_t v = below(128);
                const int32_t n = 1 + below(scale);
                histogram[size_t(v)] += n;
                histogram[size_t(255 - v)] += n;
            }
        } else if (kind == 6) {
            // Three equal neighbours: the two thresholds between them tie exactly.
            const int32_t v = below(250);
            // Splitting after v or after v + 1 leaves groups of n and 2n pixels with means 1.5
            // apart, so both score 2 * n * n * 2.25.
            for (int32_t i = 0; i < 3; ++i)
                histogram[size_t(v + i)] = scale;
        } else if (kind == 3) {
            histogram[size_t(below(256))] = 1 + below(scale);
        } else {
            // Counts are 0, scale or twice scale, which makes ties likely and can even leave the
            // histogram empty.
            for (int32_t v = below(200); v < 256; v += 1 + below(40))
                histogram[size_t(v)] = below(3) * scale;
        }
        int32_t totals[2];
        int32_t lower[2];
        int32_t thresholds[2];
        inBothVectorForms([&](bool wide) {
            // The flag serves as the index: slot 0 holds the narrow result and slot 1 the wide
            // one.
            thresholds[wide] = OtsuStats(histogram.data(), &totals[wide], &lower[wide]);
        });
        ASSERT_EQ(thresholds[1], thresholds[0]) << "round " << round;
        ASSERT_EQ(totals[1], totals[0]) << "round " << round;
        ASSERT_EQ(lower[1], lower[0]) << "round " << round;
    }
}

struct WindowCase {
    const char* name;
    int32_t dark;  // pixels of value 20
    int32_t light; // pixels of value 200
    bool decided;
    int32_t threshold;
    // 0 when the dark pixels are the background and the light ones the ink, 1 for the reverse.
    int32_t polarity;
};

class OtsuWindowTest : public ::testing::TestWithParam<WindowCase> {};

TEST_P(OtsuWindowTest, PolarityDecision) {
    // One channel, 100 pixels in a 10 x 10 window inside a larger buffer.
    const WindowCase& c = GetParam();
    // The 99s around the window would change the histogram if a pixel outside the rectangle were
    // counted.
    std::vector<uint8_t> buffer(16 * 12, 99);
    int32_t placed = 0;
    for (int32_t y = 1; y < 11; ++y) {
        for (int32_t x = 3; x < 13; ++x, ++placed)
            buffer[size_t(y) * 16 + size_t(x)] = placed < c.dark ? 20 : 200;
    }
    int32_t threshold = -5;
    int32_t polarity = -5;
    // The rectangle is left 3, top 1, right 13, bottom 11, with right and bottom exclusive.
    // Threshold and polarity are written even when the answer is false.
    EXPECT_EQ(OtsuThreshold(buffer.data(), 1, 16, 3, 1, 13, 11, &threshold, &polarity), c.decided);
    EXPECT_EQ(threshold, c.threshold);
    EXPECT_EQ(polarity, c.polarity);
}

INSTANTIATE_TEST_SUITE_P(Cases, OtsuWindowTest,
                         ::testing::Values(WindowCase{"dark_majority", 80, 20, true, 20, 0},
                                           WindowCase{"light_majority", 20, 80, true, 20, 1},
                                           // Undecided: leaning 0 given to the only channel.
                                           WindowCase{"half_half", 50, 50, false, 20, 0},
                                           WindowCase{"leaning_one", 30, 70, false, 20, 1}),
                         [](const auto& info) { return std::string(info.param.name); });

TEST(OtsuThreshold, UniformWindowDecidesNothing) {
    TestImage image(6, 5, 255);
    int32_t thresholds[4] = {-5, -5, -5, -5};
    int32_t polarities[4] = {-5, -5, -5, -5};
    EXPECT_FALSE(OtsuThreshold(image.pixels.data(), 4, 4 * 6, 0, 0, 6, 5, thresholds, polarities));
    // The threshold is reported as 0 here, not as the -1 that OtsuStats returns for a histogram
    // holding only 255.
    for (int k = 0; k < 4; ++k)
        EXPECT_EQ(thresholds[k], 0) << k;
    // Nothing leans either: no channel gets a polarity.
    for (int k = 0; k < 4; ++k)
        EXPECT_EQ(polarities[k], -1) << k;
}

TEST(BinarizeImageOtsu, PlainColourHoldsNoInk) {
    for (const uint8_t value : {uint8_t(0), uint8_t(180), uint8_t(255)}) {
        TestImage image(12, 3, value);
        const Bitmap bitmap = makeBitmap(
            [&](int32_t* bpl) { return BinarizeImageOtsu(image.pixels.data(), 12, 3, bpl); });
        for (int32_t y = 0; y < 3; ++y) {
            EXPECT_EQ(bitmap.byte(0, y), 0xff) << int(value);
            // Pixels 8 to 11 fill the upper four bits of the second byte, and the four bits past
            // the row's end stay 0.
            EXPECT_EQ(bitmap.byte(1, y), 0xf0) << int(value);
        }
    }
}

TEST(OtsuThreshold, EqualMarginsKeepTheFirstChannel) {
    // The 16 x 2 image, left half 20 and right half 200 in all three colours.
    TestImage image(16, 2);
    for (int32_t y = 0; y < 2; ++y) {
        for (int32_t x = 0; x < 16; ++x)
            image.setGrey(x, y, x < 8 ? 20 : 200);
    }
    int32_t thresholds[4];
    int32_t polarities[4];
    EXPECT_FALSE(
        OtsuThreshold(image.pixels.data(), 4, 4 * 16, 0, 0, 16, 2, thresholds, polarities));
    EXPECT_EQ(thresholds[0], 20);
    EXPECT_EQ(thresholds[1], 20);
    EXPECT_EQ(thresholds[2], 20);
    // The filler is the same in every pixel, so like a uniform window it gets threshold 0 and no
    // polarity.
    EXPECT_EQ(thresholds[3], 0);
    // All three colours are split 16 to 16, so none decides, and the leaning goes to a single
    // channel, the first of the equals.
    EXPECT_EQ(polarities[0], 0);
    EXPECT_EQ(polarities[1], -1);
    EXPECT_EQ(polarities[2], -1);
    EXPECT_EQ(polarities[3], -1);

    // Red's polarity 0 makes the light half ink.
    const Bitmap bitmap = makeBitmap(
        [&](int32_t* bpl) { return BinarizeImageOtsu(image.pixels.data(), 16, 2, bpl); });
    ASSERT_EQ(bitmap.bytesPerLine, 2);
    for (int32_t y = 0; y < 2; ++y) {
        EXPECT_EQ(bitmap.byte(0, y), 0xff);
        EXPECT_EQ(bitmap.byte(1, y), 0x00);
    }
}

TEST(HistogramRect, CountsOneChannelOfTheRectangle) {
    TestImage image(5, 4, 0);
    for (int32_t y = 0; y < 4; ++y) {
        for (int32_t x = 0; x < 5; ++x)
            image.set(x, y, uint8_t(x), uint8_t(10 + y), 7);
    }
    int32_t histogram[256];
    // The old contents must be overwritten, not added to, or the bins expected to be 0 would show
    // 123.
    std::fill(std::begin(histogram), std::end(histogram), 123);
    // Starting one byte in selects green. Columns 1 to 3 of rows 1 and 2 are counted, so 11 and 12
    // occur three times each.
    HistogramRect(image.pixels.data() + 1, 4, 4 * 5, 1, 1, 4, 3, histogram);
    for (int i = 0; i < 256; ++i)
        EXPECT_EQ(histogram[i], i == 11 || i == 12 ? 3 : 0) << i;
    HistogramRect(image.pixels.data(), 4, 4 * 5, 2, 0, 3, 4, histogram);
    EXPECT_EQ(histogram[2], 4);
}

TEST(BinarizeImageOtsu, DarkTextOnLightPaperWithPartialLastByte) {
    // Width 10: two bytes per line, the last six bits of each row 0.
    TestImage image(10, 3, 220);
    // Five of 30 pixels are dark, so the light ones form a clear majority and become the paper.
    // The points at x 8 and 9 put ink into the partial byte.
    const std::vector<std::pair<int, int>> ink = {{0, 0}, {9, 0}, {4, 1}, {8, 2}, {9, 2}};
    for (const auto& [x, y] : ink)
        image.setGrey(x, y, 30);
    const Bitmap bitmap = makeBitmap(
        [&](int32_t* bpl) { return BinarizeImageOtsu(image.pixels.data(), 10, 3, bpl); });
    ASSERT_EQ(bitmap.bytesPerLine, 2);
    for (int32_t y = 0; y < 3; ++y) {
        EXPECT_EQ(bitmap.byte(1, y) & 0x3f, 0) << y;
        for (int32_t x = 0; x < 10; ++x) {
            const bool isInk = std::find(ink.begin(), ink.end(), std::pair{x, y}) != ink.end();
            EXPECT_EQ(bitmap.bit(x, y), isInk ? 0 : 1) << x << "," << y;
        }
    }
}

} // namespace
