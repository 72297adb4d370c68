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
