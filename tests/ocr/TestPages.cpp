/*
 * Draws page pictures of known text that look photographed, and scores recognised text against the
 * original. A page's name selects a Look; render paints the tilted text, blurs it, then applies
 * light and grain, and jpegFile compresses the result and turns and tags the sideways page.
 * framedRect measures with the same font, box and flags that render draws with, so the two must
 * change together. A QGuiApplication has to exist before anything here touches fonts, which is
 * what ensureGuiApplication provides.
 */
#include "TestPages.h"

#include <QBuffer>
#include <QDir>
#include <QFile>
#include <QFont>
#include <QFontDatabase>
#include <QFontMetricsF>
#include <QGuiApplication>
#include <QImageWriter>
#include <QPainter>
#include <QRegularExpression>
#include <QTransform>

#include <algorithm>
#include <cmath>
#include <cstdint>

namespace TestPages {

namespace {

constexpr int kWidth = 1400;
constexpr int kHeight = 1050;

// Deterministic noise on every machine.
class Noise {
public:
    // A zero state would stay zero through every shift and xor, so seed 0 becomes 1.
    explicit Noise(uint32_t seed) : m_state(seed ? seed : 1) {}
    // Uniform in [-1, 1].
    float next() {
        // A xorshift step; the order of the three shifts fixes the sequence. Seed 1 gives 8193
        // after the first shift, is unchanged by the second and becomes 270369 after the third,
        // which scales to about -0.9999.
        m_state ^= m_state << 13;
        m_state ^= m_state >> 17;
        m_state ^= m_state << 5;
        return static_cast<float>(m_state) / 2147483648.0f - 1.0f;
    }

private:
    uint32_t m_state;
};

QString fontFamily() {
    // The font is loaded once, on first use. If the file can't be loaded the family list is empty
    // and the generic serif is used, so line breaks and framedRect then depend on the machine's
    // fonts.
    static const QString family = [] {
        const int id =
            QFontDatabase::addApplicationFont("/usr/share/fonts/truetype/dejavu/DejaVuSerif.ttf");
        const QStringList families = QFontDatabase::applicationFontFamilies(id);
        return families.isEmpty() ? QStringLiteral("serif") : families.first();
    }();
    return family;
}

struct Look {
    QColor paper{246, 244, 238};
    QColor ink{28, 28, 32};
    double angle = 0.0;      // degrees the text is turned
    float lightFloor = 1.0f; // darkest light level of an uneven light
    bool shadow = false;
    int blurRadius = 1;
    // Largest change in either direction, in levels of the 0 to 255 colour range.
    float noise = 4.0f;
    int jpegQuality = 85;
};

// Matches the names given in pages(); a name with no branch, such as "clean", keeps the defaults.
// The quarter turn of "sideways" isn't part of the look: jpegFile does it after rendering.
Look lookOf(const Page& page) {
    Look look;
    if (page.name == u"uneven-light") {
        look.lightFloor = 0.35f;
        look.angle = 0.6;
    } else if (page.name == u"shadow") {
        look.shadow = true;
        look.angle = -0.5;
    } else if (page.name == u"tinted") {
        look.paper = QColor(232, 212, 150);
        look.ink = QColor(25, 45, 120);
    } else if (page.name == u"dark-ground") {
        look.paper = QColor(38, 44, 58);
        look.ink = QColor(236, 234, 220);
    } else if (page.name == u"blur-noise") {
        look.blurRadius = 3;
        look.noise = 20.0f;
        look.jpegQuality = 20;
    } else if (page.name == u"sideways") {
        look.lightFloor = 0.6f;
        look.angle = 0.4;
    }
    return look;
}

// Separable box blur, twice: close to a Gaussian.
void blur(QImage& image, int radius) {
    if (radius <= 0)
        return;
    const int w = image.width();
    const int h = image.height();
    // Holds an untouched copy of one row or column, four bytes per pixel. Averaging in place would
    // feed already blurred pixels into their neighbours.
    std::vector<uint8_t> line(std::max(w, h) * 4);
    for (int pass = 0; pass < 2; ++pass) {
        for (int y = 0; y < h; ++y) {
            uint8_t* row = image.scanLine(y);
            std::copy(row, row + w * 4, line.begin());
            for (int x = 0; x < w; ++x) {
                // Only the three colour bytes are averaged; the fourth byte of the pixel stays as
                // it is.
                for (int c = 0; c < 3; ++c) {
                    int sum = 0;
                    int count = 0;
                    // The window is cut off at the picture's edge and count follows it, so borders
                    // don't darken: with radius 1, x = 0 averages just pixels 0 and 1.
                    for (int k = std::max(0, x - radius); k <= std::min(w - 1, x + radius); ++k) {
                        sum += line[k * 4 + c];
                        ++count;
                    }
                    row[x * 4 + c] = static_cast<uint8_t>(sum / count);
                }
            }
        }
        // The columns start from the rows blurred above, which makes the two one-dimensional
        // passes equal to a square box, apart from rounding.
        for (int x = 0; x < w; ++x) {
            for (int y = 0; y < h; ++y)
                std::copy(image.constScanLine(y) + x * 4, image.constScanLine(y) + x * 4 + 4,
                          line.begin() + y * 4);
            for (int y = 0; y < h; ++y) {
                uint8_t* pixel = image.scanLine(y) + x * 4;
                for (int c = 0; c < 3; ++c) {
                    int sum = 0;
                    int count = 0;
                    for (int k = std::max(0, y - radius); k <= std::min(h - 1, y + radius); ++k) {
                        sum += line[k * 4 + c];
                        ++count;
                    }
                    pixel[c] = static_cast<uint8_t>(sum / count);
                }
            }
        }
    }
}

// Light that falls off from the top left corner, and an optional soft shadow over the lower left.
float lightAt(const Look& look, int x, int y) {
    float light = 1.0f;
    if (look.lightFloor < 1.0f) {
        const float dx = static_cast<float>(x) / kWidth;
        const float dy = static_cast<float>(y) / kHeight;
        // Dividing by roughly the square root of 2 puts the far corner at about 1, whatever the
        // page's proportions.
        const float distance = std::min(1.0f, std::sqrt(dx * dx + dy * dy) / 1.414f);
        // A smoothstep curve, flat at both ends. With a floor of 0.35 the page centre has distance
        // 0.5, the curve gives 0.5, and the light is 1 - 0.65 * 0.5 = 0.675.
        light = 1.0f - (1.0f - look.lightFloor) * distance * distance * (3 - 2 * distance);
    }
    if (look.shadow) {
        // The edge of a hand's shadow: a slanted line with a soft border 40 pixels wide.
        const float edge = 0.55f * kWidth - 0.35f * y - x;
        // Goes from 0 to 1 as edge runs from -20 to 20. The middle of the border lies at x = 770
        // in the top row and near x = 403 at the bottom; pixels to its left are in shadow.
        const float inside = std::clamp(edge / 40.0f + 0.5f, 0.0f, 1.0f);
        // Full shadow leaves 45 % of the light, multiplied with any falloff.
        light *= 1.0f - 0.55f * inside;
    }
    return light;
}

} // namespace

void ensureGuiApplication() {
    if (QCoreApplication::instance())
        return;
    // QGuiApplication keeps references to argc and argv for its whole life, so they must outlive
    // this call.
    static int argc = 1;
    static char name[] = "tralucent-test";
    static char* argv[] = {name, nullptr};
    // Never destroyed: a static one would go after the font cache it still needs.
    new QGuiApplication(argc, argv);
}

// The name is also a key: lookOf and jpegFile compare it, render seeds the grain from it and
// writeAll builds the file name, so a rename has to be made in all of those comparisons.
std::vector<Page> pages() {
    return {
        {"clean", "eng",
         "The library opens at nine in the morning and closes at six in the evening. Visitors "
         "may borrow up to five books for three weeks. Please return them to the front desk. "
         "Quiet rooms on the second floor can be booked a day in advance.",
         "clean print, slight blur, JPEG"},
        {"uneven-light", "spa",
         "La estación de tren está a diez minutos del centro. Los billetes se compran en la "
         "taquilla o en la máquina junto a la entrada principal. El último tren sale a las "
         "once de la noche.",
         "light falling off to a dark corner"},
        {"shadow", "fra",
         "Le musée est fermé le lundi. Les visites guidées commencent à dix heures et durent "
         "environ une heure. Les enfants entrent gratuitement. Le café du jardin reste ouvert "
         "jusqu'au soir.",
         "a soft shadow across the lower left"},
        {"tinted", "deu",
         "Bitte schließen Sie die Tür hinter sich. Der Aufzug ist leider außer Betrieb, die "
         "Treppe finden Sie am Ende des Flurs. Die Anmeldung ist im ersten Stock.",
         "yellow paper, blue ink"},
        {"dark-ground", "ita",
         "Il ristorante è aperto tutti i giorni dalle dodici alle tre. Si consiglia di "
         "prenotare un tavolo per la cena del sabato. Il menu cambia ogni settimana.",
         "light text on a dark ground"},
        {"blur-noise", "nld",
         "De winkel is op zondag gesloten. Op werkdagen kunt u tot zes uur terecht voor advies "
         "en reparaties van uw fiets. Bestellingen worden binnen twee dagen bezorgd.",
         "stronger blur, noise, JPEG quality 20"},
        {"sideways", "eng",
         "Keep this door closed at all times. In case of fire use the stairs and do not use the "
         "lift. Ask at the desk for the key to the roof.",
         "stored turned a quarter, EXIF orientation 6"},
    };
}

namespace {

const QRectF kTextBox(90, 110, kWidth - 180, kHeight - 220);
constexpr int kTextFlags = Qt::TextWordWrap | Qt::AlignLeft | Qt::AlignVCenter;

QFont pageFont() {
    QFont font(fontFamily());
    // Pixels rather than points, so the text size doesn't depend on the screen's resolution.
    font.setPixelSize(52);
    return font;
}

} // namespace

// Measures the text untilted. At the largest tilt, 0.6 degrees, the end of a full 1220-pixel line
// moves by about 6 pixels, well within the 40-pixel margin.
QRect framedRect(const Page& page) {
    const QFontMetricsF metrics(pageFont());
    const QRectF text = metrics.boundingRect(kTextBox, kTextFlags, page.text);
    return text.adjusted(-40, -40, 40, 40)
        .toAlignedRect()
        .intersected(QRect(0, 0, kWidth, kHeight));
}

QImage render(const Page& page) {
    const Look look = lookOf(page);
    QImage image(kWidth, kHeight, QImage::Format_RGB32);
    image.fill(look.paper);
    {
        // The scope ends the painter before blur and the loop below work on the pixels directly.
        QPainter painter(&image);
        painter.setRenderHint(QPainter::Antialiasing);
        painter.setRenderHint(QPainter::TextAntialiasing);
        painter.setFont(pageFont());
        painter.setPen(look.ink);
        // Moving the origin to the centre and back makes the text turn about the middle of the
        // page instead of its top left corner.
        painter.translate(kWidth / 2.0, kHeight / 2.0);
        painter.rotate(look.angle);
        painter.translate(-kWidth / 2.0, -kHeight / 2.0);
        painter.drawText(kTextBox, kTextFlags, page.text);
    }
    // Blur comes before the grain; the other way round it would smooth the grain away.
    blur(image, look.blurRadius);
    Noise noise(static_cast<uint32_t>(qHash(page.name)));
    for (int y = 0; y < kHeight; ++y) {
        uint8_t* row = image.scanLine(y);
        for (int x = 0; x < kWidth; ++x) {
            const float light = lightAt(look, x, y);
            // One value serves all three channels, so the grain changes brightness and adds no
            // coloured specks.
            const float grain = look.noise * noise.next();
            // QImage::Format_RGB32 stores blue, green, red, alpha in memory on little-endian.
            for (int c = 0; c < 3; ++c) {
                const float value = row[x * 4 + c] * light + grain;
                // Clamped before the cast because a float outside the byte's range has no defined
                // conversion: paper at 246 with grain 20 would reach 266.
                row[x * 4 + c] = static_cast<uint8_t>(std::clamp(value, 0.0f, 255.0f));
            }
        }
    }
    return image;
}

QByteArray withExifOrientation(const QByteArray& jpeg, int orientation) {
    // APP1 "Exif": a big-endian TIFF header and one IFD holding only the orientation tag.
    static const char tiff[] = {'M', 'M', 0, 42, 0, 0, 0, 8};
    // The explicit length keeps the two zero bytes, at which a plain C string would end.
    QByteArray payload("Exif\0\0", 6);
    payload.append(tiff, sizeof tiff);
    // A SHORT fills the first two of the four value bytes, high byte first, so the orientation
    // goes in the second and two bytes of padding follow.
    const char entry[] = {0,    1, // one entry
                          0x01, 0x12,
                          0,    3, // Orientation, SHORT
                          0,    0,
                          0,    1, // one value
                          0,    static_cast<char>(orientation),
                          0,    0,
                          0,    0,
                          0,    0}; // no next IFD
    payload.append(entry, sizeof entry);
    // The segment length counts its own two bytes but not the marker: 6 + 8 + 18 = 32 bytes of
    // payload give 34, written as 0x00 0x22.
    const int length = static_cast<int>(payload.size()) + 2;
    QByteArray segment;
    segment.append(char(0xFF)).append(char(0xE1));
    segment.append(char(length >> 8)).append(char(length & 0xFF));
    segment.append(payload);
    QByteArray result = jpeg;
    // Offset 2 is just past the two-byte start marker, so jpeg must begin with one.
    result.insert(2, segment);
    return result;
}

QByteArray jpegFile(const Page& page) {
    QImage image = render(page);
    const bool sideways = page.name == u"sideways";
    // The turn and the tag cancel out: 1400 x 1050 is stored as 1050 x 1400 and shown as 1400 x
    // 1050 again.
    if (sideways) {
        // Orientation 6 shows the stored pixels turned a quarter clockwise.
        image = image.transformed(QTransform().rotate(-90));
    }
    QByteArray data;
    QBuffer buffer(&data);
    buffer.open(QIODevice::WriteOnly);
    QImageWriter writer(&buffer, "jpeg");
    writer.setQuality(lookOf(page).jpegQuality);
    writer.write(image);
    return sideways ? withExifOrientation(data, 6) : data;
}

// Stops at the first failure and leaves the files written so far. An existing folder is fine, and
// files of the same name are overwritten.
bool writeAll(const QString& folder) {
    if (!QDir().mkpath(folder))
        return false;
    for (const Page& page : pages()) {
        QFile file(QDir(folder).filePath(page.name + QStringLiteral(".jpg")));
        if (!file.open(QIODevice::WriteOnly) || file.write(jpegFile(page)) < 0)
            return false;
    }
    return true;
}

// Levenshtein distance with two rows of the table. Case and accents count: "lt is" read for "It
// is" is one substitution in five characters, 0.2. Extra text can push the rate above 1.
double characterErrorRate(const QString& expected, const QString& recognized) {
    static const QRegularExpression blanks(QStringLiteral("\\s+"));
    const QString a = QString(expected).replace(blanks, QStringLiteral(" ")).trimmed();
    const QString b = QString(recognized).replace(blanks, QStringLiteral(" ")).trimmed();
    std::vector<int> previous(b.size() + 1);
    std::vector<int> current(b.size() + 1);
    for (qsizetype j = 0; j <= b.size(); ++j)
        previous[j] = static_cast<int>(j);
    for (qsizetype i = 1; i <= a.size(); ++i) {
        current[0] = static_cast<int>(i);
        for (qsizetype j = 1; j <= b.size(); ++j) {
            const int substitution = previous[j - 1] + (a[i - 1] == b[j - 1] ? 0 : 1);
            current[j] = std::min({previous[j] + 1, current[j - 1] + 1, substitution});
        }
        // After the swap previous holds the row just finished, so the result is read from it, also
        // when the loop never ran.
        std::swap(previous, current);
    }
    // An empty expected text would divide by zero; it scores 0 if nothing was recognised and 1
    // otherwise.
    return a.isEmpty() ? (b.isEmpty() ? 0.0 : 1.0)
                       : static_cast<double>(previous[b.size()]) / static_cast<double>(a.size());
}

} // namespace TestPages
