// The text finder on photos drawn at test time with text at known places, turned every way: the
// frame holds the whole block and no more than twice its area, a photo with three lines or more
// is turned upright, and a photo without text gets neither a frame nor a turn.

#include "TestPages.h"
#include "TextPhotos.h"

#include "image/Image.h"
#include "ocr/OcrEngine.h"
#include "ocr/TextFinder.h"

#include <QPainter>
#include <QTransform>

#include <gtest/gtest.h>

namespace {

// `rect` of a picture of `size` after it is turned `quarterTurns` clockwise, as QImage turns it.
QRect turned(const QRect& rect, const QSize& size, int quarterTurns) {
    const QTransform turn =
        QImage::trueMatrix(QTransform().rotate(90 * quarterTurns), size.width(), size.height());
    return turn.mapRect(QRectF(rect)).toRect();
}

QString describe(const QRect& r) {
    return QStringLiteral("%1,%2 %3x%4").arg(r.x()).arg(r.y()).arg(r.width()).arg(r.height());
}

class TextFinderTest : public testing::Test {
protected:
    static void SetUpTestSuite() {
        TestPages::ensureGuiApplication();
        s_engine = std::make_unique<OcrEngine>();
    }
    static void TearDownTestSuite() { s_engine.reset(); }
    // One engine for the suite, as the window keeps one: its orientation data loads once.
    static TextFinder::Proposal propose(const Image& photo,
                                        const TextFinder::Options& options = {}) {
        return TextFinder::propose(*s_engine, photo, options);
    }
    static inline std::unique_ptr<OcrEngine> s_engine;
};

// A modest set: 1 to 8 megapixels, every turn, one to six lines, centred and not, some without
// text (the report program bench/ocr/text_finder_report runs the full set up to 48 megapixels).
TEST_F(TextFinderTest, FramesTheBlockAndTurnsThePhotoUpright) {
    for (const TextPhotos::Plan& plan : TextPhotos::plans(21, 1, 8, 21)) {
        const TextPhotos::Photo photo = TextPhotos::render(plan);
        const Image image(photo.image);
        const TextFinder::Proposal proposal = propose(image);
        SCOPED_TRACE(QStringLiteral("%1x%2, text turned %3, %4 lines, %5")
                         .arg(plan.size.width())
                         .arg(plan.size.height())
                         .arg(plan.turned)
                         .arg(plan.lines)
                         .arg(plan.centred ? "centred" : "away from the centre")
                         .toStdString());
        if (plan.lines == 0) {
            EXPECT_FALSE(proposal.frame.has_value());
            EXPECT_EQ(proposal.quarterTurns, 0);
            continue;
        }
        if (plan.lines >= 3)
            EXPECT_EQ(proposal.quarterTurns, photo.turnsToUpright);
        else
            EXPECT_TRUE(proposal.quarterTurns == 0 ||
                        proposal.quarterTurns == photo.turnsToUpright);
        ASSERT_TRUE(proposal.frame.has_value());
        const QRect block = turned(photo.block, image.size(), proposal.quarterTurns);
        const QRect& frame = *proposal.frame;
        EXPECT_TRUE(frame.contains(block))
            << describe(frame).toStdString() << " around " << describe(block).toStdString();
        EXPECT_LE(qint64(frame.width()) * frame.height(),
                  2 * qint64(block.width()) * block.height())
            << describe(frame).toStdString() << " around " << describe(block).toStdString();
    }
}

// A camera's orientation tag is already the way the photo is shown: the text is upright as
// displayed and the frame is in displayed pixels.
TEST_F(TextFinderTest, ReadsThePhotoAsItsOrientationShowsIt) {
    TextPhotos::Plan plan;
    plan.size = QSize(2000, 1500);
    plan.lines = 4;
    plan.seed = 7;
    const TextPhotos::Photo photo = TextPhotos::render(plan);
    // Stored turned a quarter turn counter-clockwise, shown turned back (Right).
    const Image image(photo.image.transformed(QTransform().rotate(-90)), ImageOrientation::Right);
    ASSERT_EQ(image.size(), plan.size);
    const TextFinder::Proposal proposal = propose(image);
    EXPECT_EQ(proposal.quarterTurns, 0);
    ASSERT_TRUE(proposal.frame.has_value());
    EXPECT_TRUE(proposal.frame->contains(photo.block));
}

// White letters on a dark sign, upside down.
TEST_F(TextFinderTest, FindsLightLettersOnADarkGround) {
    TextPhotos::Plan plan;
    plan.size = QSize(1600, 1200);
    plan.lines = 3;
    plan.turned = 2;
    plan.seed = 9;
    TextPhotos::Photo photo = TextPhotos::render(plan);
    photo.image.invertPixels();
    const TextFinder::Proposal proposal = propose(Image(photo.image));
    EXPECT_EQ(proposal.quarterTurns, 2);
    ASSERT_TRUE(proposal.frame.has_value());
    const QRect block = turned(photo.block, plan.size, 2);
    EXPECT_TRUE(proposal.frame->contains(block));
    EXPECT_LE(qint64(proposal.frame->width()) * proposal.frame->height(),
              2 * qint64(block.width()) * block.height());
}

TEST_F(TextFinderTest, TheEngineLayoutFindsTheBlockToo) {
    TextPhotos::Plan plan;
    plan.size = QSize(1600, 1200);
    plan.lines = 5;
    plan.turned = 2;
    plan.seed = 3;
    const TextPhotos::Photo photo = TextPhotos::render(plan);
    TextFinder::Options options;
    options.layout = TextFinder::Layout::Engine;
    const TextFinder::Proposal proposal = propose(Image(photo.image), options);
    EXPECT_EQ(proposal.quarterTurns, 2);
    ASSERT_TRUE(proposal.frame.has_value());
    EXPECT_TRUE(proposal.frame->contains(turned(photo.block, plan.size, 2)));
}

TEST_F(TextFinderTest, NothingToFindGivesNoProposal) {
    QImage blank(1200, 900, QImage::Format_RGB32);
    blank.fill(QColor(230, 225, 215));
    QImage tiny(6, 4, QImage::Format_RGB32);
    tiny.fill(Qt::black);
    QImage stripes(800, 600, QImage::Format_Grayscale8);
    stripes.fill(255);
    {
        QPainter painter(&stripes);
        for (int y = 20; y < 600; y += 80)
            painter.fillRect(0, y, 800, 6, Qt::black);
    }
    for (const QImage& picture : {blank, tiny, stripes, QImage()}) {
        const TextFinder::Proposal proposal = propose(Image(picture));
        EXPECT_FALSE(proposal.frame.has_value()) << picture.width() << "x" << picture.height();
        EXPECT_EQ(proposal.quarterTurns, 0);
    }
}

TEST(TextFinderTurns, RectanglesAndWords) {
    const QSize size(400, 300);
    const QRect rect(10, 20, 100, 50);
    struct Case {
        int turns;
        const char* words;
    };
    for (const Case& c : {Case{0, ""}, Case{1, "cw"}, Case{2, "cw cw"}, Case{3, "ccw"},
                          Case{-1, "ccw"}, Case{5, "cw"}}) {
        SCOPED_TRACE(c.turns);
        EXPECT_EQ(TextFinder::turnWords(c.turns), QString::fromLatin1(c.words));
        EXPECT_EQ(TextFinder::turnedRect(rect, size, c.turns),
                  turned(rect, size, ((c.turns % 4) + 4) % 4));
    }
}

} // namespace
