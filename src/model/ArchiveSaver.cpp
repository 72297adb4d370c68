/*
 * Writes archives and their pictures on one background thread. save() leaves its work in a single
 * waiting slot; run() takes it, writes with the mutex released and stores the results, which
 * deliver() hands to the reporters through the application's event loop, or directly from
 * waitUntilSaved() or the destructor. The saver and its thread share one Shared object, whose
 * mutex guards the slot, flags, hook and result lists, and whose condition wakes both the writer
 * and those waiting for it.
 */
#include "model/ArchiveSaver.h"

#include "model/TranslateJobKeys.h"
#include "storage/PropertyList.h"

#include <QCoreApplication>
#include <QFileInfo>
#include <QMetaObject>

void ArchiveSaver::setBeforeWriteHook(std::function<void()> hook) {
    std::lock_guard lock(m_shared->mutex);
    m_shared->beforeWrite = std::move(hook);
}

ArchiveSaver::ArchiveSaver(PicturesReporter picturesReporter, FailureReporter failureReporter)
    : m_shared(std::make_shared<Shared>()) {
    // Set before the thread exists and not changed afterwards, so deliver() can read them without
    // the mutex.
    m_shared->picturesReporter = std::move(picturesReporter);
    m_shared->failureReporter = std::move(failureReporter);
}

ArchiveSaver::~ArchiveSaver() {
    // The thread starts with the first save; without one there is nothing to finish or report.
    if (!m_thread.joinable())
        return;
    {
        std::lock_guard lock(m_shared->mutex);
        // Does not cancel a waiting save: run() looks at the slot first and leaves only once it is
        // empty.
        m_shared->stopping = true;
    }
    m_shared->changed.notify_all();
    m_thread.join();
    // Told while the reporters can still be told; later queued deliveries find nothing.
    deliver(m_shared);
}

void ArchiveSaver::save(Save save) {
    {
        std::lock_guard lock(m_shared->mutex);
        // At most one save waits. If one with picture P1 is still waiting when one with P2
        // arrives, a single save remains, with P1, P2 and the newer records.
        if (m_shared->waiting) {
            // The older archive is dropped, not its pictures.
            std::vector<Pictures> pictures = std::move(m_shared->waiting->pictures);
            for (Pictures& newer : save.pictures)
                pictures.push_back(std::move(newer));
            save.pictures = std::move(pictures);
        }
        m_shared->waiting = std::move(save);
    }
    m_shared->changed.notify_all();
    // The thread gets its own share of the state and no pointer to the saver. m_thread is used
    // outside the mutex, so calls to save() must not overlap.
    if (!m_thread.joinable())
        m_thread = std::thread([shared = m_shared] { run(shared); });
}

bool ArchiveSaver::waitUntilSaved() {
    bool failed = false;
    {
        std::unique_lock lock(m_shared->mutex);
        // Both conditions are needed: the slot is already empty while its save is being written.
        m_shared->changed.wait(lock, [this] { return !m_shared->waiting && !m_shared->writing; });
        // Covers every save since the last wait, including failures already reported. Reading
        // clears it, so one failure makes one wait return false.
        failed = m_shared->failedSinceWait;
        m_shared->failedSinceWait = false;
    }
    deliver(m_shared);
    return !failed;
}

QByteArray ArchiveSaver::encode(const Records& records) {
    // Points into `records`, which must stay unchanged until encoding is finished.
    std::vector<const KeyedArchivable*> objects;
    objects.reserve(records.size());
    for (const auto& record : records)
        objects.push_back(&record);
    KeyedArchiver coder;
    coder.encodeArray(TranslateJobKeys::memories, objects);
    return coder.finishEncoding();
}

// Pictures go first, so that the archive can be encoded without the ids of those that failed. If
// the pictures of id A fail, the record with A is saved without an id, while the outcome tells the
// job itself.
void ArchiveSaver::write(Save& save, std::vector<PicturesOutcome>* outcomes,
                         std::vector<Failure>* failures) {
    QString pictureError;
    QString pictureFolder;
    for (const Pictures& pictures : save.pictures) {
        QString error;
        const bool written = pictures.files.write(&error);
        outcomes->push_back({pictures.job, pictures.files.uid, written});
        if (written)
            continue;
        // The archive must not name pictures that are not there.
        for (TranslateJobRecord& record : save.records) {
            if (record.uid == pictures.files.uid)
                record.uid.reset();
        }
        // Only the first picture error is kept: three failed photos give one failure, not three.
        if (pictureError.isEmpty()) {
            pictureError = error;
            pictureFolder = QFileInfo(pictures.files.imagePath).path();
        }
    }
    QString error;
    if (!PropertyList::writeData(save.archivePath, encode(save.records), &error))
        failures->push_back({QFileInfo(save.archivePath).path(), error});
    if (!pictureError.isEmpty())
        failures->push_back({pictureFolder, pictureError});
}

void ArchiveSaver::run(const std::shared_ptr<Shared>& shared) {
    for (;;) {
        Save save;
        std::function<void()> beforeWrite;
        {
            std::unique_lock lock(shared->mutex);
            shared->changed.wait(lock, [&] { return shared->waiting || shared->stopping; });
            // Woken with an empty slot, the writer can only have been told to stop.
            if (!shared->waiting)
                return;
            save = std::move(*shared->waiting);
            shared->waiting.reset();
            // Set in the same locked step that empties the slot, so a waiter never sees both clear
            // while a save is in hand.
            shared->writing = true;
            // Copied under the mutex but called outside it, so a hook that blocks holds up the
            // writing and not save().
            beforeWrite = shared->beforeWrite;
        }
        if (beforeWrite)
            beforeWrite();
        std::vector<PicturesOutcome> outcomes;
        std::vector<Failure> failures;
        write(save, &outcomes, &failures);
        // The copies are let go here, off the main thread, as their encoding was done.
        save = Save();
        const bool deliverNow = !outcomes.empty() || !failures.empty();
        {
            std::lock_guard lock(shared->mutex);
            // Cleared together with storing the results, so a waiter that sees the writing done
            // also finds its outcomes and failures.
            shared->writing = false;
            shared->failedSinceWait |= !failures.empty();
            for (PicturesOutcome& outcome : outcomes)
                shared->outcomes.push_back(std::move(outcome));
            for (Failure& failure : failures)
                shared->failures.push_back(std::move(failure));
        }
        shared->changed.notify_all();
        // Told through the main thread's event loop, if there is one.
        if (deliverNow && QCoreApplication::instance()) {
            // The weak pointer lets a delivery that runs after the saver has gone do nothing.
            QMetaObject::invokeMethod(
                QCoreApplication::instance(),
                [weak = std::weak_ptr<Shared>(shared)] {
                    if (const auto alive = weak.lock())
                        deliver(alive);
                },
                Qt::QueuedConnection);
        }
    }
}

void ArchiveSaver::deliver(const std::shared_ptr<Shared>& shared) {
    std::vector<PicturesOutcome> outcomes;
    std::vector<Failure> failures;
    {
        std::lock_guard lock(shared->mutex);
        // Swapping empties the shared lists, so each result is told once, whichever delivery comes
        // first. The reporters then run without the mutex and may call save() themselves.
        outcomes.swap(shared->outcomes);
        failures.swap(shared->failures);
    }
    // Outcomes go before failures, so the jobs know the fate of their pictures by the time a
    // failure is announced.
    for (const PicturesOutcome& outcome : outcomes) {
        if (shared->picturesReporter)
            shared->picturesReporter(outcome.job, outcome.uid, outcome.written);
    }
    for (const Failure& failure : failures) {
        if (shared->failureReporter)
            shared->failureReporter(failure.folder, failure.reason);
    }
}
