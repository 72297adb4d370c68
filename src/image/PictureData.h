#pragma once

#include <QByteArray>

// Whether the data of a picture file runs to its format's end: PNG to its IEND chunk, JPEG to its
// end-of-image marker. Qt's JPEG reader paints a cut-off JPEG grey where data is missing and
// calls it read, while a cut-off PNG is refused; this check makes both the same error.
namespace PictureData {

enum class Ending { Complete, Truncated, Unknown };

// Unknown for other formats and for structures this walk does not follow (the decoder decides).
Ending ending(const QByteArray& data);

} // namespace PictureData
