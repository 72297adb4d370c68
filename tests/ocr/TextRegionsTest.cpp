// How the text finder's blocks are gathered into the texts a person sees, and which text is
// chosen: the reaches of each kind of neighbour and the bounds of "about as large" and "near the
// middle", just below, at and just above.

#include "ocr/TextRegions.h"

#include <gtest/gtest.h>

namespace {

TextBlocks::Block block(const QRect& rect, double letter, int glyphs = 40) {
    TextBlocks::Block b;
    b.rect = rect;
    b.glyphs = glyphs;
    b.glyphWidth = letter * 0.7;
    b.glyphHeight = letter;
    return b;
}

TEST(TextRegions, GroupsTheBlocksOfOneText) {
    // Letters 14 high: lined-up blocks of one size reach 12 x 14 = 168, others 6 x 14 = 84;
    // blocks overlapping a little reach 3 x 14 = 42 beside, and 2 x 14 = 28 corner to corner.
    const TextBlocks::Block items = block(QRect(100, 100, 300, 400), 14, 200);
    const struct {
        const char* what;
        TextBlocks::Block other;
        bool together;
    } cases[] = {
        {"a column of amounts 167 beside the items", block(QRect(567, 100, 80, 400), 14, 60), true},
        {"a column of amounts 168 beside the items", block(QRect(568, 100, 80, 400), 14, 60), true},
        {"a column of amounts 169 beside the items", block(QRect(569, 100, 80, 400), 14, 60),
         false},
        {"the next column lined up below (sideways text)", block(QRect(100, 668, 300, 200), 14),
         true},
        {"a heading twice the size 80 above", block(QRect(150, 2, 200, 18), 28, 10), true},
        {"a speck of three letters 84 beside", block(QRect(484, 200, 20, 14), 14, 3), true},
        {"a speck of three letters 85 beside", block(QRect(485, 200, 20, 14), 14, 3), false},
        {"a speck of three letters 42 beside", block(QRect(442, 200, 20, 14), 14, 3), true},
        {"a block 28 off both corners", block(QRect(428, 528, 100, 50), 14), true},
        {"a block 29 off both corners", block(QRect(429, 529, 100, 50), 14), false},
        {"letters more than five times the size", block(QRect(405, 100, 300, 400), 71, 10), false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        const std::vector<TextRegions::Region> regions = TextRegions::group({items, c.other});
        ASSERT_EQ(regions.size(), c.together ? 1u : 2u);
        if (c.together) {
            EXPECT_EQ(regions.front().rect, items.rect.united(c.other.rect));
            EXPECT_EQ(regions.front().glyphs, items.glyphs + c.other.glyphs);
        } else {
            EXPECT_EQ(regions.front().rect, items.rect) << "the items hold most text";
        }
    }
}

TEST(TextRegions, ARegionGrowsThroughItsBlocksAndComesLargestFirst) {
    // A chain down and to the right, corner to corner: each block reaches only the next.
    const std::vector<TextBlocks::Block> blocks = {
        block(QRect(0, 0, 100, 20), 10, 20),
        block(QRect(600, 600, 300, 200), 10, 300),
        block(QRect(230, 70, 100, 20), 10, 20),
        block(QRect(115, 35, 100, 20), 10, 20),
    };
    const std::vector<TextRegions::Region> regions = TextRegions::group(blocks);
    ASSERT_EQ(regions.size(), 2u);
    EXPECT_EQ(regions[0].rect, QRect(600, 600, 300, 200));
    EXPECT_EQ(regions[1].rect, QRect(0, 0, 330, 90));
    EXPECT_EQ(regions[1].blocks.size(), 3u);
}

TextRegions::Region region(const QRect& rect, double weight) {
    TextRegions::Region r;
    r.rect = rect;
    r.weight = weight;
    return r;
}

TEST(TextRegions, ChoosesTheLargestOrOneAsLargeNearTheMiddle) {
    // 1600 x 800: the middle is (800, 400) and "near" is a quarter of the shorter side, 200 (a
    // quarter of the longer would be 400).
    const QSize size(1600, 800);
    const TextRegions::Region largest = region(QRect(0, 0, 100, 100), 100);
    const auto beside = [](int distance, double weight) {
        return region(QRect(800 + distance, 390, 100, 20), weight);
    };
    const struct {
        const char* what;
        TextRegions::Region other;
        bool otherChosen;
    } cases[] = {
        {"half as large, 199 from the middle", beside(199, 50), true},
        {"half as large, 200 from the middle", beside(200, 50), true},
        {"half as large, 201 from the middle", beside(201, 50), false},
        {"half as large, 300 from the middle", beside(300, 50), false},
        {"a little less than half as large, on the middle", beside(0, 49), false},
        {"a little more than half as large, on the middle", beside(0, 51), true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        const std::vector<TextRegions::Region> regions = {largest, c.other};
        const TextRegions::Region* chosen = TextRegions::choose(regions, size);
        ASSERT_NE(chosen, nullptr);
        EXPECT_EQ(chosen->rect, c.otherChosen ? c.other.rect : largest.rect);
    }
    EXPECT_EQ(TextRegions::choose({}, size), nullptr);
}

} // namespace
