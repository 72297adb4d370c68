#pragma once

// Photos with blocks of printed text at known places, drawn at any size and turned by quarter
// turns as a camera held sideways or upside down records them: paper under a light gradient
// with sensor noise, the block to be framed (near the centre, or the largest one away from it),
// smaller blocks away from the centre and dark objects that are not text. Needs a
// QGuiApplication (TestPages::ensureGuiApplication).

#include <QImage>
#include <QRect>
#include <QSize>

#include <vector>

namespace TextPhotos {

struct Plan {
    QSize size;          // of the photo as recorded, in pixels
    int turned = 0;      // clockwise quarter turns of the text in the photo (0 ... 3)
    int lines = 3;       // lines of the block to frame; 0: a photo without text
    bool centred = true; // the block lies at the centre; else away from it, and the largest
    unsigned seed = 1;
};

struct Photo {
    QImage image;              // RGB32, as recorded
    QRect block;               // the block to frame, in the image's pixels
    std::vector<QRect> others; // the other blocks
    int turnsToUpright = 0;    // clockwise quarter turns that bring the text upright
};

Photo render(const Plan& plan);

// `count` photos from `seed`: sizes from `minimumMegapixels` to `maximumMegapixels` in 4:3,
// 3:4 and 16:9, every turn, one to six lines, centred and not, and every seventh without text.
std::vector<Plan> plans(int count, double minimumMegapixels, double maximumMegapixels,
                        unsigned seed);

} // namespace TextPhotos
