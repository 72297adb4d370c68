#pragma once

#include "image/Image.h"

#include <QRectF>

#include <memory>

// New upright pictures from photos: cut-outs for recognition, quarter turns, thumbnails and the
// display copy. Class operations only.
//
// Mirrored orientations are read as their EXIF meaning, the way Image::upright() shows them (the
// stored pixels mirrored left to right, then turned): every result shows the picture as displayed.
class ImageUtils {
public:
    ImageUtils() = delete;

    // Cuts `rect` (displayed pixels, origin top left) out of the picture, clipped to it and
    // widened to whole pixels. A cut longer than `reduceSizeTo` on either side is scaled down so
    // that its longer side is `reduceSizeTo`; otherwise one shorter than `minResolution` on either
    // side is scaled up so that its shorter side is `minResolution` (printing the upsampling
    // line). None when nothing of the picture is inside the rectangle.
    static std::shared_ptr<Image> cropImage(const Image& image, const QRectF& rect,
                                            unsigned reduceSizeTo, unsigned minResolution);

    // The size of the photo's own pixels that cropImage cuts `rect` from (stored axes); empty when
    // nothing of the picture is inside the rectangle.
    static QSize cutSize(const Image& image, const QRectF& rect);

    // The size to read a photo at for framing (Image::previewFromFile): enough to show it in
    // `shown` pixels, and enough that a selection of half the photo's length or more is cut out
    // of the reduced copy, since a cut-out is at most `cutOutSide` pixels long and cutting finer
    // decodes the file a second time. The monitor plays no part: the window is phone-sized.
    static QSize framingReadSize(const QSize& shown, unsigned cutOutSide);

    // The displayed picture turned a quarter turn. An unmirrored picture keeps its stored pixels
    // (shared, not copied) under the turned orientation; a mirrored one is drawn upright.
    static std::shared_ptr<Image> rotateImage(const Image& image, bool clockwise);

    // The whole picture, scaled down so that its longer side is at most `size`.
    static std::shared_ptr<Image> makeThumbnail(const Image& image, unsigned size);

    // A grey, contrast-stretched copy for display; none for an empty picture.
    static std::shared_ptr<Image> beautifyImageForDisplay(const Image& image);
};
