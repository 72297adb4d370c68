/*
 * Base widget of a screen that holds a title and a right bar button and emits
 * navigationItemChanged when either changes.
 */
#include "widgets/ViewController.h"

#include "widgets/BarButtonItem.h"
#include "widgets/NavigationController.h"

ViewController::ViewController(QWidget* parent) : QWidget(parent) {}

void ViewController::setTitle(const QString& title) {
    if (title == m_title)
        return;
    m_title = title;
    emit navigationItemChanged();
}

void ViewController::setRightBarButtonItem(BarButtonItem* button) {
    if (button == m_rightButton)
        return;
    // The old button lives on until the event loop runs again, so its own click may replace it.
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

NavigationController* ViewController::navigationController() const {
    return m_navigationController;
}
