/*
 * Parses a binary property list held in one byte buffer, where objects name each other by index
 * into an offset table. open() must succeed first: it reads the trailer and fixes the sizes and
 * limits the other methods rely on. A reference then goes through object(), which finds the
 * offset, checks that the payload fits and returns a small descriptor. The accessors read the
 * payload from that descriptor without checking its bounds again, so they need one that came from
 * object() of the same reader. checkTree() uses the same calls to walk the whole graph with a
 * stack of its own instead of recursion.
 */
#include "storage/BinaryPropertyList.h"

#include <algorithm>
#include <cstring>
#include <vector>

namespace {

constexpr std::uint64_t headerSize = 8;
constexpr std::uint64_t trailerSize = 32;

// Takes bits that readUnsigned() has already put in the machine's order, so only the type changes
// here: 0x3FF0000000000000 becomes 1.0. The copy through memcpy avoids reading an integer through
// a pointer to double, which the language does not define.
double bigEndianDouble(std::uint64_t bits) {
    double value;
    std::memcpy(&value, &bits, sizeof value);
    return value;
}

float bigEndianFloat(std::uint32_t bits) {
    float value;
    std::memcpy(&value, &bits, sizeof value);
    return value;
}

} // namespace

// The steps depend on each other: the size test makes the trailer readable, the trailer gives the
// field sizes, and the table test uses both.
bool BinaryPropertyList::open(const QByteArray& data, QString* error) {
    auto refuse = [error](const char* why) {
        if (error)
            *error = QString::fromLatin1(why);
        return false;
    };
    const auto size = static_cast<std::uint64_t>(data.size());
    // The smallest accepted input is 41 bytes: header, trailer and one byte between them. The size
    // is tested first, so the comparison never reads past short data. Only seven characters are
    // compared, so the last version digit may be anything.
    if (size < headerSize + trailerSize + 1 || std::memcmp(data.constData(), "bplist0", 7) != 0)
        return refuse("not a binary property list");
    // m_bytes points into m_data's buffer, so this member has to hold the bytes for as long as the
    // reader is used. The pointer is taken from m_data and through constData(), which does not
    // detach.
    m_data = data;
    m_bytes = reinterpret_cast<const unsigned char*>(m_data.constData());
    m_limit = size - trailerSize;
    const unsigned char* trailer = m_bytes + m_limit;
    m_offsetSize = trailer[6];
    m_referenceSize = trailer[7];
    // Both sizes are divisors or factors in later bounds checks, so zero must be refused here.
    // More than 8 bytes would not fit the 64-bit result of readUnsigned().
    if (m_offsetSize < 1 || m_offsetSize > 8 || m_referenceSize < 1 || m_referenceSize > 8)
        return refuse("the binary property list has a broken trailer");
    m_objectCount = readUnsigned(m_limit + 8, 8);
    m_topObject = readUnsigned(m_limit + 16, 8);
    m_offsetTable = readUnsigned(m_limit + 24, 8);
    // Dividing the space instead of multiplying the count keeps a huge count from overflowing.
    // With the table at 100, the trailer at 120 and 2-byte offsets, at most 10 objects pass. The
    // subtraction cannot wrap, because a table beyond the limit is refused first. After this, each
    // table entry that object() reads lies before the trailer.
    if (m_offsetTable < headerSize || m_offsetTable > m_limit || m_objectCount == 0 ||
        m_objectCount > (m_limit - m_offsetTable) / m_offsetSize || m_topObject >= m_objectCount)
        return refuse("the binary property list has a broken offset table");
    if (object(m_topObject).kind == Kind::Invalid)
        return refuse("the binary property list has a broken top object");
    return true;
}

// Puts together a big-endian number, so the bytes 01 02 give 258. It checks no bounds: the caller
// must have made sure that `size` bytes exist at `at`.
std::uint64_t BinaryPropertyList::readUnsigned(std::uint64_t at, unsigned size) const {
    std::uint64_t value = 0;
    for (unsigned i = 0; i < size; ++i)
        value = (value << 8) | m_bytes[at + i];
    return value;
}

// Turns a target outside the object table into invalidReference, so that callers have one value to
// test. Passing that value on to object() gives an Invalid object.
std::uint64_t BinaryPropertyList::reference(std::uint64_t at) const {
    const std::uint64_t target = readUnsigned(at, m_referenceSize);
    return target < m_objectCount ? target : invalidReference;
}

// The result starts as Invalid and its kind is set only after the checks for its type have passed,
// so each early return reports a broken object. Elements of a container are not looked at here;
// only the space for their references is.
BinaryPropertyList::Object BinaryPropertyList::object(std::uint64_t reference) const {
    Object result;
    if (reference >= m_objectCount)
        return result;
    const std::uint64_t offset =
        readUnsigned(m_offsetTable + reference * m_offsetSize, m_offsetSize);
    // An offset must lie after the header and before the trailer. This also keeps `room`, the
    // number of bytes after the marker, from wrapping below zero.
    if (offset < headerSize || offset >= m_limit)
        return result;
    const std::uint8_t marker = m_bytes[offset];
    const std::uint8_t type = marker >> 4;
    const std::uint8_t info = marker & 0x0F;
    std::uint64_t at = offset + 1;
    const std::uint64_t room = m_limit - at;
    result.info = info;

    // The element count of the variable-length kinds: in the marker, or in an integer after it.
    auto count = [&](std::uint64_t* value) {
        // A low nibble of 15 means that an integer object with the real count follows. The bytes
        // 5F 10 14 begin an ASCII string of 20 characters: 10 announces a one-byte integer and 14
        // is its value. `at` then moves two bytes on to the text, so count() must run before
        // fits() and before the start is stored.
        if (info != 0x0F) {
            *value = info;
            return true;
        }
        if (at >= m_limit || (m_bytes[at] >> 4) != 0x1)
            return false;
        const unsigned size = 1u << (m_bytes[at] & 0x0F);
        if (size > 8 || at + 1 + size > m_limit)
            return false;
        *value = readUnsigned(at + 1, size);
        at += 1 + size;
        return true;
    };
    // Divides the remaining space, as a count read from the data can be near 2^64 and would
    // overflow when multiplied.
    auto fits = [&](std::uint64_t units, std::uint64_t unitSize) {
        return at <= m_limit && units <= (m_limit - at) / unitSize;
    };

    switch (type) {
    case 0x0:
        // Null and the two booleans have no payload. The boolean's value stays in `info`, where
        // booleanValue() finds it. Other values of the nibble stay Invalid.
        if (info == 0x0) {
            result.kind = Kind::Null;
        } else if (info == 0x8 || info == 0x9) {
            result.kind = Kind::Boolean;
        }
        return result;
    case 0x1: {
        const unsigned size = 1u << std::min<unsigned>(info, 7);
        if (info > 4 || size > room)
            return result;
        // 16 bytes are a signed 128-bit value: only those within 64 bits are read, as values
        // beyond them cannot be held.
        if (size == 16) {
            // The upper half must be the sign extension of the lower: all ones when the lower
            // half's top bit is set, otherwise zero. So -1 passes, while 2^63 has a zero upper
            // half with that bit set and is refused.
            const std::uint64_t high = readUnsigned(at, 8);
            const bool negative = readUnsigned(at + 8, 8) >> 63;
            if (high != (negative ? UINT64_MAX : 0))
                return result;
        }
        result.kind = Kind::Integer;
        result.start = at;
        result.count = size;
        return result;
    }
    case 0x2: {
        // The nibble is a power of two: 2 gives a 4-byte float and 3 an 8-byte double.
        if ((info != 2 && info != 3) || (1u << info) > room)
            return result;
        result.kind = Kind::Real;
        result.start = at;
        result.count = 1u << info;
        return result;
    }
    case 0x3:
        if (info != 3 || room < 8)
            return result;
        result.kind = Kind::Date;
        result.start = at;
        result.count = 8;
        return result;
    case 0x4:
    case 0x5:
    case 0x6: {
        std::uint64_t units = 0;
        // For UTF-16 the count is in 16-bit units, so each needs two bytes; data and ASCII need
        // one.
        if (!count(&units) || !fits(units, type == 0x6 ? 2 : 1))
            return result;
        result.kind = type == 0x4 ? Kind::Data : Kind::String;
        result.utf16 = type == 0x6;
        result.start = at;
        result.count = units;
        return result;
    }
    case 0x8:
        // The nibble holds the UID's length less one, so 0x81 is followed by two bytes.
        if (info + 1u > room)
            return result;
        result.kind = Kind::Uid;
        result.start = at;
        result.count = info + 1u;
        return result;
    case 0xA:
    case 0xC:
    case 0xD: {
        std::uint64_t units = 0;
        // A dictionary's count is its number of entries, and each needs two references, one for
        // the key and one for the value.
        if (!count(&units) || !fits(units, (type == 0xD ? 2 : 1) * m_referenceSize))
            return result;
        result.kind = type == 0xA ? Kind::Array : type == 0xC ? Kind::Set : Kind::Dictionary;
        result.start = at;
        result.count = units;
        return result;
    }
    default:
        return result;
    }
}

std::uint64_t BinaryPropertyList::element(const Object& container, std::uint64_t index) const {
    if ((container.kind != Kind::Array && container.kind != Kind::Set) || index >= container.count)
        return invalidReference;
    return reference(container.start + index * m_referenceSize);
}

std::uint64_t BinaryPropertyList::key(const Object& dictionary, std::uint64_t index) const {
    if (dictionary.kind != Kind::Dictionary || index >= dictionary.count)
        return invalidReference;
    return reference(dictionary.start + index * m_referenceSize);
}

// The keys' references all come before the values'. With three entries and one-byte references,
// value 1 is at start + 4.
std::uint64_t BinaryPropertyList::value(const Object& dictionary, std::uint64_t index) const {
    if (dictionary.kind != Kind::Dictionary || index >= dictionary.count)
        return invalidReference;
    return reference(dictionary.start + (dictionary.count + index) * m_referenceSize);
}

std::uint64_t BinaryPropertyList::valueForKey(const Object& dictionary,
                                              std::string_view wanted) const {
    if (dictionary.kind != Kind::Dictionary)
        return invalidReference;
    // A linear search in stored order, so the first of several equal keys wins. A key with a
    // broken reference reads as an Invalid object, matches nothing and is passed over.
    for (std::uint64_t index = 0; index < dictionary.count; ++index) {
        if (stringEquals(object(key(dictionary, index)), wanted))
            return value(dictionary, index);
    }
    return invalidReference;
}

// Gives 0 for an object of another kind, so a caller that must tell this from a stored zero has to
// look at the kind first.
std::int64_t BinaryPropertyList::integerValue(const Object& object) const {
    if (object.kind != Kind::Integer)
        return 0;
    // 16-byte integers are within 64 bits (checked when read).
    if (object.count == 16)
        return static_cast<std::int64_t>(readUnsigned(object.start + 8, 8));
    // One byte FF gives 255, while eight bytes FF give -1.
    const std::uint64_t value = readUnsigned(object.start, static_cast<unsigned>(object.count));
    return static_cast<std::int64_t>(value); // 8 bytes are signed, shorter ones unsigned
}

double BinaryPropertyList::realValue(const Object& object) const {
    if (object.kind == Kind::Date || (object.kind == Kind::Real && object.count == 8))
        return bigEndianDouble(readUnsigned(object.start, 8));
    if (object.kind == Kind::Real && object.count == 4)
        return bigEndianFloat(static_cast<std::uint32_t>(readUnsigned(object.start, 4)));
    return 0;
}

std::uint64_t BinaryPropertyList::uidValue(const Object& object) const {
    return object.kind == Kind::Uid
               ? readUnsigned(object.start, static_cast<unsigned>(object.count))
               : invalidReference;
}

QString BinaryPropertyList::stringValue(const Object& object) const {
    if (object.kind != Kind::String)
        return QString();
    const char* text = reinterpret_cast<const char*>(m_bytes + object.start);
    // Latin-1 turns each byte into one character, so the length stays equal to the count even if a
    // byte is above 0x7F.
    if (!object.utf16)
        return QString::fromLatin1(text, static_cast<qsizetype>(object.count));
    QString result(static_cast<qsizetype>(object.count), Qt::Uninitialized);
    char16_t* out = reinterpret_cast<char16_t*>(result.data());
    // Copies 16-bit units one by one, so a surrogate pair stays two units and the count needs no
    // adjusting.
    for (std::uint64_t i = 0; i < object.count; ++i)
        out[i] = static_cast<char16_t>(readUnsigned(object.start + 2 * i, 2));
    return result;
}

// Compares in place, so that a key lookup makes no QString for each key it passes.
bool BinaryPropertyList::stringEquals(const Object& object, std::string_view ascii) const {
    if (object.kind != Kind::String || object.count != ascii.size())
        return false;
    if (!object.utf16)
        return std::memcmp(m_bytes + object.start, ascii.data(), ascii.size()) == 0;
    for (std::uint64_t i = 0; i < object.count; ++i) {
        // The cast stops a negative char from being sign-extended before the comparison.
        if (readUnsigned(object.start + 2 * i, 2) != static_cast<unsigned char>(ascii[i]))
            return false;
    }
    return true;
}

// A depth-first walk in which each object is expanded once and its size remembered. An array
// holding B twice, where B holds one string twice, has three objects but expands to 1 + 3 + 3 = 7
// nodes.
bool BinaryPropertyList::checkTree(int maximumDepth, std::uint64_t maximumNodes,
                                   QString* error) const {
    auto refuse = [error](const char* why) {
        if (error)
            *error = QString::fromLatin1(why);
        return false;
    };
    enum : std::uint8_t { Unvisited, Open, Done };
    std::vector<std::uint8_t> state(m_objectCount, Unvisited);
    std::vector<std::uint64_t> expanded(m_objectCount, 0);
    // libplist turns a string read as a key into a key in place: one object may not be both.
    enum : std::uint8_t { AsKey = 1, AsValue = 2 };
    std::vector<std::uint8_t> roles(m_objectCount, 0);
    // The top object counts as a value although nothing refers to it, so it cannot serve as a key
    // further down.
    roles[m_topObject] = AsValue;
    struct Frame {
        std::uint64_t reference;
        Object object;
        std::uint64_t next; // the next child to look at
        std::uint64_t size; // this object's expanded size so far
    };
    std::vector<Frame> stack;
    const auto childCount = [](const Object& object) {
        return object.kind == Kind::Dictionary                            ? 2 * object.count
               : (object.kind == Kind::Array || object.kind == Kind::Set) ? object.count
                                                                          : 0;
    };
    // Marks the object as being on the current path and pushes it with size 1, for itself. Pushing
    // may move the stack's storage and leave references to frames dangling.
    const auto enter = [&](std::uint64_t reference) {
        const Object object = this->object(reference);
        if (object.kind == Kind::Invalid)
            return false;
        state[reference] = Open;
        stack.push_back(Frame{reference, object, 0, 1});
        return true;
    };
    if (!enter(m_topObject))
        return refuse("the binary property list has a broken object");
    while (!stack.empty()) {
        Frame& frame = stack.back();
        if (frame.next == childCount(frame.object)) {
            state[frame.reference] = Done;
            expanded[frame.reference] = frame.size;
            // Copied before the pop, which destroys the frame it is read from.
            const std::uint64_t size = frame.size;
            stack.pop_back();
            if (!stack.empty()) {
                // Adds the finished child to its parent. The cap at one past the limit is enough
                // to fail the next test and keeps the sum small.
                stack.back().size = std::min(stack.back().size + size, maximumNodes + 1);
                if (stack.back().size > maximumNodes)
                    return refuse("the binary property list expands too far");
            }
            continue;
        }
        const std::uint64_t index = frame.next++;
        std::uint64_t child;
        if (frame.object.kind == Kind::Dictionary) {
            // Children are numbered with the keys first: with three entries, 0 to 2 are keys and 3
            // to 5 are values.
            const bool isKey = index < frame.object.count;
            child =
                isKey ? key(frame.object, index) : value(frame.object, index - frame.object.count);
            // A key containing a NUL character is refused too, with the same message.
            if (isKey && (child == invalidReference || object(child).kind != Kind::String ||
                          stringValue(object(child)).contains(QChar(0))))
                return refuse("a dictionary key of the binary property list is no string");
        } else {
            child = element(frame.object, index);
        }
        if (child == invalidReference)
            return refuse("the binary property list has a broken reference");
        const bool asKey = frame.object.kind == Kind::Dictionary && index < frame.object.count;
        // Recorded for each reference, before the visited state is looked at, so that a shared
        // object already walked is still caught in its second role. A dictionary using one string
        // object as both key and value is refused.
        roles[child] |= asKey ? AsKey : AsValue;
        if (roles[child] == (AsKey | AsValue))
            return refuse("an object of the binary property list is both a key and a value");
        // An open object is an ancestor on the current path, or the container itself, so meeting
        // it again is a cycle. A finished one is merely shared.
        if (state[child] == Open)
            return refuse("the binary property list contains itself");
        // The remembered size stands in for a second walk, which keeps heavily shared data from
        // taking exponential time.
        if (state[child] == Done) {
            frame.size = std::min(frame.size + expanded[child], maximumNodes + 1);
            if (frame.size > maximumNodes)
                return refuse("the binary property list expands too far");
        } else {
            // `frame` may move once a child is pushed; it is not used after this.
            if (stack.size() >= static_cast<size_t>(maximumDepth))
                return refuse("the binary property list nests too deep");
            if (!enter(child))
                return refuse("the binary property list has a broken object");
        }
    }
    return true;
}
