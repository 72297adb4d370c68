/*
 * Reduces a photo to a small grey picture and groups the letter-shaped marks in it into
 * rectangular blocks. reducedGrey averages boxes of stored pixels and turns only the small result
 * upright, with the scale that leads back to the displayed photo. find takes such a grey picture
 * through threshold, components and letterLike, then joins neighbouring letters with the same
 * UnionFind that components uses for runs of ink. No state is kept between calls, and box edges
 * are inclusive from Component through to the finished block.
 */
#include "ocr/TextBlocks.h"

#include <algorithm>
#include <cstdint>
#include <numeric>
#include <unordered_map>

namespace TextBlocks {

namespace {

// Luma in 0 ... 255 from 8-bit channels (BT.601 weights in 1/256).
inline uint32_t luma(uint32_t r, uint32_t g, uint32_t b) {
    // The weights add up to 256, so white gives 255 * 256 >> 8 = 255 and the result cannot leave
    // the 8-bit range.
    return (77 * r + 150 * g + 29 * b) >> 8;
}

// Adds the luma of `factor` pixels per output pixel of one source row to `sums`.
template <typename Read>
void accumulateRow(const uchar* line, int width, int factor, uint32_t* sums, Read read) {
    for (int x = 0; x < width; ++x) {
        uint32_t sum = 0;
        const int start = x * factor;
        for (int i = 0; i < factor; ++i)
            sum += read(line, start + i);
        sums[x] += sum;
    }
}

// Adds one source row to the running sums. The default case reads four bytes per pixel, so a
// format that reducedGrey lets through unconverted needs either that layout or a case of its own
// here.
void accumulate(const QImage& source, int row, int width, int factor, uint32_t* sums) {
    const uchar* line = source.constScanLine(row);
    switch (source.format()) {
    case QImage::Format_Grayscale8:
        accumulateRow(line, width, factor, sums, [](const uchar* l, int x) { return l[x]; });
        break;
    case QImage::Format_RGB888:
        accumulateRow(line, width, factor, sums, [](const uchar* l, int x) {
            const uchar* p = l + 3 * x;
            return luma(p[0], p[1], p[2]);
        });
        break;
    case QImage::Format_RGBX8888:
    case QImage::Format_RGBA8888:
    case QImage::Format_RGBA8888_Premultiplied:
        accumulateRow(line, width, factor, sums, [](const uchar* l, int x) {
            const uchar* p = l + 4 * x;
            return luma(p[0], p[1], p[2]);
        });
        break;
    default: // 0xAARRGGBB words
        accumulateRow(line, width, factor, sums, [](const uchar* l, int x) {
            const uint32_t p = reinterpret_cast<const uint32_t*>(l)[x];
            return luma((p >> 16) & 0xff, (p >> 8) & 0xff, p & 0xff);
        });
        break;
    }
}

// Disjoint sets over the indices 0, 1, 2, ... in the order of add. The smaller root wins each
// union, so a set's root is its lowest index, whatever the order of the unions.
struct UnionFind {
    std::vector<int> parent;
    int add() {
        parent.push_back(int(parent.size()));
        return parent.back();
    }
    int find(int i) {
        while (parent[i] != i) {
            // Points the entry at its grandparent on the way up, which keeps later searches short.
            parent[i] = parent[parent[i]];
            i = parent[i];
        }
        return i;
    }
    void unite(int a, int b) {
        a = find(a);
        b = find(b);
        if (a != b)
            parent[std::max(a, b)] = std::min(a, b);
    }
};

// The bounding box and ink count of one connected mark. Both edges belong to the box, hence the +
// 1 in width and height: left 3 and right 5 make a width of 3.
struct Component {
    int left = 0, top = 0, right = 0, bottom = 0; // inclusive
    int pixels = 0;
    int width() const { return right - left + 1; }
    int height() const { return bottom - top + 1; }
};

// Ink: darker than the mean of its neighbourhood by a share of that mean and by a few levels
// (flat paper with sensor noise stays paper).
QImage threshold(const QImage& grey) {
    const int w = grey.width();
    const int h = grey.height();
    // The window is 2 * radius + 1 pixels wide: a longer side of 1000 gives radius 20 and a window
    // of 41 x 41. Small pictures keep at least 15 x 15.
    const int radius = std::max(7, std::max(w, h) / 50);
    // Entry (x, y) holds the sum of all pixels above and left of it, so any window's sum takes
    // four reads. The extra zero row and column spare the edges a special case. The 32-bit totals
    // have room for 16,843,009 pixels of value 255.
    std::vector<uint32_t> integral(size_t(w + 1) * size_t(h + 1), 0);
    for (int y = 0; y < h; ++y) {
        const uchar* line = grey.constScanLine(y);
        uint32_t rowSum = 0;
        uint32_t* above = &integral[size_t(y) * (w + 1)];
        uint32_t* here = above + (w + 1);
        for (int x = 0; x < w; ++x) {
            rowSum += line[x];
            here[x + 1] = above[x + 1] + rowSum;
        }
    }
    QImage ink(w, h, QImage::Format_Grayscale8);
    for (int y = 0; y < h; ++y) {
        const int y0 = std::max(0, y - radius);
        const int y1 = std::min(h, y + radius + 1);
        const uint32_t* top = &integral[size_t(y0) * (w + 1)];
        const uint32_t* bottom = &integral[size_t(y1) * (w + 1)];
        const uchar* line = grey.constScanLine(y);
        uchar* out = ink.scanLine(y);
        for (int x = 0; x < w; ++x) {
            const int x0 = std::max(0, x - radius);
            const int x1 = std::min(w, x + radius + 1);
            // The window is cut off at the picture's edges, so the mean must use the pixels really
            // covered, not the full window size.
            const int64_t area = int64_t(x1 - x0) * (y1 - y0);
            const int64_t sum = int64_t(bottom[x1]) - bottom[x0] - top[x1] + top[x0];
            const int64_t value = int64_t(line[x]) * area;
            // Both tests are multiplied out by the area to avoid a division. With a mean of 200 a
            // pixel must be below 170 (85 %); with a mean of 60 the 16-level margin is the
            // stricter one and it must be below 44.
            const bool dark = value * 100 < sum * 85 && sum - value > 16 * area;
            out[x] = dark ? 0 : 255;
        }
    }
    return ink;
}

// 8-connected components of the ink, from its runs.
std::vector<Component> components(const QImage& ink) {
    struct Run {
        int x0, x1; // x1 exclusive
        int label;
    };
    const int w = ink.width();
    const int h = ink.height();
    std::vector<Run> runs;
    UnionFind sets;
    // Range in runs of the row above. A row without ink leaves it empty, so marks on either side
    // of a blank row stay apart.
    size_t previousStart = 0, previousEnd = 0;
    std::vector<int> runRow;
    for (int y = 0; y < h; ++y) {
        const uchar* line = ink.constScanLine(y);
        const size_t start = runs.size();
        size_t p = previousStart;
        for (int x = 0; x < w;) {
            if (line[x]) {
                ++x;
                continue;
            }
            const int x0 = x;
            while (x < w && !line[x])
                ++x;
            // One label is added per run, so a run's label equals its index in runs. The end x is
            // exclusive, and comparing it with <= below lets diagonal neighbours touch: a run over
            // pixels 0 to 2 ends at 3 and meets one that starts at 3. p stops at the first
            // touching run, not after it, because that run may touch the next one in this row too.
            Run run{x0, x, sets.add()};
            // Runs of the row above that touch this one, diagonals included.
            while (p < previousEnd && runs[p].x1 < x0)
                ++p;
            for (size_t q = p; q < previousEnd && runs[q].x0 <= x; ++q)
                sets.unite(run.label, runs[q].label);
            runs.push_back(run);
            runRow.push_back(y);
        }
        previousStart = start;
        previousEnd = runs.size();
    }
    // Boxes are gathered only after all rows are joined, since sets can merge late: the two arms
    // of a U are separate until its bottom row.
    std::unordered_map<int, int> index;
    std::vector<Component> result;
    for (size_t i = 0; i < runs.size(); ++i) {
        const Run& run = runs[i];
        const int root = sets.find(run.label);
        auto [it, added] = index.try_emplace(root, int(result.size()));
        if (added) {
            Component c;
            c.left = run.x0;
            c.right = run.x1 - 1;
            c.top = c.bottom = runRow[i];
            result.push_back(c);
        }
        Component& c = result[it->second];
        c.left = std::min(c.left, run.x0);
        c.right = std::max(c.right, run.x1 - 1);
        c.top = std::min(c.top, runRow[i]);
        c.bottom = std::max(c.bottom, runRow[i]);
        c.pixels += run.x1 - run.x0;
    }
    return result;
}

// Whether a component has the size and shape of a letter (or a word of joined letters).
bool letterLike(const Component& c, int largestLetter) {
    const int larger = std::max(c.width(), c.height());
    const int smaller = std::min(c.width(), c.height());
    // Drops specks, and with them the dots and full stops of small print: a 3 x 3 dot fails on its
    // larger side.
    if (larger < 4 || c.pixels < 8 || larger > largestLetter)
        return false;
    // Rules and frames are long and thin; a word of joined letters may be ten times its height.
    if (larger > 12 * smaller)
        return false;
    // Share of the box that is ink. A 10 x 10 mark with 95 pixels (0.95) is dropped as a blot,
    // while a full 3 x 20 bar passes because it is at least twice as long as wide.
    const double fill = double(c.pixels) / (double(c.width()) * c.height());
    // Solid squares are blots, not letters; a bar (I, l, 1) is solid but long.
    if (fill < 0.08 || (fill > 0.92 && larger < 2 * smaller))
        return false;
    return true;
}

// Takes its own copy because nth_element reorders the values. With an even count it returns the
// upper of the two middle values: 6 for 2, 4, 6, 8.
double median(std::vector<double> values) {
    if (values.empty())
        return 0;
    const size_t middle = values.size() / 2;
    std::nth_element(values.begin(), values.begin() + middle, values.end());
    return values[middle];
}

} // namespace

GreyCopy reducedGrey(const Image& photo, int longerSide) {
    QImage source = photo.pixels();
    if (source.isNull() || longerSide <= 0)
        return {};
    // These layouts can be summed as they are; others are converted first. Alpha is ignored, and
    // premultiplied colours are taken as stored.
    switch (source.format()) {
    case QImage::Format_Grayscale8:
    case QImage::Format_RGB888:
    case QImage::Format_RGBX8888:
    case QImage::Format_RGBA8888:
    case QImage::Format_RGBA8888_Premultiplied:
    case QImage::Format_RGB32:
    case QImage::Format_ARGB32:
    case QImage::Format_ARGB32_Premultiplied:
        break;
    default:
        source = source.convertToFormat(QImage::Format_RGB32);
    }
    // The division rounds down, so the result is never smaller than asked: 3999 pixels with
    // longerSide 1000 give factor 3 and 1333 pixels. Columns and rows left over after the last
    // whole box are dropped.
    const int factor = std::max(1, std::max(source.width(), source.height()) / longerSide);
    const int w = std::max(1, source.width() / factor);
    const int h = std::max(1, source.height() / factor);
    // A strip can be narrower than one box: 2 x 4000 with factor 4 gives one output column, whose
    // box must stop at the 2 pixels there are.
    const int fx = std::min(factor, source.width());
    const int fy = std::min(factor, source.height());
    QImage stored(w, h, QImage::Format_Grayscale8);
    // A large box is sampled on every other of its rows: half the memory read, and still an
    // average over many pixels.
    const int rowStep = fy >= 4 ? 2 : 1;
    // Must match the number of passes of the row loops below, as it sets the divisor. For fy = 5
    // the step is 2, rows 1 and 3 are read, and (5 - 1 + 1) / 2 = 2.
    const int rowsRead = (fy - rowStep / 2 + rowStep - 1) / rowStep;
    const uint32_t count = uint32_t(fx * rowsRead);
    const QImage::Format format = source.format();
    const bool words = format != QImage::Format_Grayscale8 && format != QImage::Format_RGB888;
    // Four-byte pixels: red and blue summed side by side in the halves of one word (a box of up
    // to 16 x 16 pixels cannot overflow a half), green apart.
    if (words && factor <= 16) {
        // The RGBX and RGBA formats store red as the first byte, which is the low one in a word
        // read on a little-endian machine; the RGB32 family has red in bits 16 to 23. Green is in
        // bits 8 to 15 either way.
        const bool redLow = format == QImage::Format_RGBX8888 ||
                            format == QImage::Format_RGBA8888 ||
                            format == QImage::Format_RGBA8888_Premultiplied;
        std::vector<uint32_t> pairs(size_t(w), 0), greens(size_t(w), 0);
        for (int y = 0; y < h; ++y) {
            std::fill(pairs.begin(), pairs.end(), 0);
            std::fill(greens.begin(), greens.end(), 0);
            for (int i = rowStep / 2; i < fy; i += rowStep) {
                const auto* line =
                    reinterpret_cast<const uint32_t*>(source.constScanLine(y * fy + i));
                for (int x = 0; x < w; ++x) {
                    const uint32_t* p = line + x * fx;
                    uint32_t pair = 0, green = 0;
                    for (int k = 0; k < fx; ++k) {
                        pair += p[k] & 0x00ff00ffu;
                        green += (p[k] >> 8) & 0xffu;
                    }
                    pairs[x] += pair;
                    greens[x] += green;
                }
            }
            uchar* out = stored.scanLine(y);
            for (int x = 0; x < w; ++x) {
                const uint32_t low = pairs[x] & 0xffffu;
                const uint32_t high = pairs[x] >> 16;
                const uint32_t red = redLow ? low : high;
                const uint32_t blue = redLow ? high : low;
                // One division does both the weighting (256) and the averaging (count), and 128 *
                // count rounds to nearest. A white box of 8 pixels gives (256 * 2040 + 1024) /
                // 2048 = 255.
                out[x] =
                    uchar((77 * red + 150 * greens[x] + 29 * blue + 128 * count) / (256 * count));
            }
        }
    } else {
        // Grey and three-byte pixels, and boxes too large for the paired sums. Here luma is taken
        // pixel by pixel before averaging, so colours may come out a level different from the
        // branch above.
        std::vector<uint32_t> sums(size_t(w), 0);
        for (int y = 0; y < h; ++y) {
            std::fill(sums.begin(), sums.end(), 0);
            for (int i = rowStep / 2; i < fy; i += rowStep)
                accumulate(source, y * fy + i, w, fx, sums.data());
            uchar* out = stored.scanLine(y);
            for (int x = 0; x < w; ++x)
                out[x] = uchar((sums[x] + count / 2) / count);
        }
    }
    GreyCopy copy;
    copy.grey = Image(std::move(stored), photo.orientation()).upright();
    // find returns nothing for a picture in any other format.
    if (copy.grey.format() != QImage::Format_Grayscale8)
        copy.grey = copy.grey.convertToFormat(QImage::Format_Grayscale8);
    const QSize displayed = photo.size();
    // Measured after the turn, so the axes are those of the displayed photo. It also spreads out
    // the dropped edge pixels: 4003 pixels reduced to 1000 give 4.003, not the factor 4.
    copy.scale = QSizeF(double(displayed.width()) / copy.grey.width(),
                        double(displayed.height()) / copy.grey.height());
    return copy;
}

Found find(const QImage& grey, double largestLetter, int fewest) {
    Found found;
    if (grey.isNull() || grey.format() != QImage::Format_Grayscale8)
        return found;
    // Set before the early return below, so a caller gets the ink even when no block is found.
    found.ink = threshold(grey);
    const int largest = int(std::min(grey.width(), grey.height()) * largestLetter);
    std::vector<Component> glyphs;
    for (const Component& c : components(found.ink)) {
        if (letterLike(c, largest))
            glyphs.push_back(c);
    }
    if (glyphs.empty())
        return found;

    // Letters whose boxes lie within most of a letter's size of each other, and of similar size,
    // belong to one block: that bridges the spaces between words and between lines, not the
    // wider ones between blocks.
    std::vector<double> sizes;
    sizes.reserve(glyphs.size());
    for (const Component& c : glyphs)
        sizes.push_back(std::max(c.width(), c.height()));
    // Comparing every pair of letters would be quadratic, so they are sorted into square cells of
    // twice the median letter size, and only letters sharing a cell are compared.
    const int cell = std::max(8, int(2 * median(sizes)));
    // The 0.8 must stay in step with the distance test below. Each letter is entered in all cells
    // its widened box touches, so two letters near enough to join share a cell; with a smaller
    // reach some pairs would never be compared.
    const auto reach = [](const Component& c) { return 0.8 * std::max(c.width(), c.height()); };
    std::unordered_map<int64_t, std::vector<int>> grid;
    // Packs both cell numbers into one key. The cast to unsigned keeps a negative cy from
    // spreading its sign bits over cx.
    const auto key = [](int cx, int cy) { return (int64_t(cx) << 32) ^ uint32_t(cy); };
    for (int i = 0; i < int(glyphs.size()); ++i) {
        const Component& c = glyphs[i];
        const double r = reach(c);
        // The cast rounds towards zero, so a negative position needs one less: -5 with cell 20
        // belongs in cell -1, not 0.
        const int cx0 = int((c.left - r) / cell) - (c.left - r < 0 ? 1 : 0);
        const int cx1 = int((c.right + r) / cell);
        const int cy0 = int((c.top - r) / cell) - (c.top - r < 0 ? 1 : 0);
        const int cy1 = int((c.bottom + r) / cell);
        for (int cy = cy0; cy <= cy1; ++cy)
            for (int cx = cx0; cx <= cx1; ++cx)
                grid[key(cx, cy)].push_back(i);
    }
    UnionFind sets;
    for (size_t i = 0; i < glyphs.size(); ++i)
        sets.add();
    // A pair that shares several cells is met several times, which is harmless because uniting
    // again changes nothing.
    for (const auto& [k, members] : grid) {
        for (size_t a = 0; a < members.size(); ++a) {
            const Component& p = glyphs[members[a]];
            const double sp = std::max(p.width(), p.height());
            for (size_t b = a + 1; b < members.size(); ++b) {
                const Component& q = glyphs[members[b]];
                const double sq = std::max(q.width(), q.height());
                // The limit holds per pair, not per block: sizes 10, 30 and 90 can still end up
                // together through the middle one.
                if (std::max(sp, sq) > 4 * std::min(sp, sq))
                    continue;
                // Empty pixels between the boxes, 0 where they overlap on that axis: a right edge
                // at 10 and a left edge at 12 leave 12 - 10 - 1 = 1. The wider of the two gaps
                // decides, and the larger letter sets the limit, so sizes 20 and 12 may be 16
                // pixels apart.
                const int gapX = std::max({0, q.left - p.right - 1, p.left - q.right - 1});
                const int gapY = std::max({0, q.top - p.bottom - 1, p.top - q.bottom - 1});
                if (std::max(gapX, gapY) <= 0.8 * std::max(sp, sq))
                    sets.unite(members[a], members[b]);
            }
        }
    }

    std::unordered_map<int, std::vector<int>> members;
    for (int i = 0; i < int(glyphs.size()); ++i)
        members[sets.find(i)].push_back(i);
    for (const auto& [root, list] : members) {
        if (int(list.size()) < fewest)
            continue;
        Block block;
        std::vector<double> widths, heights;
        // Starts inside out, so the first letter sets all four edges.
        int left = grey.width(), top = grey.height(), right = -1, bottom = -1;
        for (int i : list) {
            const Component& c = glyphs[i];
            left = std::min(left, c.left);
            top = std::min(top, c.top);
            right = std::max(right, c.right);
            bottom = std::max(bottom, c.bottom);
            widths.push_back(c.width());
            heights.push_back(c.height());
            block.inkPixels += c.pixels;
        }
        // This QRect constructor counts both corners as inside, as the component boxes do.
        block.rect = QRect(QPoint(left, top), QPoint(right, bottom));
        block.glyphs = int(list.size());
        block.glyphWidth = median(std::move(widths));
        block.glyphHeight = median(std::move(heights));
        found.blocks.push_back(block);
    }
    // Blocks arrive in the hash map's order, which is unspecified, so equal areas are ordered by
    // top and then left edge. The areas are 64-bit so that the products cannot overflow.
    std::sort(found.blocks.begin(), found.blocks.end(), [](const Block& a, const Block& b) {
        const qint64 areaA = qint64(a.rect.width()) * a.rect.height();
        const qint64 areaB = qint64(b.rect.width()) * b.rect.height();
        if (areaA != areaB)
            return areaA > areaB;
        return std::make_pair(a.rect.top(), a.rect.left()) <
               std::make_pair(b.rect.top(), b.rect.left());
    });
    return found;
}

} // namespace TextBlocks
