/*
 * Tests the reader that looks up objects of a binary property list by reference, without building
 * a tree. Input comes either from libplist, through binary(), or from bytes put together by hand,
 * through layOut() and hex texts, for shapes a writer would not produce. A test opens the data,
 * takes the top object and follows references from there; a bad reference must end in
 * invalidReference or an Invalid object. Some of the broken inputs also go through
 * PropertyList::parse, which has to refuse them before libplist builds its tree.
 */
#include "storage/BinaryPropertyList.h"
#include "storage/PropertyList.h"

#include <QTimeZone>

#include <gtest/gtest.h>

#include <optional>

namespace {

using Kind = BinaryPropertyList::Kind;

// Serializes through libplist, so the reader is checked against an independent writer. The node
// owns the tree and must live until serialize returns.
QByteArray binary(const QVariant& value) {
    PropertyList::Node node = PropertyList::fromVariant(value);
    return PropertyList::serialize(node.get(), PropertyList::Format::Binary);
}

// A binary property list of the given encoded objects in order, with one-byte offsets and
// references, the offset table right before the trailer, as other writers lay them out.
QByteArray layOut(const QList<QByteArray>& objects, quint64 top = 0) {
    QByteArray data("bplist00");
    QByteArray offsets;
    for (const QByteArray& object : objects) {
        // The offset is taken before the object is appended, so it is the object's first byte: 8
        // for the first one, right after the header. One byte per offset limits the data to
        // offsets up to 255.
        offsets.append(static_cast<char>(data.size()));
        data += object;
    }
    const auto table = static_cast<quint64>(data.size());
    data += offsets;
    // Writes eight bytes, the most significant first: 27 becomes seven zero bytes and then 0x1B.
    const auto bigEndian = [&data](quint64 value) {
        for (int shift = 56; shift >= 0; shift -= 8)
            data.append(static_cast<char>((value >> shift) & 0xFF));
    };
    // The trailer is 32 bytes: six zero bytes, the one-byte sizes of an offset and of a reference,
    // then three eight-byte numbers, which are the object count, the top object and the start of
    // the offset table. Readers find it by counting back from the end, so nothing may follow it.
    data += QByteArray(6, '\0');
    data += QByteArray::fromHex("0101");
    bigEndian(static_cast<quint64>(objects.size()));
    bigEndian(top);
    bigEndian(table);
    return data;
}

TEST(BinaryPropertyList, ReadsWhatLibplistWrites) {
    // The checks below address these by position, 0 to 13, so a value added here has to go at the
    // end or the indices must move with it. The integers need different widths, and the string of
    // 40 characters is too long for its length to fit in the marker's low four bits.
    QVariantList values{qint64(0),
                        qint64(200),
                        qint64(70000),
                        qint64(5000000000),
                        qint64(-1),
                        qint64(std::numeric_limits<qint64>::min()),
                        2.5,
                        true,
                        false,
                        QStringLiteral("ascii"),
                        QStringLiteral("\u00fcnic\u00f8de \u4e2d"),
                        QString(40, QLatin1Char('x')),
                        QVariant::fromValue(PropertyList::Uid{300}),
                        QDateTime(QDate(2020, 1, 2), QTime(3, 4, 5), QTimeZone::utc())};
    for (int i = 0; i < 300; ++i) // enough objects for two-byte references
        values.append(QStringLiteral("item %1").arg(i));
    QVariantMap top{{"values", values}, {"nested", QVariantMap{{"k", qint64(1)}}}};

    BinaryPropertyList plist;
    QString error;
    ASSERT_TRUE(plist.open(binary(top), &error)) << error.toStdString();
    const auto root = plist.object(plist.topObject());
    ASSERT_EQ(root.kind, Kind::Dictionary);
    EXPECT_EQ(root.count, 2u);
    const auto list = plist.object(plist.valueForKey(root, "values"));
    ASSERT_EQ(list.kind, Kind::Array);
    ASSERT_EQ(list.count, static_cast<std::uint64_t>(values.size()));
    // Follows two references at each call: the list's entry i, then the object it names.
    const auto at = [&](int i) { return plist.object(plist.element(list, i)); };
    const qint64 integers[] = {0, 200, 70000, 5000000000, -1, std::numeric_limits<qint64>::min()};
    for (int i = 0; i < 6; ++i) {
        EXPECT_EQ(at(i).kind, Kind::Integer) << i;
        EXPECT_EQ(plist.integerValue(at(i)), integers[i]) << i;
    }
    EXPECT_EQ(plist.realValue(at(6)), 2.5);
    EXPECT_TRUE(plist.booleanValue(at(7)));
    EXPECT_FALSE(plist.booleanValue(at(8)));
    EXPECT_EQ(plist.stringValue(at(9)), "ascii");
    EXPECT_TRUE(plist.stringEquals(at(9), "ascii"));
    EXPECT_FALSE(plist.stringEquals(at(9), "ascii!"));
    EXPECT_EQ(plist.stringValue(at(10)), QStringLiteral("\u00fcnic\u00f8de \u4e2d"));
    EXPECT_EQ(plist.stringValue(at(11)), QString(40, QLatin1Char('x')));
    EXPECT_EQ(plist.uidValue(at(12)), 300u);
    EXPECT_EQ(at(13).kind, Kind::Date);
    // A date is stored as a real number of seconds from the reference date, so realValue reads it
    // and the conversion is a separate step.
    EXPECT_EQ(PropertyList::dateFromReferenceSeconds(plist.realValue(at(13))),
              QDateTime(QDate(2020, 1, 2), QTime(3, 4, 5), QTimeZone::utc()));
    // The 14 fixed values come first, so "item 299" is at index 313. Reaching it shows that
    // two-byte references are read at the right stride.
    EXPECT_EQ(plist.stringValue(at(14 + 299)), "item 299");
    // A missing key and an index equal to the count give the same marker, so callers need one
    // check for both.
    EXPECT_EQ(plist.valueForKey(root, "missing"), BinaryPropertyList::invalidReference);
    EXPECT_EQ(plist.element(list, list.count), BinaryPropertyList::invalidReference);
}

TEST(BinaryPropertyList, RefusesBrokenFilesAndNeverReadsOutside) {
    const QByteArray good =
        binary(QVariantMap{{"a", QVariantList{qint64(1), QStringLiteral("two")}}});
    // The cases are no data, a header without a trailer, a trailer short of its last byte, and a
    // wrong header followed by enough zero bytes that the length alone cannot refuse it.
    for (const QByteArray& bad : {QByteArray(), QByteArray("bplist00"), good.left(good.size() - 1),
                                  QByteArray("<plist/>") + QByteArray(40, 0)}) {
        BinaryPropertyList plist;
        QString error;
        EXPECT_FALSE(plist.open(bad, &error));
        EXPECT_FALSE(error.isEmpty());
    }
    // Every single-byte change: opening and walking the whole tree stays inside the data.
    for (int at = 0; at < good.size(); ++at) {
        // Nothing is expected of the values read, since some changes leave a list that still
        // opens. A read outside the data would show as a crash or in a memory checker.
        for (const char value : {'\x00', '\x0f', '\x7f', '\xff', '\xdf', '\xaf'}) {
            QByteArray changed = good;
            changed[at] = value;
            BinaryPropertyList plist;
            if (!plist.open(changed))
                continue;
            for (std::uint64_t reference = 0; reference < plist.objectCount(); ++reference) {
                const auto object = plist.object(reference);
                // A changed byte can make a count enormous, so the walk stops at 64 entries. Each
                // accessor is called whatever the object's kind, because a changed marker may have
                // turned one kind into another.
                for (std::uint64_t i = 0; i < object.count && i < 64; ++i) {
                    plist.object(plist.element(object, i));
                    plist.object(plist.key(object, i));
                    plist.object(plist.value(object, i));
                }
                plist.stringValue(object);
                plist.integerValue(object);
                plist.realValue(object);
                plist.uidValue(object);
            }
        }
    }
}

// Python's plistlib (and the platform's own writer) store integers past the signed 64-bit range
// in 16 bytes, a signed 128-bit value: those within 64 bits read as themselves, the others cannot
// be held and are refused rather than read as their low bits (2^64 - 1 as -1).
TEST(BinaryPropertyList, SixteenByteIntegersReadWithinSixtyFourBitsAndAreRefusedBeyond) {
    // A value fits when its upper eight bytes merely repeat the top bit of the lower eight. 2^63
    // fails because its upper half is zero while that bit is set; -2^63 - 1 fails because its
    // upper half is all ones while the bit is clear.
    struct Case {
        const char* bytes; // the 16 bytes after the marker 0x14
        std::optional<qint64> value;
    };
    const Case cases[] = {
        {"00000000000000007fffffffffffffff", std::numeric_limits<qint64>::max()}, // 2^63 - 1
        {"00000000000000008000000000000000", std::nullopt},                       // 2^63
        {"0000000000000000ffffffffffffffff", std::nullopt},                       // 2^64 - 1
        {"00000000000000010000000000000007", std::nullopt},                       // 2^64 + 7
        {"ffffffffffffffffffffffffffffffff", -1},
        {"ffffffffffffffff8000000000000000", std::numeric_limits<qint64>::min()}, // -2^63
        {"ffffffffffffffff7fffffffffffffff", std::nullopt},                       // -2^63 - 1
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.bytes);
        BinaryPropertyList plist;
        QString error;
        // Object 0 is an array with one reference, to object 1, the integer. The low four bits of
        // its marker give the width as a power of two: 2^4 = 16 bytes.
        ASSERT_TRUE(plist.open(layOut({QByteArray::fromHex("a101"),
                                       QByteArray::fromHex("14") + QByteArray::fromHex(c.bytes)}),
                               &error))
            << error.toStdString();
        const auto integer = plist.object(plist.element(plist.object(plist.topObject()), 0));
        // An integer that is too large does not stop the list from opening. It shows only when the
        // object is read, as kind Invalid, so callers must check the kind before taking the value.
        if (!c.value) {
            EXPECT_EQ(integer.kind, Kind::Invalid);
            continue;
        }
        ASSERT_EQ(integer.kind, Kind::Integer);
        EXPECT_EQ(plist.integerValue(integer), *c.value);
    }
}

// One past the last object is outside the offset table wherever the reference is read. The
// trailer's first (unused) byte reads as the offset of object 0, so that a reader looking one
// entry past the table would find an object there.
TEST(BinaryPropertyList, AReferenceEqualToTheObjectCountIsBroken) {
    // [{"k": "v"}]: four objects.
    const QList<QByteArray> objects{QByteArray::fromHex("a101"), QByteArray::fromHex("d10203"),
                                    QByteArray::fromHex("516b"), QByteArray::fromHex("5176")};
    // The positions count from the object's marker byte: in the dictionary d1 02 03, position 1 is
    // the key's reference and position 2 the value's.
    struct Case {
        const char* place;
        int object;   // whose reference is changed, -1 for the top object
        int position; // of the reference among its bytes
    };
    const Case cases[] = {
        {"top object", -1, 0},
        {"array member", 0, 1},
        {"dictionary key", 1, 1},
        {"dictionary value", 1, 2},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.place);
        QList<QByteArray> changed = objects;
        // The objects are numbered 0 to 3, so 4 is the first reference past the end. For the top
        // object the objects stay as they are and the trailer gets the 4 instead.
        if (c.object >= 0)
            changed[c.object][c.position] = 4;
        QByteArray data = layOut(changed, c.object < 0 ? 4 : 0);
        // The header takes 8 bytes, the objects 9 and the offset table 4, so the trailer starts at
        // 21, which is 53 - 32. The 8 written there is where object 0 begins.
        data[data.size() - 32] = 8;
        BinaryPropertyList plist;
        QString error;
        // The top reference is checked while opening. The other references are checked only when
        // they are read, so those cases open and fail later.
        if (c.object < 0) {
            EXPECT_FALSE(plist.open(data, &error));
            EXPECT_EQ(error.toStdString(), "the binary property list has a broken offset table");
            continue;
        }
        ASSERT_TRUE(plist.open(data, &error)) << error.toStdString();
        EXPECT_EQ(plist.object(plist.objectCount()).kind, Kind::Invalid);
        const auto list = plist.object(plist.topObject());
        // The dictionary is fetched by its number, because in the array case the reference leading
        // to it is the broken one.
        const auto dictionary = plist.object(1);
        const std::uint64_t read = c.object == 0     ? plist.element(list, 0)
                                   : c.position == 1 ? plist.key(dictionary, 0)
                                                     : plist.value(dictionary, 0);
        EXPECT_EQ(read, BinaryPropertyList::invalidReference);
        // The same bytes must also be refused on the way to a tree, where all of the references
        // are followed.
        EXPECT_FALSE(PropertyList::parse(data, &error));
        EXPECT_FALSE(error.isEmpty());
    }
}

// Binary data that libplist would trust blindly is checked before it gets there.
TEST(BinaryPropertyList, TreesLibplistCannotTakeAreRefused) {
    const auto utf16Key = [] {
        // {"k": {"\u6574\u1000\0\u7561": 1}}: a key with a NUL inside.
        return QByteArray::fromHex(
            "62706c6973743030d10102516bd103046465741000000075611001080b0d"
            "1019000000000000010100000000000000050000000000000000000000000000001b");
    };
    // [[...], [...]] forty levels deep, each level one object listed twice: 2^40 values.
    const QByteArray chain = QByteArray::fromHex(
        "62706c6973743030a20101a20202a20303a20404a20505a20606a20707a20808a20909a20a0aa20b"
        "0ba20c0ca20d0da20e0ea20f0fa21010a21111a21212a21313a21414a21515a21616a21717a21818"
        "a21919a21a1aa21b1ba21c1ca21d1da21e1ea21f1fa22020a22121a22222a22323a22424a22525a2"
        "2626a22727a22828a1291001080b0e1114171a1d202326292c2f3235383b3e4144474a4d50535659"
        "5c5f6265686b6e7174777a7d80820000000000000101000000000000002a00000000000000000000"
        "000000000084");
    // The chain holds 42 objects in a few hundred bytes but stands for about 10^12 values, so it
    // has to be refused without visiting each listing. The key with a NUL matters because libplist
    // hands keys out as NUL-terminated strings.
    for (const QByteArray& data : {utf16Key(), chain}) {
        QString error;
        EXPECT_FALSE(PropertyList::parse(data, &error));
        EXPECT_FALSE(error.isEmpty());
    }
    QByteArray selfContaining = binary(QVariantList{QVariantList{}});
    // The outer array (object 0) lists object 1; point it at itself.
    const qsizetype at = selfContaining.indexOf("\xa1\x01");
    // If the writer laid the array out differently, indexOf would give -1 and the write below
    // would land on the header's first byte, making the test pass or fail for another reason.
    ASSERT_GE(at, 0);
    selfContaining[at + 1] = 0;
    QString error;
    EXPECT_FALSE(PropertyList::parse(selfContaining, &error));
    // The exact message shows that the cycle itself was found, not some other damage.
    EXPECT_EQ(error, "the binary property list contains itself");
}

TEST(BinaryPropertyList, AnEmptyStringIsNotNull) {
    BinaryPropertyList plist;
    ASSERT_TRUE(plist.open(binary(QVariantList{QString(""), QStringLiteral("\u4e2d")})));
    const auto list = plist.object(plist.topObject());
    // An empty QString and a null one compare equal, so only isNull tells them apart.
    EXPECT_FALSE(plist.stringValue(plist.object(plist.element(list, 0))).isNull());
    EXPECT_TRUE(plist.stringValue(plist.object(plist.element(list, 0))).isEmpty());
}

} // namespace
