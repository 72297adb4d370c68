/*
 * Cuts, scales, turns and prepares pictures, each time returning a new Image and leaving the given
 * one as it was. Callers give rectangles as displayed; cropImage() maps them to stored pixels,
 * fetches just that part through storedRegion(), scales it and turns it upright last, so the
 * costly steps touch as few pixels as possible. Thumbnails are crops of the whole picture, and
 * cutSize() repeats the same mapping without fetching pixels.
 */
#include "image/ImageUtils.h"

#include "imaging/ImageRoutines.h"
#include "platform/Log.h"

#include <QTransform>

#include <cmath>
#include <cstdlib>
#include <cstring>

namespace {

// Relies on the enum's numbering, where the mirrored forms start at 4.
bool isMirrored(ImageOrientation orientation) {
    return static_cast<int>(orientation) >= 4;
}

// The unmirrored orientation with the same turn.
ImageOrientation turnOf(ImageOrientation orientation) {
    // The low two bits hold the turn: LeftMirrored is 6, and 6 & 3 is 2, Left.
    return static_cast<ImageOrientation>(static_cast<int>(orientation) & 3);
}

// A displayed rectangle in the stored bitmap's coordinates; (W, H) is the displayed size.
QRectF storedRect(const QRectF& rect, ImageOrientation orientation, const QSize& displayed,
                  const QSize& stored) {
    const float W = displayed.width();
    const float H = displayed.height();
    const float x = rect.x(), y = rect.y(), w = rect.width(), h = rect.height();
    QRectF mapped;
    // Undoes the turn that upright() makes. Shown Right at 3000 x 4000, a rectangle at (100, 200)
    // of 300 x 400 lies in the 4000 x 3000 bitmap at (200, 2600) and measures 400 x 300.
    switch (turnOf(orientation)) {
    case ImageOrientation::Down:
        mapped = QRectF(W - x - w, H - y - h, w, h);
        break;
    case ImageOrientation::Left:
        mapped = QRectF(H - y - h, x, h, w);
        break;
    case ImageOrientation::Right:
        mapped = QRectF(y, W - x - w, h, w);
        break;
    default:
        mapped = rect;
        break;
    }
    // Mirroring comes first in upright() and so is undone last, along the stored width: of 4000, x
    // 200 with width 400 becomes 3400.
    if (isMirrored(orientation))
        mapped.moveLeft(stored.width() - mapped.x() - mapped.width());
    return mapped;
}

// Smallest whole-pixel rectangle holding `rect`, clipped to the bitmap.
QRect integralClipped(const QRectF& rect, const QSize& bounds) {
    const int left = static_cast<int>(std::floor(rect.left()));
    const int top = static_cast<int>(std::floor(rect.top()));
    const int right = static_cast<int>(std::ceil(rect.right()));
    const int bottom = static_cast<int>(std::ceil(rect.bottom()));
    // QRect's second corner is its last pixel, hence the minus one: edges at 10.2 and 20.5 give 10
    // and 21, thus pixels 10 to 20.
    return QRect(QPoint(left, top), QPoint(right - 1, bottom - 1))
        .intersected(QRect(QPoint(), bounds));
}

QImage turnedUpright(const QImage& pixels, ImageOrientation orientation) {
    return Image(pixels, orientation).upright();
}

// QImage cleanup callback: the display copy's pixels were allocated with malloc.
void deletePixels(void* data) {
    std::free(data);
}

} // namespace

std::shared_ptr<Image> ImageUtils::cropImage(const Image& image, const QRectF& rect,
                                             unsigned reduceSizeTo, unsigned minResolution) {
    const QSize stored = image.storedSize();
    const QRect cutRect =
        integralClipped(storedRect(rect, image.orientation(), image.size(), stored), stored);
    // Nothing is left after clipping when the rectangle lies outside the picture.
    if (cutRect.isEmpty())
        return nullptr;
    // From here to the final turn, widths and heights follow the stored axes, which are swapped
    // for a quarter-turned picture.
    const float cw = cutRect.width();
    const float ch = cutRect.height();
    const float maximum = reduceSizeTo;
    const float minimum = minResolution;
    float ow = cw;
    float oh = ch;
    // The longer side is brought down to the maximum, and this wins over the minimum: a 4000 x 100
    // strip with limits 1000 and 200 becomes 1000 x 25.
    if (cw > maximum || ch > maximum) {
        const float a = cw / ch;
        if (a > 1) {
            ow = maximum;
            oh = std::round(maximum / a);
        } else {
            ow = std::round(maximum * a);
            oh = maximum;
        }
    } else if (cw < minimum || ch < minimum) {
        // Here the shorter side is brought up to the minimum: 150 x 300 with a minimum of 200
        // becomes 200 x 400.
        const float a = cw / ch;
        if (a < 1) {
            ow = minimum;
            oh = std::round(minimum / a);
        } else {
            ow = std::round(minimum * a);
            oh = minimum;
        }
        Log::print("Upsampling image to %.2f by %.2f\n", ow, oh);
    }
    // A thin strip can round to nothing: 5000 x 1 reduced to 1000 gives a height of 0.2, which is
    // kept at 1.
    const int width = std::max(1, static_cast<int>(ow));
    const int height = std::max(1, static_cast<int>(oh));
    // A preview decodes only the cut, and only as finely as the result needs.
    int reduction = 1;
    // Halves only while the cut stays at least as large as the result: 4000 x 3000 for 1000 x 750
    // stops at 4. An enlarged cut stays at 1.
    while (reduction < 8 && cutRect.width() >= 2 * reduction * width &&
           cutRect.height() >= 2 * reduction * height)
        reduction *= 2;
    const QImage cut = image.storedRegion(cutRect, reduction);
    if (cut.isNull())
        return nullptr;
    // The part may come back finer than asked for, so the exact size is made here.
    const QImage scaled =
        (width == cut.width() && height == cut.height())
            ? cut
            : cut.scaled(width, height, Qt::IgnoreAspectRatio, Qt::SmoothTransformation);
    return std::make_shared<Image>(turnedUpright(scaled, image.orientation()));
}

// Measured along the stored axes before any scaling, and 0 x 0 when the rectangle misses the
// picture.
QSize ImageUtils::cutSize(const Image& image, const QRectF& rect) {
    const QSize stored = image.storedSize();
    return integralClipped(storedRect(rect, image.orientation(), image.size(), stored), stored)
        .size();
}

QSize ImageUtils::framingReadSize(const QSize& shown, unsigned cutOutSide) {
    const int side = int(2 * cutOutSide);
    // Takes the larger value per side: 1200 x 600 with a cut-out of 512 gives 1200 x 1024.
    return shown.expandedTo(QSize(side, side));
}

std::shared_ptr<Image> ImageUtils::rotateImage(const Image& image, bool clockwise) {
    // An unmirrored picture turns by how its stored pixels are shown: nothing is copied, so a
    // 12-megapixel photo is never held twice and the turn costs no time.
    static constexpr ImageOrientation byQuarterTurns[] = {
        ImageOrientation::Up, ImageOrientation::Right, ImageOrientation::Down,
        ImageOrientation::Left};
    // One step forward is a clockwise quarter turn, three steps are one back: Left turned
    // clockwise wraps to Up, and Up turned the other way becomes Left.
    for (int turns = 0; turns < 4; ++turns) {
        if (image.orientation() == byQuarterTurns[turns])
            return std::make_shared<Image>(
                image.withOrientation(byQuarterTurns[(turns + (clockwise ? 1 : 3)) % 4]));
    }
    // Mirrored pictures are not in the table and are redrawn; the result is stored upright.
    QTransform turn;
    turn.rotate(clockwise ? 90 : -90);
    return std::make_shared<Image>(image.upright().transformed(turn));
}

std::shared_ptr<Image> ImageUtils::makeThumbnail(const Image& image, unsigned size) {
    const QSize displayed = image.size();
    // A minimum of 0 rules out enlarging, so a picture smaller than `size` keeps its size.
    return cropImage(image, QRectF(0, 0, displayed.width(), displayed.height()), size, 0);
}

std::shared_ptr<Image> ImageUtils::beautifyImageForDisplay(const Image& image) {
    // Fixes the layout at four bytes per pixel in the order red, green, blue, unused.
    const QImage upright = image.upright().convertToFormat(QImage::Format_RGBX8888);
    const int width = upright.width();
    const int height = upright.height();
    if (upright.isNull() || width <= 0 || height <= 0)
        return nullptr;
    const qsizetype bytesPerLine = 4 * qsizetype(width);
    auto* buffer = static_cast<uint8_t*>(std::malloc(bytesPerLine * height));
    if (!buffer)
        return nullptr;
    // The upright pixels may be shared with `image`, so the routine below, which works in place,
    // gets a copy of its own with rows packed without gaps.
    for (int y = 0; y < height; ++y)
        std::memcpy(buffer + y * bytesPerLine, upright.constScanLine(y), bytesPerLine);
    BeautifyImageForDisplay(buffer, width, height);
    // The picture owns the buffer from here on and frees it when it goes.
    QImage display(buffer, width, height, bytesPerLine, QImage::Format_RGBX8888, &deletePixels,
                   buffer);
    return std::make_shared<Image>(std::move(display));
}
