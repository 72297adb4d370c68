#include "platform/Image.h"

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

std::shared_ptr<Image> readFrom(QImageReader& reader) {
    // PNG and JPEG are known by their first bytes; naming the format spares Qt from loading
    // every image plugin to guess it (which costs more than reading a small picture).
    QIODevice* device = reader.device();
    if (device && (device->isOpen() || device->open(QIODevice::ReadOnly))) {
        const QByteArray head = device->peek(4);
        const char* format = head.startsWith("\x89PNG")        ? "png"
                             : head.startsWith("\xff\xd8\xff") ? "jpeg"
                                                               : nullptr;
        if (format) {
            reader.setFormat(format);
            reader.setAutoDetectImageFormat(false);
        }
    }
    reader.setAutoTransform(false);
    const QImageIOHandler::Transformations transformation = reader.transformation();
    QImage pixels = reader.read();
    if (pixels.isNull())
        return nullptr;
    return std::make_shared<Image>(std::move(pixels), orientationFrom(transformation));
}

} // namespace

Image::Image(QImage pixels, ImageOrientation orientation)
    : m_pixels(std::move(pixels)), m_orientation(orientation) {}

std::shared_ptr<Image> Image::fromFile(const QString& path) {
    QImageReader reader(path);
    return readFrom(reader);
}

std::shared_ptr<Image> Image::fromData(const QByteArray& data) {
    QBuffer buffer;
    buffer.setData(data);
    buffer.open(QIODevice::ReadOnly);
    QImageReader reader(&buffer);
    return readFrom(reader);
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
