/*
 * Checks how a text is cut into sentences and how whole sentences are packed into pieces under a
 * limit. The cut loses nothing: joined again, the parts give the text. The packing asks a caller's
 * predicate whether a piece fits, and these tests pass one that counts characters.
 */
#include "translation/TextPieces.h"

#include <gtest/gtest.h>

namespace {

QStringList list(std::initializer_list<const char*> items) {
    QStringList result;
    for (const char* item : items)
        result.append(QString::fromUtf8(item));
    return result;
}

TEST(TextPieces, SentencesEndAtTheirMarksAndLineEndsAndJoinBackToTheText) {
    const std::pair<const char*, QStringList> cases[] = {
        {"", {}},
        {"One sentence", list({"One sentence"})},
        {"Uno. Dos!  Tres?\nCuatro", list({"Uno. ", "Dos!  ", "Tres?\n", "Cuatro"})},
        {"Line one\nline two\n\n", list({"Line one\n", "line two\n\n"})},
        // Marks inside a word or a number, and runs of marks.
        {"Pi is 3.14, e.g.x ok... Yes?! \"Quoted.\" Done",
         list({"Pi is 3.14, e.g.x ok... ", "Yes?! ", "\"Quoted.\" ", "Done"})},
        {"\u4eca\u5929\u5f88\u597d\u3002\u660e\u5929\u3002",
         list({"\u4eca\u5929\u5f88\u597d\u3002", "\u660e\u5929\u3002"})},
    };
    // Spaces after a mark stay with the sentence before them, so a cut falls after "Uno. " and
    // after "Dos!  ". The point in 3.14 ends nothing, while the Chinese full stop needs no space
    // after it.
    for (const auto& [text, expected] : cases) {
        const QStringList sentences = TextPieces::sentences(QString::fromUtf8(text));
        EXPECT_EQ(sentences, expected) << text;
        EXPECT_EQ(sentences.join(QString()), QString::fromUtf8(text));
    }
}

// Pieces hold as many whole sentences as fit: below, at and above the limit.
TEST(TextPieces, PiecesHoldWholeSentencesUpToTheLimit) {
    const QString text = QStringLiteral("aaaa. bbbb. cccc. dd");
    const auto upTo = [](qsizetype limit) {
        return [limit](const QString& piece) { return piece.size() <= limit; };
    };
    // The sentences are 6, 6, 6 and 2 characters long, spaces included. At 12 the first two fill a
    // piece exactly; at 11 they part, yet "cccc. dd" still fits with its 8.
    const std::pair<qsizetype, QStringList> cases[] = {
        {100, list({"aaaa. bbbb. cccc. dd"})},
        {20, list({"aaaa. bbbb. cccc. dd"})},
        {19, list({"aaaa. bbbb. cccc. ", "dd"})},
        {12, list({"aaaa. bbbb. ", "cccc. dd"})},
        {11, list({"aaaa. ", "bbbb. ", "cccc. dd"})},
        {6, list({"aaaa. ", "bbbb. ", "cccc. ", "dd"})},
    };
    for (const auto& [limit, expected] : cases) {
        const auto pieces = TextPieces::split(text, upTo(limit));
        ASSERT_TRUE(pieces) << limit;
        EXPECT_EQ(*pieces, expected) << limit;
        EXPECT_EQ(pieces->join(QString()), text);
    }
    // One sentence longer than the limit cannot be sent whole.
    EXPECT_FALSE(TextPieces::split(text, upTo(5)));
    // An empty text gives one empty piece, although it has no sentences.
    EXPECT_EQ(TextPieces::split(QString(), upTo(5)), QStringList{QString()});
}

} // namespace
