#include "app/Application.h"

#include "app/MainWindow.h"
#include "app/SingleInstance.h"
#include "platform/DocumentsLock.h"
#include "platform/Paths.h"
#include "session/Session.h"

#include <QApplication>
#include <QDeadlineTimer>
#include <QEvent>
#include <QThread>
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

std::string noDisplayMessage(const char* program) {
    const std::string name = program && *program ? program : "tralucent";
    return "tralucent: no display to open the window on.\n"
           "Use the command line instead (" +
           name +
           " --help lists the commands), for example\n"
           "    " +
           name +
           " translate --from es --to en \"Buenos días\"\n"
           "or run the window on Qt's offscreen platform:\n"
           "    QT_QPA_PLATFORM=offscreen " +
           name +
           "\n"
           "    " +
           name + " --screenshots DIR   (pictures of every screen)\n";
}

} // namespace Application

int runApplication(int argc, char** argv) {
    if (!Application::canShowWindow()) {
        std::fputs(Application::noDisplayMessage(argv[0]).c_str(), stderr);
        return 2;
    }
    QApplication application(argc, argv);
    QApplication::setApplicationDisplayName(QStringLiteral("Tralucent"));
    // One window per Documents folder: a later start shows the running one and ends.
    QString lockError;
    bool heldElsewhere = false;
    QString readOnlyReason;
    if (!DocumentsLock::acquire(&lockError, &heldElsewhere)) {
        // The running one may still be starting: give it a moment to listen. A window on a
        // folder that cannot be written holds no lock, but answers all the same.
        const QDeadlineTimer deadline(heldElsewhere ? 5000 : 0);
        do {
            if (SingleInstance::askRunningInstanceToRaise(1000)) {
                std::fputs("tralucent: Tralucent is already open on this Documents folder; its "
                           "window was brought to the front\n",
                           stderr);
                return 0;
            }
            if (!deadline.hasExpired())
                QThread::msleep(100);
        } while (!deadline.hasExpired());
        if (heldElsewhere) {
            std::fprintf(stderr, "tralucent: %s\n", qPrintable(lockError));
            return 1;
        }
        // Translating needs no folder: the window opens, and each save says why it fails.
        readOnlyReason = lockError;
        std::fprintf(stderr,
                     "tralucent: %s; the window opens read-only: translations work, saving "
                     "them does not\n",
                     qPrintable(lockError));
    }
    Session session;
    // Declared after the session so that it goes first, while the session it shows is whole.
    MainWindow window(session);
    SingleInstance instance;
    QString listenError;
    if (!instance.listen([&window] { window.bringWindowToFront(); }, &listenError)) {
        std::fprintf(stderr, "tralucent: later starts cannot find this window (%s)\n",
                     qPrintable(listenError));
    }
    FirstFrameWatcher watcher;
    if (qEnvironmentVariableIsSet("TRALUCENT_QUIT_AFTER_FIRST_FRAME"))
        window.installEventFilter(&watcher);
    window.show();
    window.activateWindow();
    if (!readOnlyReason.isEmpty())
        window.showReadOnlyAlert(Paths::documentsDirectory(), readOnlyReason);
    return application.exec();
}
