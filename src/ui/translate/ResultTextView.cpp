/*
 * A read-only box whose text can still be selected; each left release also calls the handler, if
 * one is set, after the base class has dealt with it.
 */
#include "ui/translate/ResultTextView.h"

#include <QMouseEvent>

ResultTextView::ResultTextView(QWidget* parent) : TextView(parent) {
    setReadOnly(true);
    setTextInteractionFlags(Qt::TextSelectableByMouse | Qt::TextSelectableByKeyboard);
}

void ResultTextView::mouseReleaseEvent(QMouseEvent* event) {
    TextView::mouseReleaseEvent(event);
    if (m_tapped && event->button() == Qt::LeftButton)
        m_tapped();
}
