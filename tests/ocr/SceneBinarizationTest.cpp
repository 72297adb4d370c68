// The binarizer on drawn photos whose paper and ink are plain: every kind, cut to 1000 pixels as
// the crop screen cuts it, must give the bitmap a fixed mid-grey threshold gives, but for a few
// pixels on the letters' soft edges.

#include "PhotoScenes.h"
#include "TestPages.h"
#include "image/ImageUtils.h"
#include "imaging/LevelledBinarization.h"

#include <gtest/gtest.h>

#include <cstdlib>

namespace {

struct SceneCase {
    const char* name;
    PhotoScenes::Kind kind;
    const char* code;
};

void PrintTo(const SceneCase& c, std::ostream* out) {
    *out << c.name;
}

class SceneBinarizationTest : public testing::TestWithParam<SceneCase> {};

TEST_P(SceneBinarizationTest, InkAndPaperAsAMidGreyThresholdSeesThem) {
    TestPages::ensureGuiApplication();
    const SceneCase& c = GetParam();
    const QString code = QString::fromLatin1(c.code);
    // Very large, dense letters: windows a quarter ink or more decide nothing.
    const PhotoScenes::Scene scene{c.kind, code, PhotoScenes::sampleText(c.kind, code),
                                   QSize(1600, 1200), 7};
    const Image photo(PhotoScenes::render(scene));
    const auto cut = ImageUtils::cropImage(photo, QRectF(0, 0, 1600, 1200), 1000, 0);
    ASSERT_TRUE(cut);
    const QImage rgbx = cut->pixels().convertToFormat(QImage::Format_RGBX8888);
    imaging::LevelledBinarization levelled(rgbx.constBits(), rgbx.width(), rgbx.height());
    int32_t bytesPerLine = 0;
    uint8_t* bits = levelled.binarize(&bytesPerLine);
    int64_t differing = 0;
    for (int y = 0; y < rgbx.height(); ++y) {
        const uint8_t* row = rgbx.constScanLine(y);
        for (int x = 0; x < rgbx.width(); ++x) {
            const bool ink =
                !((bits[size_t(y) * size_t(bytesPerLine) + size_t(x / 8)] >> (7 - x % 8)) & 1);
            differing += ink != (row[x * 4 + 1] < 128);
        }
    }
    std::free(bits);
    EXPECT_LT(double(differing) / double(rgbx.width() * rgbx.height()), 0.005) << differing;
}

// A bold line on a sign lit from its centre, dark towards the corners: outside the text, nothing
// is ink.
TEST(SceneBinarization, ALightFalloffLeavesNoInkOutsideTheText) {
    TestPages::ensureGuiApplication();
    for (const char* code : {"eng", "ita"}) {
        const PhotoScenes::Scene scene{
            PhotoScenes::Kind::RadialSign, QString::fromLatin1(code),
            PhotoScenes::sampleText(PhotoScenes::Kind::RadialSign, QString::fromLatin1(code)),
            QSize(1600, 1200), 3};
        const Image photo(PhotoScenes::render(scene));
        const auto cut = ImageUtils::cropImage(photo, QRectF(0, 0, 1600, 1200), 1000, 0);
        ASSERT_TRUE(cut);
        const QImage rgbx = cut->pixels().convertToFormat(QImage::Format_RGBX8888);
        const QRect text(PhotoScenes::textRect(scene).topLeft() * 0.625,
                         PhotoScenes::textRect(scene).bottomRight() * 0.625);
        imaging::LevelledBinarization levelled(rgbx.constBits(), rgbx.width(), rgbx.height());
        int32_t bytesPerLine = 0;
        uint8_t* bits = levelled.binarize(&bytesPerLine);
        int64_t outside = 0;
        int64_t inkOutside = 0;
        for (int y = 0; y < rgbx.height(); ++y) {
            for (int x = 0; x < rgbx.width(); ++x) {
                if (text.adjusted(-10, -10, 10, 10).contains(x, y))
                    continue;
                ++outside;
                inkOutside +=
                    !((bits[size_t(y) * size_t(bytesPerLine) + size_t(x / 8)] >> (7 - x % 8)) & 1);
            }
        }
        std::free(bits);
        EXPECT_LT(double(inkOutside) / double(outside), 0.0005) << code << ": " << inkOutside;
    }
}

INSTANTIATE_TEST_SUITE_P(
    Kinds, SceneBinarizationTest,
    testing::Values(SceneCase{"big_letters_spa", PhotoScenes::Kind::BigLetters, "spa"},
                    SceneCase{"big_letters_deu", PhotoScenes::Kind::BigLetters, "deu"},
                    SceneCase{"paragraph_fra", PhotoScenes::Kind::Paragraph, "fra"}),
    [](const testing::TestParamInfo<SceneCase>& info) { return std::string(info.param.name); });

} // namespace
