#pragma once

#include <QString>

#include <optional>

// Turns the character entities of a translated text back into characters, by reading the text as
// the character data of a one-element XML document. One converter serves one conversion.
class EntitiesConverter {
public:
    EntitiesConverter() = default;

    // The decoded text; none for none. Text that is not well-formed character data is decoded
    // as far as it can be and otherwise kept as it stands, never shortened.
    std::optional<QString> convertEntiesInString(const std::optional<QString>& text);

    const QString& resultString() const { return resultString_; }
    void setResultString(const QString& resultString) { resultString_ = resultString; }

    // The parser's report of a run of character data.
    void foundCharacters(QStringView characters) { resultString_.append(characters); }

    // Decodes the five XML entities and character references, normalises line ends and keeps
    // everything else, markup and unknown entities included, as it stands.
    static QString decodeLeniently(QStringView text);

private:
    QString resultString_;
};
