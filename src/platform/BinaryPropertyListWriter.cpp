/*
 * Builds a binary property list in memory. Each added object goes to the end of one list and is
 * known by its index there, which arrays and dictionaries use to point at their contents.
 * Integers, UIDs, keys and strings are looked up first, so that equal values share one object.
 * Once everything is added, finishing writes the header, the objects in index order, the table of
 * their offsets and a trailer that tells a reader where to start.
 */
#include "platform/BinaryPropertyListWriter.h"

#include <cstring>

namespace {

// The narrowest of the widths 1, 2, 4 and 8 that holds the value: 255 takes one byte, 256 takes
// two.
unsigned bytesFor(std::uint64_t value) {
    if (value <= 0xFF)
        return 1;
    if (value <= 0xFFFF)
        return 2;
    if (value <= 0xFFFFFFFFu)
        return 4;
    return 8;
}

// Writes the lowest `size` bytes, highest first; anything above them is dropped, so the size must
// fit the value.
void appendBigEndian(QByteArray& out, std::uint64_t value, unsigned size) {
    for (unsigned i = size; i-- > 0;)
        out.append(static_cast<char>((value >> (8 * i)) & 0xFF));
}

// An integer object: 1, 2 or 4 bytes for small non-negative values, else 8 (signed).
void appendInteger(QByteArray& out, std::int64_t value) {
    const unsigned size = value < 0 ? 8 : bytesFor(static_cast<std::uint64_t>(value));
    // The marker's low bits hold the width as a power of two: 300 needs two bytes and comes out as
    // 11 01 2C in hex.
    const unsigned power = size == 1 ? 0 : size == 2 ? 1 : size == 4 ? 2 : 3;
    out.append(static_cast<char>(0x10 | power));
    appendBigEndian(out, static_cast<std::uint64_t>(value), size);
}

// The low four bits hold counts up to 14; 15 there means that an integer object with the count
// follows. An array of 14 starts with AE in hex, one of 15 with AF 10 0F.
void appendMarker(QByteArray& out, std::uint8_t type, std::uint64_t count) {
    if (count < 15) {
        out.append(static_cast<char>((type << 4) | count));
    } else {
        out.append(static_cast<char>((type << 4) | 0x0F));
        appendInteger(out, static_cast<std::int64_t>(count));
    }
}

} // namespace

// Objects are only ever appended, so an index handed out stays valid.
BinaryPropertyListWriter::Ref BinaryPropertyListWriter::add(Object object) {
    m_objects.push_back(std::move(object));
    return m_objects.size() - 1;
}

BinaryPropertyListWriter::Ref BinaryPropertyListWriter::addBoolean(bool value) {
    return add(Object{Kind::Boolean, value ? 1 : 0});
}

BinaryPropertyListWriter::Ref BinaryPropertyListWriter::addInteger(std::int64_t value) {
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

// UIDs have their own table because the same number as an integer is a different kind of object.
// The signed field holds the bits, which are cast back when written.
BinaryPropertyListWriter::Ref BinaryPropertyListWriter::addUid(std::uint64_t value) {
    const auto found = m_uids.constFind(value);
    if (found != m_uids.constEnd())
        return found.value();
    const Ref reference = add(Object(Kind::Uid, static_cast<std::int64_t>(value)));
    m_uids.insert(value, reference);
    return reference;
}

// The table passed in decides what is shared: a key and a string of equal text stay two objects.
BinaryPropertyListWriter::Ref BinaryPropertyListWriter::addText(const QString& text,
                                                                QHash<QString, Ref>& unique) {
    const auto found = unique.constFind(text);
    if (found != unique.constEnd())
        return found.value();
    Object object{Kind::String};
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

// A dictionary starts empty and is filled later by its reference, so it can be pointed at before
// its entries exist.
BinaryPropertyListWriter::Ref BinaryPropertyListWriter::addDictionary() {
    return add(Object{Kind::Dictionary});
}

// Pushing key and value together keeps the list even in length, which the writing relies on.
// `dictionary` is used as an index unchecked, and a repeated key is not noticed.
void BinaryPropertyListWriter::addEntry(Ref dictionary, Ref key, Ref value) {
    std::vector<Ref>& references = m_objects[dictionary].references;
    references.push_back(key);
    references.push_back(value);
}

QByteArray BinaryPropertyListWriter::finish(Ref top) const {
    // One width serves all references, set by the highest index: 256 objects still need one byte,
    // 257 need two.
    const unsigned referenceSize = bytesFor(m_objects.empty() ? 0 : m_objects.size() - 1);
    QByteArray out("bplist00");
    std::vector<std::uint64_t> offsets;
    offsets.reserve(m_objects.size());
    for (const Object& object : m_objects) {
        offsets.push_back(static_cast<std::uint64_t>(out.size()));
        switch (object.kind) {
        case Kind::Boolean:
            out.append(static_cast<char>(object.integer ? 0x09 : 0x08));
            break;
        case Kind::Integer:
            appendInteger(out, object.integer);
            break;
        case Kind::Real: {
            std::uint64_t bits;
            // Copying the bytes gives the double's bit pattern, where a cast would convert its
            // value.
            std::memcpy(&bits, &object.real, sizeof bits);
            out.append(static_cast<char>(0x23));
            appendBigEndian(out, bits, 8);
            break;
        }
        case Kind::Uid: {
            // Here the low bits hold the width less one, not a power of two as for integers: four
            // bytes give 83 in hex.
            const unsigned size = bytesFor(static_cast<std::uint64_t>(object.integer));
            out.append(static_cast<char>(0x80 | (size - 1)));
            appendBigEndian(out, static_cast<std::uint64_t>(object.integer), size);
            break;
        }
        case Kind::String: {
            bool ascii = true;
            for (const QChar c : object.text)
                ascii = ascii && c.unicode() < 0x80;
            if (ascii) {
                appendMarker(out, 0x5, static_cast<std::uint64_t>(object.text.size()));
                out.append(object.text.toLatin1());
            } else {
                // The count is in UTF-16 units, not characters or bytes, so a character outside
                // the basic plane counts as two.
                appendMarker(out, 0x6, static_cast<std::uint64_t>(object.text.size()));
                for (const QChar c : object.text)
                    appendBigEndian(out, c.unicode(), 2);
            }
            break;
        }
        case Kind::Array:
            appendMarker(out, 0xA, object.references.size());
            for (const Ref reference : object.references)
                appendBigEndian(out, reference, referenceSize);
            break;
        case Kind::Dictionary: {
            const std::size_t entries = object.references.size() / 2;
            appendMarker(out, 0xD, entries);
            // Stored as key, value, key, value, but the format wants all keys first and then the
            // values in the same order.
            for (std::size_t i = 0; i < entries; ++i)
                appendBigEndian(out, object.references[2 * i], referenceSize);
            for (std::size_t i = 0; i < entries; ++i)
                appendBigEndian(out, object.references[2 * i + 1], referenceSize);
            break;
        }
        }
    }
    const auto offsetTable = static_cast<std::uint64_t>(out.size());
    // Offsets grow with each object, so the last is the largest and sets the width for all.
    const unsigned offsetSize = bytesFor(offsets.empty() ? 0 : offsets.back());
    for (const std::uint64_t offset : offsets)
        appendBigEndian(out, offset, offsetSize);
    // The trailer is always 32 bytes, so a reader can find it from the end of the file.
    out.append(QByteArray(6, '\0'));
    out.append(static_cast<char>(offsetSize));
    out.append(static_cast<char>(referenceSize));
    appendBigEndian(out, m_objects.size(), 8);
    appendBigEndian(out, top, 8);
    appendBigEndian(out, offsetTable, 8);
    return out;
}
