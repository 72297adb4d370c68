#include "ui/archive/HistoryCellBackgroundView.h"

#include "ui/kit/Drawing.h"

#include <QPainter>

void HistoryCellBackgroundView::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    // Drawn over the whole view (a partial repaint clips it): a gradient drawn over only the
    // repainted part would show bands.
    const QRect drawn = rect();
    const QRect strip(drawn.left(), drawn.bottom(), drawn.width(), 1);
    const QRect rest(drawn.left(), drawn.top(), drawn.width(), drawn.height() - 1);
    painter.fillRect(strip, QColor(184, 184, 184));
    Drawing::fillVerticalGradient(painter, rest, Drawing::rgb(252, 252, 249),
                                  Drawing::rgb(208, 208, 205));
}
