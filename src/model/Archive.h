#pragma once

#include "model/TranslateJob.h"
#include "model/TranslateJobRecord.h"
#include "platform/KeptAside.h"

#include <QByteArray>
#include <QObject>
#include <QString>

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <vector>

class ArchiveSaver;

// The archive: every saved job, oldest first, kept in the keyed archive "memories.plist" in the
// Documents folder under the key "Memories", with each photo job's pictures in Documents/Memories.
// Main thread only.
class Archive : public QObject {
    Q_OBJECT
public:
    using Jobs = std::vector<std::shared_ptr<TranslateJob>>;

    // Loads the archive of the Documents folder.
    explicit Archive(QObject* parent = nullptr);
    // Waits for the saves handed over and lets go of the jobs.
    ~Archive() override;
    static QString persistPath();
    // The file found unreadable at start and kept aside, if there was one.
    const std::optional<UnreadableFile>& unreadableFile() const { return m_unreadableFile; }

    // The jobs of an archive's bytes; none, with `error` set, when they are no readable archive.
    static std::optional<Jobs> decodeJobs(const QByteArray& data, QString* error = nullptr);
    // The jobs of an archive file, read without changing anything: an empty list when the file is
    // missing, none (with `error`) when it cannot be read.
    static std::optional<Jobs> readJobs(const QString& path, QString* error = nullptr);

    // The same walk without making jobs: each record, in order and checked as for the jobs, is
    // handed to `visit` as soon as it is read (`visit` may take its fields). False, with `error`,
    // when the archive is unreadable; the records before the fault have been visited then.
    using RecordVisitor = std::function<void(TranslateJob::Record& record)>;
    // `data` is taken so that an XML archive's text can go once it is converted.
    static bool decodeRecords(QByteArray data, const RecordVisitor& visit,
                              QString* error = nullptr);
    static bool readRecords(const QString& path, const RecordVisitor& visit,
                            QString* error = nullptr);
    static QByteArray encodeJobs(const Jobs& jobs);

    // Called on the background writer's thread before each write, so that tests can hold it.
    void setBeforeWriteHook(std::function<void()> hook);

    const Jobs& jobs() const { return m_jobs; }
    void setJobs(Jobs jobs) { m_jobs = std::move(jobs); }

    void addJob(std::shared_ptr<TranslateJob> job, bool persist);
    // Deletes that very job object; a warning when it is not in the list.
    void deleteJob(const TranslateJob* job, bool persist);
    // The job's picture files go when the last holder of the job lets go of it.
    void deleteJobAtIndex(std::uint32_t index, bool persist);
    // Says that the job, changed in place (its texts or status), is to be shown anew.
    void announceJobChange(const TranslateJob* job);
    // Deletes every job's pictures, empties the list and saves.
    void clearAndPersist();
    // Hands the pictures of new photo jobs and a copy of the records to a background writer,
    // which writes the pictures, then replaces the archive file atomically, so that the caller is
    // not held however long the archive or large the photo. A failure is reported (below) and
    // leaves the jobs in memory as they are (a photo whose pictures could not be written stays in
    // memory for the next save); false at once for those known before writing (the folder's lock,
    // an unreadable archive in the way).
    bool persist();
    // Blocks until the saves handed over are on disk, reporting their failures now; false when one
    // failed. Destruction waits too.
    bool waitUntilSaved();

signals:
    void jobAdded(int index);
    void jobRemoved(int index);
    void jobChanged(int index);
    // Every job went at once.
    void jobsCleared();
    // A save failed, with the folder it was meant for and the reason; also logged.
    void saveFailed(const QString& folder, const QString& reason);

private:
    static std::vector<TranslateJobRecord> records(const Jobs& jobs);
    void load();
    bool keepUnreadableArchiveAside(QString* asideName);
    void reportSaveFailure(const QString& folder, const QString& reason);
    static void picturesWritten(const std::weak_ptr<TranslateJob>& job, const QUuid& uid,
                                bool written);

    Jobs m_jobs;
    std::unique_ptr<ArchiveSaver> m_saver;
    // An unreadable archive that could not be moved aside: never overwrite it.
    bool m_unreadableArchiveInPlace = false;
    std::optional<UnreadableFile> m_unreadableFile;
};
