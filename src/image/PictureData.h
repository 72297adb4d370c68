#pragma once

#include <QByteArray>

// Whether the data of a picture file runs to its format's end: PNG to its IEND chunk, JPEG to its
// end-of-image marker. Qt's JPEG reader paints a cut-off JPEG grey where data is missing and
// calls it read, while a cut-off PNG is refused; this check makes both the same error.
namespace PictureData {

enum class Ending { Complete, Truncated, Unknown };

// Unknown for other formats and for structures this walk does not follow (the decoder decides).
// `scans` receives the number of a JPEG's scans the walk passed (all of them when Complete):
// a count read from the markers, before any decoder spends a pass on each.
Ending ending(const QByteArray& data, int* scans = nullptr);

} // namespace PictureData
