#include "app/CommandLine.h"
#include "model/TranslateJobList.h"
#include "platform/DateFormat.h"
#include "platform/Uuid.h"

#include <QJsonArray>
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

QByteArray asText(const TranslateJobList::Jobs& jobs) {
    DateFormat::MediumFormatter dates;
    QString out;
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
    }
    return out.toUtf8();
}

QByteArray asJson(const TranslateJobList::Jobs& jobs) {
    DateFormat::MediumFormatter dates;
    QJsonArray list;
    for (const auto& job : jobs) {
        const QStringList pictures = pictureNames(*job);
        QJsonObject entry{
            {"date", job->date().isValid()
                         ? QJsonValue(job->date().toUTC().toString(Qt::ISODateWithMs))
                         : QJsonValue(QJsonValue::Null)},
            {"mediumDate", dates.date(job->date())},
            {"mediumTime", dates.time(job->date())},
            {"status", statusName(job->status())},
            {"statusCode", job->status()},
            {"sourceLanguageId", textOrNull(job->sourceLanguageId())},
            {"targetLanguageId", textOrNull(job->targetLanguageId())},
            {"originalText", textOrNull(job->originalText())},
            {"translatedText", textOrNull(job->translatedText())},
            {"uid", job->uid() ? QJsonValue(Uuid::toText(*job->uid())) : QJsonValue()},
            {"picture", pictures.isEmpty() ? QJsonValue() : QJsonValue(pictures[0])},
            {"thumbnail", pictures.isEmpty() ? QJsonValue() : QJsonValue(pictures[1])},
        };
        list.append(entry);
    }
    return QJsonDocument(list).toJson(QJsonDocument::Indented);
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
            const QByteArray empty = asJson({});
            std::fwrite(empty.constData(), 1, static_cast<size_t>(empty.size()), stdout);
            std::fflush(stdout);
        }
        return CommandLine::fail(message);
    }
    const QByteArray output = json ? asJson(*jobs) : asText(*jobs);
    std::fwrite(output.constData(), 1, static_cast<size_t>(output.size()), stdout);
    return 0;
}

const CommandRegistration registration{
    Command{"archive", "list [--json]",
            "lists the saved translations of the archive in the Documents folder",
            Command::Needs::Core, &run}};

} // namespace
