#include "ocr/EngineQueue.h"

#include <QCoreApplication>
#include <QThreadPool>

namespace {

QThreadPool& pool() {
    // One thread: the jobs use the OCR engine, which is not to be used by two threads at once.
    static QThreadPool* s_pool = [] {
        auto* created = new QThreadPool;
        created->setMaxThreadCount(1);
        created->setExpiryTimeout(-1);
        // A job still running when the event loop ends finishes before the engine is ended and
        // the process goes.
        if (QCoreApplication* application = QCoreApplication::instance())
            QObject::connect(application, &QCoreApplication::aboutToQuit, application,
                             [created] { created->waitForDone(); });
        return created;
    }();
    return *s_pool;
}

} // namespace

void EngineQueue::post(std::function<void()> job) {
    pool().start(std::move(job));
}

void EngineQueue::waitForDone() {
    pool().waitForDone();
}
