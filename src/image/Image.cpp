/*
 * Reads encoded pictures into pixels as they are stored, keeps the orientation beside them, and
 * turns, cuts or scales only when asked. The file and data readers all end in readFrom(), which
 * checks the ending, the scan count and the header's size before it decodes, since each check
 * guards the next step. A JPEG read for a screen may keep reduced pixels together with its encoded
 * bytes; storedRegion() goes back to those bytes when the reduced pixels are too coarse. The
 * orientation is applied in upright(), which displayCopy() also uses, so everything before it
 * works in stored coordinates.
 */
#include "image/Image.h"

#include "image/JpegDecoder.h"
#include "image/PictureData.h"
#include "platform/RegularFile.h"

#include <QBuffer>
#include <QImageReader>
#include <QTransform>

#include <algorithm>

namespace {

// The result must agree with upright(), which mirrors left to right first and then turns
// clockwise; a value paired wrongly here would show photos turned or mirrored the wrong way.
ImageOrientation orientationFrom(QImageIOHandler::Transformations transformation) {
    // EXIF orientations as Qt reports them, mapped to the displayed orientation.
    switch (static_cast<int>(transformation)) {
    case QImageIOHandler::TransformationRotate180:
        return ImageOrientation::Down;
    case QImageIOHandler::TransformationRotate270:
        return ImageOrientation::Left;
    case QImageIOHandler::TransformationRotate90:
        return ImageOrientation::Right;
    case QImageIOHandler::TransformationMirror:
        return ImageOrientation::UpMirrored;
    case QImageIOHandler::TransformationFlip:
        return ImageOrientation::DownMirrored;
    // Qt flips top to bottom here, which equals a left-right mirror plus a half turn. Flip then 90
    // degrees is therefore mirror then 270, the pair upright() uses for LeftMirrored.
    case QImageIOHandler::TransformationFlipAndRotate90:
        return ImageOrientation::LeftMirrored;
    case QImageIOHandler::TransformationMirrorAndRotate90:
        return ImageOrientation::RightMirrored;
    default:
        return ImageOrientation::Up;
    }
}

// Pictures larger than Qt's default allocation limit (128 MB, about 33 megapixels) are read
// up to our own limit, checked from the header before decoding.
constexpr int allocationLimitMegabytes = int(Image::maximumPixels * 4 / (1024 * 1024)) + 1;

// Sets up a reader of `data`: its format named, its orientation reported rather than applied.
void prepare(QImageReader& reader, const QByteArray& data) {
    // PNG and JPEG are known by their first bytes; naming the format spares Qt from loading
    // every image plugin to guess it (which costs more than reading a small picture).
    const char* format = data.startsWith("\x89PNG")        ? "png"
                         : data.startsWith("\xff\xd8\xff") ? "jpeg"
                                                           : nullptr;
    // With other leading bytes the format stays open and Qt detects it from the content.
    if (format) {
        reader.setFormat(format);
        reader.setAutoDetectImageFormat(false);
    }
    // Pixels must arrive as stored: were Qt to turn them here, upright() would turn them a second
    // time and regions in stored coordinates would miss their place.
    reader.setAutoTransform(false);
    // The limit holds for the whole process, so it is only raised when lower. 100,000,000 pixels
    // of 4 bytes are about 381.5 MB, which gives 382.
    if (QImageReader::allocationLimit() < allocationLimitMegabytes)
        QImageReader::setAllocationLimit(allocationLimitMegabytes);
}

bool isJpeg(const QByteArray& data) {
    return data.startsWith("\xff\xd8\xff");
}

// The largest of 1, 2, 4 and 8 by which `stored` (displayed in `orientation`) can be divided
// and still cover `screen` when fitted into it.
int reductionFor(const QSize& stored, ImageOrientation orientation, const QSize& screen) {
    // An empty screen is how the full readers ask for every pixel.
    if (screen.isEmpty() || static_cast<int>(orientation) >= 4)
        return 1; // mirrored photos are redrawn when turned, which needs every pixel
    const bool quarter =
        orientation == ImageOrientation::Left || orientation == ImageOrientation::Right;
    // The screen is measured in displayed axes, so a quarter-turned photo has its sides swapped
    // before the two are compared.
    const QSize shown = quarter ? stored.transposed() : stored;
    const QSize fitted = shown.scaled(screen, Qt::KeepAspectRatio);
    int reduction = 1;
    // Each step tests the next halving before taking it. For 4000 x 3000 on a 1000 x 800 screen
    // the fitted size is 1000 x 750: 2000 x 1500 covers it, 1000 x 750 still does, 500 x 375 does
    // not, so the result is 4. A photo smaller than the screen is fitted by enlarging and stays at
    // 1.
    while (reduction < 8 && shown.width() / (2 * reduction) >= fitted.width() &&
           shown.height() / (2 * reduction) >= fitted.height())
        reduction *= 2;
    return reduction;
}

// Reads `data`; with `screen` given, a JPEG is decoded reduced so as to still cover it.
std::shared_ptr<Image> readFrom(const QByteArray& data, QString* error,
                                const QSize& screen = QSize()) {
    // Stores the reason if the caller wants one and yields the null pointer that every failing
    // path returns.
    const auto fail = [error](const QString& why) {
        if (error)
            *error = why;
        return nullptr;
    };
    const QString unreadable = QStringLiteral("not a readable PNG, JPEG, PPM or PGM image");
    const QString tooManyScans = QStringLiteral("the picture is damaged: a progressive JPEG of "
                                                "more than %1 scans")
                                     .arg(JpegDecoder::maximumScans);
    int scans = 0;
    // Runs on the raw bytes before any decoder sees them, and fills in the scan count that the
    // next checks rely on.
    const PictureData::Ending ending = PictureData::ending(data, &scans);
    if (ending == PictureData::Ending::Truncated)
        return fail(QStringLiteral("the picture file is cut short (truncated)"));
    if (scans > JpegDecoder::maximumScans)
        return fail(tooManyScans);
    // Qt's reader has no scan limit: it is only given a JPEG whose every scan was counted.
    const bool jpeg = isJpeg(data);
    // A JPEG whose ending is neither Truncated nor Complete may hold scans beyond those counted,
    // so it has to go through our own decoder, even at full size.
    const bool scansCounted = !jpeg || ending == PictureData::Ending::Complete;
    QBuffer buffer;
    buffer.setData(data);
    buffer.open(QIODevice::ReadOnly);
    QImageReader reader(&buffer);
    prepare(reader, data);
    // Asks only for the size in the header; no pixels are decoded yet.
    const QSize size = reader.size();
    // The product is taken in 64 bits: 60,000 x 60,000 is 3.6 billion, more than an int holds.
    if (size.isValid() && qint64(size.width()) * size.height() > Image::maximumPixels) {
        return fail(QStringLiteral("the picture is too large (%1 x %2 pixels; at most %3 "
                                   "megapixels are read)")
                        .arg(size.width())
                        .arg(size.height())
                        .arg(Image::maximumPixels / 1'000'000));
    }
    const ImageOrientation orientation = orientationFrom(reader.transformation());
    // Reducing depends on the header's size, which becomes the preview's stored size and the base
    // of the scaled size below; without it the JPEG is read in full.
    const int reduction = jpeg && size.isValid() ? reductionFor(size, orientation, screen) : 1;
    QImage pixels;
    QImage coarse;
    if (jpeg && (reduction > 1 || !scansCounted)) {
        JpegDecoder::Failure failure = JpegDecoder::Failure::None;
        pixels = JpegDecoder::decode(data, reduction, QRect(), reduction > 1 ? &coarse : nullptr,
                                     &failure);
        if (failure == JpegDecoder::Failure::TooManyScans)
            return fail(tooManyScans);
        // With uncounted scans there is no second try, because Qt's reader must not get such a
        // file.
        if (pixels.isNull() && !scansCounted)
            return fail(unreadable);
        // A JPEG our decoder does not take (CMYK, say) is still read by Qt's.
        if (pixels.isNull() && reduction > 1)
            reader.setScaledSize(QSize((size.width() + reduction - 1) / reduction,
                                       (size.height() + reduction - 1) / reduction));
    }
    // Reached without pixels by other formats, by JPEGs read in full and by reduced ones our
    // decoder declined. The latter come scaled with sides rounded up: 4001 at a reduction of 4
    // gives 1001.
    if (pixels.isNull())
        pixels = reader.read();
    if (pixels.isNull())
        return fail(unreadable);
    // Only reduced pixels need the encoded bytes for later cuts; at a reduction of 1 the pixels
    // are already complete and the bytes are dropped.
    if (reduction > 1)
        return std::make_shared<Image>(std::move(pixels), orientation, data, size, reduction,
                                       std::move(coarse));
    return std::make_shared<Image>(std::move(pixels), orientation);
}

} // namespace

// The size is read from m_pixels, not from the parameter, which has been moved from by then. This
// relies on m_pixels being declared before m_storedSize.
Image::Image(QImage pixels, ImageOrientation orientation)
    : m_pixels(std::move(pixels)), m_orientation(orientation), m_storedSize(m_pixels.size()) {}

// The stored size is passed in because it cannot be worked out from reduced pixels, whose sides
// may have been rounded.
Image::Image(QImage pixels, ImageOrientation orientation, QByteArray encoded, QSize storedSize,
             int reduction, QImage coarse)
    : m_pixels(std::move(pixels)), m_orientation(orientation), m_encoded(std::move(encoded)),
      m_storedSize(storedSize), m_reduction(reduction), m_coarse(std::move(coarse)) {}

// The copy keeps the encoded bytes, stored size and reduction too, so a turned preview can still
// be cut at full size.
Image Image::withOrientation(ImageOrientation orientation) const {
    Image turned = *this;
    turned.m_orientation = orientation;
    return turned;
}

QImage Image::storedRegion(const QRect& region, int reduction) const {
    const QRect clipped = region.intersected(QRect(QPoint(), m_storedSize));
    if (clipped.isEmpty())
        return {};
    if (m_reduction == 1)
        return m_pixels.copy(clipped);
    // The region in reduced pixels, widened to whole ones when used: at a reduction of 4, x 10 and
    // width 20 span 2.5 to 7.5, so pixels 2 to 7 are copied. Widening can pass the edge, hence the
    // intersection with the pixels' own rectangle.
    const QRectF reduced(clipped.x() / double(m_reduction), clipped.y() / double(m_reduction),
                         clipped.width() / double(m_reduction),
                         clipped.height() / double(m_reduction));
    // Pixels as coarse as the caller can take are at hand: no second decode.
    if (reduction >= m_reduction)
        return m_pixels.copy(reduced.toAlignedRect().intersected(m_pixels.rect()));
    // Zero or a negative value from the caller counts as full size.
    reduction = std::clamp(reduction, 1, 8);
    if (QImage part = JpegDecoder::decode(m_encoded, reduction, clipped); !part.isNull())
        return part;
    QBuffer buffer;
    buffer.setData(m_encoded);
    buffer.open(QIODevice::ReadOnly);
    QImageReader reader(&buffer);
    prepare(reader, m_encoded);
    // Qt clips first and scales the clipped part afterwards, so the scaled size below is that of
    // the region, not of the whole photo.
    reader.setClipRect(clipped);
    if (reduction > 1)
        reader.setScaledSize(QSize((clipped.width() + reduction - 1) / reduction,
                                   (clipped.height() + reduction - 1) / reduction));
    QImage part = reader.read();
    if (!part.isNull())
        return part;
    // The bytes read before; should they not now, the reduced pixels still hold the region.
    return m_pixels.copy(reduced.toAlignedRect().intersected(m_pixels.rect()));
}

namespace {

// True only when `data` was read; otherwise `error`, if given, holds the reason.
bool readFile(const QString& path, QByteArray* data, QString* error) {
    QString why;
    // A compressed picture is far smaller than its pixels.
    switch (RegularFile::read(path, Image::maximumPixels * 4, data, &why)) {
    case RegularFile::Result::Missing:
        if (error)
            *error = QStringLiteral("no such file");
        return false;
    case RegularFile::Result::Refused:
        if (error)
            *error = why;
        return false;
    case RegularFile::Result::Read:
        break;
    }
    return true;
}

} // namespace

std::shared_ptr<Image> Image::fromFile(const QString& path, QString* error) {
    QByteArray data;
    if (!readFile(path, &data, error))
        return nullptr;
    return readFrom(data, error);
}

std::shared_ptr<Image> Image::fromData(const QByteArray& data, QString* error) {
    return readFrom(data, error);
}

std::shared_ptr<Image> Image::previewFromFile(const QString& path, const QSize& screen,
                                              QString* error) {
    QByteArray data;
    if (!readFile(path, &data, error))
        return nullptr;
    return readFrom(data, error, screen);
}

std::shared_ptr<Image> Image::previewFromData(const QByteArray& data, const QSize& screen,
                                              QString* error) {
    return readFrom(data, error, screen);
}

// A photo stored as 4000 x 3000 and shown Right is 3000 x 4000 here, whatever its reduction.
QSize Image::size() const {
    switch (m_orientation) {
    case ImageOrientation::Left:
    case ImageOrientation::Right:
    case ImageOrientation::LeftMirrored:
    case ImageOrientation::RightMirrored:
        return m_storedSize.transposed();
    default:
        return m_storedSize;
    }
}

QImage Image::displayCopy(const QSize& shown) const {
    if (shown.isEmpty() || m_pixels.isNull())
        return {};
    const QSize target = size() == m_storedSize.transposed() ? shown.transposed() : shown;
    // The coarse copy must reach the target on both sides; otherwise it would be enlarged although
    // finer pixels are at hand.
    const QImage& source = !m_coarse.isNull() && m_coarse.width() >= target.width() &&
                                   m_coarse.height() >= target.height()
                               ? m_coarse
                               : m_pixels;
    const QImage scaled = source.size() == target ? source
                                                  : source.scaled(target, Qt::IgnoreAspectRatio,
                                                                  Qt::SmoothTransformation);
    // The temporary Image lends the small copy this picture's orientation so that upright() can
    // turn it.
    return Image(scaled, m_orientation).upright();
}

// Works on the pixels held, so the result for a preview is smaller than size().
QImage Image::upright() const {
    QTransform turn;
    bool mirror = false;
    switch (m_orientation) {
    case ImageOrientation::Up:
        return m_pixels;
    case ImageOrientation::Down:
        turn.rotate(180);
        break;
    case ImageOrientation::Left:
        turn.rotate(270);
        break;
    case ImageOrientation::Right:
        turn.rotate(90);
        break;
    case ImageOrientation::UpMirrored:
        mirror = true;
        break;
    case ImageOrientation::DownMirrored:
        turn.rotate(180);
        mirror = true;
        break;
    case ImageOrientation::LeftMirrored:
        turn.rotate(270);
        mirror = true;
        break;
    case ImageOrientation::RightMirrored:
        turn.rotate(90);
        mirror = true;
        break;
    }
    // The mirror has to come before the turn: in the other order LeftMirrored would come out as
    // RightMirrored.
    QImage source = mirror ? m_pixels.mirrored(true, false) : m_pixels;
    return source.transformed(turn);
}

// Encodes the pixels held, reduced ones for a preview, and leaves the orientation to the caller.
QByteArray Image::pngData() const {
    QByteArray data;
    QBuffer buffer(&data);
    buffer.open(QIODevice::WriteOnly);
    m_pixels.save(&buffer, "PNG");
    return data;
}
