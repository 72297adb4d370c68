#pragma once

#include <QAbstractButton>
#include <QIcon>
#include <QList>
#include <QPointer>
#include <QWidget>

class NavigationController;
class QStackedWidget;
class TabBarController;

// Asked before a user's tap on a tab takes effect; a programmatic selection asks no one.
class TabBarControllerDelegate {
public:
    virtual ~TabBarControllerDelegate() = default;
    virtual bool tabBarControllerShouldSelectScreen(TabBarController* tabBarController,
                                                            NavigationController* tab) = 0;
};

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

    void setDelegate(TabBarControllerDelegate* delegate) { m_delegate = delegate; }

    // Adds a tab; the controller takes the stack as its child.
    void addTab(NavigationController* tab, const QString& title, const QIcon& icon);

    QList<NavigationController*> viewControllers() const;
    NavigationController* selectedScreen() const;
    int selectedIndex() const { return m_selected; }

    // Selects the tab without asking the delegate.
    void setSelectedScreen(NavigationController* tab);

    // What a tap on the tab's key does: the delegate may refuse it.
    void userTappedTab(int index);

    TabBarButton* tabButton(int index) const { return m_buttons.value(index); }

protected:
    void resizeEvent(QResizeEvent* event) override;
    void paintEvent(QPaintEvent* event) override;

private:
    void select(int index);

    TabBarControllerDelegate* m_delegate = nullptr;
    QStackedWidget* m_stack;
    QWidget* m_bar;
    QList<QPointer<NavigationController>> m_tabs;
    QList<TabBarButton*> m_buttons;
    int m_selected = -1;
};
