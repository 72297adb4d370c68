#pragma once

#include <QByteArray>
#include <QJsonValue>
#include <QString>

#include <functional>

// The entries of a JSON array read one at a time, each parsed alone, so that a large listing
// never stands whole in memory as JSON values: only its text and the entry at hand do.
namespace JsonArrayEntries {

// Calls `take` with each entry in order (an object as its value; any other entry as an undefined
// value) and its number from 1, until it returns false. False, with `error`, when the text is no
// JSON array of such entries; true when the array was read to its end or `take` stopped.
bool read(const QByteArray& json, const std::function<bool(const QJsonValue&, qsizetype)>& take,
          QString* error);

} // namespace JsonArrayEntries
