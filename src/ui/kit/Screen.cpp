/*
 * Holds what the navigation bar shows for a screen and signals a change only when the value
 * differs.
 */
#include "ui/kit/Screen.h"

#include "ui/kit/BarButtonItem.h"
#include "ui/kit/NavigationController.h"

Screen::Screen(QWidget* parent) : QWidget(parent) {}

void Screen::setTitle(const QString& title) {
    if (title == m_title)
        return;
    m_title = title;
    emit navigationItemChanged();
}

void Screen::setRightBarButtonItem(BarButtonItem* button) {
    if (button == m_rightButton)
        return;
    // Deferred deletion lets a button be replaced from its own click handler.
    if (m_rightButton)
        m_rightButton->deleteLater();
    m_rightButton = button;
    if (button) {
        // The screen keeps it until the bar takes it over.
        button->setParent(this);
        button->hide();
    }
    emit navigationItemChanged();
}

NavigationController* Screen::navigationController() const {
    return m_navigationController;
}

void Screen::setTabOrder(std::initializer_list<QWidget*> controls) {
    QList<QWidget*> order(controls);
    if (m_rightButton)
        order.append(m_rightButton);
    if (m_navigationController) {
        BarButtonItem* back = m_navigationController->navigationBar()->backButton();
        // isHidden looks at the button's own flag, so a window not yet shown does not matter.
        if (!back->isHidden())
            order.append(back);
    }
    // Links neighbours in pairs: three controls make two links, a single one makes none.
    for (qsizetype i = 1; i < order.size(); ++i)
        QWidget::setTabOrder(order[i - 1], order[i]);
}
