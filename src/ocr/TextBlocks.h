#pragma once

#include "image/Image.h"

#include <QImage>
#include <QRect>
#include <QSizeF>

#include <vector>

// Finds blocks of printed text in a small grey copy of a photo: an adaptive threshold, connected
// components of ink that have the shape of letters, and letters close to others of their size
// gathered into blocks. Knows nothing of the text's direction, so it finds sideways text too.
namespace TextBlocks {

// The displayed picture in grey (Format_Grayscale8), reduced by whole boxes of pixels so that its
// longer side is between `longerSide` and twice that (a smaller picture is kept as it is).
struct GreyCopy {
    QImage grey;
    // Displayed photo pixels per grey pixel, along each axis.
    QSizeF scale;
};
GreyCopy reducedGrey(const Image& photo, int longerSide);

struct Block {
    QRect rect;             // grey pixels
    int glyphs = 0;         // letter-like components in it
    double glyphWidth = 0;  // median width of those components
    double glyphHeight = 0; // median height of those components
    int inkPixels = 0;
};

struct Found {
    std::vector<Block> blocks; // largest first
    // Ink (0) and paper (255), the size of the grey copy.
    QImage ink;
};

// A letter is at most this share of the picture's shorter side: larger marks are objects.
inline constexpr double largestLetterShare = 0.25;

// A block reads as text from this many letters on; fewer are as likely marks or specks.
inline constexpr int fewestLetters = 3;

// The text blocks of a grey picture: letters up to `largestLetter` of its shorter side, in
// blocks of at least `fewest` letters.
Found find(const QImage& grey, double largestLetter = largestLetterShare,
           int fewest = fewestLetters);

} // namespace TextBlocks
