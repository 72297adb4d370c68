/*
 * Checks the delayed calls of RunLoop against a real Qt event loop: when they run, how they are
 * cancelled and how long they keep objects alive. Each test schedules lambdas that record into its
 * local variables, then turns the loop itself with turnUntil() or turnOnce(), since nothing else
 * runs it. Because the lambdas refer to locals, a call must have run or been cancelled before its
 * test returns.
 */
#include "platform/RunLoop.h"

#include <QCoreApplication>
#include <QDeadlineTimer>
#include <QObject>

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

namespace {

// Qt allows one application object per process, so the tests share this one. It keeps referring to
// argc and argv, which is why they are static too.
QCoreApplication& application() {
    static int argc = 1;
    static char name[] = "run_loop_test";
    static char* argv[] = {name, nullptr};
    static QCoreApplication app(argc, argv);
    return app;
}

// Turns the loop until `done` holds or a generous bound passes.
template <typename Condition> bool turnUntil(Condition done) {
    // The bound of 10 seconds makes a lost call fail the test instead of hanging it. The condition
    // is asked once more at the end, so one met during the last pass still counts.
    QDeadlineTimer deadline(10000);
    while (!done() && !deadline.hasExpired())
        QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
    return done();
}

void turnOnce() {
    QCoreApplication::sendPostedEvents();
    QCoreApplication::processEvents();
}

// The addresses of the two members serve as keys for scheduling and cancelling; their values are
// not read.
class RunLoopTest : public ::testing::Test {
protected:
    void SetUp() override { application(); }
    int target = 0;
    int argument = 0;
};

TEST_F(RunLoopTest, RunsOnceOnALaterTurnAndNotBefore) {
    int calls = 0;
    RunLoop::perform(&target, "tick", nullptr, 0, [&] { ++calls; });
    EXPECT_EQ(calls, 0);
    EXPECT_TRUE(RunLoop::isPending(&target, "tick", nullptr));
    ASSERT_TRUE(turnUntil([&] { return calls > 0; }));
    // One more turn gives a wrongly repeated call the chance to show up in the count.
    turnOnce();
    EXPECT_EQ(calls, 1);
    EXPECT_FALSE(RunLoop::isPending(&target, "tick", nullptr));
}

TEST_F(RunLoopTest, ShorterDelaysRunFirst) {
    std::vector<std::string> order;
    // The longer delay is scheduled first, so plain first-in, first-out order would fail.
    RunLoop::perform(&target, "late", nullptr, 0.15, [&] { order.push_back("late"); });
    RunLoop::perform(&target, "soon", nullptr, 0.01, [&] { order.push_back("soon"); });
    ASSERT_TRUE(turnUntil([&] { return order.size() == 2; }));
    EXPECT_EQ(order, (std::vector<std::string>{"soon", "late"}));
}

TEST_F(RunLoopTest, CancelMatchesTargetOperationAndArgument) {
    int other = 0;
    std::vector<std::string> ran;
    // Two calls share all three keys, and the others differ from them in exactly one key each. One
    // cancel must drop both twins and leave the other three.
    RunLoop::perform(&target, "op", &argument, 0.01, [&] { ran.push_back("same"); });
    RunLoop::perform(&target, "op", &argument, 0.01, [&] { ran.push_back("same again"); });
    RunLoop::perform(&target, "op", &other, 0.01, [&] { ran.push_back("other argument"); });
    RunLoop::perform(&target, "other", &argument, 0.01, [&] { ran.push_back("other operation"); });
    RunLoop::perform(&other, "op", &argument, 0.01, [&] { ran.push_back("other target"); });
    RunLoop::cancel(&target, "op", &argument);
    EXPECT_FALSE(RunLoop::isPending(&target, "op", &argument));
    ASSERT_TRUE(turnUntil([&] { return ran.size() == 3; }));
    turnOnce();
    // Sorted because the order of calls with equal delays is not what is tested here.
    std::sort(ran.begin(), ran.end());
    EXPECT_EQ(ran, (std::vector<std::string>{"other argument", "other operation", "other target"}));
}

TEST_F(RunLoopTest, CancelAllDropsEveryCallOfTheTarget) {
    int calls = 0;
    RunLoop::perform(&target, "a", nullptr, 0, [&] { ++calls; });
    RunLoop::perform(&target, "b", &argument, 0, [&] { ++calls; });
    RunLoop::cancelAll(&target);
    bool marker = false;
    // Proves an absence: the marker has another target and a longer delay, so once it has run the
    // cancelled calls would have had their turn.
    RunLoop::perform(&argument, "marker", nullptr, 0.02, [&] { marker = true; });
    ASSERT_TRUE(turnUntil([&] { return marker; }));
    EXPECT_EQ(calls, 0);
}

TEST_F(RunLoopTest, KeepsTargetAndArgumentAliveUntilTheCallHasRun) {
    auto held = std::make_shared<int>(7);
    std::weak_ptr<int> watch = held;
    int seen = 0;
    // The lambda takes a raw pointer on purpose. A captured shared_ptr would keep the object alive
    // by itself and hide whether the list in the last argument does.
    RunLoop::perform(held.get(), "use", nullptr, 0, [&seen, raw = held.get()] { seen = *raw; },
                     {held});
    held.reset();
    EXPECT_FALSE(watch.expired());
    ASSERT_TRUE(turnUntil([&] { return seen == 7; }));
    EXPECT_TRUE(watch.expired());
}

TEST_F(RunLoopTest, CancellingReleasesWhatWasKeptAlive) {
    auto held = std::make_shared<int>(1);
    std::weak_ptr<int> watch = held;
    RunLoop::perform(held.get(), "use", nullptr, 5, [] {}, {held});
    held.reset();
    EXPECT_FALSE(watch.expired());
    // The temporary from lock() keeps the object alive through the cancel and dies at the end of
    // the statement, so the next check sees only what RunLoop still holds.
    RunLoop::cancel(watch.lock().get(), "use", nullptr);
    EXPECT_TRUE(watch.expired());
}

TEST_F(RunLoopTest, ACallOnADestroyedObjectIsDropped) {
    auto* object = new QObject();
    int calls = 0;
    RunLoop::performOn(object, "poke", nullptr, 0, [&] { ++calls; });
    // No cancel is made: deleting the object must be enough to drop its call.
    delete object;
    EXPECT_FALSE(RunLoop::isPending(object, "poke", nullptr));
    bool marker = false;
    RunLoop::perform(&target, "marker", nullptr, 0.02, [&] { marker = true; });
    ASSERT_TRUE(turnUntil([&] { return marker; }));
    EXPECT_EQ(calls, 0);
}

TEST_F(RunLoopTest, ACallMayScheduleAndCancelOthers) {
    std::vector<std::string> ran;
    RunLoop::perform(&target, "victim", nullptr, 0.2, [&] { ran.push_back("victim"); });
    RunLoop::perform(&target, "first", nullptr, 0, [&] {
        ran.push_back("first");
        // Both changes are made while the loop is in the middle of a call, so its list of calls
        // must bear being altered from within one.
        RunLoop::cancel(&target, "victim", nullptr);
        RunLoop::perform(&target, "second", nullptr, 0, [&] { ran.push_back("second"); });
    });
    ASSERT_TRUE(turnUntil([&] { return ran.size() == 2; }));
    EXPECT_EQ(ran, (std::vector<std::string>{"first", "second"}));
    // The wait above can end before the victim's delay is over, so its absence from `ran` alone
    // would not prove the cancel.
    EXPECT_FALSE(RunLoop::isPending(&target, "victim", nullptr));
}

TEST_F(RunLoopTest, AHugeDelayStaysPending) {
    int calls = 0;
    // Far beyond what a 32-bit integer holds: a delay that wrapped round in conversion could fire
    // at once.
    RunLoop::perform(&target, "never", nullptr, 1e12, [&] { ++calls; });
    turnOnce();
    EXPECT_TRUE(RunLoop::isPending(&target, "never", nullptr));
    // The lambda refers to the local `calls`, so it must not outlive the test.
    RunLoop::cancelAll(&target);
    EXPECT_EQ(calls, 0);
}

TEST_F(RunLoopTest, ReleaseLaterKeepsTheObjectUntilTheTurnEnds) {
    auto object = std::make_shared<std::string>("screen");
    std::weak_ptr<std::string> watch = object;
    RunLoop::releaseLater(object);
    // From here on only RunLoop can be holding the string; one turn must let it go.
    object.reset();
    EXPECT_FALSE(watch.expired());
    turnOnce();
    EXPECT_TRUE(watch.expired());
}

} // namespace
