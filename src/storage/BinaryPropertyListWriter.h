#pragma once

#include <QByteArray>
#include <QHash>
#include <QString>

#include <cstdint>
#include <vector>

// Writes the binary property-list form straight from a flat list of objects, for the keyed
// archive whose objects refer to each other by index anyway. Strings, integers and UIDs are
// written once per value.
class BinaryPropertyListWriter {
public:
    using Ref = std::uint64_t;

    BinaryPropertyListWriter();

    Ref addBoolean(bool value);
    Ref addInteger(std::int64_t value);
    Ref addReal(double value);
    Ref addDate(double secondsSinceReferenceDate);
    Ref addData(const QByteArray& bytes);
    Ref addUid(std::uint64_t value);
    // Key strings and value strings are kept apart, as some readers want a key to be only a key.
    Ref addKey(const QString& text);
    Ref addString(const QString& text);
    Ref addArray(std::vector<Ref> elements);
    Ref addDictionary();
    void addEntry(Ref dictionary, Ref key, Ref value);

    QByteArray finish(Ref top) const;

private:
    enum class Kind : std::uint8_t {
        Boolean,
        Integer,
        Real,
        Date,
        Data,
        Uid,
        String,
        Array,
        Dictionary
    };
    struct Object {
        explicit Object(Kind kind, std::int64_t integer = 0) : kind(kind), integer(integer) {}
        Kind kind;
        std::int64_t integer = 0; // booleans, integers, UIDs; for strings 1 when ASCII; for
                                  // data the index in m_data
        double real = 0;
        QString text;
        std::vector<Ref> references; // array elements, or dictionary keys and values interleaved
    };
    static constexpr Ref noReference = ~Ref(0);
    static constexpr std::uint64_t denseUidLimit = std::uint64_t(1) << 26;
    static std::size_t sizeOf(const Object& object, unsigned referenceSize);
    Ref add(Object object);
    Ref addText(const QString& text, QHash<QString, Ref>& unique);

    std::vector<Object> m_objects;
    std::vector<QByteArray> m_data;
    QHash<QString, Ref> m_keys;
    QHash<QString, Ref> m_strings;
    // Small values repeat in every record; each is written once.
    QHash<std::int64_t, Ref> m_integers;
    QHash<std::uint64_t, Ref> m_uids;
    Ref m_smallIntegers[256];
    std::vector<Ref> m_denseUids;
};
