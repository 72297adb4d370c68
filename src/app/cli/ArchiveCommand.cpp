#include "app/CommandLine.h"
#include "app/HeldOutput.h"
#include "model/Archive.h"
#include "storage/DateFormat.h"
#include "platform/Uuid.h"

#include <QJsonDocument>
#include <QJsonObject>

#include <cstdio>

namespace {

QString statusName(std::int32_t status) {
    switch (status) {
    case TranslateJobStatusNew:
        return QStringLiteral("new");
    case TranslateJobStatusPending:
        return QStringLiteral("pending");
    case TranslateJobStatusTranslated:
        return QStringLiteral("translated");
    default:
        return QString::number(status);
    }
}

QJsonValue textOrNull(const QString& text) {
    return text.isNull() ? QJsonValue(QJsonValue::Null) : QJsonValue(text);
}

using Record = TranslateJob::Record;

// The picture file names of a job: photo, then thumbnail; none without pictures.
QStringList pictureNames(const Record& job) {
    if (!job.uid)
        return {};
    return {TranslateJob::imageFileNameForUid(*job.uid),
            TranslateJob::thumbnailFileNameForUid(*job.uid)};
}

// Continuation lines of a text line up under its first line.
void appendIndented(QString& out, const QString& text) {
    if (text.isNull()) {
        out += QLatin1String("(none)");
        return;
    }
    qsizetype start = 0;
    for (qsizetype end; (end = text.indexOf(QLatin1Char('\n'), start)) >= 0; start = end + 1) {
        out += QStringView(text).mid(start, end - start);
        out += QLatin1String("\n    ");
    }
    out += QStringView(text).mid(start);
}

// The text listing, built entry by entry as the records are read. It is written only once the
// whole archive has been read: an archive found broken midway lists nothing. The text goes into
// UTF-8 in pieces, so that no text of the whole listing is ever held beside its bytes.
class TextListing {
public:
    TextListing() { m_pending.reserve(chunkSize * 2); }

    void add(const Record& job) {
        QString& out = m_pending;
        out += m_dates.date(job.date);
        out += QLatin1Char(' ');
        out += m_dates.time(job.date);
        out += QLatin1String("  ");
        out += statusName(job.status);
        out += QLatin1String("  ");
        out += job.sourceLanguageId;
        out += QLatin1String(" -> ");
        out += job.targetLanguageId;
        out += QLatin1String("\n  original: ");
        appendIndented(out, job.originalText);
        out += QLatin1String("\n  translated: ");
        appendIndented(out, job.translatedText);
        out += QLatin1Char('\n');
        if (job.uid) {
            out += QLatin1String("  pictures: ");
            out += TranslateJob::imageFileNameForUid(*job.uid);
            out += QLatin1Char(' ');
            out += TranslateJob::thumbnailFileNameForUid(*job.uid);
            out += QLatin1Char('\n');
        }
        // Between whole entries, so that no character is split between two pieces.
        if (m_pending.size() >= chunkSize)
            encodePending();
    }

    const HeldOutput& finish() {
        encodePending();
        return m_bytes;
    }

private:
    void encodePending() {
        m_bytes.appendUtf8(m_pending);
        m_pending.clear();
    }

    static constexpr qsizetype chunkSize = 32 * 1024;
    DateFormat::MediumFormatter m_dates;
    QString m_pending;
    HeldOutput m_bytes;
};

QJsonObject jsonEntry(const Record& job, DateFormat::MediumFormatter& dates) {
    const QStringList pictures = pictureNames(job);
    return QJsonObject{
        {"date", job.date.isValid() ? QJsonValue(job.date.toUTC().toString(Qt::ISODateWithMs))
                                    : QJsonValue(QJsonValue::Null)},
        {"mediumDate", dates.date(job.date)},
        {"mediumTime", dates.time(job.date)},
        {"status", statusName(job.status)},
        {"statusCode", job.status},
        {"sourceLanguageId", textOrNull(job.sourceLanguageId)},
        {"targetLanguageId", textOrNull(job.targetLanguageId)},
        {"originalText", textOrNull(job.originalText)},
        {"translatedText", textOrNull(job.translatedText)},
        {"uid", job.uid ? QJsonValue(Uuid::toText(*job.uid)) : QJsonValue()},
        {"picture", pictures.isEmpty() ? QJsonValue() : QJsonValue(pictures[0])},
        {"thumbnail", pictures.isEmpty() ? QJsonValue() : QJsonValue(pictures[1])},
    };
}

// The indented JSON array of all entries, built entry by entry as the records are read: the same
// bytes as one QJsonDocument of the whole array, without holding every entry at once.
class JsonListing {
public:
    JsonListing() { m_bytes.append("[\n"); }

    void add(const Record& job) {
        if (!m_first)
            m_bytes.append(",\n");
        m_first = false;
        // An entry alone is indented from the margin; inside the array it sits one level in.
        // Its lines never hold a raw line break: JSON escapes those within strings.
        const QByteArray entry =
            QJsonDocument(jsonEntry(job, m_dates)).toJson(QJsonDocument::Indented);
        qsizetype start = 0;
        const qsizetype end = entry.endsWith('\n') ? entry.size() - 1 : entry.size();
        while (start < end) {
            qsizetype lineEnd = entry.indexOf('\n', start);
            if (lineEnd < 0 || lineEnd > end)
                lineEnd = end;
            m_bytes.append("    ");
            m_bytes.append(QByteArrayView(entry).sliced(start, lineEnd - start));
            if (lineEnd < end)
                m_bytes.append("\n");
            start = lineEnd + 1;
        }
    }

    const HeldOutput& finish() {
        if (!m_first)
            m_bytes.append("\n");
        m_bytes.append("]\n");
        return m_bytes;
    }

private:
    DateFormat::MediumFormatter m_dates;
    HeldOutput m_bytes;
    bool m_first = true;
};

// Reads the archive into `listing`; false, with `error`, when it is unreadable.
template <typename Listing> bool list(const QString& path, Listing& listing, QString* error) {
    return Archive::readRecords(
        path, [&listing](Record& job) { listing.add(job); }, error);
}

int run(const QStringList& arguments) {
    if (arguments.value(0) != QLatin1String("list"))
        return CommandLine::fail(QStringLiteral("archive: the only action is \"list\""));
    bool json = false;
    for (const QString& argument : arguments.mid(1)) {
        if (argument == QLatin1String("--json"))
            json = true;
        else
            return CommandLine::fail(QStringLiteral("archive list: unknown argument ") + argument);
    }
    // Read only: listing never moves or rewrites anything in the Documents folder.
    const QString path = Archive::persistPath();
    QString error;
    bool read = false;
    if (json) {
        JsonListing listing;
        read = list(path, listing, &error);
        // A reader of the JSON form still gets JSON: an empty list, as the window shows.
        (read ? listing.finish() : JsonListing().finish()).writeTo(stdout);
    } else {
        TextListing listing;
        read = list(path, listing, &error);
        if (read)
            listing.finish().writeTo(stdout);
    }
    if (!read)
        return CommandLine::fail(QStringLiteral("cannot read the archive %1: %2").arg(path, error));
    return 0;
}

const CommandRegistration registration{
    Command{"archive", "list [--json]",
            "lists the saved translations of the archive in the Documents folder",
            Command::Needs::Core, &run}};

} // namespace
