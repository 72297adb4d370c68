// The engine's worker thread: one job at a time, off the main thread, results back on the main
// thread in order, none for a receiver that has gone.

#include "ocr/EngineQueue.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QThread>

#include <gtest/gtest.h>

#include <atomic>
#include <vector>

namespace {

// Results arrive through the main thread's event loop, so waiting has to keep that loop running
// instead of sleeping. It gives up after ten seconds and returns the condition's last state, so a
// lost result fails the test rather than hanging it.
bool waitUntil(const std::function<bool()>& condition) {
    QElapsedTimer timer;
    timer.start();
    while (!condition() && timer.elapsed() < 10000)
        QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
    return condition();
}

TEST(EngineQueue, OneJobAtATimeOffTheMainThreadResultsInOrderOnIt) {
    QObject receiver;
    std::atomic<int> running = 0;
    std::atomic<int> mostAtOnce = 0;
    std::atomic<bool> workOnMain = false;
    std::vector<int> delivered;
    bool deliveredOffMain = false;
    for (int job = 0; job < 5; ++job) {
        EngineQueue::run<int>(
            &receiver,
            [&, job] {
                const int now = ++running;
                mostAtOnce = std::max(mostAtOnce.load(), now);
                workOnMain = workOnMain || QThread::currentThread() == qApp->thread();
                // Holds each job long enough that a second worker, if there were one, would
                // overlap it and raise mostAtOnce above 1.
                QThread::msleep(5);
                --running;
                return job * 10;
            },
            [&](int result) {
                deliveredOffMain = deliveredOffMain || QThread::currentThread() != qApp->thread();
                delivered.push_back(result);
            });
    }
    ASSERT_TRUE(waitUntil([&] { return delivered.size() == 5; }));
    EXPECT_EQ(delivered, (std::vector<int>{0, 10, 20, 30, 40}));
    EXPECT_EQ(mostAtOnce, 1);
    EXPECT_FALSE(workOnMain);
    EXPECT_FALSE(deliveredOffMain);
}

TEST(EngineQueue, AResultForAReceiverThatHasGoneIsDropped) {
    auto* receiver = new QObject;
    bool called = false;
    std::atomic<bool> release = false;
    EngineQueue::run<int>(
        receiver,
        [&release] {
            // Keeps the job busy until the receiver has been deleted, so its result is certain to
            // come too late.
            while (!release)
                QThread::msleep(1);
            return 1;
        },
        [&called](int) { called = true; });
    delete receiver;
    release = true;
    // The job reads the local variable release, so it has to finish before this function returns.
    // The events are processed only afterwards, when a delivery made by mistake would already be
    // waiting.
    EngineQueue::waitForDone();
    QCoreApplication::processEvents();
    QCoreApplication::processEvents();
    EXPECT_FALSE(called);
}

} // namespace
