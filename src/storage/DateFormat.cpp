#include "storage/DateFormat.h"

#include <unicode/basictz.h>
#include <unicode/datefmt.h>
#include <unicode/locid.h>
#include <unicode/smpdtfmt.h>
#include <unicode/timezone.h>
#include <unicode/unistr.h>

#include <QHash>

#include <limits>
#include <optional>
#include <string>
#include <string_view>

namespace DateFormat {

namespace {

constexpr qint64 msecsPerDay = 86400000;
constexpr qint64 msecsPerSecond = 1000;

qint64 floorDivide(qint64 value, qint64 divisor) {
    return value / divisor - (value % divisor < 0 ? 1 : 0);
}

// A formatter's pattern letters in place, with quoted text and other characters as spaces;
// nothing for a formatter that is not pattern-based.
std::optional<std::u16string> patternLetters(const icu::DateFormat& formatter) {
    const auto* simple = dynamic_cast<const icu::SimpleDateFormat*>(&formatter);
    if (!simple)
        return std::nullopt;
    icu::UnicodeString pattern;
    simple->toPattern(pattern);
    std::u16string letters(size_t(pattern.length()), u' ');
    bool quoted = false;
    for (int32_t i = 0; i < pattern.length(); ++i) {
        const char16_t c = pattern.charAt(i);
        if (c == u'\'')
            quoted = !quoted;
        else if (!quoted && ((c >= u'a' && c <= u'z') || (c >= u'A' && c <= u'Z')))
            letters[size_t(i)] = c;
    }
    return letters;
}

// Whether a pattern's text is set by the local day alone (dates) or by the local time of day
// alone, to the second (times): no zone names or offsets, which change with DST, and no
// fractions of a second. Other patterns are always formatted afresh.
bool dependsOnlyOnLocalUnit(std::u16string_view letters, bool timeOfDay) {
    const std::u16string_view timeLetters = u"hHkKmsabB";
    for (const char16_t c : letters) {
        if (c != u' ' && (timeLetters.find(c) != std::u16string_view::npos) != timeOfDay)
            return false;
    }
    return true;
}

// Whether a time pattern holds exactly one seconds field and no day period that can name noon
// or midnight (b, B: those hold at 12:00:00 only): the field's text then depends on the second
// alone, and the rest of the text on the minute.
bool hasOneSecondsField(std::u16string_view letters) {
    if (letters.find_first_of(u"bB") != std::u16string_view::npos)
        return false;
    int fields = 0;
    for (size_t i = 0; i < letters.size(); ++i) {
        if (letters[i] == u's' && (i == 0 || letters[i - 1] != u's'))
            ++fields;
    }
    return fields == 1;
}

// One style's formatter, made on first use. Formatting through ICU costs tens of microseconds,
// so each text is kept per local day (dates) or minute of the day (times, with the text of each
// second put in its place): a long list formats each distinct one once.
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
    // Times: the text of each minute of the day with where its seconds field lies, and the
    // field's text for each second; without one seconds field, texts per second of the day.
    struct MinuteText {
        QString text;
        qsizetype secondsStart;
        qsizetype secondsLength;
    };
    bool splitsSeconds = false;
    QHash<qint64, MinuteText> minutes{};
    QString secondsTexts[60]{};
    // The zone's offset and the span of time it holds for (between two of its changes).
    bool offsetKnown = false;
    qint64 offsetFrom = 0;
    qint64 offsetUntil = 0;
    qint64 offset = 0;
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
            const std::optional<std::u16string> letters =
                formatter ? patternLetters(*formatter) : std::nullopt;
            cacheable = letters && dependsOnlyOnLocalUnit(*letters, timeOfDay);
            splitsSeconds = cacheable && timeOfDay && hasOneSecondsField(*letters);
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
        if (!zoneOffset(msecs, when))
            return formatted(when);
        const qint64 local = msecs + offset;
        if (!timeOfDay) {
            const qint64 day = floorDivide(local, msecsPerDay);
            const auto found = texts.constFind(day);
            if (found != texts.cend())
                return *found;
            return *texts.insert(day, formatted(when));
        }
        const qint64 second =
            floorDivide(local - floorDivide(local, msecsPerDay) * msecsPerDay, msecsPerSecond);
        if (!splitsSeconds) {
            const auto found = texts.constFind(second);
            if (found != texts.cend())
                return *found;
            return *texts.insert(second, formatted(when));
        }
        const QString& secondsText = secondsTexts[second % 60];
        const auto found = minutes.constFind(second / 60);
        if (found != minutes.cend() && !secondsText.isNull()) {
            QString text = found->text;
            return text.replace(found->secondsStart, found->secondsLength, secondsText);
        }
        icu::UnicodeString icuText;
        icu::FieldPosition position(UDAT_SECOND_FIELD);
        formatter->format(when, icuText, position);
        QString text(reinterpret_cast<const QChar*>(icuText.getBuffer()), icuText.length());
        const qsizetype start = position.getBeginIndex();
        const qsizetype length = position.getEndIndex() - start;
        if (length > 0) {
            minutes.insert(second / 60, MinuteText{text, start, length});
            secondsTexts[second % 60] = text.mid(start, length);
        }
        return text;
    }

    // The zone's offset at `msecs` into `offset`; asks the zone again only outside the span the
    // last answer holds for.
    bool zoneOffset(qint64 msecs, UDate when) {
        if (offsetKnown && msecs >= offsetFrom && msecs < offsetUntil)
            return true;
        UErrorCode status = U_ZERO_ERROR;
        int32_t rawOffset = 0;
        int32_t dstOffset = 0;
        const icu::TimeZone& zone = formatter->getTimeZone();
        zone.getOffset(when, false, rawOffset, dstOffset, status);
        if (U_FAILURE(status))
            return false;
        offset = qint64(rawOffset) + dstOffset;
        offsetKnown = false;
        if (const auto* changing = dynamic_cast<const icu::BasicTimeZone*>(&zone)) {
            icu::TimeZoneTransition change;
            offsetFrom = changing->getPreviousTransition(when, true, change)
                             ? qint64(change.getTime())
                             : std::numeric_limits<qint64>::min();
            offsetUntil = changing->getNextTransition(when, false, change)
                              ? qint64(change.getTime())
                              : std::numeric_limits<qint64>::max();
            offsetKnown = offsetFrom <= msecs && msecs < offsetUntil;
        }
        return true;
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
