// Filling missing node thresholds from the surviving ones, and extrapolating the border nodes.

#include "imaging/ChowKanekoInternals.h"

#include <algorithm>
#include <cstdlib>

namespace {

// Linear interpolation p0 + (x - x0) (p1 - p0) / (x1 - x0), truncated toward zero; wide
// intermediates so that huge images cannot overflow (same values as 32 bits otherwise).
int32_t interpolate(int32_t p0, int32_t p1, int64_t offset, int64_t span) {
    // Division is in 64-bit integers, so a fall rounds up and a rise rounds down: halfway from 100
    // to 103 gives 101, halfway from 103 to 100 gives 102. The span must not be zero. An offset
    // below zero or beyond the span extrapolates, which the border code relies on.
    return int32_t(int64_t(p0) + offset * (int64_t(p1) - int64_t(p0)) / span);
}

// Fills interior entries that are -1, using the sign as state: above zero is a usable threshold,
// -1 is missing, and -2 or lower is a value found in the current pass, stored negated. Since
// sources are never negative, what a pass finds does not depend on the order in which it visits
// the nodes.
class GapFiller {
public:
    // Counts are nodes per axis, not cells. The grid and bounds are borrowed, and the grid is
    // changed in place.
    GapFiller(int32_t numColumns, int32_t numRows, ThresholdNode* grid, const int32_t* xBounds,
              const int32_t* yBounds)
        : m_columns(numColumns), m_rows(numRows), m_grid(grid), m_xBounds(xBounds),
          m_yBounds(yBounds) {}

    // Starts with searchFill and turns to neighbourFill after a pass that stored nothing; once a
    // pass stores something again, the next one searches. If every interior entry is missing,
    // neither finds a source and the entries are still -1 after the last pass.
    void run() {
        bool search = true;
        for (int pass = 0; pass < imaging::kGapFillingPasses; ++pass) {
            m_changed = false;
            m_unresolved = false;
            for (int32_t c = 1; c < m_columns - 1; ++c) {
                for (int32_t r = 1; r < m_rows - 1; ++r) {
                    for (int32_t k = 0; k < 3; ++k) {
                        if (entry(r, c, k) != -1)
                            continue;
                        if (search)
                            searchFill(r, c, k);
                        else
                            neighbourFill(r, c, k);
                    }
                }
            }
            // Provisional values become usable sources for the next pass.
            for (int32_t c = 1; c < m_columns - 1; ++c) {
                // This sweep must stay separate from the one above: flipping signs there would let
                // a fresh value feed its neighbours within the same pass.
                for (int32_t r = 1; r < m_rows - 1; ++r) {
                    for (int32_t k = 0; k < 3; ++k) {
                        if (entry(r, c, k) <= -2)
                            entry(r, c, k) = -entry(r, c, k);
                    }
                }
            }
            if (!m_unresolved)
                return;
            search = m_changed;
        }
    }

private:
    int32_t& entry(int32_t r, int32_t c, int32_t k) {
        return m_grid[size_t(r) * size_t(m_columns) + size_t(c)].t[k];
    }
    // Zero is refused as well as negative entries, although the interpolation scans in searchFill
    // do stop at a zero.
    static bool usable(int32_t value) { return value > 0; }

    // Takes the value already negated; a positive one would count as a source at once.
    void store(int32_t r, int32_t c, int32_t k, int32_t negated) {
        entry(r, c, k) = negated;
        m_changed = true;
    }

    void searchFill(int32_t r, int32_t c, int32_t k) {
        // The closest rectangle of usable nodes with this node as its fourth corner.
        int32_t best = 1000;
        // Both offsets are at least 1, so 2 is the smallest possible distance and ends the search.
        // At equal distance the first rectangle found wins, going column by column.
        for (int32_t u = 1; u < m_columns - 1 && best > 2; ++u) {
            if (u == c)
                continue;
            for (int32_t w = 1; w < m_rows - 1; ++w) {
                if (w == r)
                    continue;
                const int32_t corner = entry(w, u, k);
                const int32_t alongRow = entry(r, u, k);
                const int32_t alongColumn = entry(w, c, k);
                if (!usable(corner) || !usable(alongRow) || !usable(alongColumn))
                    continue;
                const int32_t distance = std::abs(w - r) + std::abs(u - c);
                // This is the negative of alongRow + alongColumn - corner, the value that
                // continues the plane through the other three: with 120, 110 and 100 the node gets
                // 130, stored as -130.
                const int32_t negated = corner - alongRow - alongColumn;
                // Results below 2 are refused, because their negated form would read as missing,
                // zero or already usable.
                if (distance < best && negated <= -2) {
                    store(r, c, k, negated);
                    best = distance;
                    if (distance == 2)
                        break;
                }
            }
        }
        if (best < 1000)
            return;

        // Interpolation along the row, then along the column.
        int32_t a = c - 1;
        // Steps over missing and provisional entries alike, and stops short of the border column,
        // which is computed only from finished interior nodes.
        while (a >= 1 && entry(r, a, k) < 0)
            --a;
        int32_t b = c + 1;
        while (b <= m_columns - 2 && entry(r, b, k) < 0)
            ++b;
        if (a >= 1 && b <= m_columns - 2) {
            // Weights come from pixel positions, not node indices, so uneven spacing counts: 100
            // at x = 10 and 160 at x = 40 give 120 at x = 20.
            const int32_t value =
                interpolate(entry(r, a, k), entry(r, b, k), int64_t(m_xBounds[c]) - m_xBounds[a],
                            int64_t(m_xBounds[b]) - m_xBounds[a]);
            store(r, c, k, -value);
            return;
        }
        a = r - 1;
        while (a >= 1 && entry(a, c, k) < 0)
            --a;
        b = r + 1;
        while (b <= m_rows - 2 && entry(b, c, k) < 0)
            ++b;
        if (a >= 1 && b <= m_rows - 2) {
            const int32_t value =
                interpolate(entry(a, c, k), entry(b, c, k), int64_t(m_yBounds[r]) - m_yBounds[a],
                            int64_t(m_yBounds[b]) - m_yBounds[a]);
            store(r, c, k, -value);
            return;
        }
        m_unresolved = true;
    }

    // Copies the first usable direct neighbour in the order left, right, above, below, staying
    // inside the interior. One surviving node can thus spread where no rectangle or enclosing pair
    // exists.
    void neighbourFill(int32_t r, int32_t c, int32_t k) {
        int32_t value = -1;
        if (c > 1 && usable(entry(r, c - 1, k)))
            value = entry(r, c - 1, k);
        else if (c < m_columns - 2 && usable(entry(r, c + 1, k)))
            value = entry(r, c + 1, k);
        else if (r > 1 && usable(entry(r - 1, c, k)))
            value = entry(r - 1, c, k);
        else if (r < m_rows - 2 && usable(entry(r + 1, c, k)))
            value = entry(r + 1, c, k);
        if (value == -1) {
            m_unresolved = true;
            return;
        }
        store(r, c, k, -value);
    }

    int32_t m_columns;
    int32_t m_rows;
    ThresholdNode* m_grid;
    const int32_t* m_xBounds;
    const int32_t* m_yBounds;
    // Both flags describe one pass and are reset at its start: this one picks the next pass's
    // method, the other decides whether there is a next pass.
    bool m_changed = false;
    bool m_unresolved = false;
};

} // namespace

extern "C" void fill_gaps(int32_t numColumns, int32_t numRows, ThresholdNode* grid,
                          const int32_t* xBounds, const int32_t* yBounds) {
    GapFiller(numColumns, numRows, grid, xBounds, yBounds).run();
}

extern "C" void extend_border(const ThresholdNode* from, ThresholdNode* to) {
    for (int k = 0; k < 3; ++k)
        to->t[k] = from->t[k];
}

// x0 and x1 must differ. Results are not clamped and may leave 0 ... 255: 10 at x = 20 and 40 at x
// = 40 give -20 at x = 0.
extern "C" void extrapolate_border(int32_t x0, const ThresholdNode* p0, int32_t x1,
                                   const ThresholdNode* p1, int32_t x, ThresholdNode* out) {
    for (int k = 0; k < 3; ++k)
        out->t[k] = interpolate(p0->t[k], p1->t[k], int64_t(x) - x0, int64_t(x1) - x0);
}

extern "C" void extrapolate_corner(const ThresholdNode* a, const ThresholdNode* b,
                                   const ThresholdNode* d, ThresholdNode* out) {
    for (int k = 0; k < 3; ++k)
        out->t[k] = a->t[k] + b->t[k] - d->t[k];
}

namespace imaging {

// Needs at least two cells per axis, so that an interior node exists. Edges come first because
// each corner is built from its two edge neighbours.
void extrapolateBorders(NodeGrid& grid) {
    const int32_t nx = grid.nx;
    const int32_t ny = grid.ny;
    const std::vector<int32_t>& xb = grid.xBounds;
    const std::vector<int32_t>& yb = grid.yBounds;
    for (int32_t c = 1; c < nx; ++c) {
        // Two cells leave a single interior row, too few points for a slope, so its values are
        // copied outward.
        if (ny == 2) {
            extend_border(&grid.at(1, c), &grid.at(0, c));
            extend_border(&grid.at(1, c), &grid.at(2, c));
        } else {
            extrapolate_border(yb[1], &grid.at(1, c), yb[2], &grid.at(2, c), yb[0], &grid.at(0, c));
            extrapolate_border(yb[size_t(ny) - 2], &grid.at(ny - 2, c), yb[size_t(ny) - 1],
                               &grid.at(ny - 1, c), yb[size_t(ny)], &grid.at(ny, c));
        }
    }
    for (int32_t r = 1; r < ny; ++r) {
        if (nx == 2) {
            extend_border(&grid.at(r, 1), &grid.at(r, 0));
            extend_border(&grid.at(r, 1), &grid.at(r, 2));
        } else {
            extrapolate_border(xb[1], &grid.at(r, 1), xb[2], &grid.at(r, 2), xb[0], &grid.at(r, 0));
            extrapolate_border(xb[size_t(nx) - 2], &grid.at(r, nx - 2), xb[size_t(nx) - 1],
                               &grid.at(r, nx - 1), xb[size_t(nx)], &grid.at(r, nx));
        }
    }
    // The two edge neighbours minus the diagonal interior node, which continues the plane into the
    // corner.
    extrapolate_corner(&grid.at(1, 0), &grid.at(0, 1), &grid.at(1, 1), &grid.at(0, 0));
    extrapolate_corner(&grid.at(0, nx - 1), &grid.at(1, nx), &grid.at(1, nx - 1), &grid.at(0, nx));
    extrapolate_corner(&grid.at(ny - 1, 0), &grid.at(ny, 1), &grid.at(ny - 1, 1), &grid.at(ny, 0));
    extrapolate_corner(&grid.at(ny - 1, nx), &grid.at(ny, nx - 1), &grid.at(ny - 1, nx - 1),
                       &grid.at(ny, nx));
}

void extendBorders(NodeGrid& grid) {
    const int32_t nx = grid.nx;
    const int32_t ny = grid.ny;
    for (int32_t r = 0; r <= ny; ++r) {
        for (int32_t c = 0; c <= nx; ++c) {
            if (r > 0 && r < ny && c > 0 && c < nx)
                continue;
            // Clamping leads to the nearest interior node, diagonally for corners. Interior nodes
            // are skipped above, so no source is overwritten. Below two cells per axis the clamp
            // range would be inverted, which std::clamp does not allow.
            extend_border(&grid.at(std::clamp(r, 1, ny - 1), std::clamp(c, 1, nx - 1)),
                          &grid.at(r, c));
        }
    }
}

} // namespace imaging
