#pragma once

// Photos that look like the ones people take of printed things, drawn at run time: a school
// worksheet on a table (heading, name line, numbered exercises with blanks, a box of words, a
// picture, answer rules), a book spread, a menu with a column of prices, a receipt on a counter,
// a two-line white-on-blue sign on a wall, and photos of nothing (an empty table, a noisy
// gradient); any of them turned as a camera held sideways records it. Each knows the region a
// person frames: all the text of the page, sign or receipt, with a small margin. Needs a
// QGuiApplication (TestPages::ensureGuiApplication).

#include <QImage>
#include <QRect>
#include <QSize>
#include <QString>

#include <vector>

namespace RealPages {

enum class Kind { Worksheet, BookSpread, Menu, Receipt, Sign, EmptyTable, NoisyGradient };

struct Plan {
    Kind kind = Kind::Worksheet;
    QSize size{3000, 2250}; // of the photo as the camera held upright would record it
    int turned = 0;         // clockwise quarter turns of the content in the recorded photo
    unsigned seed = 1;
};

struct Photo {
    QImage image;           // RGB32, as recorded
    QRect region;           // what a person frames; empty for a photo of nothing
    int turnsToUpright = 0; // clockwise quarter turns that bring the text upright
};

QString kindName(Kind kind);

Photo render(const Plan& plan);

// The set the frame report and tests measure: every kind, several sizes and seeds, some sideways.
std::vector<Plan> set();

// Text a person frames, as `QRect`s grown by 3 % each way (as the shared receipts' regions are).
QRect personRegion(const QRect& text, const QSize& bounds);

} // namespace RealPages
