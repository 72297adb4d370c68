/*
 * Pins down the level stretch with hand-computed numbers, first through AutoLevelImage and
 * BeautifyImageForDisplay, then through imaging::stretchChannels for every valid pair of levels.
 * The rule behind the expected values is the same throughout: 0 at or below low, 255 at or above
 * high, and a truncating integer division in between. The fourth byte of a pixel is filler and
 * must survive each routine.
 */
#include "imaging/ChowKanekoInternals.h"
#include "imaging/ImageRoutines.h"

#include "TestImages.h"

#include <gtest/gtest.h>

namespace {

TEST(AutoLevelImage, FewerThanFiftyPixelsKeepTheirBytes) {
    TestImage image(7, 7, 0, 42);
    for (int32_t i = 0; i < 49; ++i)
        image.set(i % 7, i / 7, uint8_t(i * 5), uint8_t(200 - i), uint8_t(i));
    const std::vector<uint8_t> before = image.pixels;
    ChannelLevels levels;
    AutoLevelImage(image.pixels.data(), 7, 7, &levels);
    EXPECT_EQ(image.pixels, before);
    // Levels 0 and 255 describe a stretch that changes nothing, as (d - 0) * 255 / 255 is d.
    for (int k = 0; k < 3; ++k) {
        EXPECT_EQ(levels.channel[k].low, 0);
        EXPECT_EQ(levels.channel[k].high, 255);
    }
}

TEST(AutoLevelImage, OneColourBecomesZeroWithZeroSpans) {
    TestImage image(20, 10, 0, 77);
    for (int32_t y = 0; y < 10; ++y) {
        for (int32_t x = 0; x < 20; ++x)
            image.set(x, y, 90, 130, 250);
    }
    ChannelLevels levels;
    AutoLevelImage(image.pixels.data(), 20, 10, &levels);
    const int32_t colour[3] = {90, 130, 250};
    for (int k = 0; k < 3; ++k) {
        EXPECT_EQ(levels.channel[k].low, colour[k]);
        EXPECT_EQ(levels.channel[k].high, colour[k]);
    }
    // Low equals high, so each colour byte sits at its low level and maps to 0, while the filler
    // keeps its 77.
    for (size_t i = 0; i < image.pixels.size(); ++i)
        EXPECT_EQ(image.pixels[i], i % 4 == 3 ? 77 : 0) << i;
}

TEST(AutoLevelImage, StretchesEachChannelBetweenItsTwoPercentTails) {
    // 100 pixels: red 50 ... 149, green 149 ... 50, blue constant 5. The tails are 2 pixels.
    TestImage image(100, 1);
    for (int32_t x = 0; x < 100; ++x)
        image.set(x, 0, uint8_t(50 + x), uint8_t(149 - x), 5);
    ChannelLevels levels;
    AutoLevelImage(image.pixels.data(), 100, 1, &levels);
    // Each red value occurs once, so counting two pixels from below ends at 51 and counting two
    // from above ends at 148.
    EXPECT_EQ(levels.channel[0].low, 51);
    EXPECT_EQ(levels.channel[0].high, 148);
    EXPECT_EQ(levels.channel[1].low, 51);
    EXPECT_EQ(levels.channel[1].high, 148);
    EXPECT_EQ(levels.channel[2].low, 5);
    EXPECT_EQ(levels.channel[2].high, 5);
    struct Expected {
        int32_t x;
        uint8_t red;
    };
    // (d - 51) * 255 / 97, 0 at or below 51, 255 at or above 148.
    for (const Expected& e : {Expected{0, 0}, Expected{1, 0}, Expected{2, 2}, Expected{50, 128},
                              Expected{97, 252}, Expected{98, 255}, Expected{99, 255}}) {
        EXPECT_EQ(image.at(e.x, 0)[0], e.red) << e.x;
        // Green runs the other way: at 99 - x it is 149 - (99 - x) = 50 + x, the red value at x,
        // so the same result is expected.
        EXPECT_EQ(image.at(99 - e.x, 0)[1], e.red) << e.x;
        EXPECT_EQ(image.at(e.x, 0)[2], 0);
        EXPECT_EQ(image.at(e.x, 0)[3], 255);
    }
}

TEST(BeautifyImageForDisplay, GreyFromTheCommonStretch) {
    // 80 pixels: the tail is 1 pixel. Red spans 40 ... 119 and blue 100 ... 179, so the common
    // levels are 40 and 179.
    TestImage image(80, 1, 0, 9);
    for (int32_t x = 0; x < 80; ++x)
        image.set(x, 0, uint8_t(40 + x), 100, uint8_t(100 + x));
    BeautifyImageForDisplay(image.pixels.data(), 80, 1);
    auto map = [](int32_t d) { return d <= 40 ? 0 : d >= 179 ? 255 : (d - 40) * 255 / 139; };
    for (int32_t x = 0; x < 80; ++x) {
        const uint8_t* p = image.at(x, 0);
        // Each channel is stretched and truncated before averaging. At x = 0 the values 40, 100
        // and 100 map to 0, 110 and 110, which gives 220 / 3 = 73.
        const int32_t grey = (map(40 + x) + map(100) + map(100 + x)) / 3;
        EXPECT_EQ(p[0], grey) << x;
        EXPECT_EQ(p[1], grey) << x;
        EXPECT_EQ(p[2], grey) << x;
        EXPECT_EQ(p[3], 9);
    }
}

TEST(StretchChannels, EveryByteForEveryPairOfLevels) {
    // Every byte value in every channel, the filler too (which must keep it).
    std::vector<uint8_t> source(256 * 4);
    for (int d = 0; d < 256; ++d) {
        source[size_t(d) * 4] = uint8_t(d);
        source[size_t(d) * 4 + 1] = uint8_t(255 - d);
        // 7 is odd, so d * 7 modulo 256 still takes each byte value once, in another order than
        // red and green.
        source[size_t(d) * 4 + 2] = uint8_t((d * 7) & 255);
        source[size_t(d) * 4 + 3] = uint8_t(d);
    }
    auto expected = [](int32_t d, int32_t low, int32_t high) {
        return d <= low ? 0 : d >= high ? 255 : (d - low) * 255 / (high - low);
    };
    int32_t mismatches = 0;
    for (int32_t low = 0; low < 256; ++low) {
        for (int32_t high = low; high < 256; ++high) {
            std::vector<uint8_t> pixels = source;
            // Blue gets a different low level, so levels applied to the wrong channel show up: low
            // 10 and high 200 give blue 190 to 200.
            const ChannelLevels levels{{{low, high}, {low, high}, {high - low, high}}};
            imaging::stretchChannels(pixels.data(), 256, levels);
            for (int d = 0; d < 256; ++d) {
                const uint8_t* p = &pixels[size_t(d) * 4];
                mismatches += p[0] != expected(d, low, high);
                mismatches += p[1] != expected(255 - d, low, high);
                mismatches += p[2] != expected((d * 7) & 255, high - low, high);
                mismatches += p[3] != d;
            }
        }
    }
    // One check on a counter replaces about 34 million separate ones.
    EXPECT_EQ(mismatches, 0);
}

} // namespace
