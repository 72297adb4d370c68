#pragma once

#include <QByteArray>
#include <QString>

#include <cstdint>
#include <string_view>

// Reads the binary property-list form in place, object by object, without building a tree:
// the keyed archive's reader visits only what it needs. Every offset, count and reference is
// checked against the data; a bad one gives an Invalid object, never a read outside the data.
class BinaryPropertyList {
public:
    static constexpr std::uint64_t invalidReference = UINT64_MAX;

    enum class Kind {
        Invalid,
        Null,
        Boolean,
        Integer,
        Real,
        Date,
        Data,
        String,
        Uid,
        Array,
        Set,
        Dictionary
    };

    struct Object {
        Kind kind = Kind::Invalid;
        std::uint64_t count = 0; // elements, entries, characters or bytes
        std::uint64_t start = 0; // where the payload begins
        std::uint8_t info = 0;   // the marker's low nibble
        bool utf16 = false;      // a string in UTF-16 rather than ASCII
    };

    // False, with `error`, when the data is no well-formed binary property list (header, trailer
    // and offset table; objects are checked as they are read).
    bool open(const QByteArray& data, QString* error = nullptr);

    // Walks everything reachable from the top object: false, with `error`, on a broken object or
    // reference, a dictionary key that is no string, a cycle, nesting deeper than `maximumDepth`,
    // or a tree that would expand (shared objects counted each time) to more than `maximumNodes`.
    bool checkTree(int maximumDepth, std::uint64_t maximumNodes, QString* error = nullptr) const;

    std::uint64_t objectCount() const { return m_objectCount; }
    std::uint64_t topObject() const { return m_topObject; }

    Object object(std::uint64_t reference) const;

    // Element `index` of an array or set, key `index` or value `index` of a dictionary.
    std::uint64_t element(const Object& container, std::uint64_t index) const;
    std::uint64_t key(const Object& dictionary, std::uint64_t index) const;
    std::uint64_t value(const Object& dictionary, std::uint64_t index) const;
    // The value under a key; invalidReference when missing.
    std::uint64_t valueForKey(const Object& dictionary, std::string_view key) const;

    bool booleanValue(const Object& object) const { return object.info == 0x9; }
    std::int64_t integerValue(const Object& object) const;
    double realValue(const Object& object) const; // reals and dates
    std::uint64_t uidValue(const Object& object) const;
    QString stringValue(const Object& object) const;
    bool stringEquals(const Object& object, std::string_view ascii) const;

private:
    std::uint64_t readUnsigned(std::uint64_t at, unsigned size) const;
    std::uint64_t reference(std::uint64_t at) const;

    QByteArray m_data;
    const unsigned char* m_bytes = nullptr;
    std::uint64_t m_limit = 0; // objects end before the trailer
    unsigned m_offsetSize = 0;
    unsigned m_referenceSize = 0;
    std::uint64_t m_objectCount = 0;
    std::uint64_t m_topObject = 0;
    std::uint64_t m_offsetTable = 0;
};
