/*
 * Draws a flat page of known text, then spoils it step by step into something like a phone photo,
 * keeping the printed lines and their place beside the image. The kind selects a Layout, a light
 * factor, an optional highlight, a noise level and a blur flag; the page is painted, bent or
 * turned for two of the kinds, and then lit, blurred if wanted and compressed, in that order. The
 * text box follows the bending and turning so that the returned frame still encloses the print.
 * Light functions work in photo pixels, so their constants fit only the photo size of their kind.
 */
#include "LifelikePhotos.h"

#include "PhotoScenes.h"

#include "DrawingSupport.h"
#include <QBuffer>

#include <QFont>
#include <QFontDatabase>
#include <QFontMetricsF>
#include <QPainter>
#include <QPolygonF>
#include <QTransform>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <functional>
#include <map>

namespace LifelikePhotos {

namespace {

using DrawingSupport::dejaVuFamily;
using DrawingSupport::SensorNoise;

// Looks the text up by exact code and falls back to English for a code it does not have, so a
// caller gets English print rather than an empty page.
QString paragraph(const QString& code) {
    static const std::map<QString, const char*> texts = {
        {"eng", "The old bridge over the river was closed for repairs last spring, so the "
                "village bus now takes the long road through the forest. Most people do not "
                "mind the extra twenty minutes, because the view of the lake from the hill is "
                "worth it. The council expects the work to be finished before the winter, when "
                "the road is often covered with snow and the buses run only twice a day."},
        {"spa", "El viejo puente sobre el río se cerró por obras la primavera pasada, así que el "
                "autobús del pueblo toma ahora el camino largo por el bosque. A casi nadie le "
                "importan los veinte minutos de más, porque la vista del lago desde la colina "
                "merece la pena. El ayuntamiento espera terminar las obras antes del invierno, "
                "cuando la carretera suele estar cubierta de nieve."},
        {"fra", "Le vieux pont sur la rivière a été fermé pour travaux au printemps dernier, "
                "alors le car du village prend maintenant la longue route à travers la forêt. "
                "La plupart des gens ne se plaignent pas des vingt minutes de plus, car la vue "
                "sur le lac depuis la colline en vaut la peine. La mairie espère finir les "
                "travaux avant l'hiver, quand la route est souvent couverte de neige."},
        {"deu", "Die alte Brücke über den Fluss wurde im letzten Frühjahr wegen Bauarbeiten "
                "gesperrt, deshalb nimmt der Dorfbus jetzt den langen Weg durch den Wald. Die "
                "meisten Leute stören die zwanzig Minuten mehr nicht, denn der Blick auf den See "
                "vom Hügel lohnt sich. Die Gemeinde hofft, die Arbeiten vor dem Winter zu "
                "beenden, wenn die Straße oft mit Schnee bedeckt ist."},
    };
    const auto found = texts.find(code);
    return QString::fromUtf8(found == texts.end() ? texts.at("eng") : found->second);
}

// Words wrapped to lines no wider than `width` in `font`, at most `maxLines` lines.
QStringList wrapped(const QString& text, const QFont& font, double width, int maxLines) {
    // Widths are measured with the same font that drawPage later uses; measuring with another
    // would let lines run past the margin.
    const QFontMetricsF metrics(font);
    QStringList lines;
    QString line;
    for (const QString& word : text.split(QLatin1Char(' '), Qt::SkipEmptyParts)) {
        const QString longer = line.isEmpty() ? word : line + QLatin1Char(' ') + word;
        // The check for an empty line lets a single word wider than the width stand on a line of
        // its own instead of producing a blank line before it.
        if (!line.isEmpty() && metrics.horizontalAdvance(longer) > width) {
            lines << line;
            // Once the limit is reached the current word and all after it are dropped, so the
            // returned lines are exactly what gets printed.
            if (lines.size() == maxLines)
                return lines;
            line = word;
        } else {
            line = longer;
        }
    }
    if (!line.isEmpty() && lines.size() < maxLines)
        lines << line;
    return lines;
}

// Everything drawPage needs for one flat page, in photo pixels. The colours default to dark ink on
// light paper over a brown table; a kind overrides what differs.
struct Layout {
    QSize size;
    QColor table{96, 84, 72};
    QColor paper{236, 234, 226};
    QColor ink{28, 28, 34};
    QRectF paperRect;
    QFont font;
    QPointF origin; // top left of the first line
    QStringList lines;
};

// Draws the flat page (paper and text) on the table; returns the text's bounding box.
QRectF drawPage(QImage& image, const Layout& layout) {
    image.fill(layout.table);
    QPainter painter(&image);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setRenderHint(QPainter::TextAntialiasing);
    painter.fillRect(layout.paperRect, layout.paper);
    painter.setFont(layout.font);
    painter.setPen(layout.ink);
    const QFontMetricsF metrics(layout.font);
    QRectF box;
    // drawText takes the baseline, not the top, of a line, so the first baseline lies one ascent
    // below the origin.
    double y = layout.origin.y() + metrics.ascent();
    for (const QString& line : layout.lines) {
        painter.drawText(QPointF(layout.origin.x(), y), line);
        box |= metrics.boundingRect(line).translated(layout.origin.x(), y);
        // The 1.15 line pitch is also used in paragraphLayout to centre the block; change both
        // together or the text sits off centre.
        y += metrics.lineSpacing() * 1.15;
    }
    return box;
}

// Bends each column of the page down by `bend(x)` pixels (a page curling into its gutter).
QImage curled(const QImage& flat, const std::function<double(double)>& bend) {
    QImage out(flat.size(), QImage::Format_RGB32);
    const int w = flat.width();
    const int h = flat.height();
    for (int x = 0; x < w; ++x) {
        const double dy = bend(double(x));
        for (int y = 0; y < h; ++y) {
            // Works backwards from each output pixel, so no gaps appear. With a bend of -60,
            // output row 100 reads source row 160, which lifts the print by 60 pixels. Clamping
            // repeats the first or last row where the source would lie outside the page.
            const double sy = std::clamp(double(y) - dy, 0.0, double(h - 1));
            const int y0 = int(sy);
            const int y1 = std::min(h - 1, y0 + 1);
            // The fraction blends two neighbouring rows: a source position of 160.25 takes three
            // quarters of row 160 and one quarter of row 161. Whole-row steps would break the
            // letters into jagged pieces.
            const double f = sy - y0;
            const QRgb a = reinterpret_cast<const QRgb*>(flat.constScanLine(y0))[x];
            const QRgb b = reinterpret_cast<const QRgb*>(flat.constScanLine(y1))[x];
            reinterpret_cast<QRgb*>(out.scanLine(y))[x] =
                qRgb(int(qRed(a) * (1 - f) + qRed(b) * f), int(qGreen(a) * (1 - f) + qGreen(b) * f),
                     int(qBlue(a) * (1 - f) + qBlue(b) * f));
        }
    }
    return out;
}

// A [1 2 1] blur each way: the softness of a phone lens.
void soften(QImage& image) {
    const int w = image.width();
    const int h = image.height();
    // The horizontal pass reads the image and writes the copy, the vertical pass goes back the
    // other way, so neither reads pixels it has already changed. The weights add up to 4, which
    // leaves even areas as they were. The first and last rows of the image are never written, and
    // the outer columns are blurred only vertically.
    QImage copy = image.copy();
    for (int y = 0; y < h; ++y) {
        const QRgb* in = reinterpret_cast<const QRgb*>(image.constScanLine(y));
        QRgb* out = reinterpret_cast<QRgb*>(copy.scanLine(y));
        for (int x = 1; x + 1 < w; ++x) {
            out[x] = qRgb((qRed(in[x - 1]) + 2 * qRed(in[x]) + qRed(in[x + 1])) / 4,
                          (qGreen(in[x - 1]) + 2 * qGreen(in[x]) + qGreen(in[x + 1])) / 4,
                          (qBlue(in[x - 1]) + 2 * qBlue(in[x]) + qBlue(in[x + 1])) / 4);
        }
    }
    for (int y = 1; y + 1 < h; ++y) {
        const QRgb* a = reinterpret_cast<const QRgb*>(copy.constScanLine(y - 1));
        const QRgb* b = reinterpret_cast<const QRgb*>(copy.constScanLine(y));
        const QRgb* c = reinterpret_cast<const QRgb*>(copy.constScanLine(y + 1));
        QRgb* out = reinterpret_cast<QRgb*>(image.scanLine(y));
        for (int x = 0; x < w; ++x) {
            out[x] = qRgb((qRed(a[x]) + 2 * qRed(b[x]) + qRed(c[x])) / 4,
                          (qGreen(a[x]) + 2 * qGreen(b[x]) + qGreen(c[x])) / 4,
                          (qBlue(a[x]) + 2 * qBlue(b[x]) + qBlue(c[x])) / 4);
        }
    }
}

// Light (a factor), a highlight (0 ... 1, how far towards white) and sensor noise over the photo.
void light(QImage& image, const std::function<float(float, float)>& factor,
           const std::function<float(float, float)>& highlight, float noiseDeviation,
           unsigned seed) {
    SensorNoise noise(seed);
    for (int y = 0; y < image.height(); ++y) {
        uint8_t* row = image.scanLine(y);
        for (int x = 0; x < image.width(); ++x) {
            const float f = factor(float(x), float(y));
            // The highlight may be left empty, and calling an empty std::function throws, hence
            // the test.
            const float g = highlight ? highlight(float(x), float(y)) : 0.0f;
            const float grain = noiseDeviation * noise.next();
            // The three colour bytes share one light factor and one grain value, so the noise is
            // grey rather than coloured; the fourth byte of an RGB32 pixel is left alone.
            for (int c = 0; c < 3; ++c) {
                float v = float(row[4 * x + c]) * f;
                // Moves the value part of the way to 250: 30 with a highlight of 0.72 becomes 30 +
                // 220 * 0.72, about 188. Grain is added afterwards, so dim light does not weaken
                // it.
                v += (250.0f - v) * g;
                row[4 * x + c] = uint8_t(std::clamp(v + grain, 0.0f, 255.0f));
            }
        }
    }
}

// Stored as a phone stores it.
QImage jpegged(const QImage& image, int quality) {
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    image.save(&buffer, "JPG", quality);
    // A decoder chooses its own pixel format, so the result is converted back to the RGB32 that
    // Photo promises.
    return QImage::fromData(bytes, "JPG").convertToFormat(QImage::Format_RGB32);
}

// An S-shaped ramp from 0 to 1, centred on the edge and `width` wide in total. With edge 800 and
// width 6 it is 0 up to 797, 0.5 at 800 and 1 from 803. The width must not be zero.
float smoothStep(float edge, float width, float x) {
    const float t = std::clamp((x - edge) / width + 0.5f, 0.0f, 1.0f);
    return t * t * (3 - 2 * t);
}

// Adds 3 % of the text's own size on each side, so a 2000 x 400 box gains 60 pixels left and right
// and 12 above and below. It rounds outwards and is then cut to the photo.
QRect framed(const QRectF& text, const QSize& size) {
    const double mx = 0.03 * text.width();
    const double my = 0.03 * text.height();
    return text.adjusted(-mx, -my, mx, my).toAlignedRect().intersected(QRect(QPoint(), size));
}

// Sets one paragraph, repeated `paragraphs` times, in a block centred vertically. The font size is
// a share of the photo's width: 0.022 of 2400 gives 52 pixels after truncation. Margins of 8 %
// leave 2016 of 2400 pixels for the lines, inside paper that starts at 3 %.
Layout paragraphLayout(const QSize& size, const QString& code, double fontShare, int maxLines,
                       int paragraphs = 1) {
    Layout layout;
    layout.size = size;
    layout.paperRect = QRectF(0.03 * size.width(), 0.03 * size.height(), 0.94 * size.width(),
                              0.94 * size.height());
    layout.font = QFont(dejaVuFamily("DejaVuSerif.ttf"));
    layout.font.setPixelSize(int(fontShare * size.width()));
    const double left = 0.08 * size.width();
    QStringList text;
    for (int i = 0; i < paragraphs; ++i)
        text << paragraph(code);
    layout.lines =
        wrapped(text.join(QLatin1Char(' ')), layout.font, size.width() - 2 * left, maxLines);
    const QFontMetricsF metrics(layout.font);
    const double height = metrics.lineSpacing() * 1.15 * double(layout.lines.size());
    layout.origin = QPointF(left, (size.height() - height) / 2);
    return layout;
}

} // namespace

QString kindName(Kind kind) {
    switch (kind) {
    case Kind::BookPage:
        return QStringLiteral("book-page");
    case Kind::HandShadow:
        return QStringLiteral("hand-shadow");
    case Kind::PhoneShadow:
        return QStringLiteral("phone-shadow");
    case Kind::LowLight:
        return QStringLiteral("low-light");
    case Kind::Glossy:
        return QStringLiteral("glossy");
    case Kind::Thermal:
        return QStringLiteral("thermal");
    case Kind::Slanted:
        return QStringLiteral("slanted");
    }
    return {};
}

QList<Kind> kinds() {
    return {Kind::BookPage, Kind::HandShadow, Kind::PhoneShadow, Kind::LowLight,
            Kind::Glossy,   Kind::Thermal,    Kind::Slanted};
}

Photo render(Kind kind, const QString& code, unsigned seed) {
    Photo photo;
    const QSize landscape(2400, 1600);
    // This layout, the light factor of 0.97 and the noise of 4 stay in force for every kind that
    // does not replace them below.
    Layout layout = paragraphLayout(landscape, code, 0.022, 12);
    float noise = 4.0f;
    std::function<float(float, float)> factor = [](float, float) { return 0.97f; };
    std::function<float(float, float)> highlight;
    bool blur = false;
    switch (kind) {
    case Kind::BookPage:
        // A whole page of small print.
        layout = paragraphLayout(landscape, code, 0.015, 30, 2);
        // The paper covers the whole photo, so no table shows beside the page.
        layout.paperRect = QRectF(0, 0, landscape.width(), landscape.height());
        layout.paper = QColor(232, 226, 210);
        factor = [](float x, float y) {
            // Darker into the gutter on the left and towards the bottom.
            return (0.95f - 0.5f * std::exp(-x / 260.0f)) * (1.0f - 0.1f * y / 1600.0f);
        };
        blur = true;
        break;
    case Kind::HandShadow:
        layout = paragraphLayout(landscape, code, 0.026, 5);
        factor = [](float x, float y) {
            // The edge of the hand's shadow wanders a little around the left third.
            const float edge = 800.0f + 30.0f * std::sin(y / 1600.0f * 3.1416f);
            // 60 % brightness left of the edge, full brightness right of it. The edge is at 800 at
            // the top and bottom and at 830 halfway down.
            return 0.6f + 0.4f * smoothStep(edge, 6.0f, x);
        };
        break;
    case Kind::PhoneShadow:
        factor = [](float x, float y) {
            // A hard, slanted edge across the lower right.
            const float d = (y - 700.0f) - 0.35f * (1500.0f - x);
            // Both ramps must be 1 for full shadow, so only points below the slanted line and
            // right of x = 900 are halved. At (2000, 1000) d is 300 + 175 = 475, which gives 0.5.
            return 1.0f - 0.5f * smoothStep(0.0f, 2.0f, d) * smoothStep(900.0f, 2.0f, x);
        };
        break;
    case Kind::LowLight:
        // Paper of 236 drops to about 85 at the left and 66 at the right, while the noise is twice
        // the usual, so the grain weighs far more against the print.
        factor = [](float x, float) { return 0.36f - 0.08f * x / 2400.0f; };
        noise = 8.0f;
        blur = true;
        break;
    case Kind::Glossy:
        highlight = [](float x, float y) {
            const float dx = (x - 1400.0f) / 420.0f;
            const float dy = (y - 700.0f) / 260.0f;
            // At the centre ink of 28 rises to about 188 and paper of 236 to about 244, which
            // leaves little contrast there; the effect fades smoothly in an ellipse wider than it
            // is high.
            return 0.72f * std::exp(-(dx * dx + dy * dy));
        };
        break;
    // The braces are needed because the size declared here is initialised, and a later case label
    // may not jump past that.
    case Kind::Thermal: {
        const QSize portrait(1200, 2000);
        // Starts from a fresh Layout, so nothing of the landscape paragraph remains; size, text
        // and origin must all be set here.
        layout = Layout();
        layout.size = portrait;
        layout.table = QColor(70, 70, 76);
        layout.paper = QColor(236, 235, 230);
        layout.ink = QColor(138, 136, 146);
        layout.paperRect =
            QRectF(0.12 * portrait.width(), 0, 0.76 * portrait.width(), portrait.height());
        layout.font = QFont(dejaVuFamily("DejaVuSansMono.ttf"));
        layout.font.setPixelSize(36);
        layout.lines = PhotoScenes::receiptText(code, 22).split(QLatin1Char('\n'));
        layout.origin = QPointF(0.2 * portrait.width(), 0.12 * portrait.height());
        factor = [](float, float y) { return 0.98f - 0.18f * y / 2000.0f; };
        noise = 5.0f;
        blur = true;
        break;
    }
    case Kind::Slanted:
        blur = true;
        break;
    }

    QImage image(layout.size, QImage::Format_RGB32);
    const QRectF box = drawPage(image, layout);
    QRectF textBox = box;
    if (kind == Kind::BookPage) {
        // Lines rise towards the gutter as the page curls into it.
        const auto bend = [](double x) {
            // The lift is 60 pixels at the left edge, 15 at x = 450 and none from x = 900 on.
            return -60.0 * std::pow(std::max(0.0, 1.0 - x / 900.0), 2.0);
        };
        image = curled(image, bend);
        // Only the top grows, by the greatest lift; the lines keep their old height at the right,
        // so the bottom must stay.
        textBox = box.adjusted(0, -60, 0, 0);
    } else if (kind == Kind::Slanted) {
        // Held at an angle: the page turned a little and its far edge shorter.
        const QSizeF s = layout.size;
        QPolygonF from;
        // Corners go clockwise from the top left in both polygons and are paired by position;
        // another order in one of them would twist or mirror the page.
        from << QPointF(0, 0) << QPointF(s.width(), 0) << QPointF(s.width(), s.height())
             << QPointF(0, s.height());
        QPolygonF to;
        to << QPointF(0.10 * s.width(), 0.12 * s.height())
           << QPointF(0.93 * s.width(), 0.03 * s.height())
           << QPointF(0.97 * s.width(), 0.93 * s.height())
           << QPointF(0.02 * s.width(), 0.97 * s.height());
        QTransform transform;
        if (!QTransform::quadToQuad(from, to, transform))
            qFatal("The slanted page has no perspective");
        QImage turned(layout.size, QImage::Format_RGB32);
        turned.fill(layout.table);
        QPainter painter(&turned);
        painter.setRenderHint(QPainter::SmoothPixmapTransform);
        painter.setTransform(transform);
        painter.drawImage(QPointF(), image);
        // The painter has to finish before its image is handed on.
        painter.end();
        image = turned;
        // A turned rectangle is no longer upright, so its corners are mapped and the upright box
        // around them is taken.
        textBox = transform.map(QPolygonF(box)).boundingRect();
    }
    // Runs after the page is bent or turned, so shadows stay put in the photo. The kind's enum
    // value is part of the noise seed, so reordering the enumerators changes the noise of the
    // photos.
    light(image, factor, highlight, noise, seed * 7919u + unsigned(kind));
    if (blur)
        soften(image);
    photo.image = jpegged(image, 88);
    // Joins the lines as wrapped and cut, not the full paragraph, so the text matches the print.
    photo.text = layout.lines.join(QLatin1Char('\n'));
    photo.frame = framed(textBox, layout.size);
    return photo;
}

} // namespace LifelikePhotos
