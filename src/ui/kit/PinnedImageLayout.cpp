/*
 * Computes where a pinned picture goes from the view's bounds and the picture's size alone.
 * layout() fits the frame by the clamped aspect, then takes the tilt from the unclamped one and
 * finally maps the pin point through transform(), which needs the other two already set.
 */
#include "ui/kit/PinnedImageLayout.h"

#include <cmath>

QTransform PinnedImageLayout::transform() const {
    // Qt turns clockwise for a positive angle with y growing downwards.
    const QPointF centre = frame.center();
    // The leftmost factor applies first: the centre moves to the origin, the turn happens there,
    // and the centre moves back.
    return QTransform::fromTranslate(-centre.x(), -centre.y()) * QTransform().rotateRadians(-tilt) *
           QTransform::fromTranslate(centre.x(), centre.y());
}

QRectF PinnedImageLayout::pinRect(const QSizeF& pinSize) const {
    return QRectF(QPointF(pinPoint.x() - 9, pinPoint.y() - 35), pinSize);
}

namespace PinnedImageGeometry {

namespace {

double aspectOf(const QSizeF& size) {
    return size.height() != 0 ? size.width() / size.height() : 0;
}

} // namespace

double clampedAspect(const QSizeF& imageSize) {
    const double aspect = aspectOf(imageSize);
    // Not a number (an empty picture) ends up at the lower limit too.
    if (aspect > maximumAspect)
        return maximumAspect;
    if (!(aspect >= minimumAspect))
        return minimumAspect;
    return aspect;
}

double tilt(const QSizeF& imageSize) {
    const double aspect = aspectOf(imageSize);
    if (!(aspect > 0))
        return maximumTilt;
    // An aspect of 2 gives 0.693 / 24 = 0.029, about 1.65 degrees. Square and upright pictures
    // give zero or less and are raised to the minimum.
    const double angle = std::log(aspect) / 24;
    if (angle > maximumTilt)
        return maximumTilt;
    if (angle < minimumTilt)
        return minimumTilt;
    return angle;
}

PinnedImageLayout layout(const QRectF& bounds, const QSizeF& imageSize) {
    const double w = bounds.width();
    const double h = bounds.height();
    // The board's margin, then room for the pin above and the shadow below, then 10 down.
    QRectF frame = bounds.adjusted(w / 20, h / 20, -w / 20, -h / 20).adjusted(5, 24, -5, -24);
    frame.translate(0, 10);

    const double aspect = clampedAspect(imageSize);
    // A 320 by 167 view leaves a frame of 278 by 102.3. A 4:3 picture is narrower than that, so it
    // keeps the height and becomes 136 wide, starting at 21 + 71 = 92.
    if (aspect >= frame.width() / frame.height()) {
        const double height = std::round(frame.width() / aspect);
        // Moving the top also changes the height, so the offset is computed first and the height
        // set afterwards.
        frame.setTop(frame.top() + (frame.height() - height) / 2);
        frame.setHeight(height);
    } else {
        const double width = std::round(aspect * frame.height());
        frame.setLeft(frame.left() + (frame.width() - width) / 2);
        frame.setWidth(width);
    }

    PinnedImageLayout result;
    result.frame = frame;
    result.tilt = tilt(imageSize);
    result.pinPoint = result.transform().map(QPointF(frame.center().x(), frame.top() + 3));
    return result;
}

} // namespace PinnedImageGeometry
