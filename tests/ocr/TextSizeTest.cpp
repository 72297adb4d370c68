// How large the print of a cut-out is, and the longer side a selection is read at: small print of
// a long receipt reduced to 1000 pixels is read larger, everything else at 1000 pixels.

#include "ocr/TextSize.h"

#include "PhotoScenes.h"
#include "TestPages.h"
#include "image/ImageUtils.h"
#include "ocr/OcrEngine.h"
#include "platform/Log.h"

#include <QPainter>

#include <gtest/gtest.h>

#include <memory>
#include <vector>

namespace {

// The bilevel bitmap of a picture: dark pixels are ink (bit 0).
std::vector<uint8_t> bilevel(const QImage& image, int* bytesPerLine) {
    *bytesPerLine = (image.width() + 7) / 8;
    std::vector<uint8_t> bits(size_t(*bytesPerLine) * size_t(image.height()), 0);
    for (int y = 0; y < image.height(); ++y)
        for (int x = 0; x < image.width(); ++x)
            if (qGray(image.pixel(x, y)) >= 128)
                bits[size_t(y * *bytesPerLine + x / 8)] |= uint8_t(0x80 >> (x % 8));
    return bits;
}

double inkHeightOf(const QImage& image) {
    int bytesPerLine = 0;
    const std::vector<uint8_t> bits = bilevel(image, &bytesPerLine);
    return TextSize::inkHeight(bits.data(), image.width(), image.height(), bytesPerLine);
}

// Blocks `blockHeight` high in rows on white paper; `light` draws them white on a black sheet
// that leaves a white margin.
QImage blocks(int blockHeight, bool light = false) {
    QImage image(300, 200, QImage::Format_RGB32);
    image.fill(Qt::white);
    QPainter painter(&image);
    if (light)
        painter.fillRect(QRect(20, 10, 260, 180), Qt::black);
    for (int row = 0; row < 3; ++row)
        for (int column = 0; column < 8; ++column)
            painter.fillRect(QRect(40 + 28 * column, 30 + row * 50, 14, blockHeight),
                             light ? Qt::white : Qt::black);
    return image;
}

TEST(InkHeight, IsTheHeightOfMostOfTheInk) {
    EXPECT_EQ(inkHeightOf(blocks(6)), 6.0);
    EXPECT_EQ(inkHeightOf(blocks(20)), 20.0);
    // A few specks do not make large print small.
    QImage specked = blocks(20);
    for (int i = 0; i < 30; ++i)
        specked.setPixel(5 + 9 * i, 195 - i % 3, qRgb(0, 0, 0));
    EXPECT_EQ(inkHeightOf(specked), 20.0);
}

TEST(InkHeight, PrintLightOnADarkSheetIsMeasuredToo) {
    EXPECT_EQ(inkHeightOf(blocks(6, true)), 6.0);
    EXPECT_EQ(inkHeightOf(blocks(18, true)), 18.0);
}

TEST(InkHeight, InkAtTheEdgeOrSpanningThePictureIsNotPrint) {
    QImage image(300, 200, QImage::Format_RGB32);
    image.fill(Qt::white);
    QPainter painter(&image);
    painter.fillRect(QRect(0, 0, 300, 40), Qt::black);    // a table along the top
    painter.fillRect(QRect(20, 60, 260, 2), Qt::black);   // a rule across the page
    painter.fillRect(QRect(100, 100, 8, 7), Qt::black);   // one letter
    painter.fillRect(QRect(290, 120, 10, 40), Qt::black); // cut by the frame
    painter.fillRect(QRect(10, 170, 12, 30), Qt::black);  // cut by the bottom edge
    painter.end();
    EXPECT_EQ(inkHeightOf(image), 7.0);
    QImage blank(64, 64, QImage::Format_RGB32);
    blank.fill(Qt::white);
    EXPECT_EQ(inkHeightOf(blank), 0.0);
    EXPECT_EQ(TextSize::inkHeight(nullptr, 0, 0, 0), 0.0);
}

struct SideCase {
    double ink;
    unsigned reduced;
    unsigned available;
    unsigned side;
};

TEST(ReadingSide, OnlySmallPrintIsReadLargerAsFarAsThePixelsGo) {
    const SideCase cases[] = {
        {0, 1000, 4000, 1000},                         // no print found
        {20, 1000, 4000, 1000},                        // ordinary print
        {11, 1000, 4000, 1000},                        // the smallest the engine reads reliably
        {10, 1000, 4000, 1600},                        // brought to a readable height
        {8, 1000, 4000, 2000},                         // as far as the longest side read
        {4, 1000, 4000, 2000},  {8, 1000, 1600, 1600}, // as far as the selection's own pixels go
        {8, 1000, 1200, 1000},                         // too few more pixels to gain anything
        {8, 1000, 1249, 1000},                         // just below 1.25 times as long
        {8, 1000, 1250, 1250},                         // at least 1.25 times as long
        {8, 1000, 1251, 1251},  {8, 1000, 1000, 1000}, // not reduced
        {8, 2400, 6000, 2400}, // a cut-out already longer than the longest side read
    };
    for (const SideCase& c : cases) {
        EXPECT_EQ(TextSize::readingSide(c.ink, c.reduced, c.available), c.side)
            << "ink " << c.ink << ", reduced " << c.reduced << ", available " << c.available;
    }
}

TEST(ReadingSide, ALargerReadingHoldsUpOnlyWhereThePrintGrewWithIt) {
    EXPECT_TRUE(TextSize::holdsUp(5, 12, 2.0));
    EXPECT_TRUE(TextSize::holdsUp(10, 16, 1.6));
    EXPECT_FALSE(TextSize::holdsUp(10, 3, 2.0)) << "the print was lost in the larger picture";
    EXPECT_FALSE(TextSize::holdsUp(8, 0, 2.0));
}

using PhotoScenes::Kind;

struct SelectionCase {
    const char* name;
    Kind kind;
    int lines; // of a long receipt; 0: the kind's own text
    QSize photo;
    bool whole;
    // The longer side recognizeSelection reads at, from ... to.
    int shortest;
    int longest;
};

void PrintTo(const SelectionCase& c, std::ostream* out) {
    *out << c.name;
}

class ReadingSize : public testing::TestWithParam<SelectionCase> {};

TEST_P(ReadingSize, OfASelectionReducedTo1000Pixels) {
    TestPages::ensureGuiApplication();
    Log::setHandler([](std::string_view) {});
    const SelectionCase& c = GetParam();
    const QString text =
        c.lines ? PhotoScenes::receiptText("eng", c.lines) : PhotoScenes::sampleText(c.kind, "eng");
    const PhotoScenes::Scene scene{c.kind, "eng", text, c.photo, 3};
    const Image photo(PhotoScenes::render(scene));
    const QRectF frame =
        c.whole ? QRectF(QPointF(), QSizeF(c.photo)) : QRectF(PhotoScenes::looseFrame(scene));
    const QSize cut = ImageUtils::cropImage(photo, frame, 1000, 0)->size();
    const QSize read = OcrEngine::readingSize(photo, frame, 1000, 0, OcrEngine::AutoLevel);
    const int side = std::max(read.width(), read.height());
    EXPECT_GE(side, c.shortest);
    EXPECT_LE(side, c.longest);
    // The cut-out's proportions, within a pixel.
    EXPECT_NEAR(double(read.width()) / read.height(), double(cut.width()) / cut.height(),
                1.0 / std::min(read.width(), read.height()));
    Log::setHandler({});
}

INSTANTIATE_TEST_SUITE_P(
    Scenes, ReadingSize,
    testing::Values(
        // Print too small at 1000 pixels: read larger, as far as the selection's pixels go.
        SelectionCase{"LongReceipt90Whole", Kind::LongReceipt, 90, {3000, 4000}, true, 2000, 2000},
        SelectionCase{"LongReceipt60Whole", Kind::LongReceipt, 60, {3000, 4000}, true, 1400, 2000},
        SelectionCase{"LongReceipt90Loose", Kind::LongReceipt, 90, {3000, 4000}, false, 2000, 2000},
        SelectionCase{
            "LongReceipt90OwnPixels", Kind::LongReceipt, 90, {1200, 1600}, true, 1600, 1600},
        // Too few pixels to gain anything, or print the engine reads: 1000 pixels.
        SelectionCase{
            "LongReceipt90FewPixels", Kind::LongReceipt, 90, {864, 1152}, true, 1000, 1000},
        SelectionCase{"LongReceipt40Whole", Kind::LongReceipt, 40, {3000, 4000}, true, 1000, 1000},
        SelectionCase{"ReceiptLoose", Kind::Receipt, 0, {3000, 4000}, false, 1000, 1000},
        SelectionCase{"ParagraphWhole", Kind::Paragraph, 0, {4000, 3000}, true, 1000, 1000},
        SelectionCase{"ParagraphLoose", Kind::Paragraph, 0, {4000, 3000}, false, 1000, 1000},
        SelectionCase{"SparseLineWhole", Kind::SparseLine, 0, {3000, 4000}, true, 1000, 1000},
        SelectionCase{"BigLetters", Kind::BigLetters, 0, {4000, 3000}, true, 1000, 1000},
        SelectionCase{"RadialSign", Kind::RadialSign, 0, {4000, 3000}, true, 1000, 1000}),
    [](const testing::TestParamInfo<SelectionCase>& info) { return info.param.name; });

// The real engine on a long receipt photographed whole: 90 lines of faint print, about 8 pixels
// high once reduced to 1000 pixels, where it reads next to nothing.
TEST(ReadingSize, TheEngineReadsALongReceiptThatItMisreadsAt1000Pixels) {
    TestPages::ensureGuiApplication();
    Log::setHandler([](std::string_view) {});
    const QString text = PhotoScenes::receiptText("eng", 90);
    const PhotoScenes::Scene scene{Kind::LongReceipt, "eng", text, {3000, 4000}, 5};
    const auto photo = std::make_shared<const Image>(PhotoScenes::render(scene));
    const QRectF whole(0, 0, 3000, 4000);
    OcrEngine engine;
    engine.setLanguage("eng");
    const OcrEngine::Reading reading =
        engine.recognizeSelection(photo, whole, 1000, 0, OcrEngine::AutoLevel);
    ASSERT_TRUE(reading.cutOut);
    EXPECT_EQ(reading.cutOut->size(), QSize(750, 1000)) << "the picture a person sees";
    EXPECT_EQ(reading.readSize, QSize(1500, 2000));
    ASSERT_TRUE(reading.text);
    const double cer = TestPages::characterErrorRate(text, *reading.text);
    EXPECT_LT(cer, 0.1) << reading.text->toStdString();
    EXPECT_TRUE(reading.text->contains("Tomatoes")) << reading.text->toStdString();

    const double reducedCer = TestPages::characterErrorRate(
        text, engine.recognizeImage(*reading.cutOut, OcrEngine::AutoLevel).value_or(QString()));
    EXPECT_GT(reducedCer, 0.5) << "the 1000-pixel cut-out reads as well";
    Log::setHandler({});
}

// Print of ordinary size goes through the pipeline as before: the cut-out itself is read.
TEST(ReadingSize, AnOrdinaryPageReadsAsItsCutOut) {
    TestPages::ensureGuiApplication();
    std::string log;
    Log::setHandler([&](std::string_view line) { log.append(line); });
    const QString text = PhotoScenes::sampleText(Kind::Paragraph, "spa");
    const PhotoScenes::Scene scene{Kind::Paragraph, "spa", text, {4000, 3000}, 5};
    const auto photo = std::make_shared<const Image>(PhotoScenes::render(scene));
    OcrEngine engine;
    engine.setLanguage("spa");
    const OcrEngine::Reading reading = engine.recognizeSelection(
        photo, PhotoScenes::looseFrame(scene), 1000, 0, OcrEngine::AutoLevel);
    ASSERT_TRUE(reading.cutOut && reading.text);
    EXPECT_EQ(reading.readSize, reading.cutOut->size());
    EXPECT_EQ(std::max(reading.readSize.width(), reading.readSize.height()), 1000);
    EXPECT_EQ(log.find("Print"), std::string::npos) << log;
    EXPECT_EQ(reading.text, engine.recognizeImage(*reading.cutOut, 1));
    EXPECT_LT(TestPages::characterErrorRate(text, *reading.text), 0.05);
    Log::setHandler({});
}

} // namespace
