#include "ocr/TextSize.h"

#include <algorithm>
#include <cmath>
#include <vector>

namespace TextSize {

namespace {

struct Run {
    int start;
    int end; // inclusive
    int label;
};

struct Component {
    int left = 0;
    int right = 0;
    int top = 0;
    int bottom = 0;
    long ink = 0;
    bool touchesEdge = false;
};

// Heights and pixel counts of the components of one colour that may be letters.
struct Heights {
    std::vector<std::pair<int, long>> heights;
    long total = 0;
};

int findRoot(std::vector<int>& parent, int label) {
    while (parent[label] != label) {
        parent[label] = parent[parent[label]];
        label = parent[label];
    }
    return label;
}

// The components of the pixels whose bit is `inkBit`, as letters: those that touch the bitmap's
// edge or span half of it (the table, the paper, a frame) are left out.
Heights componentsOf(const uint8_t* bitmap, int width, int height, int bytesPerLine, bool inkBit) {
    // A byte wholly of the other colour.
    const uint8_t blank = inkBit ? 0x00 : 0xFF;
    // Runs of ink row by row, joined into components with the runs they touch in the row above.
    std::vector<int> parent;
    std::vector<Component> parts;
    std::vector<Run> above;
    std::vector<Run> current;
    for (int y = 0; y < height; ++y) {
        const uint8_t* row = bitmap + size_t(y) * size_t(bytesPerLine);
        current.clear();
        int x = 0;
        while (x < width) {
            // Whole bytes of background are skipped at once.
            if ((x & 7) == 0 && x + 8 <= width && row[x >> 3] == blank) {
                x += 8;
                continue;
            }
            if (bool(row[x >> 3] & (0x80 >> (x & 7))) != inkBit) {
                ++x;
                continue;
            }
            const int start = x;
            while (x < width && bool(row[x >> 3] & (0x80 >> (x & 7))) == inkBit)
                ++x;
            const int label = int(parent.size());
            parent.push_back(label);
            Component part;
            part.left = start;
            part.right = x - 1;
            part.top = y;
            part.bottom = y;
            part.ink = x - start;
            part.touchesEdge = start == 0 || x == width || y == 0 || y == height - 1;
            parts.push_back(part);
            current.push_back({start, x - 1, label});
        }
        // Both lists are in order: one pass joins the overlapping (or diagonally touching) runs.
        size_t first = 0;
        for (const Run& run : current) {
            while (first < above.size() && above[first].end + 1 < run.start)
                ++first;
            for (size_t i = first; i < above.size() && above[i].start <= run.end + 1; ++i) {
                const int a = findRoot(parent, run.label);
                const int b = findRoot(parent, above[i].label);
                if (a != b)
                    parent[std::max(a, b)] = std::min(a, b);
            }
        }
        std::swap(above, current);
    }
    // Each component's extent and ink, gathered at its root.
    std::vector<Component> merged(parts.size());
    std::vector<bool> used(parts.size(), false);
    for (size_t i = 0; i < parts.size(); ++i) {
        const int root = findRoot(parent, int(i));
        Component& into = merged[size_t(root)];
        if (!used[size_t(root)]) {
            into = parts[i];
            used[size_t(root)] = true;
            continue;
        }
        into.left = std::min(into.left, parts[i].left);
        into.right = std::max(into.right, parts[i].right);
        into.top = std::min(into.top, parts[i].top);
        into.bottom = std::max(into.bottom, parts[i].bottom);
        into.ink += parts[i].ink;
        into.touchesEdge = into.touchesEdge || parts[i].touchesEdge;
    }
    Heights found;
    for (size_t i = 0; i < merged.size(); ++i) {
        const Component& part = merged[i];
        const int partHeight = part.bottom - part.top + 1;
        const int partWidth = part.right - part.left + 1;
        if (!used[i] || part.touchesEdge || 2 * partHeight > height || 2 * partWidth > width)
            continue;
        found.heights.emplace_back(partHeight, part.ink);
        found.total += part.ink;
    }
    return found;
}

} // namespace

double inkHeight(const uint8_t* bitmap, int width, int height, int bytesPerLine) {
    if (!bitmap || width <= 0 || height <= 0)
        return 0.0;
    // Print may come out light on dark (a receipt's paper darker than the threshold its table
    // sets): the letters are then the background's components. Of the two colours, the one whose
    // letter-sized components hold more pixels is taken as the print; the other's are the holes
    // in its letters.
    Heights dark = componentsOf(bitmap, width, height, bytesPerLine, false);
    Heights light = componentsOf(bitmap, width, height, bytesPerLine, true);
    Heights& print = light.total > dark.total ? light : dark;
    if (print.total == 0)
        return 0.0;
    std::sort(print.heights.begin(), print.heights.end());
    long seen = 0;
    for (const auto& [h, ink] : print.heights) {
        seen += ink;
        if (2 * seen >= print.total)
            return double(h);
    }
    return double(print.heights.back().first);
}

unsigned readingSide(double inkHeight, unsigned reduced, unsigned available) {
    if (inkHeight <= 0.0 || inkHeight >= kSmallInk || available <= reduced)
        return reduced;
    const double wanted = std::ceil(double(reduced) * kReadableInk / inkHeight);
    const unsigned side =
        unsigned(std::min({wanted, double(available), double(std::max(kLongestSide, reduced))}));
    // A few more pixels would not make the text readable, only slower to read.
    return side * 4 >= reduced * 5 ? side : reduced;
}

bool holdsUp(double reducedInk, double largerInk, double scale) {
    return largerInk >= 0.6 * reducedInk * scale;
}

} // namespace TextSize
