#pragma once

#include <QByteArray>
#include <QHash>
#include <QObject>
#include <QPointer>
#include <QString>
#include <QTimer>

#include <chrono>
#include <optional>

class HttpReadStream;
class LocalService;

// Which language pairs the translation service can translate, for a service that says so: the
// local one serves its list at "/translation-pairs", one pair a line ("it es", and
// "it en via es" for a pair that goes through another language). Fetched once, without waiting
// on the main thread (the socket is read as bytes arrive), within a time limit; a service that
// does not answer with such a list cannot tell, and every pair stays possible. Main thread only.
class ServicePairs : public QObject {
    Q_OBJECT
public:
    enum class Reach { Unknown, Direct, Through, Unreachable };
    static constexpr const char* path = "/translation-pairs";
    static constexpr std::chrono::milliseconds standardTimeLimit{3000};
    static constexpr qsizetype maximumListSize = 256 * 1024;

    // (source id, target id) → the intermediate language's id, empty for a direct pair.
    using Table = QHash<QString, QString>;
    // The table of a list as served; none when a line is no pair.
    static std::optional<Table> parse(const QByteArray& list);

    // `localService`, when given, is waited for (and started) before the list is asked of it.
    explicit ServicePairs(LocalService* localService = nullptr, QObject* parent = nullptr);

    // Starts the one fetch unless it has run or runs. `listed` follows when it ends with a list.
    void fetch();
    void setTimeLimit(std::chrono::milliseconds limit) { m_timeLimit = limit; }
    // Whether the fetch has ended, with or without a list.
    bool hasEnded() const { return m_ended; }
    bool isKnown() const { return m_table.has_value(); }

    Reach reach(const QString& sourceId, const QString& targetId) const;
    // Whether the service translates from the language into any other; true while unknown.
    bool translatesFrom(const QString& sourceId) const;
    // The intermediate language of a pair that goes through one; empty otherwise.
    QString intermediateLanguage(const QString& sourceId, const QString& targetId) const;

signals:
    void listed();
    void ended();

private:
    void fetchFrom(const QString& host);
    void finish(std::optional<Table> table);
    // The list the stream has brought, when it is a whole plain-text answer with status 200.
    std::optional<Table> listOf(HttpReadStream& stream);

    QPointer<LocalService> m_localService;
    std::chrono::milliseconds m_timeLimit = standardTimeLimit;
    bool m_started = false;
    bool m_ended = false;
    std::optional<Table> m_table;
    QPointer<HttpReadStream> m_stream;
    QByteArray m_body;
    QTimer m_deadline;
};
