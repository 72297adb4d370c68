#pragma once

#include <QDateTime>
#include <QString>

// Dates as the listings write them: UTC in ISO 8601 with milliseconds ("2010-07-05T05:20:00.250Z").
// Years outside 0000-9999 take the expanded form JavaScript writes, a sign and six digits
// ("+012345-01-01T00:00:00.000Z", "-000001-..." for 2 BC), so that every date the archive can
// hold has a text that reads back as itself.
namespace IsoDate {

// Empty for an invalid date.
QString text(const QDateTime& date);

// Invalid when the text is no such date.
QDateTime fromText(const QString& text);

} // namespace IsoDate
