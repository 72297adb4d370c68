#pragma once

// Steps of the image routines shared between their source files and reachable from tests. Not
// part of the public interface (see ImageRoutines.h).

#include "imaging/ImageRoutines.h"

#include <cstddef>
#include <cstdint>
#include <vector>

extern "C" {

// One grid node: thresholds of red, green, blue and the filler channel (the last is written by
// the window routine and never read).
typedef struct ThresholdNode {
    int32_t t[4];
} ThresholdNode;

// Clears the entries of `channel` at interior nodes that form a small cluster far from every
// other cluster (sets them to -1). The grid has numColumns x numRows nodes, row-major.
void neutralize_outliers(int32_t numColumns, int32_t numRows, ThresholdNode* grid, int32_t channel);

// Fills the missing (-1) entries of red, green and blue at interior nodes, in up to 20 passes.
void fill_gaps(int32_t numColumns, int32_t numRows, ThresholdNode* grid, const int32_t* xBounds,
               const int32_t* yBounds);

// Copies red, green and blue of one node to another.
void extend_border(const ThresholdNode* from, ThresholdNode* to);

// Linear extrapolation of red, green and blue from nodes p0 at x0 and p1 at x1 to position x.
void extrapolate_border(int32_t x0, const ThresholdNode* p0, int32_t x1, const ThresholdNode* p1,
                        int32_t x, ThresholdNode* out);

// out = a + b - d for red, green and blue.
void extrapolate_corner(const ThresholdNode* a, const ThresholdNode* b, const ThresholdNode* d,
                        ThresholdNode* out);

} // extern "C"

namespace imaging {

constexpr int kGapFillingPasses = 20;

// Node counts per axis (cells nx x ny, nodes (nx + 1) x (ny + 1)).
struct GridSize {
    int32_t nx;
    int32_t ny;
};

GridSize chowKanekoGridSize(int32_t width, int32_t height);

// bounds[i] = i x length / count for i = 0 ... count; any length and count >= 1 work.
std::vector<int32_t> nodeBounds(int32_t length, int32_t count);

// Where a node window's pixels lie, per colour channel: the darkest and lightest tenths, the
// quartiles and the median.
struct WindowLevels {
    int16_t darkTenth[3];
    int16_t lower[3];
    int16_t median[3];
    int16_t upper[3];
    int16_t lightTenth[3];
};

// The tenths, quartiles and median of each of three channel histograms over `count` pixels.
WindowLevels windowLevels(const int32_t* const* histograms, int64_t count);

// The threshold grid of one call: (ny + 1) x (nx + 1) nodes, row-major, with its bounds.
struct NodeGrid {
    int32_t nx = 0;
    int32_t ny = 0;
    std::vector<int32_t> xBounds; // nx + 1 entries
    std::vector<int32_t> yBounds; // ny + 1 entries
    std::vector<ThresholdNode> nodes;
    // Per node, filled by the measurement of the interior nodes (empty when not measured).
    std::vector<WindowLevels> windows;
    // Per node and colour channel, 1 where the node's own measurement was kept (before filling).
    std::vector<uint8_t> good;

    ThresholdNode& at(int32_t r, int32_t c) { return nodes[size_t(r) * size_t(nx + 1) + c]; }
    const ThresholdNode& at(int32_t r, int32_t c) const {
        return nodes[size_t(r) * size_t(nx + 1) + c];
    }
};

// The grid of an image: its size, bounds and nodes set to 0.
NodeGrid chowKanekoGrid(int32_t width, int32_t height);

// Above this many cells, per-cell histograms cost more than they save; measure window by window.
constexpr int64_t kMaxSharedCells = 1024;

inline bool sharesCells(const NodeGrid& grid) {
    return int64_t(grid.nx) * int64_t(grid.ny) <= kMaxSharedCells;
}

// Red, green and blue histograms of every cell between neighbouring nodes:
// cells[((j * nx + c) * 3 + k) * 256 + v] counts value v of channel k in cell (j, c). False (and
// the histograms unfinished) when the filler byte varies, which summed windows do not model.
bool cellHistograms(const uint8_t* rgbx, int32_t width, const NodeGrid& grid,
                    std::vector<int32_t>& cells);

// Every interior node measured from the 2 x 2 cells around it, with a filler byte that holds
// `filler` throughout: the same results as the window routine over the node's window.
void measureFromCellHistograms(const std::vector<int32_t>& cells, uint8_t filler, NodeGrid& grid,
                               std::vector<int32_t>& polarities, std::vector<uint8_t>& decided);

// Measures every interior node with the window routine; the four polarity values of each node
// go to `polarities` (4 per node, same layout as the nodes) and whether the window decided to
// `decided`.
void measureNodes(const uint8_t* rgbx, int32_t width, NodeGrid& grid,
                  std::vector<int32_t>& polarities, std::vector<uint8_t>& decided);

// The colour channels that decide: from the spans of the levels, or red and green without them.
void selectChannels(const ChannelLevels* levels, bool enabled[3]);

// Border rows, columns and corners from the interior nodes.
void extrapolateBorders(NodeGrid& grid);

// Border nodes as copies of their nearest interior node.
void extendBorders(NodeGrid& grid);

// How a threshold t (-1 ... 255, at index t + 1) on stretched bytes reads on the bytes before the
// stretch: a monotone stretch S has S(d) > t exactly when d > map[t + 1].
struct ThresholdMaps {
    int16_t channel[3][257];
};

// Whether the image loops use their 512-bit forms: only on processors that have them, and not
// after allowWideVectors(false) (so tests reach the other forms on any machine).
bool wideVectorsInUse();
void allowWideVectors(bool allowed);

// The 512-bit form of a bitmap row's decision (see renderBitmap): decides the pixels of whole
// groups of 32 from the start of the row and returns how many it decided.
int32_t decideRowWide(const uint8_t* pixels, int32_t width, const int16_t* const* thresholds,
                      const int32_t* channels, int32_t channelCount, bool invert, uint8_t* out);

// The 512-bit form of OtsuStats, with the same results bit for bit.
int32_t otsuStatsWide(const int32_t histogram[256], int32_t* total, int32_t* omega0);

// The 512-bit form of the filler check of cellHistograms: sets a bit of `difference` when some
// filler byte among whole groups of 16 pixels from the start of the row differs from `filler`,
// and returns how many pixels it checked.
int32_t fillerDifferencesWide(const uint8_t* row, int32_t width, uint8_t filler,
                              uint8_t* difference);

// Bilevel bitmap from the complete grid; with `maps`, the thresholds are translated through them
// before each pixel is compared.
uint8_t* renderBitmap(const uint8_t* rgbx, int32_t width, int32_t height, const NodeGrid& grid,
                      const bool enabled[3], bool invert, const ThresholdMaps* maps = nullptr);

// From measured nodes to the bitmap: screening, channel choice, outliers, gap filling, border,
// polarity, rendering. Null when too few nodes are good (the caller falls back to one global
// threshold).
uint8_t* binarizeMeasured(const uint8_t* rgbx, int32_t width, int32_t height, NodeGrid& grid,
                          const std::vector<int32_t>& polarities,
                          const std::vector<uint8_t>& decided, const ChannelLevels* levels,
                          const ThresholdMaps* maps);

// The 2 % (or other) tails of a histogram: low is the first value whose running count from the
// bottom reaches `tail`, high the last whose running count from the top reaches it.
ChannelRange histogramTails(const int32_t histogram[256], uint64_t tail);

// The levels of one channel for AutoLevelImage: its tails, except that an end beyond which fewer
// pixels than a tail lie well outside the band between the tails (sparse ink) stays 0 or 255.
ChannelRange channelLevels(const int32_t histogram[256], uint64_t tail);

// Byte mapping of a stretch: at most low -> 0, at least high -> 255, linear in between.
void stretchTable(int32_t low, int32_t high, uint8_t table[256]);

// The window routine over ready histograms: channel k's histogram is histograms[k].
bool otsuThresholdFromHistograms(const int32_t* const* histograms, int32_t channels,
                                 int32_t* thresholds, int32_t* polarities);

// Adds red, green and blue of `count` consecutive RGBX pixels to two alternating sets of three
// histograms (so that runs of equal bytes do not wait on one counter); sum the sets afterwards.
void accumulateRgb(const uint8_t* pixels, size_t count, int32_t (*even)[256], int32_t (*odd)[256]);

// Stretches red, green and blue of `count` RGBX pixels between their levels: a byte at most low
// becomes 0, at least high 255, in between (d - low) x 255 / (high - low).
void stretchChannels(uint8_t* rgbx, size_t count, const ChannelLevels& levels);

// Red, green and blue histograms of a whole buffer.
void histogramRgb(const uint8_t* rgbx, int32_t width, int32_t height, int32_t (*histograms)[256]);

} // namespace imaging
