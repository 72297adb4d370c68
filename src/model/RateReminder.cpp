/*
 * Decides when the rating alert is due, from two stored values: a date before which launches are
 * not counted, and a countdown. A positive countdown is the number of launches still to count,
 * zero means the alert is due, and a negative one means never ask again. The constructor loads
 * both or starts them afresh, `updateStatsAndShowReminderIfNeeded` moves them on, and
 * `answerAlert` sets them from the answer. Changes only raise `m_dirty`; the file is written by
 * `persistIfDirty`, which the destructor also calls.
 */
#include "model/RateReminder.h"

#include "platform/BuildSettings.h"
#include "platform/DocumentsLock.h"
#include "platform/KeptAside.h"
#include "platform/Log.h"
#include "platform/Paths.h"
#include "storage/PropertyList.h"

#include <QDir>

#include <algorithm>
#include <limits>
#include <memory>

namespace {

const char* const dateKey = "ResumeCountingAfterDate";
const char* const runsKey = "RemindAfterRuns";

// The integer value of a stored entry, as a number's or a text's integer value is read.
std::int32_t integerValue(const QVariant& value) {
    // Stays 0 for a missing entry or another type, which `updateStatsAndShowReminderIfNeeded`
    // takes as an alert that is due.
    qint64 number = 0;
    switch (value.metaType().id()) {
    case QMetaType::LongLong:
    case QMetaType::Bool:
        number = value.toLongLong();
        break;
    case QMetaType::Double:
        // Bounded first, because casting a double outside the 64-bit range is undefined; the
        // fraction is dropped, so 2.9 gives 2.
        number = static_cast<qint64>(qBound(-9.0e18, value.toDouble(), 9.0e18));
        break;
    case QMetaType::QString:
        number = value.toString().trimmed().toLongLong();
        break;
    default:
        break;
    }
    const qint64 lowest = std::numeric_limits<std::int32_t>::min();
    const qint64 highest = std::numeric_limits<std::int32_t>::max();
    // Clamped rather than cut to 32 bits: 4294967295 becomes 2147483647, where cutting would give
    // -1, the value for never asking again.
    return static_cast<std::int32_t>(std::clamp(number, lowest, highest));
}

} // namespace

RateReminder::RateReminder(Clock clock, QObject* parent)
    : QObject(parent), m_clock(std::move(clock)) {
    load();
}

RateReminder::~RateReminder() {
    persistIfDirty();
}

QDateTime RateReminder::now() const {
    return m_clock ? m_clock() : QDateTime::currentDateTimeUtc();
}

QString RateReminder::persistPath() {
    return QDir(Paths::documentsDirectory()).filePath(QStringLiteral("reminder.plist"));
}

const RateReminder::Alert& RateReminder::alert() {
    static const Alert texts{
        QStringLiteral("Thank you for using Tralucent"),
        QStringLiteral("Please take a moment to rate this application to help us make it better. "
                       "Click Rate button to go to the App Store. You can enter your rating in the "
                       "Reviews section."),
        QStringLiteral("Never Ask Again"),
        {QStringLiteral("Rate Tralucent"), QStringLiteral("Remind Me Later")},
    };
    return texts;
}

void RateReminder::load() {
    QString error;
    const std::optional<QVariantMap> stored =
        PropertyList::readDictionary(persistPath(), &error, PropertyList::smallFileLimits);
    if (stored) {
        const QVariant date = stored->value(QLatin1String(dateKey));
        // An entry that is not a date counts as no date, so counting goes on at once.
        m_resumeCountingAfterDate =
            date.metaType().id() == QMetaType::QDateTime ? date.toDateTime() : QDateTime();
        m_remindAfterRuns = integerValue(stored->value(QLatin1String(runsKey)));
        m_dirty = false;
        return;
    }
    // Without an error text the fresh start is silent: nothing is put aside or logged.
    if (!error.isEmpty()) {
        const std::optional<QString> aside = KeptAside::keepUnreadableFile(persistPath());
        m_unreadableFile = UnreadableFile{persistPath(), error, aside};
        const QString kept = aside ? QStringLiteral("it was kept as %1; ").arg(*aside) : QString();
        Log::print("Warning: reminder file %s is unreadable (%s); %sstarting the count afresh\n",
                   qPrintable(persistPath()), qPrintable(error), qPrintable(kept));
    }
    m_resumeCountingAfterDate = now().addSecs(firstWaitSeconds);
    m_remindAfterRuns = countedRunsBeforeAlert;
    // Marked as changed so that the start of the wait is saved; otherwise each launch would begin
    // the two days again.
    m_dirty = true;
}

// From a first launch at time T with a countdown of 2, calls up to and including T + 172800 s
// return early. The first later call clears the date and also counts, 2 to 1, the next makes it 0,
// and the third emits `alertDue`.
void RateReminder::updateStatsAndShowReminderIfNeeded() {
    if (m_resumeCountingAfterDate.isValid()) {
        if (m_resumeCountingAfterDate < now()) {
            m_resumeCountingAfterDate = QDateTime();
            m_dirty = true;
        } else {
            return;
        }
    }
    if (m_remindAfterRuns == 0) {
        // The countdown stays 0 until `answerAlert` changes it, so an alert left unanswered is due
        // again at the next call.
        emit alertDue();
    } else if (m_remindAfterRuns > 0) {
        --m_remindAfterRuns;
        m_dirty = true;
    }
}

void RateReminder::answerAlert(int buttonIndex) {
    switch (buttonIndex) {
    case RateButton:
        emit ratingRequested(QUrl(BuildSettings::storePage()));
        m_remindAfterRuns = -1;
        break;
    case RemindMeLaterButton:
        m_resumeCountingAfterDate = now().addSecs(laterWaitSeconds);
        // Zero, not a new countdown: the first call after the seven days emits the alert straight
        // away.
        m_remindAfterRuns = 0;
        break;
    default:
        m_remindAfterRuns = -1;
        break;
    }
    m_dirty = true;
}

bool RateReminder::persistIfDirty() {
    if (!m_dirty)
        return true;
    QVariantMap dictionary{{QLatin1String(runsKey), static_cast<qint64>(m_remindAfterRuns)}};
    // An invalid date is left out, and `load` reads the missing key back as no date.
    if (m_resumeCountingAfterDate.isValid())
        dictionary.insert(QLatin1String(dateKey), m_resumeCountingAfterDate);
    // Under the folder's lock, so that a second instance never replaces the first one's file.
    QString error;
    // On either failure below `m_dirty` stays set, so a later call tries again.
    if (!DocumentsLock::acquire(&error)) {
        Log::print("Warning: %s is not saved: %s\n", qPrintable(persistPath()), qPrintable(error));
        return false;
    }
    if (!PropertyList::writeDictionary(persistPath(), dictionary, PropertyList::Format::Xml,
                                       &error)) {
        Log::print("Warning: %s is not saved: %s\n", qPrintable(persistPath()), qPrintable(error));
        return false;
    }
    m_dirty = false;
    return true;
}
