/*
 * Draws the two benchmark pictures in code and keeps them for the life of the process. A request
 * goes through the cache in pixels(), which on a miss runs one of two generators: one computes the
 * pixels from formulas, the other lets QPainter set real text and then applies light and grain.
 * Both return rows of four bytes per pixel without padding, and their noise starts from fixed
 * seeds.
 */
#include "BenchInputs.h"

#include <QFont>
#include <QFontDatabase>
#include <QImage>
#include <QPainter>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <map>
#include <utility>

namespace bench {

std::string sizeName(const Size& size) {
    return std::to_string(size.width) + "x" + std::to_string(size.height);
}

const char* inputName(Input input) {
    return input == Input::SyntheticPhoto ? "photo" : "page";
}

namespace {

// Linear congruential noise: the same pictures on every machine.
struct Noise {
    uint32_t state;
    int32_t next(int32_t amplitude) {
        state = state * 1664525u + 1013904223u;
        // The low bits of such a generator repeat after short cycles, so the lowest eight are
        // dropped. An amplitude of 6 gives a remainder of 0 to 12, hence noise from -6 to 6.
        return int32_t((state >> 8) % uint32_t(2 * amplitude + 1)) - amplitude;
    }
};

uint8_t clampByte(double value) {
    return uint8_t(std::clamp(std::lround(value), 0L, 255L));
}

std::vector<uint8_t> syntheticPhoto(const Size& size) {
    std::vector<uint8_t> pixels(size_t(size.width) * size_t(size.height) * 4);
    uint32_t seed = 2024;
    // Coordinates are mapped to a page 1000 units wide, so text and light keep their layout at
    // each size; only the noise stays per pixel.
    const double scale = 1000.0 / size.width;
    for (int32_t y = 0; y < size.height; ++y) {
        for (int32_t x = 0; x < size.width; ++x) {
            seed = seed * 1664525u + 1013904223u;
            const int32_t noise = int32_t(seed >> 28) - 8;
            const double u = x * scale;
            const double v = y * scale;
            const double light =
                0.65 + 0.35 * std::cos((u - 700) / 900) * std::cos((v - 200) / 700);
            // Text lines repeat every 30 units, with ink in rows 8 to 21. Letters are 14 units
            // wide and shift by 7 per line, so the stems of neighbouring lines do not stack up. A
            // stem fills a letter's first 2 units; the crossbar test (line % 13 < 2) holds within
            // the ink only for rows 13 and 14.
            const int32_t line = int32_t(v) % 30;
            const int32_t letter = int32_t(u + 7 * (int32_t(v) / 30)) % 14;
            const bool stroke = line >= 8 && line < 22 && int32_t(u) % 97 > 8 &&
                                (letter < 2 || (line % 13 < 2 && letter < 9));
            const double base = stroke ? 45 : 215;
            uint8_t* p = &pixels[(size_t(y) * size_t(size.width) + size_t(x)) * 4];
            p[0] = clampByte(base * light + noise);
            p[1] = clampByte(base * light * 0.95 + noise);
            p[2] = clampByte(base * light * 0.8 + noise);
            p[3] = 255;
        }
    }
    return pixels;
}

constexpr const char* kText =
    "The library opens at nine in the morning and closes at six in the evening. Visitors may "
    "borrow up to five books for three weeks. Please return them to the front desk. Quiet rooms "
    "on the second floor can be booked a day in advance. Children under twelve must be with an "
    "adult. The reading room has newspapers from every region, and the archive in the basement "
    "keeps maps and letters that are older than the town hall itself. ";

// A printed page photographed under a lamp: dark serif text filling the frame, light falling
// off towards one corner, the soft shadow of a hand over the lower left, and sensor noise.
std::vector<uint8_t> litPage(const Size& size) {
    QImage image(size.width, size.height, QImage::Format_RGBX8888);
    image.fill(QColor(244, 240, 230));
    {
        // The painter lives in its own block so that it has finished with the image before the
        // rows are read below.
        QPainter painter(&image);
        painter.setRenderHint(QPainter::TextAntialiasing);
        const int id =
            QFontDatabase::addApplicationFont("/usr/share/fonts/truetype/dejavu/DejaVuSerif.ttf");
        // When the font file cannot be loaded the list is empty and the system's serif font stands
        // in, which changes the drawn page.
        const QStringList families = QFontDatabase::applicationFontFamilies(id);
        QFont font(families.isEmpty() ? QStringLiteral("serif") : families.first());
        font.setPixelSize(std::max(8, size.width / 36));
        painter.setFont(font);
        painter.setPen(QColor(30, 30, 36));
        QString text;
        for (int i = 0; i < 12; ++i)
            text += QString::fromLatin1(kText);
        const int margin = size.width / 30;
        painter.drawText(QRect(margin, margin, size.width - 2 * margin, size.height - 2 * margin),
                         Qt::TextWordWrap | Qt::AlignLeft | Qt::AlignTop, text);
    }
    std::vector<uint8_t> pixels(size_t(size.width) * size_t(size.height) * 4);
    Noise noise{7};
    for (int32_t y = 0; y < size.height; ++y) {
        const uint8_t* row = image.constScanLine(y);
        for (int32_t x = 0; x < size.width; ++x) {
            const double u = double(x) / size.width;
            const double v = double(y) / size.height;
            double light = 1.0 - 0.45 * std::min(1.0, std::sqrt(u * u + v * v) / 1.414);
            // The shadow's border runs from u = 0.55 at the top to u = 0.2 at the bottom, and left
            // of it the light is halved. Scaling by width / 40 makes the soft edge 40 pixels wide
            // at each size.
            const double edge = (0.55 - 0.35 * v - u) * size.width / 40.0 + 0.5;
            light *= 1.0 - 0.5 * std::clamp(edge, 0.0, 1.0);
            // One draw serves all three channels, so the grain changes brightness rather than hue,
            // and it is added after the light so that shadows do not dampen it.
            const int32_t grain = noise.next(6);
            uint8_t* p = &pixels[(size_t(y) * size_t(size.width) + size_t(x)) * 4];
            for (int c = 0; c < 3; ++c)
                p[c] = clampByte(row[x * 4 + c] * light + grain);
            p[3] = 255;
        }
    }
    return pixels;
}

} // namespace

const std::vector<uint8_t>& pixels(Input input, const Size& size) {
    static std::map<std::pair<int, int32_t>, std::vector<uint8_t>> made;
    const auto key = std::make_pair(int(input), size.width);
    auto found = made.find(key);
    if (found == made.end()) {
        found =
            made.emplace(key, input == Input::SyntheticPhoto ? syntheticPhoto(size) : litPage(size))
                .first;
    }
    // Map entries do not move when others are added, so callers may keep this reference while
    // further pictures are made.
    return found->second;
}

} // namespace bench
