/*
 * Drops lines from recognized text that fail two tests: the engine's own word confidences and,
 * only when these are low, the share of pieces that look like words. `withoutNoise` finds each
 * noisy line in the text by its trimmed content.
 */
#include "ocr/GarbageLines.h"

#include <QRegularExpression>
#include <QStringList>

#include <algorithm>
#include <numeric>

namespace GarbageLines {

namespace {

// Below these the engine itself doubts the words (its confidences run 0 ... 100).
constexpr float kBestWordBelow = 60.0f;
constexpr float kMeanBelow = 45.0f;

// A piece of text that reads as a word or a number: two or more letters or digits making up most
// of it ("7.35", "l'eau", "Ne").
bool readsAsWord(const QString& piece) {
    const auto alphanumeric =
        std::count_if(piece.begin(), piece.end(), [](QChar c) { return c.isLetterOrNumber(); });
    // Three fifths are needed: "7.35" has 3 of 4 (15 >= 12), "a--b" only 2 of 4 (10 < 12).
    return alphanumeric >= 2 && alphanumeric * 5 >= piece.size() * 3;
}

} // namespace

bool isNoise(const QString& line, const std::vector<float>& wordConfidences) {
    // Without scores there is no evidence of noise, and the mean would divide by zero.
    if (wordConfidences.empty())
        return false;
    const float best = *std::max_element(wordConfidences.begin(), wordConfidences.end());
    const float mean = std::accumulate(wordConfidences.begin(), wordConfidences.end(), 0.0f) /
                       float(wordConfidences.size());
    if (best >= kBestWordBelow || mean >= kMeanBelow)
        return false;
    static const QRegularExpression blanks(QStringLiteral("\\s+"));
    const QStringList pieces = line.split(blanks, Qt::SkipEmptyParts);
    if (pieces.isEmpty())
        return false;
    const auto words = std::count_if(pieces.begin(), pieces.end(), readsAsWord);
    // One word in three pieces is noise (2 < 3), one in two is kept.
    return words * 2 < pieces.size();
}

QString withoutNoise(const QString& text, const std::vector<RecognizedLine>& lines) {
    QStringList textLines = text.split(QLatin1Char('\n'));
    qsizetype from = 0;
    bool dropped = false;
    for (const RecognizedLine& line : lines) {
        const QString content = QString::fromUtf8(line.text).trimmed();
        if (content.isEmpty() || !isNoise(content, line.wordConfidences))
            continue;
        for (qsizetype i = from; i < textLines.size(); ++i) {
            if (textLines[i].trimmed() == content) {
                textLines.removeAt(i);
                // The following line has moved up to `i`, so later searches never go back above
                // it.
                from = i;
                dropped = true;
                break;
            }
        }
    }
    if (!dropped)
        return text;
    const QString rest = textLines.join(QLatin1Char('\n'));
    // If only blank lines remain, the result is a null string.
    return rest.trimmed().isEmpty() ? QString() : rest;
}

} // namespace GarbageLines
