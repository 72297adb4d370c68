// The XML form read into the binary form: the markup property lists use, hostile or broken text.
#include "storage/XmlPropertyList.h"
#include "storage/PropertyList.h"

#include <QTimeZone>

#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace {

// The value an XML property list reads as, through its binary form; invalid with `error` set when
// it is refused.
QVariant read(const QByteArray& xml, QString* error) {
    // Callers reuse one string over many calls. Clearing it here means that a message seen
    // afterwards belongs to this call, and that an empty one means success.
    error->clear();
    const std::optional<QByteArray> binary =
        XmlPropertyList::toBinary(xml, PropertyList::maximumDepth, error);
    if (!binary)
        return {};
    // The binary form goes through the ordinary parser, so a conversion that wrote a malformed
    // binary list would show up here as a refusal too.
    PropertyList::Node root = PropertyList::parse(*binary, error);
    if (!root)
        return {};
    // The variant is complete before root goes out of scope and releases the tree.
    return PropertyList::toVariant(root.get());
}

// Wraps a body in what property list files usually start with: the declaration, the document type
// and the plist element. The line feeds around the body also put white space where no value is
// expected.
QByteArray plist(const QByteArray& body) {
    return "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n"
           "<!DOCTYPE plist PUBLIC \"-//Apple//DTD PLIST 1.0//EN\" "
           "\"http://www.apple.com/DTDs/PropertyList-1.0.dtd\">\n<plist version=\"1.0\">\n" +
           body + "\n</plist>\n";
}

QVariant uid(quint64 value) {
    return QVariant::fromValue(PropertyList::Uid{value});
}

// Compares the values of well-formed texts with hand-written expectations. A reference and the
// character it names can differ: a carriage return in the text becomes a line feed, "a\r\nb\rc\n"
// reading as "a\nb\nc\n", while &#13; stays a carriage return. Comments and instructions may split
// a text without ending it, so "k", a comment and "ey" make the key "key".
TEST(XmlPropertyList, MarkupAndTextReadAsTheirValues) {
    struct Case {
        const char* name;
        QByteArray xml;
        QVariant expected;
    };
    // A dictionary reads as a Uid only when CF$UID is given once, is its sole key and holds an
    // integer that is not negative. With 7 it becomes Uid 7; with -1, with a second key, or with
    // CF$UID repeated it stays a dictionary, and the repeated key keeps its last value, 2.
    const Case cases[] = {
        {"entity and character references",
         plist("<string>&amp;&lt;&gt;&quot;&apos;&#65;&#x42;&#x1F600;&#13;</string>"),
         QStringLiteral("&<>\"'AB\U0001F600\r")},
        {"CDATA taken as it is", plist("<string>a<![CDATA[<b>&amp;\n]]>c</string>"),
         QStringLiteral("a<b>&amp;\nc")},
        {"comments and instructions in odd places",
         "<?xml version='1.0' encoding='utf-8'?><!-- a -->\n<!DOCTYPE plist [\n"
         "<!ENTITY x \"y\"> <!-- ]> ' --> ]>\n<?app something?><plist><!-- b --><dict>\n"
         "<!-- c --><key>k<!-- d -->ey</key><?app?><integer><!--e--> 5</integer>"
         "</dict><!-- f --></plist><!-- g -->\n",
         QVariantMap{{"key", qint64(5)}}},
        {"line ends read as line feeds", plist("<string>a\r\nb\rc\n</string>"),
         QStringLiteral("a\nb\nc\n")},
        {"UTF-8 text",
         plist("<string>Buenos d\xC3\xAD"
               "as \xE4\xBD\xA0\xE5\xA5\xBD \xF0\x9F\x98\x80</string>"),
         QStringLiteral("Buenos d\u00edas \u4f60\u597d \U0001F600")},
        {"a byte-order mark and no declaration", "\xEF\xBB\xBF<plist><true/></plist>", true},
        // Each side of the forms and ranges XML text may hold.
        {"the first three-byte UTF-8 form", "<string>\xE0\xA0\x80</string>",
         QString(QChar(0x0800))},
        {"the characters around the surrogates",
         "<string>\xED\x9F\xBF\xEE\x80\x80&#xD7FF;&#xE000;&#xFFFD;</string>",
         QString(QChar(0xD7FF)) + QChar(0xE000) + QChar(0xD7FF) + QChar(0xE000) + QChar(0xFFFD)},
        {"no plist element", "<array><false/><true></true></array>", QVariantList{false, true}},
        {"empty elements",
         plist("<dict><key/><string/><key>d</key><data/><key>a</key><array/>"
               "<key>e</key><dict/><key>s</key><string></string></dict>"),
         QVariantMap{{"", QString()},
                     {"d", QByteArray()},
                     {"a", QVariantList()},
                     {"e", QVariantMap()},
                     {"s", QString()}}},
        {"white space kept in texts, left out of numbers",
         plist("<array><string>  a\t</string><integer>\n 12 \n</integer><real> 1.5\n</real>"
               "</array>"),
         QVariantList{QStringLiteral("  a\t"), qint64(12), 1.5}},
        {"attributes",
         "<plist version = '1.0' note=\"a &amp; b &#x3c;\"><string>x</string></plist>",
         QStringLiteral("x")},
        {"data over lines with padding", plist("<data>\n\tSGVs\n\tbG8=\n</data>"),
         QByteArray("Hello")},
        {"a keyed archive's reference", plist("<dict><key>CF$UID</key><integer>7</integer></dict>"),
         uid(7)},
        {"a reference that is an ordinary dictionary",
         plist("<array><dict><key>CF$UID</key><integer>-1</integer></dict>"
               "<dict><key>CF$UID</key><integer>1</integer><key>b</key><true/></dict>"
               "<dict><key>CF$UID</key><integer>1</integer><key>CF$UID</key><integer>2</integer>"
               "</dict></array>"),
         QVariantList{QVariantMap{{"CF$UID", qint64(-1)}},
                      QVariantMap{{"CF$UID", qint64(1)}, {"b", true}},
                      QVariantMap{{"CF$UID", qint64(2)}}}},
        {"a key given twice keeps its last value",
         plist("<dict><key>a</key><integer>1</integer><key>b</key><true/>"
               "<key>a</key><string>last</string></dict>"),
         QVariantMap{{"a", QStringLiteral("last")}, {"b", true}}},
        {"integers",
         plist("<array><integer>0x1F</integer><integer>-5</integer><integer>+7</integer>"
               "<integer>-0x10</integer><integer>9223372036854775807</integer>"
               "<integer>-9223372036854775808</integer></array>"),
         QVariantList{qint64(31), qint64(-5), qint64(7), qint64(-16),
                      std::numeric_limits<qint64>::max(), std::numeric_limits<qint64>::min()}},
        {"a date", plist("<date>2010-07-01T12:00:00Z</date>"),
         QDateTime(QDate(2010, 7, 1), QTime(12, 0), QTimeZone::utc())},
        {"text between elements left aside", plist("<array> x &amp; <true/> y </array>"),
         QVariantList{true}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        QString error;
        const QVariant value = read(c.xml, &error);
        // Checked apart from the value, because a refusal gives an invalid value and the message
        // says why.
        EXPECT_TRUE(error.isEmpty()) << error.toStdString();
        EXPECT_EQ(value, c.expected);
    }
}

// A key given twice holds one place, its first, with its last value, as other readers keep it:
// seen in the binary form itself, since a map would hide a second entry. Small dictionaries and
// large ones (past the reader's first few keys) alike.
TEST(XmlPropertyList, AKeyGivenTwiceKeepsItsFirstPlaceAndItsLastValue) {
    // When the second "a" arrives the dictionary already holds others + 1 keys: 3, 16, 17, 18 or
    // 41. The neighbouring sizes matter if the reader changes its way of finding repeated keys as
    // a dictionary grows.
    for (const int others : {2, 15, 16, 17, 40}) {
        SCOPED_TRACE(others);
        QByteArray body = "<dict><key>a</key><integer>1</integer>";
        std::vector<std::string> expectedKeys{"a"};
        for (int i = 0; i < others; ++i) {
            const QByteArray key = "k" + QByteArray::number(i);
            body += "<key>" + key + "</key><true/>";
            expectedKeys.push_back(key.toStdString());
        }
        // Repeats the first key and the second, then adds a new one. The repeats must not move or
        // add entries, and the new key must still go to the end: for two others the order is a,
        // k0, k1, z.
        body += "<key>a</key><string>last</string><key>k0</key><false/><key>z</key><false/>"
                "</dict>";
        expectedKeys.push_back("z");
        QString error;
        const std::optional<QByteArray> binary =
            XmlPropertyList::toBinary(plist(body), PropertyList::maximumDepth, &error);
        ASSERT_TRUE(binary) << error.toStdString();
        const PropertyList::Node root = PropertyList::parse(*binary, &error);
        ASSERT_TRUE(root) << error.toStdString();
        // The iteration below is meaningful only for a dictionary, so any other root ends the test
        // here.
        ASSERT_EQ(plist_get_node_type(root.get()), PLIST_DICT);
        std::vector<std::string> keys;
        plist_dict_iter iterator = nullptr;
        plist_dict_new_iter(root.get(), &iterator);
        // libplist signals the end by leaving the key null. Each key it returns is a copy that the
        // caller frees, while the value still belongs to the tree and must not be freed.
        for (;;) {
            char* key = nullptr;
            plist_t value = nullptr;
            plist_dict_next_item(root.get(), iterator, &key, &value);
            if (!key)
                break;
            keys.emplace_back(key);
            std::free(key);
        }
        // The iterator is a separate allocation that the tree does not own, so it is freed here,
        // after the last use.
        std::free(iterator);
        EXPECT_EQ(keys, expectedKeys);
        // The order of the keys says nothing of which value was kept, so both repeated keys are
        // looked up: "a" went from 1 to "last" and "k0" from true to false. The nodes returned are
        // borrowed from root.
        EXPECT_EQ(PropertyList::toVariant(plist_dict_get_item(root.get(), "a")),
                  QVariant(QStringLiteral("last")));
        EXPECT_EQ(PropertyList::toVariant(plist_dict_get_item(root.get(), "k0")), QVariant(false));
    }
}

// Base64 that is not strictly valid is read, not refused: characters outside the alphabet are
// skipped, as QByteArray::fromBase64 does by default, so "!!SGVs@@" gives the same bytes as
// "SGVs", which are "Hel". The expected bytes come from Qt itself, so the two decoders are
// compared directly.
TEST(XmlPropertyList, DataReadsAsQtDecodesBase64) {
    const QByteArray texts[] = {"SGVsbG8",     "SGV sbG8=",           "S=GVs", "!!SGVs@@",
                                "SGVsbG8==QQ", "SGV\xC3\xA9sbG8",     "Q",     "QUJD\nREVG\r\nR0g=",
                                "&#x51;UJD",   "<![CDATA[QUJD]]>RA=="};
    for (const QByteArray& text : texts) {
        SCOPED_TRACE(text.toStdString());
        QString error;
        const QVariant value = read("<data>" + text + "</data>", &error);
        ASSERT_TRUE(error.isEmpty()) << error.toStdString();
        // What the text is once its references and sections are read.
        QByteArray characters = text;
        // Only the last two texts hold such markup. Undoing it by hand gives fromBase64 the plain
        // characters, "QUJD" for the text that starts with a reference.
        characters.replace("&#x51;", "Q").replace("<![CDATA[", "").replace("]]>", "");
        // The detour through QString turns a two-byte UTF-8 character into one Latin-1 byte. That
        // byte is outside the base64 alphabet, so it is skipped.
        EXPECT_EQ(value.toByteArray(),
                  QByteArray::fromBase64(QString::fromUtf8(characters).toLatin1()));
    }
}

// For real numbers Qt decides what counts as a number, so cases such as "5.", "1e400" or "1,5"
// carry no expectation of their own. The integers further down have a fixed rule instead: all of
// them are refused.
TEST(XmlPropertyList, NumbersReadAsQtReadsThem) {
    const char* reals[] = {"1.5", " -2 ", "1e3",  "+0.25", "inf",   "-inf", "1e400", ".5",
                           "5.",  "1,5",  "0x10", "",      "1.5.2", "1e",   "\t3\n"};
    for (const char* text : reals) {
        SCOPED_TRACE(text);
        bool ok = false;
        // Trimmed first, since white space around a number is allowed in the XML form.
        const double expected = QString::fromUtf8(text).trimmed().toDouble(&ok);
        QString error;
        const QVariant value = read(QByteArray("<real>") + text + "</real>", &error);
        EXPECT_EQ(value.isValid(), ok) << error.toStdString();
        // EXPECT_EQ does not stop the test, so the value is looked at only when both sides read a
        // number. Otherwise an invalid value would be compared as 0.
        if (ok && value.isValid()) {
            // NaN differs from itself, so two NaN results need the second condition to count as
            // equal.
            EXPECT_TRUE(value.toDouble() == expected ||
                        (std::isnan(expected) && std::isnan(value.toDouble())));
        } else if (!ok) {
            EXPECT_EQ(error, "a real number that is none");
        }
    }
    // One sign at most, digits required after "0x", no fraction or exponent, and no white space
    // between digits. 18446744073709551616 is 2^64 and -9223372036854775809 is -2^63 - 1, so both
    // lie outside the signed 64-bit range.
    const char* notIntegers[] = {"",
                                 "1x",
                                 "1e3",
                                 "--5",
                                 "+-5",
                                 "0x",
                                 "1.0",
                                 "18446744073709551616",
                                 "-9223372036854775809",
                                 "5 5"};
    for (const char* text : notIntegers) {
        SCOPED_TRACE(text);
        QString error;
        EXPECT_FALSE(read(QByteArray("<integer>") + text + "</integer>", &error).isValid());
        EXPECT_EQ(error, "an integer that is none");
    }
}

// Two kinds of refusal are told apart. Text that breaks the rules of XML, or uses a part of it the
// reader does not take, shares one message; well-formed XML that is no property list gets a
// message naming what is wrong with it.
TEST(XmlPropertyList, BrokenOrHostileTextIsRefusedWithItsReason) {
    struct Case {
        const char* name;
        QByteArray xml;
        const char* reason;
    };
    const char* notWellFormed = "not a well-formed property list";
    // The encoding cases sit just past the limits accepted in the markup test. E0 9F BF would be
    // U+07FF, which needs only two bytes, while E0 A0 80, U+0800, is accepted; F4 90 80 80 would
    // be U+110000. Entities declared in a document type are not expanded: the declaration itself
    // may stand there, but a reference to it is refused like any unknown one, so no entity can
    // make the text grow.
    const Case cases[] = {
        {"empty", "", notWellFormed},
        {"only a declaration", "<?xml version=\"1.0\"?>\n", notWellFormed},
        {"ends inside a value", "<plist><dict><key>a</key><string>b", notWellFormed},
        {"ends inside a tag", "<plist><dict", notWellFormed},
        {"ends inside a comment", "<plist><!-- x", notWellFormed},
        {"ends inside CDATA", "<plist><string><![CDATA[x</string></plist>", notWellFormed},
        {"ends inside a reference", "<plist><string>&am", notWellFormed},
        {"ends before the root closes", "<plist><array><true/></array>", notWellFormed},
        {"invalid UTF-8", "<string>\xC3\x28</string>", notWellFormed},
        {"an overlong UTF-8 form", "<string>\xC0\xAF</string>", notWellFormed},
        {"an overlong three-byte UTF-8 form", "<string>\xE0\x9F\xBF</string>", notWellFormed},
        {"U+FFFE in UTF-8", "<string>\xEF\xBF\xBE</string>", notWellFormed},
        {"a reference to U+FFFE", "<string>&#xFFFE;</string>", notWellFormed},
        {"a surrogate in UTF-8", "<string>\xED\xA0\x80</string>", notWellFormed},
        {"UTF-8 past U+10FFFF", "<string>\xF4\x90\x80\x80</string>", notWellFormed},
        {"UTF-8 cut short", "<string>\xE4\xBD</string>", notWellFormed},
        {"a control character", "<string>a\x01</string>", notWellFormed},
        {"a reference to NUL", "<string>&#0;</string>", notWellFormed},
        {"a reference to a surrogate", "<string>&#xD800;</string>", notWellFormed},
        {"a reference past U+10FFFF", "<string>&#x110000;</string>", notWellFormed},
        {"an undeclared entity", "<string>&nbsp;</string>", notWellFormed},
        {"an entity of the document type",
         "<!DOCTYPE plist [<!ENTITY x \"y\">]><plist><string>&x;</string></plist>", notWellFormed},
        {"a reference without its semicolon", "<string>&amp</string>", notWellFormed},
        {"mismatched end tag", "<plist><array></dict></plist>", notWellFormed},
        {"an element inside a value", "<string>a<b/>c</string>", notWellFormed},
        {"text before the root", "x<plist/>", notWellFormed},
        {"two roots", "<plist><true/></plist><plist><true/></plist>", notWellFormed},
        {"another encoding", "<?xml version=\"1.0\" encoding=\"Shift_JIS\"?><true/>",
         notWellFormed},
        {"a late declaration", "<plist><?xml version=\"1.0\"?><true/></plist>", notWellFormed},
        {"an attribute without quotes", "<plist version=1><true/></plist>", notWellFormed},
        {"a '<' in an attribute", "<plist a=\"<\"><true/></plist>", notWellFormed},
        {"an unknown element", "<plist><foo/></plist>",
         "an element <foo> that property lists do not have"},
        {"a property list inside one", "<plist><array><plist/></array></plist>",
         "a property list inside a property list"},
        {"a key in an array", "<array><key>a</key></array>", "a key outside a dictionary's keys"},
        {"two keys in a row", "<dict><key>a</key><key>b</key></dict>",
         "a key outside a dictionary's keys"},
        {"a value without its key", "<dict><true/></dict>", "a dictionary value without its key"},
        {"a container without its key", "<dict><array/></dict>",
         "a dictionary value without its key"},
        {"a key without its value", "<dict><key>a</key></dict>",
         "a dictionary key without its value"},
        {"two values", "<plist><true/><false/></plist>",
         "the property list holds more than one value"},
        {"no value", "<plist/>", "the property list holds no value"},
        {"no value but a comment", "<plist><!-- x --></plist>", "the property list holds no value"},
        {"a date that is none", "<date>yesterday</date>", "a date that is none"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        QString error;
        EXPECT_FALSE(read(c.xml, &error).isValid());
        // Only the beginning is compared, so a message may carry more after its reason. An empty
        // message still fails.
        EXPECT_TRUE(error.startsWith(QString::fromUtf8(c.reason))) << error.toStdString();
    }
}

// The text in UTF-16 of the given byte order, with or without its byte-order mark.
QByteArray utf16(const QString& text, bool littleEndian, bool mark) {
    QByteArray bytes;
    // The mark is U+FEFF written in the chosen byte order.
    if (mark)
        bytes += littleEndian ? "\xFF\xFE" : "\xFE\xFF";
    // Units are written one at a time without looking at surrogate pairs. The cases with a lone
    // surrogate rely on this, because a real encoder could replace the stray unit before the
    // reader saw it.
    for (const QChar unit : text) {
        // U+4F60 splits into low 0x60 and high 0x4F, giving the bytes 60 4F in little-endian order
        // and 4F 60 in big-endian.
        const char low = char(unit.unicode() & 0xFF), high = char(unit.unicode() >> 8);
        bytes.append(littleEndian ? low : high);
        bytes.append(littleEndian ? high : low);
    }
    return bytes;
}

// Other tools write property lists in UTF-16 and in Latin-1; what XML readers must read is read,
// and an encoding named that the text is not in is refused.
TEST(XmlPropertyList, TextsInUtf16AndLatin1ReadAsInUtf8) {
    // The "&amp;" here is literal text: the body spells it "&amp;amp;", which must be resolved
    // once only. Resolving it twice would leave a bare "&".
    const QString text = QStringLiteral("Se\u00f1or \u4f60\u597d \U0001F600 &amp; <");
    const QString body = QStringLiteral("<plist version=\"1.0\"><dict><key>t\u00edtulo</key>"
                                        "<string>Se\u00f1or \u4f60\u597d \U0001F600 &amp;amp; "
                                        "&lt;</string></dict></plist>\n");
    const QString declared16 = QStringLiteral("<?xml version=\"1.0\" encoding=\"UTF-16\"?>\n");
    const QVariantMap expected{{QStringLiteral("t\u00edtulo"), text}};
    // Uses only characters that Latin-1 can hold, up to its last one, U+00FF, so toLatin1 below
    // loses nothing.
    const QString latinBody =
        QStringLiteral("<plist><dict><key>t\u00edtulo</key>"
                       "<string>Se\u00f1or &amp; \u00ff</string></dict></plist>");
    const QVariantMap latinExpected{
        {QStringLiteral("t\u00edtulo"), QStringLiteral("Se\u00f1or & \u00ff")}};
    struct Case {
        const char* name;
        QByteArray xml;
        QVariant expected; // invalid: refused
    };
    // Without a byte-order mark, the order shows only in the bytes of the leading "<": 3C 00 or 00
    // 3C. A declaration must agree with the form the text is really in, so UTF-16 declared as
    // UTF-8, 8-bit text declared as UTF-16, and a UTF-8 mark followed by a Latin-1 declaration are
    // all refused. The odd length leaves half a unit at the end.
    const Case cases[] = {
        {"UTF-16 little-endian with its mark", utf16(declared16 + body, true, true), expected},
        {"UTF-16 big-endian with its mark", utf16(declared16 + body, false, true), expected},
        {"UTF-16 with its mark and no declaration", utf16(body, true, true), expected},
        {"UTF-16 little-endian without a mark", utf16(declared16 + body, true, false), expected},
        {"UTF-16 big-endian without a mark", utf16(declared16 + body, false, false), expected},
        {"UTF-16 declared as UTF-8",
         utf16(QStringLiteral("<?xml version=\"1.0\" encoding=\"UTF-8\"?>") + body, true, true),
         QVariant()},
        {"UTF-16 with a lone surrogate",
         utf16(declared16 + QStringLiteral("<string>a") + QChar(0xD800) +
                   QStringLiteral("</string>"),
               true, true),
         QVariant()},
        {"UTF-16 with a lone low surrogate",
         utf16(declared16 + QStringLiteral("<string>a") + QChar(0xDC00) +
                   QStringLiteral("</string>"),
               false, true),
         QVariant()},
        {"UTF-16 of an odd length", utf16(declared16 + body, true, true) + "x", QVariant()},
        {"Latin-1 declared",
         "<?xml version=\"1.0\" encoding=\"ISO-8859-1\"?>\n" + latinBody.toLatin1(), latinExpected},
        {"Latin-1 declared by another name",
         "<?xml version='1.0' encoding='latin1'?>" + latinBody.toLatin1(), latinExpected},
        {"UTF-16 declared in an 8-bit text",
         "<?xml version=\"1.0\" encoding=\"UTF-16\"?>" + body.toUtf8(), QVariant()},
        {"Latin-1 declared after a UTF-8 byte-order mark",
         "\xEF\xBB\xBF<?xml version=\"1.0\" encoding=\"ISO-8859-1\"?>" + latinBody.toUtf8(),
         QVariant()},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        QString error;
        const QVariant value = read(c.xml, &error);
        // This covers the refused cases as well, since two invalid variants are equal. The message
        // is then checked separately.
        EXPECT_EQ(value, c.expected) << error.toStdString();
        if (!c.expected.isValid()) {
            EXPECT_TRUE(error.startsWith("not a well-formed property list")) << error.toStdString();
        }
    }
}

// Integers hold 64 signed bits; what is beyond them is refused, never read as its low bits
// (18446744073709551615 as -1), as the binary form's reader does; a keyed archive's reference
// too.
TEST(XmlPropertyList, IntegersAreReadWithinSixtyFourSignedBitsAndRefusedBeyond) {
    struct Case {
        const char* text;
        std::optional<qint64> value;
    };
    // The hexadecimal forms are magnitudes, not bit patterns: 0x8000000000000000 is 2^63 and is
    // refused, although the same bits would be the smallest signed value. That value is reached
    // only with a minus sign, as -9223372036854775808.
    const Case cases[] = {
        {"9223372036854775807", std::numeric_limits<qint64>::max()},
        {"9223372036854775808", std::nullopt},
        {"18446744073709551615", std::nullopt},
        {"0x7FFFFFFFFFFFFFFF", std::numeric_limits<qint64>::max()},
        {"0x8000000000000000", std::nullopt},
        {"0xFFFFFFFFFFFFFFFF", std::nullopt},
        {"-9223372036854775808", std::numeric_limits<qint64>::min()},
        {"-9223372036854775809", std::nullopt},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        // Each number is tried as a plain integer and as the value of a lone CF$UID key, since the
        // reader treats that dictionary specially and could miss the range check there.
        for (const char* element : {"integer", "CF$UID"}) {
            SCOPED_TRACE(element);
            const QByteArray number = QByteArray("<integer>") + c.text + "</integer>";
            // Comparing through string_view compares the characters; comparing two char pointers
            // would compare addresses.
            const bool uidForm = std::string_view(element) == "CF$UID";
            QString error;
            const QVariant value =
                read(uidForm ? "<dict><key>CF$UID</key>" + number + "</dict>" : number, &error);
            // Both forms must fail with the same message, so the range is checked before the
            // special dictionary is considered.
            if (!c.value) {
                EXPECT_FALSE(value.isValid());
                EXPECT_EQ(error, "an integer that is none");
            } else if (!uidForm) {
                // The dictionary form does not read as a plain integer, so the number is compared
                // only for the bare element.
                EXPECT_EQ(value, QVariant(*c.value)) << error.toStdString();
            }
        }
    }
}

TEST(XmlPropertyList, NestingPastTheLimitIsRefused) {
    const int limit = PropertyList::maximumDepth;
    // The arrays are balanced and have no plist element around them, so depth is the one thing
    // that can be refused.
    auto nested = [](int levels) {
        return QByteArray("<array>").repeated(levels) + QByteArray("</array>").repeated(levels);
    };
    QString error;
    // read() passes maximumDepth on as the limit: exactly that many arrays convert, and one more
    // is refused. Both sides are tested so that a shift of the limit by one shows up.
    EXPECT_TRUE(read(nested(limit), &error).isValid()) << error.toStdString();
    EXPECT_FALSE(read(nested(limit + 1), &error).isValid());
    EXPECT_EQ(error, "the property list nests too deep");
}

// Every text cut short of its root's end is refused, never read past its end.
TEST(XmlPropertyList, EveryTruncationIsRefused) {
    // Contains two-byte and four-byte characters, a reference, a CDATA section, a carriage return
    // with its line feed, a comment, numbers, data and a CF$UID dictionary, so that the cuts fall
    // inside each of these as well as between them.
    const QByteArray whole = plist(
        "<dict><key>t\xC3\xADtulo</key><string>a &amp; "
        "b<![CDATA[<c>]]>\r\n\xF0\x9F\x98\x80</string>"
        "<!-- note --><key>n</key><array><integer>-3</integer><real>2.5</real><data>QUJD</data>"
        "<dict><key>CF$UID</key><integer>4</integer></dict><true/></array></dict>");
    QString error;
    // The whole text has to be readable, or the refusals below would prove nothing about the cuts.
    ASSERT_TRUE(read(whole, &error).isValid()) << error.toStdString();
    // The 8 is the length of "</plist>". The line feed after it is left out of the range, because
    // the text is already complete without it.
    const qsizetype rootEnd = whole.lastIndexOf("</plist>") + 8;
    // Starts with the empty text and ends one byte short of the root's closing ">".
    for (qsizetype size = 0; size < rootEnd; ++size) {
        SCOPED_TRACE(size);
        // A copy of its own, so that a read past the end would touch no other byte.
        const QByteArray part(whole.constData(), size);
        EXPECT_FALSE(read(part, &error).isValid());
        // read() clears the message on each call, so the one seen here comes from this cut and not
        // from an earlier one.
        EXPECT_FALSE(error.isEmpty());
    }
}

} // namespace
