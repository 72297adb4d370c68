// Reading photos as phones take them, with the real engine: a paragraph half in the shadow of a
// hand is read whole.

#include "LifelikePhotos.h"
#include "SharedPhotos.h"
#include "TestPages.h"
#include "image/Image.h"
#include "ocr/OcrEngine.h"
#include "platform/Log.h"

#include <gtest/gtest.h>

#include <memory>

namespace {

// The engine is made once for the suite and kept in the static s_engine, so the language set by
// one test carries over to the next. read() sets the language before each reading for that reason.
class RealPhotoReading : public testing::Test {
protected:
    static void SetUpTestSuite() {
        TestPages::ensureGuiApplication();
        Log::setHandler([](std::string_view) {});
        s_engine = std::make_unique<OcrEngine>();
    }
    static void TearDownTestSuite() {
        // The engine goes before the default log handler comes back, so whatever it logs while
        // ending is still swallowed.
        s_engine.reset();
        Log::setHandler({});
    }

    static QString read(std::shared_ptr<const Image> photo, const QRectF& frame,
                        const QString& code) {
        s_engine->setLanguage(code);
        // A reading without text becomes an empty string, which scores a character error rate of 1
        // and fails the checks.
        return s_engine->recognizeSelection(std::move(photo), frame, 1000, 0, OcrEngine::AutoLevel)
            .text.value_or(QString());
    }

    static inline std::unique_ptr<OcrEngine> s_engine;
};

// Every line of the paragraph is read, the shadowed third as well as the lit part.
void expectEveryLineRead(const LifelikePhotos::Photo& photo, const QString& text) {
    const SharedPhotos::Rates whole = SharedPhotos::rates(photo.text, text, false);
    EXPECT_LE(whole.cer, 0.05) << text.toStdString();
    const QStringList expected = photo.text.split(QLatin1Char('\n'));
    const QStringList got = text.split(QLatin1Char('\n'), Qt::SkipEmptyParts);
    // This must stop the test, since the loop below indexes got by the positions of expected.
    ASSERT_EQ(got.size(), expected.size()) << text.toStdString();
    for (qsizetype i = 0; i < expected.size(); ++i) {
        // The limit is looser for a single line: one of 20 characters passes with 2 wrong.
        EXPECT_LE(SharedPhotos::rates(expected[i], got[i], false).cer, 0.1)
            << "line " << i << ": " << got[i].toStdString();
    }
}

TEST_F(RealPhotoReading, AParagraphInTheShadowOfAHandIsReadWhole) {
    const LifelikePhotos::Photo photo =
        LifelikePhotos::render(LifelikePhotos::Kind::HandShadow, QStringLiteral("spa"));
    ASSERT_EQ(photo.image.size(), QSize(2400, 1600));
    // Four line breaks make the five lines that are compared.
    ASSERT_EQ(photo.text.count(QLatin1Char('\n')), 4);
    const QString text =
        read(std::make_shared<const Image>(photo.image), photo.frame, QStringLiteral("spa"));
    expectEveryLineRead(photo, text);
}

} // namespace
