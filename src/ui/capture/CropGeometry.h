#pragma once

#include <QPointF>
#include <QRectF>
#include <QSize>
#include <QSizeF>

// How the crop screen shows its photo and maps the selection back onto the photo's pixels. Plain
// arithmetic, so that it can be checked without a screen.
namespace CropGeometry {

// The selection the crop screen starts with, in points of its scroll view.
inline constexpr QRectF initialSelection{44, 186, 232, 120};

// A photo exactly this size is a picture of the screen; its cut-outs are enlarged for the engine.
inline constexpr QSize screenPictureSize{320, 480};
// The longer side a cut-out is reduced to before recognition.
inline constexpr unsigned cutOutLongerSide = 1000;
inline constexpr double screenPictureEnlargement = 2.33;

// Where the photo shows inside the scroll view's frame: the whole photo visible, proportions
// kept, centred.
struct ScrollParameters {
    // Screen points per photo pixel.
    float scaleFactor = 1;
    // Where the shown photo begins inside the frame (the band left by fitting it).
    QPointF offsetDueToAspect;
    // The shown photo's size in points.
    QSizeF shownSize;
};

// Fits a photo of `photoSize` displayed pixels into a frame of `frameSize` points. A photo
// smaller than the frame in both directions is enlarged to fit as well, so that the selection
// maps onto the pixels the user sees.
ScrollParameters scrollParameters(const QSizeF& frameSize, const QSizeF& photoSize);

// The selection (points in the scroll view's frame) in photo pixels of the displayed photo, each
// value rounded to the nearest whole number (halves away from zero).
QRectF maskRectToImageRect(const QRectF& maskRect, const QPointF& contentOffset,
                           const ScrollParameters& parameters);

// The inverse: a rectangle of photo pixels as a selection in points of the scroll view's frame.
QRectF imageRectToMaskRect(const QRectF& imageRect, const QPointF& contentOffset,
                           const ScrollParameters& parameters);

// The shorter side a cut-out of `imageRect` must reach for recognition: only a picture of the
// screen's size is enlarged; 0 means no enlargement.
unsigned minimumResolution(const QSize& photoSize, const QRectF& imageRect);

} // namespace CropGeometry
