/*
 * Paints two vertical gradients, at heights 0 to 169 and 171 to 366, with a one pixel grey line
 * between them at 170.
 */
#include "ui/archive/HistoryItemBackgroundView.h"

#include "ui/kit/Drawing.h"

#include <QPaintEvent>
#include <QPainter>

void HistoryItemBackgroundView::paintEvent(QPaintEvent* event) {
    QPainter painter(this);
    // The bands lie at fixed heights; only the drawn part's horizontal extent is used.
    const QRect drawn = event->rect();
    // The colours change only from top to bottom, so painting just these columns matches a full
    // repaint.
    const int left = drawn.left();
    const int width = drawn.width();
    Drawing::fillVerticalGradient(painter, QRectF(left, 171, width, 196),
                                  Drawing::rgb(250, 250, 247), Drawing::rgb(211, 211, 207));
    Drawing::fillVerticalGradient(painter, QRectF(left, 0, width, 170), Drawing::rgb(248, 248, 244),
                                  Drawing::rgb(208, 208, 205));
    painter.fillRect(QRectF(left, 170, width, 1), QColor(184, 184, 184));
}
