// The pinned picture: its geometry as numbers, then its drawing on the offscreen platform.

#include "ui/kit/PinnedImageView.h"
#include "image/Image.h"
#include "ui/kit/PinnedImageLayout.h"

#include <QApplication>
#include <QImage>
#include <QPainter>

#include <gtest/gtest.h>

#include <cmath>

namespace {

// The cases give tilts in degrees; layout.tilt is in radians.
constexpr double degree = M_PI / 180;

// A case that leaves frame and pin at {} is checked for its tilt alone.
struct LayoutCase {
    const char* what;
    QSizeF picture;
    QRectF frame;
    double tiltDegrees;
    QPointF pin;
};

// The correction screen's picture area, 320 x 167: the frame before fitting is
// (21, 42.35, 278, 102.3), an aspect of about 2.72.
TEST(PinnedImageGeometry, FitClampTiltAndPinInTheCorrectionScreensPictureArea) {
    // Every frame is centred on (160, 93.5). The square is 102.3 high and its width rounds to 102,
    // so x is 21 + (278 - 102) / 2 = 109. The tilt is ln(width / height) / 24 radians, held
    // between 1.25 and 5 degrees. It takes the aspect before squeezing: ln 10 / 24 is about 5.5
    // degrees and is cut to 5, while ln 6 / 24 would give only 4.28.
    const LayoutCase cases[] = {
        {"a square is fitted by height and tilted by the least angle",
         {600, 600},
         {109, 42.35, 102, 102.3},
         1.25,
         {158.9496, 45.3615}},
        {"four times as wide: fitted by width, 278 / 4 = 69.5 rounds away from zero",
         {400, 100},
         {21, 58.5, 278, 70},
         std::log(4.0) / 24 / degree,
         {158.1526, 61.5534}},
        {"ten times as wide is squeezed to 6 and tilted by the most",
         {1000, 100},
         {21, 70.5, 278, 46},
         5,
         {158.2569, 73.5761}},
        {"ten times as tall is squeezed to 0.2; a negative logarithm tilts the least",
         {100, 1000},
         {150, 42.35, 20, 102.3},
         1.25,
         {158.9496, 45.3615}},
        {"1.68 times as wide is still at the least angle", {168, 100}, {}, 1.25, {}},
        {"an empty picture gets the most tilt", {0, 0}, {}, 5, {}},
    };
    for (const LayoutCase& c : cases) {
        SCOPED_TRACE(c.what);
        const PinnedImageLayout layout =
            PinnedImageGeometry::layout(QRectF(0, 0, 320, 167), c.picture);
        EXPECT_NEAR(layout.tilt, c.tiltDegrees * degree, 1e-3 * degree);
        if (c.frame.isNull())
            continue;
        EXPECT_NEAR(layout.frame.x(), c.frame.x(), 1e-9);
        EXPECT_NEAR(layout.frame.y(), c.frame.y(), 1e-9);
        EXPECT_NEAR(layout.frame.width(), c.frame.width(), 1e-9);
        EXPECT_NEAR(layout.frame.height(), c.frame.height(), 1e-9);
        // The expected pins match a point 3 below the middle of the top edge, turned about the
        // frame's centre. For the square that is 51.15 - 3 = 48.15 above the centre, so x is 160 -
        // 48.15 * sin(1.25 degrees) = 158.9496.
        EXPECT_NEAR(layout.pinPoint.x(), c.pin.x(), 1e-3);
        EXPECT_NEAR(layout.pinPoint.y(), c.pin.y(), 1e-3);
        EXPECT_EQ(layout.pinRect(QSizeF(32, 40)),
                  QRectF(layout.pinPoint.x() - 9, layout.pinPoint.y() - 35, 32, 40));
    }
}

TEST(PinnedImageGeometry, AspectLimits) {
    const std::pair<QSizeF, double> cases[] = {
        {{100, 100}, 1.0}, {{600, 100}, 6.0}, {{700, 100}, 6.0},
        {{20, 100}, 0.2},  {{10, 100}, 0.2},  {{0, 100}, 0.2},
    };
    // The limits themselves are allowed: 6.0 and 0.2 stay, 7 becomes 6, 0.1 becomes 0.2, and a
    // zero width takes the lower limit.
    for (const auto& [size, aspect] : cases)
        EXPECT_DOUBLE_EQ(PinnedImageGeometry::clampedAspect(size), aspect)
            << size.width() << " x " << size.height();
}

// DrawChildren alone leaves out the widget's window background, so a pixel the view does not paint
// stays white.
QImage render(PinnedImageView& view) {
    QImage board(view.size(), QImage::Format_ARGB32_Premultiplied);
    board.fill(Qt::white);
    view.render(&board, QPoint(), QRegion(), QWidget::DrawChildren);
    return board;
}

TEST(PinnedImageView, DrawsThePictureTiltedWithShadowOutlineAndPin) {
    // Four times as wide: left half red, right half blue.
    QImage picture(400, 100, QImage::Format_RGB32);
    picture.fill(Qt::red);
    // The temporary painter ends with this statement, so nothing is still painting on the picture
    // when the Image is made from it.
    QPainter(&picture).fillRect(200, 0, 200, 100, Qt::blue);
    PinnedImageView view;
    view.resize(320, 167);
    view.setImage(std::make_shared<Image>(picture));
    const QImage board = render(view);
    const PinnedImageLayout layout =
        PinnedImageGeometry::layout(QRectF(0, 0, 320, 167), {400, 100});

    // Points are picked in the untilted frame, 100 to either side of the colour boundary at 160;
    // the transform carries them to where they are drawn.
    EXPECT_EQ(board.pixelColor(layout.transform().map(QPointF(60, 93)).toPoint()), QColor(Qt::red));
    EXPECT_EQ(board.pixelColor(layout.transform().map(QPointF(260, 93)).toPoint()),
              QColor(Qt::blue));
    // Counter-clockwise: the right end rises above the untilted top edge (58.5), the left end
    // sinks below it.
    EXPECT_EQ(board.pixelColor(290, 54).blue(), 255) << "the right end rises";
    // At x 30, 130 left of the centre, a tilt of 3.31 degrees puts the top edge at about 66, so
    // row 60 is still board. Red has a lightness of 127 and would fail.
    EXPECT_GT(board.pixelColor(30, 60).lightness(), 200) << "the left end sinks";
    // A shadow below the bottom edge, and the board far away.
    const QPointF bottom = layout.transform().map(QPointF(160, layout.frame.bottom()));
    EXPECT_LT(board.pixelColor(bottom.toPoint() + QPoint(0, 5)).lightness(), 230);
    EXPECT_EQ(board.pixelColor(160, 5), QColor(Qt::white));
    // The white outline along the bottom edge, between the picture (blue) and its shadow.
    const QPoint edge = layout.transform().map(QPointF(220, layout.frame.bottom())).toPoint();
    int outline = 0;
    // Rounding to a pixel can miss the line by a row, so the brightest of three rows counts.
    for (int dy = -1; dy <= 1; ++dy)
        outline = std::max(outline, board.pixelColor(edge + QPoint(0, dy)).lightness());
    EXPECT_GT(outline, 220);
    // The pin is drawn around the pin point.
    ASSERT_FALSE(view.pinImage().isNull()) << "the pushpin picture is in the resources";
    const QRectF pin = layout.pinRect(view.pinImage().deviceIndependentSize());
    bool pinDrawn = false;
    // Only the top ten rows are searched: near the pin point the picture itself would give colour
    // even without a pin.
    for (int y = int(pin.top()); y < int(pin.top()) + 10; ++y)
        for (int x = int(pin.left()); x < int(pin.right()); ++x)
            pinDrawn = pinDrawn || board.pixelColor(x, y) != QColor(Qt::white);
    EXPECT_TRUE(pinDrawn);
}

TEST(PinnedImageView, PicturesAreShownUprightAndNothingWithoutOne) {
    PinnedImageView view;
    view.resize(320, 167);
    EXPECT_EQ(render(view).pixelColor(160, 90), QColor(Qt::white)) << "no picture, no pin";

    // Stored 100 x 50, displayed a quarter turned: 50 x 100.
    view.setImage(
        std::make_shared<Image>(QImage(100, 50, QImage::Format_RGB32), ImageOrientation::Right));
    EXPECT_EQ(view.picture().size(), QSize(50, 100));
    QImage thumbnail(64, 32, QImage::Format_RGB32);
    thumbnail.fill(Qt::green);
    view.setPicture(thumbnail);
    EXPECT_EQ(view.image(), nullptr);
    // The frame turns about its centre, so the tilt does not matter for a pixel there.
    EXPECT_EQ(render(view).pixelColor(160, 93), QColor(Qt::green));
}

} // namespace
