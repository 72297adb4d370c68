// The floor for the start-up benchmark: a Qt Widgets window of the same size that quits after
// its first frame, as `tralucent` does with TRALUCENT_QUIT_AFTER_FIRST_FRAME.

#include <QApplication>
#include <QEvent>
#include <QLabel>
#include <QTimer>

namespace {

class FirstFrame : public QObject {
protected:
    bool eventFilter(QObject* watched, QEvent* event) override {
        if (event->type() == QEvent::Paint && !m_seen) {
            m_seen = true;
            QTimer::singleShot(0, qApp, &QCoreApplication::quit);
        }
        return QObject::eventFilter(watched, event);
    }

private:
    bool m_seen = false;
};

} // namespace

int main(int argc, char** argv) {
    QApplication application(argc, argv);
    QLabel window(QStringLiteral("Tralucent"));
    window.setFixedSize(320, 460);
    FirstFrame watcher;
    window.installEventFilter(&watcher);
    window.show();
    return application.exec();
}
