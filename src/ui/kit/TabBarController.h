#pragma once

#include <QAbstractButton>
#include <QIcon>
#include <QList>
#include <QPointer>
#include <QWidget>

class NavigationController;
class QStackedWidget;

// One key of the tab bar: an icon over a small title.
class TabBarButton : public QAbstractButton {
    Q_OBJECT
public:
    TabBarButton(const QString& title, const QIcon& icon, QWidget* parent = nullptr);

    bool isSelected() const { return m_selected; }
    void setSelected(bool selected);

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    bool m_selected = false;
};

// Tabs of navigation stacks with the tab bar along the bottom.
class TabBarController : public QWidget {
    Q_OBJECT
public:
    explicit TabBarController(QWidget* parent = nullptr);

    static constexpr int barHeight = 49;

    // Adds a tab; the controller takes the stack as its child.
    void addTab(NavigationController* tab, const QString& title, const QIcon& icon);

    QList<NavigationController*> viewControllers() const;
    NavigationController* selectedScreen() const;
    int selectedIndex() const { return m_selected; }

    void setSelectedScreen(NavigationController* tab);

    // What a tap on the tab's key does: it says so, and the owner decides whether to select it.
    void userTappedTab(int index);

    TabBarButton* tabButton(int index) const { return m_buttons.value(index); }

signals:
    // The person tapped this tab's key (also the selected one).
    void tabTapped(NavigationController* tab);

protected:
    void resizeEvent(QResizeEvent* event) override;
    void paintEvent(QPaintEvent* event) override;

private:
    void select(int index);

    QStackedWidget* m_stack;
    QWidget* m_bar;
    QList<QPointer<NavigationController>> m_tabs;
    QList<TabBarButton*> m_buttons;
    int m_selected = -1;
};
