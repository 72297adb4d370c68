#pragma once

#include "image/Image.h"

#include <QRect>
#include <QRectF>
#include <QSize>
#include <QString>

#include <optional>

class OcrEngine;

// Proposes how to frame a photo before the person does: whether its text lies sideways or upside
// down, and where the text is. Works on a reduced grey copy, so that a 12-megapixel photo takes
// a small part of a second. The OCR engine it is given does the orientation detection and, when
// asked, the layout analysis; the caller owns it, on the thread that uses it.
namespace TextFinder {

// Where the blocks of text come from.
enum class Layout {
    Components, // letter-shaped ink components of our own, gathered into blocks
    Engine,     // the OCR engine's layout analysis
};

struct Options {
    Layout layout = Layout::Components;
    bool detectOrientation = true;
};

struct Proposal {
    // Clockwise quarter turns that bring the text upright: 0 none, 1 clockwise, 2 a half turn,
    // 3 counter-clockwise.
    int quarterTurns = 0;
    // The engine's margin for the orientation it saw; 0 when it could not judge.
    float orientationConfidence = 0;
    // The frame, in displayed pixels of the photo after those turns; none when no text was found.
    std::optional<QRect> frame;
};

// The reduced copy's longer side is at least this (a smaller photo is used as it is).
inline constexpr int workingSide = 1000;
// Below this margin the engine's orientation is not trusted and the photo stays as it is.
inline constexpr float minimumConfidence = 2.0f;
// The shortest side of a proposed frame, in photo pixels: the engine reads nothing smaller.
inline constexpr int minimumSide = 10;

Proposal propose(OcrEngine& engine, const Image& photo, const Options& options = {});

// Whether the part `rect` (displayed pixels) of the photo holds anything shaped like a few
// letters, of any size up to its own: when it does not, reading it can only give noise. Looks at
// the part as the recognition would cut it out, in a small part of a second.
bool holdsText(const Image& photo, const QRectF& rect);

// The turns as the rotate controls would make them: "cw", "ccw", "cw cw"; empty for none.
QString turnWords(int quarterTurns);

// `rect` (displayed pixels of a photo of `size`) after `quarterTurns` clockwise quarter turns of
// the photo.
QRect turnedRect(const QRect& rect, const QSize& size, int quarterTurns);

} // namespace TextFinder
