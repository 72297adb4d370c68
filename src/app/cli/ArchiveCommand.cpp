#include "app/CommandLine.h"
#include "app/HeldOutput.h"
#include "app/JsonArrayEntries.h"
#include "model/Archive.h"
#include "model/StoredPicture.h"
#include "platform/Uuid.h"
#include "session/Session.h"
#include "storage/DateFormat.h"
#include "storage/IsoDate.h"
#include "storage/KeyedArchive.h"
#include "storage/PropertyList.h"

#include "platform/AtomicFile.h"
#include "platform/DocumentsLock.h"
#include "platform/Log.h"
#include "platform/RegularFile.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QSet>

#include <algorithm>
#include <cmath>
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
        {"date",
         job.date.isValid() ? QJsonValue(IsoDate::text(job.date)) : QJsonValue(QJsonValue::Null)},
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

// The largest listing the import reads: as large as the archive it becomes may be (its texts
// take about as many bytes there), so that an import never makes an archive too large to read.
constexpr qint64 largestListing = PropertyList::maximumFileSize;

// The most saved translations one listing holds: each costs the import a few kilobytes whatever
// its size (its job and its record as the archive is written), so that many small ones are
// bounded too.
constexpr std::size_t largestListingEntries = 500'000;

// The most picture bytes one import copies, so that no listing fills the disk by itself.
constexpr qint64 largestImportedPictures = 16LL << 30;

// Copies a picture file as a whole, replacing its target atomically. The source must be a
// regular file, not a link; a missing one is skipped with a warning, as the archive may name
// pictures that are gone (the job then shows none, here as there).
bool copyPicture(const QString& from, const QString& to, QString* error) {
    QByteArray bytes;
    switch (RegularFile::read(from, StoredPicture::largestFile, &bytes, error,
                              RegularFile::Links::Refuse)) {
    case RegularFile::Result::Missing:
        Log::print("Warning: the picture %s is missing; it is not copied\n", qPrintable(from));
        return true;
    case RegularFile::Result::Refused:
        *error = QStringLiteral("%1: %2").arg(from, *error);
        return false;
    case RegularFile::Result::Read:
        break;
    }
    if (!AtomicFile::write(to, bytes, error)) {
        *error = QStringLiteral("%1: %2").arg(to, *error);
        return false;
    }
    return true;
}

int exportArchive(const QString& folder) {
    if (!QDir().mkpath(folder))
        return CommandLine::fail(
            QStringLiteral("archive export: cannot make the folder %1").arg(folder));
    const QString path = Archive::persistPath();
    JsonListing listing;
    std::vector<QUuid> pictures;
    QString error;
    const bool read = Archive::readRecords(
        path,
        [&listing, &pictures](Record& job) {
            listing.add(job);
            if (job.uid)
                pictures.push_back(*job.uid);
        },
        &error);
    if (!read)
        return CommandLine::fail(QStringLiteral("cannot read the archive %1: %2").arg(path, error));
    const QDir target(folder);
    for (const QUuid& uid : pictures) {
        for (const QString& name :
             {TranslateJob::imageFileNameForUid(uid), TranslateJob::thumbnailFileNameForUid(uid)}) {
            if (!copyPicture(QDir(TranslateJob::persistDirectory()).filePath(name),
                             target.filePath(name), &error))
                return CommandLine::fail(QStringLiteral("archive export: ") + error);
        }
    }
    // Last, so that a listing in the folder always has its pictures beside it.
    if (!AtomicFile::write(target.filePath(QStringLiteral("archive.json")),
                           listing.finish().toByteArray(), &error))
        return CommandLine::fail(QStringLiteral("archive export: cannot write %1: %2")
                                     .arg(target.filePath(QStringLiteral("archive.json")), error));
    return 0;
}

std::optional<QString> textField(const QJsonObject& entry, const char* key) {
    const QJsonValue value = entry.value(QLatin1String(key));
    if (value.isNull())
        return QString();
    if (!value.isString())
        return std::nullopt;
    return value.toString();
}

// A record of the listing's entry; none when it is no entry of ours.
std::optional<Record> recordOf(const QJsonValue& value) {
    if (!value.isObject())
        return std::nullopt;
    const QJsonObject entry = value.toObject();
    Record record;
    const QJsonValue status = entry.value(QLatin1String("statusCode"));
    if (!status.isDouble() || status.toDouble() != std::trunc(status.toDouble()) ||
        status.toDouble() < -2147483648.0 || status.toDouble() > 2147483647.0)
        return std::nullopt;
    record.status = static_cast<std::int32_t>(status.toDouble());
    const QJsonValue date = entry.value(QLatin1String("date"));
    if (date.isString()) {
        record.date = IsoDate::fromText(date.toString());
        if (!record.date.isValid())
            return std::nullopt;
    } else if (!date.isNull()) {
        return std::nullopt;
    }
    const auto source = textField(entry, "sourceLanguageId");
    const auto target = textField(entry, "targetLanguageId");
    const auto original = textField(entry, "originalText");
    const auto translated = textField(entry, "translatedText");
    if (!source || !target || !original || !translated)
        return std::nullopt;
    record.sourceLanguageId = *source;
    record.targetLanguageId = *target;
    record.originalText = *original;
    record.translatedText = *translated;
    const QJsonValue uid = entry.value(QLatin1String("uid"));
    if (uid.isString()) {
        record.uid = Uuid::fromText(uid.toString());
        if (!record.uid)
            return std::nullopt;
    } else if (!uid.isNull() && !uid.isUndefined()) {
        return std::nullopt;
    }
    return record;
}

// A job without pictures as the archive stores it, to know it again in one look-up: the texts
// without what the writer drops, so that a listed text holding NUL is the one saved without it.
struct JobKey {
    std::int32_t status = 0;
    std::optional<qint64> date;
    QString source, target, original, translated;
    bool originalIsNull = false, translatedIsNull = false;

    explicit JobKey(const Record& job)
        : status(job.status),
          date(job.date.isValid() ? std::optional<qint64>(job.date.toMSecsSinceEpoch())
                                  : std::nullopt),
          source(KeyedArchiver::storedText(job.sourceLanguageId)),
          target(KeyedArchiver::storedText(job.targetLanguageId)),
          original(KeyedArchiver::storedText(job.originalText)),
          translated(KeyedArchiver::storedText(job.translatedText)),
          originalIsNull(job.originalText.isNull()), translatedIsNull(job.translatedText.isNull()) {
    }

    bool operator==(const JobKey& other) const {
        return status == other.status && date == other.date && source == other.source &&
               target == other.target && original == other.original &&
               translated == other.translated && originalIsNull == other.originalIsNull &&
               translatedIsNull == other.translatedIsNull;
    }
};

size_t qHash(const JobKey& key, size_t seed = 0) {
    return qHashMulti(seed, key.status, key.date.value_or(-1), key.date.has_value(), key.source,
                      key.target, key.original, key.translated);
}

// Adds `value`; false when it was there already.
template <typename Value> bool insertNew(QSet<Value>& set, const Value& value) {
    const qsizetype before = set.size();
    set.insert(value);
    return set.size() > before;
}

// The listing's records, or none after saying what is wrong.
std::optional<std::vector<Record>> readListing(const QString& path) {
    QByteArray listing;
    QString error;
    if (RegularFile::read(path, largestListing, &listing, &error) != RegularFile::Result::Read) {
        CommandLine::fail(
            QStringLiteral("archive import: cannot read %1%2")
                .arg(path, error.isEmpty() ? QString() : QStringLiteral(": ") + error));
        return std::nullopt;
    }
    std::vector<Record> records;
    qsizetype broken = 0;
    const bool read = JsonArrayEntries::read(
        listing,
        [&records, &broken](const QJsonValue& value, qsizetype number) {
            if (records.size() == largestListingEntries) {
                broken = number;
                return false;
            }
            std::optional<Record> record = recordOf(value);
            if (!record) {
                broken = number;
                return false;
            }
            records.push_back(std::move(*record));
            return true;
        },
        &error);
    if (!read) {
        CommandLine::fail(
            QStringLiteral("archive import: %1 is no archive listing (%2)").arg(path, error));
        return std::nullopt;
    }
    if (broken > qsizetype(largestListingEntries)) {
        CommandLine::fail(
            QStringLiteral("archive import: %1 holds more than %2 saved translations, "
                           "more than one import adds")
                .arg(path)
                .arg(largestListingEntries));
        return std::nullopt;
    }
    if (broken) {
        CommandLine::fail(
            QStringLiteral("archive import: entry %1 of the listing is no saved translation")
                .arg(broken));
        return std::nullopt;
    }
    return records;
}

// The pictures of the records to add, each looked at before any is copied: none, after saying
// which file is refused and why, when one is no picture of ours or together they are too many.
std::optional<QStringList> picturesToCopy(const QDir& source, const std::vector<Record>& records) {
    QStringList names;
    qint64 total = 0;
    for (const Record& record : records) {
        for (const QString& name : pictureNames(record)) {
            qint64 bytes = 0;
            QString why;
            switch (StoredPicture::inspect(source.filePath(name), &bytes, &why)) {
            case RegularFile::Result::Missing:
                Log::print("Warning: the picture %s is missing; it is not copied\n",
                           qPrintable(source.filePath(name)));
                continue;
            case RegularFile::Result::Refused:
                CommandLine::fail(QStringLiteral("archive import: %1 is refused: %2")
                                      .arg(source.filePath(name), why));
                return std::nullopt;
            case RegularFile::Result::Read:
                break;
            }
            total += bytes;
            if (total > largestImportedPictures) {
                CommandLine::fail(QStringLiteral("archive import: the pictures of %1 come to more "
                                                 "than %2 GB, more than one import copies")
                                      .arg(source.path())
                                      .arg(largestImportedPictures >> 30));
                return std::nullopt;
            }
            names << name;
        }
    }
    return names;
}

int importArchive(const QString& folder) {
    const QDir source(folder);
    std::optional<std::vector<Record>> listed =
        readListing(source.filePath(QStringLiteral("archive.json")));
    if (!listed)
        return 1;
    std::vector<Record>& records = *listed;
    // The same lock as the window's: a running window keeps its folder to itself.
    QString error;
    if (!DocumentsLock::acquire(&error))
        return CommandLine::fail(QStringLiteral("archive import: ") + error);
    Session session;
    Archive& archive = session.archive();
    QStringList failures;
    QObject::connect(&session, &Session::archiveSaveFailed,
                     [&failures](const QString& where, const QString& reason) {
                         failures << QStringLiteral("%1 (%2)").arg(where, reason);
                     });
    // One key per job: a job with pictures is known by their id, one without by what it holds.
    QSet<QUuid> known;
    QSet<JobKey> knownWithout;
    for (const auto& job : archive.jobs()) {
        if (job->uid())
            known.insert(*job->uid());
        else
            knownWithout.insert(JobKey(job->record()));
    }
    std::vector<Record> added;
    for (Record& record : records) {
        if (record.uid ? !insertNew(known, *record.uid) : !insertNew(knownWithout, JobKey(record)))
            continue;
        added.push_back(std::move(record));
    }
    const std::optional<QStringList> pictures = picturesToCopy(source, added);
    if (!pictures)
        return 1;
    const QString memories = TranslateJob::persistDirectory();
    if (!pictures->isEmpty() && !TranslateJob::makePersistDirectory(memories, &error))
        return CommandLine::fail(QStringLiteral("archive import: ") + error);
    QStringList copied;
    for (const QString& name : *pictures) {
        if (!copyPicture(source.filePath(name), QDir(memories).filePath(name), &error)) {
            for (const QString& done : copied)
                QFile::remove(done);
            return CommandLine::fail(QStringLiteral("archive import: ") + error);
        }
        if (QFileInfo::exists(QDir(memories).filePath(name)))
            copied << QDir(memories).filePath(name);
    }
    for (Record& record : added)
        archive.addJob(TranslateJob::fromRecord(std::move(record)), false);
    if (!added.empty() && (!archive.persist() || !archive.waitUntilSaved())) {
        // The archive that would name them is not there: the copied pictures go again.
        for (const QString& done : copied)
            QFile::remove(done);
        return CommandLine::fail(
            QStringLiteral("archive import: the archive could not be saved: ") +
            failures.join(QStringLiteral("; ")));
    }
    std::printf("imported %zu of %zu saved translations\n", added.size(), records.size());
    return 0;
}

int run(const QStringList& arguments) {
    const QString action = arguments.value(0);
    if (action == QLatin1String("export") || action == QLatin1String("import")) {
        if (arguments.size() != 2)
            return CommandLine::fail(
                QStringLiteral("archive %1: one folder is needed").arg(action));
        return action == QLatin1String("export") ? exportArchive(arguments[1])
                                                 : importArchive(arguments[1]);
    }
    if (action != QLatin1String("list"))
        return CommandLine::fail(
            QStringLiteral("archive: the actions are \"list\", \"export\" and \"import\""));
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

QString details() {
    return QStringLiteral(
        "Exit codes:\n"
        "  0\n      done\n"
        "  1\n      bad arguments, an archive or folder that cannot be read, or a "
        "file that cannot be written\n\n");
}

const CommandRegistration registration{
    Command{"archive", "list [--json] | export DIR | import DIR",
            "lists the saved translations of the archive in the Documents folder; export writes "
            "them (archive.json, the --json form) with their pictures into DIR; import adds those "
            "of DIR that the archive lacks",
            Command::Needs::Core, &run, &details}};

} // namespace
