#pragma once

#include "platform/KeptAside.h"
#include <QDateTime>
#include <QObject>
#include <QString>
#include <QStringList>
#include <QUrl>

#include <cstdint>
#include <functional>

// Asks the user to rate the application once it has been in use for a while: launches are counted
// after a waiting period, then an alert offers three answers, and the state lives in
// "reminder.plist" in the Documents folder. Main thread only.
class RateReminder : public QObject {
    Q_OBJECT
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

    // The current time; tests pass simulated days.
    using Clock = std::function<QDateTime()>;

    // Loads the reminder file of the Documents folder; without a clock, the real one.
    explicit RateReminder(Clock clock = {}, QObject* parent = nullptr);
    // Saves if anything changed.
    ~RateReminder() override;
    static QString persistPath();
    // The file found unreadable at start and kept aside, if there was one.
    const std::optional<UnreadableFile>& unreadableFile() const { return m_unreadableFile; }

    static const Alert& alert();

    // Counts this launch and says when the alert is due.
    void updateStatsAndShowReminderIfNeeded();
    // Writes the file when the state changed. False when it could not be written: the reason is
    // logged and the state stays marked as changed.
    bool persistIfDirty();
    // The alert's answer: 1 rates, 2 reminds later, any other index never asks again.
    void answerAlert(int buttonIndex);

    // Setters do not mark the state as changed.
    const QDateTime& resumeCountingAfterDate() const { return m_resumeCountingAfterDate; }
    void setResumeCountingAfterDate(const QDateTime& date) { m_resumeCountingAfterDate = date; }
    std::int32_t remindAfterRuns() const { return m_remindAfterRuns; }
    void setRemindAfterRuns(std::int32_t runs) { m_remindAfterRuns = runs; }
    bool dirty() const { return m_dirty; }

signals:
    // Time to show `alert()`; its answer goes to `answerAlert`.
    void alertDue();
    // The person chose to rate: the store page is to be opened.
    void ratingRequested(const QUrl& storePage);

private:
    QDateTime now() const;
    void load();

    Clock m_clock;

    QDateTime m_resumeCountingAfterDate; // invalid: none
    std::int32_t m_remindAfterRuns = 0;
    bool m_dirty = false;
    std::optional<UnreadableFile> m_unreadableFile;
};
