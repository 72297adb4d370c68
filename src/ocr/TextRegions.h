#pragma once

#include "ocr/TextBlocks.h"

#include <QRect>
#include <QSize>

#include <vector>

// Gathers the text finder's blocks into the texts of a photo, the way a person sees them: the
// heading, paragraphs and exercises of a page, the columns of a spread, a receipt's items and
// their amounts, the lines of a sign. Blocks that line up with each other across a wide gap
// (columns, a price beside its dish) belong together; blocks that neither line up nor nearly
// touch do not. Knows nothing of the text's direction, so sideways text is gathered alike.
namespace TextRegions {

struct Region {
    QRect rect;              // grey pixels, the union of its blocks
    std::vector<int> blocks; // indices of its blocks, most letters first
    int glyphs = 0;          // letters in all its blocks
    double weight = 0;       // how much text it holds: each block's letters times their size
};

// Lined-up blocks of letters of one size join across a gap of up to this many letter sizes, or
// of half the narrower one's extent across the gap (the columns of a spread)...
inline constexpr double alignedReach = 12;
inline constexpr double alignedShare = 0.5;
// ...lined-up blocks of different sizes (a heading over its text), up to this many...
inline constexpr double unlikeReach = 6;
// ...blocks that overlap a little across the gap, up to this many...
inline constexpr double besideReach = 3;
// ...and blocks that do not overlap either way, when their corners are this close.
inline constexpr double cornerReach = 2;
// Blocks whose median letter is thinner than this (length to width) are grain, scratches or
// hatching, not text.
inline constexpr double thinnestLetter = 3;

// Whether a block's letters have the shape of letters rather than of grain.
bool textLike(const TextBlocks::Block& block);

// The regions of `blocks` (all of one kind of ink), the one holding most text first.
std::vector<Region> group(const std::vector<TextBlocks::Block>& blocks);

// Sizes this close to the largest's count as close: the one nearest the middle wins then...
inline constexpr double closeWeight = 0.5;
// ...when it lies within this share of the photo's shorter side of its centre.
inline constexpr double nearShare = 0.25;

// The region a person wants in a picture of `size`: the one holding most text, or among those of
// about its size the one nearest the middle. None when there are none. `regions` come largest
// first.
const Region* choose(const std::vector<Region>& regions, const QSize& size);

} // namespace TextRegions
