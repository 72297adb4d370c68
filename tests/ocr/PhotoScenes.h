#pragma once

// Photos as people take them, drawn at any size: little text in a generous frame, paper with a
// light gradient and sensor noise, very large letters, a sign under a radial light falloff, a
// receipt column with margins, a long receipt whose many lines of faint small print fill the
// photo's height, and an ordinary framed paragraph. Needs a QGuiApplication (see
// TestPages::ensureGuiApplication).

#include <QImage>
#include <QRect>
#include <QSize>
#include <QString>

#include <vector>

namespace PhotoScenes {

enum class Kind { SparseLine, BigLetters, RadialSign, Receipt, Paragraph, LongReceipt };

struct Scene {
    Kind kind;
    QString ocrCode; // "eng", "spa", ...
    QString text;    // what is printed, lines separated by '\n'
    QSize size;      // of the photo, in pixels
    unsigned seed = 1;
};

// "sparse-line", "big-letters", "radial-sign", "receipt", "paragraph", "long-receipt".
QString kindName(Kind kind);

// Every kind.
std::vector<Kind> kinds();

// A text of the kind in the OCR language (eng, spa, fra, deu, ita, nld).
QString sampleText(Kind kind, const QString& ocrCode);

// A long receipt of `lines` lines in the OCR language: items with quantity and price, the total
// last. A long receipt's print is as small as fills the photo's height with its lines.
QString receiptText(const QString& ocrCode, int lines);

// The photo, upright, RGB32.
QImage render(const Scene& scene);

// Where the printed text lies in the photo, without margin.
QRect textRect(const Scene& scene);

// A loose frame a person would draw around the text: the text with a margin of a quarter of the
// photo's shorter side, inside the photo.
QRect looseFrame(const Scene& scene);

} // namespace PhotoScenes
