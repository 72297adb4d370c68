#pragma once

// Pixel routines over plain byte arrays. An RGBX buffer holds W x H pixels of 4 bytes (red,
// green, blue, filler), rows top first, stride exactly 4 x W. A bilevel bitmap holds H rows of
// ceil(W / 8) bytes, most significant bit leftmost, bit 1 background, bit 0 ink, the bits after a
// row's last pixel 0. Returned buffers are new, come from malloc and belong to the caller (free).
// Nothing here checks its arguments: callers pass whole images of at least 1 x 1 pixels.

#include <stdbool.h>
#include <stdint.h>

#ifdef __cplusplus
extern "C" {
#endif

typedef struct ChannelRange {
    int32_t low;
    int32_t high;
} ChannelRange;

// Levels found by AutoLevelImage for red, green and blue, in that order.
typedef struct ChannelLevels {
    ChannelRange channel[3];
} ChannelLevels;

// Histogram of one channel over [left, right) x [top, bottom); `channel` points at that channel's
// byte of the top-left pixel of the buffer.
void HistogramRect(const uint8_t* channel, int32_t bytesPerPixel, int32_t bytesPerLine,
                   int32_t left, int32_t top, int32_t right, int32_t bottom,
                   int32_t histogram[256]);

// Otsu threshold of a histogram (-1 when empty); total count and the count at or below the
// threshold come back through the pointers, either of which may be null.
int32_t OtsuStats(const int32_t histogram[256], int32_t* total, int32_t* omega0);

// Threshold and polarity (-1 none, 0 light ink, 1 dark ink) of each of the bytesPerPixel channels
// over the rectangle; true when at least one channel decided.
bool OtsuThreshold(const uint8_t* pixels, int32_t bytesPerPixel, int32_t bytesPerLine, int32_t left,
                   int32_t top, int32_t right, int32_t bottom, int32_t* thresholds,
                   int32_t* polarities);

// One global threshold per channel.
uint8_t* BinarizeImageOtsu(const uint8_t* rgbx, int32_t width, int32_t height,
                           int32_t* bytesPerLine);

// Stretches each colour channel in place between its 2 % tails (leaving an end where ink is
// sparser than a tail unstretched) and reports the levels.
void AutoLevelImage(uint8_t* rgbx, int32_t width, int32_t height, ChannelLevels* levels);

// Rewrites the buffer in place as a grey, contrast-stretched copy for display.
void BeautifyImageForDisplay(uint8_t* rgbx, int32_t width, int32_t height);

// Locally adaptive binarization (Chow-Kaneko); `levels` may be null.
uint8_t* BinarizeImageChowKaneko(const uint8_t* rgbx, int32_t width, int32_t height,
                                 int32_t* bytesPerLine, const ChannelLevels* levels);

#ifdef __cplusplus
}
#endif
