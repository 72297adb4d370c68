#pragma once

#include <QByteArray>
#include <QImage>
#include <QSize>
#include <QString>

#include <memory>

// How the stored pixels are shown, as a camera records it: Up is as stored; Down is turned 180
// degrees; Left and Right are turned a quarter turn; 4 to 7 are the mirrored forms.
enum class ImageOrientation {
    Up = 0,
    Down = 1,
    Left = 2,
    Right = 3,
    UpMirrored = 4,
    DownMirrored = 5,
    LeftMirrored = 6,
    RightMirrored = 7,
};

// A picture: stored pixels plus the orientation in which they are displayed.
class Image {
public:
    Image(QImage pixels, ImageOrientation orientation = ImageOrientation::Up);

    // Reads a PNG, JPEG or other Qt-readable file without turning it: a JPEG's EXIF orientation
    // becomes the orientation. None when the file is missing, unreadable, cut short or larger
    // than `maximumPixels`; `error` then says which, in words for a person.
    static std::shared_ptr<Image> fromFile(const QString& path, QString* error = nullptr);
    static std::shared_ptr<Image> fromData(const QByteArray& data, QString* error = nullptr);

    // The largest picture read: a 48-megapixel phone photo and more, while a file that claims
    // far more (a decompression bomb) is refused before any pixel is decoded.
    static constexpr qint64 maximumPixels = 100'000'000;

    const QImage& pixels() const { return m_pixels; }
    ImageOrientation orientation() const { return m_orientation; }

    // The displayed size: width and height swapped for quarter-turned orientations.
    QSize size() const;

    // The displayed picture as upright pixels.
    QImage upright() const;

    // PNG encoding of the stored pixels.
    QByteArray pngData() const;

private:
    QImage m_pixels;
    ImageOrientation m_orientation;
};
