/*
 * Keeps the list of jobs in memory and saves it to memories.plist. Construction reads the file
 * into jobs, or sets an unreadable one aside and starts empty; from then on the list in memory
 * leads, and persist() hands a snapshot of it to the ArchiveSaver, whose results come back through
 * picturesWritten() and reportSaveFailure(). The folder's lock comes before any cleanup or save.
 * Both job and record readers go through decodeRecords(), so they apply the same check for
 * repeated picture ids.
 */
#include "model/Archive.h"

#include "model/ArchiveSaver.h"
#include "model/TranslateJobKeys.h"
#include "platform/DocumentsLock.h"
#include "platform/KeptAside.h"
#include "platform/Log.h"
#include "platform/Paths.h"
#include "platform/RegularFile.h"
#include "storage/PropertyList.h"

#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QRegularExpression>
#include <QSet>

#include <algorithm>
#include <sys/stat.h>

namespace {

// A save killed midway leaves its temporary file behind ("memories.plist.Ab12Cd"). Called only
// while this process holds the folder's lock: then no other instance can still be writing one.
void removeStaleSaveFiles() {
    // The anchors and the six-character suffix keep the real files out: "settings.plist.Ab12Cd"
    // matches, "settings.plist" does not.
    static const QRegularExpression temporary(
        QStringLiteral("^(memories|settings|reminder)\\.plist\\.[A-Za-z0-9]{6}$"));
    const QDir documents(Paths::documentsDirectory());
    // The listing is complete before the loop starts, so removing files does not disturb it. Links
    // are left alone even when their name matches.
    for (const QFileInfo& entry : documents.entryInfoList(QDir::Files | QDir::Hidden)) {
        if (temporary.match(entry.fileName()).hasMatch() && !entry.isSymLink())
            QFile::remove(entry.filePath());
    }
}

} // namespace

QString Archive::persistPath() {
    return QDir(Paths::documentsDirectory()).filePath(QStringLiteral("memories.plist"));
}

// The failure callback captures this object, so the saver must end before the archive does; the
// destructor sees to that. Nobody can be connected to the signals yet, which is why load() leaves
// its finding in m_unreadableFile instead of emitting it.
Archive::Archive(QObject* parent)
    : QObject(parent),
      m_saver(std::make_unique<ArchiveSaver>(&Archive::picturesWritten,
                                             [this](const QString& folder, const QString& reason) {
                                                 reportSaveFailure(folder, reason);
                                             })) {
    load();
}

Archive::~Archive() {
    // The writer's last reports reach a whole object.
    m_saver.reset();
}

void Archive::setBeforeWriteHook(std::function<void()> hook) {
    m_saver->setBeforeWriteHook(std::move(hook));
}

// Records are visited while the archive is still being decoded, so a false result can follow some
// visits; callers that need all or nothing must drop what they gathered, as decodeJobs() does.
bool Archive::decodeRecords(QByteArray data, const RecordVisitor& visit, QString* error) {
    std::unique_ptr<KeyedUnarchiver> coder = KeyedUnarchiver::open(std::move(data), error);
    if (!coder)
        return false;
    // Ids met so far in this archive. With ids A, B, A the third record is logged as record 3 and
    // visited without an id; records that have no id are not compared.
    QSet<QUuid> pictureIds;
    std::size_t count = 0;
    const bool found = coder->decodeArrayOfObjects(
        TranslateJobKeys::memories, "TranslateJob",
        [&visit, &pictureIds, &count](KeyedUnarchiver& coder) {
            TranslateJobRecord record = TranslateJobRecord::decode(coder);
            ++count;
            // Two records naming the same pictures would delete each other's files: the first
            // keeps them.
            if (record.uid && pictureIds.contains(*record.uid)) {
                Log::print("Warning: archive record %zu names the pictures of an earlier record; "
                           "it is kept without pictures\n",
                           count);
                record.uid.reset();
            } else if (record.uid) {
                pictureIds.insert(*record.uid);
            }
            visit(record);
        });
    // A decoding fault is reported ahead of a missing list, since it says more about what went
    // wrong.
    if (coder->failed() || !found) {
        if (error)
            *error = coder->failed() ? coder->error()
                                     : QStringLiteral("the archive holds no \"Memories\" list");
        return false;
    }
    return true;
}

// A missing file counts as success with no visits, which makes a first start an empty archive
// rather than an unreadable one.
bool Archive::readRecords(const QString& path, const RecordVisitor& visit, QString* error) {
    QByteArray contents;
    switch (RegularFile::read(path, PropertyList::maximumFileSize, &contents, error)) {
    case RegularFile::Result::Missing:
        return true;
    case RegularFile::Result::Refused:
        return false;
    case RegularFile::Result::Read:
        break;
    }
    return decodeRecords(std::move(contents), visit, error);
}

namespace {

// A visitor that makes each record into a job at the end of `jobs`.
Archive::RecordVisitor appendingTo(Archive::Jobs& jobs) {
    // Holds `jobs` by reference, so the visitor must not outlive that vector. The record is moved
    // from, as visitors may do.
    return [&jobs](TranslateJob::Record& record) {
        jobs.push_back(TranslateJob::fromRecord(std::move(record)));
    };
}

} // namespace

// On failure the jobs made before the fault are dropped with the local list: the caller gets
// either the whole archive or none, and none is distinct from an empty list.
std::optional<Archive::Jobs> Archive::decodeJobs(const QByteArray& data, QString* error) {
    Jobs jobs;
    if (!decodeRecords(data, appendingTo(jobs), error))
        return std::nullopt;
    return jobs;
}

std::optional<Archive::Jobs> Archive::readJobs(const QString& path, QString* error) {
    Jobs jobs;
    if (!readRecords(path, appendingTo(jobs), error))
        return std::nullopt;
    return jobs;
}

QByteArray Archive::encodeJobs(const Jobs& jobs) {
    return ArchiveSaver::encode(records(jobs));
}

// One record per job, in list order and held by value, so that the writer can encode them without
// going back to the jobs.
std::vector<TranslateJobRecord> Archive::records(const Jobs& jobs) {
    std::vector<TranslateJobRecord> records;
    records.reserve(jobs.size());
    for (const auto& job : jobs)
        records.push_back(job->record());
    return records;
}

void Archive::load() {
    // Reading goes ahead without the lock; only the steps that delete files depend on it.
    const bool locked = QFileInfo(Paths::documentsDirectory()).isDir() && DocumentsLock::acquire();
    if (locked)
        removeStaleSaveFiles();
    // Taken before the archive is read, as the age limit for the picture cleanup. Without an
    // archive there is no such limit and every picture would look unnamed, so the cleanup is then
    // skipped.
    struct stat archive {};
    const bool archiveExists = ::stat(QFile::encodeName(persistPath()).constData(), &archive) == 0;
    QString error;
    std::optional<Jobs> jobs = readJobs(persistPath(), &error);
    if (jobs) {
        m_jobs = std::move(*jobs);
        // Pictures of saves killed before their archive was written: what the archive, read
        // whole, does not name and what is older than it, no save will name any more. An archive
        // kept aside as unreadable may name any of them and cannot say which: while one is
        // there, only the temporary files of killed writes go (the person may mend it and put it
        // back, or export it once it reads).
        if (locked && archiveExists) {
            // Ids still in use. Jobs without one have no picture files to protect.
            QSet<QUuid> named;
            for (const auto& job : m_jobs) {
                if (job->uid())
                    named.insert(*job->uid());
            }
            const bool keptAside = KeptAside::anyKeptAside(persistPath());
            if (keptAside)
                Log::print("pictures no saved job names are kept while an archive kept aside as "
                           "unreadable is in the Documents folder\n");
            TranslateJob::removeUnnamedPictureFiles(named, archive.st_mtim,
                                                    keptAside ? TranslateJob::Leftovers::Temporary
                                                              : TranslateJob::Leftovers::All);
        }
        return;
    }
    // Not ours to throw away: keep it under a new name and start empty.
    QString aside;
    const bool keptAside = keepUnreadableArchiveAside(&aside);
    m_unreadableFile = UnreadableFile{persistPath(), error,
                                      keptAside ? std::optional<QString>(aside) : std::nullopt};
    if (keptAside) {
        Log::print("Warning: the archive memories.plist cannot be read (%s); it was kept as %s and "
                   "the archive starts empty\n",
                   qPrintable(error), qPrintable(aside));
    } else {
        // Makes persist() try the move again before it hands over a save, which would otherwise
        // replace the unreadable file.
        m_unreadableArchiveInPlace = true;
        Log::print("Warning: the archive memories.plist cannot be read (%s) nor moved aside; it "
                   "stays as it is and the archive is not saved\n",
                   qPrintable(error));
    }
}

// Writes `asideName` only on success. Used at load and, if that attempt failed, again by
// persist().
bool Archive::keepUnreadableArchiveAside(QString* asideName) {
    const std::optional<QString> name = KeptAside::keepUnreadableFile(persistPath());
    if (!name)
        return false;
    *asideName = *name;
    return true;
}

// The job must not be null, since saving dereferences each entry. It stays in the list even when
// persist() fails at once, in which case saveFailed is emitted before jobAdded. Adding to a list
// of three emits index 3.
void Archive::addJob(std::shared_ptr<TranslateJob> job, bool persist) {
    m_jobs.push_back(std::move(job));
    if (persist)
        this->persist();
    emit jobAdded(int(m_jobs.size()) - 1);
}

void Archive::deleteJob(const TranslateJob* job, bool persist) {
    // Matches by identity: the pointer is compared, not dereferenced.
    const auto found = std::find_if(m_jobs.begin(), m_jobs.end(),
                                    [job](const auto& listed) { return listed.get() == job; });
    if (found == m_jobs.end()) {
        Log::print("Warning: attempting to delete job from list using invalid objectref\n");
        return;
    }
    deleteJobAtIndex(static_cast<std::uint32_t>(found - m_jobs.begin()), persist);
}

// A job that is not in the list is passed over silently, unlike in deleteJob().
void Archive::announceJobChange(const TranslateJob* job) {
    const auto found = std::find_if(m_jobs.begin(), m_jobs.end(),
                                    [job](const auto& listed) { return listed.get() == job; });
    if (found != m_jobs.end())
        emit jobChanged(int(found - m_jobs.begin()));
}

void Archive::deleteJobAtIndex(std::uint32_t index, bool persist) {
    if (index >= m_jobs.size()) {
        Log::print("Warning: attempting to delete job from list using invalid index=%u\n", index);
        return;
    }
    // Must come before the erase, which may release the last reference and destroy the job on the
    // spot. The index emitted below is the place the job had: removing index 1 of three jobs emits
    // 1 when two are left.
    m_jobs[index]->setClearPersistentDataAtDealloc(true);
    m_jobs.erase(m_jobs.begin() + index);
    if (persist)
        this->persist();
    emit jobRemoved(int(index));
}

// Clears each job directly instead of marking it for its destruction, so the pictures do not wait
// for other holders to let go. The save that follows writes an empty list.
void Archive::clearAndPersist() {
    for (const auto& job : m_jobs)
        job->clearPersistentData();
    m_jobs.clear();
    persist();
    emit jobsCleared();
}

bool Archive::persist() {
    // Under the folder's lock: another instance never replaces this one's files.
    QString lockError;
    if (!DocumentsLock::acquire(&lockError)) {
        reportSaveFailure(Paths::documentsDirectory(), lockError);
        return false;
    }
    // The writer replaces whatever stands at the archive's path, so the unreadable file has to be
    // moved first. If it still cannot be, nothing is handed over and the flag stays set for the
    // next attempt.
    if (m_unreadableArchiveInPlace) {
        QString aside;
        if (!keepUnreadableArchiveAside(&aside)) {
            reportSaveFailure(
                Paths::documentsDirectory(),
                QStringLiteral("the unreadable archive memories.plist is in the way"));
            return false;
        }
        m_unreadableArchiveInPlace = false;
        Log::print("Warning: the unreadable archive memories.plist was kept as %s\n",
                   qPrintable(aside));
    }
    // Pictures are taken only after both checks have passed, so an early return leaves them with
    // their jobs.
    ArchiveSaver::Save save;
    save.archivePath = persistPath();
    for (const auto& job : m_jobs) {
        if (std::optional<TranslateJob::PicturesToWrite> files = job->takePicturesToWrite())
            save.pictures.push_back({job, std::move(*files)});
    }
    save.records = records(m_jobs);
    // From here on true means handed over, not written; later failures arrive through saveFailed
    // or waitUntilSaved().
    m_saver->save(std::move(save));
    return true;
}

void Archive::picturesWritten(const std::weak_ptr<TranslateJob>& job, const QUuid& uid,
                              bool written) {
    // The locked pointer keeps the job alive during the call. For a job already gone, a failed
    // write needs no further step here.
    if (const std::shared_ptr<TranslateJob> alive = job.lock()) {
        alive->picturesWritten(uid, written);
        return;
    }
    // Deleted while its pictures were being written: nothing names them any more.
    if (written)
        TranslateJob::removePictureFilesForUid(uid);
}

bool Archive::waitUntilSaved() {
    return m_saver->waitUntilSaved();
}

// Both the immediate failures of persist() and the writer's later ones end here.
void Archive::reportSaveFailure(const QString& folder, const QString& reason) {
    Log::print("Warning: the archive could not be saved in %s (%s); the jobs stay in memory\n",
               qPrintable(folder), qPrintable(reason));
    emit saveFailed(folder, reason);
}
