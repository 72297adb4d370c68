/*
 * Paints gradients, rounded outlines and drop shadows with QPainter. drawWithShadow runs the
 * caller's drawing into an offscreen image, turns it into the shadow colour, hands it to blur and
 * lays the result under a second, direct run of the same drawing. blur copies the pixels into a
 * plain vector and lets boxPass average them along rows and columns in turn. No state is kept
 * between calls.
 */
#include "widgets/Drawing.h"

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
    // Half the shorter side is the largest radius that fits: a 40 by 10 rectangle asked for 8 gets
    // 5.
    radius = std::min({radius, rect.width() / 2, rect.height() / 2});
    if (radius <= 0) {
        path.addRect(rect);
        return;
    }
    path.moveTo(rect.left() + radius, rect.top());
    // Qt counts angles counter-clockwise from three o'clock, so -90 sweeps clockwise, here from
    // the top edge to the right one. arcTo first draws a straight line from the current point,
    // which gives the sides.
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

// One box pass over premultiplied ARGB rows or columns.
void boxPass(std::vector<uint32_t>& pixels, int width, int height, int radius, bool horizontal) {
    const int length = horizontal ? width : height;
    const int lines = horizontal ? height : width;
    std::vector<uint32_t> line(length);
    const int window = 2 * radius + 1;
    for (int l = 0; l < lines; ++l) {
        auto at = [&](int i) -> uint32_t& {
            return horizontal ? pixels[l * width + i] : pixels[i * width + l];
        };
        // Works from a copy, because the window still has to subtract old values of pixels already
        // overwritten.
        for (int i = 0; i < length; ++i)
            line[i] = at(i);
        int sums[4] = {0, 0, 0, 0};
        auto add = [&](int i, int sign) {
            // Positions outside the line add nothing while the divisor stays the full window, so
            // the borders fade towards transparent.
            if (i < 0 || i >= length)
                return;
            const uint32_t p = line[i];
            for (int c = 0; c < 4; ++c)
                sums[c] += sign * int((p >> (8 * c)) & 0xff);
        };
        for (int i = -radius; i <= radius; ++i)
            add(i, 1);
        for (int i = 0; i < length; ++i) {
            uint32_t value = 0;
            for (int c = 0; c < 4; ++c)
                value |= uint32_t(std::clamp(sums[c] / window, 0, 255)) << (8 * c);
            at(i) = value;
            // Slides the window on by one: with radius 2, going from pixel 5 to 6 drops pixel 3
            // and takes in pixel 8.
            add(i - radius, -1);
            add(i + radius + 1, 1);
        }
    }
}

} // namespace

void blur(QImage& image, int radius) {
    if (radius <= 0 || image.isNull())
        return;
    // With premultiplied colour the four bytes can be averaged independently; otherwise the colour
    // of transparent pixels would bleed into the edges.
    image = image.convertToFormat(QImage::Format_ARGB32_Premultiplied);
    const int width = image.width();
    const int height = image.height();
    std::vector<uint32_t> pixels(size_t(width) * height);
    for (int y = 0; y < height; ++y) {
        const auto* row = reinterpret_cast<const uint32_t*>(image.constScanLine(y));
        std::copy(row, row + width, pixels.begin() + size_t(y) * width);
    }
    // Three box passes of a third of the radius each approach a Gaussian.
    const int boxRadius = std::max(1, radius / 3);
    for (int pass = 0; pass < 3; ++pass) {
        boxPass(pixels, width, height, boxRadius, true);
        boxPass(pixels, width, height, boxRadius, false);
    }
    for (int y = 0; y < height; ++y) {
        auto* row = reinterpret_cast<uint32_t*>(image.scanLine(y));
        std::copy(pixels.begin() + size_t(y) * width, pixels.begin() + size_t(y + 1) * width, row);
    }
}

void drawWithShadow(QPainter& painter, const QRectF& area, QPointF offset, qreal blurRadius,
                    const QColor& color, const std::function<void(QPainter&)>& draw) {
    const qreal scale = painter.device() ? painter.device()->devicePixelRatioF() : 1.0;
    // Leaves room for the blur to spread: a radius of 4 adds 5 units on each side.
    const int margin = int(std::ceil(blurRadius)) + 1;
    const QRectF padded = area.adjusted(-margin, -margin, margin, margin);
    QImage shape(
        QSize(int(std::ceil(padded.width() * scale)), int(std::ceil(padded.height() * scale))),
        QImage::Format_ARGB32_Premultiplied);
    shape.fill(Qt::transparent);
    {
        // The inner block ends this painter before blur replaces the image it paints on.
        QPainter shapePainter(&shape);
        shapePainter.setRenderHint(QPainter::Antialiasing);
        shapePainter.scale(scale, scale);
        shapePainter.translate(-padded.topLeft());
        draw(shapePainter);
        // The shadow takes the shape's coverage in the shadow colour.
        shapePainter.resetTransform();
        shapePainter.setCompositionMode(QPainter::CompositionMode_SourceIn);
        shapePainter.fillRect(shape.rect(), color);
    }
    // The blur given is the spread of the whole shadow; half of it is the Gaussian radius.
    blur(shape, int(std::lround(blurRadius * scale / 2)));
    // Set only now, since a ratio set before painting would have scaled shapePainter a second
    // time.
    shape.setDevicePixelRatio(scale);
    painter.drawImage(padded.topLeft() + offset, shape);
    draw(painter);
}

} // namespace Drawing
