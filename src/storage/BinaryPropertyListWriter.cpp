/*
 * Collects objects in a flat list and turns them into a binary property list in one go. Each add
 * method returns the object's index in that list, which is also the number written wherever
 * another object refers to it. Lookup tables give back the existing index for a repeated integer,
 * UID, key or string. finish() goes over the list twice, first to work out each object's offset
 * and then to write the bytes, so the size functions and the writing code must agree to the byte.
 */
#include "storage/BinaryPropertyListWriter.h"

#include "storage/BinaryPropertyListEncoding.h"

#include <QtEndian>

#include <algorithm>
#include <cstring>
#include <iterator>

namespace {

using BinaryPropertyListEncoding::bytesFor;
using BinaryPropertyListEncoding::integerBytes;

// An integer object: its marker and 1, 2 or 4 bytes for small non-negative values, else 8.
std::size_t integerSize(std::int64_t value) {
    // The 1 is the marker: 5 takes 2 bytes, 300 takes 3 and -1 takes 9.
    return 1 + integerBytes(value);
}

// Must match writeMarker(). A count of 14 fits in the marker; 15 needs the marker and a two-byte
// integer object, 3 bytes in all.
std::size_t markerSize(std::uint64_t count) {
    return count < 15 ? 1 : 1 + integerSize(static_cast<std::int64_t>(count));
}

// Writes into a buffer sized beforehand: whole values at a time, never byte by byte through a
// growing array.
class Cursor {
public:
    // Nothing here checks for the buffer's end: the caller must have reserved room for all that is
    // written.
    explicit Cursor(char* at) : m_at(at) {}
    char* position() const { return m_at; }

    void byte(unsigned value) { *m_at++ = static_cast<char>(value); }
    // Converts all eight bytes and copies the last `size` of them. For 0x0102 with size 2 the copy
    // starts at byte 6 and writes 01 02. A size too small for the value would silently drop its
    // upper bytes.
    void bigEndian(std::uint64_t value, unsigned size) {
        const std::uint64_t big = qToBigEndian(value);
        std::memcpy(m_at, reinterpret_cast<const char*>(&big) + (8 - size), size);
        m_at += size;
    }
    void integer(std::int64_t value) { BinaryPropertyListEncoding::writeInteger(*this, value); }
    void marker(unsigned type, std::uint64_t count) {
        BinaryPropertyListEncoding::writeMarker(*this, type, count);
    }
    // Keeps only the low byte of each character, so it is right only for text that isAscii() has
    // accepted.
    void latin1(const QString& text) {
        for (const QChar c : text)
            *m_at++ = static_cast<char>(c.unicode());
    }
    void raw(const QByteArray& bytes) {
        std::memcpy(m_at, bytes.constData(), static_cast<std::size_t>(bytes.size()));
        m_at += bytes.size();
    }
    // The length counts 16-bit units, so a character outside the basic plane is two units and four
    // bytes.
    void utf16(const QString& text) {
        qToBigEndian<quint16>(text.utf16(), text.size(), m_at);
        m_at += 2 * text.size();
    }

private:
    char* m_at;
};

// One character from 0x80 up sends the whole text to UTF-16, even if Latin-1 could hold it. Empty
// text counts as ASCII.
bool isAscii(const QString& text) {
    for (const QChar c : text) {
        if (c.unicode() >= 0x80)
            return false;
    }
    return true;
}

} // namespace

BinaryPropertyListWriter::BinaryPropertyListWriter() {
    // Zero is a valid reference, that of the first object, so empty slots need a marker of their
    // own.
    std::fill(std::begin(m_smallIntegers), std::end(m_smallIntegers), noReference);
}

// The index is handed out as a lasting reference and kept in the lookup tables, so objects may
// only be appended, never removed or reordered.
BinaryPropertyListWriter::Ref BinaryPropertyListWriter::add(Object object) {
    m_objects.push_back(std::move(object));
    return m_objects.size() - 1;
}

BinaryPropertyListWriter::Ref BinaryPropertyListWriter::addBoolean(bool value) {
    return add(Object{Kind::Boolean, value ? 1 : 0});
}

BinaryPropertyListWriter::Ref BinaryPropertyListWriter::addInteger(std::int64_t value) {
    // Values 0 to 255 use a plain array, which saves hashing the commonest ones. Negative and
    // larger values go to the hash.
    if (value >= 0 && value < static_cast<std::int64_t>(std::size(m_smallIntegers))) {
        Ref& small = m_smallIntegers[value];
        if (small == noReference)
            small = add(Object(Kind::Integer, value));
        return small;
    }
    const auto found = m_integers.constFind(value);
    if (found != m_integers.constEnd())
        return found.value();
    const Ref reference = add(Object(Kind::Integer, value));
    m_integers.insert(value, reference);
    return reference;
}

BinaryPropertyListWriter::Ref BinaryPropertyListWriter::addReal(double value) {
    Object object{Kind::Real};
    object.real = value;
    return add(std::move(object));
}

BinaryPropertyListWriter::Ref BinaryPropertyListWriter::addDate(double secondsSinceReferenceDate) {
    Object object{Kind::Date};
    object.real = secondsSinceReferenceDate;
    return add(std::move(object));
}

// The bytes are kept in m_data and the object holds only their index. Equal data added twice is
// written twice.
BinaryPropertyListWriter::Ref BinaryPropertyListWriter::addData(const QByteArray& bytes) {
    m_data.push_back(bytes);
    return add(Object(Kind::Data, static_cast<std::int64_t>(m_data.size() - 1)));
}

BinaryPropertyListWriter::Ref BinaryPropertyListWriter::addUid(std::uint64_t value) {
    // UIDs count the archive's objects from 0: a table by value, for all but huge ones.
    if (value < denseUidLimit) {
        // Growing to at least double the size keeps a rising run of UIDs from resizing each time:
        // with 100 slots, UID 100 makes 200. The slot's reference is taken only afterwards, since
        // resizing may move the table.
        if (value >= m_denseUids.size())
            m_denseUids.resize(std::max<std::size_t>(value + 1, 2 * m_denseUids.size()),
                               noReference);
        Ref& dense = m_denseUids[value];
        if (dense == noReference)
            dense = add(Object(Kind::Uid, static_cast<std::int64_t>(value)));
        return dense;
    }
    // Values from the limit on go to a hash, as a single huge one would otherwise need a table as
    // long as its value.
    const auto found = m_uids.constFind(value);
    if (found != m_uids.constEnd())
        return found.value();
    const Ref reference = add(Object(Kind::Uid, static_cast<std::int64_t>(value)));
    m_uids.insert(value, reference);
    return reference;
}

BinaryPropertyListWriter::Ref BinaryPropertyListWriter::addText(const QString& text,
                                                                QHash<QString, Ref>& unique) {
    // `unique` is the table for keys or the one for strings, so a text used in both roles becomes
    // two objects. This fits BinaryPropertyList::checkTree(), which refuses an object that is
    // both.
    const auto found = unique.constFind(text);
    if (found != unique.constEnd())
        return found.value();
    Object object{Kind::String, isAscii(text) ? 1 : 0};
    object.text = text;
    const Ref reference = add(std::move(object));
    unique.insert(text, reference);
    return reference;
}

BinaryPropertyListWriter::Ref BinaryPropertyListWriter::addKey(const QString& text) {
    return addText(text, m_keys);
}

BinaryPropertyListWriter::Ref BinaryPropertyListWriter::addString(const QString& text) {
    return addText(text, m_strings);
}

BinaryPropertyListWriter::Ref BinaryPropertyListWriter::addArray(std::vector<Ref> elements) {
    Object object{Kind::Array};
    object.references = std::move(elements);
    return add(std::move(object));
}

// Starts empty. The reference can be handed out at once and the entries added later, so a
// dictionary may be referred to before its contents exist.
BinaryPropertyListWriter::Ref BinaryPropertyListWriter::addDictionary() {
    return add(Object{Kind::Dictionary});
}

// `dictionary` must come from addDictionary(); this is not checked. Nor are repeated keys, which
// are all written.
void BinaryPropertyListWriter::addEntry(Ref dictionary, Ref key, Ref value) {
    std::vector<Ref>& references = m_objects[dictionary].references;
    references.push_back(key);
    references.push_back(value);
}

// Must give exactly the bytes finish() writes for the object. Being static, it cannot see m_data,
// so finish() works out the size of data objects itself.
std::size_t BinaryPropertyListWriter::sizeOf(const Object& object, unsigned referenceSize) {
    switch (object.kind) {
    case Kind::Boolean:
        return 1;
    case Kind::Integer:
        return integerSize(object.integer);
    case Kind::Real:
    case Kind::Date:
        return 9;
    case Kind::Data:
        return 0; // sized where the data is at hand
    case Kind::Uid:
        return 1 + bytesFor(static_cast<std::uint64_t>(object.integer));
    case Kind::String: {
        // Twenty ASCII characters take 3 + 20 = 23 bytes, and twenty UTF-16 units take 3 + 40 =
        // 43.
        const auto length = static_cast<std::uint64_t>(object.text.size());
        return markerSize(length) + (object.integer ? length : 2 * length);
    }
    case Kind::Array:
        return markerSize(object.references.size()) + object.references.size() * referenceSize;
    case Kind::Dictionary:
        // The marker counts pairs, while the space is for single references: two entries with
        // one-byte references take 1 + 4 = 5 bytes.
        return markerSize(object.references.size() / 2) + object.references.size() * referenceSize;
    }
    return 0;
}

QByteArray BinaryPropertyListWriter::finish(Ref top) const {
    // Fixed before any size is computed, since arrays and dictionaries depend on it. The largest
    // index decides: 256 objects end at 255 and need one byte, 257 need two.
    const unsigned referenceSize = bytesFor(m_objects.empty() ? 0 : m_objects.size() - 1);
    // Sizes first, so that the whole file is one allocation written through a cursor.
    std::vector<std::uint64_t> offsets;
    offsets.reserve(m_objects.size());
    // The first object follows the 8-byte header.
    std::uint64_t offset = 8;
    for (const Object& object : m_objects) {
        offsets.push_back(offset);
        if (object.kind == Kind::Data) {
            const auto size = static_cast<std::uint64_t>(m_data[object.integer].size());
            offset += markerSize(size) + size;
        } else {
            offset += sizeOf(object, referenceSize);
        }
    }
    const std::uint64_t offsetTable = offset;
    // Offsets only rise, so the last one is the largest and sets the width for the whole table. If
    // it is 70000, each entry takes 4 bytes.
    const unsigned offsetSize = bytesFor(offsets.empty() ? 0 : offsets.back());
    // The buffer starts uninitialized, so the code below has to fill every byte of it. The 32 is
    // the trailer.
    QByteArray out(static_cast<qsizetype>(offsetTable + m_objects.size() * offsetSize + 32),
                   Qt::Uninitialized);
    std::memcpy(out.data(), "bplist00", 8);
    Cursor cursor(out.data() + 8);
    for (const Object& object : m_objects) {
        switch (object.kind) {
        case Kind::Boolean:
            cursor.byte(object.integer ? 0x09 : 0x08);
            break;
        case Kind::Integer:
            cursor.integer(object.integer);
            break;
        case Kind::Real:
        case Kind::Date: {
            std::uint64_t bits;
            std::memcpy(&bits, &object.real, sizeof bits);
            // The low nibble 3 stands for 2^3 = 8 bytes of payload, for reals and dates alike.
            cursor.byte(object.kind == Kind::Real ? 0x23 : 0x33);
            cursor.bigEndian(bits, 8);
            break;
        }
        case Kind::Data: {
            const QByteArray& bytes = m_data[object.integer];
            cursor.marker(0x4, static_cast<std::uint64_t>(bytes.size()));
            cursor.raw(bytes);
            break;
        }
        case Kind::Uid: {
            const unsigned size = bytesFor(static_cast<std::uint64_t>(object.integer));
            // The marker holds the length less one, so a two-byte UID begins with 0x81.
            cursor.byte(0x80 | (size - 1));
            cursor.bigEndian(static_cast<std::uint64_t>(object.integer), size);
            break;
        }
        case Kind::String:
            if (object.integer) {
                cursor.marker(0x5, static_cast<std::uint64_t>(object.text.size()));
                cursor.latin1(object.text);
            } else {
                cursor.marker(0x6, static_cast<std::uint64_t>(object.text.size()));
                cursor.utf16(object.text);
            }
            break;
        case Kind::Array:
            cursor.marker(0xA, object.references.size());
            for (const Ref reference : object.references)
                cursor.bigEndian(reference, referenceSize);
            break;
        case Kind::Dictionary: {
            const std::size_t entries = object.references.size() / 2;
            cursor.marker(0xD, entries);
            // The stored pairs are pulled apart here, as the format wants all keys before all
            // values. Both loops keep the same order, so key i still belongs to value i.
            for (std::size_t i = 0; i < entries; ++i)
                cursor.bigEndian(object.references[2 * i], referenceSize);
            for (std::size_t i = 0; i < entries; ++i)
                cursor.bigEndian(object.references[2 * i + 1], referenceSize);
            break;
        }
        }
    }
    // Entry i must be the offset of object i, which holds because both passes go through m_objects
    // in the same order.
    for (const std::uint64_t objectOffset : offsets)
        cursor.bigEndian(objectOffset, offsetSize);
    // The trailer is 32 bytes: six zeros, the two widths, then three 8-byte numbers.
    // BinaryPropertyList::open() reads them at these same positions.
    for (int i = 0; i < 6; ++i)
        cursor.byte(0);
    cursor.byte(offsetSize);
    cursor.byte(referenceSize);
    cursor.bigEndian(m_objects.size(), 8);
    cursor.bigEndian(top, 8);
    cursor.bigEndian(offsetTable, 8);
    // Holds only if the sizes computed first match the bytes written. A new kind of object
    // therefore needs its case in both places.
    Q_ASSERT(cursor.position() == out.data() + out.size());
    return out;
}
