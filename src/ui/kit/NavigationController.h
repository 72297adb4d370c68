#pragma once

#include "ui/kit/Screen.h"

#include <QList>
#include <QPointer>
#include <QVariantAnimation>

class BarButtonItem;
class QLabel;

// The bar across the top of a navigation stack: the back key, the title and the right button.
class NavigationBar : public QWidget {
    Q_OBJECT
public:
    explicit NavigationBar(QWidget* parent = nullptr);

    static constexpr int height = 44;

    BarButtonItem* backButton() const { return m_backButton; }
    QLabel* titleLabel() const { return m_titleLabel; }
    // The title in full (the label may show it shortened).
    QString title() const;
    BarButtonItem* rightButton() const { return m_rightButton; }

    // Shows the given screen's title and right button, with a back key titled after the screen
    // below it (none at the root).
    void showItems(Screen* top, Screen* below);

signals:
    void backPressed();

protected:
    void paintEvent(QPaintEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;

private:
    void layoutItems();

    BarButtonItem* m_backButton = nullptr;
    QLabel* m_titleLabel = nullptr;
    QPointer<BarButtonItem> m_rightButton;
    QPointer<Screen> m_rightButtonOwner;
};

// A stack of screens with a navigation bar. Screens pushed onto it are owned by it and deleted
// when popped; the stack's state changes at once, an animation only slides the pictures.
class NavigationController : public QWidget {
    Q_OBJECT
public:
    explicit NavigationController(QWidget* parent = nullptr);

    // Makes the screen the root (the stack must be empty).
    void setRootScreen(Screen* root);

    void pushScreen(Screen* screen, bool animated);
    // Pops the top screen unless it is the root; returns whether one was popped.
    bool popScreenAnimated(bool animated);
    // Leaves only the root.
    void popToRootScreenAnimated(bool animated);

    Screen* topScreen() const;
    QList<Screen*> viewControllers() const;

    NavigationBar* navigationBar() const { return m_bar; }
    QWidget* contentArea() const { return m_content; }

signals:
    void stackChanged();

protected:
    void resizeEvent(QResizeEvent* event) override;

private:
    void showTop(Screen* previous, bool animated, bool forward);
    void refreshBar();
    void finishAnimation();
    void release(Screen* screen);

    NavigationBar* m_bar;
    QWidget* m_content;
    QList<QPointer<Screen>> m_stack;
    QVariantAnimation m_slide;
    QPointer<Screen> m_leaving;
};
