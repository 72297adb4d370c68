/*
 * Fills a HeldOutput with bytes and UTF-16 text, writes it to a temporary file and reads that
 * back. The result must equal a byte array built alongside with the same appends.
 */
#include "app/HeldOutput.h"

#include <QByteArray>
#include <QString>

#include <gtest/gtest.h>

#include <cstdio>

namespace {

QByteArray written(const HeldOutput& output) {
    std::FILE* file = std::tmpfile();
    output.writeTo(file);
    // Writing leaves the file position at the end, so without the rewind the loop below would read
    // nothing.
    std::rewind(file);
    QByteArray bytes;
    char buffer[65536];
    for (size_t count; (count = std::fread(buffer, 1, sizeof buffer, file)) > 0;)
        bytes.append(buffer, static_cast<qsizetype>(count));
    std::fclose(file);
    return bytes;
}

TEST(HeldOutput, NothingHeldWritesNothing) {
    HeldOutput output;
    output.append("");
    output.appendUtf8(u"");
    EXPECT_TRUE(output.isEmpty());
    EXPECT_EQ(written(output), QByteArray());
}

TEST(HeldOutput, BytesAndTextsComeOutInOrderAcrossPiecesOfAnySize) {
    HeldOutput output;
    QByteArray expected;
    // Small appends that fill several pieces, then one larger than a piece, then small again.
    const QString text = QStringLiteral("Buenos d\u00edas, se\u00f1or \u4f60\u597d \U0001F600\n");
    for (int i = 0; i < 300000; ++i) {
        const QByteArray bytes = QByteArray::number(i) + ' ';
        output.append(bytes);
        output.appendUtf8(text);
        expected += bytes + text.toUtf8();
    }
    const QByteArray large(9 << 20, 'x');
    output.append(large);
    expected += large;
    output.appendUtf8(text);
    expected += text.toUtf8();
    // The loop gives about 11.9 million bytes and the large block 9.4 million, against the 16.8
    // million asked for here.
    ASSERT_GT(expected.size(), 2 * (8 << 20)); // more than two pieces
    EXPECT_TRUE(written(output) == expected);
}

} // namespace
