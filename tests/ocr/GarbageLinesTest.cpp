// Which recognized lines are noise, from their text and the engine's confidence in their words.

#include "ocr/GarbageLines.h"

#include <gtest/gtest.h>

namespace {

struct LineCase {
    const char* name;
    const char* line;
    std::vector<float> confidences;
    bool noise;
};

void PrintTo(const LineCase& c, std::ostream* out) {
    *out << c.name;
}

class NoiseLineTest : public testing::TestWithParam<LineCase> {};

TEST_P(NoiseLineTest, JudgedFromWordsAndConfidences) {
    const LineCase& c = GetParam();
    EXPECT_EQ(GarbageLines::isNoise(QString::fromUtf8(c.line), c.confidences), c.noise);
}

INSTANTIATE_TEST_SUITE_P(
    Cases, NoiseLineTest,
    testing::Values(
        // Dropped: single letters and marks the engine doubts.
        LineCase{"speckle", "z A 3 2 Ne o . E a A", {20, 31, 12, 25, 40, 18, 9, 22, 30, 15}, true},
        LineCase{"marks", ": : ' ,", {10, 5, 12, 8}, true},
        LineCase{"few_pieces", "i , l", {30, 25, 12}, true},
        // Kept: a word the engine believes, however odd the rest.
        LineCase{"one_believed_word", "a Total .", {20, 91, 10}, false},
        LineCase{"confident_letters", "A B C", {90, 92, 88}, false},
        // Kept: doubted, but reads as words or numbers.
        LineCase{"doubted_words", "La Casa es roja.", {40, 35, 42, 30}, false},
        LineCase{"doubted_price", "Pain 2.40", {30, 20}, false},
        LineCase{"doubted_numbers", "12 7.35", {15, 25}, false},
        LineCase{"half_words", "de a la b", {30, 30, 30, 30}, false},
        // A doubted piece reads as a word when at least 60 % of it are letters or digits: just
        // below (4 of 7, 3 of 6), at (3 of 5) and just above (2 of 3).
        LineCase{"letters_57_percent", "abcd%%%", {20}, true},
        LineCase{"letters_50_percent", "abc%%%", {20}, true},
        LineCase{"letters_60_percent", "abc%%", {20}, false},
        LineCase{"letters_67_percent", "ab%", {20}, false},
        // Kept: nothing to judge by.
        LineCase{"no_confidences", "z . a", {}, false}, LineCase{"blank", "   ", {10}, false}),
    [](const testing::TestParamInfo<LineCase>& info) { return std::string(info.param.name); });

TEST(WithoutNoise, DropsOnlyNoiseLinesAndKeepsTheRestAsItWas) {
    const QString text = QStringLiteral("z A 3 . e\nLa casa es roja.\n\n: ' ,\nEl gato.\n");
    const std::vector<RecognizedLine> lines = {
        {"z A 3 . e", {20, 30, 10, 5, 25}},
        {"La casa es roja.", {90, 88, 92, 91}},
        {": ' ,", {10, 12, 8}},
        {"El gato.", {85, 80}},
    };
    EXPECT_EQ(GarbageLines::withoutNoise(text, lines),
              QStringLiteral("La casa es roja.\n\nEl gato.\n"));
}

TEST(WithoutNoise, TextUnchangedWithoutNoise) {
    const QString text = QStringLiteral("La casa\n\nes roja.\n");
    const std::vector<RecognizedLine> lines = {{"La casa", {90, 80}}, {"es roja.", {70, 75}}};
    EXPECT_EQ(GarbageLines::withoutNoise(text, lines), text);
    EXPECT_EQ(GarbageLines::withoutNoise(text, {}), text);
}

TEST(WithoutNoise, OnlyNoiseLeavesNothing) {
    const std::vector<RecognizedLine> lines = {{"; . '", {5, 5, 5}}, {"i l", {20, 10}}};
    EXPECT_EQ(GarbageLines::withoutNoise(QStringLiteral("; . '\ni l\n"), lines), QString());
}

} // namespace
