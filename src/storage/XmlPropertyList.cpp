/*
 * Turns an XML property list into the binary form in one pass, without building a tree. toBinary
 * finds the file's encoding, brings UTF-16 and Latin-1 to UTF-8 and hands the text to a Reader,
 * which walks it with one cursor. A finished leaf or container goes to the BinaryStream, which
 * appends its bytes and gives back its number; value() then files that number under the innermost
 * open container, or keeps it as the root. Containers are written when they close, so their
 * contents come first in the output. finish() must be the last call, as it adds the offset table
 * and gives the buffer away.
 */
#include "storage/XmlPropertyList.h"

#include "storage/BinaryPropertyListEncoding.h"
#include "storage/PropertyList.h"

#include <QByteArrayView>
#include <QDateTime>
#include <QHashFunctions>

#include <algorithm>
#include <array>
#include <cstring>
#include <memory>
#include <string_view>
#include <unordered_map>
#include <vector>

namespace XmlPropertyList {

namespace {

// Objects are numbered as they are written; a reference is that number.
using Ref = std::uint32_t;
// Stands both for a table slot without an object and for an object that could not be written.
// begin() stops short of this number, so no real object can carry it.
constexpr Ref noReference = UINT32_MAX;

using BinaryPropertyListEncoding::bytesFor;

// The tables pick a slot by the low bits, and a multiplication carries differences only upward.
// The shifts bring the high bits down again, so values that differ only there still part.
std::uint64_t mix(std::uint64_t value) {
    value ^= value >> 33;
    value *= 0xFF51AFD7ED558CCDull;
    value ^= value >> 33;
    return value;
}

// A quick hash of a text's bytes. The seed differs from run to run, so that a file cannot be
// made of texts that all land in one place of a table.
std::uint64_t hashBytes(const char* bytes, std::size_t size, std::uint64_t seed) {
    // The size goes into the start value because the tail below is padded with zeros: without it,
    // two texts that differ only in trailing zero bytes within the last word would hash alike.
    std::uint64_t hash = seed ^ (size * 0x9E3779B97F4A7C15ull);
    for (; size >= 8; bytes += 8, size -= 8) {
        std::uint64_t word;
        // Copied rather than read through a cast pointer, since the text can start at an address
        // that is not aligned for 64-bit reads.
        std::memcpy(&word, bytes, 8);
        hash = (hash ^ word) * 0xBF58476D1CE4E5B9ull;
        hash ^= hash >> 31;
    }
    std::uint64_t last = 0;
    if (size > 0)
        std::memcpy(&last, bytes, size);
    hash = (hash ^ last) * 0x94D049BB133111EBull;
    return mix(hash);
}

// An open-addressing table from 64-bit values to references: no allocation per entry.
class ValueTable {
public:
    // Gives the slot for `value`. When `added` is true the slot is still empty and the caller has
    // to store a reference in it before the next call; until then the slot counts as free for the
    // search. The pointer lasts only until the next find(), which may move the slots.
    Ref* find(std::uint64_t value, bool* added) {
        // Keeps the table at most half full, so that a search for a new value reaches an empty
        // slot and ends. With 64 slots the 33rd value asks for 2 * 33 = 66 and doubles the table
        // first.
        if (2 * (m_count + 1) > m_slots.size())
            grow();
        // The size is a power of two, 64 doubled as needed, which is what lets the mask stand in
        // for a remainder.
        std::size_t at = mix(value ^ m_seed) & (m_slots.size() - 1);
        while (m_slots[at].reference != noReference) {
            if (m_slots[at].value == value) {
                *added = false;
                return &m_slots[at].reference;
            }
            at = (at + 1) & (m_slots.size() - 1);
        }
        ++m_count;
        m_slots[at].value = value;
        *added = true;
        return &m_slots[at].reference;
    }

private:
    // A slot is free while its reference is noReference. The value cannot mark that, because 0 is
    // a valid value.
    struct Slot {
        std::uint64_t value = 0;
        Ref reference = noReference;
    };
    void grow() {
        std::vector<Slot> old(std::max<std::size_t>(64, 2 * m_slots.size()));
        old.swap(m_slots);
        // The position depends on the table's size, so the entries are placed anew. They are known
        // to differ from one another, and no values need comparing.
        for (const Slot& slot : old) {
            if (slot.reference == noReference)
                continue;
            std::size_t at = mix(slot.value ^ m_seed) & (m_slots.size() - 1);
            while (m_slots[at].reference != noReference)
                at = (at + 1) & (m_slots.size() - 1);
            m_slots[at] = slot;
        }
    }
    std::vector<Slot> m_slots;
    std::size_t m_count = 0;
    const std::uint64_t m_seed = QHashSeed::globalSeed();
};

// Writes the binary form object by object as the text is read: a container is written when it
// closes, after everything it holds, so only the open containers' references wait in memory.
class BinaryStream {
public:
    enum class Text { Key, String };

    // The width of a reference is fixed here because containers are written with their references
    // in place and are not revisited. A text of 6000 bytes can hold at most 6000 / 6 + 2 = 1002
    // objects, so two bytes per reference are enough and the object limit is 65536.
    explicit BinaryStream(qsizetype textSize)
        // Every object comes from an element of at least six bytes ("<key/>"), which bounds the
        // references' size before any is written.
        : m_referenceSize(bytesFor(static_cast<std::uint64_t>(textSize) / 6 + 2)),
          m_maximumObjects(m_referenceSize >= 4 ? noReference
                                                : std::uint64_t(1) << (8 * m_referenceSize)),
          m_denseUidLimit(static_cast<std::uint64_t>(textSize) / 16 + 16) {
        std::fill(std::begin(m_smallIntegers), std::end(m_smallIntegers), noReference);
        // A first guess at the output's size, with a floor for short texts; room() enlarges it
        // when needed.
        m_out.resize(textSize / 4 + 4096);
        std::memcpy(m_out.data(), "bplist00", 8);
        m_length = 8;
    }

    bool full() const { return m_full; }

    Ref boolean(bool value) {
        // One object serves for each of the two values. If begin() fails, the stored reference
        // stays noReference and the caller sees the failure in the result.
        Ref& known = m_booleans[value ? 1 : 0];
        if (known == noReference && (known = begin()) != noReference)
            byte(value ? 0x09 : 0x08);
        return known;
    }

    // Equal integers share one object. Values from 0 to 255 are found by index; the rest go
    // through the hash table under their 64-bit pattern, so -1 is looked up as 2^64 - 1.
    Ref integer(std::int64_t value) {
        Ref* known = nullptr;
        bool added = true;
        if (value >= 0 && value < static_cast<std::int64_t>(std::size(m_smallIntegers))) {
            known = &m_smallIntegers[value];
            added = *known == noReference;
        } else {
            known = m_integers.find(static_cast<std::uint64_t>(value), &added);
        }
        // The number is stored through `known` before the bytes are written. That pointer leads
        // into a table which writeInteger does not touch, so it still holds for the return.
        if (added && (*known = begin()) != noReference)
            writeInteger(value);
        return *known;
    }

    // Reals and dates are not shared: each call writes an object of its own. Both are eight-byte
    // big-endian doubles and differ only in the marker byte.
    Ref real(double value, bool date) {
        const Ref reference = begin();
        if (reference == noReference)
            return reference;
        std::uint64_t bits;
        std::memcpy(&bits, &value, sizeof bits);
        byte(date ? 0x33 : 0x23);
        bigEndian(bits, 8);
        return reference;
    }

    Ref uid(std::uint64_t value) {
        Ref* known = nullptr;
        bool added = true;
        // UIDs count the archive's objects from 0, each of which takes a few bytes of text: a
        // table by value, up to what the text can hold.
        if (value < m_denseUidLimit) {
            // The table grows to twice its size or to the value asked for, but not past the limit.
            // From empty, UID 5 makes 6 entries and UID 6 then makes 12. A text of 1600 bytes has
            // a limit of 116, so a UID in the billions goes to the hash table instead of claiming
            // gigabytes here.
            if (value >= m_denseUids.size())
                m_denseUids.resize(std::min<std::uint64_t>(
                                       m_denseUidLimit,
                                       std::max<std::uint64_t>(value + 1, 2 * m_denseUids.size())),
                                   noReference);
            known = &m_denseUids[value];
            added = *known == noReference;
        } else {
            known = m_uids.find(value, &added);
        }
        if (added && (*known = begin()) != noReference) {
            const unsigned size = bytesFor(value);
            // The low half of a UID's marker holds its byte count less one. UID 300 takes two
            // bytes and is written as 81 01 2C.
            byte(0x80 | (size - 1));
            bigEndian(value, size);
        }
        return *known;
    }

    // A text given as its payload in the binary form: ASCII bytes, or UTF-16 big-endian. Equal
    // texts are written once (keys apart from other strings).
    Ref text(Text kind, const char* payload, std::size_t bytes, bool utf16) {
        TextTable& table = kind == Text::Key ? m_keys : m_strings;
        const unsigned type = utf16 ? 0x6 : 0x5;
        // The marker counts characters of the stored form, not bytes: a UTF-16 payload of two
        // bytes is one unit.
        const std::uint64_t units = utf16 ? bytes / 2 : bytes;
        // The type takes part in the hash because an ASCII text and a UTF-16 text can have the
        // same bytes and still be different texts.
        const auto hash = static_cast<std::uint32_t>(hashBytes(payload, bytes, m_seed ^ type)) |
                          1u; // 0 marks a free cell
        if (2 * (table.count + 1) > table.cells.size())
            growTextTable(table);
        std::size_t at = hash & (table.cells.size() - 1);
        for (; table.cells[at].hash != 0; at = (at + 1) & (table.cells.size() - 1)) {
            const TextSlot& slot = table.cells[at];
            // The table holds only hashes and numbers, so a matching hash is confirmed against the
            // text already written to the output.
            if (slot.hash == hash && textEquals(slot.reference, type, units, payload, bytes))
                return slot.reference;
        }
        const Ref reference = begin();
        if (reference == noReference)
            return reference;
        marker(type, units);
        raw(payload, bytes);
        // The cell is filled only once the object exists; a failed begin() leaves it free. The
        // index is still right here, because writing the object does not change the table.
        table.cells[at] = {hash, reference};
        ++table.count;
        return reference;
    }

    // Room for a data object of `bytes` bytes, to be filled by the caller.
    char* data(std::size_t bytes, Ref* reference) {
        *reference = begin();
        if (*reference == noReference)
            return nullptr;
        marker(0x4, bytes);
        // The length moves on at once, before the caller has filled the room. The pointer must be
        // used before anything else is written, since the next write may move the buffer, and
        // exactly `bytes` bytes must be filled.
        char* at = room(bytes);
        m_length += static_cast<qsizetype>(bytes);
        return at;
    }

    Ref array(const Ref* elements, std::size_t count) {
        const Ref reference = begin();
        if (reference == noReference)
            return reference;
        marker(0xA, count);
        references(elements, count, 1, 0);
        return reference;
    }

    // Keys and values interleaved, as read.
    Ref dictionary(const Ref* entries, std::size_t count) {
        const Ref reference = begin();
        if (reference == noReference)
            return reference;
        marker(0xD, count);
        // The binary form wants the keys together and then the values. Entries k1 v1 k2 v2 with a
        // count of 2 are written as k1 k2 v1 v2 by two passes with a stride of 2.
        references(entries, count, 2, 0);
        references(entries, count, 2, 1);
        return reference;
    }

    QByteArray finish(Ref top) {
        const auto offsetTable = static_cast<std::uint64_t>(m_length);
        // Offsets only grow as objects are appended, so the last one decides the width for the
        // table.
        const unsigned offsetSize = bytesFor(m_offsets.empty() ? 0 : m_offsets.back());
        // 32 bytes are for the trailer: six zero bytes, two width bytes, then the object count,
        // the top object and the table's position in eight bytes each.
        room(m_offsets.size() * offsetSize + 32);
        for (const std::uint32_t offset : m_offsets)
            bigEndian(offset, offsetSize);
        for (int i = 0; i < 6; ++i)
            byte(0);
        byte(offsetSize);
        byte(m_referenceSize);
        bigEndian(m_offsets.size(), 8);
        bigEndian(top, 8);
        bigEndian(offsetTable, 8);
        // Cuts off the unused room, then gives its memory back. The buffer is moved out below,
        // which leaves nothing here for a second call.
        m_out.resize(m_length);
        m_out.squeeze();
        return std::move(m_out);
    }

private:
    // The shared encoders write through byte() and bigEndian().
    template <typename Sink>
    friend void BinaryPropertyListEncoding::writeInteger(Sink& sink, std::int64_t value);
    template <typename Sink>
    friend void BinaryPropertyListEncoding::writeMarker(Sink& sink, unsigned type,
                                                        std::uint64_t count);

    // A hash of 0 marks a free cell. Keeping the hash beside the reference lets the table grow
    // without reading the texts again.
    struct TextSlot {
        std::uint32_t hash = 0;
        Ref reference = noReference;
    };
    struct TextTable {
        std::vector<TextSlot> cells;
        std::size_t count = 0;
    };

    // A new object's number, or none when the binary form could not hold one more.
    Ref begin() {
        // Two limits: the number must fit the reference width chosen at the start, and the
        // position must fit the 32 bits of an offset entry. With one-byte references the limit is
        // 256, which admits 255 objects, numbered 0 to 254.
        if (m_offsets.size() + 1 >= m_maximumObjects || m_length > qsizetype(UINT32_MAX) - 64) {
            m_full = true;
            return noReference;
        }
        // The current end of the output is recorded as the object's start, so the caller has to
        // write the object right after this.
        m_offsets.push_back(static_cast<std::uint32_t>(m_length));
        return static_cast<Ref>(m_offsets.size() - 1);
    }

    // Makes sure that `bytes` more bytes fit and gives their place, without counting them as
    // written. Growing by at least half keeps repeated small writes from copying the buffer each
    // time. Pointers from earlier calls may be stale afterwards.
    char* room(std::size_t bytes) {
        const qsizetype needed = m_length + static_cast<qsizetype>(bytes);
        if (needed > m_out.size())
            m_out.resize(std::max(needed, m_out.size() + m_out.size() / 2));
        return m_out.data() + m_length;
    }
    void byte(unsigned value) {
        *room(1) = static_cast<char>(value);
        ++m_length;
    }
    void raw(const char* bytes, std::size_t size) {
        // An empty element's text has a null pointer, which memcpy does not allow even for a size
        // of 0.
        if (size > 0)
            std::memcpy(room(size), bytes, size);
        m_length += static_cast<qsizetype>(size);
    }
    void bigEndian(std::uint64_t value, unsigned size) {
        char* at = room(size);
        for (unsigned i = 0; i < size; ++i)
            at[i] = static_cast<char>(value >> (8 * (size - 1 - i)));
        m_length += size;
    }
    void writeInteger(std::int64_t value) {
        BinaryPropertyListEncoding::writeInteger(*this, value);
    }
    void marker(unsigned type, std::uint64_t count) {
        BinaryPropertyListEncoding::writeMarker(*this, type, count);
    }
    // References from[first], from[first + stride], ...
    void references(const Ref* from, std::size_t count, std::size_t stride, std::size_t first) {
        // Asks for the room once and fills it directly, as containers can hold many references.
        // Reference 300 in two bytes becomes 01 2C.
        char* at = room(count * m_referenceSize);
        for (std::size_t i = 0; i < count; ++i, at += m_referenceSize) {
            const Ref reference = from[i * stride + first];
            for (unsigned b = 0; b < m_referenceSize; ++b)
                at[b] = static_cast<char>(reference >> (8 * (m_referenceSize - 1 - b)));
        }
        m_length += static_cast<qsizetype>(count * m_referenceSize);
    }

    // Whether text object `reference` is of `type` with the given payload.
    bool textEquals(Ref reference, unsigned type, std::uint64_t units, const char* payload,
                    std::size_t bytes) const {
        const auto* at =
            reinterpret_cast<const unsigned char*>(m_out.constData()) + m_offsets[reference];
        if ((at[0] >> 4) != type)
            return false;
        // Reads back the marker. A low half of 15 means that the count follows as an integer
        // object, whose own low half is the power of two of its size. For 300 ASCII characters the
        // bytes are 5F 11 01 2C: the size is 1 << 1 = 2, the count is 0x012C = 300, and the
        // payload starts three bytes after the 5F.
        std::uint64_t count = at[0] & 0x0F;
        ++at;
        if (count == 0x0F) {
            const unsigned size = 1u << (at[0] & 0x0F);
            count = 0;
            for (unsigned i = 1; i <= size; ++i)
                count = (count << 8) | at[i];
            at += 1 + size;
        }
        return count == units && (bytes == 0 || std::memcmp(at, payload, bytes) == 0);
    }

    static void growTextTable(TextTable& table) {
        std::vector<TextSlot> old(std::max<std::size_t>(64, 2 * table.cells.size()));
        old.swap(table.cells);
        for (const TextSlot& slot : old) {
            if (slot.hash == 0)
                continue;
            // Placed by the stored hash. The cells came from one table, so they hold different
            // texts and the search only looks for a free place.
            std::size_t at = slot.hash & (table.cells.size() - 1);
            while (table.cells[at].hash != 0)
                at = (at + 1) & (table.cells.size() - 1);
            table.cells[at] = slot;
        }
    }

    QByteArray m_out; // written up to m_length; the rest is room
    qsizetype m_length = 0;
    // Where each object starts in the output, by its number; finish() writes these out as the
    // offset table.
    std::vector<std::uint32_t> m_offsets;
    const unsigned m_referenceSize;
    const std::uint64_t m_maximumObjects;
    const std::uint64_t m_denseUidLimit;
    bool m_full = false;
    const std::uint64_t m_seed = QHashSeed::globalSeed();
    TextTable m_keys;
    TextTable m_strings;
    Ref m_booleans[2] = {noReference, noReference};
    // The references of the integers 0 to 255, by value; the constructor fills them with
    // noReference.
    Ref m_smallIntegers[256];
    ValueTable m_integers;
    std::vector<Ref> m_denseUids;
    ValueTable m_uids;
};

// The four characters XML counts as white space. Vertical tab and form feed, which std::isspace
// would take, are not among them.
constexpr bool isSpace(unsigned char c) {
    return c == ' ' || c == '\t' || c == '\n' || c == '\r';
}

// Bytes that stand for themselves in character data: printable ASCII but for the markup
// characters, and tab and line feed (a carriage return is a line end to normalize).
constexpr std::array<bool, 256> plainBytes = [] {
    std::array<bool, 256> plain{};
    // Runs up to 0x7F, which XML allows. Bytes from 0x80 stay false, so that longer UTF-8
    // sequences take the path that checks them.
    for (int c = 0x20; c < 0x80; ++c)
        plain[c] = c != '<' && c != '&';
    plain['\t'] = plain['\n'] = true;
    return plain;
}();

// The characters XML 1.0 allows: surrogates, U+FFFE, U+FFFF and the control characters other than
// tab, line feed and carriage return are left out.
constexpr bool isXmlCharacter(char32_t c) {
    return c == 0x9 || c == 0xA || c == 0xD || (c >= 0x20 && c <= 0xD7FF) ||
           (c >= 0xE000 && c <= 0xFFFD) || (c >= 0x10000 && c <= 0x10FFFF);
}

bool startsWith(const char* at, const char* end, std::string_view prefix) {
    // The length is compared first, so that no byte at or beyond `end` is read.
    return static_cast<std::size_t>(end - at) >= prefix.size() &&
           std::memcmp(at, prefix.data(), prefix.size()) == 0;
}

// What the bytes of the file are, before they are read as UTF-8.
enum class Encoding { Utf8, Utf16LittleEndian, Utf16BigEndian, Latin1 };

// The encoding name of an XML declaration ("<?xml ... ?>", without "?>"): empty when it names
// none, none when the declaration is broken.
std::optional<std::string_view> declaredEncoding(std::string_view declaration) {
    const std::size_t name = declaration.find("encoding");
    if (name == std::string_view::npos)
        return std::string_view();
    std::size_t at = name + 8;
    // Steps over white space and "=" in whatever mix they come. The name ends at the same kind of
    // quote that opened it, so both encoding="UTF-8" and encoding='UTF-8' give UTF-8.
    while (at < declaration.size() && (isSpace(declaration[at]) || declaration[at] == '='))
        ++at;
    if (at >= declaration.size() || (declaration[at] != '"' && declaration[at] != '\''))
        return std::nullopt;
    const std::size_t end = declaration.find(declaration[at], at + 1);
    if (end == std::string_view::npos)
        return std::nullopt;
    return declaration.substr(at + 1, end - at - 1);
}

bool namesOneOf(std::string_view name, std::initializer_list<const char*> names) {
    const QByteArrayView given(name.data(), qsizetype(name.size()));
    return std::any_of(names.begin(), names.end(), [&given](const char* known) {
        return given.compare(known, Qt::CaseInsensitive) == 0;
    });
}

// Whether a declared encoding name is the one the text was found to be in.
bool declaresEncoding(std::string_view name, Encoding encoding) {
    switch (encoding) {
    case Encoding::Utf8:
        return namesOneOf(name, {"UTF-8", "UTF8", "US-ASCII", "ASCII"});
    // The name of either byte order is accepted for both, because the order has already been found
    // from the bytes themselves.
    case Encoding::Utf16LittleEndian:
    case Encoding::Utf16BigEndian:
        return namesOneOf(name, {"UTF-16", "UTF16", "UTF-16LE", "UTF-16BE", "ISO-10646-UCS-2"});
    case Encoding::Latin1:
        return namesOneOf(name,
                          {"ISO-8859-1", "ISO_8859-1", "ISO8859-1", "ISO_8859-1:1987", "LATIN1",
                           "LATIN-1", "L1", "ISO-IR-100", "CP819", "IBM819", "CSISOLATIN1"});
    }
    return false;
}

// The encoding of a file as XML's own rules find it: a UTF-16 byte-order mark or "<?" in
// UTF-16, else an 8-bit text whose declaration may name Latin-1 (which other tools write).
// `skip` is the byte-order mark's length.
Encoding encodingOf(const QByteArray& xml, qsizetype* skip) {
    *skip = 0;
    if (xml.startsWith("\xFF\xFE")) {
        *skip = 2;
        return Encoding::Utf16LittleEndian;
    }
    if (xml.startsWith("\xFE\xFF")) {
        *skip = 2;
        return Encoding::Utf16BigEndian;
    }
    // Without a byte-order mark the zero bytes around "<" and "?" show the order. Nothing is
    // skipped then, as these bytes belong to the text.
    if (xml.startsWith(QByteArrayView("<\0?\0", 4)))
        return Encoding::Utf16LittleEndian;
    if (xml.startsWith(QByteArrayView("\0<\0?", 4)))
        return Encoding::Utf16BigEndian;
    // The character after "<?xml" is checked because a processing instruction such as
    // "<?xml-stylesheet" begins the same way and is no declaration.
    if (!xml.startsWith("<?xml") || xml.size() < 6 || !(isSpace(xml[5]) || xml[5] == '?'))
        return Encoding::Utf8;
    const qsizetype close = xml.indexOf("?>");
    if (close < 0)
        return Encoding::Utf8;
    const std::optional<std::string_view> name =
        declaredEncoding(std::string_view(xml.constData(), std::size_t(close)));
    // Any other name is reported as UTF-8 here; the reader compares the declaration with that and
    // refuses a name that does not fit.
    return name && declaresEncoding(*name, Encoding::Latin1) ? Encoding::Latin1 : Encoding::Utf8;
}

// Writes the code point's bits six at a time behind a lead byte that tells the length. U+00E9
// gives C3 A9: 0xC0 | 3, then 0x80 | 0x29. Surrogates are not caught here, so callers must not
// pass them.
void appendUtf8(QByteArray& out, char32_t code) {
    if (code < 0x80) {
        out.append(char(code));
    } else if (code < 0x800) {
        out.append(char(0xC0 | (code >> 6)));
        out.append(char(0x80 | (code & 0x3F)));
    } else if (code < 0x10000) {
        out.append(char(0xE0 | (code >> 12)));
        out.append(char(0x80 | ((code >> 6) & 0x3F)));
        out.append(char(0x80 | (code & 0x3F)));
    } else {
        out.append(char(0xF0 | (code >> 18)));
        out.append(char(0x80 | ((code >> 12) & 0x3F)));
        out.append(char(0x80 | ((code >> 6) & 0x3F)));
        out.append(char(0x80 | (code & 0x3F)));
    }
}

// The text in UTF-8, from `skip` on; none, with `error`, for UTF-16 with a lone surrogate or an
// odd byte at its end.
std::optional<QByteArray> toUtf8(const QByteArray& xml, Encoding encoding, qsizetype skip,
                                 QString* error) {
    const auto* bytes = reinterpret_cast<const unsigned char*>(xml.constData());
    const auto size = static_cast<std::size_t>(xml.size());
    QByteArray out;
    if (encoding == Encoding::Latin1) {
        out.reserve(xml.size() + xml.size() / 4);
        // A Latin-1 byte is its own code point. Those from 0x80 up take two bytes in UTF-8, for
        // which the reserve above leaves some room.
        for (std::size_t at = std::size_t(skip); at < size; ++at)
            appendUtf8(out, bytes[at]);
        return out;
    }
    const bool little = encoding == Encoding::Utf16LittleEndian;
    const auto unitAt = [bytes, little](std::size_t at) -> char32_t {
        return little ? bytes[at] | (bytes[at + 1] << 8) : (bytes[at] << 8) | bytes[at + 1];
    };
    const auto refuse = [error](std::size_t at, const char* why) {
        *error = QStringLiteral("not a well-formed property list (%1 at byte %2)")
                     .arg(QLatin1String(why))
                     .arg(at);
        return std::nullopt;
    };
    // unitAt reads two bytes at a time, so the loop below relies on an even length.
    if ((size - std::size_t(skip)) % 2 != 0)
        return refuse(size - 1, "UTF-16 text of an odd length");
    out.reserve(xml.size() / 2 + xml.size() / 4);
    for (std::size_t at = std::size_t(skip); at < size; at += 2) {
        char32_t code = unitAt(at);
        // The bound on `at + 3` makes sure that a second unit is there before it is read. D83D
        // DE00 gives 0x10000 + (0x3D << 10) + 0x200 = 0x1F600, and the extra step of two goes with
        // the loop's own.
        if (code >= 0xD800 && code <= 0xDBFF && at + 3 < size && unitAt(at + 2) >= 0xDC00 &&
            unitAt(at + 2) <= 0xDFFF) {
            code = 0x10000 + ((code - 0xD800) << 10) + (unitAt(at + 2) - 0xDC00);
            at += 2;
        } else if (code >= 0xD800 && code <= 0xDFFF) {
            // Reached by a low surrogate that comes first and by a high one without its partner.
            // Neither is a character, and UTF-8 has no form for them.
            return refuse(at, "a lone UTF-16 surrogate");
        }
        appendUtf8(out, code);
    }
    return out;
}

enum class Element {
    Unknown,
    Plist,
    Dict,
    Array,
    Key,
    String,
    Integer,
    Real,
    True,
    False,
    Date,
    Data
};

// Case counts: <Dict> is Unknown, which start() refuses.
Element elementNamed(std::string_view name) {
    static constexpr std::pair<std::string_view, Element> names[] = {
        {"plist", Element::Plist}, {"dict", Element::Dict},     {"array", Element::Array},
        {"key", Element::Key},     {"string", Element::String}, {"integer", Element::Integer},
        {"real", Element::Real},   {"true", Element::True},     {"false", Element::False},
        {"date", Element::Date},   {"data", Element::Data}};
    // Told apart by their first letter and length before any comparison.
    for (const auto& [text, element] : names) {
        if (!name.empty() && name[0] == text[0] && name.size() == text.size() && name == text)
            return element;
    }
    return Element::Unknown;
}

int base64Digit(char16_t c) {
    if (c >= 'A' && c <= 'Z')
        return c - 'A';
    if (c >= 'a' && c <= 'z')
        return c - 'a' + 26;
    if (c >= '0' && c <= '9')
        return c - '0' + 52;
    if (c == '+')
        return 62;
    if (c == '/')
        return 63;
    return -1; // skipped, as padding and line breaks are
}

template <typename Unit> std::size_t base64Size(const Unit* text, std::size_t size) {
    std::size_t digits = 0;
    for (std::size_t i = 0; i < size; ++i)
        digits += base64Digit(static_cast<char16_t>(text[i])) >= 0;
    // Rounds down, which drops the bits left over by a shortened last group. "QUI=" has three
    // digits, 18 bits, and gives two bytes. The same digits must be counted here as decodeBase64
    // uses, because the output gets exactly this much room.
    return digits * 6 / 8;
}

template <typename Unit> void decodeBase64(const Unit* text, std::size_t size, char* out) {
    std::uint32_t bits = 0;
    int count = 0;
    for (std::size_t i = 0; i < size; ++i) {
        const int digit = base64Digit(static_cast<char16_t>(text[i]));
        if (digit < 0)
            continue;
        // `bits` holds the bits not yet written, fewer than eight after each round. Three digits
        // bring the count to 6, then 12 (a byte out, 4 left), then 10 (a byte out, 2 left). The
        // mask removes what has been written, so the value does not outgrow its 32 bits.
        bits = (bits << 6) | static_cast<std::uint32_t>(digit);
        count += 6;
        if (count >= 8) {
            count -= 8;
            *out++ = static_cast<char>(bits >> count);
            bits &= (1u << count) - 1;
        }
    }
}

// Takes a decimal or 0x number with an optional sign and white space around it. None when it is no
// number or lies outside the signed 64-bit range: magnitudes go up to 2^63 - 1, or 2^63 after a
// minus. "-0" counts as non-negative.
std::optional<std::int64_t> integerOf(QByteArrayView text, bool* isNonNegative) {
    text = text.trimmed();
    bool negative = false;
    if (text.startsWith('-') || text.startsWith('+')) {
        negative = text.front() == '-';
        text = text.sliced(1);
    }
    int base = 10;
    if (text.startsWith("0x") || text.startsWith("0X")) {
        base = 16;
        text = text.sliced(2);
    }
    bool ok = false;
    const qulonglong magnitude = text.toULongLong(&ok, base);
    if (!ok)
        return std::nullopt;
    // Past the signed 64-bit range, where other tools read values this reader cannot hold.
    if (magnitude > (qulonglong(1) << 63) - (negative ? 0 : 1))
        return std::nullopt;
    *isNonNegative = !negative || magnitude == 0;
    // Negated as an unsigned value, since 2^63 has no positive signed form: 0 - 2^63 wraps to the
    // bit pattern of the smallest 64-bit integer.
    return negative ? static_cast<std::int64_t>(0 - magnitude)
                    : static_cast<std::int64_t>(magnitude);
}

// A container being read. Its keys and values (interleaved) or elements wait on the reader's
// one stack of references, from `begin` on.
struct Frame {
    bool dictionary = false;
    // The index of this container's first reference on the shared stack. Its contents run from
    // there to the top while it is the innermost one.
    std::size_t begin = 0;
    // Where each key's entry is, once a dictionary is large enough for a linear search to cost.
    std::unique_ptr<std::unordered_map<Ref, std::size_t>> keyAt;
    bool keyWaiting = false; // a key has been read and waits for its value
    // The key's object, put on the stack only together with its value.
    Ref pendingKey = 0;
    // Whether the dictionary so far is one "CF$UID" entry, and its non-negative integer, not
    // written yet: a keyed archive's reference becomes a UID and nothing else.
    bool uidKey = false;
    // While this is set, the stack holds the key and noReference as a placeholder for its value.
    // Either a second key replaces the placeholder or close() drops it.
    bool uidPending = false;
    std::uint64_t uidValue = 0;
};

// The lookup changes from scanning to the map once a dictionary holds this many entries; the map
// is made while the last of them is being placed.
constexpr std::size_t linearSearchEntries = 16;

// Walks the text once. A method that returns false ends the reading, and its callers pass that
// straight up to read(). Nesting is kept in m_stack and not in calls, so a deep document does not
// use up the program's stack. The reader points into the text it was given, which has to outlive
// it, and it serves for one read().
class Reader {
public:
    Reader(const QByteArray& xml, Encoding encoding, int maximumDepth)
        : m_begin(xml.constData()), m_at(m_begin), m_end(m_begin + xml.size()),
          m_encoding(encoding), m_maximumDepth(maximumDepth), m_out(xml.size()) {}

    std::optional<QByteArray> read(QString* error) {
        const bool whole = document();
        if (whole && !m_root)
            fail(QStringLiteral("the property list holds no value"));
        if (!whole && m_error.isEmpty())
            malformed("an unreadable element");
        // The writes of keys, and of an integer that was first held back as a UID, are not checked
        // where they happen. A failure there is caught here at the latest, before any output is
        // handed out.
        if (m_error.isEmpty() && m_out.full())
            fail(QStringLiteral("the property list is too large"));
        if (!m_error.isEmpty()) {
            if (error)
                *error = m_error;
            return std::nullopt;
        }
        return m_out.finish(*m_root);
    }

private:
    // ---- errors

    bool fail(const QString& why) {
        // The first reason is the one nearest the fault, so later ones from outer callers do not
        // replace it. The result is false so that callers can return the call itself.
        if (m_error.isEmpty())
            m_error = why;
        return false;
    }

    bool malformed(const char* why) {
        // The position is counted in the UTF-8 text being read. For a file that was converted from
        // UTF-16 or Latin-1 it can differ from the position in the file.
        return fail(QStringLiteral("not a well-formed property list (%1 at byte %2)")
                        .arg(QLatin1String(why))
                        .arg(m_at - m_begin));
    }

    // ---- markup

    bool document() {
        if (startsWith(m_at, m_end, "\xEF\xBB\xBF"))
            m_at += 3;
        // A declaration is accepted only at the very start, after the byte-order mark if there is
        // one. Further on, instruction() refuses the name.
        if (startsWith(m_at, m_end, "<?xml") && m_at + 5 < m_end &&
            (isSpace(m_at[5]) || m_at[5] == '?') && !declaration())
            return false;
        bool sawRoot = false;
        bool sawDoctype = false;
        for (;;) {
            while (m_at < m_end && isSpace(*m_at))
                ++m_at;
            if (m_at == m_end)
                break;
            if (*m_at != '<')
                return malformed(sawRoot ? "text after the root element"
                                         : "text before the root element");
            // The order of these tests matters: comments and the document type begin with "<!" too
            // and have to be recognized before the general refusal further down.
            if (startsWith(m_at, m_end, "<!--")) {
                if (!comment())
                    return false;
            } else if (startsWith(m_at, m_end, "<?")) {
                if (!instruction())
                    return false;
            } else if (startsWith(m_at, m_end, "<!DOCTYPE")) {
                if (sawRoot || sawDoctype)
                    return malformed("a document type out of place");
                sawDoctype = true;
                if (!doctype())
                    return false;
            } else if (sawRoot) {
                return malformed("markup after the root element");
            } else if (startsWith(m_at, m_end, "<!") || startsWith(m_at, m_end, "</")) {
                return malformed("markup outside the root element");
            } else {
                if (!rootElement())
                    return false;
                sawRoot = true;
            }
        }
        return sawRoot || malformed("no root element");
    }

    // <?xml version="1.0" encoding="UTF-8"?>: the encoding named must be the one the file was
    // found to be in.
    bool declaration() {
        const char* close = find("?>", m_at + 5);
        if (!close)
            return malformed("an unclosed XML declaration");
        const std::optional<std::string_view> encoding =
            declaredEncoding(std::string_view(m_at, static_cast<std::size_t>(close - m_at)));
        if (!encoding)
            return malformed("a broken XML declaration");
        if (!encoding->empty() && !declaresEncoding(*encoding, m_encoding))
            return malformed(m_encoding == Encoding::Utf8
                                 ? "an encoding other than UTF-8, UTF-16 or ISO-8859-1"
                                 : "an encoding other than the file's");
        m_at = close + 2;
        return true;
    }

    const char* find(std::string_view what, const char* from) const {
        // A start beyond the end would make the length negative and, once cast, enormous.
        if (from > m_end)
            return nullptr;
        return static_cast<const char*>(
            memmem(from, static_cast<std::size_t>(m_end - from), what.data(), what.size()));
    }

    bool comment() {
        // The search starts after the four opening characters, so that "<!-->" is not closed by
        // its own dashes.
        const char* close = find("-->", m_at + 4);
        if (!close)
            return malformed("an unclosed comment");
        m_at = close + 3;
        return true;
    }

    bool instruction() {
        const char* close = find("?>", m_at + 2);
        if (!close)
            return malformed("an unclosed processing instruction");
        const char* name = m_at + 2;
        const char* nameEnd = name;
        while (nameEnd < close && !isSpace(*nameEnd))
            ++nameEnd;
        // The whole name is compared, so "xml-stylesheet" passes while "xml" in any case does not.
        if (QByteArrayView(name, nameEnd - name).compare("xml", Qt::CaseInsensitive) == 0)
            return malformed("an XML declaration after the start");
        m_at = close + 2;
        return true;
    }

    // Skipped whole, internal subset included: its entity declarations are not used, so that a
    // document cannot make itself expand.
    bool doctype() {
        // Finds the ">" that ends the document type. Those inside the brackets end the
        // declarations there, and quoted values are jumped over whole, since they may hold
        // brackets or ">" themselves: in <!DOCTYPE plist [<!ENTITY a "x]>">]> only the last ">"
        // counts.
        int brackets = 0;
        for (const char* at = m_at + 9; at < m_end; ++at) {
            switch (*at) {
            case '"':
            case '\'': {
                const char* close = static_cast<const char*>(
                    std::memchr(at + 1, *at, static_cast<std::size_t>(m_end - at - 1)));
                if (!close)
                    return malformed("an unclosed document type");
                at = close;
                break;
            }
            case '<':
                // Comments are jumped over because an apostrophe in one would otherwise open a
                // quoted value.
                if (startsWith(at, m_end, "<!--")) {
                    const char* close = find("-->", at + 4);
                    if (!close)
                        return malformed("an unclosed comment");
                    // Stops on the comment's own ">", which the loop then steps past, so it is not
                    // taken for the end.
                    at = close + 2;
                }
                break;
            case '[':
                ++brackets;
                break;
            case ']':
                --brackets;
                break;
            case '>':
                if (brackets <= 0) {
                    m_at = at + 1;
                    return true;
                }
                break;
            default:
                break;
            }
        }
        return malformed("an unclosed document type");
    }

    // Takes characters up to a delimiter without judging them; the callers compare the result with
    // known names or test it for being empty. The view points into the text.
    std::string_view name() {
        const char* start = m_at;
        while (m_at < m_end && !isSpace(*m_at) && *m_at != '>' && *m_at != '/' && *m_at != '=' &&
               *m_at != '<')
            ++m_at;
        return {start, static_cast<std::size_t>(m_at - start)};
    }

    // After a start tag's name: its attributes, checked and left aside, up to ">" or "/>".
    bool attributes(bool* empty) {
        for (;;) {
            const char* before = m_at;
            while (m_at < m_end && isSpace(*m_at))
                ++m_at;
            if (m_at == m_end)
                return malformed("the text ends inside a tag");
            if (*m_at == '>') {
                ++m_at;
                *empty = false;
                return true;
            }
            if (*m_at == '/') {
                if (m_at + 1 == m_end || m_at[1] != '>')
                    return malformed("a broken tag");
                m_at += 2;
                *empty = true;
                return true;
            }
            // An attribute must be set off by white space: if none was skipped in this round, as
            // between the two in a="1"b="2", the tag is refused.
            if (m_at == before || name().empty())
                return malformed("a broken attribute");
            while (m_at < m_end && isSpace(*m_at))
                ++m_at;
            if (m_at == m_end || *m_at != '=')
                return malformed("an attribute without its value");
            ++m_at;
            while (m_at < m_end && isSpace(*m_at))
                ++m_at;
            if (m_at == m_end || (*m_at != '"' && *m_at != '\''))
                return malformed("an attribute value without quotes");
            const char quote = *m_at++;
            // The value is decoded only to check its characters and references. m_units is mere
            // scratch space here, and the next user clears it again.
            m_units.clear();
            while (m_at < m_end && *m_at != quote) {
                if (*m_at == '<')
                    return malformed("a '<' in an attribute value");
                if (!character())
                    return false;
            }
            if (m_at == m_end)
                return malformed("an unclosed attribute value");
            ++m_at;
        }
    }

    // At "</": the end tag, which must close `expected`.
    bool endTag(std::string_view expected) {
        m_at += 2;
        const char* start = m_at;
        if (name() != expected) {
            // Goes back to the name, so that the position in the message points at the wrong name
            // and not past it.
            m_at = start;
            return malformed("an end tag that closes no open element");
        }
        while (m_at < m_end && isSpace(*m_at))
            ++m_at;
        if (m_at == m_end || *m_at != '>')
            return malformed("a broken end tag");
        ++m_at;
        return true;
    }

    // ---- character data

    // One character of text at m_at other than markup or a reference, appended to m_units.
    bool character() {
        // The caller makes sure that a byte is left. A "<" is refused here like a control
        // character, so callers look for markup before they call.
        const auto c = static_cast<unsigned char>(*m_at);
        if (plainBytes[c]) {
            m_units.push_back(c);
            ++m_at;
            return true;
        }
        if (c == '&')
            return reference();
        // Both CR LF and a CR alone give a single line feed.
        if (c == '\r') {
            // Line ends are read as line feeds.
            m_units.push_back(u'\n');
            ++m_at;
            if (m_at < m_end && *m_at == '\n')
                ++m_at;
            return true;
        }
        if (c < 0x80)
            return malformed("a character that XML text cannot hold");
        return utf8Character();
    }

    bool utf8Character() {
        const auto* at = reinterpret_cast<const unsigned char*>(m_at);
        const auto room = static_cast<std::size_t>(m_end - m_at);
        const unsigned char lead = at[0];
        std::size_t length = 0;
        char32_t code = 0;
        // The second byte's range rules out what the lead byte alone would let through: after E0
        // and F0 forms longer than needed, after ED the surrogates, after F4 code points above
        // 0x10FFFF.
        unsigned char low = 0x80, high = 0xBF; // the range of the second byte
        if (lead >= 0xC2 && lead <= 0xDF) {
            length = 2;
            code = lead & 0x1F;
        } else if (lead >= 0xE0 && lead <= 0xEF) {
            length = 3;
            code = lead & 0x0F;
            if (lead == 0xE0)
                low = 0xA0;
            else if (lead == 0xED)
                high = 0x9F; // no surrogates
        } else if (lead >= 0xF0 && lead <= 0xF4) {
            length = 4;
            code = lead & 0x07;
            if (lead == 0xF0)
                low = 0x90;
            else if (lead == 0xF4)
                high = 0x8F;
        } else {
            return malformed("text that is not UTF-8");
        }
        // The room is tested first, since the second byte may lie beyond the end of the text.
        if (room < length || at[1] < low || at[1] > high)
            return malformed("text that is not UTF-8");
        for (std::size_t i = 1; i < length; ++i) {
            if ((at[i] & 0xC0) != 0x80)
                return malformed("text that is not UTF-8");
            // Each further byte adds six bits. E2 82 AC goes from 0x2 to 0x82 to 0x20AC.
            code = (code << 6) | (at[i] & 0x3F);
        }
        if (!isXmlCharacter(code))
            return malformed("a character that XML text cannot hold");
        append(code);
        m_at += length;
        return true;
    }

    void append(char32_t code) {
        if (code < 0x10000) {
            m_units.push_back(static_cast<char16_t>(code));
        } else {
            // Beyond 16 bits a character becomes a surrogate pair: 0x1F600 gives D83D and DE00.
            m_units.push_back(static_cast<char16_t>(0xD800 + ((code - 0x10000) >> 10)));
            m_units.push_back(static_cast<char16_t>(0xDC00 + ((code - 0x10000) & 0x3FF)));
        }
    }

    // &amp; &lt; &gt; &quot; &apos; &#NN; &#xNN;
    bool reference() {
        const char* start = m_at + 1;
        // The semicolon must be among the 12 characters after "&". That is enough for the longest
        // code point, "#x10FFFF" with its semicolon, and a stray "&" does not start a search
        // through the rest of the text.
        const char* limit = std::min(m_end, start + 12);
        const char* semicolon = start;
        while (semicolon < limit && *semicolon != ';')
            ++semicolon;
        if (semicolon == limit)
            return malformed("a broken entity reference");
        const std::string_view text(start, static_cast<std::size_t>(semicolon - start));
        char32_t code = 0;
        if (text.size() >= 2 && text[0] == '#') {
            const bool hex = text[1] == 'x';
            const std::string_view digits = text.substr(hex ? 2 : 1);
            if (digits.empty())
                return malformed("a broken character reference");
            for (const char digit : digits) {
                int value = -1;
                if (digit >= '0' && digit <= '9')
                    value = digit - '0';
                else if (hex && digit >= 'a' && digit <= 'f')
                    value = digit - 'a' + 10;
                else if (hex && digit >= 'A' && digit <= 'F')
                    value = digit - 'A' + 10;
                if (value < 0)
                    return malformed("a broken character reference");
                code = code * (hex ? 16 : 10) + static_cast<char32_t>(value);
                // Tested after each digit, not at the end: the value before a step is at most
                // 0x10FFFF, so multiplying it by 16 cannot overflow 32 bits.
                if (code > 0x10FFFF)
                    return malformed("a character reference out of range");
            }
            if (!isXmlCharacter(code))
                return malformed("a character reference out of range");
        } else if (text == "amp") {
            code = '&';
        } else if (text == "lt") {
            code = '<';
        } else if (text == "gt") {
            code = '>';
        } else if (text == "quot") {
            code = '"';
        } else if (text == "apos") {
            code = '\'';
        } else {
            // Entities that a document type declares end up here too, as doctype() does not keep
            // them.
            return malformed("an undeclared entity");
        }
        append(code);
        m_at = semicolon + 1;
        return true;
    }

    // The text of a leaf element up to its end tag; comments and processing instructions in it
    // are left out, CDATA sections taken as they are. Plain ASCII text is used where it lies.
    bool leafText(std::string_view element) {
        const char* start = m_at;
        const char* at = start;
        while (at < m_end && plainBytes[static_cast<unsigned char>(*at)])
            ++at;
        // The common case: plain text right up to an end tag needs no copy, and m_text points into
        // the source. Otherwise m_at has not moved yet, and the loop below reads the text again
        // from its start.
        if (at + 1 < m_end && at[0] == '<' && at[1] == '/') {
            m_at = at;
            m_text = {start, static_cast<std::size_t>(at - start)};
            m_textUtf16 = false;
            return endTag(element);
        }
        m_units.clear();
        for (;;) {
            if (m_at == m_end)
                return malformed("the text ends inside an element");
            if (*m_at != '<') {
                if (!character())
                    return false;
                continue;
            }
            if (startsWith(m_at, m_end, "</"))
                break;
            if (startsWith(m_at, m_end, "<!--")) {
                if (!comment())
                    return false;
            } else if (startsWith(m_at, m_end, "<?")) {
                if (!instruction())
                    return false;
            } else if (startsWith(m_at, m_end, "<![CDATA[")) {
                const char* close = find("]]>", m_at + 9);
                if (!close)
                    return malformed("an unclosed CDATA section");
                m_at += 9;
                // In a CDATA section "&" and "<" are ordinary characters, so a&amp;b stays as it
                // is written. The others still go through character(), which checks them and
                // normalizes line ends. The section's end was found beforehand and stops the loop.
                while (m_at < close) {
                    if (*m_at == '&' || *m_at == '<') {
                        m_units.push_back(static_cast<unsigned char>(*m_at++));
                    } else if (!character()) {
                        return false;
                    }
                }
                m_at = close + 3;
            } else {
                return malformed("an element inside a value");
            }
        }
        // A single unit beyond ASCII turns the whole text into UTF-16, because a text object has
        // one form. "é" then becomes the two bytes 00 E9.
        const bool ascii =
            std::all_of(m_units.begin(), m_units.end(), [](char16_t unit) { return unit < 0x80; });
        m_bytes.resize(m_units.size() * (ascii ? 1 : 2));
        char* out = m_bytes.data();
        for (const char16_t unit : m_units) {
            if (!ascii)
                *out++ = static_cast<char>(unit >> 8);
            *out++ = static_cast<char>(unit);
        }
        // This view points into m_bytes and is valid only until the next leaf that has to be
        // decoded.
        m_text = {m_bytes.data(), m_bytes.size()};
        m_textUtf16 = !ascii;
        return endTag(element);
    }

    // Text between the elements of a container, which is left aside once checked.
    bool skipText() {
        while (m_at < m_end && isSpace(*m_at))
            ++m_at;
        m_units.clear();
        while (m_at < m_end && *m_at != '<') {
            if (!character())
                return false;
            // Only the check matters here, so the units are thrown away from time to time and a
            // long stretch of stray text does not fill the memory.
            if (m_units.size() > 4096)
                m_units.clear();
        }
        return m_at < m_end || malformed("the text ends inside an element");
    }

    // The text as a Qt string, for the rare values read through Qt.
    QString textString() const {
        if (!m_textUtf16)
            return QString::fromLatin1(m_text.data(), qsizetype(m_text.size()));
        QString text(qsizetype(m_text.size() / 2), Qt::Uninitialized);
        // The casts to unsigned char keep a byte such as 0xE9 from spreading its sign over the
        // other half of the unit.
        for (qsizetype i = 0; i < text.size(); ++i)
            text[i] = QChar(static_cast<char16_t>((static_cast<unsigned char>(m_text[2 * i]) << 8) |
                                                  static_cast<unsigned char>(m_text[2 * i + 1])));
        return text;
    }

    // ---- elements

    bool rootElement() {
        // Counts the elements that have been opened and not closed: <plist> and containers. Leaves
        // are read whole by tag() and do not show up, so a root that is a single <string> is
        // finished after one round.
        int open = 0;
        for (;;) {
            if (!tag(&open))
                return false;
            if (open == 0)
                return true;
            if (!skipText())
                return false;
        }
    }

    // The markup at m_at, inside the root element or starting it; `open` counts open elements.
    bool tag(int* open) {
        const char second = m_at + 1 < m_end ? m_at[1] : '\0';
        if (second == '/') {
            // With no container open, only <plist> can still be waiting for its end tag. This is
            // noted before close() takes the container off the stack.
            const bool closesContainer = !m_stack.empty();
            if (!endTag(!closesContainer ? "plist" : m_stack.back().dictionary ? "dict" : "array"))
                return false;
            --*open;
            return !closesContainer || close();
        }
        if (second == '!') {
            if (startsWith(m_at, m_end, "<!--"))
                return comment();
            if (!startsWith(m_at, m_end, "<![CDATA["))
                return malformed("a declaration inside an element");
            const char* close = find("]]>", m_at + 9);
            if (!close)
                return malformed("an unclosed CDATA section");
            // A CDATA section between elements holds no value, so its characters are passed over
            // unread.
            m_at = close + 3;
            return true;
        }
        if (second == '?')
            return instruction();
        ++m_at;
        const std::string_view tagName = name();
        if (tagName.empty())
            return malformed("a tag without a name");
        bool empty = false;
        if (!attributes(&empty))
            return false;
        return start(tagName, empty, open);
    }

    bool start(std::string_view tagName, bool empty, int* open) {
        const Element element = elementNamed(tagName);
        switch (element) {
        case Element::Unknown:
            return fail(QStringLiteral("an element <%1> that property lists do not have")
                            .arg(QString::fromUtf8(tagName.data(), qsizetype(tagName.size()))));
        case Element::Plist:
            // <plist> may come once and only as the outermost element.
            if (m_sawPlist || !m_stack.empty() || m_root)
                return fail(QStringLiteral("a property list inside a property list"));
            m_sawPlist = true;
            if (!empty)
                ++*open;
            return true;
        case Element::Dict:
        case Element::Array: {
            // Only containers count here, <plist> and leaves do not: with a limit of 64 the 65th
            // container inside the others is refused.
            if (static_cast<int>(m_stack.size()) >= m_maximumDepth)
                return fail(QStringLiteral("the property list nests too deep"));
            // value() would find this out as well, but only once the container has been read to
            // its end.
            if (!m_stack.empty() && m_stack.back().dictionary && !m_stack.back().keyWaiting)
                return fail(QStringLiteral("a dictionary value without its key"));
            Frame& frame = m_stack.emplace_back();
            frame.dictionary = element == Element::Dict;
            frame.begin = m_references.size();
            // An element such as <dict/> is complete at once. It is not counted in `open`, since
            // no end tag follows.
            if (empty)
                return close();
            ++*open;
            return true;
        }
        default:
            break;
        }
        if (empty) {
            // <string/> and <string></string> both give an empty text.
            m_text = {};
            m_textUtf16 = false;
        } else if (!leafText(tagName)) {
            return false;
        }
        return leaf(element);
    }

    bool leaf(Element element) {
        const auto* text = m_text.data();
        const std::size_t size = m_text.size();
        switch (element) {
        case Element::Key: {
            if (m_stack.empty() || !m_stack.back().dictionary || m_stack.back().keyWaiting)
                return fail(QStringLiteral("a key outside a dictionary's keys"));
            Frame& frame = m_stack.back();
            if (frame.uidPending) {
                // A second entry: the first one's integer is a value like any other.
                m_references[frame.begin + 1] = m_out.integer(std::int64_t(frame.uidValue));
                frame.uidPending = false;
            }
            frame.keyWaiting = true;
            const bool uidKey = !m_textUtf16 && m_text == std::string_view("CF$UID");
            // The key of every reference in a keyed archive: looked up once.
            if (!uidKey || m_uidKey == noReference)
                frame.pendingKey = m_out.text(BinaryStream::Text::Key, text, size, m_textUtf16);
            if (uidKey) {
                if (m_uidKey == noReference)
                    m_uidKey = frame.pendingKey;
                frame.pendingKey = m_uidKey;
            }
            // Only the first key of a dictionary can begin a reference: in one that already holds
            // an entry, "CF$UID" is a key like any other.
            frame.uidKey = uidKey && m_references.size() == frame.begin;
            return true;
        }
        case Element::String:
            return value(m_out.text(BinaryStream::Text::String, text, size, m_textUtf16));
        case Element::Integer: {
            bool nonNegative = false;
            const std::optional<std::int64_t> number =
                m_textUtf16 ? integerOf(textString().trimmed().toLatin1(), &nonNegative)
                            : integerOf(QByteArrayView(text, qsizetype(size)), &nonNegative);
            if (!number)
                return fail(QStringLiteral("an integer that is none"));
            if (nonNegative && !m_stack.empty()) {
                Frame& frame = m_stack.back();
                // The integer is held back rather than written. For a dictionary of CF$UID and 7
                // nothing is known until the next tag: an end tag makes close() write UID 7, while
                // another key makes the 7 an ordinary integer. Negative numbers do not come this
                // way.
                if (frame.uidKey && frame.keyWaiting && m_references.size() == frame.begin) {
                    frame.uidPending = true;
                    frame.uidValue = static_cast<std::uint64_t>(*number);
                    frame.keyWaiting = false;
                    m_references.push_back(frame.pendingKey);
                    m_references.push_back(noReference);
                    return true;
                }
            }
            return value(m_out.integer(*number));
        }
        case Element::Real: {
            bool ok = false;
            const double number =
                m_textUtf16 ? textString().trimmed().toDouble(&ok)
                            : QByteArrayView(text, qsizetype(size)).trimmed().toDouble(&ok);
            if (!ok)
                return fail(QStringLiteral("a real number that is none"));
            return value(m_out.real(number, false));
        }
        case Element::True:
        case Element::False:
            return value(m_out.boolean(element == Element::True));
        case Element::Date: {
            const QDateTime date = QDateTime::fromString(textString().trimmed(), Qt::ISODate);
            if (!date.isValid())
                return fail(QStringLiteral("a date that is none"));
            // Dates are stored as seconds since 2001-01-01 UTC: 2001-01-02T00:00:00Z becomes
            // 86400.
            return value(m_out.real(PropertyList::secondsSinceReferenceDate(date), true));
        }
        case Element::Data: {
            Ref reference = noReference;
            if (m_textUtf16) {
                // The bytes are joined into units again, because half of a character could pass
                // for a digit: U+4142 would read as "A" and "B". As a unit it is no digit and is
                // skipped.
                std::vector<char16_t> units(size / 2);
                for (std::size_t i = 0; i < units.size(); ++i)
                    units[i] =
                        static_cast<char16_t>((static_cast<unsigned char>(text[2 * i]) << 8) |
                                              static_cast<unsigned char>(text[2 * i + 1]));
                char* out = m_out.data(base64Size(units.data(), units.size()), &reference);
                if (out)
                    decodeBase64(units.data(), units.size(), out);
            } else {
                // The size is counted first, so the bytes can be decoded straight into the output.
                // A null pointer means that the object could not be written; the reference is then
                // noReference, which value() refuses.
                char* out = m_out.data(base64Size(text, size), &reference);
                if (out)
                    decodeBase64(text, size, out);
            }
            return value(reference);
        }
        default:
            return false;
        }
    }

    bool close() {
        Frame& frame = m_stack.back();
        if (frame.dictionary && frame.keyWaiting)
            return fail(QStringLiteral("a dictionary key without its value"));
        const std::size_t count = m_references.size() - frame.begin;
        // Points into the stack of references, which the calls below leave alone; the pointer is
        // of no use after the resize.
        const Ref* references = m_references.data() + frame.begin;
        Ref reference;
        // The held-back integer takes the place of the whole dictionary. Its key and the
        // placeholder are dropped with the rest of the contents.
        if (frame.uidPending)
            reference = m_out.uid(frame.uidValue);
        else if (frame.dictionary)
            reference = m_out.dictionary(references, count / 2);
        else
            reference = m_out.array(references, count);
        // The contents and the frame must go before value() runs, as it files the new object under
        // whatever container is innermost then. `frame` refers to nothing after the pop.
        m_references.resize(frame.begin);
        m_stack.pop_back();
        return value(reference);
    }

    bool value(Ref reference) {
        if (reference == noReference)
            return fail(QStringLiteral("the property list is too large"));
        // Outside any container a value is the root. A second one can turn up when <plist> holds
        // several values, and is refused.
        if (m_stack.empty()) {
            if (m_root)
                return fail(QStringLiteral("the property list holds more than one value"));
            m_root = reference;
            return true;
        }
        Frame& frame = m_stack.back();
        if (!frame.dictionary) {
            m_references.push_back(reference);
            return true;
        }
        if (!frame.keyWaiting)
            return fail(QStringLiteral("a dictionary value without its key"));
        frame.keyWaiting = false;
        // The last value of a key given twice wins.
        const std::size_t size = m_references.size() - frame.begin;
        // An offset equal to `size` means that the key is new. Keys can be compared by number
        // because the stream writes equal keys once.
        std::size_t at = size;
        if (size / 2 < linearSearchEntries) {
            for (std::size_t entry = 0; entry < size; entry += 2) {
                if (m_references[frame.begin + entry] == frame.pendingKey)
                    at = entry;
            }
            // With 15 entries present, the map is made for the lookups to come. If the key at hand
            // is new it becomes the sixteenth and is added below; from then on the map answers
            // instead of the scan.
            if (size / 2 + 1 == linearSearchEntries) {
                frame.keyAt = std::make_unique<std::unordered_map<Ref, std::size_t>>();
                for (std::size_t entry = 0; entry < size; entry += 2)
                    frame.keyAt->emplace(m_references[frame.begin + entry], entry);
            }
        } else {
            const auto [found, added] = frame.keyAt->try_emplace(frame.pendingKey, at);
            if (!added)
                at = found->second;
        }
        if (at < size) {
            // Only the reference changes. The earlier value's object is already in the output and
            // stays there.
            m_references[frame.begin + at + 1] = reference;
            return true;
        }
        // Keeps a map made just above in step with the stack. Where the lookup has already added
        // the key, this does nothing.
        if (frame.keyAt)
            frame.keyAt->try_emplace(frame.pendingKey, at);
        m_references.push_back(frame.pendingKey);
        m_references.push_back(reference);
        return true;
    }

    // Stays declared ahead of the cursor and the end, which the constructor sets from it: members
    // are initialized in the order of their declaration.
    const char* m_begin;
    const char* m_at;
    const char* m_end;
    Encoding m_encoding; // what the file was in before it became this UTF-8 text
    int m_maximumDepth;
    BinaryStream m_out;
    // The open containers, outermost first; empty while only <plist>, or nothing, is open.
    std::vector<Frame> m_stack;
    std::vector<Ref> m_references; // the open containers' contents, innermost last
    std::optional<Ref> m_root;
    Ref m_uidKey = noReference; // the key "CF$UID", once written
    bool m_sawPlist = false;
    // The last leaf's text in the binary form's payload: ASCII bytes, or UTF-16 big-endian.
    std::string_view m_text;
    bool m_textUtf16 = false;
    std::vector<char16_t> m_units; // decoded text
    std::vector<char> m_bytes;     // its payload, when it is not used where it lies
    QString m_error;
};

} // namespace

std::optional<QByteArray> toBinary(const QByteArray& xml, int maximumDepth, QString* error) {
    qsizetype skip = 0;
    const Encoding encoding = encodingOf(xml, &skip);
    // A UTF-8 byte-order mark is not counted in `skip`; the reader steps over it itself.
    if (encoding == Encoding::Utf8)
        return Reader(xml, encoding, maximumDepth).read(error);
    QString why;
    const std::optional<QByteArray> utf8 = toUtf8(xml, encoding, skip, &why);
    if (!utf8) {
        if (error)
            *error = why;
        return std::nullopt;
    }
    // The original encoding is still passed on, so that a declaration naming UTF-16 or Latin-1 is
    // accepted although the text is UTF-8 by now. The converted text lives until read() has
    // returned.
    return Reader(*utf8, encoding, maximumDepth).read(error);
}

} // namespace XmlPropertyList
