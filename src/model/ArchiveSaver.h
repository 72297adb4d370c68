#pragma once

#include "model/TranslateJobRecord.h"

#include <QString>

#include <condition_variable>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <thread>
#include <vector>

// Encodes and writes the archive on a thread of its own, so that a save never holds the window
// however long the archive. The caller hands over copies of the records; only the newest state
// matters, so a copy still waiting is replaced by a newer one. Each write replaces the file
// atomically. Used from the main thread.
class ArchiveSaver {
public:
    using Records = std::vector<TranslateJobRecord>;
    // Told on the main thread of a write that failed: the folder and the reason.
    using FailureReporter = std::function<void(const QString& folder, const QString& reason)>;

    explicit ArchiveSaver(FailureReporter reporter);
    // Finishes the writes handed over first.
    ~ArchiveSaver();
    ArchiveSaver(const ArchiveSaver&) = delete;
    ArchiveSaver& operator=(const ArchiveSaver&) = delete;

    // Writes `records` as the archive at `path`, in the background.
    void save(const QString& path, Records records);
    // Blocks until every write handed over has ended and reports their failures now. False when
    // one of the writes since the last wait failed.
    bool waitUntilSaved();

    // The archive's bytes for these records.
    static QByteArray encode(const Records& records);

    // Called on the writer's thread before each write, so that tests can hold the writer.
    static void setBeforeWriteHookForTesting(std::function<void()> hook);

private:
    struct Failure {
        QString folder;
        QString reason;
    };
    struct Shared {
        std::mutex mutex;
        std::condition_variable changed;
        std::optional<std::pair<QString, Records>> waiting;
        bool writing = false;
        bool stopping = false;
        bool failedSinceWait = false;
        std::vector<Failure> failures;
        FailureReporter reporter;
    };

    static void run(const std::shared_ptr<Shared>& shared);
    static void deliverFailures(const std::shared_ptr<Shared>& shared);

    std::shared_ptr<Shared> m_shared;
    std::thread m_thread;
};
