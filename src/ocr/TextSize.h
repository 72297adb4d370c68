#pragma once

// How large the text of a binarized cut-out is, and how long a cut-out must be for the engine to
// read text of that size.

#include <cstdint>

namespace TextSize {

// The height in pixels of most of the print of a bilevel bitmap (bit 1 background, bit 0 ink, most
// significant bit leftmost): the median height of its letter-like components (8-connected), each
// counted by its pixels. Components that touch the bitmap's edge or span half of it (the table
// around a receipt, the paper, letters cut by the frame) are left out. Print that came out light
// on dark is measured as well: of ink and background, the one whose remaining components hold
// more pixels is the print. 0 when there is none.
double inkHeight(const uint8_t* bitmap, int width, int height, int bytesPerLine);

// Ink below this height is too small for the engine to read reliably.
inline constexpr double kSmallInk = 11.0;
// The height to bring such ink to, where the selection has the pixels for it.
inline constexpr double kReadableInk = 16.0;
// The longest cut-out read for small ink.
inline constexpr unsigned kLongestSide = 2000;

// The longer side to read a selection at: `reduced` is the longer side it was cut out at (reduced
// from the selection's own `available` pixels), with ink `inkHeight` high. Ink that is too small
// gets as many more pixels as bring it to a readable height, as far as the selection has them and
// at most kLongestSide; otherwise, or when that would gain little, `reduced`.
unsigned readingSide(double inkHeight, unsigned reduced, unsigned available);

// Whether a cut-out read `scale` times larger, with ink `largerInk` high, shows the print that the
// reduced one showed `reducedInk` high: its print grew with it. Where the larger picture
// binarizes differently (its paper taken for ink, its print lost in grain) it does not, and the
// reduced one is read.
bool holdsUp(double reducedInk, double largerInk, double scale);

} // namespace TextSize
