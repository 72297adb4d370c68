#include "app/CommandLine.h"
#include "model/TranslateJobList.h"
#include "platform/DateFormat.h"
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

// The picture file names of a job: photo, then thumbnail; none without pictures.
QStringList pictureNames(const TranslateJob& job) {
    if (!job.uid())
        return {};
    return {TranslateJob::imageFileNameForUid(*job.uid()),
            TranslateJob::thumbnailFileNameForUid(*job.uid())};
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

// Writes a listing in pieces as it is built: a whole listing of 100,000 jobs held as one text
// costs more in growing and page faults than building it.
class ChunkedOutput {
public:
    explicit ChunkedOutput(std::FILE* file) : m_file(file) { m_pending.reserve(chunkSize * 2); }
    ChunkedOutput(const ChunkedOutput&) = delete;
    ChunkedOutput& operator=(const ChunkedOutput&) = delete;

    // Call between whole entries, so no character is ever split between two pieces.
    void flushIfFull() {
        if (m_pending.size() >= chunkSize)
            flush();
    }
    void flush() {
        const QByteArray bytes = m_pending.toUtf8();
        std::fwrite(bytes.constData(), 1, static_cast<size_t>(bytes.size()), m_file);
        m_pending.clear();
    }
    QString& text() { return m_pending; }

private:
    static constexpr qsizetype chunkSize = 32 * 1024;
    std::FILE* m_file;
    QString m_pending;
};

void writeText(const TranslateJobList::Jobs& jobs, std::FILE* file) {
    DateFormat::MediumFormatter dates;
    ChunkedOutput output(file);
    QString& out = output.text();
    for (const auto& job : jobs) {
        out += dates.date(job->date());
        out += QLatin1Char(' ');
        out += dates.time(job->date());
        out += QLatin1String("  ");
        out += statusName(job->status());
        out += QLatin1String("  ");
        out += job->sourceLanguageId();
        out += QLatin1String(" -> ");
        out += job->targetLanguageId();
        out += QLatin1String("\n  original: ");
        appendIndented(out, job->originalText());
        out += QLatin1String("\n  translated: ");
        appendIndented(out, job->translatedText());
        out += QLatin1Char('\n');
        if (job->uid()) {
            out += QLatin1String("  pictures: ");
            out += TranslateJob::imageFileNameForUid(*job->uid());
            out += QLatin1Char(' ');
            out += TranslateJob::thumbnailFileNameForUid(*job->uid());
            out += QLatin1Char('\n');
        }
        output.flushIfFull();
    }
    output.flush();
}

QJsonObject jsonEntry(const TranslateJob& job, DateFormat::MediumFormatter& dates) {
    const QStringList pictures = pictureNames(job);
    return QJsonObject{
        {"date", job.date().isValid() ? QJsonValue(job.date().toUTC().toString(Qt::ISODateWithMs))
                                      : QJsonValue(QJsonValue::Null)},
        {"mediumDate", dates.date(job.date())},
        {"mediumTime", dates.time(job.date())},
        {"status", statusName(job.status())},
        {"statusCode", job.status()},
        {"sourceLanguageId", textOrNull(job.sourceLanguageId())},
        {"targetLanguageId", textOrNull(job.targetLanguageId())},
        {"originalText", textOrNull(job.originalText())},
        {"translatedText", textOrNull(job.translatedText())},
        {"uid", job.uid() ? QJsonValue(Uuid::toText(*job.uid())) : QJsonValue()},
        {"picture", pictures.isEmpty() ? QJsonValue() : QJsonValue(pictures[0])},
        {"thumbnail", pictures.isEmpty() ? QJsonValue() : QJsonValue(pictures[1])},
    };
}

// The indented JSON array of all entries, written entry by entry: the same bytes as one
// QJsonDocument of the whole array, without holding every entry at once.
void writeJson(const TranslateJobList::Jobs& jobs, std::FILE* file) {
    DateFormat::MediumFormatter dates;
    QByteArray out;
    out.reserve(64 * 1024);
    out += "[\n";
    bool first = true;
    for (const auto& job : jobs) {
        if (!first)
            out += ",\n";
        first = false;
        // An entry alone is indented from the margin; inside the array it sits one level in.
        // Its lines never hold a raw line break: JSON escapes those within strings.
        const QByteArray entry =
            QJsonDocument(jsonEntry(*job, dates)).toJson(QJsonDocument::Indented);
        qsizetype start = 0;
        const qsizetype end = entry.endsWith('\n') ? entry.size() - 1 : entry.size();
        while (start < end) {
            qsizetype lineEnd = entry.indexOf('\n', start);
            if (lineEnd < 0 || lineEnd > end)
                lineEnd = end;
            out += "    ";
            out += QByteArrayView(entry).sliced(start, lineEnd - start);
            if (lineEnd < end)
                out += '\n';
            start = lineEnd + 1;
        }
        if (out.size() >= 32 * 1024) {
            std::fwrite(out.constData(), 1, static_cast<size_t>(out.size()), file);
            out.clear();
        }
    }
    if (!first)
        out += '\n';
    out += "]\n";
    std::fwrite(out.constData(), 1, static_cast<size_t>(out.size()), file);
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
    const QString path = TranslateJobList::persistPath();
    QString error;
    const std::optional<TranslateJobList::Jobs> jobs = TranslateJobList::readJobs(path, &error);
    if (!jobs) {
        const QString message = QStringLiteral("cannot read the archive %1: %2").arg(path, error);
        // A reader of the JSON form still gets JSON: an empty list, as the window shows.
        if (json) {
            writeJson({}, stdout);
            std::fflush(stdout);
        }
        return CommandLine::fail(message);
    }
    if (json)
        writeJson(*jobs, stdout);
    else
        writeText(*jobs, stdout);
    return 0;
}

const CommandRegistration registration{
    Command{"archive", "list [--json]",
            "lists the saved translations of the archive in the Documents folder",
            Command::Needs::Core, &run}};

} // namespace
