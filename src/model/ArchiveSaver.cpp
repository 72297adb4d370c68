#include "model/ArchiveSaver.h"

#include "model/TranslateJobKeys.h"
#include "platform/PropertyList.h"

#include <QCoreApplication>
#include <QFileInfo>
#include <QMetaObject>

namespace {

std::mutex hookMutex;
std::function<void()> hookForTesting;

std::function<void()> beforeWriteHook() {
    std::lock_guard lock(hookMutex);
    return hookForTesting;
}

} // namespace

void ArchiveSaver::setBeforeWriteHookForTesting(std::function<void()> hook) {
    std::lock_guard lock(hookMutex);
    hookForTesting = std::move(hook);
}

ArchiveSaver::ArchiveSaver(FailureReporter reporter) : m_shared(std::make_shared<Shared>()) {
    m_shared->reporter = std::move(reporter);
}

ArchiveSaver::~ArchiveSaver() {
    if (!m_thread.joinable())
        return;
    {
        std::lock_guard lock(m_shared->mutex);
        m_shared->stopping = true;
    }
    m_shared->changed.notify_all();
    m_thread.join();
    // Reported while the reporter can still be told; later queued deliveries find nothing.
    deliverFailures(m_shared);
}

void ArchiveSaver::save(const QString& path, Records records) {
    {
        std::lock_guard lock(m_shared->mutex);
        m_shared->waiting.emplace(path, std::move(records));
    }
    m_shared->changed.notify_all();
    if (!m_thread.joinable())
        m_thread = std::thread([shared = m_shared] { run(shared); });
}

bool ArchiveSaver::waitUntilSaved() {
    bool failed = false;
    {
        std::unique_lock lock(m_shared->mutex);
        m_shared->changed.wait(lock, [this] { return !m_shared->waiting && !m_shared->writing; });
        failed = m_shared->failedSinceWait;
        m_shared->failedSinceWait = false;
    }
    deliverFailures(m_shared);
    return !failed;
}

QByteArray ArchiveSaver::encode(const Records& records) {
    std::vector<const KeyedArchivable*> objects;
    objects.reserve(records.size());
    for (const auto& record : records)
        objects.push_back(&record);
    KeyedArchiver coder;
    coder.encodeArray(TranslateJobKeys::memories, objects);
    return coder.finishEncoding();
}

void ArchiveSaver::run(const std::shared_ptr<Shared>& shared) {
    for (;;) {
        std::pair<QString, Records> job;
        {
            std::unique_lock lock(shared->mutex);
            shared->changed.wait(lock, [&] { return shared->waiting || shared->stopping; });
            if (!shared->waiting)
                return;
            job = std::move(*shared->waiting);
            shared->waiting.reset();
            shared->writing = true;
        }
        if (const std::function<void()> hook = beforeWriteHook())
            hook();
        QString error;
        const bool written = PropertyList::writeData(job.first, encode(job.second), &error);
        // The copies are let go here, off the main thread, as their encoding was done.
        job.second = Records();
        bool deliver = false;
        {
            std::lock_guard lock(shared->mutex);
            shared->writing = false;
            if (!written) {
                shared->failedSinceWait = true;
                shared->failures.push_back({QFileInfo(job.first).path(), error});
                deliver = true;
            }
        }
        shared->changed.notify_all();
        // The person learns of it through the main thread's event loop, if there is one.
        if (deliver && QCoreApplication::instance()) {
            QMetaObject::invokeMethod(
                QCoreApplication::instance(),
                [weak = std::weak_ptr<Shared>(shared)] {
                    if (const auto alive = weak.lock())
                        deliverFailures(alive);
                },
                Qt::QueuedConnection);
        }
    }
}

void ArchiveSaver::deliverFailures(const std::shared_ptr<Shared>& shared) {
    std::vector<Failure> failures;
    {
        std::lock_guard lock(shared->mutex);
        failures.swap(shared->failures);
    }
    for (const Failure& failure : failures) {
        if (shared->reporter)
            shared->reporter(failure.folder, failure.reason);
    }
}
