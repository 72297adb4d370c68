/*
 * Cuts a text after sentence marks and line ends, then packs the sentences in order into pieces
 * that pass the caller's test. Both steps carry every character over, whitespace included, so the
 * pieces join back into the text.
 */
#include "translation/TextPieces.h"

namespace TextPieces {

namespace {

bool endsSentence(QChar c) {
    switch (c.unicode()) {
    case u'.':
    case u'!':
    case u'?':
    case u'\u2026': // …
    case u'\u3002': // 。
    case u'\uFF01': // ！
    case u'\uFF1F': // ？
    case u'\u061F': // ؟
    case u'\u0964': // ।
        return true;
    default:
        return false;
    }
}

// Closing quotes and brackets stay with the sentence they close.
bool closesSentence(QChar c) {
    return c == u'"' || c == u'\'' || c == u')' || c == u']' || c == u'\u00BB' || c == u'\u201D' ||
           c == u'\u2019' || c == u'\u300D';
}

// Scripts written without spaces end a sentence at its mark, spaces or none.
bool needsNoSpaceAfter(QChar c) {
    return c.unicode() >= 0x3000 && c.unicode() <= 0x30FF;
}

} // namespace

QStringList sentences(const QString& text) {
    QStringList result;
    qsizetype start = 0;
    const qsizetype length = text.size();
    for (qsizetype i = 0; i < length; ++i) {
        const QChar c = text.at(i);
        qsizetype end = -1;
        if (c == u'\n') {
            end = i + 1;
        } else if (endsSentence(c)) {
            qsizetype j = i + 1;
            while (j < length && (endsSentence(text.at(j)) || closesSentence(text.at(j))))
                ++j;
            // A mark inside a word or number does not cut, so "3.14" stays whole, while U+3002
            // cuts even with a letter right after it.
            if (j == length || text.at(j).isSpace() || needsNoSpaceAfter(c))
                end = j;
        }
        if (end < 0)
            continue;
        while (end < length && text.at(end).isSpace())
            ++end;
        result.append(text.mid(start, end - start));
        start = end;
        // The loop's own ++i then lands on start: for "Hi. Yes", end is 4, i becomes 3, and
        // scanning resumes at the Y.
        i = end - 1;
    }
    if (start < length)
        result.append(text.mid(start));
    return result;
}

std::optional<QStringList> split(const QString& text,
                                 const std::function<bool(const QString&)>& fits) {
    QStringList pieces;
    QString piece;
    for (const QString& sentence : sentences(text)) {
        if (!fits(sentence))
            return std::nullopt;
        // The piece is closed before the sentence that would overflow it, and that sentence opens
        // the next piece.
        if (!piece.isEmpty() && !fits(piece + sentence)) {
            pieces.append(piece);
            piece.clear();
        }
        piece += sentence;
    }
    // An empty text has no sentences and still gives one empty piece.
    if (!piece.isEmpty() || pieces.isEmpty())
        pieces.append(piece);
    return pieces;
}

} // namespace TextPieces
