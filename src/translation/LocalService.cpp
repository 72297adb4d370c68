#include "translation/LocalService.h"

#include "platform/BuildDefaults.h"
#include "platform/BuildSettings.h"
#include "platform/Log.h"

#include <QCoreApplication>
#include <QDir>
#include <QFileInfo>
#include <QHostAddress>
#include <QProcess>
#include <QTcpSocket>
#include <QTimer>
#include <QUrl>

#include <unistd.h>

namespace {

// Nothing accepting the connection in this time counts as nothing answering.
constexpr int kProbeTimeoutMs = 2000;
// The script gives up by itself, and cleans up, before a command's own time limit.
constexpr int kStartLimitSeconds = 45;

bool isThisMachine(const QString& host) {
    const QUrl url(QStringLiteral("http://") + host);
    if (!url.isValid() || url.port() <= 0)
        return false;
    return url.host() == QLatin1String("localhost") || QHostAddress(url.host()).isLoopback();
}

QString lastLine(const QByteArray& output) {
    const QList<QByteArray> lines = output.trimmed().split('\n');
    return QString::fromUtf8(lines.last()).trimmed();
}

} // namespace

std::optional<LocalService::Setup>
LocalService::setupFor(const QString& programDirectory, bool hostSetByPerson, const QString& host) {
    if (hostSetByPerson || !isThisMachine(host) || programDirectory.isEmpty())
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
        setupFor(QCoreApplication::applicationDirPath(), BuildSettings::serviceHostIsSet(),
                 BuildSettings::serviceHost());
    if (!setup)
        return nullptr;
    bool ok = false;
    const int seconds = qEnvironmentVariableIntValue("TRALUCENT_SERVICE_IDLE_STOP", &ok);
    if (ok && seconds > 0)
        setup->idleStop = std::chrono::seconds(seconds);
    return new LocalService(*setup, parent);
}

LocalService::LocalService(Setup setup, QObject* parent)
    : QObject(parent), m_setup(std::move(setup)), m_host(m_setup.host) {}

LocalService::~LocalService() {
    // A start under way finishes by itself: the script is not killed half-way.
    if (m_start && m_start->state() != QProcess::NotRunning) {
        m_start->disconnect(this);
        m_start->setParent(nullptr);
        m_start = nullptr;
    }
}

void LocalService::whenAvailable(std::function<void(bool)> done) {
    m_waiters.push_back(std::move(done));
    if (!m_probe && !m_start)
        QTimer::singleShot(0, this, [this] { probe(); });
}

void LocalService::probe() {
    if (m_probe || m_start || m_waiters.empty())
        return;
    const QUrl url(QStringLiteral("http://") + m_host);
    auto* socket = new QTcpSocket(this);
    auto* limit = new QTimer(socket);
    limit->setSingleShot(true);
    m_probe = socket;
    // Whichever comes first decides; the socket says nothing more after that.
    const auto decide = [this, socket, limit](bool answered) {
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
    connect(socket, &QTcpSocket::connected, this, [decide] { decide(true); });
    connect(socket, &QTcpSocket::errorOccurred, this, [decide] { decide(false); });
    connect(limit, &QTimer::timeout, this, [decide] { decide(false); });
    limit->start(kProbeTimeoutMs);
    socket->connectToHost(url.host(), static_cast<quint16>(url.port()));
}

void LocalService::startService() {
    Log::line(QStringLiteral("Starting the local translation service (%1)")
                  .arg(m_setup.script)
                  .toStdString());
    m_start = new QProcess(this);
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    environment.insert(QStringLiteral("TRALUCENT_SERVICE_START_LIMIT"),
                       QString::number(kStartLimitSeconds));
    m_start->setProcessEnvironment(environment);
    m_start->setStandardInputFile(QProcess::nullDevice());
    // Its own session: the service outlives this program and the terminal it was started from.
    m_start->setChildProcessModifier([] { ::setsid(); });
    connect(m_start, &QProcess::finished, this, [this](int exitCode, QProcess::ExitStatus status) {
        const QByteArray output = m_start->readAllStandardOutput();
        const QByteArray errors = m_start->readAllStandardError();
        m_start->deleteLater();
        m_start = nullptr;
        const QString host = lastLine(output);
        if (status != QProcess::NormalExit || exitCode != 0 || !isThisMachine(host)) {
            Log::line(QStringLiteral("Warning: the local translation service did not start: %1")
                          .arg(QString::fromUtf8(errors.trimmed()))
                          .toStdString());
            finish(false);
            return;
        }
        m_host = host;
        finish(true);
    });
    connect(m_start, &QProcess::errorOccurred, this, [this](QProcess::ProcessError error) {
        if (error != QProcess::FailedToStart)
            return;
        Log::line(QStringLiteral("Warning: the local translation service did not start: %1")
                      .arg(m_start->errorString())
                      .toStdString());
        m_start->deleteLater();
        m_start = nullptr;
        finish(false);
    });
    m_start->start(m_setup.script, {QStringLiteral("start"), QStringLiteral("--idle-stop"),
                                    QString::number(m_setup.idleStop.count())});
}

void LocalService::finish(bool available) {
    const std::vector<std::function<void(bool)>> waiters = std::exchange(m_waiters, {});
    for (const auto& done : waiters)
        done(available);
}
