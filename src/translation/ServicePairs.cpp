/*
 * Asks the translation service once for its language pairs and answers questions about them from
 * the resulting table. The fetch first waits for the local service if there is one, then collects
 * the answer in m_body as bytes arrive. The end of the stream, an error and the deadline all lead
 * to finish, which takes the first outcome and ignores later ones. Until a table is there, the
 * queries rule no pair out.
 */
#include "translation/ServicePairs.h"

#include "translation/HttpReadStream.h"
#include "translation/LocalService.h"
#include "translation/ServiceAddress.h"

#include <QRegularExpression>

namespace {

// Ids in the list hold only letters, digits and hyphens, so the space cannot occur inside one, and
// translatesFrom can look for a source id and a space as a prefix.
QString key(const QString& sourceId, const QString& targetId) {
    return sourceId + u' ' + targetId;
}

} // namespace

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
        // "it en via es" is stored as "it en" with the value "es"; "it es" captures no third group
        // and gets an empty value, which reach reads as direct. A repeated pair keeps the value of
        // its last line.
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
        fetchFrom(ServiceAddress::current());
        return;
    }
    m_localService->whenAvailable([self = QPointer(this)](bool available) {
        if (!self)
            return;
        // The local service may have been destroyed during the wait, which leaves m_localService
        // null.
        if (available && self->m_localService)
            self->fetchFrom(self->m_localService->host());
        else
            self->finish(std::nullopt);
    });
}

void ServicePairs::fetchFrom(const QString& host) {
    auto* stream = new HttpReadStream(this);
    m_stream = stream;
    // Head and list; more is no list.
    stream->setMaximumAnswerSize(maximumListSize + 4096);
    connect(stream, &HttpReadStream::hasBytesAvailable, this, [this, stream] {
        QByteArray chunk(stream->bytesAvailable(), Qt::Uninitialized);
        chunk.truncate(stream->read(chunk.data(), chunk.size()));
        m_body += chunk;
    });
    connect(stream, &HttpReadStream::endEncountered, this,
            [this, stream] { finish(listOf(*stream)); });
    connect(stream, &HttpReadStream::errorOccurred, this, [this] { finish(std::nullopt); });
    m_deadline.setSingleShot(true);
    connect(&m_deadline, &QTimer::timeout, this, [this] { finish(std::nullopt); });
    m_deadline.start(m_timeLimit);
    if (!stream->open(ServiceAddress::urlBase(host) + path, {{"Accept", "text/plain"}}))
        finish(std::nullopt);
}

std::optional<ServicePairs::Table> ServicePairs::listOf(HttpReadStream& stream) {
    if (stream.status() != 200)
        return std::nullopt;
    if (!stream.contentType().isEmpty() && !stream.contentType().startsWith("text/plain"))
        return std::nullopt;
    // Bytes may still be unread when the end is signalled, so they are added to what m_body
    // already holds.
    QByteArray rest(stream.bytesAvailable(), Qt::Uninitialized);
    rest.truncate(stream.read(rest.data(), rest.size()));
    return parse(m_body + rest);
}

void ServicePairs::finish(std::optional<Table> table) {
    if (m_ended)
        return;
    m_deadline.stop();
    if (m_stream) {
        m_stream->abort();
        // Later: this may run in the stream's own signal.
        m_stream->deleteLater();
    }
    m_body.clear();
    m_ended = true;
    m_table = std::move(table);
    // The state is set before the signals, so a slot can already query the table. ended follows
    // listed, and comes alone when there is no list.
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

bool ServicePairs::translatesFrom(const QString& sourceId) const {
    if (!m_table)
        return true;
    const QString prefix = sourceId + u' ';
    for (auto pair = m_table->keyBegin(); pair != m_table->keyEnd(); ++pair) {
        if (pair->startsWith(prefix))
            return true;
    }
    return false;
}

QString ServicePairs::intermediateLanguage(const QString& sourceId, const QString& targetId) const {
    return m_table ? m_table->value(key(sourceId, targetId)) : QString();
}
