#include "ui/capture/CorrectionBackgroundView.h"

#include "ui/kit/Drawing.h"

#include <QPainter>

namespace {

// Split a rectangle into its top `amount` and the rest, as the bands are laid out.
std::pair<QRectF, QRectF> divideFromTop(const QRectF& rect, qreal amount) {
    amount = std::clamp(amount, 0.0, rect.height());
    return {QRectF(rect.left(), rect.top(), rect.width(), amount),
            QRectF(rect.left(), rect.top() + amount, rect.width(), rect.height() - amount)};
}

std::pair<QRectF, QRectF> divideFromBottom(const QRectF& rect, qreal amount) {
    amount = std::clamp(amount, 0.0, rect.height());
    return {QRectF(rect.left(), rect.bottom() - amount, rect.width(), amount),
            QRectF(rect.left(), rect.top(), rect.width(), rect.height() - amount)};
}

} // namespace

CorrectionBackgroundView::CorrectionBackgroundView(QWidget* parent) : QWidget(parent) {
    setAttribute(Qt::WA_OpaquePaintEvent);
}

void CorrectionBackgroundView::drawBackground(QPainter& painter, const QRectF& bounds) {
    using Drawing::rgb;
    QRectF rect = bounds;
    // Below a phone's screen height the board goes on in the text band's last colour.
    if (rect.height() > 367) {
        const auto [top, rest] = divideFromTop(rect, 367);
        painter.fillRect(rest, rgb(211, 211, 207));
        rect = top;
    }
    const auto [pictureArea, textArea] = divideFromTop(rect, pictureAreaHeight);
    const auto [line, picture] = divideFromBottom(pictureArea, 1);
    painter.fillRect(line, rgb(184, 184, 184));
    Drawing::fillVerticalGradient(painter, picture, rgb(248, 248, 244), rgb(208, 208, 205));
    Drawing::fillVerticalGradient(painter, textArea, rgb(250, 250, 247), rgb(211, 211, 207));
}

void CorrectionBackgroundView::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    // The bands depend on the whole view, whatever part is being redrawn.
    drawBackground(painter, QRectF(rect()));
}
