/*
 * Shows an image centred and scaled to fit, from a copy made at the size and pixel density of the
 * screen area. Setting an image or resizing only drops that copy; the next paint makes it again.
 */
#include "ui/kit/ImageView.h"

#include "image/Image.h"

#include <QPainter>

#include <cmath>

ImageView::ImageView(QWidget* parent) : QWidget(parent) {
    setAttribute(Qt::WA_OpaquePaintEvent, false);
}

void ImageView::setImage(std::shared_ptr<Image> image) {
    m_image = std::move(image);
    m_display = QImage();
    update();
}

// Keeps the proportions and centres what is left over: a 400 by 300 picture in a 200 by 200 widget
// gives 200 by 150 at (0, 25). Empty without an image or an area.
QRectF ImageView::shownRect() const {
    if (!m_image)
        return {};
    const QSizeF picture = m_image->size();
    if (picture.isEmpty() || width() <= 0 || height() <= 0)
        return {};
    const QSizeF shown = picture.scaled(size(), Qt::KeepAspectRatio);
    return QRectF(QPointF((width() - shown.width()) / 2, (height() - shown.height()) / 2), shown);
}

void ImageView::makeDisplayCopy() {
    m_display = QImage();
    const QRectF shown = shownRect();
    // Also covers a missing image, so m_image can be used below.
    if (shown.isEmpty())
        return;
    const qreal ratio = devicePixelRatioF();
    m_display = m_image->displayCopy(
        QSize(int(std::ceil(shown.width() * ratio)), int(std::ceil(shown.height() * ratio))));
    m_display.setDevicePixelRatio(ratio);
}

void ImageView::resizeEvent(QResizeEvent* event) {
    QWidget::resizeEvent(event);
    // Made again when next painted: a layout passes through sizes that are never shown.
    m_display = QImage();
}

void ImageView::paintEvent(QPaintEvent*) {
    // Moved to a screen of another density: the copy is made again at that density.
    if (m_display.isNull() || m_display.devicePixelRatio() != devicePixelRatioF())
        makeDisplayCopy();
    if (m_display.isNull())
        return;
    QPainter painter(this);
    painter.setRenderHint(QPainter::SmoothPixmapTransform);
    painter.drawImage(shownRect(), m_display);
}
