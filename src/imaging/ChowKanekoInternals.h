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

// The threshold grid of one call: (ny + 1) x (nx + 1) nodes, row-major, with its bounds.
struct NodeGrid {
    int32_t nx = 0;
    int32_t ny = 0;
    std::vector<int32_t> xBounds; // nx + 1 entries
    std::vector<int32_t> yBounds; // ny + 1 entries
    std::vector<ThresholdNode> nodes;

    ThresholdNode& at(int32_t r, int32_t c) { return nodes[size_t(r) * size_t(nx + 1) + c]; }
    const ThresholdNode& at(int32_t r, int32_t c) const {
        return nodes[size_t(r) * size_t(nx + 1) + c];
    }
};

// Measures every interior node with the window routine; the four polarity values of each node
// go to `polarities` (4 per node, same layout as the nodes) and whether the window decided to
// `decided`.
void measureNodes(const uint8_t* rgbx, int32_t width, NodeGrid& grid,
                  std::vector<int32_t>& polarities, std::vector<uint8_t>& decided);

// The colour channels that decide: from the spans of the levels, or red and green without them.
void selectChannels(const ChannelLevels* levels, bool enabled[3]);

// Border rows, columns and corners from the interior nodes.
void extrapolateBorders(NodeGrid& grid);

// Bilevel bitmap from the complete grid.
uint8_t* renderBitmap(const uint8_t* rgbx, int32_t width, int32_t height, const NodeGrid& grid,
                      const bool enabled[3], bool invert);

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
