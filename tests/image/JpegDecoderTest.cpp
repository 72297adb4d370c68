// JPEG decoding reduced and in parts: the same pixels as the whole decode, damaged bytes refused.

#include "image/JpegDecoder.h"
#include "ProgressiveJpeg.h"

#include <QBuffer>
#include <QImage>
#include <QImageReader>
#include <QImageWriter>
#include <QPainter>
#include <QRandomGenerator>

#include <gtest/gtest.h>

#include <cstdlib>

namespace {

// The JPEG is made in memory by Qt's own writer, at a fixed quality of 90. With progressive set,
// the picture is stored in several scans instead of one pass.
QByteArray jpegOf(const QImage& image, bool progressive = false) {
    QByteArray data;
    QBuffer buffer(&data);
    buffer.open(QIODevice::WriteOnly);
    QImageWriter writer(&buffer, "jpeg");
    writer.setQuality(90);
    writer.setProgressiveScanWrite(progressive);
    writer.write(image);
    return data;
}

// Colour, edges and grain, of a size that leaves partial blocks at the right and bottom.
QImage photo(int width, int height) {
    QImage image(width, height, QImage::Format_RGB32);
    QPainter painter(&image);
    QLinearGradient light(0, 0, width, height);
    light.setColorAt(0, QColor(240, 200, 120));
    light.setColorAt(1, QColor(40, 90, 200));
    painter.fillRect(image.rect(), light);
    painter.setPen(QPen(Qt::black, 5));
    for (int x = 20; x < width; x += 97)
        painter.drawLine(x, 0, x + 60, height);
    // The painter has to finish before the rows are written directly through scanLine below.
    painter.end();
    // The fixed seed gives the same grain on each run. bounded(9) yields 0 to 8, so n runs from -4
    // to 4.
    QRandomGenerator random(3);
    for (int y = 0; y < height; ++y) {
        auto* row = reinterpret_cast<QRgb*>(image.scanLine(y));
        for (int x = 0; x < width; ++x) {
            const int n = int(random.bounded(9)) - 4;
            const QRgb p = row[x];
            // Without the clamp, the black lines would go below 0 with negative grain and spill
            // into the neighbouring channel of the packed pixel.
            row[x] = qRgb(std::clamp(qRed(p) + n, 0, 255), std::clamp(qGreen(p) + n, 0, 255),
                          std::clamp(qBlue(p) + n, 0, 255));
        }
    }
    return image;
}

// Compares red, green and blue separately and ignores alpha. The loops follow the size of a, so b
// must be at least as large; callers check sizes first where the two could differ.
int largestDifference(const QImage& a, const QImage& b) {
    int largest = 0;
    for (int y = 0; y < a.height(); ++y)
        for (int x = 0; x < a.width(); ++x) {
            const QRgb p = a.pixel(x, y);
            const QRgb q = b.pixel(x, y);
            largest = std::max({largest, std::abs(qRed(p) - qRed(q)),
                                std::abs(qGreen(p) - qGreen(q)), std::abs(qBlue(p) - qBlue(q))});
        }
    return largest;
}

TEST(JpegDecoder, PartsAreTheWholeDecodesPixels) {
    const QImage original = photo(1001, 757);
    const QByteArray data = jpegOf(original);
    struct Case {
        QRect region;
        int reduction;
        QRect expected; // in the reduced picture
    };
    // An empty region stands for the whole picture. A region's start is rounded down and its end
    // up in the reduced picture: x from 203 to 593 at 1/2 is 101.5 to 296.5, so it starts at 101
    // and ends before 297, which is 196 wide.
    const Case cases[] = {
        {{}, 1, {0, 0, 1001, 757}},
        {{}, 2, {0, 0, 501, 379}},
        {{}, 8, {0, 0, 126, 95}},
        {{203, 117, 390, 251}, 1, {203, 117, 390, 251}},
        {{203, 117, 390, 251}, 2, {101, 58, 196, 126}},
        {{203, 117, 390, 251}, 4, {50, 29, 99, 63}},
        {{900, 700, 500, 500}, 1, {900, 700, 101, 57}}, // clipped at the corner
        {{0, 0, 17, 9}, 8, {0, 0, 3, 2}},
    };
    for (const Case& c : cases) {
        // The reference is the whole picture decoded at the same reduction, so the comparison does
        // not depend on how the reduction itself filters the pixels.
        const QImage whole = JpegDecoder::decode(data, c.reduction);
        const QImage part = JpegDecoder::decode(data, c.reduction, c.region);
        ASSERT_FALSE(part.isNull()) << c.region.x() << " at 1/" << c.reduction;
        EXPECT_EQ(part.format(), QImage::Format_RGB32);
        // Both rectangles start at the origin, so this compares sizes alone. It must stop the test
        // on a mismatch, because the pixel comparison reads both images at the same positions.
        ASSERT_EQ(QRect(QPoint(), part.size()), QRect(QPoint(), c.expected.size()))
            << c.region.x() << " at 1/" << c.reduction;
        EXPECT_LE(largestDifference(part, whole.copy(c.expected)), 1)
            << c.region.x() << " at 1/" << c.reduction;
    }
    // A progressive JPEG, whose scans are all read before the first row comes out.
    const QByteArray progressive = jpegOf(original, true);
    // Without this check a writer that ignored the progressive setting would let the comparison
    // below pass on an ordinary file.
    ASSERT_TRUE(progressive.contains("\xff\xc2")); // its frame marker
    const QRect region(203, 117, 390, 251);
    EXPECT_LE(largestDifference(JpegDecoder::decode(progressive, 2, region),
                                JpegDecoder::decode(progressive, 2).copy(101, 58, 196, 126)),
              1);
    // The half-size copy made while decoding: each pixel the mean of two by two.
    QImage halved;
    const QImage whole = JpegDecoder::decode(data, 2, QRect(), &halved);
    // The picture at 1/2 is 501 x 379. Its odd last column and row have no partner and are
    // dropped, which leaves 250 x 189.
    ASSERT_EQ(halved.size(), QSize(250, 189));
    int largest = 0;
    for (int y = 0; y < halved.height(); ++y)
        for (int x = 0; x < halved.width(); ++x)
            for (int shift : {0, 8, 16}) {
                int sum = 0;
                for (int dy = 0; dy < 2; ++dy)
                    for (int dx = 0; dx < 2; ++dx)
                        sum += int(whole.pixel(2 * x + dx, 2 * y + dy) >> shift) & 0xff;
                // Dividing the sum by 4 drops the fraction, while the decoder may round: 10, 10,
                // 11 and 11 add up to 42, which gives 10 here and 11 when rounded. Hence the
                // tolerance of one.
                largest = std::max(largest,
                                   std::abs(sum / 4 - (int(halved.pixel(x, y) >> shift) & 0xff)));
            }
    EXPECT_LE(largest, 1);
    // The whole picture as Qt's reader gives it.
    QBuffer buffer;
    buffer.setData(data);
    buffer.open(QIODevice::ReadOnly);
    const QImage byQt = QImageReader(&buffer, "jpeg").read();
    EXPECT_LE(largestDifference(JpegDecoder::decode(data, 1), byQt), 2);
}

// A picture stored with a single channel must still give equal red, green and blue and full alpha.
TEST(JpegDecoder, GreyPicturesComeOutAsRgb) {
    const QImage grey = photo(64, 48).convertToFormat(QImage::Format_Grayscale8);
    const QImage decoded = JpegDecoder::decode(jpegOf(grey), 2);
    ASSERT_EQ(decoded.size(), QSize(32, 24));
    const QRgb p = decoded.pixel(10, 10);
    EXPECT_EQ(qRed(p), qGreen(p));
    EXPECT_EQ(qGreen(p), qBlue(p));
    EXPECT_EQ(qAlpha(p), 255);
}

TEST(JpegDecoder, DamagedOrForeignBytesAndEmptyRegionsGiveNothing) {
    const QByteArray data = jpegOf(photo(200, 150));
    QByteArray scrambled = data;
    // Header intact, picture data replaced by markers the decoder cannot take.
    for (qsizetype i = data.size() / 2; i < data.size(); i += 2) {
        scrambled[i] = char(0xff);
        scrambled[i + 1 < data.size() ? i + 1 : i] = char(0xd8);
    }
    const QByteArray cases[] = {QByteArray(), QByteArray("not a picture"), data.left(300),
                                scrambled};
    for (const QByteArray& bytes : cases) {
        const QImage decoded = JpegDecoder::decode(bytes, 2); // must not end the process
        // Damage may yield either no picture or a partly decoded one. If there is one, it must
        // have the full reduced size: 200 x 150 at 1/2 is 100 x 75.
        if (!decoded.isNull())
            EXPECT_EQ(decoded.size(), QSize(100, 75));
    }
    EXPECT_TRUE(JpegDecoder::decode(QByteArray("not a picture"), 1).isNull());
    EXPECT_TRUE(JpegDecoder::decode(data, 3).isNull());
    // The region begins at x = 300, right of a picture 200 wide, so nothing remains after
    // clipping.
    EXPECT_TRUE(JpegDecoder::decode(data, 1, QRect(300, 0, 50, 50)).isNull());
}

TEST(JpegDecoder, GivesUpPastTheScanLimit) {
    const QImage picture = photo(333, 250);
    // Three scans serve as the reference for the other scan counts, which must decode to exactly
    // the same pixels.
    const QImage whole = JpegDecoder::decode(ProgressiveJpeg::ofScans(picture, 3), 1);
    ASSERT_EQ(whole.size(), picture.size());
    using Failure = JpegDecoder::Failure;
    struct Case {
        int scans;
        Failure failure;
    };
    constexpr int limit = JpegDecoder::maximumScans;
    for (const Case& c : {Case{limit - 1, Failure::None}, Case{limit, Failure::None},
                          Case{limit + 1, Failure::TooManyScans}}) {
        SCOPED_TRACE(c.scans);
        const QByteArray data = ProgressiveJpeg::ofScans(picture, c.scans);
        for (const int reduction : {1, 2}) {
            // Both outputs start with the opposite of what a careless call would leave behind:
            // success has to reset failure to None, and a refusal has to clear the 1 x 1 image.
            Failure failure = Failure::Damaged;
            QImage halved(1, 1, QImage::Format_RGB32);
            const QImage decoded = JpegDecoder::decode(data, reduction, QRect(), &halved, &failure);
            EXPECT_EQ(failure, c.failure);
            if (c.failure == Failure::None) {
                // At 1/2 the reference comes from the same bytes without the extra outputs, so
                // asking for the halved copy must not change the main picture.
                EXPECT_EQ(decoded, reduction == 1 ? whole : JpegDecoder::decode(data, 2));
                EXPECT_FALSE(halved.isNull());
            } else {
                EXPECT_TRUE(decoded.isNull());
                EXPECT_TRUE(halved.isNull());
            }
        }
    }
    // Starts as None, so the expected Damaged can come from the call alone.
    Failure failure = Failure::None;
    EXPECT_TRUE(
        JpegDecoder::decode(QByteArray("not a picture"), 1, {}, nullptr, &failure).isNull());
    EXPECT_EQ(failure, Failure::Damaged);
}

} // namespace
