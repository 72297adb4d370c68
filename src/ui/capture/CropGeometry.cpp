/*
 * Fits a photo into the scroll view's frame and converts rectangles between frame points and photo
 * pixels. The scale and offset found by the fit feed both conversions, so a round trip needs the
 * same parameters and content offset each way. Nothing here keeps state or clamps a rectangle to
 * the photo.
 */
#include "ui/capture/CropGeometry.h"

#include <algorithm>
#include <cmath>

namespace CropGeometry {

// A 640x480 photo in a 320x480 frame gets scale 0.5, shown size 320x240 and offset (0, 120).
ScrollParameters scrollParameters(const QSizeF& frameSize, const QSizeF& photoSize) {
    const float fw = float(frameSize.width());
    const float fh = float(frameSize.height());
    const float pw = float(photoSize.width());
    const float ph = float(photoSize.height());
    ScrollParameters result;
    // An empty photo keeps the default scale of 1, so the conversions do not divide by zero for
    // it.
    if (pw <= 0 || ph <= 0) {
        result.shownSize = QSizeF(0, 0);
        result.offsetDueToAspect = QPointF(fw * 0.5f, fh * 0.5f);
        return result;
    }
    // The image view fits by aspect both ways, so a small photo is enlarged like a large one is
    // reduced; keeping the scale at 1 for it would cut out something other than what is shown.
    float s = fw / pw;
    float shownWidth = fw;
    float shownHeight = ph * s;
    if (shownHeight > fh) {
        s = fh / ph;
        shownWidth = pw * s;
        shownHeight = fh;
    }
    result.scaleFactor = s;
    result.shownSize = QSizeF(shownWidth, shownHeight);
    // The exact comparison works because the width fit leaves shownWidth an untouched copy of fw.
    if (shownWidth == fw)
        result.offsetDueToAspect = QPointF(0, (fh - shownHeight) * 0.5f);
    else
        result.offsetDueToAspect = QPointF((fw - shownWidth) * 0.5f, 0);
    return result;
}

// With scale 0.5 and offset (0, 120), the unscrolled selection (44, 186, 232, 120) becomes (88,
// 132, 464, 240). A selection that starts in the band before the photo gives a negative origin.
QRectF maskRectToImageRect(const QRectF& maskRect, const QPointF& contentOffset,
                           const ScrollParameters& parameters) {
    const float s = parameters.scaleFactor;
    const float ax = float(parameters.offsetDueToAspect.x());
    const float ay = float(parameters.offsetDueToAspect.y());
    const auto rounded = [](float value) { return double(std::round(value)); };
    return QRectF(rounded((float(maskRect.x()) + float(contentOffset.x()) - ax) / s),
                  rounded((float(maskRect.y()) + float(contentOffset.y()) - ay) / s),
                  rounded(float(maskRect.width()) / s), rounded(float(maskRect.height()) / s));
}

QRectF imageRectToMaskRect(const QRectF& imageRect, const QPointF& contentOffset,
                           const ScrollParameters& parameters) {
    const double s = parameters.scaleFactor;
    return QRectF(imageRect.x() * s + parameters.offsetDueToAspect.x() - contentOffset.x(),
                  imageRect.y() * s + parameters.offsetDueToAspect.y() - contentOffset.y(),
                  imageRect.width() * s, imageRect.height() * s);
}

unsigned minimumResolution(const QSize& photoSize, const QRectF& imageRect) {
    if (photoSize != screenPictureSize)
        return 0;
    const double shorter = std::min(imageRect.width(), imageRect.height());
    if (shorter <= 0)
        return 0;
    // The cast drops the fraction: a shorter side of 50 gives 116.
    return unsigned(shorter * screenPictureEnlargement);
}

} // namespace CropGeometry
