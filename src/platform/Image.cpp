#include "platform/Image.h"

#include "platform/PictureData.h"
#include "platform/RegularFile.h"

#include <QBuffer>
#include <QImageReader>
#include <QTransform>

namespace {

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

std::shared_ptr<Image> readFrom(const QByteArray& data, QString* error) {
    const auto fail = [error](const QString& why) {
        if (error)
            *error = why;
        return nullptr;
    };
    const QString unreadable = QStringLiteral("not a readable PNG, JPEG, PPM or PGM image");
    if (PictureData::ending(data) == PictureData::Ending::Truncated)
        return fail(QStringLiteral("the picture file is cut short (truncated)"));
    QBuffer buffer;
    buffer.setData(data);
    buffer.open(QIODevice::ReadOnly);
    QImageReader reader(&buffer);
    // PNG and JPEG are known by their first bytes; naming the format spares Qt from loading
    // every image plugin to guess it (which costs more than reading a small picture).
    const char* format = data.startsWith("\x89PNG")        ? "png"
                         : data.startsWith("\xff\xd8\xff") ? "jpeg"
                                                           : nullptr;
    if (format) {
        reader.setFormat(format);
        reader.setAutoDetectImageFormat(false);
    }
    reader.setAutoTransform(false);
    const QSize size = reader.size();
    if (size.isValid() && qint64(size.width()) * size.height() > Image::maximumPixels) {
        return fail(QStringLiteral("the picture is too large (%1 x %2 pixels; at most %3 "
                                   "megapixels are read)")
                        .arg(size.width())
                        .arg(size.height())
                        .arg(Image::maximumPixels / 1'000'000));
    }
    if (QImageReader::allocationLimit() < allocationLimitMegabytes)
        QImageReader::setAllocationLimit(allocationLimitMegabytes);
    const QImageIOHandler::Transformations transformation = reader.transformation();
    QImage pixels = reader.read();
    if (pixels.isNull())
        return fail(unreadable);
    return std::make_shared<Image>(std::move(pixels), orientationFrom(transformation));
}

} // namespace

Image::Image(QImage pixels, ImageOrientation orientation)
    : m_pixels(std::move(pixels)), m_orientation(orientation) {}

std::shared_ptr<Image> Image::fromFile(const QString& path, QString* error) {
    QByteArray data;
    QString why;
    // A compressed picture is far smaller than its pixels.
    switch (RegularFile::read(path, maximumPixels * 4, &data, &why)) {
    case RegularFile::Result::Missing:
        if (error)
            *error = QStringLiteral("no such file");
        return nullptr;
    case RegularFile::Result::Refused:
        if (error)
            *error = why;
        return nullptr;
    case RegularFile::Result::Read:
        break;
    }
    return readFrom(data, error);
}

std::shared_ptr<Image> Image::fromData(const QByteArray& data, QString* error) {
    return readFrom(data, error);
}

QSize Image::size() const {
    switch (m_orientation) {
    case ImageOrientation::Left:
    case ImageOrientation::Right:
    case ImageOrientation::LeftMirrored:
    case ImageOrientation::RightMirrored:
        return m_pixels.size().transposed();
    default:
        return m_pixels.size();
    }
}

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
    QImage source = mirror ? m_pixels.mirrored(true, false) : m_pixels;
    return source.transformed(turn);
}

QByteArray Image::pngData() const {
    QByteArray data;
    QBuffer buffer(&data);
    buffer.open(QIODevice::WriteOnly);
    m_pixels.save(&buffer, "PNG");
    return data;
}
