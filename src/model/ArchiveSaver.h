#pragma once

#include "model/TranslateJob.h"
#include "model/TranslateJobRecord.h"

#include <QString>

#include <condition_variable>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <thread>
#include <vector>

// Writes new photos' pictures, then encodes and writes the archive, on a thread of its own, so
// that a save never holds the window however long the archive or large the photo. The caller
// hands over copies of the records; only the newest archive matters, so one still waiting is
// replaced by a newer one (its pictures are still written). Each file is replaced atomically and
// the archive is written only after the pictures it names. Used from the main thread.
class ArchiveSaver {
public:
    using Records = std::vector<TranslateJobRecord>;
    struct Pictures {
        std::weak_ptr<TranslateJob> job;
        TranslateJob::PicturesToWrite files;
    };
    struct Save {
        QString archivePath;
        Records records;
        std::vector<Pictures> pictures;
    };
    // Told on the main thread, in this order: how each job's pictures ended, then each failed
    // write with the folder it was meant for and the reason.
    using PicturesReporter =
        std::function<void(const std::weak_ptr<TranslateJob>& job, const QUuid& uid, bool written)>;
    using FailureReporter = std::function<void(const QString& folder, const QString& reason)>;

    ArchiveSaver(PicturesReporter picturesReporter, FailureReporter failureReporter);
    // Finishes the writes handed over first.
    ~ArchiveSaver();
    ArchiveSaver(const ArchiveSaver&) = delete;
    ArchiveSaver& operator=(const ArchiveSaver&) = delete;

    void save(Save save);
    // Blocks until every write handed over has ended and reports how they ended now. False when
    // one of the writes since the last wait failed.
    bool waitUntilSaved();

    // The archive's bytes for these records.
    static QByteArray encode(const Records& records);

    // Called on the writer's thread before each save, so that tests can hold the writer.
    void setBeforeWriteHook(std::function<void()> hook);

private:
    struct PicturesOutcome {
        std::weak_ptr<TranslateJob> job;
        QUuid uid;
        bool written = false;
    };
    struct Failure {
        QString folder;
        QString reason;
    };
    struct Shared {
        std::mutex mutex;
        std::condition_variable changed;
        std::optional<Save> waiting;
        bool writing = false;
        bool stopping = false;
        bool failedSinceWait = false;
        std::vector<PicturesOutcome> outcomes;
        std::vector<Failure> failures;
        PicturesReporter picturesReporter;
        FailureReporter failureReporter;
        std::function<void()> beforeWrite;
    };

    static void run(const std::shared_ptr<Shared>& shared);
    static void write(Save& save, std::vector<PicturesOutcome>* outcomes,
                      std::vector<Failure>* failures);
    static void deliver(const std::shared_ptr<Shared>& shared);

    std::shared_ptr<Shared> m_shared;
    std::thread m_thread;
};
