/*
 * Copies text one UTF-16 unit at a time and replaces control characters with visible escapes.
 */
#include "platform/PrintableText.h"

namespace PrintableText {

QString escaped(const QString& text, bool keepLineBreaks) {
    QString result;
    result.reserve(text.size());
    for (const QChar c : text) {
        const char16_t code = c.unicode();
        if (code == u'\n' && keepLineBreaks) {
            result += c;
        } else if (code < 0x20 || code == 0x7F) {
            // Padded to two hexadecimal digits: ESC (0x1B) becomes \x1b, a tab \x09, and a line
            // break \x0a unless it is kept.
            result += QStringLiteral("\\x%1").arg(int(code), 2, 16, QLatin1Char('0'));
        } else if (code >= 0x80 && code <= 0x9F) {
            result += QStringLiteral("\\u%1").arg(int(code), 4, 16, QLatin1Char('0'));
        } else {
            result += c;
        }
    }
    return result;
}

} // namespace PrintableText
