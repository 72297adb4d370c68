/*
 * Turns dates into ISO 8601 UTC text and back. Both directions map the year between QDate's count,
 * which skips 0, and the astronomical one, so a year written by text() returns unchanged through
 * fromText().
 */
#include "storage/IsoDate.h"

#include <QRegularExpression>
#include <QTimeZone>

#include <cstdlib>

namespace IsoDate {

namespace {

// ISO 8601 counts years astronomically (year 0 is 1 BC); QDate has no year 0.
int astronomicalYear(int year) {
    return year < 0 ? year + 1 : year;
}

// Inverse of astronomicalYear(): 0 becomes -1 (1 BC) and -1 becomes -2.
int calendarYear(int year) {
    return year <= 0 ? year - 1 : year;
}

} // namespace

QString text(const QDateTime& date) {
    if (!date.isValid())
        return {};
    const QDateTime utc = date.toUTC();
    // Taken after the conversion to UTC, which can move a date near New Year into another year.
    const int year = astronomicalYear(utc.date().year());
    const QString yearText = year >= 0 && year <= 9999
                                 ? QStringLiteral("%1").arg(year, 4, 10, QLatin1Char('0'))
                                 : QStringLiteral("%1%2")
                                       .arg(year < 0 ? '-' : '+')
                                       .arg(std::abs(year), 6, 10, QLatin1Char('0'));
    return yearText + utc.toString(QStringLiteral("-MM-ddTHH:mm:ss.zzz")) + QLatin1Char('Z');
}

QDateTime fromText(const QString& text) {
    static const QRegularExpression expanded(QStringLiteral(
        "^([+-]\\d{6}|\\d{4})-(\\d\\d)-(\\d\\d)T(\\d\\d):(\\d\\d):(\\d\\d)(?:\\.(\\d{3}))?Z$"));
    const QRegularExpressionMatch match = expanded.match(text);
    // Other forms, such as a text with an offset instead of "Z", are left to Qt's parser.
    if (!match.hasMatch())
        return QDateTime::fromString(text, Qt::ISODateWithMs);
    const int year = match.captured(1).toInt();
    // "-000000" is no year (ECMAScript). Qt reads no year 0000, so these are read here too.
    if (match.captured(1) == QLatin1String("-000000"))
        return {};
    const QDate day(calendarYear(year), match.captured(2).toInt(), match.captured(3).toInt());
    // Without a fraction the last capture is empty and toInt() gives 0 milliseconds.
    const QTime time(match.captured(4).toInt(), match.captured(5).toInt(),
                     match.captured(6).toInt(), match.captured(7).toInt());
    if (!day.isValid() || !time.isValid())
        return {};
    return QDateTime(day, time, QTimeZone::utc());
}

} // namespace IsoDate
