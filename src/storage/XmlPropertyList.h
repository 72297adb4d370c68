#pragma once

#include <QByteArray>
#include <QString>

#include <optional>

// Reads the XML property-list form straight into the binary form, in one pass over the text:
// time and memory grow with the file's size whatever its keys or values. A dictionary with the
// one key "CF$UID" and an integer (a keyed archive's reference) becomes a UID. A key given twice
// in a dictionary keeps its last value, as other readers do. The text is read in the encodings
// XML readers must know, UTF-8 and UTF-16 (found by its byte-order mark or its first "<?"), and in
// ISO-8859-1 when its declaration says so, as other tools write it; an encoding declared that the
// text is not in is refused. The predefined entities and character references are read, a
// document type's own entity declarations are not. Integers beyond the signed 64-bit range are
// refused, as the binary form's reader refuses them.
namespace XmlPropertyList {

// None, with `error`, when the text is no well-formed property list or nests deeper than
// `maximumDepth` containers.
std::optional<QByteArray> toBinary(const QByteArray& xml, int maximumDepth,
                                   QString* error = nullptr);

} // namespace XmlPropertyList
