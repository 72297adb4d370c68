#pragma once

#include "app/TranslateAppDelegate.h"
#include "widgets/AlertView.h"

#include <QCoreApplication>
#include <QTest>

#include <memory>

// Starts the window as the application does; true once it is shown. It is also made the active
// window, as the keyboard tests need.
inline bool openWindow(std::unique_ptr<TranslateAppDelegate>& delegate,
                       TranslateAppDelegate::Factories factories = {}) {
    delegate = std::make_unique<TranslateAppDelegate>(std::move(factories));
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
inline void closeWindow(std::unique_ptr<TranslateAppDelegate>& delegate) {
    if (!delegate)
        return;
    for (AlertView* alert : AlertView::visibleAlerts())
        alert->hide();
    delegate->applicationWillTerminate();
    delegate.reset();
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
}
