#include "app/Application.h"

#include "app/TranslateAppDelegate.h"

#include <QApplication>
#include <QEvent>
#include <QTimer>

#include <cstdio>

namespace {

// For the start-up benchmark: ends the run once the window has painted its first frame.
class FirstFrameWatcher : public QObject {
public:
    using QObject::QObject;

protected:
    bool eventFilter(QObject* watched, QEvent* event) override {
        if (event->type() == QEvent::Paint && !m_seen) {
            m_seen = true;
            // Quit after this paint has finished and reached the window's surface.
            QTimer::singleShot(0, qApp, &QCoreApplication::quit);
        }
        return QObject::eventFilter(watched, event);
    }

private:
    bool m_seen = false;
};

} // namespace

namespace Application {

bool canShowWindow() {
    return !qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM") ||
           !qEnvironmentVariableIsEmpty("DISPLAY") ||
           !qEnvironmentVariableIsEmpty("WAYLAND_DISPLAY");
}

const char* noDisplayMessage() {
    return "tralucent: no display to open the window on.\n"
           "Use the command line instead (tralucent --help lists the commands), for example\n"
           "    tralucent translate --from es --to en \"Buenos días\"\n"
           "or run the window on Qt's offscreen platform:\n"
           "    QT_QPA_PLATFORM=offscreen tralucent\n"
           "    tralucent --screenshots DIR   (pictures of every screen)\n";
}

} // namespace Application

int runApplication(int argc, char** argv) {
    if (!Application::canShowWindow()) {
        std::fputs(Application::noDisplayMessage(), stderr);
        return 2;
    }
    QApplication application(argc, argv);
    QApplication::setApplicationDisplayName(QStringLiteral("Tralucent"));
    TranslateAppDelegate delegate;
    delegate.loadMainInterface();
    FirstFrameWatcher watcher;
    if (qEnvironmentVariableIsSet("TRALUCENT_QUIT_AFTER_FIRST_FRAME"))
        delegate.window()->installEventFilter(&watcher);
    delegate.applicationDidFinishLaunching();
    QObject::connect(&application, &QCoreApplication::aboutToQuit, &delegate,
                     [&delegate] { delegate.applicationWillTerminate(); });
    return application.exec();
}
