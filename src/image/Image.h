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
    // A preview: `pixels` are `encoded` (of `storedSize` stored pixels) reduced by `reduction`.
    Image(QImage pixels, ImageOrientation orientation, QByteArray encoded, QSize storedSize,
          int reduction, QImage coarse = QImage());

    // Reads a PNG, JPEG or other Qt-readable file without turning it: a JPEG's EXIF orientation
    // becomes the orientation. None when the file is missing, unreadable, cut short or larger
    // than `maximumPixels`; `error` then says which, in words for a person.
    static std::shared_ptr<Image> fromFile(const QString& path, QString* error = nullptr);
    static std::shared_ptr<Image> fromData(const QByteArray& data, QString* error = nullptr);

    // Reads a photo to be shown within `screen` (pixels) and cut from later. A JPEG is decoded
    // at 1/2, 1/4 or 1/8 of its size by its decoder (several times faster than a full read) as
    // long as the picture still covers `screen`, and keeps its bytes: size() stays the photo's,
    // and storedRegion() reads parts of it at full size. Other pictures are read in full.
    static std::shared_ptr<Image> previewFromFile(const QString& path, const QSize& screen,
                                                  QString* error = nullptr);
    static std::shared_ptr<Image> previewFromData(const QByteArray& data, const QSize& screen,
                                                  QString* error = nullptr);

    // The largest picture read: a 48-megapixel phone photo and more, while a file that claims
    // far more (a decompression bomb) is refused before any pixel is decoded.
    static constexpr qint64 maximumPixels = 100'000'000;

    const QImage& pixels() const { return m_pixels; }
    ImageOrientation orientation() const { return m_orientation; }

    // The displayed size: width and height swapped for quarter-turned orientations. For a
    // preview, the size of the photo it was read from, not of its pixels.
    QSize size() const;

    // The photo's stored size: the pixels' size unless read as a preview.
    QSize storedSize() const { return m_storedSize; }

    // Stored pixels of the photo per pixel of pixels(), per side: 1 unless read as a preview.
    int reduction() const { return m_reduction; }

    // The stored pixels inside `region` (in the photo's stored pixels), clipped to the photo, at
    // 1/`reduction` of their size or more: a preview copies them from its pixels when those are
    // fine enough, else decodes them from its kept bytes (a JPEG decoder reduces by 2, 4 or 8
    // while decoding); other pictures copy them. Null when nothing of the photo is inside.
    QImage storedRegion(const QRect& region, int reduction) const;

    // The displayed picture scaled to `shown` pixels (the displayed orientation's axes), for
    // the screen: scaled while still stored, so that only the small copy is turned, and from the
    // coarse copy a preview keeps beside its pixels when that still covers `shown`.
    QImage displayCopy(const QSize& shown) const;

    // The same picture shown in another orientation (the pixels are shared, not copied).
    Image withOrientation(ImageOrientation orientation) const;

    // The displayed picture as upright pixels.
    QImage upright() const;

    // PNG encoding of the stored pixels.
    QByteArray pngData() const;

private:
    QImage m_pixels;
    ImageOrientation m_orientation;
    // A preview's photo: its encoded bytes and stored size, and how much the pixels are reduced.
    QByteArray m_encoded;
    QSize m_storedSize;
    int m_reduction = 1;
    // A preview's pixels at half their size again, made while decoding: for the screen only.
    QImage m_coarse;
};
