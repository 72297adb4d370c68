/*
 * Draws synthetic photos of printed words and reports where each block of text ended up. plans()
 * spreads sizes, shapes, turns and line counts over a series, and render() makes one plan into a
 * picture with its true rectangles. render() works on an upright canvas: paper first, then the
 * places of the text, then dark shapes and the words, and only at the end does it turn picture and
 * rectangles together. The random choices of a picture come from one generator seeded by the plan
 * and handed on by reference, so adding, dropping or reordering a draw changes what follows.
 */
#include "TextPhotos.h"

#include <QFont>
#include <QFontMetrics>
#include <QLinearGradient>
#include <QPainter>
#include <QStringList>
#include <QTransform>

#include <algorithm>
#include <cmath>
#include <random>

namespace TextPhotos {

namespace {

const char* const kWords[] = {
    "the",    "market",  "opens",    "at",       "nine",    "every",    "morning", "fresh",
    "bread",  "and",     "cheese",   "are",      "sold",    "near",     "station", "please",
    "keep",   "your",    "ticket",   "until",    "exit",    "platform", "train",   "leaves",
    "from",   "north",   "gate",     "museum",   "closed",  "on",       "Mondays", "entrance",
    "free",   "for",     "children", "under",    "twelve",  "years",    "coffee",  "tea",
    "water",  "open",    "daily",    "ask",      "staff",   "help",     "Hotel",   "Rooms",
    "Street", "Library", "tickets",  "Pharmacy", "luggage", "only",     "doors",   "close"};

using Random = std::mt19937;

double uniform(Random& random, double low, double high) {
    return std::uniform_real_distribution<double>(low, high)(random);
}

// Both ends are included, so an index into an array needs its size less one as `high`; `low` must
// not exceed `high`.
int between(Random& random, int low, int high) {
    return std::uniform_int_distribution<int>(low, high)(random);
}

// Zero when the point lies inside. QRect::right() is the last pixel column, hence the + 1 for the
// true edge: a rect 10 wide at x = 0 has right() 9, and a point at x = 12 is 2 away.
double distance(const QRect& rect, const QPointF& point) {
    const double dx = std::max({0.0, rect.left() - point.x(), point.x() - (rect.right() + 1)});
    const double dy = std::max({0.0, rect.top() - point.y(), point.y() - (rect.bottom() + 1)});
    return std::hypot(dx, dy);
}

// makeBlock() fills the font, lines and size; render() sets `rect` afterwards, in the upright
// canvas, and drawBlock() needs it there.
struct Block {
    QFont font;
    QStringList lines;
    QSize size;
    QRect rect;
};

// Lines of words about `width` pixels long.
Block makeBlock(Random& random, const QFont& font, int lines, int width) {
    Block block;
    block.font = font;
    const QFontMetrics metrics(font);
    int widest = 0;
    for (int i = 0; i < lines; ++i) {
        QString line;
        // Adds words until the next one would pass `width`. The first word is taken unmeasured, so
        // the loop cannot yield an empty line, but a single long word may make the block wider
        // than `width`.
        do {
            const QString word =
                QString::fromLatin1(kWords[between(random, 0, std::size(kWords) - 1)]);
            const QString longer = line.isEmpty() ? word : line + QLatin1Char(' ') + word;
            if (!line.isEmpty() && metrics.horizontalAdvance(longer) > width)
                break;
            line = longer;
        } while (true);
        block.lines.append(line);
        widest = std::max(widest, metrics.horizontalAdvance(line));
    }
    block.size = QSize(widest, lines * metrics.lineSpacing());
    return block;
}

void drawBlock(QPainter& painter, const Block& block, const QColor& ink) {
    painter.setFont(block.font);
    painter.setPen(ink);
    const QFontMetrics metrics(block.font);
    // drawText() takes the baseline, not the top, so the first line starts one ascent below the
    // rect. The line step must match the one makeBlock() used for the height.
    for (int i = 0; i < block.lines.size(); ++i)
        painter.drawText(block.rect.left(),
                         block.rect.top() + metrics.ascent() + i * metrics.lineSpacing(),
                         block.lines[i]);
}

QFont fontOf(Random& random, int pixelSize) {
    static const char* const families[] = {"DejaVu Sans", "DejaVu Serif"};
    QFont font(QString::fromLatin1(families[between(random, 0, 1)]));
    font.setPixelSize(std::max(6, pixelSize));
    font.setBold(between(random, 0, 3) == 0);
    return font;
}

// Paper under a light gradient, with sensor noise.
void drawPaper(QImage& image, Random& random) {
    QPainter painter(&image);
    const double angle = uniform(random, 0, 2 * M_PI);
    const QPointF centre(image.width() / 2.0, image.height() / 2.0);
    // Half the diagonal, so the gradient spans the picture to its corners at whatever angle was
    // drawn.
    const double reach = std::hypot(image.width(), image.height()) / 2;
    QLinearGradient gradient(centre - QPointF(std::cos(angle), std::sin(angle)) * reach,
                             centre + QPointF(std::cos(angle), std::sin(angle)) * reach);
    const int light = between(random, 215, 245);
    const int dim = light - between(random, 20, 60);
    gradient.setColorAt(
        0, QColor(light, light - between(random, 0, 10), light - between(random, 0, 20)));
    gradient.setColorAt(1, QColor(dim, dim, dim - between(random, 0, 10)));
    painter.fillRect(image.rect(), gradient);
    // The painter has to let go of the image before its pixels are written directly below.
    painter.end();
    // One draw seeds a small generator of its own for the noise, so the number of pixels does not
    // affect the random choices made after the paper.
    uint32_t state = uint32_t(random());
    for (int y = 0; y < image.height(); ++y) {
        auto* line = reinterpret_cast<uint32_t*>(image.scanLine(y));
        for (int x = 0; x < image.width(); ++x) {
            state = state * 1664525u + 1013904223u;
            // The top byte gives -6 ... 6: 200 % 13 is 5, which makes -1. The three channels share
            // the value, so the noise changes brightness and hardly tints the paper.
            const int noise = int((state >> 24) % 13) - 6;
            const uint32_t p = line[x];
            const auto channel = [noise](uint32_t value) {
                return uint32_t(std::clamp(int(value & 0xff) + noise, 0, 255));
            };
            line[x] = 0xff000000u | channel(p >> 16) << 16 | channel(p >> 8) << 8 | channel(p);
        }
    }
}

// Places `rect`'s size somewhere in `bounds` where `fits` holds; false after many tries.
template <typename Fits> bool place(Random& random, QRect& rect, const QRect& bounds, Fits fits) {
    // The inner std::max keeps the range valid when the rect is larger than `bounds`; contains()
    // then turns down each try. After a failure `rect` stays at the last position tried, so
    // callers must move or drop it.
    for (int attempt = 0; attempt < 400; ++attempt) {
        const int x =
            between(random, bounds.left(), std::max(bounds.left(), bounds.right() - rect.width()));
        const int y =
            between(random, bounds.top(), std::max(bounds.top(), bounds.bottom() - rect.height()));
        rect.moveTo(x, y);
        if (bounds.contains(rect) && fits(rect))
            return true;
    }
    return false;
}

} // namespace

Photo render(const Plan& plan) {
    Random random(plan.seed);
    // Brings any turn into 0 ... 3, negative ones too: -1 % 4 is -1 in C++, and (-1 + 4) % 4 is 3.
    const int turned = ((plan.turned % 4) + 4) % 4;
    // An odd turn swaps the sides at the end, so the canvas starts out swapped: a 4000 x 3000
    // photo turned once is drawn at 3000 x 4000.
    const QSize canvas = turned % 2 ? plan.size.transposed() : plan.size;
    QImage image(canvas, QImage::Format_RGB32);
    drawPaper(image, random);
    const int shorter = std::min(canvas.width(), canvas.height());
    const QPointF centre(canvas.width() / 2.0, canvas.height() / 2.0);
    const QRect bounds = QRect(QPoint(0, 0), canvas)
                             .adjusted(shorter / 30, shorter / 30, -shorter / 30, -shorter / 30);
    // Blocks away from the centre are farther from it than the finder's "near".
    const double away = 0.32 * shorter;

    std::vector<Block> blocks;
    std::vector<QRect> occupied; // with room around them
    Photo photo;
    const QColor ink =
        QColor::fromRgb(between(random, 10, 70), between(random, 10, 70), between(random, 10, 80));
    if (plan.lines > 0) {
        // Letter sizes follow the shorter side, so print keeps its proportion to the photo: 3000
        // pixels give fonts of 66 to 120.
        const int pixelSize = int(shorter * uniform(random, 0.022, 0.04));
        Block target =
            makeBlock(random, fontOf(random, pixelSize), plan.lines,
                      int(canvas.width() * uniform(random, 0.25, plan.centred ? 0.6 : 0.4)));
        target.rect = QRect(QPoint(0, 0), target.size);
        if (plan.centred) {
            const QPointF offset(uniform(random, -0.05, 0.05) * shorter,
                                 uniform(random, -0.05, 0.05) * shorter);
            target.rect.moveCenter((centre + offset).toPoint());
        } else if (!place(random, target.rect, bounds,
                          [&](const QRect& r) { return distance(r, centre) > away; })) {
            // No free place was found away from the centre, so the corner of the margin is used
            // without checking the distance.
            target.rect.moveTopLeft(bounds.topLeft());
        }
        blocks.push_back(target);
        // Both the stored rects and each candidate are widened by this, so two blocks stay at
        // least 6 font sizes apart across or down.
        const int room = 3 * pixelSize;
        occupied.push_back(target.rect.adjusted(-room, -room, room, room));
        // Smaller blocks away from the centre.
        const int others = between(random, 0, 2);
        for (int i = 0; i < others; ++i) {
            const int size = int(pixelSize * uniform(random, 0.6, 0.9));
            Block other = makeBlock(random, fontOf(random, size), between(random, 1, 2),
                                    int(target.size.width() * uniform(random, 0.3, 0.7)));
            other.rect = QRect(QPoint(0, 0), other.size);
            // Keeps the target clearly the largest block: anything over half its area is dropped,
            // not retried. A smaller font is not enough, as two lines of 700 x 160 outweigh a
            // single line of 1000 x 100. The products are 64 bits wide so that they cannot
            // overflow.
            const qint64 area = qint64(other.size.width()) * other.size.height();
            if (area * 2 > qint64(target.size.width()) * target.size.height())
                continue;
            const bool placed = place(random, other.rect, bounds, [&](const QRect& r) {
                if (distance(r, centre) <= away)
                    return false;
                const QRect roomy = r.adjusted(-room, -room, room, room);
                return std::none_of(occupied.begin(), occupied.end(),
                                    [&](const QRect& o) { return o.intersects(roomy); });
            });
            if (placed) {
                blocks.push_back(other);
                occupied.push_back(other.rect.adjusted(-room, -room, room, room));
            }
        }
    }
    QPainter painter(&image);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setRenderHint(QPainter::TextAntialiasing);
    // Objects that are not text: dark boxes and discs.
    const int objects = between(random, plan.lines > 0 ? 0 : 1, 2);
    for (int i = 0; i < objects; ++i) {
        const int side = int(shorter * uniform(random, 0.06, 0.15));
        QRect rect(0, 0, side, int(side * uniform(random, 0.6, 1.4)));
        // The candidate is not widened here: objects keep 3 font sizes from text but may touch
        // each other.
        const bool placed = place(random, rect, bounds, [&](const QRect& r) {
            return std::none_of(occupied.begin(), occupied.end(),
                                [&](const QRect& o) { return o.intersects(r); });
        });
        if (!placed)
            continue;
        occupied.push_back(rect);
        const int shade = between(random, 30, 110);
        painter.setPen(Qt::NoPen);
        painter.setBrush(QColor(shade, shade - between(random, 0, 20), shade));
        // The first object is a box, the second a disc.
        if (i % 2)
            painter.drawEllipse(rect);
        else
            painter.drawRect(rect);
    }
    for (const Block& block : blocks)
        drawBlock(painter, block, ink);
    painter.end();

    // A plain rotation about the origin would send coordinates negative. trueMatrix() adds the
    // shift that transformed() applies, so rects land in the turned picture: on a 3000 x 4000
    // canvas turned once, (100, 200) sized 300 x 50 becomes (3750, 100) sized 50 x 300.
    const QTransform turn =
        QImage::trueMatrix(QTransform().rotate(90 * turned), canvas.width(), canvas.height());
    photo.image = turned ? image.transformed(QTransform().rotate(90 * turned)) : image;
    const auto mapped = [&](const QRect& rect) { return turn.mapRect(QRectF(rect)).toRect(); };
    for (size_t i = 0; i < blocks.size(); ++i) {
        // The target was pushed first, so index 0 is the block to frame. Without text there are no
        // blocks and `photo.block` stays a null rect.
        if (i == 0)
            photo.block = mapped(blocks[i].rect);
        else
            photo.others.push_back(mapped(blocks[i].rect));
    }
    photo.turnsToUpright = (4 - turned) % 4;
    return photo;
}

std::vector<Plan> plans(int count, double minimumMegapixels, double maximumMegapixels,
                        unsigned seed) {
    Random random(seed);
    const QSizeF shapes[] = {{4, 3}, {3, 4}, {16, 9}};
    std::vector<Plan> result;
    for (int i = 0; i < count; ++i) {
        Plan plan;
        // Sizes grow by a constant factor, not a constant step: five plans from 1 to 16 megapixels
        // get 1, 2, 4, 8 and 16. The minimum must be above zero for the logarithm, and a single
        // plan is handled apart because count - 1 would divide by zero.
        const double megapixels =
            count == 1 ? minimumMegapixels
                       : std::exp(std::log(minimumMegapixels) +
                                  (std::log(maximumMegapixels) - std::log(minimumMegapixels)) * i /
                                      (count - 1));
        const QSizeF shape = shapes[i % 3];
        // The side of one unit of the shape: 12 megapixels in 4:3 give 1000, hence 4000 x 3000.
        const double unit = std::sqrt(megapixels * 1e6 / (shape.width() * shape.height()));
        plan.size = QSize(int(shape.width() * unit), int(shape.height() * unit));
        // The turn advances once the three shapes have been used, so twelve plans in a row pair
        // each shape with each turn.
        plan.turned = (i / 3) % 4;
        // Cycles of 7, 12 and 5 keep line count and centring from moving in step with shape and
        // turn. Plan 5 gets 1 + 2 = 3 lines, plan 6 none.
        plan.lines = i % 7 == 6 ? 0 : 1 + (i / 2) % 6;
        plan.centred = i % 5 != 4;
        // One draw per plan, so a larger `count` leaves the seeds of the earlier plans as they
        // were, though their sizes change.
        plan.seed = unsigned(random());
        result.push_back(plan);
    }
    return result;
}

} // namespace TextPhotos
