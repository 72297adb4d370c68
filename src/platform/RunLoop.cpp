/*
 * Keeps a registry of delayed calls, each driven by its own single-shot timer. perform and
 * performOn both go through schedule, which adds an entry; the entry leaves either through fire,
 * when its timer runs out, or through removeWhere, when it is cancelled. Both paths take the entry
 * out of the list before running or releasing what it holds, because that code may come back here
 * and change the list. The registry has no lock, so everything must stay on one thread.
 */
#include "platform/RunLoop.h"

#include <QCoreApplication>
#include <QObject>
#include <QPointer>
#include <QTimer>

#include <algorithm>
#include <limits>
#include <list>

namespace {

// Target and argument serve only as addresses to compare and are never dereferenced; keepAlive is
// what holds the objects themselves.
struct PendingCall {
    const void* target;
    std::string operation;
    const void* argument;
    QTimer* timer;
    std::function<void()> call;
    RunLoop::KeepAlive keepAlive;
};

std::list<PendingCall>& pendingCalls() {
    static std::list<PendingCall> calls;
    return calls;
}

bool matches(const PendingCall& pending, const void* target, std::string_view operation,
             const void* argument) {
    return pending.target == target && pending.operation == operation &&
           pending.argument == argument;
}

// Finds the entry by its timer, since several entries may share the same target, operation and
// argument.
void fire(QTimer* timer) {
    auto& calls = pendingCalls();
    const auto found =
        std::find_if(calls.begin(), calls.end(),
                     [timer](const PendingCall& pending) { return pending.timer == timer; });
    if (found == calls.end())
        return;
    // Take the call out first: it may schedule or cancel others.
    std::function<void()> call = std::move(found->call);
    // Held in a local so that the target and argument outlive the call below, even if it drops the
    // last other reference to them.
    RunLoop::KeepAlive keepAlive = std::move(found->keepAlive);
    calls.erase(found);
    // Deferred, because this runs inside the timer's own timeout signal.
    timer->deleteLater();
    call();
}

void schedule(QObject* context, const void* target, std::string_view operation,
              const void* argument, double delaySeconds, std::function<void()> call,
              RunLoop::KeepAlive keepAlive) {
    auto* timer = new QTimer();
    timer->setSingleShot(true);
    timer->setTimerType(Qt::PreciseTimer);
    // QTimer counts in int milliseconds: a longer delay waits about 24 days, which is "never" here.
    const double wanted = delaySeconds > 0 ? delaySeconds * 1000.0 + 0.5 : 0.0;
    const int milliseconds = wanted >= static_cast<double>(std::numeric_limits<int>::max())
                                 ? std::numeric_limits<int>::max()
                                 : static_cast<int>(wanted);
    timer->setInterval(milliseconds);
    QObject::connect(timer, &QTimer::timeout, timer, [timer] { fire(timer); });
    // The timer is the receiver, so this connection ends with it. Destruction of the context
    // cancels all calls of the target, including those made through perform with the same address.
    if (context) {
        QObject::connect(context, &QObject::destroyed, timer,
                         [target] { RunLoop::cancelAll(target); });
    }
    pendingCalls().push_back(PendingCall{target, std::string(operation), argument, timer,
                                         std::move(call), std::move(keepAlive)});
    timer->start();
}

// Moves the matching entries to a local list first. Releasing a kept object during the walk could
// run a destructor that cancels other calls and erases the entry the iterator stands on.
void removeWhere(const std::function<bool(const PendingCall&)>& predicate) {
    auto& calls = pendingCalls();
    std::vector<PendingCall> removed;
    for (auto it = calls.begin(); it != calls.end();) {
        if (predicate(*it)) {
            it->timer->stop();
            it->timer->deleteLater();
            removed.push_back(std::move(*it));
            it = calls.erase(it);
        } else {
            ++it;
        }
    }
    // `removed` releases the kept objects only now, after the registry is consistent again.
}

} // namespace

void RunLoop::perform(const void* target, std::string_view operation, const void* argument,
                      double delaySeconds, std::function<void()> call, KeepAlive keepAlive) {
    schedule(nullptr, target, operation, argument, delaySeconds, std::move(call),
             std::move(keepAlive));
}

// The target is passed twice, as the object to watch and as the key. The key is the QObject's
// address, so cancelling needs that same address, which can differ from the object's own when
// QObject is not its first base.
void RunLoop::performOn(QObject* target, std::string_view operation, const void* argument,
                        double delaySeconds, std::function<void()> call, KeepAlive keepAlive) {
    schedule(target, target, operation, argument, delaySeconds, std::move(call),
             std::move(keepAlive));
}

void RunLoop::cancel(const void* target, std::string_view operation, const void* argument) {
    removeWhere(
        [&](const PendingCall& pending) { return matches(pending, target, operation, argument); });
}

void RunLoop::cancelAll(const void* target) {
    removeWhere([target](const PendingCall& pending) { return pending.target == target; });
}

// False while the call itself runs, since fire has already removed the entry; a call may therefore
// schedule itself again.
bool RunLoop::isPending(const void* target, std::string_view operation, const void* argument) {
    const auto& calls = pendingCalls();
    return std::any_of(calls.begin(), calls.end(), [&](const PendingCall& pending) {
        return matches(pending, target, operation, argument);
    });
}

// The queued call carries this reference and drops it when the event loop gets to it, so code
// still on the stack can go on using the object.
void RunLoop::releaseLater(std::shared_ptr<const void> object) {
    QMetaObject::invokeMethod(
        QCoreApplication::instance(), [held = std::move(object)]() mutable { held.reset(); },
        Qt::QueuedConnection);
}
