/*
 * Paints synthetic photos with QPainter from a seeded plan and works out which rectangle of each a
 * person would frame. render seeds one random generator, lets the drawing function for the plan's
 * kind paint upright, adds noise, and only then turns picture and region together. The drawing
 * functions share two things: the generator, so an added or removed draw changes all that follows
 * in the picture, and the painter, whose pen and brush carry over from one helper to the next.
 * Words go through write, which grows the text rectangle that finally becomes the region.
 */
#include "RealPages.h"

#include <QFont>
#include <QFontMetrics>
#include <QLinearGradient>
#include <QPainter>
#include <QPainterPath>
#include <QRadialGradient>
#include <QStringList>
#include <QTransform>

#include <algorithm>
#include <cmath>
#include <random>

namespace RealPages {

namespace {

using Random = std::mt19937;

// Draws from low up to but not including high, and advances the shared generator, so the place of
// a call in the sequence affects later values.
double uniform(Random& random, double low, double high) {
    return std::uniform_real_distribution<double>(low, high)(random);
}

// Both ends can come up, unlike in uniform: between(random, 0, 1) yields 0 or 1.
int between(Random& random, int low, int high) {
    return std::uniform_int_distribution<int>(low, high)(random);
}

QFont font(const char* family, double pixels, bool bold = false) {
    QFont f(QString::fromLatin1(family));
    // Sizes are rounded to whole pixels and held at 6 or more, so a very small picture still gets
    // a valid font, though its text then no longer shrinks with the layout.
    f.setPixelSize(std::max(6, int(std::lround(pixels))));
    f.setBold(bold);
    return f;
}

// Draws text with its baseline at `baseline` and adds its ink to `text`.
void write(QPainter& painter, const QFont& f, double x, double baseline, const QString& words,
           QRect& text) {
    painter.setFont(f);
    painter.drawText(QPointF(x, baseline), words);
    // The tight rectangle is measured relative to the baseline origin, so it is moved to where the
    // words were drawn. The coordinates lose their fractions here, which can put the rectangle up
    // to a pixel off the drawn ink.
    const QRect ink = QFontMetrics(f).tightBoundingRect(words).translated(int(x), int(baseline));
    // A null rectangle means nothing has been printed yet. Callers start with one and pass it to
    // each write, and render takes a rectangle still null at the end as a photo without text.
    text = text.isNull() ? ink : text.united(ink);
}

// Sensor noise of about `amount` levels on every channel.
void addNoise(QImage& image, Random& random, int amount) {
    // The shared generator is drawn from once; the pixels then use a cheap linear congruential
    // step, which matters for pictures of millions of pixels. Its unsigned overflow is well
    // defined and part of the method.
    uint32_t state = uint32_t(random());
    // An odd span centres the noise on zero: amount 6 gives 13 values, and the remainder 0 to 12
    // less 6 is -6 to 6.
    const int span = 2 * amount + 1;
    for (int y = 0; y < image.height(); ++y) {
        // Treating a row as 32-bit values relies on a 32-bit format such as the RGB32 that render
        // creates.
        auto* line = reinterpret_cast<uint32_t*>(image.scanLine(y));
        for (int x = 0; x < image.width(); ++x) {
            state = state * 1664525u + 1013904223u;
            // The upper half of the state is used because the low bits of such a generator repeat
            // after short periods and would show as a pattern.
            const int noise = int((state >> 16) % uint32_t(span)) - amount;
            const uint32_t p = line[x];
            // Masks out one channel and keeps it within a byte, so 252 with noise 6 becomes 255
            // and does not wrap to 2. The three channels of a pixel get the same noise, so it
            // varies brightness and hardly the hue.
            const auto channel = [noise](uint32_t value) {
                return uint32_t(std::clamp(int(value & 0xff) + noise, 0, 255));
            };
            // RGB32 expects the top byte to be 0xff, so it is set outright and gets no noise.
            line[x] = 0xff000000u | channel(p >> 16) << 16 | channel(p >> 8) << 8 | channel(p);
        }
    }
}

// A wooden table top: brown with long grain lines, lit from one side.
void drawTable(QPainter& painter, const QSize& size, Random& random) {
    const QColor wood(between(random, 120, 170), between(random, 85, 115), between(random, 50, 75));
    QLinearGradient light(0, 0, size.width(), size.height());
    light.setColorAt(0, wood.lighter(115));
    light.setColorAt(1, wood.darker(125));
    // Covers the whole picture, which matters because render hands over an image whose pixels are
    // not initialised.
    painter.fillRect(QRect(QPoint(0, 0), size), light);
    painter.setRenderHint(QPainter::Antialiasing);
    const int lines = 40;
    for (int i = 0; i < lines; ++i) {
        const double y0 = uniform(random, 0, size.height());
        // Wave height and line width follow the picture's height, so the grain looks alike at
        // different sizes: at height 2250 a wave reaches 4.5 to 45 pixels from its middle.
        const double wave = uniform(random, 0.002, 0.02) * size.height();
        QPainterPath grain;
        grain.moveTo(0, y0);
        // The curve is approximated by short straight pieces: at width 3000 the step is 75 pixels,
        // giving 41 points from edge to edge. Adding i to the sine's argument shifts each line's
        // phase, so the lines do not run in parallel.
        for (int x = 0; x <= size.width(); x += size.width() / 40)
            grain.lineTo(x, y0 + wave * std::sin(x * 0.004 + i));
        painter.setPen(QPen(wood.darker(between(random, 105, 130)),
                            uniform(random, 1, 0.004 * size.height())));
        painter.drawPath(grain);
    }
}

// Paper: a light sheet with a soft shadow below it and a light gradient across it.
void drawSheet(QPainter& painter, const QRectF& sheet, Random& random, int shade = 238) {
    // The pen stays off after this function returns. Callers must set one before writing, since
    // text is drawn with the pen and would not appear.
    painter.setPen(Qt::NoPen);
    painter.setBrush(QColor(0, 0, 0, 60));
    // The shadow goes first and slightly right and down, so the sheet painted over it leaves only
    // a thin strip along the right and bottom edges.
    painter.drawRect(sheet.translated(sheet.width() * 0.008, sheet.height() * 0.01));
    QLinearGradient light(sheet.topLeft(), sheet.bottomRight());
    light.setColorAt(0, QColor(shade, shade, shade - 4));
    // With shade 238 the far corner has green 198, blue 190 and red from 193 to 213, so the
    // paper's tint shifts a little from sheet to sheet.
    light.setColorAt(1, QColor(shade - between(random, 25, 45), shade - 40, shade - 48));
    painter.setBrush(light);
    painter.drawRect(sheet);
}

// These hold accented letters and are read with fromUtf8. The underscores are printed as
// characters, so the blanks count as text in the measured rectangle.
const char* const kSentences[] = {
    "Je ______ au marché avec ma mère.",  "Nous ______ le train de huit heures.",
    "Ils ______ leurs devoirs le soir.",  "Tu ______ une pomme à midi.",
    "Elle ______ la porte de la maison.", "Vous ______ vos livres à la maison.",
    "Le chat ______ sous la table.",      "Mon frère ______ au football.",
    "Les enfants ______ dans le jardin.", "Nous ______ du pain chez le boulanger."};

// Consecutive entries read on as running text, so their order matters. They are read with
// fromLatin1, which suits plain ASCII; an accented line would need fromUtf8 at the place of use.
const char* const kProse[] = {
    "The rain had stopped by the time they reached the harbour, and the",
    "boats lay still in the grey water. Nobody spoke for a while. The old",
    "man pointed to the lighthouse at the end of the pier and said that",
    "his father had kept it for forty years, every night, without fail.",
    "In the morning the market filled the square with voices and colour.",
    "She bought bread, two lemons and a bunch of flowers for the table,",
    "then walked slowly home along the river, counting the bridges.",
    "Later that week a letter arrived from the city, written in a hand",
    "she did not know. It asked her to come at once, and to bring the",
    "small wooden box that her grandmother had left her years before."};

// A school worksheet on a table, the sheet upright in the picture.
QRect drawWorksheet(QPainter& painter, const QSize& size, Random& random) {
    drawTable(painter, size, random);
    const double height = size.height() * uniform(random, 0.86, 0.94);
    // The sheet has the proportions of A4 paper, 1 to 1.414, unless that would take more than nine
    // tenths of the picture's width; then it gets narrower and keeps its height.
    const double width = std::min(height / 1.414, size.width() * 0.9);
    const QRectF sheet(
        QPointF(size.width() / 2.0 - width / 2 + uniform(random, -0.04, 0.04) * width,
                (size.height() - height) / 2),
        QSizeF(width, height));
    drawSheet(painter, sheet, random);
    painter.setRenderHint(QPainter::TextAntialiasing);
    const QColor ink(20, 20, 30);
    painter.setPen(ink);
    const double margin = width * 0.08;
    const double left = sheet.left() + margin;
    const double right = sheet.right() - margin;
    // The spacing below is mostly in multiples of this letter size, which follows the sheet's
    // width, so the layout scales as a whole. A sheet 1000 pixels wide gets 21 to 26 pixel
    // letters.
    const double body = width * uniform(random, 0.021, 0.026);
    QRect text;
    // From here y is mostly the baseline of the next line of text, not its top, and each block
    // moves it on for the one after.
    double y = sheet.top() + margin + width * 0.05;
    // The heading, centred.
    const QFont heading = font("DejaVu Serif", width * 0.055, true);
    const QString title = QStringLiteral("Les devoirs");
    write(painter, heading,
          sheet.center().x() - QFontMetrics(heading).horizontalAdvance(title) / 2.0, y, title,
          text);
    y += body * 2.6;
    const QFont plain = font("DejaVu Sans", body);
    write(painter, plain, left, y, QStringLiteral("Nom :"), text);
    // Text and rules share the pen. Its width shapes only the lines, so the words that follow can
    // be written without resetting it.
    painter.setPen(QPen(ink, std::max(1.0, body * 0.06)));
    painter.drawLine(QPointF(left + body * 3.5, y), QPointF(left + width * 0.45, y));
    write(painter, plain, left + width * 0.5, y, QStringLiteral("Date :"), text);
    painter.drawLine(QPointF(left + width * 0.5 + body * 4, y), QPointF(right, y));
    y += body * 1.4;
    painter.setPen(QPen(ink, std::max(2.0, body * 0.1)));
    painter.drawLine(QPointF(left, y), QPointF(right, y));
    y += body * 2.4;
    // Exercise 1: a box of verbs, then sentences with blanks.
    const QFont bold = font("DejaVu Sans", body * 1.05, true);
    painter.setPen(ink);
    write(painter, bold, left, y, QStringLiteral("1. Complète avec le bon verbe."), text);
    y += body * 1.2;
    // Here y serves as the top edge of the box; the verbs' baseline is then set from the box, 1.45
    // letter sizes down its height of 2.2.
    const QRectF box(left + body, y, (right - left) * 0.75, body * 2.2);
    // The brush is still the paper gradient left by drawSheet, and drawRect would fill the box
    // with it.
    painter.setBrush(Qt::NoBrush);
    painter.setPen(QPen(ink, std::max(1.5, body * 0.08)));
    painter.drawRect(box);
    painter.setPen(ink);
    write(painter, plain, box.left() + body, box.top() + body * 1.45,
          QStringLiteral("aller    prendre    faire    manger    ouvrir"), text);
    y = box.bottom() + body * 1.9;
    // Four neighbouring sentences are taken from a random start of 0 to 4, so the highest index is
    // 7; the remainder keeps the index in range if these numbers change.
    const int first = between(random, 0, 4);
    for (int i = 0; i < 4; ++i) {
        write(painter, plain, left + body, y,
              QStringLiteral("%1) ").arg(QChar('a' + i)) +
                  QString::fromUtf8(kSentences[(first + i) % std::size(kSentences)]),
              text);
        y += body * 1.75;
    }
    y += body * 1.2;
    // Exercise 2: text beside a picture.
    write(painter, bold, left, y, QStringLiteral("2. Regarde l'image et réponds."), text);
    y += body * 1.9;
    const double pictureSide = (right - left) * 0.32;
    // The picture starts one letter size above the first question's baseline, about level with the
    // top of that line, and sits against the right margin. The answer rules end one letter size
    // before it.
    const QRectF picture(right - pictureSide, y - body, pictureSide, pictureSide * 0.8);
    painter.setPen(QPen(ink, std::max(1.5, body * 0.08)));
    painter.setBrush(QColor(170, 205, 235));
    painter.drawRect(picture);
    painter.setPen(Qt::NoPen);
    painter.setBrush(QColor(240, 190, 40));
    painter.drawEllipse(QRectF(picture.left() + pictureSide * 0.1,
                               picture.top() + pictureSide * 0.08, pictureSide * 0.2,
                               pictureSide * 0.2));
    painter.setBrush(QColor(180, 60, 50));
    painter.drawRect(QRectF(picture.left() + pictureSide * 0.45, picture.top() + pictureSide * 0.4,
                            pictureSide * 0.35, pictureSide * 0.35));
    painter.setBrush(QColor(90, 140, 70));
    painter.drawRect(QRectF(picture.left(), picture.bottom() - pictureSide * 0.08, pictureSide,
                            pictureSide * 0.08));
    painter.setPen(ink);
    const char* const questions[] = {"Où est la maison ?", "De quelle couleur est le toit ?",
                                     "Quel temps fait-il ?"};
    for (const char* question : questions) {
        write(painter, plain, left + body, y, QString::fromUtf8(question), text);
        y += body * 1.3;
        painter.setPen(QPen(QColor(120, 120, 130), std::max(1.0, body * 0.05)));
        // The answer rule is grey, so the pen has to go back to ink before the next question is
        // written.
        painter.drawLine(QPointF(left + body, y), QPointF(picture.left() - body, y));
        painter.setPen(ink);
        y += body * 1.6;
    }
    // The next exercise must clear both columns. On a sheet 1000 wide with 24 pixel letters, the
    // questions advance y by about 209 while the picture's bottom plus two letter sizes lies about
    // 239 below the start, so the picture decides.
    y = std::max(y, picture.bottom() + body * 2);
    // Exercise 3: a sentence to write on rules.
    write(painter, bold, left, y, QStringLiteral("3. Écris une phrase avec « prendre »."), text);
    y += body * 1.2;
    painter.setPen(QPen(QColor(120, 120, 130), std::max(1.0, body * 0.05)));
    // Up to three rules are drawn, stopping early when the next would come too near the bottom
    // margin; a sheet with large letters may get fewer.
    for (int i = 0; i < 3 && y + body * 2 < sheet.bottom() - margin; ++i) {
        y += body * 1.8;
        painter.drawLine(QPointF(left + body, y), QPointF(right, y));
    }
    painter.setPen(ink);
    // Only written words are in this rectangle. Rules, the box and the picture do not extend it,
    // so answer rules at the foot can lie outside the framed region.
    return text;
}

// Two facing pages of a book: a running head, justified-looking lines and a page number each.
QRect drawBookSpread(QPainter& painter, const QSize& size, Random& random) {
    drawTable(painter, size, random);
    const double height = size.height() * 0.9;
    // Two pages take at most 92 % of the width, which leaves 4 % on either side when centred; the
    // random shift of up to 2 % therefore keeps both pages inside the picture.
    const double pageWidth = std::min(height * 0.68, size.width() * 0.46);
    const QPointF centre(size.width() / 2.0 + uniform(random, -0.02, 0.02) * size.width(),
                         size.height() / 2.0);
    QRect text;
    const double body = pageWidth * uniform(random, 0.024, 0.028);
    const QFont serif = font("DejaVu Serif", body);
    const QFont small = font("DejaVu Serif", body * 0.8);
    const int first = between(random, 0, 9);
    for (int side = 0; side < 2; ++side) {
        // The pages meet at the centre: the left one ends there and the right one begins there.
        // Painting the left first lets the right sheet cover the shadow that falls across the
        // fold.
        const QRectF page(centre.x() - (side == 0 ? pageWidth : 0), centre.y() - height / 2,
                          pageWidth, height);
        drawSheet(painter, page, random, 232);
        // The gutter's shade.
        QLinearGradient gutter(QPointF(centre.x(), 0),
                               QPointF(centre.x() + (side == 0 ? -1 : 1) * pageWidth * 0.12, 0));
        gutter.setColorAt(0, QColor(0, 0, 0, 90));
        gutter.setColorAt(1, QColor(0, 0, 0, 0));
        // Beyond its end the gradient stays fully transparent, so filling the whole page darkens
        // just the 12 % next to the fold. The body lines start 12 % in and span at most 76 %,
        // which keeps them out of that band on both pages.
        painter.fillRect(page, gutter);
        painter.setPen(QColor(25, 25, 25));
        const double left = page.left() + pageWidth * 0.12;
        double y = page.top() + height * 0.08;
        write(painter, small, left + pageWidth * 0.25, y,
              side == 0 ? QStringLiteral("THE HARBOUR") : QStringLiteral("CHAPTER THREE"), text);
        y += body * 2.4;
        const QFontMetrics metrics(serif);
        // Lines are added until the baseline reaches the lowest tenth of the page, which is left
        // for the page number. Their count thus follows from page height and letter size.
        for (int line = 0; y < page.bottom() - height * 0.1; ++line) {
            QString words =
                QString::fromLatin1(kProse[(first + line + side * 3) % std::size(kProse)]);
            // Drops whole words from the end until the line fits; the dropped words are not
            // carried to the next line. For "by the", the last space is at 2 of 6 characters, so 4
            // are cut and "by" remains. A single word that is too wide leaves an empty line, which
            // ends the loop.
            while (metrics.horizontalAdvance(words) > pageWidth * 0.76)
                words.chop(words.size() - words.lastIndexOf(u' '));
            write(painter, serif, left, y, words, text);
            y += body * 1.45;
            // An extra gap after every seventh line breaks the page into paragraphs.
            if (line % 7 == 6)
                y += body * 0.8;
        }
        write(painter, small, page.center().x(), page.bottom() - height * 0.04,
              QString::number(112 + side), text);
    }
    return text;
}

// A menu card: a title, sections, dishes on the left and their prices in a column on the right.
QRect drawMenu(QPainter& painter, const QSize& size, Random& random) {
    drawTable(painter, size, random);
    const double height = size.height() * 0.9;
    const double width = std::min(height * 0.7, size.width() * 0.9);
    const QRectF card(QPointF((size.width() - width) / 2 + uniform(random, -0.03, 0.03) * width,
                              (size.height() - height) / 2),
                      QSizeF(width, height));
    drawSheet(painter, card, random, 236);
    // Turns the pen back on after drawSheet and sets the ink for all the words of the card.
    painter.setPen(QColor(40, 25, 20));
    QRect text;
    const double body = width * uniform(random, 0.03, 0.036);
    const QFont title = font("DejaVu Serif", body * 2.4, true);
    const QFont section = font("DejaVu Serif", body * 1.3, true);
    const QFont dish = font("DejaVu Sans", body);
    const double left = card.left() + width * 0.1;
    const double right = card.right() - width * 0.1;
    double y = card.top() + height * 0.1;
    const QString name = QStringLiteral("Chez Marcel");
    write(painter, title, card.center().x() - QFontMetrics(title).horizontalAdvance(name) / 2.0, y,
          name, text);
    y += body * 3;
    const char* const sections[] = {"Entrées", "Plats", "Desserts"};
    // Rows of three belong to the sections in order: section 1 and dish 2 give index 5, "Truite
    // aux amandes". A new section needs its own three dishes and a higher loop limit.
    const char* const dishes[] = {"Soupe à l'oignon", "Salade de chèvre", "Terrine maison",
                                  "Steak frites",     "Poulet rôti",      "Truite aux amandes",
                                  "Crème brûlée",     "Tarte aux pommes", "Mousse au chocolat"};
    for (int s = 0; s < 3; ++s) {
        write(painter, section, left, y, QString::fromUtf8(sections[s]), text);
        y += body * 2;
        for (int d = 0; d < 3; ++d) {
            write(painter, dish, left + body, y, QString::fromUtf8(dishes[s * 3 + d]), text);
            const QString price =
                QStringLiteral("%1,%2")
                    .arg(between(random, 6, 24))
                    .arg(between(random, 0, 1) ? QStringLiteral("50") : QStringLiteral("00"));
            // Subtracting the price's width lines up the right edges, so "6,00" and "24,50" end in
            // the same place. These prices also stretch the text rectangle across to the right
            // column.
            write(painter, dish, right - QFontMetrics(dish).horizontalAdvance(price), y, price,
                  text);
            y += body * 1.7;
        }
        y += body * 1.3;
    }
    return text;
}

// A till receipt on a dark counter: the shop's name, items with their amounts at the right edge,
// the total.
QRect drawReceipt(QPainter& painter, const QSize& size, Random& random) {
    const QColor counter(between(random, 40, 70), between(random, 40, 60), between(random, 40, 60));
    // No table is drawn here, so this fill is what covers the uninitialised picture.
    painter.fillRect(QRect(QPoint(0, 0), size), counter);
    const double height = size.height() * 0.94;
    const double width = std::min(height * 0.36, size.width() * 0.6);
    const QRectF paper(QPointF((size.width() - width) / 2 + uniform(random, -0.1, 0.1) * width,
                               (size.height() - height) / 2),
                       QSizeF(width, height));
    drawSheet(painter, paper, random, 240);
    painter.setPen(QColor(50, 50, 60));
    QRect text;
    const double body = width * uniform(random, 0.042, 0.05);
    const QFont mono = font("DejaVu Sans Mono", body);
    const QFont big = font("DejaVu Sans Mono", body * 1.4, true);
    const double left = paper.left() + width * 0.07;
    const double right = paper.right() - width * 0.07;
    double y = paper.top() + height * 0.05;
    // Captures y by reference: each call writes a centred line and moves the shared baseline down,
    // so the order of calls is the order on the paper.
    const auto centred = [&](const QFont& f, const QString& words) {
        write(painter, f, paper.center().x() - QFontMetrics(f).horizontalAdvance(words) / 2.0, y,
              words, text);
        y += body * 1.5;
    };
    centred(big, QStringLiteral("KEDAI RUNCIT MAJU"));
    centred(mono, QStringLiteral("NO 12 JALAN MERANTI"));
    centred(mono, QStringLiteral("TEL 03-5541 2290"));
    y += body;
    const char* const items[] = {"MILO 1KG",    "GARDENIA BREAD", "EGG GRADE A",  "SUGAR 2KG",
                                 "COOKING OIL", "MAGGI CURRY",    "TEH BOH 250G", "RICE 5KG",
                                 "DETERGENT",   "TISSUE ROLL",    "SARDIN CAN",   "KICAP MANIS"};
    double total = 0;
    // At most twelve, the number of entries in items, which are taken from the front without
    // wrapping; a higher limit needs more entries.
    const int count = between(random, 8, 12);
    for (int i = 0; i < count; ++i) {
        // Drawing whole hundredths, 1.50 to 35.00, means that the printed amounts lose nothing to
        // rounding and add up to the printed total.
        const double amount = between(random, 150, 3500) / 100.0;
        total += amount;
        write(painter, mono, left, y, QString::fromLatin1(items[i]), text);
        const QString value = QString::number(amount, 'f', 2);
        write(painter, mono, right - QFontMetrics(mono).horizontalAdvance(value), y, value, text);
        y += body * 1.45;
    }
    // The last item has already moved y on by 1.45 letter sizes, so the rule lies 0.85 below that
    // item's baseline. The next step puts the total 1.2 below the rule.
    painter.drawLine(QPointF(left, y - body * 0.6), QPointF(right, y - body * 0.6));
    y += body * 0.6;
    write(painter, big, left, y, QStringLiteral("TOTAL"), text);
    const QString sum = QStringLiteral("RM ") + QString::number(total, 'f', 2);
    write(painter, big, right - QFontMetrics(big).horizontalAdvance(sum), y, sum, text);
    y += body * 2.5;
    centred(mono, QStringLiteral("THANK YOU"));
    centred(mono, QStringLiteral("PLEASE COME AGAIN"));
    return text;
}

// A white-on-blue sign of two lines on a plastered wall.
QRect drawSign(QPainter& painter, const QSize& size, Random& random) {
    const int wall = between(random, 185, 215);
    // The light's centre varies sideways in the upper part of the wall, and the radius is the
    // picture's longer side, so brightness falls off gently across the whole picture.
    QRadialGradient light(QPointF(size.width() * uniform(random, 0.3, 0.7), size.height() * 0.3),
                          std::max(size.width(), size.height()));
    light.setColorAt(0, QColor(wall, wall - 5, wall - 15));
    light.setColorAt(1, QColor(wall - 60, wall - 65, wall - 70));
    painter.fillRect(QRect(QPoint(0, 0), size), light);
    const double letters = size.height() * uniform(random, 0.07, 0.1);
    const QFont f = font("DejaVu Sans", letters, true);
    const QFontMetrics metrics(f);
    const QString lines[] = {QStringLiteral("SALIDA DE"), QStringLiteral("EMERGENCIA")};
    // The wider of the two lines sets the sign's width, since which one that is depends on the
    // font's measures.
    const double wide =
        std::max(metrics.horizontalAdvance(lines[0]), metrics.horizontalAdvance(lines[1]));
    const double gap = letters * uniform(random, 1.5, 1.8); // baseline to baseline
    // The sign is built around its text, with 0.8 letter sizes at either side and its height
    // growing with the line gap, so the padding stays in proportion at any letter size.
    const QRectF sign(QPointF(size.width() / 2.0 - wide / 2 - letters * 0.8 +
                                  uniform(random, -0.08, 0.08) * size.width(),
                              size.height() / 2.0 - gap / 2 - letters * 1.5),
                      QSizeF(wide + letters * 1.6, gap + letters * 2.4));
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setPen(Qt::NoPen);
    painter.setBrush(QColor(0, 0, 0, 50));
    painter.drawRoundedRect(sign.translated(letters * 0.1, letters * 0.15), letters * 0.2,
                            letters * 0.2);
    painter.setBrush(
        QColor(between(random, 10, 30), between(random, 70, 100), between(random, 150, 190)));
    painter.drawRoundedRect(sign, letters * 0.2, letters * 0.2);
    // The pen was switched off so that the rounded shapes have no outline; the letters need it
    // back.
    painter.setPen(QColor(245, 245, 245));
    QRect text;
    for (int i = 0; i < 2; ++i) {
        const double x = sign.center().x() - metrics.horizontalAdvance(lines[i]) / 2.0;
        // The first baseline is 1.45 letter sizes below the sign's top and the second one gap
        // lower, which leaves 0.95 below the last baseline.
        write(painter, f, x, sign.top() + letters * 1.45 + i * gap, lines[i], text);
    }
    return text;
}

} // namespace

// A new kind needs a case here; a value without one gives a null string.
QString kindName(Kind kind) {
    switch (kind) {
    case Kind::Worksheet:
        return QStringLiteral("worksheet");
    case Kind::BookSpread:
        return QStringLiteral("book-spread");
    case Kind::Menu:
        return QStringLiteral("menu");
    case Kind::Receipt:
        return QStringLiteral("receipt");
    case Kind::Sign:
        return QStringLiteral("sign");
    case Kind::EmptyTable:
        return QStringLiteral("empty-table");
    case Kind::NoisyGradient:
        return QStringLiteral("noisy-gradient");
    }
    return {};
}

// Text of 1000 by 500 grows by 30 at left and right and 15 at top and bottom, to 1060 by 530. The
// result is then cut to the picture, so bounds must be in the same orientation as the text.
QRect personRegion(const QRect& text, const QSize& bounds) {
    const int dx = int(std::lround(text.width() * 0.03));
    const int dy = int(std::lround(text.height() * 0.03));
    return text.adjusted(-dx, -dy, dx, dy).intersected(QRect(QPoint(0, 0), bounds));
}

Photo render(const Plan& plan) {
    Random random(plan.seed);
    // Brings any number of turns, negative ones too, into 0 to 3: -1 leaves remainder -1, plus 4
    // is 3, the same as one turn anticlockwise.
    const int turned = ((plan.turned % 4) + 4) % 4;
    // The pixels start undefined, so each branch below has to paint the full area before anything
    // else.
    QImage image(plan.size, QImage::Format_RGB32);
    QRect text;
    {
        // The painter ends with this block, before addNoise writes to the pixels directly and the
        // image is copied or turned.
        QPainter painter(&image);
        painter.setRenderHint(QPainter::TextAntialiasing);
        switch (plan.kind) {
        case Kind::Worksheet:
            text = drawWorksheet(painter, plan.size, random);
            break;
        case Kind::BookSpread:
            text = drawBookSpread(painter, plan.size, random);
            break;
        case Kind::Menu:
            text = drawMenu(painter, plan.size, random);
            break;
        case Kind::Receipt:
            text = drawReceipt(painter, plan.size, random);
            break;
        case Kind::Sign:
            text = drawSign(painter, plan.size, random);
            break;
        case Kind::EmptyTable:
            // The text rectangle stays null, which later yields an empty region.
            drawTable(painter, plan.size, random);
            break;
        case Kind::NoisyGradient: {
            // No random numbers are drawn for this kind while painting, so its seed affects the
            // noise alone.
            QLinearGradient light(0, 0, plan.size.width(), plan.size.height() * 0.6);
            light.setColorAt(0, QColor(230, 225, 215));
            light.setColorAt(1, QColor(60, 60, 70));
            painter.fillRect(image.rect(), light);
            break;
        }
        }
    }
    // Noise is added while the picture is still upright, and it depends on the random draws made
    // during painting. An amount of 40 gives -40 to 40 levels.
    addNoise(image, random, plan.kind == Kind::NoisyGradient ? 40 : 6);
    Photo photo;
    // The null check keeps photos without text from getting a region, and the margin is cut to the
    // upright size before any turn.
    const QRect region = text.isNull() ? QRect() : personRegion(text, plan.size);
    if (turned) {
        // transformed moves the turned picture back to the origin, and trueMatrix includes that
        // shift; a bare rotation would place the region at negative coordinates. For one turn of a
        // 3000 by 2250 picture, a region at 100, 200 of 1000 by 500 lands at 1550, 100 and
        // measures 500 by 1000.
        const QTransform turn = QImage::trueMatrix(QTransform().rotate(90 * turned),
                                                   plan.size.width(), plan.size.height());
        photo.image = image.transformed(QTransform().rotate(90 * turned));
        photo.region = region.isNull() ? QRect() : turn.mapRect(QRectF(region)).toRect();
    } else {
        photo.image = image;
        photo.region = region;
    }
    // The turns that complete a full circle: 1 gives 3 and 3 gives 1, while the outer remainder
    // makes 0 stay 0 and not become 4.
    photo.turnsToUpright = (4 - turned) % 4;
    return photo;
}

// The numbers after the size are the quarter turns and the seed. Sizes are those before turning,
// so a landscape plan with one turn yields a picture 2250 wide and 3000 high. Each plan has its
// own seed, so two with the same kind and size still differ in content.
std::vector<Plan> set() {
    const QSize landscape(3000, 2250), portrait(2250, 3000), twelve(4000, 3000);
    return {
        {Kind::Worksheet, landscape, 0, 1},   {Kind::Worksheet, twelve, 0, 2},
        {Kind::Worksheet, portrait, 0, 3},    {Kind::Worksheet, landscape, 1, 4},
        {Kind::Worksheet, landscape, 3, 5},   {Kind::Worksheet, portrait, 1, 6},
        {Kind::BookSpread, landscape, 0, 7},  {Kind::BookSpread, twelve, 3, 8},
        {Kind::Menu, portrait, 0, 9},         {Kind::Menu, landscape, 1, 10},
        {Kind::Receipt, portrait, 0, 11},     {Kind::Receipt, landscape, 0, 12},
        {Kind::Receipt, portrait, 3, 13},     {Kind::Sign, landscape, 0, 14},
        {Kind::Sign, twelve, 0, 15},          {Kind::Sign, landscape, 1, 16},
        {Kind::EmptyTable, landscape, 0, 17}, {Kind::NoisyGradient, twelve, 0, 18},
    };
}

} // namespace RealPages
