/*
 * Sends the same picture along two routes and demands equal results: one stretches a copy of the
 * pixels with AutoLevelImage and then binarizes it, the other gives the original pixels to
 * imaging::LevelledBinarization. Both routes return an Outcome, and expectSame compares the two,
 * repeating the second route for each vector form. The pictures come from paint, which takes its
 * random values from a seeded generator, so adding or moving a draw there changes what gets
 * tested.
 */
#include "imaging/LevelledBinarization.h"

#include "TestImages.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <random>

namespace {

// What one way of levelling and binarizing gave.
struct Outcome {
    ChannelLevels levels{};
    std::vector<uint8_t> bits;
    int32_t bytesPerLine = 0;
    std::string log;
    bool pixelsUntouched = true;
};

// Takes over the bitmap: copies bytesPerLine * height bytes and then releases it with std::free,
// so the caller must not use the pointer afterwards.
Outcome collect(uint8_t* bitmap, int32_t bytesPerLine, int32_t height) {
    Outcome outcome;
    outcome.bytesPerLine = bytesPerLine;
    outcome.bits.assign(bitmap, bitmap + size_t(bytesPerLine) * size_t(height));
    std::free(bitmap);
    return outcome;
}

// The stretch written into the pixels, then the binarizer over them.
Outcome plain(const TestImage& image) {
    std::vector<uint8_t> pixels = image.pixels;
    LogCapture log;
    ChannelLevels levels;
    // The stretch has to come first, since it changes the pixels and fills the levels that are
    // then passed to the binarizer.
    AutoLevelImage(pixels.data(), image.width, image.height, &levels);
    int32_t bytesPerLine = 0;
    uint8_t* bitmap =
        BinarizeImageChowKaneko(pixels.data(), image.width, image.height, &bytesPerLine, &levels);
    Outcome outcome = collect(bitmap, bytesPerLine, image.height);
    outcome.levels = levels;
    outcome.log = log.text();
    return outcome;
}

Outcome fused(const TestImage& image) {
    const std::vector<uint8_t> before = image.pixels;
    LogCapture log;
    imaging::LevelledBinarization binarization(image.pixels.data(), image.width, image.height);
    const ChannelLevels levels = binarization.levels();
    int32_t bytesPerLine = 0;
    uint8_t* bitmap = binarization.binarize(&bytesPerLine);
    Outcome outcome = collect(bitmap, bytesPerLine, image.height);
    outcome.levels = levels;
    outcome.log = log.text();
    outcome.pixelsUntouched = image.pixels == before;
    return outcome;
}

void expectSame(const TestImage& image, const std::string& what) {
    // The reference is computed once, outside the lambda, so the wide and the narrow run are held
    // against the very same outcome.
    const Outcome expected = plain(image);
    inBothVectorForms([&](bool wide) {
        const Outcome actual = fused(image);
        SCOPED_TRACE(what + " " + std::to_string(image.width) + "x" + std::to_string(image.height) +
                     (wide ? " wide" : " narrow"));
        for (int k = 0; k < 3; ++k) {
            EXPECT_EQ(actual.levels.channel[k].low, expected.levels.channel[k].low) << k;
            EXPECT_EQ(actual.levels.channel[k].high, expected.levels.channel[k].high) << k;
        }
        EXPECT_EQ(actual.bytesPerLine, expected.bytesPerLine);
        EXPECT_TRUE(actual.bits == expected.bits);
        EXPECT_EQ(actual.log, expected.log);
        EXPECT_TRUE(actual.pixelsUntouched);
    });
}

// Count must stay last: the random test draws from 0 to Count - 1, so a kind added before it gets
// drawn and needs its own case in contentName and paint.
enum class Content { Page, FewColours, Uniform, Noise, LightOnDark, VaryingFiller, Count };

const char* contentName(Content content) {
    switch (content) {
    case Content::Page:
        return "page";
    case Content::FewColours:
        return "few colours";
    case Content::Uniform:
        return "uniform";
    case Content::Noise:
        return "noise";
    case Content::LightOnDark:
        return "light on dark";
    case Content::VaryingFiller:
        return "varying filler";
    case Content::Count:
        break;
    }
    return "?";
}

// A picture of the given kind: marks of ink on paper under uneven, tinted light, with noise,
// or the harder cases around it.
TestImage paint(Content content, int32_t width, int32_t height, std::mt19937& random) {
    TestImage image(width, height);
    auto uniform = [&random](int32_t low, int32_t high) {
        return std::uniform_int_distribution<int32_t>(low, high)(random);
    };
    const int32_t paper = uniform(120, 250);
    // Paper is at least 120, so this bound is at least 90 and the ink starts out 30 or more levels
    // darker.
    const int32_t ink = uniform(0, paper - 30);
    const int32_t noise = uniform(0, 30);
    const int32_t tint[3] = {uniform(70, 100), uniform(70, 100), uniform(50, 100)};
    const int32_t period = uniform(5, 40);
    const int32_t gradient = uniform(-100, 100);
    const uint8_t colours[3][3] = {
        {uint8_t(uniform(0, 255)), uint8_t(uniform(0, 255)), uint8_t(uniform(0, 255))},
        {uint8_t(uniform(0, 255)), uint8_t(uniform(0, 255)), uint8_t(uniform(0, 255))},
        {uint8_t(uniform(0, 255)), uint8_t(uniform(0, 255)), uint8_t(uniform(0, 255))}};
    for (int32_t y = 0; y < height; ++y) {
        for (int32_t x = 0; x < width; ++x) {
            uint8_t* p = image.at(x, y);
            // With period 10 the first term marks slanted runs of 3 x 5 blocks, and the second
            // marks columns 0, 1, 10, 11 and so on in the first four of every seven rows.
            const bool mark = (x / 3 + y / 5) % period == 0 || (x % period < 2 && y % 7 < 4);
            switch (content) {
            case Content::Page:
            case Content::LightOnDark:
            case Content::VaryingFiller: {
                // Grows from 0 at the top left towards the gradient at the opposite corner:
                // gradient 100 in a 300 x 100 picture gives 100 * 200 / 400 = 50 at x 150, y 50.
                const int32_t light = gradient * (x + y) / (width + height);
                for (int k = 0; k < 3; ++k) {
                    int32_t value =
                        ((mark ? ink : paper) + light) * tint[k] / 100 + uniform(-noise, noise);
                    value = std::clamp(value, 0, 255);
                    p[k] = uint8_t(content == Content::LightOnDark ? 255 - value : value);
                }
                // Pixels up to the middle keep the filler the image was created with, so the
                // variation begins partway along each row.
                if (content == Content::VaryingFiller && x > width / 2)
                    p[3] = uint8_t(uniform(0, 255));
                break;
            }
            case Content::FewColours:
                std::memcpy(p, colours[mark ? 0 : (x + y) % 5 == 0 ? 1 : 2], 3);
                break;
            case Content::Uniform:
                std::memcpy(p, colours[0], 3);
                break;
            case Content::Noise:
                for (int k = 0; k < 3; ++k)
                    p[k] = uint8_t(uniform(0, 255));
                break;
            case Content::Count:
                break;
            }
        }
    }
    return image;
}

TEST(LevelledBinarization, SameAsStretchThenBinarizeOnRandomPictures) {
    // One generator serves all rounds, so repeating a failing round means running the ones before
    // it as well.
    std::mt19937 random(20261215);
    for (int round = 0; round < 60; ++round) {
        const Content content =
            Content(std::uniform_int_distribution<int>(0, int(Content::Count) - 1)(random));
        // Mostly photo-sized, sometimes tiny or thin.
        const int32_t scale = round % 4 == 0 ? 60 : 900;
        // The scale only bounds the sides: 60 allows up to 60 x 46 and 900 up to 900 x 676, and
        // both can give a side of 1.
        const int32_t width = std::uniform_int_distribution<int32_t>(1, scale)(random);
        const int32_t height = std::uniform_int_distribution<int32_t>(1, scale * 3 / 4 + 1)(random);
        const TestImage image = paint(content, width, height, random);
        expectSame(image, std::string(contentName(content)) + " round " + std::to_string(round));
    }
}

class LevelledBinarizationSizeTest : public ::testing::TestWithParam<std::pair<int32_t, int32_t>> {
};

TEST_P(LevelledBinarizationSizeTest, SameAsStretchThenBinarize) {
    const auto [width, height] = GetParam();
    // The seed depends on the size alone, 100 x 40 giving 3140, so a size gets the same pictures
    // when it is run by itself.
    std::mt19937 random(uint32_t(width) * 31u + uint32_t(height));
    expectSame(paint(Content::Page, width, height, random), "page");
    expectSame(paint(Content::FewColours, width, height, random), "few colours");
}

// 7 x 7 and 49 x 1 have too few pixels for AutoLevelImage to stretch, 50 x 1 has one more, and a
// side of 70000 does not fit in 16 bits.
INSTANTIATE_TEST_SUITE_P(
    Sizes, LevelledBinarizationSizeTest,
    ::testing::Values(std::pair{1, 1}, std::pair{2, 1}, std::pair{1, 2}, std::pair{7, 7},
                      std::pair{49, 1}, std::pair{50, 1}, std::pair{64, 64}, std::pair{100, 40},
                      std::pair{129, 127}, std::pair{1000, 750}, std::pair{3264, 3},
                      std::pair{70000, 1}, std::pair{1, 70000}),
    [](const auto& info) {
        return std::to_string(info.param.first) + "x" + std::to_string(info.param.second);
    });

} // namespace
