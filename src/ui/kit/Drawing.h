#pragma once

#include <QColor>
#include <QPainterPath>
#include <QPointF>
#include <QRectF>

#include <functional>

class QPainter;

// Drawing pieces the screens share: gradient bands, rounded rectangles and soft shadows.
namespace Drawing {

// An opaque colour from 0-255 components.
inline QColor rgb(int red, int green, int blue) {
    return QColor(red, green, blue);
}

// Fills the rectangle with a two-colour linear gradient from its top edge to its bottom edge.
void fillVerticalGradient(QPainter& painter, const QRectF& rect, const QColor& top,
                          const QColor& bottom);

// Adds a rectangle with corners of the given radius to the path, as one closed subpath.
void addRoundedRect(QPainterPath& path, const QRectF& rect, qreal radius);

// The colour a shadow takes when none is given: black at one third opacity.
QColor defaultShadowColor();

// Draws what `draw` paints, with a blurred copy of its shape offset below it as a shadow.
// `area` bounds what `draw` paints, in the painter's coordinates; the offset is in the same
// coordinates (a positive y moves the shadow down).
void drawWithShadow(QPainter& painter, const QRectF& area, QPointF offset, qreal blur,
                    const QColor& color, const std::function<void(QPainter&)>& draw);

// Blurs the image's pixels in place (three box passes, close to a Gaussian of that radius).
void blur(QImage& image, int radius);

} // namespace Drawing

// Adds a closed rectangle with rounded corners of radius `radius` to the path, as one subpath
// starting at the top-left corner's lower tangent point. Coordinates are cut to whole points first
// (toward zero). Each corner is an arc tangent to its two edges, as a drawing context's
// arc-to-point makes it.
void CGContextAddRoundedRect(QPainterPath& path, const QRectF& rect, int radius);
