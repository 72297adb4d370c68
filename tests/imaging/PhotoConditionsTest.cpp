// Photos with little ink in a large frame, light gradients, a radial falloff and very thick
// strokes: the conditions in which one global threshold, the plain level tails or thresholds
// taken from far-away windows used to fail. Each picture is drawn here, with its ink known.

#include "imaging/LevelledBinarization.h"

#include "TestImages.h"

#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <utility>

namespace {

// Deterministic sensor grain in [-amplitude, amplitude].
int32_t grain(int32_t x, int32_t y, int32_t amplitude) {
    uint32_t h = uint32_t(x) * 73856093u ^ uint32_t(y) * 19349663u;
    h ^= h >> 13;
    h *= 2654435761u;
    h ^= h >> 16;
    return int32_t(h % uint32_t(2 * amplitude + 1)) - amplitude;
}

// Ink coverage of a pixel, 0 (paper) to 1 (ink), with soft edges as a lens draws them.
using Coverage = std::function<double(int32_t, int32_t)>;

struct Photo {
    TestImage image;
    std::vector<uint8_t> kind; // 0 paper, 1 ink, 2 a soft edge (not counted)

    // paper(x, y) is the lit paper's grey; ink is `inkGrey` (both get the grain); a shadow
    // darkens both by shade(x, y).
    Photo(int32_t w, int32_t h, const std::function<int32_t(int32_t, int32_t)>& paper,
          const Coverage& coverage, int32_t inkGrey, int32_t noise,
          const std::function<double(int32_t, int32_t)>& shade = {})
        : image(w, h), kind(size_t(w) * size_t(h)) {
        for (int32_t y = 0; y < h; ++y) {
            for (int32_t x = 0; x < w; ++x) {
                const double c = coverage(x, y);
                kind[size_t(y) * size_t(w) + size_t(x)] = c <= 0.0 ? 0 : c >= 1.0 ? 1 : 2;
                const double light = shade ? shade(x, y) : 1.0;
                const int32_t v =
                    int32_t((paper(x, y) * (1.0 - c) + inkGrey * c) * light) + grain(x, y, noise);
                image.setGrey(x, y, uint8_t(std::clamp(v, 0, 255)));
            }
        }
    }

    struct Errors {
        double paperAsInk; // share of paper pixels that came out as ink
        double inkKept;    // share of ink pixels that came out as ink
    };

    // Over the pixels where `inside(x, y)` holds (all without it).
    Errors errors(const Bitmap& bitmap,
                  const std::function<bool(int32_t, int32_t)>& inside = {}) const {
        int64_t counts[2] = {0, 0};
        int64_t black[2] = {0, 0};
        for (int32_t y = 0; y < image.height; ++y) {
            for (int32_t x = 0; x < image.width; ++x) {
                if (inside && !inside(x, y))
                    continue;
                const uint8_t k = kind[size_t(y) * size_t(image.width) + size_t(x)];
                if (k == 2)
                    continue;
                ++counts[k];
                black[k] += bitmap.bit(x, y) == 0;
            }
        }
        return {double(black[0]) / double(std::max<int64_t>(counts[0], 1)),
                double(black[1]) / double(std::max<int64_t>(counts[1], 1))};
    }
};

// The two ways the pipeline levels and binarizes: the stretch written into a copy of the pixels,
// and the stretch carried through the binarizer's histograms.
Bitmap levelledInPixels(const TestImage& image) {
    TestImage copy = image;
    ChannelLevels levels;
    AutoLevelImage(copy.pixels.data(), copy.width, copy.height, &levels);
    return makeBitmap([&](int32_t* bpl) {
        return BinarizeImageChowKaneko(copy.pixels.data(), copy.width, copy.height, bpl, &levels);
    });
}

Bitmap levelledInHistograms(const TestImage& image) {
    imaging::LevelledBinarization levelled(image.pixels.data(), image.width, image.height);
    return makeBitmap([&](int32_t* bpl) { return levelled.binarize(bpl); });
}

Bitmap withoutLevels(const TestImage& image) {
    return makeBitmap([&](int32_t* bpl) {
        return BinarizeImageChowKaneko(image.pixels.data(), image.width, image.height, bpl,
                                       nullptr);
    });
}

// Glyph-like strokes along one line: 6 wide and 30 high, 14 apart, in words of 5, with edges
// that ramp over 2 pixels.
double lineOfText(int32_t x, int32_t y, int32_t left, int32_t right, int32_t top) {
    if (x < left - 2 || x >= right + 2 || y < top - 2 || y >= top + 32)
        return 0.0;
    const int32_t u = ((x - left) % 100 + 100) % 100;
    if (u >= 72)
        return 0.0;
    const int32_t s = u % 14;
    // Distance inside the stroke [0, 6) horizontally and [0, 30) vertically.
    const double across = std::min(s + 1.0, 6.0 - s);
    const double along = std::min(y - top + 1.0, double(top + 30 - y));
    return std::clamp(std::min(across, along) / 2.0, 0.0, 1.0);
}

// ---- levels

struct SparseInkCase {
    const char* name;
    bool lightInk;
};

class SparseInkLevelsTest : public ::testing::TestWithParam<SparseInkCase> {};

// Ink on about 1.3 % of the picture, less than the 2 % tails: the levels must still reach the ink,
// not cut inside the paper's grain (which would spread the grain over the whole range).
TEST_P(SparseInkLevelsTest, LevelsReachTheInk) {
    const bool light = GetParam().lightInk;
    auto paper = [light](int32_t x, int32_t) {
        const int32_t v = 180 + 50 * x / 400;
        return light ? 255 - v : v;
    };
    auto ink = [](int32_t x, int32_t y) { return lineOfText(x, y, 60, 200, 140); };
    Photo photo(400, 300, paper, ink, light ? 215 : 40, 8);
    TestImage stretched = photo.image;
    ChannelLevels levels;
    AutoLevelImage(stretched.pixels.data(), 400, 300, &levels);
    // That end of the range is not stretched.
    EXPECT_EQ(light ? levels.channel[0].high : levels.channel[0].low, light ? 255 : 0);
    // The paper keeps its side of the range: none of it is stretched past the middle.
    int32_t crossed = 0;
    for (int32_t y = 0; y < 300; ++y) {
        for (int32_t x = 0; x < 400; ++x) {
            if (photo.kind[size_t(y) * 400 + size_t(x)] != 0)
                continue;
            const uint8_t v = stretched.at(x, y)[0];
            crossed += light ? v > 128 : v < 128;
        }
    }
    EXPECT_EQ(crossed, 0);
}

INSTANTIATE_TEST_SUITE_P(Cases, SparseInkLevelsTest,
                         ::testing::Values(SparseInkCase{"dark_ink", false},
                                           SparseInkCase{"light_ink", true}),
                         [](const auto& info) { return std::string(info.param.name); });

// ---- the binarizer on photos

struct PhotoCase {
    const char* name;
    int32_t width, height;
    std::function<int32_t(int32_t, int32_t)> paper;
    Coverage ink;
    int32_t inkGrey;
    int32_t noise;
};

PhotoCase sparseLine() {
    // 750 x 1000, one line in a generous frame, light falling from 230 to 175 along the diagonal.
    return {"one_line_on_a_gradient",
            750,
            1000,
            [](int32_t x, int32_t y) { return 230 - 55 * (x + y) / 1750; },
            [](int32_t x, int32_t y) { return lineOfText(x, y, 230, 520, 415); },
            35,
            8};
}

PhotoCase radialSign() {
    // 1000 x 750, a bold line in the middle of a sign lit from its centre, dark towards the
    // corners.
    return {"radial_falloff",
            1000,
            750,
            [](int32_t x, int32_t y) {
                const double dx = (x - 500) / 500.0;
                const double dy = (y - 375) / 375.0;
                return int32_t(248 * (1.0 - 0.55 * std::min(1.0, (dx * dx + dy * dy) / 2)));
            },
            [](int32_t x, int32_t y) { return lineOfText(x, y, 280, 720, 345); },
            30,
            5};
}

void PrintTo(const PhotoCase& c, std::ostream* out) {
    *out << c.name;
}

class PhotoTest : public ::testing::TestWithParam<PhotoCase> {};

TEST_P(PhotoTest, PaperStaysPaperAndInkStaysInk) {
    const PhotoCase& c = GetParam();
    const Photo photo(c.width, c.height, c.paper, c.ink, c.inkGrey, c.noise);
    const LogCapture quiet; // the binarizer's notices
    const struct {
        const char* way;
        Bitmap bitmap;
    } results[] = {{"levels in the pixels", levelledInPixels(photo.image)},
                   {"levels in the histograms", levelledInHistograms(photo.image)},
                   {"without levels", withoutLevels(photo.image)}};
    for (const auto& result : results) {
        const Photo::Errors errors = photo.errors(result.bitmap);
        EXPECT_LT(errors.paperAsInk, 0.0005) << result.way;
        EXPECT_GT(errors.inkKept, 0.95) << result.way;
    }
}

INSTANTIATE_TEST_SUITE_P(Cases, PhotoTest, ::testing::Values(sparseLine(), radialSign()),
                         [](const auto& info) { return std::string(info.param.name); });

// ---- a hard shadow over one side

// Lines of text across the whole page, `lines` of them 60 apart from y = 80, from x = 60 to 940.
double pageOfText(int32_t x, int32_t y, int32_t lines) {
    const int32_t k = std::clamp((y - 80 + 15) / 60, 0, lines - 1);
    return lineOfText(x, y, 60, 940, 80 + 60 * k);
}

struct ShadowCase {
    const char* name;
    int32_t lines; // of text on the page
    double shade;  // the shadow's light
};

void PrintTo(const ShadowCase& c, std::ostream* out) {
    *out << c.name;
}

class HardShadowTest : public ::testing::TestWithParam<ShadowCase> {};

// A page of 1000 x 750 whose left 40 % lies in a hard-edged shadow (the edge slanted): the
// shadowed paper is darker than the threshold the lit paper gives, and a window there that
// decided nothing must still come out paper, its letters ink.
TEST_P(HardShadowTest, ShadowedPaperStaysPaperAndItsLettersInk) {
    const ShadowCase& c = GetParam();
    const auto shadowed = [](int32_t x, int32_t y) { return x < 340 + (y * 160) / 750; };
    const double shade = c.shade;
    const int32_t lines = c.lines;
    const Photo photo(
        1000, 750, [](int32_t, int32_t) { return 232; },
        [lines](int32_t x, int32_t y) { return pageOfText(x, y, lines); }, 30, 4,
        [shadowed, shade](int32_t x, int32_t y) { return shadowed(x, y) ? shade : 1.0; });
    const LogCapture quiet;
    // Away from the shadow's edge, where a pixel's own window sees one light only.
    const auto inShadow = [](int32_t x, int32_t y) { return x < 320 + (y * 160) / 750 - 20; };
    const auto inLight = [](int32_t x, int32_t y) { return x > 340 + (y * 160) / 750 + 20; };
    for (const auto& [way, bitmap] :
         {std::pair{"levels in the histograms", levelledInHistograms(photo.image)},
          std::pair{"without levels", withoutLevels(photo.image)}}) {
        const Photo::Errors shadow = photo.errors(bitmap, inShadow);
        const Photo::Errors light = photo.errors(bitmap, inLight);
        // A band along the edge, not the side.
        EXPECT_LT(shadow.paperAsInk, 0.1) << way;
        EXPECT_GT(shadow.inkKept, 0.9) << way;
        EXPECT_LT(light.paperAsInk, 0.01) << way;
        EXPECT_GT(light.inkKept, 0.9) << way;
    }
}

INSTANTIATE_TEST_SUITE_P(Cases, HardShadowTest,
                         ::testing::Values(ShadowCase{"full_page_half_light", 10, 0.5},
                                           ShadowCase{"few_lines_half_light", 4, 0.5},
                                           ShadowCase{"full_page_darker", 10, 0.4}),
                         [](const auto& info) { return std::string(info.param.name); });

} // namespace
