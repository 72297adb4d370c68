/*
 * Paints a fixed hint in a rounded box with a shadow, at coordinates that do not depend on the
 * widget's size. The attributes set in the constructor leave the surroundings unpainted and let
 * the mouse through to the views below.
 */
#include "ui/capture/CorrectionMessageView.h"

#include "ui/kit/Drawing.h"

#include <QPainter>

CorrectionMessageView::CorrectionMessageView(QWidget* parent) : QWidget(parent) {
    setAttribute(Qt::WA_TransparentForMouseEvents);
    setAttribute(Qt::WA_NoSystemBackground);
    setAutoFillBackground(false);
    setFocusPolicy(Qt::NoFocus);
    setAccessibleName(message());
}

QString CorrectionMessageView::message() {
    return QStringLiteral("Verify text recognition and edit if needed. See Troubleshoot manual "
                          "for camera input tips.");
}

void CorrectionMessageView::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    QPainterPath box;
    Drawing::addRoundedRect(box, boxRect(), 7);
    QFont font = painter.font();
    font.setBold(true);
    font.setPixelSize(17);
    const QRectF textRect(33, 48, 254, 90);

    // Sets up all it needs on the painter it is given and relies on no earlier state. The outline
    // is 2 wide and so reaches 1 beyond boxRect on each side, hence the bounds enlarged by 1
    // below.
    auto draw = [&](QPainter& p) {
        p.setRenderHint(QPainter::Antialiasing);
        p.setPen(QPen(Qt::white, 2));
        p.setBrush(QColor(0, 0, 0, 128));
        p.drawPath(box);
        p.setFont(font);
        p.setPen(Qt::white);
        p.drawText(textRect, Qt::AlignLeft | Qt::AlignTop | Qt::TextWordWrap, message());
    };
    // The shadow falls down and to the right, under the box and its text alike.
    Drawing::drawWithShadow(painter, boxRect().adjusted(-1, -1, 1, 1), QPointF(2, 10), 16,
                            Drawing::defaultShadowColor(), draw);
}
