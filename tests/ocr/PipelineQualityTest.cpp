// The whole road of a photo: JPEG file, crop to at most 1000 pixels, levels, binarization, the
// engine and the clean-up, on photo-like pages with known text.

#include "ocr/ImageUtils.h"
#include "ocr/Tesseract.h"

#include "TestPages.h"
#include "platform/Log.h"

#include <QDir>

#include <gtest/gtest.h>

#include <cstdio>
#include <map>

namespace {

// Character error rates measured when these pages were made, with margin: they catch
// regressions, they are not a score.
const std::map<QString, double> kBounds = {
    {"clean", 0.05},       {"uneven-light", 0.10}, {"shadow", 0.10},   {"tinted", 0.10},
    {"dark-ground", 0.10}, {"blur-noise", 0.15},   {"sideways", 0.10},
};

class PipelineQuality : public testing::TestWithParam<TestPages::Page> {
protected:
    static void SetUpTestSuite() {
        TestPages::ensureGuiApplication();
        ASSERT_TRUE(TestPages::writeAll(QStringLiteral(TEST_PAGES_DIR)));
        Log::setHandler([](std::string_view) {});
    }
    static void TearDownTestSuite() {
        Tesseract::terminate();
        Log::setHandler({});
    }
};

TEST_P(PipelineQuality, CharacterErrorRateStaysLow) {
    const TestPages::Page& page = GetParam();
    const auto photo =
        Image::fromFile(QDir(QStringLiteral(TEST_PAGES_DIR)).filePath(page.name + ".jpg"));
    ASSERT_TRUE(photo);
    const QSize size = photo->size();
    EXPECT_EQ(size, QSize(1400, 1050)) << "shown upright, whatever the stored orientation";
    const auto cut = ImageUtils::cropImage(*photo, QRectF(QPointF(), QSizeF(size)), 1000, 0);
    ASSERT_TRUE(cut);
    ASSERT_EQ(cut->size(), QSize(1000, 750));
    Tesseract::init(page.ocrCode);
    const auto text = Tesseract::recognizeStringFromImage(*cut, 1);
    ASSERT_TRUE(text);
    const double rate = TestPages::characterErrorRate(page.text, *text);
    std::printf("%-14s %s CER %.4f\n", qPrintable(page.name), qPrintable(page.ocrCode), rate);
    EXPECT_LE(rate, kBounds.at(page.name)) << text->toStdString();
}

INSTANTIATE_TEST_SUITE_P(Pages, PipelineQuality, testing::ValuesIn(TestPages::pages()),
                         [](const testing::TestParamInfo<TestPages::Page>& info) {
                             return QString(info.param.name).replace(u'-', u'_').toStdString();
                         });

} // namespace
