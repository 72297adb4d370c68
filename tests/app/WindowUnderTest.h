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
inline bool openWindow(std::unique_ptr<MainWindow>& window, MainWindow::Factories factories = {}) {
    window = std::make_unique<MainWindow>(instance<Session>(), std::move(factories));
    window->show();
    if (!QTest::qWaitForWindowExposed(window.get()))
        return false;
    window->activateWindow();
    QTest::qWaitForWindowActive(window.get());
    return true;
}

// Ends the window and its session as the application does, alerts left open included, and lets
// the deferred deletions run so the next window starts clean.
inline void closeWindow(std::unique_ptr<MainWindow>& window) {
    if (!window)
        return;
    for (AlertView* alert : AlertView::visibleAlerts())
        alert->hide();
    window.reset();
    restartInstance<Session>();
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
}
