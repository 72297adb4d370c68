#include "ocr/TextRegions.h"

#include <QPointF>

#include <algorithm>
#include <cmath>
#include <numeric>

namespace TextRegions {

namespace {

double letterSize(const TextBlocks::Block& block) {
    return std::max(block.glyphWidth, block.glyphHeight);
}

// How much of the shorter of two extents [a0, a1] and [b0, b1] (inclusive) they share.
double overlapShare(int a0, int a1, int b0, int b1) {
    const int shared = std::min(a1, b1) - std::max(a0, b0) + 1;
    const int shorter = std::min(a1 - a0, b1 - b0) + 1;
    return shared <= 0 ? 0 : double(shared) / shorter;
}

// Whether two blocks are parts of one text.
bool belongTogether(const TextBlocks::Block& a, const TextBlocks::Block& b) {
    const double sa = letterSize(a), sb = letterSize(b);
    const double size = std::max(sa, sb);
    // A heading may be a few times the size of the text under it, not more.
    if (size > 5 * std::min(sa, sb))
        return false;
    const QRect& p = a.rect;
    const QRect& q = b.rect;
    const int gapX = std::max({0, q.left() - p.right() - 1, p.left() - q.right() - 1});
    const int gapY = std::max({0, q.top() - p.bottom() - 1, p.top() - q.bottom() - 1});
    const double acrossY = overlapShare(p.top(), p.bottom(), q.top(), q.bottom());
    const double acrossX = overlapShare(p.left(), p.right(), q.left(), q.right());
    // Lined up: one lies mostly beside the other (columns, an amount beside its item). Only text
    // of about one size, in blocks of more than a few letters, reaches that far: specks of a
    // table's grain do not join a page across it.
    const bool alike = size <= 1.5 * std::min(sa, sb) && std::min(a.glyphs, b.glyphs) >= 4;
    const double far = alike ? alignedReach : unlikeReach;
    const double share = alike ? alignedShare : 0;
    if (acrossY >= 0.5 && gapX <= std::max(far * size, share * std::min(p.width(), q.width())))
        return true;
    if (acrossX >= 0.5 && gapY <= std::max(far * size, share * std::min(p.height(), q.height())))
        return true;
    if ((acrossY > 0 && gapX <= besideReach * size) || (acrossX > 0 && gapY <= besideReach * size))
        return true;
    return std::max(gapX, gapY) <= cornerReach * size;
}

int root(std::vector<int>& parent, int i) {
    while (parent[i] != i) {
        parent[i] = parent[parent[i]];
        i = parent[i];
    }
    return i;
}

double distance(const QRect& rect, const QPointF& point) {
    const double dx = std::max({0.0, rect.left() - point.x(), point.x() - (rect.right() + 1)});
    const double dy = std::max({0.0, rect.top() - point.y(), point.y() - (rect.bottom() + 1)});
    return std::hypot(dx, dy);
}

} // namespace

bool textLike(const TextBlocks::Block& block) {
    const double longer = std::max(block.glyphWidth, block.glyphHeight);
    const double shorter = std::min(block.glyphWidth, block.glyphHeight);
    return longer <= thinnestLetter * shorter;
}

namespace {

// The regions the joined blocks make, each block under its set's root.
std::vector<Region> collect(const std::vector<TextBlocks::Block>& blocks,
                            const std::vector<bool>& text, std::vector<int>& parent) {
    std::vector<Region> regions;
    std::vector<int> index(blocks.size(), -1);
    for (int i = 0; i < int(blocks.size()); ++i) {
        if (!text[size_t(i)])
            continue;
        const int r = root(parent, i);
        if (index[size_t(r)] < 0) {
            index[size_t(r)] = int(regions.size());
            regions.push_back({});
        }
        Region& region = regions[size_t(index[size_t(r)])];
        const TextBlocks::Block& block = blocks[size_t(i)];
        region.rect = region.blocks.empty() ? block.rect : region.rect.united(block.rect);
        region.blocks.push_back(i);
        region.glyphs += block.glyphs;
        region.weight += block.glyphs * letterSize(block);
    }
    for (Region& region : regions) {
        std::stable_sort(region.blocks.begin(), region.blocks.end(), [&](int a, int b) {
            return blocks[size_t(a)].glyphs > blocks[size_t(b)].glyphs;
        });
    }
    return regions;
}

} // namespace

std::vector<Region> group(const std::vector<TextBlocks::Block>& blocks) {
    const int count = int(blocks.size());
    std::vector<int> parent(static_cast<size_t>(count));
    std::iota(parent.begin(), parent.end(), 0);
    std::vector<bool> text(static_cast<size_t>(count));
    for (int i = 0; i < count; ++i)
        text[size_t(i)] = textLike(blocks[size_t(i)]);
    const auto unite = [&parent](int i, int j) {
        const int a = root(parent, i);
        const int b = root(parent, j);
        parent[size_t(std::max(a, b))] = std::min(a, b);
    };
    for (int i = 0; i < count; ++i) {
        if (!text[size_t(i)])
            continue;
        for (int j = i + 1; j < count; ++j) {
            if (text[size_t(j)] && root(parent, i) != root(parent, j) &&
                belongTogether(blocks[size_t(i)], blocks[size_t(j)]))
                unite(i, j);
        }
    }
    std::vector<Region> regions = collect(blocks, text, parent);
    // Then the regions as wholes, until none joins another: two halves of a receipt that no pair
    // of their blocks joins may still line up with each other.
    for (bool joined = true; joined && regions.size() > 1;) {
        joined = false;
        std::vector<TextBlocks::Block> wholes;
        for (const Region& region : regions) {
            TextBlocks::Block whole = blocks[size_t(region.blocks.front())];
            whole.rect = region.rect;
            whole.glyphs = region.glyphs;
            wholes.push_back(whole);
        }
        for (size_t i = 0; i < regions.size(); ++i) {
            for (size_t j = i + 1; j < regions.size(); ++j) {
                const int a = regions[i].blocks.front();
                const int b = regions[j].blocks.front();
                if (root(parent, a) != root(parent, b) && belongTogether(wholes[i], wholes[j])) {
                    unite(a, b);
                    joined = true;
                }
            }
        }
        if (joined)
            regions = collect(blocks, text, parent);
    }
    std::stable_sort(regions.begin(), regions.end(),
                     [](const Region& a, const Region& b) { return a.weight > b.weight; });
    return regions;
}

const Region* choose(const std::vector<Region>& regions, const QSize& size) {
    if (regions.empty())
        return nullptr;
    const QPointF centre(size.width() / 2.0, size.height() / 2.0);
    const double near = nearShare * std::min(size.width(), size.height());
    const Region* best = &regions.front();
    double bestDistance = near;
    bool nearOne = false;
    for (const Region& region : regions) {
        if (region.weight < closeWeight * regions.front().weight)
            break;
        const double d = distance(region.rect, centre);
        // Ties go to the larger region, which comes first.
        if (d <= near && (!nearOne || d < bestDistance)) {
            best = &region;
            bestDistance = d;
            nearOne = true;
        }
    }
    return best;
}

} // namespace TextRegions
