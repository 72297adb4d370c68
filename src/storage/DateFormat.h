#pragma once

#include <QDateTime>
#include <QString>

#include <memory>

// Dates as the user's locale writes them in its "medium" styles (ICU), in the local time zone.
namespace DateFormat {

QString mediumDate(const QDateTime& date); // "Dec 15, 2026" in en_US
QString mediumTime(const QDateTime& date); // "1:05:09 PM" in en_US
// Both, date first, as one text.
QString mediumDateTime(const QDateTime& date);

// The same for many dates: each style's formatter is made once, on first use, for the locale
// and time zone of that moment. Making one costs far more than formatting with it.
class MediumFormatter {
public:
    MediumFormatter();
    ~MediumFormatter();
    MediumFormatter(const MediumFormatter&) = delete;
    MediumFormatter& operator=(const MediumFormatter&) = delete;

    QString date(const QDateTime& date);
    QString time(const QDateTime& date);
    QString dateTime(const QDateTime& date);

private:
    struct Formatters;
    std::unique_ptr<Formatters> m_formatters;
};

} // namespace DateFormat
