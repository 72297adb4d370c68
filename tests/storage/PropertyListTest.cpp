/*
 * Tests property lists as files and as trees: writing a dictionary in either form, reading it
 * back, and refusing what is broken, too deep or not a dictionary. The parameterized fixture runs
 * the round trip and the replacing write once per format, each in its own temporary directory. The
 * plain tests cover what belongs to one form or to neither: the XML text itself, the error
 * messages, a failed write and the date conversion. A reader's result and its error text are
 * checked together, since a missing file and a broken one differ only in the error.
 */
#include "storage/PropertyList.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <QTimeZone>

#include <gtest/gtest.h>

namespace {

using PropertyList::Format;

// Holds values that are easily damaged on the way: text with markup characters, an integer past 32
// bits, bytes that include a NUL (hence the explicit length of 3), a date with a fraction of a
// second, and one before 2001, whose count of seconds from the reference date is negative.
QVariantMap sample() {
    return QVariantMap{
        {"text", QStringLiteral("héllo <&> \u4e2d")},
        {"negative", qint64(-1)},
        {"large", qint64(5000000000)},
        {"real", 2.5},
        {"yes", true},
        {"bytes", QByteArray("\x00\x01\xff", 3)},
        {"date", QDateTime(QDate(2026, 12, 15), QTime(13, 5, 9, 250), QTimeZone::utc())},
        {"before2001", QDateTime(QDate(1999, 6, 1), QTime(0, 0), QTimeZone::utc())},
        {"list",
         QVariantList{qint64(1), QStringLiteral("two"), QVariantMap{{"k", QStringLiteral("v")}}}},
        {"empty", QVariantMap{}},
        {"uid", QVariant::fromValue(PropertyList::Uid{42})},
    };
}

// GoogleTest builds a new fixture for each test and format, so no run sees another's files, and
// the directory goes away with the fixture.
class PropertyListTest : public ::testing::TestWithParam<Format> {
protected:
    QTemporaryDir dir;
    QString path(const char* name) const { return dir.filePath(QString::fromUtf8(name)); }
};

TEST_P(PropertyListTest, EveryValueSurvivesAWriteAndARead) {
    QVariantMap values = sample();
    if (GetParam() == Format::Xml)
        values.remove("uid"); // UIDs exist only in the binary form
    ASSERT_TRUE(PropertyList::writeDictionary(path("a.plist"), values, GetParam()));
    QString error;
    const auto back = PropertyList::readDictionary(path("a.plist"), &error);
    ASSERT_TRUE(back) << error.toStdString();
    EXPECT_TRUE(error.isEmpty());
    // The keys are compared first: a missing key would otherwise read as an invalid value, and an
    // extra one would go unnoticed by the loop, which walks only the values written.
    ASSERT_EQ(back->keys(), values.keys());
    for (auto it = values.cbegin(); it != values.cend(); ++it) {
        // The date's 13:05:09.250 comes back from XML as 13:05:09, so 250 ms are taken off what is
        // expected. The binary form stores a real number and keeps them.
        if (it.key() == "date" && GetParam() == Format::Xml) // XML dates keep whole seconds
            EXPECT_EQ(back->value("date").toDateTime(), it.value().toDateTime().addMSecs(-250));
        else
            EXPECT_EQ(back->value(it.key()), it.value()) << it.key().toStdString();
    }
}

TEST_P(PropertyListTest, TheWriteReplacesAtomicallyAndLeavesNothingElse) {
    ASSERT_TRUE(PropertyList::writeDictionary(path("b.plist"), {{"n", 1}}, GetParam()));
    ASSERT_TRUE(PropertyList::writeDictionary(path("b.plist"), {{"n", 2}}, GetParam()));
    // A temporary file left under another visible name would appear in this listing.
    EXPECT_EQ(QDir(dir.path()).entryList(QDir::Files), QStringList{"b.plist"});
    EXPECT_EQ(PropertyList::readDictionary(path("b.plist"))->value("n").toLongLong(), 2);
}

INSTANTIATE_TEST_SUITE_P(BothForms, PropertyListTest,
                         ::testing::Values(Format::Xml, Format::Binary));

TEST(PropertyListFiles, XmlFormIsThePlatformsDocument) {
    QTemporaryDir dir;
    const QString file = dir.filePath("s.plist");
    ASSERT_TRUE(PropertyList::writeDictionary(file, {{"SourceLanguage", QStringLiteral("es")}},
                                              Format::Xml));
    QFile reading(file);
    ASSERT_TRUE(reading.open(QIODevice::ReadOnly));
    const QByteArray text = reading.readAll();
    EXPECT_TRUE(text.startsWith("<?xml version=\"1.0\" encoding=\"UTF-8\"?>"));
    EXPECT_TRUE(text.contains("<!DOCTYPE plist PUBLIC \"-//Apple//DTD PLIST 1.0//EN\""));
    EXPECT_TRUE(text.contains("<key>SourceLanguage</key>"));
    EXPECT_TRUE(text.contains("<string>es</string>"));
}

TEST(PropertyListFiles, BadFilesGiveNoneAndSayWhy) {
    QTemporaryDir dir;
    struct Case {
        const char* name;
        QByteArray contents;
    };
    // Serves the truncated case below. Taking ten bytes off the end keeps the header but damages
    // the 32-byte trailer, without which no object can be found.
    QByteArray binary = PropertyList::serialize(
        PropertyList::fromVariant(QVariantMap{{"k", QStringLiteral("value")}}).get(),
        Format::Binary);
    // The last two cases are complete property lists; they are refused because readDictionary
    // accepts only a dictionary at the root.
    const Case cases[] = {
        {"empty", QByteArray()},
        {"text", QByteArray("hello there")},
        {"truncated binary", binary.left(binary.size() - 10)},
        {"binary header only", QByteArray("bplist00")},
        {"broken xml", QByteArray("<?xml version=\"1.0\"?><plist><dict><key>a</key>")},
        {"array root", QByteArray("<plist><array><string>a</string></array></plist>")},
        {"string root", QByteArray("<plist><string>a</string></plist>")},
    };
    for (const Case& c : cases) {
        const QString file = dir.filePath("bad.plist");
        QFile writing(file);
        ASSERT_TRUE(writing.open(QIODevice::WriteOnly | QIODevice::Truncate));
        writing.write(c.contents);
        // Closing flushes the contents before readDictionary opens the file by its name.
        writing.close();
        QString error;
        EXPECT_FALSE(PropertyList::readDictionary(file, &error)) << c.name;
        EXPECT_FALSE(error.isEmpty()) << c.name;
    }
    // A missing file is no error: the result holds nothing and the message is cleared. Starting
    // from "stale" shows that it is really cleared, and callers can so tell a missing file from a
    // broken one.
    QString error = "stale";
    EXPECT_FALSE(PropertyList::readDictionary(dir.filePath("missing.plist"), &error));
    EXPECT_TRUE(error.isEmpty());
}

TEST(PropertyListFiles, DeepNestingIsRefusedBeforeATreeIsBuilt) {
    // libplist builds and frees trees recursively: 200,000 levels overflow its stack.
    const auto nested = [](int levels, const char* open, const char* close) {
        QByteArray xml = "<?xml version=\"1.0\"?><plist version=\"1.0\">";
        for (int i = 0; i < levels; ++i)
            xml += open;
        for (int i = 0; i < levels; ++i)
            xml += close;
        return xml + "</plist>";
    };
    struct Case {
        const char* name;
        QByteArray xml;
        bool readable;
    };
    // The first two cases lie on either side of the limit: maximumDepth + 1 nested arrays still
    // parse, one more does not. The last puts the depth behind broken markup, so a parser that
    // tries to recover from errors must not reach it either.
    const Case cases[] = {
        {"arrays as deep as allowed", nested(PropertyList::maximumDepth + 1, "<array>", "</array>"),
         true},
        {"one array more", nested(PropertyList::maximumDepth + 2, "<array>", "</array>"), false},
        {"200,000 arrays", nested(200000, "<array>", "</array>"), false},
        {"200,000 dictionaries", nested(200000, "<dict><key>k</key>", "</dict>"), false},
        {"deep tail after broken xml",
         "<plist><array><b></array>" + nested(200000, "<array>", "</array>"), false},
    };
    for (const Case& c : cases) {
        QString error;
        PropertyList::Node root = PropertyList::parse(c.xml, &error);
        EXPECT_EQ(root != nullptr, c.readable) << c.name << ": " << error.toStdString();
        if (!c.readable)
            EXPECT_FALSE(error.isEmpty()) << c.name;
    }
}

TEST(PropertyListFiles, AFailedWriteKeepsTheOldFile) {
    QTemporaryDir dir;
    const QString file = dir.filePath("keep.plist");
    ASSERT_TRUE(PropertyList::writeDictionary(file, {{"n", 1}}, Format::Xml));
    // Replacing a file through a temporary one needs write permission on the directory, so taking
    // it away makes the write fail. The execute permission stays, since without it the old file
    // could not be opened.
    QFile::setPermissions(dir.path(), QFile::ReadOwner | QFile::ExeOwner);
    QString error;
    const bool written = PropertyList::writeDictionary(file, {{"n", 2}}, Format::Xml, &error);
    // Restored before anything can leave the test, or QTemporaryDir could not remove its contents.
    QFile::setPermissions(dir.path(), QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
    if (written)
        GTEST_SKIP() << "running with rights that ignore permissions";
    EXPECT_FALSE(error.isEmpty());
    EXPECT_EQ(PropertyList::readDictionary(file)->value("n").toLongLong(), 1);
}

TEST(PropertyListFiles, ReferenceDateSeconds) {
    const QDateTime reference(QDate(2001, 1, 1), QTime(0, 0), QTimeZone::utc());
    EXPECT_EQ(PropertyList::secondsSinceReferenceDate(reference.addSecs(90)), 90.0);
    // Half a second before the reference must not be rounded to a whole second.
    EXPECT_EQ(PropertyList::dateFromReferenceSeconds(-0.5), reference.addMSecs(-500));
    EXPECT_FALSE(
        PropertyList::dateFromReferenceSeconds(std::numeric_limits<double>::quiet_NaN()).isValid());
    // 1e300 seconds is 1e303 milliseconds, far beyond the 64-bit count QDateTime works with (about
    // 9.2e18), so the result must be invalid rather than an overflowed date.
    EXPECT_FALSE(PropertyList::dateFromReferenceSeconds(1e300).isValid());
}

} // namespace
