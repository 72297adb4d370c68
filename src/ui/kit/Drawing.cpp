/*
 * Fills gradients, builds rounded-rectangle paths and makes blurred shadows. Both blur and
 * drawWithShadow work on tightly packed 8-bit planes that blurPlane averages in place: blur does
 * so for each of the four channels, drawWithShadow for the shape's coverage alone, which it then
 * tints. The two rounded-rectangle functions differ: addRoundedRect works with exact coordinates
 * and shrinks a radius that is too large, while CGContextAddRoundedRect cuts coordinates to whole
 * numbers and uses the radius as given.
 */
#include "ui/kit/Drawing.h"

#include <QImage>
#include <QLinearGradient>
#include <QPainter>

#include <algorithm>
#include <cmath>
#include <vector>

namespace Drawing {

void fillVerticalGradient(QPainter& painter, const QRectF& rect, const QColor& top,
                          const QColor& bottom) {
    QLinearGradient gradient(rect.topLeft(), rect.bottomLeft());
    gradient.setColorAt(0.0, top);
    gradient.setColorAt(1.0, bottom);
    painter.fillRect(rect, gradient);
}

void addRoundedRect(QPainterPath& path, const QRectF& rect, qreal radius) {
    // The radius is held to half the shorter side so that neighbouring arcs cannot overlap: 15 on
    // a 100 by 20 rectangle becomes 10, and the short ends turn into half circles.
    radius = std::min({radius, rect.width() / 2, rect.height() / 2});
    if (radius <= 0) {
        path.addRect(rect);
        return;
    }
    path.moveTo(rect.left() + radius, rect.top());
    // Qt counts angles counter-clockwise from three o'clock, so a sweep of -90 runs clockwise.
    // arcTo first draws a line from the current point to the arc's start, which supplies the
    // straight edges.
    path.arcTo(QRectF(rect.right() - 2 * radius, rect.top(), 2 * radius, 2 * radius), 90, -90);
    path.arcTo(
        QRectF(rect.right() - 2 * radius, rect.bottom() - 2 * radius, 2 * radius, 2 * radius), 0,
        -90);
    path.arcTo(QRectF(rect.left(), rect.bottom() - 2 * radius, 2 * radius, 2 * radius), 270, -90);
    path.arcTo(QRectF(rect.left(), rect.top(), 2 * radius, 2 * radius), 180, -90);
    path.closeSubpath();
}

QColor defaultShadowColor() {
    return QColor(0, 0, 0, 85);
}

namespace {

// One box pass over one 8-bit plane, along rows or along columns, with clamped edges counted as
// empty.
void boxPass(std::vector<uint8_t>& plane, std::vector<uint8_t>& line, int width, int height,
             int radius, bool horizontal) {
    const int length = horizontal ? width : height;
    const int lines = horizontal ? height : width;
    // Distance in the plane between neighbours on a line, so that one loop serves both rows and
    // columns.
    const size_t step = horizontal ? 1 : size_t(width);
    const int window = 2 * radius + 1;
    line.resize(size_t(length));
    for (int l = 0; l < lines; ++l) {
        uint8_t* base = plane.data() + (horizontal ? size_t(l) * width : size_t(l));
        // The line is copied because results are written over the plane while the sum still needs
        // the old values.
        for (int i = 0; i < length; ++i)
            line[size_t(i)] = base[size_t(i) * step];
        // The first window reaches from 0 to radius; the part before the edge adds nothing.
        int sum = 0;
        for (int i = 0; i <= std::min(radius, length - 1); ++i)
            sum += line[size_t(i)];
        for (int i = 0; i < length; ++i) {
            // Divides by the full window even at the edges, so they fade: in a line of 255 with
            // radius 1, the first value is 510 / 3 = 170.
            base[size_t(i) * step] = uint8_t(sum / window);
            // Moves the window on to i + 1. With radius 1 and i = 3, value 2 leaves and value 5
            // enters, so the cost per pixel does not grow with the radius.
            const int leaving = i - radius;
            const int entering = i + radius + 1;
            if (leaving >= 0)
                sum -= line[size_t(leaving)];
            if (entering < length)
                sum += line[size_t(entering)];
        }
    }
}

// The box radius is at least 1, so this blurs even for radius 0; blur returns before that,
// drawWithShadow does not. Radius 9 gives three passes of 3, which together reach 9 pixels.
void blurPlane(std::vector<uint8_t>& plane, int width, int height, int radius) {
    // Three box passes of a third of the radius each approach a Gaussian.
    const int boxRadius = std::max(1, radius / 3);
    std::vector<uint8_t> line;
    for (int pass = 0; pass < 3; ++pass) {
        boxPass(plane, line, width, height, boxRadius, true);
        boxPass(plane, line, width, height, boxRadius, false);
    }
}

} // namespace

void blur(QImage& image, int radius) {
    if (radius <= 0 || image.isNull())
        return;
    // With premultiplied colours, transparent pixels add no colour of their own to their
    // neighbours. The caller's image keeps this format afterwards.
    image = image.convertToFormat(QImage::Format_ARGB32_Premultiplied);
    const int width = image.width();
    const int height = image.height();
    std::vector<uint8_t> plane(size_t(width) * height);
    // Handles one byte of the 32-bit pixel at a time. All four get the same averaging, so no
    // colour ends up above its alpha, as the format requires.
    for (int channel = 0; channel < 4; ++channel) {
        for (int y = 0; y < height; ++y) {
            const auto* row = reinterpret_cast<const uint32_t*>(image.constScanLine(y));
            for (int x = 0; x < width; ++x)
                plane[size_t(y) * width + x] = uint8_t(row[x] >> (8 * channel));
        }
        blurPlane(plane, width, height, radius);
        for (int y = 0; y < height; ++y) {
            auto* row = reinterpret_cast<uint32_t*>(image.scanLine(y));
            for (int x = 0; x < width; ++x)
                row[x] = (row[x] & ~(0xffu << (8 * channel))) |
                         (uint32_t(plane[size_t(y) * width + x]) << (8 * channel));
        }
    }
}

// Calls draw twice, first for the coverage and then for the real picture, so it must paint the
// same shape each time.
void drawWithShadow(QPainter& painter, const QRectF& area, QPointF offset, qreal blurRadius,
                    const QColor& color, const std::function<void(QPainter&)>& draw) {
    // A soft shadow is worked out at half resolution: it looks the same and costs a quarter.
    const qreal deviceScale = painter.device() ? painter.device()->devicePixelRatioF() : 1.0;
    // A blur of 6 at device scale 2 is 12 device pixels, so the shadow is made at scale 1; a blur
    // of 3 is only 6 and keeps scale 2.
    const qreal scale = blurRadius * deviceScale >= 8 ? deviceScale / 2 : deviceScale;
    // Leaves room around the shape for the blur to spread into.
    const int margin = int(std::ceil(blurRadius)) + 1;
    const QRectF padded = area.adjusted(-margin, -margin, margin, margin);
    // The shadow is the shape's coverage, blurred, in the shadow colour: only alpha is blurred.
    QImage coverage(
        QSize(int(std::ceil(padded.width() * scale)), int(std::ceil(padded.height() * scale))),
        QImage::Format_Alpha8);
    // A new QImage holds undefined pixels until it is filled.
    coverage.fill(0);
    {
        // The inner block ends this painter before the coverage is read.
        QPainter shapePainter(&coverage);
        shapePainter.setRenderHint(QPainter::Antialiasing);
        shapePainter.scale(scale, scale);
        shapePainter.translate(-padded.topLeft());
        draw(shapePainter);
    }
    const int width = coverage.width();
    const int height = coverage.height();
    std::vector<uint8_t> plane(size_t(width) * height);
    // Copied row by row because QImage pads its scan lines, while the plane has no padding.
    for (int y = 0; y < height; ++y)
        std::copy_n(coverage.constScanLine(y), width, plane.begin() + ptrdiff_t(y) * width);
    // The blur given is the spread of the whole shadow; half of it is the Gaussian radius.
    blurPlane(plane, width, height, int(std::lround(blurRadius * scale / 2)));
    QImage shadow(coverage.size(), QImage::Format_ARGB32_Premultiplied);
    const QRgb premultiplied = qPremultiply(color.rgba());
    for (int y = 0; y < height; ++y) {
        auto* row = reinterpret_cast<QRgb*>(shadow.scanLine(y));
        const uint8_t* alpha = plane.data() + size_t(y) * width;
        for (int x = 0; x < width; ++x) {
            // Scales the premultiplied colour by the coverage: a colour alpha of 85 under coverage
            // 128 gives 85 * 128 / 255 = 42.
            const uint a = alpha[x];
            row[x] = qRgba(qRed(premultiplied) * a / 255, qGreen(premultiplied) * a / 255,
                           qBlue(premultiplied) * a / 255, qAlpha(premultiplied) * a / 255);
        }
    }
    shadow.setDevicePixelRatio(scale);
    painter.save();
    painter.setRenderHint(QPainter::SmoothPixmapTransform);
    painter.drawImage(QRectF(padded.topLeft() + offset, padded.size()), shadow);
    // Restored first, so draw meets the painter with the caller's render hints.
    painter.restore();
    draw(painter);
}

} // namespace Drawing

namespace {

// From the current point, a line to where a circle of `radius` touches both the line toward
// `corner` and the line from `corner` to `next`, then the arc to where it touches the second.
void addArcToPoint(QPainterPath& path, QPointF corner, QPointF next, double radius) {
    const QPointF start = path.currentPosition();
    const QPointF toStart = start - corner;
    const QPointF toNext = next - corner;
    const double startLength = std::hypot(toStart.x(), toStart.y());
    const double nextLength = std::hypot(toNext.x(), toNext.y());
    if (radius <= 0 || startLength == 0 || nextLength == 0) {
        path.lineTo(corner);
        return;
    }
    const QPointF u = toStart / startLength;
    const QPointF v = toNext / nextLength;
    // Rounding can push the cosine just past 1, where acos would return NaN.
    const double cosine = std::clamp(u.x() * v.x() + u.y() * v.y(), -1.0, 1.0);
    const double angle = std::acos(cosine);
    // When the two lines lie on one another or run straight on, no circle fits the corner and the
    // divisions below would break down.
    if (angle < 1e-9 || M_PI - angle < 1e-9) {
        path.lineTo(corner);
        return;
    }
    // Distance from the corner to both tangent points. At a right angle tan 45° is 1, so it equals
    // the radius, and the centre lies about 1.414 radii along the bisector.
    const double reach = radius / std::tan(angle / 2);
    const QPointF first = corner + u * reach;
    const QPointF second = corner + v * reach;
    const QPointF bisector = (u + v) / std::hypot(u.x() + v.x(), u.y() + v.y());
    const QPointF centre = corner + bisector * (radius / std::sin(angle / 2));
    path.lineTo(first);
    // Qt's angles grow counter-clockwise as seen on a screen whose y axis points down.
    const auto degreesAt = [&centre](QPointF point) {
        return std::atan2(-(point.y() - centre.y()), point.x() - centre.x()) * 180 / M_PI;
    };
    const double from = degreesAt(first);
    // Takes the shorter way round. Angles jump between 180 and -180, so an arc from -180 to 90
    // first gives 270, which becomes -90.
    double sweep = degreesAt(second) - from;
    if (sweep > 180)
        sweep -= 360;
    else if (sweep < -180)
        sweep += 360;
    path.arcTo(QRectF(centre.x() - radius, centre.y() - radius, 2 * radius, 2 * radius), from,
               sweep);
}

} // namespace

// Goes clockwise from the left edge, and each line stops one radius before the next corner, since
// addArcToPoint starts from the current point. The far edges are cut after adding the size: x =
// 1.6 with width 10.6 gives 1 and 12. Radius 0 leaves square corners.
void CGContextAddRoundedRect(QPainterPath& path, const QRectF& rect, int radius) {
    const double x = std::trunc(rect.x());
    const double y = std::trunc(rect.y());
    const double right = std::trunc(rect.x() + rect.width());
    const double bottom = std::trunc(rect.y() + rect.height());
    const double r = radius;
    path.moveTo(x, y + r);
    addArcToPoint(path, {x, y}, {x + r, y}, r);
    path.lineTo(right - r, y);
    addArcToPoint(path, {right, y}, {right, y + r}, r);
    path.lineTo(right, bottom - r);
    addArcToPoint(path, {right, bottom}, {right - r, bottom}, r);
    path.lineTo(x + r, bottom);
    addArcToPoint(path, {x, bottom}, {x, bottom - r}, r);
    path.lineTo(x, y + r);
    path.closeSubpath();
}
