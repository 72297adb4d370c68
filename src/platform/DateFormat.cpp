#include "platform/DateFormat.h"

#include <unicode/datefmt.h>
#include <unicode/locid.h>
#include <unicode/smpdtfmt.h>
#include <unicode/timezone.h>
#include <unicode/unistr.h>

#include <QHash>

#include <string_view>

namespace DateFormat {

namespace {

constexpr qint64 msecsPerDay = 86400000;
constexpr qint64 msecsPerSecond = 1000;

qint64 floorDivide(qint64 value, qint64 divisor) {
    return value / divisor - (value % divisor < 0 ? 1 : 0);
}

// Whether a pattern's text is set by the local day alone (dates) or by the local time of day
// alone, to the second (times): no zone names or offsets, which change with DST, and no
// fractions of a second. Other patterns are always formatted afresh.
bool dependsOnlyOnLocalUnit(const icu::DateFormat& formatter, bool timeOfDay) {
    const auto* simple = dynamic_cast<const icu::SimpleDateFormat*>(&formatter);
    if (!simple)
        return false;
    icu::UnicodeString pattern;
    simple->toPattern(pattern);
    const std::u16string_view timeLetters = u"hHkKmsabB";
    bool quoted = false;
    for (int32_t i = 0; i < pattern.length(); ++i) {
        const char16_t c = pattern.charAt(i);
        if (c == u'\'') {
            quoted = !quoted;
            continue;
        }
        const bool letter = (c >= u'a' && c <= u'z') || (c >= u'A' && c <= u'Z');
        if (quoted || !letter)
            continue;
        const bool timeLetter = timeLetters.find(c) != std::u16string_view::npos;
        if (timeLetter != timeOfDay)
            return false;
    }
    return true;
}

// One style's formatter, made on first use. Formatting through ICU costs tens of microseconds,
// so each text is kept per local day (dates) or second of the day (times): a long list formats
// each distinct one once.
struct CachedFormatter {
    CachedFormatter(icu::DateFormat::EStyle dateStyle, icu::DateFormat::EStyle timeStyle,
                    bool timeOfDay)
        : dateStyle(dateStyle), timeStyle(timeStyle), timeOfDay(timeOfDay) {}

    icu::DateFormat::EStyle dateStyle;
    icu::DateFormat::EStyle timeStyle;
    bool timeOfDay;
    std::unique_ptr<icu::DateFormat> formatter;
    bool made = false;
    bool cacheable = false;
    QHash<qint64, QString> texts{};
    // Zone offsets and their changes fall on whole seconds, so all of one UTC second is one local
    // second: lists of dates saved close together reuse the last text without asking the zone.
    qint64 lastSecond = 0;
    QString lastText{};

    QString format(const QDateTime& date) {
        if (!date.isValid())
            return {};
        if (!made) {
            made = true;
            formatter.reset(icu::DateFormat::createDateTimeInstance(dateStyle, timeStyle,
                                                                    icu::Locale::getDefault()));
            cacheable = formatter && dependsOnlyOnLocalUnit(*formatter, timeOfDay);
        }
        if (!formatter)
            return {};
        const qint64 msecs = date.toMSecsSinceEpoch();
        const auto when = static_cast<UDate>(msecs);
        if (!cacheable)
            return formatted(when);
        const qint64 second = floorDivide(msecs, msecsPerSecond);
        if (second == lastSecond && !lastText.isNull())
            return lastText;
        lastText = cachedText(msecs, when);
        lastSecond = second;
        return lastText;
    }

    QString cachedText(qint64 msecs, UDate when) {
        UErrorCode status = U_ZERO_ERROR;
        int32_t rawOffset = 0;
        int32_t dstOffset = 0;
        formatter->getTimeZone().getOffset(when, false, rawOffset, dstOffset, status);
        if (U_FAILURE(status))
            return formatted(when);
        const qint64 local = msecs + rawOffset + dstOffset;
        const qint64 key =
            timeOfDay
                ? floorDivide(local - floorDivide(local, msecsPerDay) * msecsPerDay, msecsPerSecond)
                : floorDivide(local, msecsPerDay);
        const auto found = texts.constFind(key);
        if (found != texts.cend())
            return *found;
        return *texts.insert(key, formatted(when));
    }

    QString formatted(UDate when) const {
        icu::UnicodeString text;
        formatter->format(when, text);
        return QString(reinterpret_cast<const QChar*>(text.getBuffer()), text.length());
    }
};

} // namespace

struct MediumFormatter::Formatters {
    CachedFormatter date{icu::DateFormat::kMedium, icu::DateFormat::kNone, false};
    CachedFormatter time{icu::DateFormat::kNone, icu::DateFormat::kMedium, true};
};

MediumFormatter::MediumFormatter() : m_formatters(std::make_unique<Formatters>()) {}

MediumFormatter::~MediumFormatter() = default;

QString MediumFormatter::date(const QDateTime& date) {
    return m_formatters->date.format(date);
}

QString MediumFormatter::time(const QDateTime& date) {
    return m_formatters->time.format(date);
}

QString MediumFormatter::dateTime(const QDateTime& date) {
    return this->date(date) + QLatin1Char(' ') + time(date);
}

QString mediumDate(const QDateTime& date) {
    return MediumFormatter().date(date);
}

QString mediumTime(const QDateTime& date) {
    return MediumFormatter().time(date);
}

QString mediumDateTime(const QDateTime& date) {
    return MediumFormatter().dateTime(date);
}

} // namespace DateFormat
