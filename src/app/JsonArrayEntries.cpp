/*
 * Finds where each entry of the array ends by counting brackets and stepping over quoted texts, so
 * no tree of the whole listing is built. An entry that begins with a brace is then parsed by Qt on
 * its own and handed to the callback, which decides whether reading goes on. One byte position
 * moves through the text and is shared with the helper lambdas, so an error can name the place
 * reached.
 */
#include "app/JsonArrayEntries.h"

#include <QJsonDocument>
#include <QJsonObject>

namespace JsonArrayEntries {

namespace {

bool isSpace(char c) {
    return c == ' ' || c == '\t' || c == '\n' || c == '\r';
}

} // namespace

bool read(const QByteArray& json, const std::function<bool(const QJsonValue&, qsizetype)>& take,
          QString* error) {
    const char* const data = json.constData();
    const qsizetype end = json.size();
    qsizetype at = json.startsWith("\xEF\xBB\xBF") ? 3 : 0;
    const auto skipSpace = [&] {
        while (at < end && isSpace(data[at]))
            ++at;
    };
    const auto fail = [error, &at](const QString& why) {
        *error = QStringLiteral("%1 at byte %2").arg(why).arg(at);
        return false;
    };
    skipSpace();
    if (at == end)
        return fail(QStringLiteral("no JSON text"));
    if (data[at] == '{')
        return fail(QStringLiteral("a JSON object where the listing is an array of saved "
                                   "translations"));
    if (data[at] != '[')
        return fail(QStringLiteral("no JSON array"));
    ++at;
    skipSpace();
    bool closed = at < end && data[at] == ']';
    if (closed)
        ++at;
    for (qsizetype number = 1; !closed; ++number) {
        skipSpace();
        const qsizetype start = at;
        // To the comma or bracket that ends the entry, past those inside its texts.
        int depth = 0;
        bool inText = false;
        for (; at < end; ++at) {
            const char c = data[at];
            if (inText) {
                // The escaped character is skipped too, so the quote in "a\"b" does not end the
                // text. A backslash as the last byte carries the position one past the end, hence
                // the >= test after the loop.
                if (c == '\\')
                    ++at;
                else if (c == '"')
                    inText = false;
            } else if (c == '"') {
                inText = true;
            } else if (c == '{' || c == '[') {
                ++depth;
            } else if (c == '}' || c == ']') {
                // A closing bracket at depth 0 belongs to the array itself. In [{"a":[1,2]},3] the
                // depth goes 1, 2, 1, 0, and the comma after the brace ends the first entry.
                if (depth == 0)
                    break;
                --depth;
            } else if (c == ',' && depth == 0) {
                break;
            }
        }
        if (at >= end)
            return fail(QStringLiteral("the array does not close"));
        qsizetype stop = at;
        while (stop > start && isSpace(data[stop - 1]))
            --stop;
        // An empty entry ends up here, as in [1,,2] or [1,].
        if (stop == start || data[at] == '}')
            return fail(QStringLiteral("no JSON value"));
        QJsonValue value;
        if (data[start] == '{') {
            QJsonParseError parseError;
            const QJsonDocument entry = QJsonDocument::fromJson(
                QByteArray::fromRawData(data + start, stop - start), &parseError);
            // The parser counts its offset from the entry's first byte, so the entry's start is
            // added.
            if (parseError.error != QJsonParseError::NoError) {
                *error = QStringLiteral("%1 at byte %2")
                             .arg(parseError.errorString())
                             .arg(start + parseError.offset);
                return false;
            }
            value = entry.object();
        }
        if (!take(value, number))
            return true;
        closed = data[at] == ']';
        ++at;
    }
    skipSpace();
    if (at != end)
        return fail(QStringLiteral("text after the array"));
    return true;
}

} // namespace JsonArrayEntries
