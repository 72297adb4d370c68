#pragma once

#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

class QObject;

// Timed calls on the main event loop, known by (target, operation, argument) so that pending
// ones can be cancelled, as a phone's "perform after delay" is. Main thread only.
class RunLoop {
public:
    using KeepAlive = std::vector<std::shared_ptr<const void>>;

    // Runs `call` once, `delaySeconds` from now (0: on a later turn of the loop). `keepAlive`
    // holds the target and argument until the call has run or has been cancelled.
    static void perform(const void* target, std::string_view operation, const void* argument,
                        double delaySeconds, std::function<void()> call, KeepAlive keepAlive = {});

    // The same for a QObject target: the call is dropped if the object is destroyed first.
    static void performOn(QObject* target, std::string_view operation, const void* argument,
                          double delaySeconds, std::function<void()> call,
                          KeepAlive keepAlive = {});

    // Cancels every pending call with this target, operation and argument.
    static void cancel(const void* target, std::string_view operation, const void* argument);
    // Cancels every pending call of this target.
    static void cancelAll(const void* target);
    static bool isPending(const void* target, std::string_view operation, const void* argument);

    // Keeps the object alive until the end of the current turn of the loop.
    static void releaseLater(std::shared_ptr<const void> object);
};
