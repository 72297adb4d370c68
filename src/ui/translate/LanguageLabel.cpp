/*
 * A label that acts as a button: it reports a left release only inside its own rectangle, so
 * dragging off the name before letting go cancels the click.
 */
#include "ui/translate/LanguageLabel.h"

#include <QMouseEvent>

LanguageLabel::LanguageLabel(QWidget* parent) : QLabel(parent) {}

void LanguageLabel::mouseReleaseEvent(QMouseEvent* event) {
    QLabel::mouseReleaseEvent(event);
    if (event->button() == Qt::LeftButton && rect().contains(event->position().toPoint()))
        emit clicked();
}
