#pragma once

// Photo-like test pages with known text, drawn with QPainter: tinted paper, uneven light, a
// shadow, light ink on a dark ground, blur and JPEG noise, a page stored sideways with an EXIF
// orientation. Needs a QGuiApplication (the offscreen platform will do).

#include <QByteArray>
#include <QImage>
#include <QRect>
#include <QString>

#include <ostream>
#include <vector>

namespace TestPages {

// Creates the process's QGuiApplication if there is none (drawing text needs one).
void ensureGuiApplication();

struct Page {
    QString name;        // file name without extension, and the degradation it shows
    QString ocrCode;     // "eng", "spa", ...
    QString text;        // what is printed on it
    QString degradation; // a short description for reports
};

inline void PrintTo(const Page& page, std::ostream* out) {
    *out << page.name.toStdString();
}

// The pages, in a fixed order.
std::vector<Page> pages();

// The rectangle a user would frame: the printed text with a margin, in displayed pixels.
QRect framedRect(const Page& page);

// Draws the page as the camera would show it (upright), 1400 x 1050 pixels.
QImage render(const Page& page);

// The JPEG file of the page: upright, except the "sideways" page, stored turned and carrying the
// EXIF orientation that shows it upright.
QByteArray jpegFile(const Page& page);

// JPEG data with an EXIF orientation (1 to 8) inserted after the start marker.
QByteArray withExifOrientation(const QByteArray& jpeg, int orientation);

// Writes every page as NAME.jpg into the folder; false when it cannot.
bool writeAll(const QString& folder);

// Character error rate: edit distance between the texts with white space runs made single
// spaces, over the length of the expected text.
double characterErrorRate(const QString& expected, const QString& recognized);

} // namespace TestPages
