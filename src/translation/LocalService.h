#pragma once

#include <QObject>
#include <QPointer>
#include <QString>

#include <chrono>
#include <functional>
#include <optional>
#include <vector>

class QProcess;
class QLocalSocket;

// The local translation service of an installed Tralucent, started when a translation needs it:
// when the service host is the person's own service's socket in their runtime folder (not a host
// set by the person) and nothing answers there, the installed `translation-service` script starts
// it as the person using the program; it stops itself after a long idle time.
// Main thread only. One start at a time; every translation waiting meanwhile gets its outcome.
class LocalService : public QObject {
    Q_OBJECT

public:
    struct Setup {
        QString script;                // translation-service
        QString host;                  // the socket it listens on
        std::chrono::seconds idleStop; // how long without a translation before it stops
    };
    static constexpr std::chrono::seconds standardIdleStop{30 * 60};

    // Whether a program in `programDirectory` may start a local service, and which: not for a
    // host the person set, nor for a TCP host (whoever listens there is not the person's own
    // service), nor for a program that has no installed, executable script beside it (the build
    // tree's).
    static std::optional<Setup> setupFor(const QString& programDirectory, bool hostSetByPerson,
                                         const QString& host);
    // The service this program may start, owned by `parent`, or null (see setupFor).
    // TRALUCENT_SERVICE_IDLE_STOP (seconds) shortens the idle time.
    static LocalService* makeForThisProgram(QObject* parent);

    explicit LocalService(Setup setup, QObject* parent = nullptr);
    ~LocalService() override;

    // Calls `done(true)` once the service answers at host(), starting it first when it does not;
    // `done(false)` when it could not start. Always on a later turn of the event loop.
    void whenAvailable(std::function<void(bool)> done);
    // Where requests go: the socket of the setup. A started script must name it as its host.
    QString host() const { return m_setup.host; }

private:
    void probe();
    void startService();
    void finish(bool available);

    Setup m_setup;
    QLocalSocket* m_probe = nullptr;
    QProcess* m_start = nullptr;
    std::vector<std::function<void(bool)>> m_waiters;
};
