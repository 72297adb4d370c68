/*
 * Draws the tilted photo, its shadow, outline and pin into a pixmap once and copies that to the
 * screen on each paint. The setters store their input and call invalidate(), which drops the
 * pixmap and asks for a repaint; paintEvent() then rebuilds it through drawing(). As drawing() is
 * static and uses no view state, the same result can be had without a widget.
 */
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
    // The old image is dropped so that image() does not disagree with the pixels shown.
    m_image.reset();
    m_picture = picture;
    invalidate();
}

void PinnedImageView::setPinImage(const QPixmap& pin) {
    // A null pin brings the default back, as paintEvent() loads it when none is set.
    m_pin = pin;
    invalidate();
}

void PinnedImageView::invalidate() {
    m_cache = QPixmap();
    update();
}

void PinnedImageView::drawPinnedPicture(QPainter& painter, const QRectF& area,
                                        const QImage& picture, const QPixmap& pin) {
    if (picture.isNull())
        return;
    painter.setRenderHints(QPainter::Antialiasing | QPainter::SmoothPixmapTransform);
    // The whole view decides the layout, whatever part of it is being redrawn.
    const PinnedImageLayout layout = PinnedImageGeometry::layout(area, QSizeF(picture.size()));
    const QTransform tilt = layout.transform();
    const QRectF frame = layout.frame;

    // The shadow falls straight down on the board, whatever the tilt.
    Drawing::drawWithShadow(painter, tilt.mapRect(frame), QPointF(0, 6), 10, QColor(0, 0, 0, 153),
                            [&](QPainter& p) {
                                p.save();
                                // Combining with the painter's present transform, rather than
                                // replacing it, keeps whatever offset or scale is already in
                                // force.
                                p.setTransform(tilt, true);
                                p.drawImage(frame, picture);
                                p.restore();
                            });
    painter.save();
    painter.setTransform(tilt, true);
    // The outline is drawn after the photo and centred on its edge, half inside and half outside.
    painter.setPen(QPen(Qt::white, 1.5));
    painter.setBrush(Qt::NoBrush);
    painter.drawRect(frame);
    painter.restore();

    if (!pin.isNull())
        painter.drawPixmap(layout.pinRect(pin.deviceIndependentSize()), pin, QRectF(pin.rect()));
}

QPixmap PinnedImageView::drawing(const QImage& picture, const QSize& size, qreal ratio,
                                 const QPixmap& pin) {
    // A 320 by 167 view at ratio 2 gets 640 by 334 pixels; marked with the ratio, it is still
    // painted in view coordinates.
    QPixmap pixmap((QSizeF(size) * ratio).toSize());
    pixmap.setDevicePixelRatio(ratio);
    pixmap.fill(Qt::transparent);
    {
        QPainter painter(&pixmap);
        drawPinnedPicture(painter, QRectF(QPointF(0, 0), QSizeF(size)), picture,
                          pin.isNull() && !picture.isNull() ? Pictures::pixmap("pushpin", ratio)
                                                            : pin);
    }
    return pixmap;
}

void PinnedImageView::paintEvent(QPaintEvent* event) {
    const qreal ratio = devicePixelRatioF();
    if (m_cache.isNull() || m_cache.deviceIndependentSize() != QSizeF(size()) ||
        m_cache.devicePixelRatio() != ratio) {
        // The default pin is loaded only once there is a picture to pin, and then kept.
        if (m_pin.isNull() && !m_picture.isNull())
            m_pin = Pictures::pixmap("pushpin", ratio);
        m_cache = drawing(m_picture, size(), ratio, m_pin);
    }
    QPainter painter(this);
    // The cached drawing covers the whole view, so the clip limits copying to the part that needs
    // it.
    painter.setClipRegion(event->region());
    painter.drawPixmap(0, 0, m_cache);
}
