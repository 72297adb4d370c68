/*
 * Creates UUIDs and converts them to and from one strict text form, checking the text itself
 * before Qt parses it.
 */
#include "platform/Uuid.h"

namespace Uuid {

QUuid create() {
    return QUuid::createUuid();
}

QString toText(const QUuid& uuid) {
    // QUuid writes its digits in lower case.
    return uuid.toString(QUuid::WithoutBraces).toUpper();
}

std::optional<QUuid> fromText(const QString& text) {
    if (text.size() != 36)
        return std::nullopt;
    // Hyphens must stand at 8, 13, 18 and 23 and hexadecimal digits everywhere else, so what is
    // accepted does not depend on how lenient the parser is.
    for (qsizetype at = 0; at < text.size(); ++at) {
        const char16_t c = text[at].unicode();
        const bool hyphenPlace = at == 8 || at == 13 || at == 18 || at == 23;
        if (hyphenPlace) {
            if (c != u'-')
                return std::nullopt;
        } else if (!((c >= u'0' && c <= u'9') || (c >= u'a' && c <= u'f') ||
                     (c >= u'A' && c <= u'F'))) {
            return std::nullopt;
        }
    }
    const QUuid uuid = QUuid::fromString(text);
    // fromString reports failure as a null UUID, so a null result counts only when the text spells
    // it out.
    if (uuid.isNull() && text != QStringLiteral("00000000-0000-0000-0000-000000000000"))
        return std::nullopt;
    return uuid;
}

} // namespace Uuid
