#pragma once

#include <QDateTime>
#include <QString>

// Dates as the user's locale writes them in its "medium" styles (ICU), in the local time zone.
namespace DateFormat {

QString mediumDate(const QDateTime& date); // "Dec 15, 2026" in en_US
QString mediumTime(const QDateTime& date); // "1:05:09 PM" in en_US
// Both, date first, as one text.
QString mediumDateTime(const QDateTime& date);

} // namespace DateFormat
