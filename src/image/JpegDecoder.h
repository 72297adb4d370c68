#pragma once

#include <QByteArray>
#include <QImage>
#include <QRect>

// Decodes JPEG bytes with libjpeg directly: reduced by 2, 4 or 8 inside the decoder, and a part
// of the picture without the work of converting the rows and columns around it. Qt's reader
// does neither as cheaply, and a photo's decode is the slowest step before recognition.
namespace JpegDecoder {

// Each scan of a progressive JPEG is a pass over every block of the picture, so a file of
// thousands of tiny scans takes minutes to decode (a scan bomb). Encoders write about ten
// (libjpeg's own progression) and tuned scripts a few dozen; 500 is the limit libjpeg-turbo's
// own tools and fuzzers refuse past, and still bounds the work to 500 passes.
constexpr int maximumScans = 500;

// Why nothing came back.
enum class Failure {
    None,
    // Not a JPEG this decoder turns into RGB (CMYK, for instance): another reader may.
    Unsupported,
    // Damaged beyond reading.
    Damaged,
    // More than maximumScans scans: given up before the rest were decoded.
    TooManyScans,
};

// The stored pixels inside `region` (stored pixels; empty means the whole picture) at
// 1/`reduction` (1, 2, 4 or 8) of their size: the reduced picture's pixels from
// floor(left / reduction) to ceil(right / reduction), likewise vertically, as RGB32.
// Null when the bytes are not a JPEG this decoder turns into RGB (CMYK, for instance), when
// they are damaged beyond reading, or when nothing of `region` is inside the picture.
// With `halved` given, it also receives the result at half its size (each pixel the mean of
// two by two, odd last rows and columns left out), made while the rows are still in the cache:
// a screen copy drawn from it reads a quarter of the pixels. With `failure` given, it says why
// the result is null (None when nothing of `region` is inside).
QImage decode(const QByteArray& data, int reduction, const QRect& region = QRect(),
              QImage* halved = nullptr, Failure* failure = nullptr);

} // namespace JpegDecoder
