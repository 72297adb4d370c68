// The text finder on photos drawn at test time with text at known places, turned every way: the
// frame holds the whole block and no more than twice its area, a photo with three lines or more
// is turned upright, and a photo without text gets neither a frame nor a turn.

#include "PhotoScenes.h"
#include "RealPages.h"
#include "SharedPhotos.h"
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

double area(const QRect& r) {
    return r.isEmpty() ? 0 : double(r.width()) * r.height();
}

// The frame holds at least 80 % of the region a person frames, within 2.5 times its area.
void expectHolds(const std::optional<QRect>& frame, const QRect& region) {
    ASSERT_TRUE(frame.has_value()) << "no frame around " << describe(region).toStdString();
    const double held = area(frame->intersected(region)) / area(region);
    const double ratio = area(*frame) / area(region);
    EXPECT_GE(held, 0.8) << describe(*frame).toStdString() << " on "
                         << describe(region).toStdString();
    EXPECT_LE(ratio, 2.5) << describe(*frame).toStdString() << " on "
                          << describe(region).toStdString();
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

// Pages as people photograph them: several blocks, columns, rules, boxes, a picture, the table
// around the paper. The frame takes the whole text, not its nearest block.
TEST_F(TextFinderTest, FramesTheWholeTextOfAPageAReceiptAndASign) {
    const struct {
        const char* what;
        RealPages::Plan plan;
    } cases[] = {
        {"a worksheet with a heading, exercises, a box and a picture",
         {RealPages::Kind::Worksheet, QSize(3000, 2250), 0, 1}},
        {"a receipt: items and a column of amounts",
         {RealPages::Kind::Receipt, QSize(2250, 3000), 0, 11}},
        {"a two-line white-on-blue sign", {RealPages::Kind::Sign, QSize(3000, 2250), 0, 14}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        const RealPages::Photo photo = RealPages::render(c.plan);
        const TextFinder::Proposal proposal = propose(Image(photo.image));
        EXPECT_EQ(proposal.quarterTurns, 0);
        expectHolds(proposal.frame, photo.region);
    }
}

// Sideways worksheets: the heading alone is too little to judge, the page is enough.
TEST_F(TextFinderTest, TurnsASidewaysPageWithAHeadingUpright) {
    for (const int turned : {1, 3}) {
        SCOPED_TRACE(turned);
        const RealPages::Photo photo =
            RealPages::render({RealPages::Kind::Worksheet, QSize(3000, 2250), turned, 4});
        const TextFinder::Proposal proposal = propose(Image(photo.image));
        EXPECT_EQ(proposal.quarterTurns, photo.turnsToUpright);
        expectHolds(proposal.frame, TextFinder::turnedRect(photo.region, photo.image.size(),
                                                           proposal.quarterTurns));
    }
}

// Real receipts photographed on a counter (beside the checkout; their licence keeps them out of
// the repository).
TEST_F(TextFinderTest, FramesTheSharedReceipts) {
    const std::vector<SharedPhotos::Case> receipts = SharedPhotos::receipts();
    if (receipts.empty())
        GTEST_SKIP() << "the shared receipts are absent (../shared/photos beside the checkout, or "
                        "TRALUCENT_PHOTOS)";
    for (const SharedPhotos::Case& receipt : receipts) {
        SCOPED_TRACE(receipt.id.toStdString());
        const std::shared_ptr<Image> photo = Image::fromFile(receipt.imagePath);
        ASSERT_NE(photo, nullptr);
        const TextFinder::Proposal proposal = propose(*photo);
        EXPECT_EQ(proposal.quarterTurns, 0);
        expectHolds(proposal.frame, receipt.rect);
        EXPECT_TRUE(TextFinder::holdsText(*photo, QRectF(receipt.rect)));
    }
}

TEST_F(TextFinderTest, AnEmptyTableOrANoisyGradientGetsNoFrameNorTurn) {
    for (const RealPages::Kind kind :
         {RealPages::Kind::EmptyTable, RealPages::Kind::NoisyGradient}) {
        SCOPED_TRACE(RealPages::kindName(kind).toStdString());
        const RealPages::Photo photo = RealPages::render({kind, QSize(4000, 3000), 0, 18});
        const Image image(photo.image);
        const TextFinder::Proposal proposal = propose(image);
        EXPECT_FALSE(proposal.frame.has_value());
        EXPECT_EQ(proposal.quarterTurns, 0);
        EXPECT_FALSE(TextFinder::holdsText(image, QRectF(QPointF(0, 0), QSizeF(image.size()))));
    }
}

// What recognition is spared: a part with nothing shaped like letters. A part that holds a few
// letters, or one large word framed close, is read.
TEST_F(TextFinderTest, HoldsTextOnlyWhereSomethingIsShapedLikeLetters) {
    const RealPages::Photo page =
        RealPages::render({RealPages::Kind::Worksheet, QSize(3000, 2250), 0, 1});
    const Image image(page.image);
    EXPECT_TRUE(TextFinder::holdsText(image, QRectF(page.region)));
    QImage word(900, 300, QImage::Format_RGB32);
    word.fill(QColor(235, 232, 225));
    {
        QPainter painter(&word);
        QFont font(QStringLiteral("DejaVu Sans"));
        font.setPixelSize(240);
        font.setBold(true);
        painter.setFont(font);
        painter.setPen(QColor(30, 30, 30));
        painter.drawText(QRect(0, 0, 900, 300), Qt::AlignCenter, QStringLiteral("NO"));
    }
    EXPECT_TRUE(TextFinder::holdsText(Image(word), QRectF(0, 0, 900, 300)));
    // Photos as people take them, framed tightly and loosely: sparse lines, very large letters,
    // a sign under a falloff of light, receipts with small faint print, a paragraph.
    for (const PhotoScenes::Kind kind : PhotoScenes::kinds()) {
        SCOPED_TRACE(PhotoScenes::kindName(kind).toStdString());
        const PhotoScenes::Scene scene{kind, QStringLiteral("eng"),
                                       PhotoScenes::sampleText(kind, QStringLiteral("eng")),
                                       QSize(2400, 1800), 3};
        const Image photo(PhotoScenes::render(scene));
        EXPECT_TRUE(TextFinder::holdsText(photo, QRectF(PhotoScenes::textRect(scene))));
        EXPECT_TRUE(TextFinder::holdsText(photo, QRectF(PhotoScenes::looseFrame(scene))));
    }
    QImage paper(900, 300, QImage::Format_RGB32);
    paper.fill(QColor(235, 232, 225));
    EXPECT_FALSE(TextFinder::holdsText(Image(paper), QRectF(0, 0, 900, 300)));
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
