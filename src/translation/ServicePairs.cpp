#include "translation/ServicePairs.h"

#include "platform/BuildSettings.h"
#include "translation/LocalService.h"

#include <QCoreApplication>
#include <QDeadlineTimer>
#include <QRegularExpression>
#include <QTcpSocket>
#include <QThreadPool>

namespace {

QString key(const QString& sourceId, const QString& targetId) {
    return sourceId + u' ' + targetId;
}

// A blocking GET of the list, for a worker thread; none on any failure or at the deadline.
std::optional<QByteArray> download(const QString& host, std::chrono::milliseconds limit) {
    const QDeadlineTimer deadline(limit);
    QString name = host;
    quint16 port = 80;
    const qsizetype colon = host.lastIndexOf(u':');
    if (colon > 0 && !host.endsWith(u']')) {
        bool ok = false;
        port = host.mid(colon + 1).toUShort(&ok);
        if (!ok || port == 0)
            return std::nullopt;
        name = host.left(colon);
    }
    name.remove(u'[').remove(u']');
    QTcpSocket socket;
    socket.connectToHost(name, port);
    if (!socket.waitForConnected(int(std::max<qint64>(1, deadline.remainingTime()))))
        return std::nullopt;
    // HTTP/1.0: the answer is not chunked and ends with the connection.
    socket.write(QByteArray("GET ") + ServicePairs::path + " HTTP/1.0\r\nHost: " + host.toUtf8() +
                 "\r\nAccept: text/plain\r\nConnection: close\r\n\r\n");
    QByteArray answer;
    while (!deadline.hasExpired()) {
        if (socket.bytesAvailable() > 0 ||
            socket.waitForReadyRead(int(std::max<qint64>(1, deadline.remainingTime())))) {
            answer += socket.readAll();
            if (answer.size() > ServicePairs::maximumListSize + 4096)
                return std::nullopt;
            continue;
        }
        if (socket.state() != QAbstractSocket::ConnectedState)
            return answer;
    }
    return std::nullopt;
}

} // namespace

std::optional<QByteArray> ServicePairs::bodyOfAnswer(const QByteArray& answer) {
    const qsizetype headEnd = answer.indexOf("\r\n\r\n");
    if (headEnd < 0)
        return std::nullopt;
    const QList<QByteArray> head = answer.left(headEnd).split('\n');
    const QList<QByteArray> status = head.value(0).trimmed().split(' ');
    if (status.size() < 2 || !status[0].startsWith("HTTP/1.") || status[1] != "200")
        return std::nullopt;
    QByteArray body = answer.mid(headEnd + 4);
    for (qsizetype i = 1; i < head.size(); ++i) {
        const QByteArray line = head[i].trimmed();
        const qsizetype colon = line.indexOf(':');
        const QByteArray name = line.left(colon).trimmed().toLower();
        const QByteArray value = line.mid(colon + 1).trimmed().toLower();
        if (name == "transfer-encoding" && value != "identity")
            return std::nullopt;
        if (name == "content-type" && !value.startsWith("text/plain"))
            return std::nullopt;
        if (name == "content-length") {
            bool ok = false;
            const qsizetype length = value.toLongLong(&ok);
            if (!ok || length > body.size())
                return std::nullopt; // cut off
            body.truncate(length);
        }
    }
    return body;
}

std::optional<ServicePairs::Table> ServicePairs::parse(const QByteArray& list) {
    static const QRegularExpression line(
        QStringLiteral("^([A-Za-z0-9-]+) ([A-Za-z0-9-]+)(?: via ([A-Za-z0-9-]+))?$"));
    if (list.size() > maximumListSize)
        return std::nullopt;
    Table table;
    for (const QByteArray& bytes : list.split('\n')) {
        const QString text = QString::fromLatin1(bytes).trimmed();
        if (text.isEmpty())
            continue;
        const QRegularExpressionMatch match = line.match(text);
        if (!match.hasMatch())
            return std::nullopt;
        table.insert(key(match.captured(1), match.captured(2)), match.captured(3));
    }
    return table;
}

ServicePairs::ServicePairs(LocalService* localService, QObject* parent)
    : QObject(parent), m_localService(localService) {}

void ServicePairs::fetch() {
    if (m_started)
        return;
    m_started = true;
    if (!m_localService) {
        fetchFrom(BuildSettings::serviceHost());
        return;
    }
    m_localService->whenAvailable([self = QPointer(this)](bool available) {
        if (!self)
            return;
        if (available && self->m_localService)
            self->fetchFrom(self->m_localService->host());
        else
            self->finish(std::nullopt);
    });
}

void ServicePairs::fetchFrom(const QString& host) {
    QPointer<ServicePairs> self(this);
    const std::chrono::milliseconds limit = m_timeLimit;
    QThreadPool::globalInstance()->start([self, host, limit] {
        std::optional<Table> table;
        if (const std::optional<QByteArray> answer = download(host, limit)) {
            if (const std::optional<QByteArray> body = bodyOfAnswer(*answer))
                table = parse(*body);
        }
        QCoreApplication* application = QCoreApplication::instance();
        if (!application)
            return;
        // The pointer is read on the main thread only.
        QMetaObject::invokeMethod(
            application,
            [self, table = std::move(table)]() mutable {
                if (self)
                    self->finish(std::move(table));
            },
            Qt::QueuedConnection);
    });
}

void ServicePairs::finish(std::optional<Table> table) {
    m_ended = true;
    m_table = std::move(table);
    if (m_table)
        emit listed();
    emit ended();
}

ServicePairs::Reach ServicePairs::reach(const QString& sourceId, const QString& targetId) const {
    if (!m_table)
        return Reach::Unknown;
    const auto found = m_table->constFind(key(sourceId, targetId));
    if (found == m_table->constEnd())
        return Reach::Unreachable;
    return found->isEmpty() ? Reach::Direct : Reach::Through;
}

QString ServicePairs::intermediateLanguage(const QString& sourceId, const QString& targetId) const {
    return m_table ? m_table->value(key(sourceId, targetId)) : QString();
}
