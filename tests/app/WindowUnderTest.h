#pragma once

#include "app/MainWindow.h"
#include "ui/kit/AlertView.h"

#include <QCoreApplication>
#include <QTest>

#include <memory>

// Starts the window as the application does; true once it is shown. It is also made the active
// window, as the keyboard tests need.
inline bool openWindow(std::unique_ptr<MainWindow>& delegate,
                       MainWindow::Factories factories = {}) {
    delegate = std::make_unique<MainWindow>(std::move(factories));
    delegate->loadMainInterface();
    delegate->applicationDidFinishLaunching();
    if (!QTest::qWaitForWindowExposed(delegate->window()))
        return false;
    delegate->window()->activateWindow();
    QTest::qWaitForWindowActive(delegate->window());
    return true;
}

// Ends the window as the application does, alerts left open included, and lets the deferred
// deletions run so the next window starts clean.
inline void closeWindow(std::unique_ptr<MainWindow>& delegate) {
    if (!delegate)
        return;
    for (AlertView* alert : AlertView::visibleAlerts())
        alert->hide();
    delegate->applicationWillTerminate();
    delegate.reset();
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
}
