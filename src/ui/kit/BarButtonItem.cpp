/*
 * Paints a bar button by hand: a key shape unless the style is Plain, then a pixmap or a title
 * over it. sizeHint() works out the width from content and style at a fixed height of 30, and the
 * constructors and setters resize to it at once. A non-null image wins over the title in both
 * measuring and painting.
 */
#include "ui/kit/BarButtonItem.h"

#include "ui/kit/Drawing.h"

#include <QPainter>
#include <QPainterPath>

BarButtonItem::BarButtonItem(const QPixmap& image, Style style, QWidget* parent)
    : QAbstractButton(parent), m_style(style), m_image(image) {
    setFocusPolicy(Qt::TabFocus);
    setCursor(Qt::PointingHandCursor);
    resize(sizeHint());
}

BarButtonItem::BarButtonItem(const QString& title, Style style, QWidget* parent)
    : QAbstractButton(parent), m_style(style) {
    setText(title);
    setAccessibleName(title);
    setFocusPolicy(Qt::TabFocus);
    setCursor(Qt::PointingHandCursor);
    // The font has to be set before the resize, because sizeHint() measures the title with it.
    QFont bold = font();
    bold.setBold(true);
    bold.setPixelSize(12);
    setFont(bold);
    resize(sizeHint());
}

void BarButtonItem::setStyle(Style style) {
    m_style = style;
    resize(sizeHint());
    update();
}

// On a button with an image this changes only the text and the accessible name, not the look.
void BarButtonItem::setTitle(const QString& title) {
    setText(title);
    setAccessibleName(title);
    resize(sizeHint());
    update();
}

QSize BarButtonItem::sizeHint() const {
    if (!m_image.isNull()) {
        // The size is in logical pixels: a pixmap 60 pixels wide at device ratio 2 counts as 30
        // and gives a width of 46. Narrow images still get 36.
        const QSizeF logical = m_image.deviceIndependentSize();
        return QSize(std::max(36, int(logical.width()) + 16), 30);
    }
    const int textWidth = fontMetrics().horizontalAdvance(text());
    // The back key gets 4 pixels more, since its point takes room on the left.
    return QSize(textWidth + (m_style == Style::Back ? 22 : 18), 30);
}

void BarButtonItem::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    // The half-pixel inset puts the one-pixel outline on pixel centres, which keeps it sharp and
    // inside the widget.
    const QRectF frame = QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5);
    if (m_style != Style::Plain) {
        QPainterPath path;
        if (m_style == Style::Back) {
            // A key with a pointed left end, like the phone's back button.
            const qreal r = 5;
            const qreal tip = 10;
            // Runs clockwise from the tip, halfway down the left edge. Each curve on the right
            // uses the frame's corner as its control point, which rounds that corner.
            path.moveTo(frame.left(), frame.center().y());
            path.lineTo(frame.left() + tip, frame.top());
            path.lineTo(frame.right() - r, frame.top());
            path.quadTo(frame.topRight(), QPointF(frame.right(), frame.top() + r));
            path.lineTo(frame.right(), frame.bottom() - r);
            path.quadTo(frame.bottomRight(), QPointF(frame.right() - r, frame.bottom()));
            path.lineTo(frame.left() + tip, frame.bottom());
            path.closeSubpath();
        } else {
            Drawing::addRoundedRect(path, frame, 5);
        }
        const bool down = isDown();
        QColor top = m_style == Style::Done ? QColor(90, 135, 215) : QColor(125, 145, 170);
        QColor bottom = m_style == Style::Done ? QColor(34, 82, 170) : QColor(72, 96, 126);
        // darker(130) divides the brightness by 1.3, so the key darkens while pressed.
        if (down) {
            top = top.darker(130);
            bottom = bottom.darker(130);
        }
        QLinearGradient gradient(frame.topLeft(), frame.bottomLeft());
        gradient.setColorAt(0, top);
        gradient.setColorAt(1, bottom);
        painter.fillPath(path, gradient);
        painter.setPen(QPen(QColor(40, 55, 75), 1));
        painter.drawPath(path);
        // Qt sets this attribute on a window once the focus moves by keyboard, so the dotted line
        // stays away until then. Plain buttons never get it, as it follows the key's shape.
        if (hasFocus() && window()->testAttribute(Qt::WA_KeyboardFocusChange)) {
            painter.setPen(QPen(QColor(255, 255, 255, 180), 1, Qt::DotLine));
            painter.drawPath(path);
        }
    }
    // A button that cannot be used now shows its content faded.
    if (!isEnabled())
        painter.setOpacity(0.4);
    if (!m_image.isNull()) {
        const QSizeF size = m_image.deviceIndependentSize();
        const QPointF origin((width() - size.width()) / 2, (height() - size.height()) / 2);
        painter.drawPixmap(origin, m_image);
    } else {
        // For the back key the left edge moves in by 8, which shifts the centred title 4 pixels
        // right, away from the point.
        QRectF textRect = rect();
        if (m_style == Style::Back)
            textRect.adjust(8, 0, 0, 0);
        // A dark copy one pixel higher goes first and the white title over it, which makes the
        // letters look engraved.
        painter.setPen(QColor(0, 0, 0, 120));
        painter.drawText(textRect.translated(0, -1), Qt::AlignCenter, text());
        painter.setPen(Qt::white);
        painter.drawText(textRect, Qt::AlignCenter, text());
    }
}
