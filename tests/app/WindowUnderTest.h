#pragma once

#include "../support/HeldInstance.h"
#include "app/MainWindow.h"
#include "session/Session.h"
#include "ui/kit/AlertView.h"

#include <QCoreApplication>
#include <QTest>

#include <memory>

// Starts the window as the application does, on the test's session (`instance<Session>()`); true
// once it is shown. It is also made the active window, as the keyboard tests need.
inline bool openWindow(std::unique_ptr<MainWindow>& delegate,
                       MainWindow::Factories factories = {}) {
    delegate = std::make_unique<MainWindow>(instance<Session>(), std::move(factories));
    delegate->createWindow();
    delegate->showWindow();
    if (!QTest::qWaitForWindowExposed(delegate->window()))
        return false;
    delegate->window()->activateWindow();
    QTest::qWaitForWindowActive(delegate->window());
    return true;
}

// Ends the window and its session as the application does, alerts left open included, and lets
// the deferred deletions run so the next window starts clean.
inline void closeWindow(std::unique_ptr<MainWindow>& delegate) {
    if (!delegate)
        return;
    for (AlertView* alert : AlertView::visibleAlerts())
        alert->hide();
    delegate->destroyWindow();
    delegate.reset();
    restartInstance<Session>();
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
}
