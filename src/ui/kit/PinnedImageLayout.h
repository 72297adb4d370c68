#pragma once

#include <QPointF>
#include <QRectF>
#include <QSizeF>
#include <QTransform>

// Where a picture pinned to a board goes inside a view: its frame, its tilt and the pin point.
// Plain geometry, so that it can be checked without drawing.
struct PinnedImageLayout {
    // The picture's frame before the tilt, in the view's coordinates.
    QRectF frame;
    // The tilt in radians, counter-clockwise as seen on the screen, about the frame's centre.
    double tilt = 0;
    // The point the pin sticks into: the middle of the frame's top edge, 3 points inside,
    // following the tilt; in the view's coordinates.
    QPointF pinPoint;

    // Maps the untilted frame onto the screen (y grows downwards).
    QTransform transform() const;
    // Where a pin picture of the given size is drawn: its corner 9 left of and 35 above the pin.
    QRectF pinRect(const QSizeF& pinSize) const;
};

namespace PinnedImageGeometry {

constexpr double minimumAspect = 0.2;
constexpr double maximumAspect = 6.0;
constexpr double minimumTilt = 0.0218166156; // 1.25 degrees
constexpr double maximumTilt = 0.0872664626; // 5 degrees

// Width / height limited to 0.2 ... 6.0: a picture outside that range is squeezed to it.
double clampedAspect(const QSizeF& imageSize);
// ln(width / height) / 24, limited to 1.25 ... 5 degrees; 5 degrees when the aspect is not
// positive.
double tilt(const QSizeF& imageSize);
// The layout for a picture of the given (displayed) size in a view with the given bounds.
PinnedImageLayout layout(const QRectF& bounds, const QSizeF& imageSize);

} // namespace PinnedImageGeometry
