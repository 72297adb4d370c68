/*
 * Draws a scene's text on plain paper and dims it with uneven light and noise, and also supplies
 * the sample texts and the rectangles where the print lies. A Scene is first turned into a Look
 * holding colours, font, flags and boxes; drawing and measuring both start from that same Look,
 * which keeps the reported rectangle in step with the pixels. Light is worked out per pixel from
 * the scene's kind and size. Nothing moves the print after it is drawn, so the measured box needs
 * no correction.
 */
#include "PhotoScenes.h"

#include "DrawingSupport.h"

#include <QFont>
#include <QFontDatabase>
#include <QFontMetricsF>
#include <QPainter>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <map>

namespace PhotoScenes {

namespace {

using DrawingSupport::dejaVuFamily;
using DrawingSupport::SensorNoise;

// The drawing recipe for one scene. A QColor left unset is invalid, and render takes an invalid
// table colour to mean that the paper fills the photo.
struct Look {
    QColor paper;
    QColor ink;
    QColor table;     // around the paper, where the paper does not fill the photo
    QRectF paperRect; // in photo pixels
    QFont font;
    int flags = Qt::AlignCenter;
    QRectF textBox;
    float noise = 0.0f; // deviation of the sensor noise
};

// Derives sizes from the photo, so a scene keeps its proportions at any resolution. The lower
// limits on font size keep the value positive for tiny photos, since QFont rejects a pixel size of
// zero. The paper and text box set first hold unless a kind replaces them.
Look lookOf(const Scene& scene) {
    const double w = scene.size.width();
    const double h = scene.size.height();
    const double shorter = std::min(w, h);
    Look look;
    look.paper = QColor(238, 236, 228);
    look.ink = QColor(30, 30, 36);
    look.paperRect = QRectF(0, 0, w, h);
    look.textBox = QRectF(0.1 * w, 0.1 * h, 0.8 * w, 0.8 * h);
    switch (scene.kind) {
    case Kind::SparseLine:
        look.font = QFont(dejaVuFamily("DejaVuSerif.ttf"));
        // A photo of 1600 x 1200 gives 1200 / 22, so 54-pixel type after truncation.
        look.font.setPixelSize(std::max(8, int(shorter / 22)));
        // A band between 38 % and 48 % of the height; the line sits in its middle, a little above
        // the centre of the photo.
        look.textBox = QRectF(0.05 * w, 0.38 * h, 0.9 * w, 0.1 * h);
        look.noise = 7.0f;
        break;
    case Kind::BigLetters:
        look.font = QFont(dejaVuFamily("DejaVuSans-Bold.ttf"));
        look.font.setBold(true);
        look.paper = QColor(236, 236, 232);
        // Letters that fill the frame: strokes wider than the binarizer's cells.
        look.font.setPixelSize(std::max(8, int(h / 3.6)));
        look.flags = Qt::TextWordWrap | Qt::AlignCenter;
        look.textBox = QRectF(0.02 * w, 0.02 * h, 0.96 * w, 0.96 * h);
        look.noise = 2.0f;
        break;
    case Kind::RadialSign:
        look.font = QFont(dejaVuFamily("DejaVuSans-Bold.ttf"));
        look.font.setBold(true);
        look.paper = QColor(248, 246, 240);
        look.font.setPixelSize(std::max(8, int(w / 13)));
        look.textBox = QRectF(0.08 * w, 0.35 * h, 0.84 * w, 0.3 * h);
        look.noise = 5.0f;
        break;
    case Kind::Receipt: {
        look.font = QFont(dejaVuFamily("DejaVuSansMono.ttf"));
        look.paper = QColor(244, 243, 238);
        look.ink = QColor(96, 96, 104); // faint thermal print
        look.table = QColor(122, 108, 92);
        const double paperWidth = 0.42 * w;
        // The strip is centred, with table visible on all four sides.
        look.paperRect = QRectF((w - paperWidth) / 2, 0.04 * h, paperWidth, 0.92 * h);
        look.font.setPixelSize(std::max(8, int(h / 70)));
        look.flags = Qt::AlignLeft | Qt::AlignTop;
        // Insets the text by 8 % of the paper's width, not the photo's, at either side.
        look.textBox = look.paperRect.adjusted(0.08 * paperWidth, 0.03 * h, -0.08 * paperWidth, 0);
        look.noise = 5.0f;
        break;
    }
    case Kind::LongReceipt: {
        look.font = QFont(dejaVuFamily("DejaVuSansMono.ttf"));
        look.paper = QColor(244, 243, 238);
        look.ink = QColor(96, 96, 104); // faint thermal print
        look.table = QColor(122, 108, 92);
        const QStringList lines = scene.text.split(QLatin1Char('\n'));
        // Starts at 1 so that empty text still gets paper with some width. Splitting empty text
        // yields one empty line, so the division by the line count below is never by zero.
        qsizetype columns = 1;
        for (const QString& line : lines)
            columns = std::max(columns, line.size());
        // The lines fill nine tenths of the photo's height.
        look.font.setPixelSize(100);
        // Measures line spacing per pixel of font size at a large size, where rounding matters
        // little. If it were 1.2, a photo 1000 pixels high with 90 lines would get 900 / 108, so
        // 8-pixel type.
        const double spacing = QFontMetricsF(look.font).lineSpacing() / 100.0;
        look.font.setPixelSize(std::max(6, int(0.9 * h / (double(lines.size()) * spacing))));
        // Metrics are taken again at the final size, because truncating it makes the lines shorter
        // than the nine tenths aimed at.
        const QFontMetricsF metrics(look.font);
        // One digit's advance stands for any character only because the font is monospaced.
        const double textWidth = metrics.horizontalAdvance(QString(columns, QLatin1Char('0')));
        const double textHeight = metrics.lineSpacing() * double(lines.size());
        const double paperWidth = 1.25 * textWidth;
        look.paperRect = QRectF((w - paperWidth) / 2, (h - textHeight) / 2 - 0.02 * h, paperWidth,
                                textHeight + 0.04 * h);
        look.flags = Qt::AlignLeft | Qt::AlignTop;
        // The extra pixel each way keeps rounding from making the text larger than its box, which
        // drawText would clip.
        look.textBox =
            QRectF((w - textWidth) / 2, (h - textHeight) / 2, textWidth + 1, textHeight + 1);
        look.noise = 5.0f;
        break;
    }
    case Kind::Paragraph:
        look.font = QFont(dejaVuFamily("DejaVuSerif.ttf"));
        // No text box is set here, so the paragraph wraps within the default box, 80 % of the
        // photo's width.
        look.font.setPixelSize(std::max(8, int(w / 28)));
        look.flags = Qt::TextWordWrap | Qt::AlignLeft | Qt::AlignVCenter;
        look.noise = 4.0f;
        break;
    }
    return look;
}

// Light over the photo, 1 at its brightest.
float lightAt(const Scene& scene, float x, float y) {
    const float w = float(scene.size.width());
    const float h = float(scene.size.height());
    switch (scene.kind) {
    // Falls from 1 at the top left to 0.76 at the bottom right, with 0.88 in the centre.
    case Kind::SparseLine:
        // A gradient from the top left to the bottom right.
        return 1.0f - 0.24f * (x / w + y / h) / 2.0f;
    case Kind::RadialSign: {
        const float dx = (x - 0.5f * w) / (0.5f * w);
        const float dy = (y - 0.5f * h) / (0.5f * h);
        // Distances are scaled to half the photo, so the squared sum is 2 in a corner. That gives
        // 0.45 there, 0.725 at the middle of a side and 1 in the centre.
        return 1.0f - 0.55f * std::min(1.0f, (dx * dx + dy * dy) / 2.0f);
    }
    case Kind::Receipt:
    case Kind::LongReceipt:
        return 1.0f - 0.15f * y / h;
    default:
        return 1.0f - 0.08f * x / w;
    }
}

// Lines of the long receipt drawn by default: at 1000 pixels their print is about 8 pixels high.
constexpr int kLongReceiptLines = 90;

QString join(const QStringList& lines) {
    return lines.join(QLatin1Char('\n'));
}

} // namespace

QString kindName(Kind kind) {
    switch (kind) {
    case Kind::SparseLine:
        return QStringLiteral("sparse-line");
    case Kind::BigLetters:
        return QStringLiteral("big-letters");
    case Kind::RadialSign:
        return QStringLiteral("radial-sign");
    case Kind::Receipt:
        return QStringLiteral("receipt");
    case Kind::Paragraph:
        return QStringLiteral("paragraph");
    case Kind::LongReceipt:
        return QStringLiteral("long-receipt");
    }
    return {};
}

std::vector<Kind> kinds() {
    return {Kind::SparseLine, Kind::BigLetters, Kind::RadialSign,
            Kind::Receipt,    Kind::Paragraph,  Kind::LongReceipt};
}

// The print for a kind in one language. An unknown code gets the English set as a whole, so a
// scene never mixes languages.
QString sampleText(Kind kind, const QString& code) {
    struct Texts {
        const char* line;
        const char* big;
        const char* sign;
        // Three goods followed by the word for the total; the receipt below relies on that order.
        const char* items[4];
        const char* paragraph;
    };
    static const std::map<QString, Texts> texts = {
        {"eng",
         {"The house is red.",
          "Large photo text",
          "OPEN DAILY",
          {"Bread", "Milk", "Apples", "Total"},
          "The library opens at nine in the morning and closes at six in the evening. Visitors may "
          "borrow up to five books for three weeks."}},
        {"spa",
         {"La casa es roja.",
          "Texto grande",
          "ABIERTO HOY",
          {"Pan", "Leche", "Manzanas", "Total"},
          "La estación de tren está a diez minutos del centro. Los billetes se compran en la "
          "taquilla junto a la entrada."}},
        {"fra",
         {"La maison est rouge.",
          "Grand texte",
          "FERME LUNDI",
          {"Pain", "Lait", "Pommes", "Total"},
          "Le musée est fermé le lundi. Les visites guidées commencent à dix heures et durent "
          "environ une heure."}},
        {"deu",
         {"Das Haus ist rot.",
          "Großer Text",
          "HEUTE OFFEN",
          {"Brot", "Milch", "Äpfel", "Summe"},
          "Bitte schließen Sie die Tür hinter sich. Die Treppe finden Sie am Ende des Flurs, die "
          "Anmeldung ist im ersten Stock."}},
        {"ita",
         {"La casa è rossa.",
          "Testo grande",
          "APERTO OGGI",
          {"Pane", "Latte", "Mele", "Totale"},
          "Il ristorante è aperto tutti i giorni dalle dodici alle tre. Si consiglia di prenotare "
          "un tavolo per la cena."}},
        {"nld",
         {"Het huis is rood.",
          "Grote tekst",
          "VANDAAG OPEN",
          {"Brood", "Melk", "Appels", "Totaal"},
          "De winkel is op zondag gesloten. Op werkdagen kunt u tot zes uur terecht voor advies en "
          "reparaties."}},
    };
    const Texts& t = texts.count(code) ? texts.at(code) : texts.at(QStringLiteral("eng"));
    switch (kind) {
    case Kind::SparseLine:
        return QString::fromUtf8(t.line);
    case Kind::BigLetters:
        return QString::fromUtf8(t.big);
    case Kind::RadialSign:
        return QString::fromUtf8(t.sign);
    case Kind::Receipt: {
        QStringList lines;
        const char* prices[] = {"2.40", "1.15", "3.80"};
        // Names are padded to 14 characters so the prices start in one column of a monospaced
        // font.
        for (int i = 0; i < 3; ++i)
            lines << QString::fromUtf8(t.items[i]).leftJustified(14, QLatin1Char(' ')) + prices[i];
        // The total is written out, not computed: 2.40 + 1.15 + 3.80 = 7.35. Change it along with
        // the prices.
        lines << QString::fromUtf8(t.items[3]).leftJustified(14, QLatin1Char(' ')) + "7.35";
        return join(lines);
    }
    case Kind::Paragraph:
        return QString::fromUtf8(t.paragraph);
    case Kind::LongReceipt:
        return receiptText(code, kLongReceiptLines);
    }
    return {};
}

// Builds a receipt of `lines` lines, the last being the total, from arithmetic on the line number
// alone, so the same arguments give the same text. Fewer than two lines are raised to two: one
// item and the total.
QString receiptText(const QString& code, int lines) {
    static const std::map<QString, QStringList> items = {
        {"eng",
         {"Bread", "Milk", "Apples", "Eggs", "Butter", "Cheese", "Coffee", "Rice", "Tomatoes",
          "Onions", "Sugar", "Flour", "Total"}},
        {"spa",
         {"Pan", "Leche", "Manzanas", "Huevos", "Mantequilla", "Queso", "Café", "Arroz", "Tomates",
          "Cebollas", "Azúcar", "Harina", "Total"}},
        {"fra",
         {"Pain", "Lait", "Pommes", "Oeufs", "Beurre", "Fromage", "Café", "Riz", "Tomates",
          "Oignons", "Sucre", "Farine", "Total"}},
        {"deu",
         {"Brot", "Milch", "Äpfel", "Eier", "Butter", "Käse", "Kaffee", "Reis", "Tomaten",
          "Zwiebeln", "Zucker", "Mehl", "Summe"}},
        {"ita",
         {"Pane", "Latte", "Mele", "Uova", "Burro", "Formaggio", "Caffè", "Riso", "Pomodori",
          "Cipolle", "Zucchero", "Farina", "Totale"}},
        {"nld",
         {"Brood", "Melk", "Appels", "Eieren", "Boter", "Kaas", "Koffie", "Rijst", "Tomaten",
          "Uien", "Suiker", "Bloem", "Totaal"}},
    };
    const QStringList& names = items.count(code) ? items.at(code) : items.at(QStringLiteral("eng"));
    // Keeps amounts in whole cents to avoid rounding errors and pads the cents to two digits, so
    // 344 becomes 3.44 and 5 becomes 0.05.
    const auto money = [](int cents) {
        return QStringLiteral("%1.%2").arg(cents / 100).arg(cents % 100, 2, 10, QLatin1Char('0'));
    };
    QStringList text;
    int total = 0;
    for (int i = 0; i + 1 < std::max(2, lines); ++i) {
        // Quantities cycle through 1, 4, 3, 2 and prices run from 0.49 to at most 4.98. The second
        // line (i = 1) has quantity 4 at 0.86, which makes 3.44.
        const int quantity = 1 + (i * 7) % 4;
        const int price = 49 + (i * 37) % 450;
        total += quantity * price;
        text << names[i % 12].leftJustified(13, QLatin1Char(' ')) + QString::number(quantity) +
                    money(price).rightJustified(7, QLatin1Char(' ')) +
                    money(quantity * price).rightJustified(8, QLatin1Char(' '));
    }
    // 21 + 8 is again 29 characters, so the total ends under the item amounts.
    text << names[12].leftJustified(21, QLatin1Char(' ')) +
                money(total).rightJustified(8, QLatin1Char(' '));
    return join(text);
}

// Measures with the same font, box and flags that render draws with, then rounds outwards to whole
// pixels. The result is not cut to the photo.
QRect textRect(const Scene& scene) {
    const Look look = lookOf(scene);
    const QFontMetricsF metrics(look.font);
    return metrics.boundingRect(look.textBox, look.flags, scene.text).toAlignedRect();
}

// Widens the text by a quarter of the photo's shorter side, 300 pixels for 1600 x 1200, and cuts
// the result to the photo.
QRect looseFrame(const Scene& scene) {
    const int margin = std::min(scene.size.width(), scene.size.height()) / 4;
    return textRect(scene)
        .adjusted(-margin, -margin, margin, margin)
        .intersected(QRect(QPoint(), scene.size));
}

QImage render(const Scene& scene) {
    const Look look = lookOf(scene);
    QImage image(scene.size, QImage::Format_RGB32);
    image.fill(look.table.isValid() ? look.table : look.paper);
    {
        // The block ends the painter before the loop below writes to the pixels directly.
        QPainter painter(&image);
        painter.setRenderHint(QPainter::Antialiasing);
        painter.setRenderHint(QPainter::TextAntialiasing);
        painter.fillRect(look.paperRect, look.paper);
        painter.setFont(look.font);
        painter.setPen(look.ink);
        painter.drawText(look.textBox, look.flags, scene.text);
    }
    // Mixing in the kind gives scenes with the same seed but different kinds different noise
    // seeds.
    SensorNoise noise(scene.seed + uint32_t(scene.kind) * 7919u);
    const int w = image.width();
    const int h = image.height();
    for (int y = 0; y < h; ++y) {
        uint8_t* row = image.scanLine(y);
        for (int x = 0; x < w; ++x) {
            const float light = lightAt(scene, float(x), float(y));
            const float grain = look.noise * noise.next();
            for (int c = 0; c < 3; ++c) {
                // Light scales the print before grain is added, so the grain is as strong in the
                // dark parts as in the bright ones.
                const float value = float(row[x * 4 + c]) * light + grain;
                // Bright paper plus grain can pass 255, and converting a float outside the byte's
                // range is undefined, so the clamp must come first.
                row[x * 4 + c] = uint8_t(std::clamp(value, 0.0f, 255.0f));
            }
        }
    }
    return image;
}

} // namespace PhotoScenes
