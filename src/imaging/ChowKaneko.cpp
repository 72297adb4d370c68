// Locally adaptive binarization in the manner of Chow and Kaneko: Otsu thresholds measured on a
// coarse grid of nodes, cleaned, filled, extrapolated to the border and interpolated per pixel.

#include "imaging/ChowKanekoInternals.h"

#include "platform/Log.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <cstring>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

namespace imaging {

GridSize chowKanekoGridSize(int32_t width, int32_t height) {
    int32_t nx = width / 64;
    int32_t ny = height / 64;
    const int64_t cells = int64_t(nx) * int64_t(ny);
    if (cells > 50) {
        const float s = std::sqrt(float(cells) / 50.0f);
        nx = int32_t(float(nx) / s);
        ny = int32_t(float(ny) / s);
    }
    if (nx <= 1)
        nx = 2;
    if (ny <= 1)
        ny = 2;
    return {nx, ny};
}

std::vector<int32_t> nodeBounds(int32_t length, int32_t count) {
    // Sized from the count, not a fixed table, and multiplied in 64 bits: any image size works
    // and the values stay those of the 32-bit formula wherever it did not overflow.
    std::vector<int32_t> bounds(size_t(count) + 1);
    for (int32_t i = 0; i <= count; ++i)
        bounds[size_t(i)] = int32_t(uint64_t(uint32_t(i)) * uint32_t(length) / uint32_t(count));
    bounds[size_t(count)] = length;
    return bounds;
}

namespace {

// Any bit set when some filler byte of the row differs from `filler`.
uint8_t fillerDifferences(const uint8_t* row, int32_t width, uint8_t filler, bool wide) {
    uint8_t difference = 0;
    int32_t x = wide ? fillerDifferencesWide(row, width, filler, &difference) : 0;
#if defined(__SSE2__)
    const __m128i fillerMask = _mm_set1_epi32(int32_t(0xff000000u));
    const __m128i expected = _mm_set1_epi32(int32_t(uint32_t(filler) << 24));
    __m128i differences = _mm_setzero_si128();
    for (; x + 4 <= width; x += 4) {
        const __m128i pixels =
            _mm_loadu_si128(reinterpret_cast<const __m128i*>(row + size_t(x) * 4));
        differences =
            _mm_or_si128(differences, _mm_xor_si128(_mm_and_si128(pixels, fillerMask), expected));
    }
    difference |=
        _mm_movemask_epi8(_mm_cmpeq_epi8(differences, _mm_setzero_si128())) == 0xffff ? 0 : 1;
#endif
    for (; x < width; ++x)
        difference |= uint8_t(row[size_t(x) * 4 + 3] ^ filler);
    return difference;
}

} // namespace

bool cellHistograms(const uint8_t* rgbx, int32_t width, const NodeGrid& grid,
                    std::vector<int32_t>& cells) {
    const int32_t nx = grid.nx;
    const int32_t ny = grid.ny;
    // Even pixels count straight into the cells, odd ones into a band beside them.
    cells.assign(size_t(nx) * size_t(ny) * 3 * 256, 0);
    std::vector<int32_t> oddBand(size_t(nx) * 3 * 256);
    const uint8_t filler = rgbx[3];
    uint8_t fillerDifference = 0;
    const bool wide = wideVectorsInUse();
    for (int32_t j = 0; j < ny; ++j) {
        int32_t* band = &cells[size_t(j) * size_t(nx) * 3 * 256];
        std::memset(oddBand.data(), 0, oddBand.size() * sizeof(int32_t));
        for (int32_t y = grid.yBounds[size_t(j)]; y < grid.yBounds[size_t(j) + 1]; ++y) {
            const uint8_t* row = rgbx + size_t(y) * size_t(width) * 4;
            for (int32_t c = 0; c < nx; ++c) {
                const int32_t left = grid.xBounds[size_t(c)];
                const int32_t right = grid.xBounds[size_t(c) + 1];
                auto even = reinterpret_cast<int32_t(*)[256]>(band + size_t(c) * 3 * 256);
                auto odd = reinterpret_cast<int32_t(*)[256]>(&oddBand[size_t(c) * 3 * 256]);
                accumulateRgb(row + size_t(left) * 4, size_t(right - left), even, odd);
            }
            fillerDifference |= fillerDifferences(row, width, filler, wide);
        }
        if (fillerDifference != 0)
            return false;
        for (size_t i = 0; i < oddBand.size(); ++i)
            band[i] += oddBand[i];
    }
    return true;
}

void measureFromCellHistograms(const std::vector<int32_t>& cells, uint8_t filler, NodeGrid& grid,
                               std::vector<int32_t>& polarities, std::vector<uint8_t>& decided) {
    const int32_t nx = grid.nx;
    const int32_t ny = grid.ny;
    polarities.assign(grid.nodes.size() * 4, -1);
    decided.assign(grid.nodes.size(), 0);
    grid.windows.assign(grid.nodes.size(), WindowLevels{});
    int32_t window[4][256];
    const int32_t* channels[4] = {window[0], window[1], window[2], window[3]};
    for (int32_t r = 1; r < ny; ++r) {
        for (int32_t c = 1; c < nx; ++c) {
            const int32_t* a = &cells[(size_t(r - 1) * size_t(nx) + size_t(c - 1)) * 3 * 256];
            const int32_t* b = a + 3 * 256;
            const int32_t* d = &cells[(size_t(r) * size_t(nx) + size_t(c - 1)) * 3 * 256];
            const int32_t* e = d + 3 * 256;
            for (int i = 0; i < 3 * 256; ++i)
                (&window[0][0])[i] = a[i] + b[i] + d[i] + e[i];
            // The filler byte holds one value: its histogram is a single bin.
            std::memset(window[3], 0, sizeof window[3]);
            window[3][filler] = (grid.xBounds[size_t(c) + 1] - grid.xBounds[size_t(c) - 1]) *
                                (grid.yBounds[size_t(r) + 1] - grid.yBounds[size_t(r) - 1]);
            const size_t node = size_t(r) * size_t(nx + 1) + size_t(c);
            grid.windows[node] = windowLevels(channels, window[3][filler]);
            decided[node] =
                otsuThresholdFromHistograms(channels, 4, grid.nodes[node].t, &polarities[node * 4]);
        }
    }
}

WindowLevels windowLevels(const int32_t* const* histograms, int64_t count) {
    WindowLevels levels{};
    const int64_t marks[5] = {(count + 9) / 10, (count + 3) / 4, (count + 1) / 2,
                              (3 * count + 3) / 4, (9 * count + 9) / 10};
    int16_t* out[5] = {levels.darkTenth, levels.lower, levels.median, levels.upper,
                       levels.lightTenth};
    for (int k = 0; k < 3; ++k) {
        int64_t sum = 0;
        int m = 0;
        for (int v = 0; v < 256 && m < 5; ++v) {
            sum += histograms[k][v];
            while (m < 5 && sum >= marks[m])
                out[m++][k] = int16_t(v);
        }
        for (; m < 5; ++m)
            out[m][k] = 255;
    }
    return levels;
}

void measureNodes(const uint8_t* rgbx, int32_t width, NodeGrid& grid,
                  std::vector<int32_t>& polarities, std::vector<uint8_t>& decided) {
    if (sharesCells(grid)) {
        std::vector<int32_t> cells;
        if (cellHistograms(rgbx, width, grid, cells)) {
            measureFromCellHistograms(cells, rgbx[3], grid, polarities, decided);
            return;
        }
    }
    // Window by window (a filler byte that varies, or more cells than share well): the window
    // levels stay unmeasured, and the binarizer works as the plain method does.
    polarities.assign(grid.nodes.size() * 4, -1);
    decided.assign(grid.nodes.size(), 0);
    grid.windows.clear();
    for (int32_t r = 1; r < grid.ny; ++r) {
        for (int32_t c = 1; c < grid.nx; ++c) {
            const size_t node = size_t(r) * size_t(grid.nx + 1) + size_t(c);
            decided[node] = OtsuThreshold(rgbx, 4, 4 * width, grid.xBounds[size_t(c) - 1],
                                          grid.yBounds[size_t(r) - 1], grid.xBounds[size_t(c) + 1],
                                          grid.yBounds[size_t(r) + 1], grid.nodes[node].t,
                                          &polarities[node * 4]);
        }
    }
}

} // namespace imaging

namespace {

using imaging::NodeGrid;

// Entries of doubtful measurements become -1; the polarity of the kept ones is counted.
void screenMeasurements(NodeGrid& grid, const std::vector<int32_t>& polarities,
                        const std::vector<uint8_t>& decided, int32_t& n0, int32_t& n1) {
    for (int32_t r = 1; r < grid.ny; ++r) {
        for (int32_t c = 1; c < grid.nx; ++c) {
            const size_t node = size_t(r) * size_t(grid.nx + 1) + size_t(c);
            int32_t* t = grid.nodes[node].t;
            if (!decided[node]) {
                t[0] = t[1] = t[2] = -1;
                continue;
            }
            for (int k = 0; k < 3; ++k) {
                const int32_t polarity = polarities[node * 4 + size_t(k)];
                if (polarity == -1 || t[k] <= 10 || t[k] > 244) {
                    t[k] = -1;
                } else if (polarity == 1) {
                    ++n1;
                } else if (polarity == 0) {
                    ++n0;
                }
            }
        }
    }
}

} // namespace

void imaging::selectChannels(const ChannelLevels* levels, bool enabled[3]) {
    if (!levels) {
        enabled[0] = true;
        enabled[1] = true;
        enabled[2] = false;
        return;
    }
    const double r = levels->channel[0].high - levels->channel[0].low;
    const double g = levels->channel[1].high - levels->channel[1].low;
    const double b = levels->channel[2].high - levels->channel[2].low;
    enabled[0] = 1.3 * r > g || b < 1.3 * r;
    enabled[1] = r < 1.3 * g || b < 1.3 * g;
    enabled[2] = b > r && b > g;
}

namespace {

// Drops channels with too few good nodes; false when the grid as a whole is too poor.
bool enoughGoodPoints(const NodeGrid& grid, bool enabled[3]) {
    const double interior = double(grid.nx - 1) * double(grid.ny - 1);
    int32_t enabledCount = 0;
    int64_t good[3] = {0, 0, 0};
    for (int k = 0; k < 3; ++k) {
        if (!enabled[k])
            continue;
        ++enabledCount;
        for (int32_t r = 1; r < grid.ny; ++r) {
            for (int32_t c = 1; c < grid.nx; ++c) {
                if (grid.at(r, c).t[k] > 0)
                    ++good[k];
            }
        }
    }
    const double total = interior * enabledCount;
    int64_t sum = 0;
    for (int k = 0; k < 3; ++k) {
        if (!enabled[k])
            continue;
        if (double(good[k]) < 0.2 * interior) {
            TralucentLogPrint("channel #%d disabled - too few good points\n", k);
            enabled[k] = false;
        }
        sum += good[k];
    }
    return double(sum) > 0.2 * total;
}

// When too few nodes decided, the channels that have any good node decide from those alone.
bool spreadFromFewGoodPoints(const NodeGrid& grid, const bool requested[3], bool enabled[3]) {
    bool any = false;
    for (int k = 0; k < 3; ++k) {
        enabled[k] = false;
        if (!requested[k])
            continue;
        for (int32_t r = 1; r < grid.ny && !enabled[k]; ++r) {
            for (int32_t c = 1; c < grid.nx && !enabled[k]; ++c)
                enabled[k] = grid.at(r, c).t[k] > 0;
        }
        any = any || enabled[k];
    }
    return any;
}

// Noise reaches this many times as far from the median as the quartile does only in a handful of
// pixels, while ink lies further out.
constexpr int32_t kPaperSpread = 5;

// Half the contrast between ink and paper per channel: the largest distance between a good node's
// threshold and its window's median (0 when no node is good). Where few windows hold ink, most
// good nodes may have split the paper under a gradient; the ink's windows stand out.
void halfContrasts(const NodeGrid& grid, int32_t contrast[3]) {
    for (int k = 0; k < 3; ++k) {
        std::vector<int32_t> distances;
        for (int32_t r = 1; r < grid.ny; ++r) {
            for (int32_t c = 1; c < grid.nx; ++c) {
                const size_t node = size_t(r) * size_t(grid.nx + 1) + size_t(c);
                const int32_t t = grid.nodes[node].t[k];
                if (t > 0)
                    distances.push_back(std::abs(grid.windows[node].median[k] - t));
            }
        }
        contrast[k] = distances.empty() ? 0 : *std::max_element(distances.begin(), distances.end());
    }
}

// A window that decided nothing holds no ink, lies inside a stroke or a dark area, or is dense
// with text. One whose middle half spans less than half the ink's contrast is uniform: a stroke or
// dark area when it lies half a contrast on the ink's side of its filled threshold and joins a good
// node or a mixed window through such windows (it stays as filled, ink), else paper unless a tenth
// of it lies half a contrast past the threshold (dense ink), and paper keeps only what stands out
// from its own grain. The threshold filled in from other windows could lie inside that grain
// (speckle) or above the paper of a darker region (under a light falloff). True when some threshold
// was changed.
bool keepPaperWhereNothingDecided(NodeGrid& grid, const std::vector<uint8_t>& undecided,
                                  const int32_t contrast[3], bool invert) {
    if (grid.windows.size() != grid.nodes.size())
        return false;
    const size_t columns = size_t(grid.nx + 1);
    enum : uint8_t { Other, Uniform, Dark, Kept };
    std::vector<uint8_t> state(grid.nodes.size());
    bool changed = false;
    for (int k = 0; k < 3; ++k) {
        std::fill(state.begin(), state.end(), Other);
        for (int32_t r = 1; r < grid.ny; ++r) {
            for (int32_t c = 1; c < grid.nx; ++c) {
                const size_t node = size_t(r) * columns + size_t(c);
                const imaging::WindowLevels& w = grid.windows[node];
                const int32_t t = grid.nodes[node].t[k];
                if (!undecided[node] || t == -1 || grid.good[node * 3 + size_t(k)] ||
                    w.upper[k] - w.lower[k] >= contrast[k])
                    continue;
                // Only a window dark as ink is, half a contrast past the threshold, can lie
                // inside a stroke: paper in a shadow is darker than the threshold the lit
                // paper gives, but not by that much, and stays paper.
                if (invert ? w.median[k] > t + contrast[k] / 2 : w.median[k] <= t - contrast[k] / 2)
                    state[node] = Dark;
                else if (invert ? w.lightTenth[k] <= t + contrast[k] / 2
                                : w.darkTenth[k] >= t - contrast[k] / 2)
                    state[node] = Uniform;
                // Otherwise a tenth of it or more lies well on the ink's side: dense ink, left
                // alone.
            }
        }
        // Dark windows joined, through dark windows, to one that keeps its threshold: a good
        // node or a mixed window.
        for (bool grew = true; grew;) {
            grew = false;
            for (int32_t r = 1; r < grid.ny; ++r) {
                for (int32_t c = 1; c < grid.nx; ++c) {
                    const size_t node = size_t(r) * columns + size_t(c);
                    if (state[node] != Dark)
                        continue;
                    for (int32_t v = std::max(1, r - 1); v <= std::min(grid.ny - 1, r + 1); ++v) {
                        for (int32_t u = std::max(1, c - 1); u <= std::min(grid.nx - 1, c + 1);
                             ++u) {
                            const size_t next = size_t(v) * columns + size_t(u);
                            const bool anchor = state[next] == Kept || state[next] == Other;
                            if (state[node] == Dark && next != node && anchor) {
                                state[node] = Kept;
                                grew = true;
                            }
                        }
                    }
                }
            }
        }
        for (size_t node = 0; node < state.size(); ++node) {
            if (state[node] != Uniform && state[node] != Dark)
                continue;
            const imaging::WindowLevels& w = grid.windows[node];
            int32_t& t = grid.nodes[node].t[k];
            if (!invert) {
                // Ink is what lies below the floor (threshold one less: d <= t is ink).
                const int32_t floor = w.median[k] - kPaperSpread * (w.median[k] - w.lower[k]) - 1;
                if (floor < t) {
                    t = floor;
                    changed = true;
                }
            } else {
                const int32_t ceiling = w.median[k] + kPaperSpread * (w.upper[k] - w.median[k]);
                if (ceiling > t) {
                    t = ceiling;
                    changed = true;
                }
            }
        }
    }
    return changed;
}

// A good node whose threshold lies within a third of the ink's contrast of its window's median
// split the paper under a light gradient (a darker part taken for ink), not ink from paper: it is
// dropped, and its window counts as one that decided nothing.
void dropGradientSplits(NodeGrid& grid, const int32_t contrast[3],
                        std::vector<uint8_t>& undecided) {
    for (int32_t r = 1; r < grid.ny; ++r) {
        for (int32_t c = 1; c < grid.nx; ++c) {
            const size_t node = size_t(r) * size_t(grid.nx + 1) + size_t(c);
            int32_t* t = grid.nodes[node].t;
            for (int k = 0; k < 3; ++k) {
                if (t[k] > 0 && 3 * std::abs(grid.windows[node].median[k] - t[k]) < contrast[k]) {
                    t[k] = -1;
                    undecided[node] = 1;
                }
            }
        }
    }
}

// A good node that split paper in the light from paper in a shadow, not ink from paper: a window
// by a shadow is never ink because it is dark. Such a node either has most of its window on the
// ink's side yet not a third as dark as the window's lightest tenth (print is several times darker
// than its paper, a shadow is not), or lies past the paper of a good neighbour (it would make that
// paper ink) while that neighbour takes the bulk of this node's window for paper too. It is
// dropped, and its window counts as one that decided nothing; the neighbours' thresholds serve
// both sides.
void dropShadowSplits(NodeGrid& grid, bool invert, std::vector<uint8_t>& undecided) {
    const std::vector<ThresholdNode> measured = grid.nodes;
    const size_t columns = size_t(grid.nx + 1);
    // a lies on the paper's side of b.
    const auto paperSide = [invert](int32_t a, int32_t b) { return invert ? a < b : a > b; };
    for (int32_t r = 1; r < grid.ny; ++r) {
        for (int32_t c = 1; c < grid.nx; ++c) {
            const size_t node = size_t(r) * columns + size_t(c);
            for (int k = 0; k < 3; ++k) {
                const int32_t t = measured[node].t[k];
                if (t <= 0)
                    continue;
                const imaging::WindowLevels& w = grid.windows[node];
                const int32_t bulk = w.median[k];
                // Proportions, as light darkens paper and print alike.
                const int32_t lit = invert ? 255 - w.darkTenth[k] : w.lightTenth[k];
                const int32_t shaded = invert ? 255 - bulk : bulk;
                if (!paperSide(bulk, t) && 3 * shaded > lit) {
                    grid.nodes[node].t[k] = -1;
                    undecided[node] = 1;
                    continue;
                }
                const int32_t neighbours[4][2] = {{r - 1, c}, {r + 1, c}, {r, c - 1}, {r, c + 1}};
                for (const auto& [v, u] : neighbours) {
                    if (v < 1 || v >= grid.ny || u < 1 || u >= grid.nx)
                        continue;
                    const size_t next = size_t(v) * columns + size_t(u);
                    const int32_t tn = measured[next].t[k];
                    const int32_t paper = grid.windows[next].median[k];
                    if (tn > 0 && paperSide(paper, tn) && paperSide(t, paper) &&
                        paperSide(bulk, tn)) {
                        grid.nodes[node].t[k] = -1;
                        undecided[node] = 1;
                        break;
                    }
                }
            }
        }
    }
}

} // namespace

NodeGrid imaging::chowKanekoGrid(int32_t width, int32_t height) {
    NodeGrid grid;
    const GridSize size = chowKanekoGridSize(width, height);
    grid.nx = size.nx;
    grid.ny = size.ny;
    grid.xBounds = nodeBounds(width, grid.nx);
    grid.yBounds = nodeBounds(height, grid.ny);
    grid.nodes.assign(size_t(grid.nx + 1) * size_t(grid.ny + 1), ThresholdNode{{0, 0, 0, 0}});
    return grid;
}

uint8_t* imaging::binarizeMeasured(const uint8_t* rgbx, int32_t width, int32_t height,
                                   NodeGrid& grid, const std::vector<int32_t>& polarities,
                                   const std::vector<uint8_t>& decided, const ChannelLevels* levels,
                                   const ThresholdMaps* maps) {
    int32_t n0 = 0;
    int32_t n1 = 0;
    screenMeasurements(grid, polarities, decided, n0, n1);
    const bool invert = n0 > n1;

    bool enabled[3];
    selectChannels(levels, enabled);
    for (int32_t k = 0; k < 3; ++k) {
        if (enabled[k])
            neutralize_outliers(grid.nx + 1, grid.ny + 1, grid.nodes.data(), k);
    }
    const bool measuredWindows = grid.windows.size() == grid.nodes.size();
    int32_t contrast[3] = {0, 0, 0};
    std::vector<uint8_t> undecided(grid.nodes.size(), 0);
    if (measuredWindows) {
        for (size_t node = 0; node < grid.nodes.size(); ++node)
            undecided[node] = !decided[node];
        halfContrasts(grid, contrast);
        dropGradientSplits(grid, contrast, undecided);
        dropShadowSplits(grid, invert, undecided);
    }
    const bool requested[3] = {enabled[0], enabled[1], enabled[2]};
    if (!enoughGoodPoints(grid, enabled)) {
        // One global threshold splits paper under a gradient; with the measured windows at hand,
        // the few good nodes are spread instead (and a picture with none still takes the global
        // threshold).
        if (!measuredWindows || !spreadFromFewGoodPoints(grid, requested, enabled))
            return nullptr;
    }

    if (measuredWindows) {
        grid.good.assign(grid.nodes.size() * 3, 0);
        for (size_t node = 0; node < grid.nodes.size(); ++node) {
            for (size_t k = 0; k < 3; ++k)
                grid.good[node * 3 + k] = grid.nodes[node].t[k] > 0;
        }
    }
    fill_gaps(grid.nx + 1, grid.ny + 1, grid.nodes.data(), grid.xBounds.data(),
              grid.yBounds.data());
    // Linear extrapolation from a kept-paper node next to a measured one could carry a threshold
    // past the paper at the border: there the border copies its interior neighbours.
    if (measuredWindows && keepPaperWhereNothingDecided(grid, undecided, contrast, invert))
        extendBorders(grid);
    else
        extrapolateBorders(grid);
    return renderBitmap(rgbx, width, height, grid, enabled, invert, maps);
}

extern "C" uint8_t* BinarizeImageChowKaneko(const uint8_t* rgbx, int32_t width, int32_t height,
                                            int32_t* bytesPerLine, const ChannelLevels* levels) {
    NodeGrid grid = imaging::chowKanekoGrid(width, height);
    std::vector<int32_t> polarities;
    std::vector<uint8_t> decided;
    imaging::measureNodes(rgbx, width, grid, polarities, decided);
    uint8_t* bitmap =
        imaging::binarizeMeasured(rgbx, width, height, grid, polarities, decided, levels, nullptr);
    if (!bitmap)
        return BinarizeImageOtsu(rgbx, width, height, bytesPerLine);
    *bytesPerLine = int32_t((int64_t(width) + 7) / 8);
    return bitmap;
}
