/*
 * Checks cropping, turning, thumbnails, the grey display copy, EXIF orientation and reduced
 * previews on generated pictures in which a wrong offset or turn shows. The expected picture comes
 * by another route: Qt's own transforms and scaling, the photo read in full, or a pixel mapping
 * written out here. Where no resampling is involved the pixels must be equal; where a reduced read
 * or smooth scaling takes part, sizes must match exactly and colours on average. JPEGs are encoded
 * once and then given different EXIF orientations.
 */
#include "image/ImageUtils.h"
#include "../support/LogCapture.h"

#include "TestPages.h"
#include "platform/Log.h"

#include <QBuffer>
#include <QImageReader>
#include <QImageWriter>
#include <QTransform>

#include <gtest/gtest.h>

#include <cstdlib>
#include <string>

namespace {

// Every pixel different, so that any wrong turn or offset shows.
QImage pattern(int width, int height) {
    QImage image(width, height, QImage::Format_RGB32);
    for (int y = 0; y < height; ++y) {
        // Red and green repeat every 256 pixels, and blue tells the repeats apart. The pixel at
        // (300, 600) gets red 44, green 88 and blue 1 * 16 + 2 = 18. Colours stay unique up to
        // 4096 pixels a side.
        for (int x = 0; x < width; ++x)
            image.setPixel(x, y, qRgb(x % 256, y % 256, (x / 256) * 16 + (y / 256)));
    }
    return image;
}

// Turns clockwise, since y grows downwards. Multiples of 90 only move pixels, so results can be
// compared exactly.
QImage turned(const QImage& image, int degrees) {
    return image.transformed(QTransform().rotate(degrees));
}

struct CropCase {
    QSizeF selection;
    // Limit for the longer side of the result; a smaller selection is not enlarged to reach it.
    unsigned maximum;
    // Least length of the shorter side, reached by enlarging; 0 asks for none.
    unsigned minimum;
    QSize expected;
    const char* line; // the upsampling line, or ""
};

// GoogleTest finds this through the type's namespace and uses it to name a failing case; otherwise
// it would print the raw bytes of the struct.
void PrintTo(const CropCase& c, std::ostream* out) {
    *out << c.selection.width() << "x" << c.selection.height() << " max " << c.maximum << " min "
         << c.minimum;
}

class CropSize : public testing::TestWithParam<CropCase> {};

TEST_P(CropSize, ScalesByMaximumAndMinimum) {
    const CropCase& c = GetParam();
    // Large enough for each selection at offset (10, 20): the widest ends at 1610, so clipping
    // plays no part in the sizes.
    const Image photo(pattern(2000, 2000));
    LogCapture log;
    const auto cut =
        ImageUtils::cropImage(photo, QRectF(QPointF(10, 20), c.selection), c.maximum, c.minimum);
    ASSERT_TRUE(cut);
    EXPECT_EQ(cut->size(), c.expected);
    EXPECT_EQ(cut->orientation(), ImageOrientation::Up);
    // An exact comparison, so a case with an empty line also fails if anything at all is logged.
    EXPECT_EQ(log.text(), c.line);
}

// 1600 x 1200 with a maximum of 1000 is scaled by 0.625 to 1000 x 750. 268 x 138 with a minimum of
// 321 is enlarged until the height is 321, and the width 623.4 becomes 623. For 1200 x 10 the
// maximum gives 1000 x 8 and the minimum of 500 is ignored. The fractional selection runs from 10
// to 109.5 and from 20 to 69.2, which widens to 10 to 110 and 20 to 70.
INSTANTIATE_TEST_SUITE_P(
    Sizes, CropSize,
    testing::Values(
        CropCase{{1600, 1200}, 1000, 0, {1000, 750}, ""},
        CropCase{{1200, 1600}, 1000, 0, {750, 1000}, ""},
        CropCase{{1000, 1000}, 1000, 0, {1000, 1000}, ""},
        CropCase{{1500, 1500}, 1000, 0, {1000, 1000}, ""},
        CropCase{{200, 100}, 1000, 466, {932, 466}, "Upsampling image to 932.00 by 466.00\n"},
        CropCase{{100, 200}, 1000, 233, {233, 466}, "Upsampling image to 233.00 by 466.00\n"},
        CropCase{{268, 138}, 1000, 321, {623, 321}, "Upsampling image to 623.00 by 321.00\n"},
        CropCase{{100, 50}, 1000, 0, {100, 50}, ""},
        // A maximum overrides the minimum.
        CropCase{{1200, 10}, 1000, 500, {1000, 8}, ""},
        // Fractional rectangles widen to whole pixels.
        CropCase{{99.5, 49.2}, 1000, 0, {100, 50}, ""}));

// Whatever the orientation, the cut-out is that rectangle of the picture as displayed.
TEST(ImageUtilsCrop, CutsTheDisplayedRectangleInEveryOrientation) {
    const QImage stored = pattern(300, 200);
    // Relies on the eight orientations having the values 0 to 7.
    for (int value = 0; value < 8; ++value) {
        const Image photo(stored, static_cast<ImageOrientation>(value));
        // Fits the picture both lying (300 x 200) and standing (200 x 300), and stays below the
        // maximum, so nothing is clipped or scaled and the pixels must be equal.
        const QRect rect(30, 40, 90, 70);
        const auto cut = ImageUtils::cropImage(photo, rect, 1000, 0);
        ASSERT_TRUE(cut) << value;
        EXPECT_EQ(cut->pixels(), photo.upright().copy(rect)) << "orientation " << value;
    }
}

TEST(ImageUtilsCrop, RightOrientedPhotoMapsIntoTheStoredBitmap) {
    const QImage stored = pattern(1600, 1200);
    const Image photo(stored, ImageOrientation::Right);
    ASSERT_EQ(photo.size(), QSize(1200, 1600));
    const auto cut = ImageUtils::cropImage(photo, QRectF(100, 200, 300, 400), 1000, 0);
    ASSERT_TRUE(cut);
    EXPECT_EQ(cut->size(), QSize(300, 400));
    // Displayed (x, y) comes from stored (y, 1199 - x). Columns 100 to 399 are therefore stored
    // rows 800 to 1099, and rows 200 to 599 are stored columns 200 to 599. That block is then
    // turned clockwise.
    EXPECT_EQ(cut->pixels(), turned(stored.copy(200, 800, 400, 300), 90));
}

TEST(ImageUtilsCrop, ClipsToThePictureAndGivesNoneOutsideIt) {
    const Image photo(pattern(100, 80));
    const auto clipped = ImageUtils::cropImage(photo, QRectF(50, 40, 200, 200), 1000, 0);
    ASSERT_TRUE(clipped);
    // From (50, 40) the picture has only 50 columns and 40 rows left.
    EXPECT_EQ(clipped->size(), QSize(50, 40));
    // A rectangle that misses the picture gives null, and so does a picture without pixels.
    EXPECT_FALSE(ImageUtils::cropImage(photo, QRectF(200, 10, 20, 20), 1000, 0));
    EXPECT_FALSE(ImageUtils::cropImage(Image(QImage()), QRectF(0, 0, 20, 20), 1000, 0));
}

TEST(ImageUtilsRotate, QuarterTurnsComeBack) {
    const Image start(pattern(120, 70));
    std::shared_ptr<Image> image = std::make_shared<Image>(start);
    const ImageOrientation expected[] = {ImageOrientation::Right, ImageOrientation::Down,
                                         ImageOrientation::Left, ImageOrientation::Up};
    for (int turn = 1; turn <= 4; ++turn) {
        image = ImageUtils::rotateImage(*image, true);
        EXPECT_EQ(image->orientation(), expected[turn - 1]);
        EXPECT_EQ(image->size(), turn % 2 ? QSize(70, 120) : QSize(120, 70));
        // After the fourth turn the angle is 0 again, so the picture must equal the start. In
        // between, odd turns swap width and height.
        EXPECT_EQ(image->upright(), turned(start.pixels(), 90 * (turn % 4)));
        // The stored pixels are shared, never copied.
        EXPECT_EQ(image->pixels().constBits(), start.pixels().constBits());
    }
    const auto there = ImageUtils::rotateImage(start, true);
    EXPECT_EQ(there->upright(), turned(start.pixels(), 90));
    EXPECT_EQ(ImageUtils::rotateImage(*there, false)->upright(), start.pixels());
    // From an upright picture, one turn counterclockwise equals 270 degrees clockwise.
    EXPECT_EQ(ImageUtils::rotateImage(start, false)->upright(), turned(start.pixels(), 270));
}

TEST(ImageUtilsRotate, LeftOrientedPhoto) {
    const QImage stored = pattern(120, 70);
    const Image photo(stored, ImageOrientation::Left);
    // Displayed is the stored bitmap turned 270 degrees: a clockwise turn gives it unturned.
    EXPECT_EQ(ImageUtils::rotateImage(photo, true)->upright(), stored);
    // Counterclockwise takes 90 from the 270 degrees already shown, which leaves 180.
    EXPECT_EQ(ImageUtils::rotateImage(photo, false)->upright(), turned(stored, 180));
}

TEST(ImageUtilsRotate, MirroredPhotoTurnsAsDisplayed) {
    const Image photo(pattern(120, 70), ImageOrientation::LeftMirrored);
    // Compares the stored pixels, not the upright view: unlike the unmirrored photos above, a
    // mirrored one comes back with its pixels already rearranged as displayed.
    EXPECT_EQ(ImageUtils::rotateImage(photo, true)->pixels(), turned(photo.upright(), 90));
}

TEST(ImageUtilsThumbnail, OnlyScalesDown) {
    const auto small = ImageUtils::makeThumbnail(Image(pattern(640, 480)), 64);
    ASSERT_TRUE(small);
    // The limit applies to the longer side: 640 x 480 is divided by 10.
    EXPECT_EQ(small->size(), QSize(64, 48));
    const Image tiny(pattern(40, 30));
    const auto copy = ImageUtils::makeThumbnail(tiny, 64);
    ASSERT_TRUE(copy);
    EXPECT_EQ(copy->pixels(), tiny.pixels());
    // The displayed size counts: 640 x 480 turned to the right is shown as 480 x 640, so the
    // height gets the 64.
    const auto sideways =
        ImageUtils::makeThumbnail(Image(pattern(640, 480), ImageOrientation::Right), 64);
    EXPECT_EQ(sideways->size(), QSize(48, 64));
}

TEST(ImageUtilsBeautify, GreyCopyOfTheSameSize) {
    // The pattern is coloured, so a copy handed back unchanged would fail the channel checks
    // below.
    const auto display = ImageUtils::beautifyImageForDisplay(Image(pattern(90, 60)));
    ASSERT_TRUE(display);
    ASSERT_EQ(display->size(), QSize(90, 60));
    const QImage& pixels = display->pixels();
    for (int y = 0; y < pixels.height(); ++y) {
        for (int x = 0; x < pixels.width(); ++x) {
            const QRgb pixel = pixels.pixel(x, y);
            ASSERT_EQ(qRed(pixel), qGreen(pixel)) << x << "," << y;
            ASSERT_EQ(qGreen(pixel), qBlue(pixel)) << x << "," << y;
        }
    }
    EXPECT_FALSE(ImageUtils::beautifyImageForDisplay(Image(QImage())));
}

// The picture an EXIF orientation shows, straight from the tag's definition (which stored row and
// column become the top row and left column).
QImage exifShown(const QImage& stored, int exif) {
    const int w = stored.width();
    const int h = stored.height();
    // Values 5 to 8 exchange rows and columns, so the shown picture is as wide as the stored one
    // is high.
    const bool transposed = exif >= 5;
    QImage shown(transposed ? h : w, transposed ? w : h, stored.format());
    for (int y = 0; y < shown.height(); ++y) {
        for (int x = 0; x < shown.width(); ++x) {
            // The stored pixel that appears at (x, y). For value 6 and a stored 64 x 48 picture,
            // the top left corner shows stored (0, 47), the bottom left, which is a clockwise
            // quarter turn.
            QPoint from;
            switch (exif) {
            case 1:
                from = {x, y};
                break;
            case 2:
                from = {w - 1 - x, y};
                break;
            case 3:
                from = {w - 1 - x, h - 1 - y};
                break;
            case 4:
                from = {x, h - 1 - y};
                break;
            case 5:
                from = {y, x};
                break;
            case 6:
                from = {y, h - 1 - x};
                break;
            case 7:
                from = {w - 1 - y, h - 1 - x};
                break;
            // Value 8, as the caller passes 1 to 8: the top left corner shows the stored top right
            // one.
            default:
                from = {w - 1 - y, x};
                break;
            }
            shown.setPixel(x, y, stored.pixel(from));
        }
    }
    return shown;
}

// A JPEG keeps its EXIF orientation as the picture's orientation, and shows the way Qt's own
// EXIF handling shows it.
TEST(ImageOrientationFromExif, EveryOrientationValue) {
    QByteArray jpeg;
    {
        QBuffer buffer(&jpeg);
        buffer.open(QIODevice::WriteOnly);
        ASSERT_TRUE(QImageWriter(&buffer, "jpeg").write(pattern(64, 48)));
    }
    // In the order of the EXIF values, which start at 1, hence the index exif - 1 below.
    const ImageOrientation expected[] = {ImageOrientation::Up,
                                         ImageOrientation::UpMirrored,
                                         ImageOrientation::Down,
                                         ImageOrientation::DownMirrored,
                                         ImageOrientation::LeftMirrored,
                                         ImageOrientation::Right,
                                         ImageOrientation::RightMirrored,
                                         ImageOrientation::Left};
    for (int exif = 1; exif <= 8; ++exif) {
        const QByteArray data = TestPages::withExifOrientation(jpeg, exif);
        const auto image = Image::fromData(data);
        ASSERT_TRUE(image) << exif;
        EXPECT_EQ(image->orientation(), expected[exif - 1]) << "EXIF " << exif;
        QBuffer buffer;
        buffer.setData(data);
        buffer.open(QIODevice::ReadOnly);
        QImageReader reader(&buffer);
        // QImageReader ignores the EXIF orientation unless this is switched on.
        reader.setAutoTransform(true);
        const QImage shown = reader.read();
        EXPECT_EQ(image->upright(), shown) << "EXIF " << exif;
        EXPECT_EQ(image->upright(), exifShown(image->pixels(), exif)) << "EXIF " << exif;
        EXPECT_EQ(image->size(), shown.size()) << "EXIF " << exif;
    }
}

// Smooth light and a few dark bars at uneven places: a reduced JPEG read keeps it close, and any
// wrong offset or turn moves a bar.
QImage photoWithBars(int width, int height) {
    QImage image(width, height, QImage::Format_RGB32);
    for (int y = 0; y < height; ++y) {
        for (int x = 0; x < width; ++x) {
            // The bars are not symmetrical: mirrored in a width of 1600, the first would move from
            // columns 300 to 519 to columns 1080 to 1299.
            const bool bar = (x >= 300 && x < 520 && y >= 200 && y < 260) ||
                             (x >= 1000 && x < 1040 && y >= 500 && y < 1100) ||
                             (x >= 100 && x < 1500 && y >= 900 && y < 940);
            // Red rises slowly from left to right and green from top to bottom, both from 120 to
            // just under 220, so shrinking changes them little.
            image.setPixel(x, y,
                           bar ? qRgb(20, 20, 30)
                               : qRgb(120 + 100 * x / width, 120 + 100 * y / height, 180));
        }
    }
    return image;
}

// Mean difference per colour channel, on the scale of 0 to 255. The loops run over the size of the
// first picture, so callers make sure that the second has the same size and that neither is empty.
double meanDifference(const QImage& a, const QImage& b) {
    const QImage x = a.convertToFormat(QImage::Format_RGB32);
    const QImage y = b.convertToFormat(QImage::Format_RGB32);
    double sum = 0;
    for (int row = 0; row < x.height(); ++row) {
        for (int column = 0; column < x.width(); ++column) {
            const QRgb p = x.pixel(column, row);
            const QRgb q = y.pixel(column, row);
            sum += std::abs(qRed(p) - qRed(q)) + std::abs(qGreen(p) - qGreen(q)) +
                   std::abs(qBlue(p) - qBlue(q));
        }
    }
    return sum / (3.0 * x.width() * x.height());
}

// A photo read reduced for the screen shows the same picture, and its cut-outs (read from the
// JPEG's bytes) have the full photo's sizes and content, in every orientation and after turns.
TEST(ImageUtilsPreview, DisplayAndCutOutsMatchTheFullPhoto) {
    QByteArray jpeg;
    {
        QBuffer buffer(&jpeg);
        buffer.open(QIODevice::WriteOnly);
        ASSERT_TRUE(QImageWriter(&buffer, "jpeg").write(photoWithBars(1600, 1200)));
    }
    struct Case {
        int exif;
        int reduction; // for a 400 x 300 screen
    };
    // 1600 x 1200 at 1/4 is just 400 x 300. The mirrored value 2 is expected to be read in full.
    const Case cases[] = {{1, 4}, {3, 4}, {6, 4}, {8, 4}, {2, 1}};
    struct Cut {
        QRectF rect;
        unsigned maximum;
        unsigned minimum;
    };
    // The scale follows from selection and maximum: 1180 to 250 shrinks 4.7 times, so 1/4 still
    // has 295 pixels, while 700 to 300 shrinks 2.3 times and 1/2 has 350. The last is enlarged
    // from 120 x 70 to a height of 200. Each rectangle fits both 1600 x 1200 and 1200 x 1600, so
    // turns do not clip it.
    const Cut cuts[] = {
        {{10.5, 20.25, 1180, 890}, 250, 0},  // decoded at 1/4
        {{200, 150, 700, 520.5}, 300, 0},    // at 1/2
        {{350.7, 180.2, 640, 400}, 1000, 0}, // in full
        {{90, 880, 120, 70}, 1000, 200},     // in full, then enlarged
    };
    for (const Case& c : cases) {
        const QByteArray data = TestPages::withExifOrientation(jpeg, c.exif);
        const auto full = Image::fromData(data);
        const auto preview = Image::previewFromData(data, QSize(400, 300));
        ASSERT_TRUE(full && preview) << c.exif;
        EXPECT_EQ(preview->reduction(), c.reduction) << "EXIF " << c.exif;
        // size() gives the full photo's measure even when fewer pixels are held, so the same
        // rectangle means the same place in both.
        EXPECT_EQ(preview->size(), full->size()) << "EXIF " << c.exif;
        EXPECT_EQ(preview->orientation(), full->orientation()) << "EXIF " << c.exif;
        const QImage shown = preview->upright();
        // The preview's upright picture has the reduced size, so the full one is shrunk to it
        // before comparing.
        EXPECT_LT(meanDifference(shown, full->upright().scaled(shown.size(), Qt::IgnoreAspectRatio,
                                                               Qt::SmoothTransformation)),
                  4.0)
            << "EXIF " << c.exif;
        std::shared_ptr<Image> fullTurned = full;
        std::shared_ptr<Image> previewTurned = preview;
        // The first pass uses the photo as read, the second the photo after one clockwise turn.
        for (int turns = 0; turns < 2; ++turns) {
            for (const Cut& cut : cuts) {
                const auto expected =
                    ImageUtils::cropImage(*fullTurned, cut.rect, cut.maximum, cut.minimum);
                const auto actual =
                    ImageUtils::cropImage(*previewTurned, cut.rect, cut.maximum, cut.minimum);
                ASSERT_TRUE(expected && actual);
                ASSERT_EQ(actual->size(), expected->size())
                    << "EXIF " << c.exif << ", turns " << turns << ", cut " << cut.maximum;
                // A cut-out is a complete picture of its own, even when its source is a reduced
                // one.
                EXPECT_EQ(actual->reduction(), 1);
                EXPECT_LT(meanDifference(actual->pixels(), expected->pixels()), 4.0)
                    << "EXIF " << c.exif << ", turns " << turns << ", cut " << cut.maximum;
            }
            fullTurned = ImageUtils::rotateImage(*fullTurned, true);
            previewTurned = ImageUtils::rotateImage(*previewTurned, true);
            // Turning keeps the preview reduced, and its size still follows the full photo's.
            EXPECT_EQ(previewTurned->reduction(), c.reduction);
            EXPECT_EQ(previewTurned->size(), fullTurned->size());
        }
    }
}

// The screen's copy of a preview, drawn from its coarse copy when that is large enough, shows
// what the full photo scaled down shows, at the asked size and upright, in every orientation.
TEST(ImageUtilsPreview, DisplayCopiesMatchTheFullPhoto) {
    QByteArray jpeg;
    {
        QBuffer buffer(&jpeg);
        buffer.open(QIODevice::WriteOnly);
        ASSERT_TRUE(QImageWriter(&buffer, "jpeg").write(photoWithBars(1600, 1200)));
    }
    for (const int exif : {1, 3, 6, 8}) {
        const QByteArray data = TestPages::withExifOrientation(jpeg, exif);
        const auto full = Image::fromData(data);
        const auto preview = Image::previewFromData(data, QSize(400, 300)); // read at 1/4
        ASSERT_TRUE(full && preview);
        std::shared_ptr<Image> fullTurned = full;
        std::shared_ptr<Image> previewTurned = preview;
        for (int turns = 0; turns < 2; ++turns) {
            const QSize displayed = full->size();
            // True in the first pass. After the quarter turn width and height have changed places,
            // and the asked size must follow.
            const bool upright = fullTurned->size() == displayed;
            // Displayed lying, the copies are 100 x 75 and 320 x 240; the preview's own pixels are
            // 400 x 300, enough for both.
            for (const int divisor : {16, 5}) { // from the coarse copy, then from the pixels
                const QSize shown = (upright ? displayed : displayed.transposed()) / divisor;
                const QImage expected = fullTurned->upright().scaled(shown, Qt::IgnoreAspectRatio,
                                                                     Qt::SmoothTransformation);
                const QImage actual = previewTurned->displayCopy(shown);
                ASSERT_EQ(actual.size(), shown) << "EXIF " << exif << ", 1/" << divisor;
                EXPECT_LT(meanDifference(actual, expected), 4.0)
                    << "EXIF " << exif << ", 1/" << divisor;
            }
            fullTurned = ImageUtils::rotateImage(*fullTurned, true);
            previewTurned = ImageUtils::rotateImage(*previewTurned, true);
        }
    }
}

// A photo is read for framing as finely as its cut-outs need, whatever the monitor: a
// selection of half the photo's length or more is then cut out of the reduced copy.
TEST(ImageUtilsPreview, PhotosAreReadAsFinelyAsTheirCutOutsNeed) {
    // Each side is the larger of the screen's side and twice the cut-out's maximum. With 2000
    // pixels along the photo, a selection of half its length still has the 1000 wanted. In the
    // next case the screen's 2400 wins for the width only.
    EXPECT_EQ(ImageUtils::framingReadSize(QSize(640, 734), 1000), QSize(2000, 2000));
    EXPECT_EQ(ImageUtils::framingReadSize(QSize(2400, 900), 1000), QSize(2400, 2000));
    QByteArray jpeg;
    {
        QBuffer buffer(&jpeg);
        buffer.open(QIODevice::WriteOnly);
        ASSERT_TRUE(QImageWriter(&buffer, "jpeg").write(pattern(1600, 1200)));
    }
    // Cut-outs of at most 200 pixels: the copy keeps 400 of the photo's 1600.
    const auto preview = Image::previewFromData(jpeg, ImageUtils::framingReadSize({100, 100}, 200));
    ASSERT_TRUE(preview);
    EXPECT_EQ(preview->reduction(), 4);
    // A maximum of 400 asks for 800 of the photo's 1600 pixels, so half is fine enough and a
    // quarter would not be.
    EXPECT_EQ(
        Image::previewFromData(jpeg, ImageUtils::framingReadSize({100, 100}, 400))->reduction(), 2);
}

// A photo that is not a JPEG, or a screen as large as the photo, is read in full.
TEST(ImageUtilsPreview, OtherPicturesAreReadInFull) {
    QByteArray png;
    {
        QBuffer buffer(&png);
        buffer.open(QIODevice::WriteOnly);
        ASSERT_TRUE(QImageWriter(&buffer, "png").write(pattern(800, 600)));
    }
    // Even 1/8 of this picture would cover the asked size, yet a PNG keeps its 800 x 600 pixels.
    const auto image = Image::previewFromData(png, QSize(100, 100));
    ASSERT_TRUE(image);
    EXPECT_EQ(image->reduction(), 1);
    EXPECT_EQ(image->pixels().size(), QSize(800, 600));
    QByteArray jpeg;
    {
        QBuffer buffer(&jpeg);
        buffer.open(QIODevice::WriteOnly);
        ASSERT_TRUE(QImageWriter(&buffer, "jpeg").write(pattern(800, 600)));
    }
    // The photo is 800 pixels wide, so asking for 800 leaves nothing to reduce, while 400 allows
    // 1/2.
    EXPECT_EQ(Image::previewFromData(jpeg, QSize(800, 800))->reduction(), 1);
    EXPECT_EQ(Image::previewFromData(jpeg, QSize(400, 400))->reduction(), 2);
    // Bytes that are no picture give null, as the read in full does.
    EXPECT_FALSE(Image::previewFromData(QByteArray("not a picture"), QSize(100, 100)));
}

} // namespace
