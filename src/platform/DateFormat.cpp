#include "platform/DateFormat.h"

#include <unicode/datefmt.h>
#include <unicode/locid.h>
#include <unicode/unistr.h>

namespace DateFormat {

struct MediumFormatter::Formatters {
    std::unique_ptr<icu::DateFormat> date;
    std::unique_ptr<icu::DateFormat> time;
    bool dateMade = false;
    bool timeMade = false;
};

namespace {

QString format(std::unique_ptr<icu::DateFormat>& formatter, bool& made,
               icu::DateFormat::EStyle dateStyle, icu::DateFormat::EStyle timeStyle,
               const QDateTime& date) {
    if (!date.isValid())
        return {};
    if (!made) {
        made = true;
        formatter.reset(icu::DateFormat::createDateTimeInstance(dateStyle, timeStyle,
                                                                icu::Locale::getDefault()));
    }
    if (!formatter)
        return {};
    icu::UnicodeString text;
    formatter->format(static_cast<UDate>(date.toMSecsSinceEpoch()), text);
    return QString(reinterpret_cast<const QChar*>(text.getBuffer()), text.length());
}

} // namespace

MediumFormatter::MediumFormatter() : m_formatters(std::make_unique<Formatters>()) {}

MediumFormatter::~MediumFormatter() = default;

QString MediumFormatter::date(const QDateTime& date) {
    return format(m_formatters->date, m_formatters->dateMade, icu::DateFormat::kMedium,
                  icu::DateFormat::kNone, date);
}

QString MediumFormatter::time(const QDateTime& date) {
    return format(m_formatters->time, m_formatters->timeMade, icu::DateFormat::kNone,
                  icu::DateFormat::kMedium, date);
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
