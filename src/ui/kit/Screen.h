#pragma once

#include <QPointer>
#include <QWidget>

#include <initializer_list>

#include "ui/kit/BarButtonItem.h"
class NavigationController;

// A screen: a widget with a title and an optional right button for the navigation bar. It
// learns that it comes and goes from its show and hide events: the stack and the tabs show only
// the screen on top of the selected tab.
class Screen : public QWidget {
    Q_OBJECT
public:
    explicit Screen(QWidget* parent = nullptr);

    QString title() const { return m_title; }
    void setTitle(const QString& title);

    // The button on the right of the navigation bar while this screen is on top, or none. The
    // screen owns it; setting another (or none) deletes the previous one.
    BarButtonItem* rightBarButtonItem() const { return m_rightButton; }
    void setRightBarButtonItem(BarButtonItem* button);

    // The stack this screen is on; none when it is not on one.
    NavigationController* navigationController() const;

    // A screen with an owner goes back to it when popped instead of being deleted, so that the
    // owner can push it again.
    void setOwner(QObject* owner) { m_owner = owner; }
    QObject* owner() const { return m_owner; }

protected:
    // Puts the screen's controls in this order for Tab, followed by the bar's right button and its
    // back key; call it when the screen shows (the bar's keys change with the screen on top).
    void setTabOrder(std::initializer_list<QWidget*> controls);

signals:
    // Title or right button changed: the navigation bar shows them anew.
    void navigationItemChanged();

private:
    friend class NavigationController;
    QString m_title;
    QPointer<BarButtonItem> m_rightButton;
    QPointer<NavigationController> m_navigationController;
    QPointer<QObject> m_owner;
};
