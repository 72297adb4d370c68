#include "ui/kit/PinnedImageView.h"

#include "image/Image.h"
#include "ui/kit/Drawing.h"
#include "ui/kit/Pictures.h"
#include "ui/kit/PinnedImageLayout.h"

#include <QPaintEvent>
#include <QPainter>

PinnedImageView::PinnedImageView(QWidget* parent) : QWidget(parent) {}

void PinnedImageView::setImage(std::shared_ptr<Image> image) {
    m_image = std::move(image);
    m_picture = m_image ? m_image->upright() : QImage();
    invalidate();
}

void PinnedImageView::setPicture(const QImage& picture) {
    m_image.reset();
    m_picture = picture;
    invalidate();
}

void PinnedImageView::setPinImage(const QPixmap& pin) {
    m_pin = pin;
    invalidate();
}

void PinnedImageView::invalidate() {
    m_cache = QPixmap();
    update();
}

void PinnedImageView::drawPinnedPicture(QPainter& painter) {
    if (m_picture.isNull())
        return;
    if (m_pin.isNull())
        m_pin = Pictures::pixmap("pushpin", painter.device()->devicePixelRatioF());
    painter.setRenderHints(QPainter::Antialiasing | QPainter::SmoothPixmapTransform);
    // The whole view decides the layout, whatever part of it is being redrawn.
    const PinnedImageLayout layout =
        PinnedImageGeometry::layout(QRectF(rect()), QSizeF(m_picture.size()));
    const QTransform tilt = layout.transform();
    const QRectF frame = layout.frame;

    // The shadow falls straight down on the board, whatever the tilt.
    Drawing::drawWithShadow(painter, tilt.mapRect(frame), QPointF(0, 6), 10, QColor(0, 0, 0, 153),
                            [&](QPainter& p) {
                                p.save();
                                p.setTransform(tilt, true);
                                p.drawImage(frame, m_picture);
                                p.restore();
                            });
    painter.save();
    painter.setTransform(tilt, true);
    painter.setPen(QPen(Qt::white, 1.5));
    painter.setBrush(Qt::NoBrush);
    painter.drawRect(frame);
    painter.restore();

    if (!m_pin.isNull())
        painter.drawPixmap(layout.pinRect(m_pin.deviceIndependentSize()), m_pin,
                           QRectF(m_pin.rect()));
}

void PinnedImageView::paintEvent(QPaintEvent* event) {
    const qreal ratio = devicePixelRatioF();
    if (m_cache.isNull() || m_cache.deviceIndependentSize() != QSizeF(size()) ||
        m_cache.devicePixelRatio() != ratio) {
        m_cache = QPixmap((QSizeF(size()) * ratio).toSize());
        m_cache.setDevicePixelRatio(ratio);
        m_cache.fill(Qt::transparent);
        QPainter cache(&m_cache);
        drawPinnedPicture(cache);
    }
    QPainter painter(this);
    painter.setClipRegion(event->region());
    painter.drawPixmap(0, 0, m_cache);
}
