#pragma once

#include <QDateTime>
#include <QString>
#include <QStringList>
#include <QUrl>

#include <cstdint>
#include <functional>

// Asks the user to rate the application once it has been in use for a while: launches are counted
// after a waiting period, then an alert offers three answers, and the state lives in
// "reminder.plist" in the Documents folder. One shared instance, main thread only.
class RateReminder {
public:
    // What the application shell shows. Button indices: 0 the cancel button, then the others.
    struct Alert {
        QString title;
        QString message;
        QString cancelButtonTitle;
        QStringList otherButtonTitles;
    };
    enum Button { NeverAskAgainButton = 0, RateButton = 1, RemindMeLaterButton = 2 };

    static constexpr std::int64_t firstWaitSeconds = 172800;  // 2 days after the first launch
    static constexpr std::int32_t countedRunsBeforeAlert = 2; // the alert comes at the third
    static constexpr std::int64_t laterWaitSeconds = 604800;  // 7 days after "Remind Me Later"

    // The shared instance, made and loaded on first use.
    static RateReminder& theReminder();
    // Saves if anything changed, then drops the shared instance.
    static void terminate();
    static QString persistPath();

    static const Alert& alert();
    // The shell shows the alert through this hook and reports the tapped button to
    // `alertViewClickedButtonAtIndex`. Without a presenter nothing is shown.
    static void setAlertPresenter(std::function<void(const Alert&)> presenter);
    // Opens the store page; QDesktopServices by default.
    static void setUrlOpener(std::function<void(const QUrl&)> opener);
    // The current time; tests pass simulated days. An empty function restores the real clock.
    static void setClock(std::function<QDateTime()> clock);

    RateReminder(const RateReminder&) = delete;
    RateReminder& operator=(const RateReminder&) = delete;

    // Counts this launch and shows the alert when it is due.
    void updateStatsAndShowReminderIfNeeded();
    void persistIfDirty();
    // The alert's answer: 1 rates, 2 reminds later, any other index never asks again.
    void alertViewClickedButtonAtIndex(int buttonIndex);

    // Setters do not mark the state as changed.
    const QDateTime& resumeCountingAfterDate() const { return m_resumeCountingAfterDate; }
    void setResumeCountingAfterDate(const QDateTime& date) { m_resumeCountingAfterDate = date; }
    std::int32_t remindAfterRuns() const { return m_remindAfterRuns; }
    void setRemindAfterRuns(std::int32_t runs) { m_remindAfterRuns = runs; }
    bool dirty() const { return m_dirty; }

private:
    RateReminder() = default;
    void load();

    QDateTime m_resumeCountingAfterDate; // invalid: none
    std::int32_t m_remindAfterRuns = 0;
    bool m_dirty = false;
};
