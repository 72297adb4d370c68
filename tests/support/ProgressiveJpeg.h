#pragma once

#include <QByteArray>
#include <QImage>

namespace ProgressiveJpeg {

// `picture` in grey as a progressive JPEG of exactly `scans` scans (3 or more): the DC, the AC
// coefficients 1 to 62, then the last coefficient's scan again and again. libjpeg writes the
// first three with its own scan script; the repeats, which its encoder refuses to write, are
// copied in as a hostile file would carry them. Each repeat is a few bytes yet costs a decoder a
// pass over every block, and leaves the picture as it was.
QByteArray ofScans(const QImage& picture, int scans);

} // namespace ProgressiveJpeg
