/*
 * Paints a translucent black layer with a clear hole where the selection lies. The setters store a
 * value and schedule a repaint only if it changed; the paint event then passes just the exposed
 * area to the drawing routine, which works out afresh what to dim there.
 */
#include "ui/capture/CropMaskView.h"

#include <QPaintEvent>
#include <QPainter>

#include <algorithm>

CropMaskView::CropMaskView(const QRectF& frame, QWidget* parent) : QWidget(parent) {
    setGeometry(frame.toRect());
    setAttribute(Qt::WA_TransparentForMouseEvents);
    setAttribute(Qt::WA_NoSystemBackground);
}

void CropMaskView::setMaskRect(const QRectF& rect) {
    // Compared exactly, side by side, because QRectF's own equality is approximate and could
    // swallow a tiny move.
    if (rect.x() == m_maskRect.x() && rect.y() == m_maskRect.y() &&
        rect.width() == m_maskRect.width() && rect.height() == m_maskRect.height())
        return;
    m_maskRect = rect;
    update();
}

void CropMaskView::setDrawFrame(bool drawFrame) {
    if (drawFrame == m_drawFrame)
        return;
    m_drawFrame = drawFrame;
    update();
}

void CropMaskView::draw(QPainter& painter, const QRectF& rect) const {
    // Growing by 1 puts the 2-wide line just outside the selection: for a left edge at 100 it is
    // centred on 99.
    const QRectF m = m_maskRect.adjusted(-1, -1, 1, 1);
    if (m_drawFrame) {
        painter.setPen(QPen(QColor(255, 255, 255), 2));
        painter.setBrush(Qt::NoBrush);
        painter.drawRect(m);
    }
    // The four bands of the area around the grown selection: left of it, right of it, then
    // above and below it between those two.
    const QColor dim(0, 0, 0, 128);
    // Clamping keeps the bands inside the area and free of overlap, which would darken twice. With
    // an area from 0 to 50 and a selection starting at 99, left and right both become 50, so the
    // left band covers everything.
    const double left = std::clamp(m.left(), rect.left(), rect.right());
    const double right = std::clamp(m.right(), left, rect.right());
    const double top = std::clamp(m.top(), rect.top(), rect.bottom());
    const double bottom = std::clamp(m.bottom(), top, rect.bottom());
    const QRectF bands[] = {
        QRectF(QPointF(rect.left(), rect.top()), QPointF(left, rect.bottom())),
        QRectF(QPointF(right, rect.top()), QPointF(rect.right(), rect.bottom())),
        QRectF(QPointF(left, rect.top()), QPointF(right, top)),
        QRectF(QPointF(left, bottom), QPointF(right, rect.bottom())),
    };
    for (const QRectF& band : bands) {
        if (band.width() > 0 && band.height() > 0)
            painter.fillRect(band, dim);
    }
}

void CropMaskView::paintEvent(QPaintEvent* event) {
    QPainter painter(this);
    draw(painter, QRectF(event->rect()));
}
