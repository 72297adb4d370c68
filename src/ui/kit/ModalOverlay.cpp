/*
 * Keeps a panel of buttons over a view and turns each click, Return or Escape into answer() with a
 * button's index. Event filters on the covered view and on the buttons bring in resizes and keys
 * that the overlay would not receive itself. A subclass calls cover() and addButton(), places the
 * panel in layoutPanel() and ends with dismiss().
 */
#include "ui/kit/ModalOverlay.h"

#include <QKeyEvent>

ModalOverlay::ModalOverlay() : QWidget(nullptr) {
    setFocusPolicy(Qt::StrongFocus);
}

void ModalOverlay::cover(QWidget* view) {
    setParent(view);
    setGeometry(view->rect());
    view->installEventFilter(this);
}

void ModalOverlay::addButton(QPushButton* button) {
    // The size before appending is the button's position in m_buttons, so both share one index.
    const int index = int(m_buttons.size());
    button->setFocusPolicy(Qt::StrongFocus);
    button->setAutoDefault(false);
    button->installEventFilter(this);
    connect(button, &QPushButton::clicked, this, [this, index] { answer(index); });
    m_buttons.append(button);
}

bool ModalOverlay::dismiss() {
    if (m_dismissed)
        return false;
    m_dismissed = true;
    hide();
    if (parentWidget())
        parentWidget()->removeEventFilter(this);
    // Deletion waits for the event loop, as dismiss() may run inside a button's click; m_dismissed
    // covers the time between.
    deleteLater();
    return true;
}

void ModalOverlay::keyPressEvent(QKeyEvent* event) {
    if (event->key() == Qt::Key_Escape) {
        answer(escapeButtonIndex());
        return;
    }
    QWidget::keyPressEvent(event);
}

bool ModalOverlay::eventFilter(QObject* watched, QEvent* event) {
    if (watched == parentWidget() && event->type() == QEvent::Resize) {
        setGeometry(parentWidget()->rect());
        layoutPanel();
    } else if (event->type() == QEvent::KeyPress) {
        auto* key = static_cast<QKeyEvent*>(event);
        auto* button = qobject_cast<QPushButton*>(watched);
        if (button && (key->key() == Qt::Key_Return || key->key() == Qt::Key_Enter)) {
            if (returnPresses(int(m_buttons.indexOf(button))))
                button->click();
            // Return is consumed even when returnPresses() refuses it.
            return true;
        }
        if (key->key() == Qt::Key_Escape) {
            keyPressEvent(key);
            return true;
        }
    }
    return QWidget::eventFilter(watched, event);
}

bool ModalOverlay::focusNextPrevChild(bool next) {
    if (m_buttons.isEmpty())
        return false;
    int current = int(m_buttons.indexOf(qobject_cast<QPushButton*>(focusWidget())));
    const int count = int(m_buttons.size());
    // With three buttons, going back from 0 gives (0 + 2) % 3 = 2; focus elsewhere starts at 0.
    current = current < 0 ? 0 : (current + (next ? 1 : count - 1)) % count;
    m_buttons[current]->setFocus(next ? Qt::TabFocusReason : Qt::BacktabFocusReason);
    return true;
}
