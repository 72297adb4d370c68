// The whole road of a photo: JPEG file, crop to at most 1000 pixels, levels, binarization, the
// engine and the clean-up, on photo-like pages with known text.

#include "image/ImageUtils.h"
#include "ocr/OcrEngine.h"

#include "TestPages.h"
#include "platform/Log.h"

#include <QDir>
#include <QFile>

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <map>

namespace {

// Character error rates measured when these pages were made, with margin: they catch
// regressions, they are not a score.
const std::map<QString, double> kBounds = {
    {"clean", 0.03},       {"uneven-light", 0.03}, {"shadow", 0.20},   {"tinted", 0.03},
    {"dark-ground", 0.03}, {"blur-noise", 0.05},   {"sideways", 0.03},
};

class PipelineQuality : public testing::TestWithParam<TestPages::Page> {
protected:
    static void SetUpTestSuite() {
        TestPages::ensureGuiApplication();
        ASSERT_TRUE(QDir().mkpath(QStringLiteral(TEST_PAGES_DIR)));
        Log::setHandler([](std::string_view) {});
        s_engine = std::make_unique<OcrEngine>();
    }
    static void TearDownTestSuite() {
        s_engine.reset();
        Log::setHandler({});
    }
    // One engine for the pages, changing language as the window's does.
    static inline std::unique_ptr<OcrEngine> s_engine;
};

TEST_P(PipelineQuality, CharacterErrorRateStaysLow) {
    const TestPages::Page& page = GetParam();
    const QString path = QDir(QStringLiteral(TEST_PAGES_DIR)).filePath(page.name + ".jpg");
    {
        QFile file(path);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        ASSERT_GT(file.write(TestPages::jpegFile(page)), 0);
    }
    const auto photo = Image::fromFile(path);
    ASSERT_TRUE(photo);
    const QSize size = photo->size();
    EXPECT_EQ(size, QSize(1400, 1050)) << "shown upright, whatever the stored orientation";
    const bool sideways = page.name == u"sideways";
    EXPECT_EQ(photo->orientation(), sideways ? ImageOrientation::Right : ImageOrientation::Up);
    // The text framed with a margin, as a user frames it on the crop screen.
    const auto cut = ImageUtils::cropImage(*photo, TestPages::framedRect(page), 1000, 0);
    ASSERT_TRUE(cut);
    ASSERT_EQ(std::max(cut->size().width(), cut->size().height()), 1000);
    s_engine->setLanguage(page.ocrCode);
    const auto text = s_engine->recognizeImage(*cut, 1);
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
