/*
 * Tests the conversion of colour images to one bit per pixel with thresholds that vary over the
 * picture, first stage by stage and then on whole images. The thresholds sit on the nodes of a
 * grid stored row by row, with one more node than cells on each axis; the interior nodes are
 * measured and -1 marks a missing entry. Stage tests fill small grids by hand and look at single
 * entries. Whole-image tests compare the bitmap with a known ink map or with one global threshold,
 * and rendering is held against a plain reference written here. In the bitmaps 0 is ink and 1 is
 * paper.
 */
#include "imaging/ChowKanekoInternals.h"
#include "imaging/ImageRoutines.h"

#include "TestImages.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>

namespace {

// ---- grid size and node bounds

struct GridCase {
    // nx and ny count cells, not nodes.
    int32_t width, height, nx, ny;
};

class GridSizeTest : public ::testing::TestWithParam<GridCase> {};

TEST_P(GridSizeTest, CellsPerAxis) {
    const GridCase& c = GetParam();
    const imaging::GridSize size = imaging::chowKanekoGridSize(c.width, c.height);
    EXPECT_EQ(size.nx, c.nx);
    EXPECT_EQ(size.ny, c.ny);
}

// No case gets fewer than two cells on an axis, not even the 1 x 1 image, so there is at least one
// interior node to hold a measurement.
INSTANTIATE_TEST_SUITE_P(Cases, GridSizeTest,
                         ::testing::Values(GridCase{640, 480, 8, 5}, GridCase{1000, 750, 8, 6},
                                           GridCase{1000, 300, 13, 3}, GridCase{300, 120, 4, 2},
                                           GridCase{100, 40, 2, 2}, GridCase{1, 1, 2, 2},
                                           // Beyond the old fixed tables of 52 entries.
                                           GridCase{40, 4000, 2, 62}, GridCase{6400, 100, 70, 2}));

TEST(NodeBounds, EvenSplitEndingAtTheLength) {
    EXPECT_EQ(imaging::nodeBounds(640, 8),
              (std::vector<int32_t>{0, 80, 160, 240, 320, 400, 480, 560, 640}));
    EXPECT_EQ(imaging::nodeBounds(480, 5), (std::vector<int32_t>{0, 96, 192, 288, 384, 480}));
    // Bound i is i x length / cells rounded down. For a length of 1 in two cells the middle bound
    // is 1 x 1 / 2 = 0, so the first cell is empty, and code that walks the cells must cope with a
    // width of 0.
    EXPECT_EQ(imaging::nodeBounds(1, 2), (std::vector<int32_t>{0, 0, 1}));
    const std::vector<int32_t> tall = imaging::nodeBounds(4000, 62);
    ASSERT_EQ(tall.size(), 63u);
    EXPECT_EQ(tall[31], 2000);
    EXPECT_EQ(tall[62], 4000);
    // Large enough that i x length overflows 32 bits.
    EXPECT_EQ(imaging::nodeBounds(100000000, 1000000)[999999], 99999900);
}

// ---- outlier removal

// A grid with one interior column holding `values` top to bottom, in red.
std::vector<ThresholdNode> columnGrid(const std::vector<int32_t>& values) {
    // The grid is three columns wide and has a row of zeros above and below the values. Value i
    // therefore lands in row i + 1, column 1, which puts the first one at index 4.
    std::vector<ThresholdNode> grid((values.size() + 2) * 3, ThresholdNode{{0, 0, 0, 0}});
    for (size_t i = 0; i < values.size(); ++i)
        grid[(i + 1) * 3 + 1].t[0] = values[i];
    return grid;
}

// messages is compared with the whole log text, so an empty string demands that nothing is logged.
struct OutlierCase {
    const char* name;
    std::vector<int32_t> values;
    std::vector<int32_t> after;
    std::string messages;
};

class NeutralizeOutliersTest : public ::testing::TestWithParam<OutlierCase> {};

TEST_P(NeutralizeOutliersTest, DiscardsSmallFarClusters) {
    const OutlierCase& c = GetParam();
    std::vector<ThresholdNode> grid = columnGrid(c.values);
    LogCapture log;
    // The row count includes the two outer rows added by columnGrid, and the last argument selects
    // red, the channel that columnGrid fills.
    neutralize_outliers(3, int32_t(c.values.size()) + 2, grid.data(), 0);
    std::vector<int32_t> after;
    for (size_t i = 0; i < c.values.size(); ++i)
        after.push_back(grid[(i + 1) * 3 + 1].t[0]);
    EXPECT_EQ(after, c.after);
    EXPECT_EQ(log.text(), c.messages);
}

// In the first case the value 40 forms a group of one among ten. One is below 0.2 x 10 = 2, so the
// entry becomes -1. In the case of exactly a fifth, 60 and 70 form a group of two, which is not
// below 2, and nothing changes.
INSTANTIATE_TEST_SUITE_P(
    Cases, NeutralizeOutliersTest,
    ::testing::Values(OutlierCase{"lone_low_value",
                                  {120, 118, 122, 121, 119, 40, 120, 123, 117, 121},
                                  {120, 118, 122, 121, 119, -1, 120, 123, 117, 121},
                                  "Group #0 is discarded!\n"},
                      // A group of one among four is not below 0.2 x 4.
                      OutlierCase{"too_few_values", {120, 122, 118, 40}, {120, 122, 118, 40}, ""},
                      // Exactly a fifth survives.
                      OutlierCase{"exactly_a_fifth",
                                  {200, 60, 190, 195, 70, 185, 198, 192, 188, 197},
                                  {200, 60, 190, 195, 70, 185, 198, 192, 188, 197},
                                  ""},
                      // Missing entries are not listed.
                      OutlierCase{"missing_entries_ignored",
                                  {120, -1, 118, 122, 121, 119, 40, 120, 123, -1, 117, 121},
                                  {120, -1, 118, 122, 121, 119, -1, 120, 123, -1, 117, 121},
                                  "Group #0 is discarded!\n"},
                      // A small cluster close to another survives the ratio test.
                      OutlierCase{"near_cluster_survives",
                                  {120, 118, 122, 121, 119, 95, 120, 123, 117, 121},
                                  {120, 118, 122, 121, 119, 95, 120, 123, 117, 121},
                                  ""}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(NeutralizeOutliers, OnlyTouchesTheGivenChannel) {
    std::vector<ThresholdNode> grid = columnGrid({120, 118, 122, 121, 119, 40, 120, 123, 117, 121});
    for (ThresholdNode& node : grid)
        node.t[1] = 40;
    LogCapture log;
    neutralize_outliers(3, 12, grid.data(), 0);
    // The value 40 is the sixth in the list, so it sits in row 6. Green holds 40 in all nodes and
    // must come through unchanged.
    EXPECT_EQ(grid[6 * 3 + 1].t[0], -1);
    for (const ThresholdNode& node : grid)
        EXPECT_EQ(node.t[1], 40);
}

// ---- channel selection

struct SelectionCase {
    // Spans, the distance from the low to the high level of a channel.
    int32_t red, green, blue;
    bool enabled[3];
};

class ChannelSelectionTest : public ::testing::TestWithParam<SelectionCase> {};

TEST_P(ChannelSelectionTest, FromTheSpans) {
    const SelectionCase& c = GetParam();
    // The low ends differ on purpose between the channels, so the expected choice can follow from
    // the spans but not from the levels' positions.
    const ChannelLevels levels{{{10, 10 + c.red}, {0, c.green}, {100, 100 + c.blue}}};
    // Left uninitialised: selectChannels has to write all three entries, also those it turns off.
    bool enabled[3];
    imaging::selectChannels(&levels, enabled);
    EXPECT_EQ(enabled[0], c.enabled[0]);
    EXPECT_EQ(enabled[1], c.enabled[1]);
    EXPECT_EQ(enabled[2], c.enabled[2]);
}

// One step of span can change the choice: with 100, 100 and 100 blue stays out, with 100, 100 and
// 101 it joins. Spans of zero enable no channel at all.
INSTANTIATE_TEST_SUITE_P(Cases, ChannelSelectionTest,
                         ::testing::Values(SelectionCase{100, 140, 140, {false, true, false}},
                                           SelectionCase{100, 140, 100, {true, true, false}},
                                           SelectionCase{100, 100, 100, {true, true, false}},
                                           SelectionCase{100, 100, 101, {true, true, true}},
                                           SelectionCase{0, 0, 0, {false, false, false}}),
                         [](const auto& info) {
                             // Test names may hold letters, digits and underscores; the spans are
                             // never negative here, so the numbers bring in no minus sign.
                             return "spans_" + std::to_string(info.param.red) + "_" +
                                    std::to_string(info.param.green) + "_" +
                                    std::to_string(info.param.blue);
                         });

TEST(ChannelSelection, WithoutLevelsRedAndGreen) {
    bool enabled[3];
    imaging::selectChannels(nullptr, enabled);
    EXPECT_TRUE(enabled[0]);
    EXPECT_TRUE(enabled[1]);
    EXPECT_FALSE(enabled[2]);
}

// ---- gap filling

struct SmallGrid {
    // Node counts, one more than the cell counts given to the constructor. They must stay declared
    // before nodes, whose initialiser multiplies them, because members are initialised in order of
    // declaration.
    int32_t columns, rows;
    std::vector<ThresholdNode> nodes;
    std::vector<int32_t> xBounds, yBounds;

    // Each cell is 10 pixels wide and high, so node c lies at x = 10 x c. The nodes start at 0,
    // and tests overwrite the interior ones.
    SmallGrid(int32_t nx, int32_t ny)
        : columns(nx + 1), rows(ny + 1),
          nodes(size_t(columns) * size_t(rows), ThresholdNode{{0, 0, 0, 0}}),
          xBounds(imaging::nodeBounds(nx * 10, nx)), yBounds(imaging::nodeBounds(ny * 10, ny)) {}

    // Sets all three colour channels of a node.
    void set(int32_t r, int32_t c, int32_t value) {
        for (int k = 0; k < 3; ++k)
            nodes[size_t(r) * size_t(columns) + size_t(c)].t[k] = value;
    }
    int32_t get(int32_t r, int32_t c, int k = 0) const {
        return nodes[size_t(r) * size_t(columns) + size_t(c)].t[k];
    }
    // Fills the -1 entries in place, using the node positions as well as the counts.
    void fill() { fill_gaps(columns, rows, nodes.data(), xBounds.data(), yBounds.data()); }
};

TEST(FillGaps, MissingRowInterpolatedFromAboveAndBelow) {
    SmallGrid grid(4, 4); // interior rows and columns 1 ... 3
    for (int32_t c = 1; c <= 3; ++c) {
        grid.set(1, c, 100 + c);
        grid.set(2, c, -1);
        grid.set(3, c, 141 + c);
    }
    grid.fill();
    for (int32_t c = 1; c <= 3; ++c) {
        // For column 1 the known values are 101 above and 142 below. The missing row is halfway
        // between, so it gets 101 + 41 / 2 = 121, with the fraction dropped.
        for (int k = 0; k < 3; ++k)
            EXPECT_EQ(grid.get(2, c, k), 100 + c + (141 + c - (100 + c)) / 2) << c;
    }
}

TEST(FillGaps, ClosestRectangleEstimate) {
    // The missing node is a corner of the interior. It has known neighbours on one side only, both
    // in its row and in its column, so it cannot be interpolated between two values.
    SmallGrid grid(4, 4);
    const int32_t values[3][3] = {{-1, 110, 130}, {105, 112, 140}, {90, 100, 150}};
    for (int32_t r = 0; r < 3; ++r) {
        for (int32_t c = 0; c < 3; ++c)
            grid.set(r + 1, c + 1, values[r][c]);
    }
    grid.fill();
    // A + L - K with the rectangle (1,2), (2,1), (2,2).
    EXPECT_EQ(grid.get(1, 1), 110 + 105 - 112);
}

TEST(FillGaps, RowInterpolationUsesNodePositions) {
    SmallGrid grid(5, 2); // a single interior row: no rectangles
    grid.set(1, 1, 100);
    grid.set(1, 2, -1);
    grid.set(1, 3, -1);
    grid.set(1, 4, 130);
    grid.fill();
    // The known nodes lie at x = 10 and x = 40. At x = 20 the value is 100 + 30 x 10 / 30 = 110,
    // and at x = 30 it is 120.
    EXPECT_EQ(grid.get(1, 2), 110);
    EXPECT_EQ(grid.get(1, 3), 120);
}

TEST(FillGaps, NeighbourPassesReachEdges) {
    // Nothing to interpolate between: the next passes copy neighbours outward.
    SmallGrid grid(5, 2);
    grid.set(1, 1, -1);
    grid.set(1, 2, -1);
    // The single known value has to travel two columns to the left, by way of column 2, and one to
    // the right.
    grid.set(1, 3, 77);
    grid.set(1, 4, -1);
    grid.fill();
    for (int32_t c = 1; c <= 4; ++c)
        EXPECT_EQ(grid.get(1, c), 77) << c;
}

TEST(FillGaps, NothingToFillFromStaysMissing) {
    // The outer nodes hold 0 here. They must not serve as sources: had the filling read them, the
    // interior would no longer be -1.
    SmallGrid grid(3, 3);
    for (int32_t r = 1; r <= 2; ++r) {
        for (int32_t c = 1; c <= 2; ++c)
            grid.set(r, c, -1);
    }
    grid.fill();
    EXPECT_EQ(grid.get(1, 1), -1);
    EXPECT_EQ(grid.get(2, 2), -1);
}

TEST(BorderExtrapolation, LinesAndCorners) {
    ThresholdNode p0{{100, 50, 10, 0}};
    ThresholdNode p1{{110, 40, 13, 0}};
    // The fourth entry is not a colour threshold. Its 99 must still be there after the call, as
    // the 5 in the copy below must.
    ThresholdNode out{{0, 0, 0, 99}};
    // Continues the line through two nodes to a third position. Red is 100 at 80 and 110 at 160,
    // so at 0 it is 100 + (0 - 80) x 10 / 80 = 90.
    extrapolate_border(80, &p0, 160, &p1, 0, &out);
    EXPECT_EQ(out.t[0], 90);
    EXPECT_EQ(out.t[1], 60);
    EXPECT_EQ(out.t[2], 7); // 10 + trunc(-80 x 3 / 80)
    EXPECT_EQ(out.t[3], 99);
    extrapolate_border(80, &p0, 160, &p1, 200, &out);
    EXPECT_EQ(out.t[2], 14); // 10 + trunc(120 x 3 / 80) = 10 + 4
    // out is the diagonal node and the result at once, so each channel has to be read before it is
    // written. Its red is 115 from the call before, 100 + 120 x 10 / 80, which gives 95.
    extrapolate_corner(&p0, &p1, &out, &out);
    EXPECT_EQ(out.t[0], 100 + 110 - 115);
    ThresholdNode copy{{0, 0, 0, 5}};
    extend_border(&p1, &copy);
    EXPECT_EQ(copy.t[0], 110);
    EXPECT_EQ(copy.t[2], 13);
    EXPECT_EQ(copy.t[3], 5);
}

// ---- screening of the measured nodes

struct ScreeningCase {
    int32_t threshold;
    // -1 means that no polarity was found; 0 and 1 are the two possible directions.
    int32_t polarity;
    int32_t after; // the entry once the grid is complete
};

class ScreeningTest : public ::testing::TestWithParam<ScreeningCase> {};

// Blue, which decides nothing without levels, goes through no outlier removal: what happens to its
// entry is the screening's doing. Every other interior entry measures 120, so a screened-out entry
// is filled with 120.
TEST_P(ScreeningTest, DoubtfulThresholdsAreFilledFromTheirNeighbours) {
    const ScreeningCase c = GetParam();
    TestImage image(256, 256, 128);
    imaging::NodeGrid grid = imaging::chowKanekoGrid(image.width, image.height);
    ASSERT_EQ(grid.nx, 4);
    ASSERT_EQ(grid.ny, 4);
    // Four polarities per node, one for each byte of a pixel. Nodes on the outer ring keep -1 and
    // stay undecided, as they are not measured.
    std::vector<int32_t> polarities(grid.nodes.size() * 4, -1);
    std::vector<uint8_t> decided(grid.nodes.size(), 0);
    for (int32_t r = 1; r < grid.ny; ++r) {
        // This c is a column and hides the case of the same name until the loop ends.
        for (int32_t c = 1; c < grid.nx; ++c) {
            const size_t node = size_t(r) * size_t(grid.nx + 1) + size_t(c);
            grid.nodes[node] = ThresholdNode{{120, 120, 120, 0}};
            std::fill_n(&polarities[node * 4], 3, 1);
            decided[node] = 1;
        }
    }
    grid.at(2, 2).t[2] = c.threshold;
    // The centre node has index 2 x 5 + 2 = 12, and blue is its third entry, so this is element
    // 50.
    polarities[(2 * size_t(grid.nx + 1) + 2) * 4 + 2] = c.polarity;
    const Bitmap bitmap = makeBitmap([&](int32_t*) {
        return imaging::binarizeMeasured(image.pixels.data(), image.width, image.height, grid,
                                         polarities, decided, nullptr, nullptr);
    });
    ASSERT_TRUE(bitmap.bytes);
    // The call changes the grid in place, so the entry can be read back here. Whichever way a gap
    // is filled, equal neighbours give 120: interpolating, copying, or 120 + 120 - 120.
    EXPECT_EQ(grid.at(2, 2).t[2], c.after);
}

// The limits are tested from both sides: 10 and 245 are thrown out, 11 and 244 stay. A missing
// polarity rejects even a threshold of 130 in the middle of the range, while polarity 0 is
// accepted like 1.
INSTANTIATE_TEST_SUITE_P(Cases, ScreeningTest,
                         ::testing::Values(ScreeningCase{9, 1, 120}, ScreeningCase{10, 1, 120},
                                           ScreeningCase{11, 1, 11}, ScreeningCase{244, 1, 244},
                                           ScreeningCase{245, 1, 120}, ScreeningCase{11, 0, 11},
                                           ScreeningCase{130, -1, 120}),
                         [](const ::testing::TestParamInfo<ScreeningCase>& info) {
                             const ScreeningCase& c = info.param;
                             return "threshold_" + std::to_string(c.threshold) + "_polarity_" +
                                    (c.polarity < 0 ? std::string("none")
                                                    : std::to_string(c.polarity));
                         });

// ---- whole images

Bitmap chowKaneko(TestImage& image, const ChannelLevels* levels = nullptr) {
    return makeBitmap([&](int32_t* bpl) {
        return BinarizeImageChowKaneko(image.pixels.data(), image.width, image.height, bpl, levels);
    });
}

// The conversion with one threshold for the whole image, used as the result to fall back to and as
// the one to beat.
Bitmap otsu(TestImage& image) {
    return makeBitmap([&](int32_t* bpl) {
        return BinarizeImageOtsu(image.pixels.data(), image.width, image.height, bpl);
    });
}

// The line lengths are compared first because memcmp reads that many bytes per row from both
// bitmaps. Padding bits count as well, so they have to agree too.
bool sameBits(const Bitmap& a, const Bitmap& b, int32_t height) {
    return a.bytesPerLine == b.bytesPerLine &&
           std::memcmp(a.bytes.get(), b.bytes.get(), size_t(a.bytesPerLine) * size_t(height)) == 0;
}

TEST(BinarizeImageChowKaneko, UniformImageFallsBackToOtsu) {
    TestImage image(200, 150, 180);
    LogCapture log;
    const Bitmap adaptive = chowKaneko(image);
    // Without levels red and green are the deciding channels. A uniform image gives neither of
    // them a usable node, so both are reported and dropped.
    EXPECT_EQ(log.text(), "channel #0 disabled - too few good points\n"
                          "channel #1 disabled - too few good points\n");
    EXPECT_TRUE(sameBits(adaptive, otsu(image), 150));
    EXPECT_EQ(adaptive.bit(0, 0), 1);
    EXPECT_EQ(adaptive.bit(199, 149), 1);
}

TEST(BinarizeImageChowKaneko, UniformImageWithLevelsIsSilent) {
    TestImage image(200, 150, 180);
    LogCapture log;
    ChannelLevels levels;
    // Has to run before the conversions, since it fills the levels. Both conversions below then
    // work on the pixels as this call leaves them.
    AutoLevelImage(image.pixels.data(), 200, 150, &levels);
    const Bitmap adaptive = chowKaneko(image, &levels);
    EXPECT_EQ(log.text(), "");
    EXPECT_TRUE(sameBits(adaptive, otsu(image), 150));
    EXPECT_EQ(adaptive.bit(0, 0), 1);
    EXPECT_EQ(adaptive.bit(199, 149), 1);
}

// Dark (or light) square marks of 4 x 4 every 16 pixels on paper whose brightness runs from 140 to
// 220 along the diagonal. Lit ink lies 70 below the paper, so that no single threshold separates
// ink from paper everywhere; printed ink spreads over 40 ... 79 whatever the light, so that
// levelling does not flatten it all to 0.
struct PagePicture {
    TestImage image;
    std::vector<uint8_t> ink; // 1 where a mark is

    PagePicture(int32_t w, int32_t h, bool lightInk, bool litInk)
        : image(w, h), ink(size_t(w) * size_t(h)) {
        for (int32_t y = 0; y < h; ++y) {
            for (int32_t x = 0; x < w; ++x) {
                const int32_t paper = 140 + 80 * (x + y) / (w + h);
                // Columns and rows 4 to 7 of each tile of 16.
                const bool mark = x % 16 >= 4 && x % 16 < 8 && y % 16 >= 4 && y % 16 < 8;
                ink[size_t(y) * size_t(w) + size_t(x)] = mark;
                // On a page of 640 x 480 the last lit mark, at x = 631 and y = 471, is 218 - 70 =
                // 148. That is brighter than the paper of 140 in the top left corner, so a global
                // threshold fails on one or the other.
                const int32_t inkValue = litInk ? paper - 70 : 40 + (x * 7 + y * 13) % 40;
                int32_t value = mark ? inkValue : paper;
                // Inverting comes last and leaves the ink map alone, so marks are expected as 0 in
                // the bitmap whether they are darker or lighter than the paper.
                if (lightInk)
                    value = 255 - value;
                image.set(x, y, uint8_t(value), uint8_t(value), uint8_t(value / 2));
            }
        }
    }

    // Pixels whose bit is wrong (ink must be 0).
    int32_t errors(const Bitmap& bitmap) const {
        int32_t wrong = 0;
        for (int32_t y = 0; y < image.height; ++y) {
            for (int32_t x = 0; x < image.width; ++x) {
                const int expected = ink[size_t(y) * size_t(image.width) + size_t(x)] ? 0 : 1;
                wrong += bitmap.bit(x, y) != expected;
            }
        }
        return wrong;
    }

    // The padding bits after each row's last pixel.
    bool paddingClear(const Bitmap& bitmap) const {
        const int32_t used = image.width % 8;
        // With a width that is a multiple of 8 there is no padding, and the mask below would be
        // 0xff and catch real pixels.
        if (used == 0)
            return true;
        for (int32_t y = 0; y < image.height; ++y) {
            // Pixels fill a byte from its highest bit. A width of 643 uses 3 bits of the last
            // byte, and 0xff >> 3 = 0x1f covers the 5 that must be clear.
            if (bitmap.byte(bitmap.bytesPerLine - 1, y) & (0xff >> used))
                return false;
        }
        return true;
    }
};

struct PageCase {
    const char* name;
    int32_t width, height;
    bool lightInk;
    bool autoLevel;
};

class PageTest : public ::testing::TestWithParam<PageCase> {};

TEST_P(PageTest, SeparatesInkFromUnevenPaper) {
    const PageCase& c = GetParam();
    // Pages that will be levelled get printed ink, the others lit ink.
    PagePicture page(c.width, c.height, c.lightInk, !c.autoLevel);
    // One global threshold cannot do it on the lit pages.
    if (!c.autoLevel) {
        EXPECT_GT(page.errors(otsu(page.image)), 0);
    }

    ChannelLevels levels;
    if (c.autoLevel)
        AutoLevelImage(page.image.pixels.data(), c.width, c.height, &levels);
    LogCapture log;
    const Bitmap bitmap = chowKaneko(page.image, c.autoLevel ? &levels : nullptr);
    // An empty log shows that no channel was dropped on the way, so the result really comes from
    // the varying thresholds.
    EXPECT_EQ(log.text(), "");
    EXPECT_EQ(bitmap.bytesPerLine, (c.width + 7) / 8);
    EXPECT_EQ(page.errors(bitmap), 0);
    EXPECT_TRUE(page.paddingClear(bitmap));
}

// The sizes cover both row endings and extreme shapes: 640 fills its last byte, 643 and 13 leave 5
// and 3 padding bits, and the long strips need many cells on one axis.
INSTANTIATE_TEST_SUITE_P(Cases, PageTest,
                         ::testing::Values(PageCase{"photo_640x480", 640, 480, false, false},
                                           PageCase{"levelled_640x480", 640, 480, false, true},
                                           PageCase{"width_not_multiple_of_8", 643, 301, false,
                                                    false},
                                           PageCase{"narrow_width_13", 13, 200, false, false},
                                           PageCase{"light_text_on_dark", 500, 333, true, false},
                                           PageCase{"light_text_levelled", 500, 333, true, true},
                                           PageCase{"taller_than_3263", 40, 4000, false, false},
                                           PageCase{"wider_than_3263", 5000, 60, false, true}),
                         [](const auto& info) { return std::string(info.param.name); });

// Each colour channel carries its own marks (red at A, green at B, blue at C) on paper of 200:
// the result shows the marks of the channels that decide.
struct DecidingCase {
    const char* name;
    bool levelled;
    int32_t red, green, blue; // spans of the levels
    // One letter per channel, in the same code as markOf uses: r, g and b.
    const char* inkFrom;      // channels whose marks come out as ink
};

class DecidingChannelsTest : public ::testing::TestWithParam<DecidingCase> {};

TEST_P(DecidingChannelsTest, OnlyEnabledChannelsMakeInk) {
    const DecidingCase& c = GetParam();
    // Gives the channel that is marked at a pixel, or 0 for plain paper. The three squares of 4 x
    // 4 lie 8 pixels apart within a tile of 16, so they never overlap and each error can be traced
    // to one channel.
    auto markOf = [](int32_t x, int32_t y) {
        const int32_t u = x % 16;
        const int32_t v = y % 16;
        return u < 4 && v < 4              ? 'r'
               : u >= 8 && u < 12 && v < 4 ? 'g'
               : u < 4 && v >= 8 && v < 12 ? 'b'
                                           : 0;
    };
    TestImage image(320, 240);
    for (int32_t y = 0; y < 240; ++y) {
        for (int32_t x = 0; x < 320; ++x) {
            const char mark = markOf(x, y);
            image.set(x, y, mark == 'r' ? 40 : 200, mark == 'g' ? 40 : 200, mark == 'b' ? 40 : 200);
        }
    }
    // The levels start at 0, 10 and 20, so that a span differs from its upper level for green and
    // blue. They are passed on only in the levelled cases.
    const ChannelLevels levels{{{0, c.red}, {10, 10 + c.green}, {20, 20 + c.blue}}};
    LogCapture log;
    const Bitmap bitmap = chowKaneko(image, c.levelled ? &levels : nullptr);
    EXPECT_EQ(log.text(), "");
    int32_t wrong = 0;
    for (int32_t y = 0; y < 240; ++y) {
        for (int32_t x = 0; x < 320; ++x) {
            const char mark = markOf(x, y);
            // The test for 0 has to come first: strchr also finds the terminating zero of a
            // string, so plain paper would otherwise count as ink.
            const bool ink = mark != 0 && std::strchr(c.inkFrom, mark) != nullptr;
            wrong += bitmap.bit(x, y) != (ink ? 0 : 1);
        }
    }
    EXPECT_EQ(wrong, 0);
}

// The letters follow from the channel choice. Without levels red and green decide, so the blue
// marks vanish into the paper; with spans of 0, 0 and 5 blue alone remains.
INSTANTIATE_TEST_SUITE_P(Cases, DecidingChannelsTest,
                         ::testing::Values(DecidingCase{"no_levels", false, 0, 0, 0, "rg"},
                                           DecidingCase{"green_only", true, 100, 140, 140, "g"},
                                           DecidingCase{"red_and_green", true, 100, 140, 100, "rg"},
                                           DecidingCase{"all_three", true, 50, 40, 100, "rgb"},
                                           DecidingCase{"blue_only", true, 0, 0, 5, "b"}),
                         [](const auto& info) { return std::string(info.param.name); });

TEST(BinarizeImageChowKaneko, SmallImageUsesOneThresholdPerChannel) {
    // 100 x 40: a single interior node whose window is the whole image; every node then holds
    // its thresholds and the result is a global threshold.
    TestImage image(100, 40, 200);
    for (int32_t y = 0; y < 40; ++y) {
        for (int32_t x = 0; x < 100; ++x) {
            // Diagonal bands of 5 x 5 blocks. Dark pixels lie between 40 and 69 and light ones
            // between 150 and 249, so the limit of 100 used in the check below falls in the empty
            // gap between them.
            if ((x / 5 + y / 5) % 5 == 0)
                image.setGrey(x, y, 40 + (x + y) % 30);
            else
                image.setGrey(x, y, 150 + (x * 7 + y) % 100);
        }
    }
    LogCapture log;
    const Bitmap bitmap = chowKaneko(image);
    for (int32_t y = 0; y < 40; ++y) {
        for (int32_t x = 0; x < 100; ++x)
            EXPECT_EQ(bitmap.bit(x, y), image.at(x, y)[0] < 100 ? 0 : 1) << x << "," << y;
    }
}

TEST(CellHistograms, OneOtherFillerByteAnywhereIsNoticed) {
    // Shared cells only model a filler that holds throughout: a single other byte must send the
    // caller to the window routine, wherever it falls in the row's vector groups or its tail.
    TestImage image(1003, 20, 128);
    const imaging::NodeGrid grid = imaging::chowKanekoGrid(1003, 20);
    std::vector<int32_t> cells;
    // Both vector forms go over the same image, so each pass must leave the filler as it found it.
    inBothVectorForms([&](bool wide) {
        EXPECT_TRUE(imaging::cellHistograms(image.pixels.data(), 1003, grid, cells));
        // From the first pixel of the row to the last one, 1002.
        for (const int32_t x : {0, 500, 995, 1002}) {
            image.at(x, 13)[3] = 254;
            EXPECT_FALSE(imaging::cellHistograms(image.pixels.data(), 1003, grid, cells))
                << x << (wide ? " wide" : " narrow");
            // Puts the filler back, so that the next position is again the single odd byte.
            image.at(x, 13)[3] = 255;
        }
    });
}

class SharedWindowsTest : public ::testing::TestWithParam<bool> {};

TEST_P(SharedWindowsTest, MeasureAsTheWindowRoutine) {
    // Noisy photo-like content: the node measurements from shared cell histograms equal those
    // of the window routine run on each node's own rectangle, also when the filler varies.
    const bool varyingFiller = GetParam();
    // The uniform case starts with a filler of 255 everywhere, which the shared histograms can
    // model; the varying case overwrites the filler below.
    TestImage image(1000, 750, 0, varyingFiller ? 0 : 255);
    uint32_t seed = 12345;
    for (int32_t y = 0; y < 750; ++y) {
        for (int32_t x = 0; x < 1000; ++x) {
            // Unsigned arithmetic wraps around at 32 bits, which makes the noise repeatable. The
            // shift keeps the top five bits, 0 to 31.
            seed = seed * 1664525u + 1013904223u;
            const int32_t noise = int32_t(seed >> 27);
            const bool mark = (x / 3 + y / 7) % 9 == 0;
            // The brightest paper is 140 + 999 / 12 = 223, and with noise of 31 it reaches 254, so
            // the sums still fit a byte.
            const int32_t base = mark ? 60 : 140 + x / 12 - y / 20;
            image.set(x, y, uint8_t(base + noise), uint8_t(base + noise / 2),
                      uint8_t(base / 2 + noise));
            // The filler stays constant up to column 699 and varies from there on, so the grid has
            // windows of both kinds.
            if (varyingFiller)
                image.at(x, y)[3] = uint8_t(x < 700 ? 255 : noise * 8);
        }
    }
    imaging::NodeGrid grid;
    grid.nx = 8;
    grid.ny = 6;
    grid.xBounds = imaging::nodeBounds(1000, 8);
    grid.yBounds = imaging::nodeBounds(750, 6);
    grid.nodes.assign(9 * 7, ThresholdNode{{0, 0, 0, 0}});
    std::vector<int32_t> polarities;
    std::vector<uint8_t> decided;
    imaging::measureNodes(image.pixels.data(), 1000, grid, polarities, decided);
    // Only interior nodes are compared: a window needs a cell on each side of its node.
    for (int32_t r = 1; r < 6; ++r) {
        for (int32_t c = 1; c < 8; ++c) {
            int32_t thresholds[4];
            int32_t expectedPolarities[4];
            // A node's window runs from the node before it to the node after it on both axes, two
            // cells each way, so neighbouring windows overlap. The 4000 is the row length in
            // bytes, 1000 pixels of 4.
            const bool expectedDecided = OtsuThreshold(
                image.pixels.data(), 4, 4000, grid.xBounds[c - 1], grid.yBounds[r - 1],
                grid.xBounds[c + 1], grid.yBounds[r + 1], thresholds, expectedPolarities);
            const size_t node = size_t(r) * 9 + size_t(c);
            EXPECT_EQ(decided[node], expectedDecided);
            // The filler, entry 3, has to agree as well as the colours.
            for (int k = 0; k < 4; ++k) {
                EXPECT_EQ(grid.nodes[node].t[k], thresholds[k]) << r << "," << c << "," << k;
                EXPECT_EQ(polarities[node * 4 + size_t(k)], expectedPolarities[k]);
            }
        }
    }
}

INSTANTIATE_TEST_SUITE_P(Cases, SharedWindowsTest, ::testing::Values(false, true),
                         [](const auto& info) {
                             return std::string(info.param ? "varying_filler" : "uniform_filler");
                         });

// ---- rendering

// The rendering as plainly written: a column buffer of interpolated node-column thresholds per
// band, then per pixel the interval's exact or stepwise thresholds and the decision.
std::vector<uint8_t> plainRender(const TestImage& image, const imaging::NodeGrid& grid,
                                 const bool enabled[3], bool invert) {
    const int32_t bpl = (image.width + 7) / 8;
    // A byte that the loops below failed to write would keep this pattern.
    std::vector<uint8_t> out(size_t(bpl) * size_t(image.height), 0xaa);
    for (int32_t j = 1; j <= grid.ny; ++j) {
        // A band can be empty when the image has fewer rows than cells. The loops over h then do
        // not run, and neither does the division by h.
        const int32_t h = grid.yBounds[j] - grid.yBounds[j - 1];
        std::vector<int32_t> column(size_t(grid.nx + 1) * size_t(h) * 3);
        auto at = [&](int32_t c, int32_t i, int k) -> int32_t& {
            return column[(size_t(c) * size_t(h) + size_t(i)) * 3 + size_t(k)];
        };
        for (int32_t c = 0; c <= grid.nx; ++c) {
            for (int k = 0; k < 3; ++k) {
                const int32_t top = grid.at(j - 1, c).t[k];
                const int32_t bottom = grid.at(j, c).t[k];
                const int32_t delta = std::abs(bottom - top);
                int32_t v = top;
                int32_t e = h / 2;
                // Up to a difference of h, one step per row at most is enough, and an error
                // counter places the steps. From 100 to 103 over 10 rows the counter starts at 5
                // and the value rises at rows 2, 6 and 9. Steeper differences would need several
                // steps in a row, so they are divided out for each row.
                for (int32_t i = 0; i < h; ++i) {
                    if (delta > h) {
                        at(c, i, k) = top + (bottom - top) * i / h;
                        continue;
                    }
                    // Stored before stepping, so row 0 holds the upper node's own value.
                    at(c, i, k) = v;
                    e -= delta;
                    if (e < 0) {
                        v += bottom > top ? 1 : -1;
                        e += h;
                    }
                }
            }
        }
        for (int32_t i = 0; i < h; ++i) {
            const int32_t y = grid.yBounds[j - 1] + i;
            // The bit buffer lives for a whole row and is not reset between cells, because a cell
            // border may fall in the middle of a byte.
            uint32_t bits = 0;
            int32_t count = 0;
            int32_t index = 0;
            for (int32_t c = 0; c < grid.nx; ++c) {
                const int32_t w = grid.xBounds[c + 1] - grid.xBounds[c];
                int32_t left[3], right[3], v[3], e[3];
                bool exact = false;
                for (int k = 0; k < 3; ++k) {
                    left[k] = at(c, i, k);
                    right[k] = at(c + 1, i, k);
                    // One steep channel switches all three to division, even if that channel is
                    // disabled. The choice shows in the bits: from 100 to 103 over 10 pixels,
                    // pixel 2 gets 100 + 3 x 2 / 10 = 100 by division but 101 by stepping.
                    exact = exact || std::abs(right[k] - left[k]) > w;
                    v[k] = left[k];
                    e[k] = w / 2;
                }
                for (int32_t p = 0; p < w; ++p) {
                    const uint8_t* pixel = &image.pixels[(size_t(y) * size_t(image.width) +
                                                          size_t(grid.xBounds[c] + p)) *
                                                         4];
                    uint32_t bit = 1;
                    for (int k = 0; k < 3; ++k) {
                        const int32_t t = exact ? left[k] + (right[k] - left[k]) * p / w : v[k];
                        // One enabled channel is enough to make ink. Without inversion a value at
                        // or below the threshold is ink, so equality counts as ink; with inversion
                        // the value has to be above it. With no channel enabled all pixels stay 1.
                        if (enabled[k] && (pixel[k] > t) == invert) {
                            bit = 0;
                            break;
                        }
                    }
                    bits = (bits << 1) | bit;
                    if (++count == 8) {
                        out[size_t(y) * size_t(bpl) + size_t(index++)] = uint8_t(bits);
                        bits = 0;
                        count = 0;
                    }
                    // Steps after the pixel is decided, so the first pixel of a cell uses the left
                    // threshold unchanged.
                    for (int k = 0; k < 3 && !exact; ++k) {
                        e[k] -= std::abs(right[k] - left[k]);
                        if (e[k] < 0) {
                            e[k] += w;
                            v[k] += right[k] > left[k] ? 1 : -1;
                        }
                    }
                }
            }
            // Moves the leftover pixels to the high end of the last byte and leaves zeros as
            // padding: with 643 pixels, 3 bits are shifted up by 5.
            if (count > 0)
                out[size_t(y) * size_t(bpl) + size_t(index)] = uint8_t(bits << (8 - count));
        }
    }
    return out;
}

struct RenderCase {
    const char* name;
    int32_t width, height, nx, ny;
    int32_t spread; // how far node thresholds stray from 128
    bool enabled[3];
    bool invert;
};

class RenderTest : public ::testing::TestWithParam<RenderCase> {};

TEST_P(RenderTest, SameBitsAsThePlainInterpolation) {
    const RenderCase& c = GetParam();
    uint32_t seed = 99;
    auto random = [&seed](int32_t range) {
        seed = seed * 1103515245u + 12345u;
        // Drops the lowest eight bits, which repeat after short periods in a generator of this
        // kind.
        return int32_t((seed >> 8) % uint32_t(range));
    };
    TestImage image(c.width, c.height);
    // Colours lie between 90 and 169, around the centre of the thresholds, so that both outcomes
    // occur often. The filler stays at 255.
    for (size_t i = 0; i < image.pixels.size(); ++i)
        image.pixels[i] = uint8_t(i % 4 == 3 ? 255 : 90 + random(80));
    imaging::NodeGrid grid;
    grid.nx = c.nx;
    grid.ny = c.ny;
    grid.xBounds = imaging::nodeBounds(c.width, c.nx);
    grid.yBounds = imaging::nodeBounds(c.height, c.ny);
    grid.nodes.resize(size_t(c.nx + 1) * size_t(c.ny + 1));
    for (ThresholdNode& node : grid.nodes) {
        // Thresholds range from 128 - spread to 128 + spread, and may leave the range of a byte: a
        // spread of 400 gives -272 to 528.
        for (int k = 0; k < 4; ++k)
            node.t[k] = 128 - c.spread + random(2 * c.spread + 1);
    }
    const std::vector<uint8_t> expected = plainRender(image, grid, c.enabled, c.invert);
    inBothVectorForms([&](bool wide) {
        // The bitmap belongs to the caller and is released with free, here once for each vector
        // form.
        std::unique_ptr<uint8_t, decltype(&std::free)> bitmap(
            imaging::renderBitmap(image.pixels.data(), c.width, c.height, grid, c.enabled,
                                  c.invert),
            &std::free);
        // Compares whole bytes, so the padding bits at the row ends must match the reference too.
        EXPECT_EQ(std::memcmp(bitmap.get(), expected.data(), expected.size()), 0)
            << (wide ? "wide" : "narrow");
    });
}

// The spread sets which path is taken. A spread of 4 over cells of 125 pixels changes by 8 at most
// and is stepped, while 400 over cells of 80 is mostly divided. A spread of 40000 goes past the
// 16-bit range. The single pixel in a 2 x 2 grid has an empty cell before it on both axes.
INSTANTIATE_TEST_SUITE_P(
    Cases, RenderTest,
    ::testing::Values(
        RenderCase{"smooth", 1000, 750, 8, 6, 30, {true, true, false}, false},
        RenderCase{"gentle_long_runs", 1000, 750, 8, 6, 4, {true, true, true}, false},
        RenderCase{"steep_and_clamped", 640, 480, 8, 5, 400, {true, true, true}, false},
        RenderCase{"beyond_the_vector_lanes", 300, 40, 2, 2, 40000, {true, true, true}, true},
        RenderCase{"inverted_blue_only", 643, 301, 10, 4, 60, {false, false, true}, true},
        RenderCase{"no_channel", 100, 40, 2, 2, 20, {false, false, false}, false},
        RenderCase{"narrow_cells", 37, 29, 5, 3, 100, {true, false, true}, true},
        RenderCase{"one_pixel", 1, 1, 2, 2, 100, {true, true, false}, false}),
    [](const auto& info) { return std::string(info.param.name); });

} // namespace
