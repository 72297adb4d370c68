#pragma once

// Photos as people take them, drawn at any size: little text in a generous frame, paper with a
// light gradient and sensor noise, very large letters, a sign under a radial light falloff, a
// receipt column with margins, and an ordinary framed paragraph. Needs a QGuiApplication (see
// TestPages::ensureGuiApplication).

#include <QImage>
#include <QRect>
#include <QSize>
#include <QString>

#include <vector>

namespace PhotoScenes {

enum class Kind { SparseLine, BigLetters, RadialSign, Receipt, Paragraph };

struct Scene {
    Kind kind;
    QString ocrCode; // "eng", "spa", ...
    QString text;    // what is printed, lines separated by '\n'
    QSize size;      // of the photo, in pixels
    unsigned seed = 1;
};

// "sparse-line", "big-letters", "radial-sign", "receipt", "paragraph".
QString kindName(Kind kind);

// Every kind.
std::vector<Kind> kinds();

// A text of the kind in the OCR language (eng, spa, fra, deu, ita, nld).
QString sampleText(Kind kind, const QString& ocrCode);

// The photo, upright, RGB32.
QImage render(const Scene& scene);

// Where the printed text lies in the photo, without margin.
QRect textRect(const Scene& scene);

// A loose frame a person would draw around the text: the text with a margin of a quarter of the
// photo's shorter side, inside the photo.
QRect looseFrame(const Scene& scene);

} // namespace PhotoScenes
