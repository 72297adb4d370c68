#include "translation/EntitiesConverter.h"

#include <QStringEncoder>
#include <QXmlStreamReader>

namespace {

bool isXmlCharacter(char32_t code) {
    return code == 0x9 || code == 0xA || code == 0xD || (code >= 0x20 && code <= 0xD7FF) ||
           (code >= 0xE000 && code <= 0xFFFD) || (code >= 0x10000 && code <= 0x10FFFF);
}

// The character of an entity or character reference starting at `text[0] == '&'`, with the
// length of the reference; none when it is not one that XML defines.
std::optional<std::pair<QString, qsizetype>> decodeReference(QStringView text) {
    // Only as far as the longest reference reaches, so that a text of many "&" stays linear.
    const qsizetype semicolon = text.left(41).indexOf(u';');
    if (semicolon < 2)
        return std::nullopt;
    const QStringView name = text.mid(1, semicolon - 1);
    const qsizetype length = semicolon + 1;
    static const std::pair<QStringView, QChar> predefined[] = {
        {u"lt", u'<'}, {u"gt", u'>'}, {u"amp", u'&'}, {u"quot", u'"'}, {u"apos", u'\''}};
    for (const auto& [entity, character] : predefined) {
        if (name == entity)
            return std::pair{QString(character), length};
    }
    if (name.front() != u'#')
        return std::nullopt;
    QStringView digits = name.mid(1);
    int base = 10;
    if (digits.startsWith(u'x')) {
        digits = digits.mid(1);
        base = 16;
    }
    if (digits.isEmpty())
        return std::nullopt;
    for (QChar digit : digits) {
        const bool valid = base == 16 ? isxdigit(digit.unicode()) && digit.unicode() < 0x80
                                      : digit.isDigit() && digit.unicode() < 0x80;
        if (!valid)
            return std::nullopt;
    }
    bool ok = false;
    const uint code = digits.toUInt(&ok, base);
    if (!ok || !isXmlCharacter(code))
        return std::nullopt;
    const char32_t character = code;
    return std::pair{QString::fromUcs4(&character, 1), length};
}

} // namespace

QString EntitiesConverter::decodeLeniently(QStringView text) {
    QString result;
    result.reserve(text.size());
    // Plain stretches go over whole; only references and line ends are looked at one by one.
    qsizetype plainStart = 0;
    for (qsizetype i = 0; i < text.size();) {
        const QChar character = text[i];
        if (character == u'&') {
            if (const auto decoded = decodeReference(text.mid(i))) {
                result.append(text.mid(plainStart, i - plainStart));
                result.append(decoded->first);
                i += decoded->second;
                plainStart = i;
                continue;
            }
        } else if (character == u'\r') {
            result.append(text.mid(plainStart, i - plainStart));
            result.append(u'\n');
            i += (i + 1 < text.size() && text[i + 1] == u'\n') ? 2 : 1;
            plainStart = i;
            continue;
        }
        ++i;
    }
    result.append(text.mid(plainStart));
    return result;
}

std::optional<QString>
EntitiesConverter::convertEntiesInString(const std::optional<QString>& text) {
    if (!text)
        return std::nullopt;
    // Unpaired surrogates become replacement characters rather than failing the conversion.
    QStringEncoder encoder(QStringEncoder::Utf8);
    const QByteArray document = encoder.encode(QStringLiteral("<d>%1</d>").arg(*text));

    QXmlStreamReader parser(document);
    const qsizetype start = resultString_.size();
    while (!parser.atEnd()) {
        parser.readNext();
        if (parser.tokenType() == QXmlStreamReader::Characters && !parser.isCDATA())
            foundCharacters(parser.text());
    }
    if (parser.hasError()) {
        // The parser stopped early: decode what XML would and keep every other character.
        resultString_.truncate(start);
        resultString_.append(decodeLeniently(QString::fromUtf8(document).mid(3).chopped(4)));
    }
    return QString(resultString_);
}
