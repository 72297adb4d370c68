#pragma once

// Photos of printed text with the faults of real phone photos, drawn at run time: a curled book
// page shaded towards its gutter, the soft shadow of a hand over the left third, the hard slanted
// shadow of a phone, low light, glossy paper with a highlight, a faint thermal receipt and a
// page shot at a slant. Each is JPEG-compressed as a camera stores it. Needs a QGuiApplication
// (TestPages::ensureGuiApplication).

#include <QImage>
#include <QRect>
#include <QString>
#include <QStringList>

namespace LifelikePhotos {

enum class Kind { BookPage, HandShadow, PhoneShadow, LowLight, Glossy, Thermal, Slanted };

// "book-page", "hand-shadow", "phone-shadow", "low-light", "glossy", "thermal", "slanted".
QString kindName(Kind kind);
QList<Kind> kinds();

struct Photo {
    QImage image; // RGB32, upright
    QString text; // what is printed, line by line
    QRect frame;  // the printed text with a margin, as a person frames it
};

// The kind's photo with text in the OCR language (eng, spa, fra, deu; others take eng). The hand
// shadow is a 2400 x 1600 photo of a five-line paragraph, the left third at 60 % brightness
// behind a soft 6-pixel edge.
Photo render(Kind kind, const QString& ocrCode, unsigned seed = 1);

} // namespace LifelikePhotos
