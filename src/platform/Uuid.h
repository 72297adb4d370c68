#pragma once

#include <QString>
#include <QUuid>

#include <optional>

// UUIDs in the platform's text form: 36 characters, upper-case hexadecimal digits in groups of
// 8, 4, 4, 4 and 12 separated by hyphens.
namespace Uuid {

QUuid create();
QString toText(const QUuid& uuid);

// The UUID of a text that is exactly a UUID in that form (either case of the digits); none for
// anything else, braces and surrounding spaces included.
std::optional<QUuid> fromText(const QString& text);

} // namespace Uuid
