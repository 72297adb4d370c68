#include "ocr/TextCleanup.h"

#include <gtest/gtest.h>

namespace {

struct Case {
    const char* language;
    const char* input;
    const char* output;
};

void PrintTo(const Case& c, std::ostream* out) {
    *out << c.language << ": \"" << c.input << "\"";
}

class CleanupCase : public testing::TestWithParam<Case> {};

TEST_P(CleanupCase, CleansAsExpected) {
    const Case& c = GetParam();
    EXPECT_EQ(TextCleanup::postProcess(QString::fromUtf8(c.input), QString::fromUtf8(c.language))
                  .toStdString(),
              c.output);
}

// The documented examples.
INSTANTIATE_TEST_SUITE_P(
    Examples, CleanupCase,
    testing::Values(Case{"eng", "ls it 0K? lt is.", "Is it OK? it is."},
                    Case{"eng", "The end. ln the", "The end. In the"},
                    Case{"eng", "we'II", "we'll"},
                    Case{"eng", "B00K G00d 0f 00 2005", "BOOK Good of oo 2005"},
                    Case{"xyz", "B00K G00d 0f 00 2005", "BOOK Good of oo 2005"},
                    Case{"spa", "de Ia casa. Ia casa", "de la casa. Ia casa"},
                    Case{"spa", "EI perro", "El perro"}, Case{"fra", "de 1'homme", "de l'homme"},
                    Case{"fra", "I'homme", "I'homme"},
                    Case{"ita", "lI gatto e lI cane", "II gatto e il cane"},
                    Case{"eng", "word-\ns", "words"}, Case{"deu", "word-\ns", "words"},
                    Case{"eng", "word -\ns", "word -\ns"}, Case{"eng", "word-\r\ns", "word-\r\ns"},
                    Case{"deu", "ln 0rdnung", "ln ordnung"}));

// Further rules and boundaries.
INSTANTIATE_TEST_SUITE_P(
    Rules, CleanupCase,
    testing::Values(
        // Trimming keeps inner runs of spaces.
        Case{"eng", " \n\t a  b \n\n", "a  b"}, Case{"eng", " \n ", ""},
        // English: upper-case pairs anywhere, II only right after an apostrophe.
        Case{"eng", "lT lS", "IT IS"}, Case{"eng", "so II", "so II"},
        Case{"eng", "lf\nln", "If\nin"}, Case{"eng", "end.\n\n lt", "end.\n\n It"},
        Case{"eng", "end! lt", "end! it"},
        // A wavy hyphen joins too; the joined word is then fixed as a whole.
        Case{"eng", "B0~\n0K", "BOOK"}, Case{"eng", "l-\nt is", "It is"},
        // Dutch.
        Case{"nld", "lk ben. lk", "Ik ben. Ik"}, Case{"nld", "dat ls lS", "dat is IS"},
        Case{"nld", "we'II", "we'II"},
        // Spanish.
        Case{"spa", "vi io y ie", "vi lo y le"}, Case{"spa", "y EI", "y EI"},
        // Italian: the article, di and si, le.
        Case{"ita", "ln casa ln", "In casa in"}, Case{"ita", "dl Dl sl Sl", "di Di si Si"},
        Case{"ita", "e Ie. Ie", "e le. Ie"}, Case{"ita", "e 1'uomo", "e l'uomo"},
        Case{"ita", "e I\u2019uomo", "e l\u2019uomo"},
        // The one-character rule is not English; the two-character rules are not French.
        Case{"eng", "e 1'uomo", "e 1'uomo"}, Case{"fra", "le lt", "le lt"},
        // Zero rule: letters beyond ASCII decide the case, other digits forbid the change.
        Case{"fra", "\u00c90LE", "\u00c9OLE"}, Case{"eng", "0\u00e9t\u00e9", "o\u00e9t\u00e9"},
        Case{"eng", "A0", "Ao"}, Case{"eng", "x0 10", "xo 10"},
        Case{"eng", "0", "0"}, // one character: no zero rule
        // Zeros of a number after its decimal point or group separator stay digits; zeros after
        // other marks, or after a separator that follows no digit, are still letters.
        Case{"eng", "20.00 1,000 1,000,000 0.00", "20.00 1,000 1,000,000 0.00"},
        Case{"spa", "Total: 12,00 EUR", "Total: 12,00 EUR"},
        Case{"eng", "2 00 2-00 2:00 a.00 .00 ,00 200.0K", "2 oo 2-oo 2:oo a.oo .oo ,oo 200.OK"}));

// Languages read with their own data take the rules of the family that shares their confusions;
// others only the common ones.
INSTANTIATE_TEST_SUITE_P(
    Families, CleanupCase,
    testing::Values(Case{"cat", "de Ia casa. EI gos", "de la casa. El gos"},
                    Case{"afr", "dit ls lk", "dit is ik"},
                    // "ia" is a Portuguese and Galician word, not a misread "la".
                    Case{"por", "ele ia para casa", "ele ia para casa"},
                    Case{"glg", "ela ia ao mar", "ela ia ao mar"},
                    Case{"por", "B0M dia", "BOM dia"}));

// Other scripts: the O of the word's own script, or none; Chinese and Japanese lose the spaces
// and line ends the engine puts between their characters, but keep their paragraphs.
INSTANTIATE_TEST_SUITE_P(
    Scripts, CleanupCase,
    testing::Values(
        Case{"rus", "\u043c0\u043b0\u043a\u043e", "\u043c\u043e\u043b\u043e\u043a\u043e"},
        Case{"rus", "\u041c0\u0421\u041a\u0412\u0410", "\u041c\u041e\u0421\u041a\u0412\u0410"},
        Case{"ell", "\u03bb0\u03b3\u03bf\u03c2", "\u03bb\u03bf\u03b3\u03bf\u03c2"},
        Case{"ara", "\u0645\u0631\u062d0", "\u0645\u0631\u062d0"},
        Case{"chi_sim", "\u4eca \u5929 \u5f88\n\u597d\u3002", "\u4eca\u5929\u5f88\u597d\u3002"},
        Case{"jpn", "\u3053\u308c \u306f\n\n\u672c\u3067\u3059",
             "\u3053\u308c\u306f\n\n\u672c\u3067\u3059"},
        Case{"chi_sim", "\u5317\u4eac Beijing \u4e0a\u6d77", "\u5317\u4eac Beijing \u4e0a\u6d77"},
        Case{"kor", "\ud55c\uad6d\uc5b4 \ubb38\uc7a5", "\ud55c\uad6d\uc5b4 \ubb38\uc7a5"}));

TEST(TextCleanupNull, NullTextGivesNull) {
    EXPECT_TRUE(TextCleanup::postProcess(QString(), QStringLiteral("eng")).isNull());
    EXPECT_FALSE(TextCleanup::postProcess(QStringLiteral(""), QStringLiteral("eng")).isNull());
}

TEST(TextCleanupFound, OnlyTextToReadCounts) {
    EXPECT_FALSE(TextCleanup::foundText(std::nullopt));
    for (const char* blank : {"", " ", "\n \t\n"})
        EXPECT_FALSE(TextCleanup::foundText(QString::fromUtf8(blank))) << '"' << blank << '"';
    for (const char* text : {"a", " 7 ", "\nTea\n"})
        EXPECT_TRUE(TextCleanup::foundText(QString::fromUtf8(text))) << '"' << text << '"';
}

} // namespace
