#pragma once

#include <QByteArray>
#include <QString>

#include <optional>

// Reads the XML property-list form straight into the binary form, in one pass over the text:
// time and memory grow with the file's size whatever its keys or values. A dictionary with the
// one key "CF$UID" and an integer (a keyed archive's reference) becomes a UID. A key given twice
// in a dictionary keeps its last value, as other readers do. The text is read as UTF-8 (another
// declared encoding is refused); the predefined entities and character references are read, a
// document type's own entity declarations are not.
namespace XmlPropertyList {

// None, with `error`, when the text is no well-formed property list or nests deeper than
// `maximumDepth` containers.
std::optional<QByteArray> toBinary(const QByteArray& xml, int maximumDepth,
                                   QString* error = nullptr);

} // namespace XmlPropertyList
