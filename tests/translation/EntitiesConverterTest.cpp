#include "translation/EntitiesConverter.h"

#include <gtest/gtest.h>

namespace {

struct Case {
    const char* input;
    const char* expected;
};

class EntitiesConverterCases : public testing::TestWithParam<Case> {};

TEST_P(EntitiesConverterCases, Decodes) {
    EntitiesConverter converter;
    const auto result = converter.convertEntiesInString(QString::fromUtf8(GetParam().input));
    ASSERT_TRUE(result.has_value());
    EXPECT_EQ(result->toStdString(), GetParam().expected);
}

INSTANTIATE_TEST_SUITE_P(WellFormed, EntitiesConverterCases,
                         testing::Values(Case{"It&#39;s", "It's"},
                                         Case{"&quot;Hola&quot; &amp; adiós", "\"Hola\" & adiós"},
                                         Case{"a &lt; b &gt; c &apos;", "a < b > c '"},
                                         Case{"&#x48;&#233;&#x1F600;", "Hé\xF0\x9F\x98\x80"},
                                         Case{"La casa es roja.", "La casa es roja."}, Case{"", ""},
                                         Case{"x<b>y</b>z", "xyz"},
                                         Case{"one\r\ntwo\rthree\n", "one\ntwo\nthree\n"},
                                         Case{"a<!-- note -->b<?pi x?>c", "abc"},
                                         Case{"a<![CDATA[b]]>c", "ac"}));

// What XML cannot read is decoded as far as it can be and otherwise kept as it stands.
INSTANTIATE_TEST_SUITE_P(
    NotWellFormed, EntitiesConverterCases,
    testing::Values(Case{"Tom & Jerry", "Tom & Jerry"}, Case{"a < b", "a < b"},
                    Case{"It&#39;s & more", "It's & more"},
                    Case{"&#0000000000065; & &#99999999999;", "A & &#99999999999;"},
                    Case{"caf&eacute;&nbsp;&amp; bar", "caf&eacute;&nbsp;& bar"},
                    Case{"<b>bold</i> &quot;x&quot;", "<b>bold</i> \"x\""},
                    Case{"&#0; &#xD800; &#12a; &#; &", "&#0; &#xD800; &#12a; &#; &"},
                    Case{"a</d><d>b", "a</d><d>b"}, Case{"]]> &lt;\r\n", "]]> <\n"},
                    Case{"bell\x07 &amp;", "bell\x07 &"}));

TEST(EntitiesConverter, NoneGivesNone) {
    EntitiesConverter converter;
    EXPECT_FALSE(converter.convertEntiesInString(std::nullopt).has_value());
}

TEST(EntitiesConverter, UnpairedSurrogateIsReplacedNotFailed) {
    EntitiesConverter converter;
    const QString text = QStringLiteral("a") + QChar(0xD800) + QStringLiteral("&amp;b");
    const auto result = converter.convertEntiesInString(text);
    ASSERT_TRUE(result.has_value());
    EXPECT_EQ(*result,
              QStringLiteral("a") + QChar(QChar::ReplacementCharacter) + QStringLiteral("&b"));
}

// In a text that is no well-formed markup, a reference is looked for as far as the longest one
// reaches: its ";" as the 41st character, not beyond.
TEST(EntitiesConverter, AReferenceEndsWithinFortyOneCharacters) {
    const auto padded = [](int zeros) {
        return QStringLiteral("&#") + QString(zeros, u'0') + QStringLiteral("65; & x");
    };
    const std::pair<int, QString> cases[] = {
        {35, QStringLiteral("A & x")}, // ";" is the 40th character
        {36, QStringLiteral("A & x")}, // the 41st
        {37, padded(37)},              // the 42nd: kept as it stands
    };
    for (const auto& [zeros, expected] : cases) {
        EntitiesConverter converter;
        EXPECT_EQ(converter.convertEntiesInString(padded(zeros)), expected) << zeros;
    }
}

// A million characters of what only starts references, as a hostile answer sends them: kept as
// they stand, the few real references among them decoded.
TEST(EntitiesConverter, AMillionStartsOfReferencesAreKeptWhole) {
    const QString ampersands(1'000'000, u'&');
    struct Case {
        const char* name;
        QString input;
        QString expected;
    };
    const Case cases[] = {
        {"ampersands", ampersands, ampersands},
        {"numeric starts", QStringLiteral("&#").repeated(500'000),
         QStringLiteral("&#").repeated(500'000)},
        {"names without an end", QStringLiteral("&amp").repeated(250'000),
         QStringLiteral("&amp").repeated(250'000)},
        {"one reference at the end", ampersands + QStringLiteral("&lt;"),
         ampersands + QStringLiteral("<")},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EntitiesConverter converter;
        const auto result = converter.convertEntiesInString(c.input);
        ASSERT_TRUE(result.has_value());
        EXPECT_TRUE(*result == c.expected);
    }
}

} // namespace
