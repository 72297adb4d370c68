#include "platform/DateFormat.h"

#include <unicode/datefmt.h>
#include <unicode/locid.h>
#include <unicode/unistr.h>

#include <memory>

namespace DateFormat {

namespace {

QString format(icu::DateFormat::EStyle dateStyle, icu::DateFormat::EStyle timeStyle,
               const QDateTime& date) {
    if (!date.isValid())
        return {};
    std::unique_ptr<icu::DateFormat> formatter(
        icu::DateFormat::createDateTimeInstance(dateStyle, timeStyle, icu::Locale::getDefault()));
    if (!formatter)
        return {};
    icu::UnicodeString text;
    formatter->format(static_cast<UDate>(date.toMSecsSinceEpoch()), text);
    return QString(reinterpret_cast<const QChar*>(text.getBuffer()), text.length());
}

} // namespace

QString mediumDate(const QDateTime& date) {
    return format(icu::DateFormat::kMedium, icu::DateFormat::kNone, date);
}

QString mediumTime(const QDateTime& date) {
    return format(icu::DateFormat::kNone, icu::DateFormat::kMedium, date);
}

QString mediumDateTime(const QDateTime& date) {
    return mediumDate(date) + QLatin1Char(' ') + mediumTime(date);
}

} // namespace DateFormat
