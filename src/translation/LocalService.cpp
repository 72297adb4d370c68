/*
 * Finds out whether the local translation service answers on its socket, starts it through a
 * script when it does not, and tells the waiting callers the result. Callers queue in m_waiters; a
 * failed probe leads to one run of the script, whose exit code and last line of output decide.
 * m_probe and m_start are set while their step is under way, which keeps a second round from
 * running beside the first, and both are null again before finish() calls the waiters.
 */
#include "translation/LocalService.h"

#include "platform/BuildDefaults.h"
#include "platform/Log.h"
#include "platform/PrintableText.h"
#include "translation/ServiceAddress.h"

#include <QCoreApplication>
#include <QDir>
#include <QFileInfo>
#include <QLocalSocket>
#include <QProcess>
#include <QTimer>

#include <unistd.h>

namespace {

// Nothing accepting the connection in this time counts as nothing answering.
constexpr int kProbeTimeoutMs = 2000;
// The script gives up by itself, and cleans up, before a command's own time limit.
constexpr int kStartLimitSeconds = 45;

// Earlier lines may be messages: "starting\n/run/s.sock\n" gives "/run/s.sock". Empty output
// splits into one empty part, so last() has an element to return.
QString lastLine(const QByteArray& output) {
    const QList<QByteArray> lines = output.trimmed().split('\n');
    return QString::fromUtf8(lines.last()).trimmed();
}

} // namespace

std::optional<LocalService::Setup>
LocalService::setupFor(const QString& programDirectory, bool hostSetByPerson, const QString& host) {
    // A host the person chose is left alone, even when it is a socket path: only the program's own
    // service is started from here.
    if (hostSetByPerson || !ServiceAddress::isSocketPath(host) || programDirectory.isEmpty())
        return std::nullopt;
    const QString script = QDir::cleanPath(programDirectory + QLatin1Char('/') +
                                           QLatin1String(TRALUCENT_SERVICE_FROM_BINARY));
    const QFileInfo info(script);
    if (!info.isFile() || !info.isExecutable())
        return std::nullopt;
    return Setup{script, host, standardIdleStop};
}

LocalService* LocalService::makeForThisProgram(QObject* parent) {
    std::optional<Setup> setup =
        setupFor(QCoreApplication::applicationDirPath(), !ServiceAddress::isOwnService(),
                 ServiceAddress::current());
    if (!setup)
        return nullptr;
    bool ok = false;
    const int seconds = qEnvironmentVariableIntValue("TRALUCENT_SERVICE_IDLE_STOP", &ok);
    // A value that is no number, zero or negative leaves the standard idle stop in place.
    if (ok && seconds > 0)
        setup->idleStop = std::chrono::seconds(seconds);
    return new LocalService(*setup, parent);
}

LocalService::LocalService(Setup setup, QObject* parent)
    : QObject(parent), m_setup(std::move(setup)) {}

LocalService::~LocalService() {
    // A start under way finishes by itself: the script is not killed half-way.
    if (m_start && m_start->state() != QProcess::NotRunning) {
        // Destroying a QProcess kills its running process, and as a child it would be destroyed
        // with this object. It is released from its parent, and its signals are cut because their
        // handlers use members that are going away.
        m_start->disconnect(this);
        m_start->setParent(nullptr);
        m_start = nullptr;
    }
}

void LocalService::whenAvailable(std::function<void(bool)> done) {
    m_waiters.push_back(std::move(done));
    // The answer comes on a later turn, never inside this call. Several calls in one turn may each
    // queue a probe; the check at the top of probe() lets only the first through. A caller
    // arriving during a probe or a start shares its result.
    if (!m_probe && !m_start)
        QTimer::singleShot(0, this, [this] { probe(); });
}

void LocalService::probe() {
    if (m_probe || m_start || m_waiters.empty())
        return;
    auto* socket = new QLocalSocket(this);
    auto* limit = new QTimer(socket);
    limit->setSingleShot(true);
    m_probe = socket;
    // Whichever comes first decides; the socket says nothing more after that.
    const auto decide = [this, socket, limit](bool answered) {
        // The connections go first, so that the abort cannot report back and decide a second time.
        // The socket is deleted later because this may run inside one of its own signals; the
        // timer, its child, goes with it.
        socket->disconnect(this);
        limit->stop();
        socket->abort();
        socket->deleteLater();
        m_probe = nullptr;
        if (answered)
            finish(true);
        else
            startService();
    };
    if (const std::optional<QString> refusal = ServiceAddress::refusalForSocket(m_setup.host)) {
        // Not this person's own: the script, which makes it so, is asked; it refuses what it
        // cannot make theirs.
        Log::line(QStringLiteral("Warning: %1").arg(*refusal).toStdString());
        decide(false);
        return;
    }
    connect(socket, &QLocalSocket::connected, this, [decide] { decide(true); });
    connect(socket, &QLocalSocket::errorOccurred, this, [decide] { decide(false); });
    connect(limit, &QTimer::timeout, this, [decide] { decide(false); });
    // The limit bounds a connection that neither succeeds nor fails.
    limit->start(kProbeTimeoutMs);
    // On a later turn: a socket may fail inside the call.
    QTimer::singleShot(0, socket, [socket, path = m_setup.host] { socket->connectToServer(path); });
}

void LocalService::startService() {
    Log::line(QStringLiteral("Starting the local translation service (%1)")
                  .arg(m_setup.script)
                  .toStdString());
    m_start = new QProcess(this);
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    // Passed through the environment, so the script ends its own attempt; no timer here watches
    // it.
    environment.insert(QStringLiteral("TRALUCENT_SERVICE_START_LIMIT"),
                       QString::number(kStartLimitSeconds));
    m_start->setProcessEnvironment(environment);
    m_start->setStandardInputFile(QProcess::nullDevice());
    // Its own session: the service outlives this program and the terminal it was started from.
    m_start->setChildProcessModifier([] { ::setsid(); });
    connect(m_start, &QProcess::finished, this, [this](int exitCode, QProcess::ExitStatus status) {
        // The output is read and the process let go before finish(), so that a waiter asking again
        // finds no start under way.
        const QByteArray output = m_start->readAllStandardOutput();
        const QByteArray errors = m_start->readAllStandardError();
        m_start->deleteLater();
        m_start = nullptr;
        // The script's last line of output is taken as the socket the service listens on.
        const QString host = lastLine(output);
        if (status != QProcess::NormalExit || exitCode != 0) {
            Log::line(QStringLiteral("Warning: the local translation service did not start: %1")
                          .arg(PrintableText::escaped(QString::fromUtf8(errors.trimmed()), true))
                          .toStdString());
            finish(false);
            return;
        }
        // Requests go only where this program looks for its own service.
        if (host != m_setup.host) {
            Log::line(QStringLiteral("Warning: the local translation service started on %1, not "
                                     "on %2; not using it")
                          .arg(PrintableText::escaped(host), m_setup.host)
                          .toStdString());
            finish(false);
            return;
        }
        // The script's success is enough; the socket is not probed again.
        finish(true);
    });
    connect(m_start, &QProcess::errorOccurred, this, [this](QProcess::ProcessError error) {
        // Only a failed start is handled here, as finished() does not follow it. A crash is
        // reported to both handlers, and answering it here too would finish twice.
        if (error != QProcess::FailedToStart)
            return;
        Log::line(QStringLiteral("Warning: the local translation service did not start: %1")
                      .arg(PrintableText::escaped(m_start->errorString()))
                      .toStdString());
        m_start->deleteLater();
        m_start = nullptr;
        finish(false);
    });
    m_start->start(m_setup.script, {QStringLiteral("start"), QStringLiteral("--idle-stop"),
                                    QString::number(m_setup.idleStop.count())});
}

void LocalService::finish(bool available) {
    // The list is emptied before the calls, so a waiter may call whenAvailable() again: it joins a
    // new list and a new probe rather than changing the one being walked.
    const std::vector<std::function<void(bool)>> waiters = std::exchange(m_waiters, {});
    for (const auto& done : waiters)
        done(available);
}
