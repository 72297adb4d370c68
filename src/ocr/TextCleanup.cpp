// Clean-up of the engine's text: hyphen joining and the per-language repairs of the engine's
// typical confusions (0 for o, l for i or I, I for l) in short words. Works on UTF-16 code units.

#include "ocr/TextCleanup.h"

#include <QChar>

#include <optional>
#include <string>
#include <utility>
#include <vector>

namespace {

enum class RuleSet { Common, English, Spanish, Italian, Dutch, French };

// A language read with its own data takes the rules of the six whose confusions they share:
// Catalan writes "la", "El" as Spanish does, Afrikaans "in", "is" as Dutch does. Portuguese and
// Galician do not: "ia" is a word of theirs, not a misread "la".
RuleSet ruleSetFor(const QString& language) {
    if (language == u"eng")
        return RuleSet::English;
    if (language == u"spa" || language == u"cat")
        return RuleSet::Spanish;
    if (language == u"ita")
        return RuleSet::Italian;
    if (language == u"nld" || language == u"afr")
        return RuleSet::Dutch;
    if (language == u"fra")
        return RuleSet::French;
    return RuleSet::Common;
}

// Letters, marks and digits.
bool isAlphaNumeric(char16_t c) {
    const QChar ch(c);
    return ch.isLetterOrNumber() || ch.isMark();
}

bool isUpperCase(char16_t c) {
    return QChar(c).category() == QChar::Letter_Uppercase;
}

bool isApostrophe(char16_t c) {
    return c == u'\'' || c == u'\u2018' || c == u'\u2019';
}

// Whether a word beginning at `position` starts a sentence: the first character before it that is
// not a space or line feed is a full stop, or there is none.
bool previousCharIsPoint(const char16_t* position, const char16_t* start) {
    for (const char16_t* p = position; p > start;) {
        --p;
        if (*p == u' ' || *p == u'\n')
            continue;
        return *p == u'.';
    }
    return true;
}

bool is(const char16_t* word, const char16_t (&pattern)[3]) {
    return word[0] == pattern[0] && word[1] == pattern[1];
}

template <std::size_t N> bool isOneOf(const char16_t* word, const char16_t (&patterns)[N][3]) {
    for (const auto& pattern : patterns) {
        if (is(word, pattern))
            return true;
    }
    return false;
}

bool fixTwoCharacterWord(char16_t* word, RuleSet rules, const char16_t* start) {
    switch (rules) {
    case RuleSet::English: {
        static const char16_t doubledI[][3] = {u"ii", u"iI", u"Ii", u"II"};
        if (isOneOf(word, doubledI) && word > start && isApostrophe(word[-1])) {
            word[0] = word[1] = u'l';
            return true;
        }
        static const char16_t upper[][3] = {u"lF", u"lN", u"lS", u"lT"};
        if (isOneOf(word, upper)) {
            word[0] = u'I';
            return true;
        }
        static const char16_t lower[][3] = {u"lf", u"ln", u"ls", u"lt"};
        if (isOneOf(word, lower)) {
            word[0] = previousCharIsPoint(word, start) ? u'I' : u'i';
            return true;
        }
        return false;
    }
    case RuleSet::Dutch: {
        static const char16_t upper[][3] = {u"lK", u"lN", u"lS"};
        if (isOneOf(word, upper)) {
            word[0] = u'I';
            return true;
        }
        static const char16_t lower[][3] = {u"lk", u"ln", u"ls"};
        if (isOneOf(word, lower)) {
            word[0] = previousCharIsPoint(word, start) ? u'I' : u'i';
            return true;
        }
        return false;
    }
    case RuleSet::Spanish: {
        static const char16_t articles[][3] = {u"ia", u"io", u"ie", u"Ia", u"Io", u"Ie"};
        if (isOneOf(word, articles) && !previousCharIsPoint(word, start)) {
            word[0] = u'l';
            return true;
        }
        if (is(word, u"EI") && previousCharIsPoint(word, start)) {
            word[1] = u'l';
            return true;
        }
        return false;
    }
    case RuleSet::Italian: {
        static const char16_t article[][3] = {u"ll", u"lI", u"ln"};
        if (isOneOf(word, article)) {
            if (previousCharIsPoint(word, start)) {
                word[0] = u'I';
            } else {
                word[0] = u'i';
                if (word[1] == u'I')
                    word[1] = u'l';
            }
            return true;
        }
        static const char16_t secondI[][3] = {u"dl", u"Dl", u"sl", u"Sl"};
        if (isOneOf(word, secondI)) {
            word[1] = u'i';
            return true;
        }
        if (is(word, u"Ie") && !previousCharIsPoint(word, start)) {
            word[0] = u'l';
            return true;
        }
        return false;
    }
    case RuleSet::French:
    case RuleSet::Common:
        break;
    }
    return false;
}

// Zeros right after a digit and a decimal point or group separator ("20.00", "1,000") are the
// digits of a number, not letters.
bool isDigitGroupOfNumber(const char16_t* word, int length, const char16_t* start) {
    for (int i = 0; i < length; ++i) {
        if (word[i] != u'0')
            return false;
    }
    return word - start >= 2 && (word[-1] == u'.' || word[-1] == u',') && word[-2] >= u'0' &&
           word[-2] <= u'9';
}

// The letter O of the script of the word's letters: Cyrillic and Greek have their own; none for
// a script without an O (Arabic, Han, ...), whose words keep their zeros.
std::optional<std::pair<char16_t, char16_t>> lowerAndUpperO(const char16_t* word, int length) {
    for (int i = 0; i < length; ++i) {
        const QChar ch(word[i]);
        if (!ch.isLetter())
            continue;
        switch (ch.script()) {
        case QChar::Script_Latin:
            return std::pair{u'o', u'O'};
        case QChar::Script_Cyrillic:
            return std::pair{u'\u043E', u'\u041E'};
        case QChar::Script_Greek:
            return std::pair{u'\u03BF', u'\u039F'};
        default:
            return std::nullopt;
        }
    }
    return std::pair{u'o', u'O'};
}

// Zeros in a word without other digits are the letter O, in the case of the first other character
// after the word's first position.
bool fixZeros(char16_t* word, int length, const char16_t* start) {
    if (isDigitGroupOfNumber(word, length, start))
        return false;
    bool hasZero = false;
    for (int i = 0; i < length; ++i) {
        if (word[i] >= u'1' && word[i] <= u'9')
            return false;
        hasZero = hasZero || word[i] == u'0';
    }
    if (!hasZero)
        return false;
    const auto letterO = lowerAndUpperO(word, length);
    if (!letterO)
        return false;
    bool upper = false;
    for (int i = 1; i < length; ++i) {
        if (word[i] != u'0') {
            upper = isUpperCase(word[i]);
            break;
        }
    }
    for (int i = 0; i < length; ++i) {
        if (word[i] == u'0')
            word[i] = upper ? letterO->second : letterO->first;
    }
    return true;
}

// Rewrites the word in place without changing its length; `next` is the source character after
// the word (its delimiter or the terminating NUL).
bool fixCharactersInWord(char16_t* word, int length, RuleSet rules, const char16_t* start,
                         const char16_t* next) {
    if (length == 1) {
        // An elided article before an apostrophe, mid-sentence.
        if ((rules == RuleSet::Italian || rules == RuleSet::French) &&
            (word[0] == u'I' || word[0] == u'1') && isApostrophe(*next) &&
            !previousCharIsPoint(word, start)) {
            word[0] = u'l';
            return true;
        }
        return false;
    }
    if (length == 2 && fixTwoCharacterWord(word, rules, start))
        return true;
    return fixZeros(word, length, start);
}

// Chinese and Japanese characters and their punctuation: written without spaces between words.
bool isWrittenWithoutSpaces(char32_t c) {
    if ((c >= 0x3000 && c <= 0x303F) || (c >= 0xFF00 && c <= 0xFFEF))
        return true;
    const QChar::Script script = QChar::script(c);
    return script == QChar::Script_Han || script == QChar::Script_Hiragana ||
           script == QChar::Script_Katakana;
}

// The engine puts spaces between Chinese and Japanese characters and breaks their sentences at
// line ends; both go, while a blank line between paragraphs stays.
QString joinedWithoutSpaces(const QString& text) {
    const std::u32string characters = text.toStdU32String();
    std::u32string joined;
    joined.reserve(characters.size());
    for (std::size_t i = 0; i < characters.size(); ++i) {
        const char32_t c = characters[i];
        if ((c == U' ' || c == U'\n') && !joined.empty() && isWrittenWithoutSpaces(joined.back())) {
            std::size_t next = i;
            int lineFeeds = 0;
            while (next < characters.size() &&
                   (characters[next] == U' ' || characters[next] == U'\n')) {
                lineFeeds += characters[next] == U'\n';
                ++next;
            }
            if (next < characters.size() && lineFeeds < 2 &&
                isWrittenWithoutSpaces(characters[next])) {
                i = next - 1;
                continue;
            }
        }
        joined.push_back(c);
    }
    return QString::fromStdU32String(joined);
}

} // namespace

QString TextCleanup::postProcess(const QString& text, const QString& language) {
    if (text.isNull())
        return QString();
    const QString trimmed = text.trimmed();
    const RuleSet rules = ruleSetFor(language);
    const int length = static_cast<int>(trimmed.size());
    std::vector<char16_t> source(length + 1, u'\0');
    std::vector<char16_t> output(length + 1, u'\0');
    for (int i = 0; i < length; ++i)
        source[i] = trimmed.at(i).unicode();

    char16_t* out = output.data();
    int outLength = 0;
    int wordStart = -1;
    for (int i = 0; i < length; ++i) {
        const char16_t c = source[i];
        if (isAlphaNumeric(c)) {
            if (wordStart < 0)
                wordStart = outLength;
            out[outLength++] = c;
            continue;
        }
        if (wordStart >= 0) {
            if ((c == u'-' || c == u'~') && source[i + 1] == u'\n') {
                // A word broken at a line end goes on after the line feed.
                ++i;
                continue;
            }
            fixCharactersInWord(out + wordStart, outLength - wordStart, rules, out, &source[i]);
            wordStart = -1;
        }
        out[outLength++] = c;
    }
    if (wordStart >= 0)
        fixCharactersInWord(out + wordStart, outLength - wordStart, rules, out, &source[length]);
    return joinedWithoutSpaces(QString::fromUtf16(out, outLength));
}

bool TextCleanup::foundText(const std::optional<QString>& text) {
    return text && !text->trimmed().isEmpty();
}
