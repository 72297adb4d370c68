/*
 * Draws the three background bands at fixed heights into a pixmap of the widget's size, then
 * copies just the exposed part to the screen on each paint. drawBackground() is static and keeps
 * no state, so it can also draw on another painter.
 */
#include "ui/translate/ManualView.h"

#include "ui/kit/Drawing.h"

#include <QPaintEvent>
#include <QPainter>

using Drawing::rgb;

ManualView::ManualView(QWidget* parent) : QWidget(parent) {}

void ManualView::drawBackground(QPainter& painter, const QRectF& rect) {
    const qreal x = rect.x();
    const qreal width = rect.width();
    auto band = [&](qreal y, qreal height) { return QRectF(x, y, width, height); };
    Drawing::fillVerticalGradient(painter, band(201, 166), rgb(250, 250, 247), rgb(211, 211, 207));
    Drawing::fillVerticalGradient(painter, band(75, 125), rgb(248, 248, 244), rgb(208, 208, 205));
    painter.fillRect(band(200, 1), rgb(203, 203, 199));
    painter.fillRect(band(0, 1), rgb(120, 134, 143));
    // The language band and its bottom line cast one shadow down over the input band.
    Drawing::drawWithShadow(
        painter, band(1, 74), QPointF(0, 6), 16, Drawing::defaultShadowColor(), [&](QPainter& p) {
            Drawing::fillVerticalGradient(p, band(1, 73), rgb(85, 95, 109), rgb(52, 67, 82));
            p.fillRect(band(74, 1), rgb(32, 43, 56));
        });
}

void ManualView::paintEvent(QPaintEvent* event) {
    // The background depends only on the width: it is drawn once and kept.
    const qreal ratio = devicePixelRatioF();
    if (m_background.isNull() || m_background.deviceIndependentSize() != QSizeF(size()) ||
        m_background.devicePixelRatio() != ratio) {
        // The pixmap is sized in device pixels: 320 units at a ratio of 2 give 640. Setting the
        // ratio afterwards lets the painter go on working in widget units.
        m_background = QPixmap((QSizeF(size()) * ratio).toSize());
        m_background.setDevicePixelRatio(ratio);
        m_background.fill(Qt::white);
        QPainter cache(&m_background);
        drawBackground(cache, rect());
    }
    QPainter painter(this);
    // The target is in widget units but the source is in the pixmap's own pixels, hence the
    // factor: at a ratio of 2, x = 10 is read from pixel 20.
    painter.drawPixmap(
        event->rect(), m_background,
        QRectF(QPointF(event->rect().topLeft()) * ratio, QSizeF(event->rect().size()) * ratio));
}
