#pragma once

#include <QCoreApplication>
#include <QMetaObject>
#include <QObject>
#include <QPointer>

#include <functional>
#include <memory>

// One worker thread for long image work (recognition, turning a photo), so that the window stays
// responsive: jobs run one after another, never two at once, and each result is handed back on
// the main thread, in the order the jobs were queued.
class EngineQueue {
public:
    EngineQueue() = delete;

    // Runs `work` on the worker thread, then `done` with its result on the main thread. When
    // `context` is gone by then, the result is dropped.
    template <typename Result>
    static void run(QObject* context, std::function<Result()> work,
                    std::function<void(Result)> done) {
        QPointer<QObject> receiver(context);
        post([receiver, work = std::move(work), done = std::move(done)]() mutable {
            auto result = std::make_shared<Result>(work());
            // Whether the receiver still exists is asked on the main thread, where it lives.
            QCoreApplication* application = QCoreApplication::instance();
            if (!application)
                return;
            QMetaObject::invokeMethod(
                application,
                [receiver, result, done = std::move(done)]() mutable {
                    if (receiver)
                        done(std::move(*result));
                },
                Qt::QueuedConnection);
        });
    }

    // Waits until every queued job has run (their results may still be on their way).
    static void waitForDone();

private:
    static void post(std::function<void()> job);
};
