#pragma once

#include "storage/BinaryPropertyList.h"
#include "storage/BinaryPropertyListWriter.h"
#include "storage/PropertyList.h"

#include <QByteArray>
#include <QDateTime>
#include <QHash>
#include <QString>
#include <QStringList>

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

class KeyedArchiver;

// An object that writes itself as a record of a keyed archive.
class KeyedArchivable {
public:
    virtual ~KeyedArchivable() = default;
    // The record's class and its ancestors, most derived first: {"TranslateJob", "NSObject"}.
    virtual QStringList archiveClassNames() const = 0;
    virtual void encodeWithCoder(KeyedArchiver& coder) const = 0;
};

// Writes the keyed-archive layout of the phone's keyed archiver: a binary property list with
// "$archiver" "NSKeyedArchiver", "$version" 100000, "$top" (the top-level keys) and "$objects"
// ("$null" at index 0, then every object once, referred to by UID). Texts are stored as strings,
// dates as "NSDate" records with "NS.time" (seconds since 2001-01-01 UTC), arrays as
// "NSMutableArray" records with "NS.objects".
class KeyedArchiver {
public:
    KeyedArchiver();
    ~KeyedArchiver();
    KeyedArchiver(const KeyedArchiver&) = delete;
    KeyedArchiver& operator=(const KeyedArchiver&) = delete;

    // Each call adds a key to the record being written (the top level outside any object).
    void encodeInt32(const char* key, qint32 value);
    void encodeInt64(const char* key, qint64 value);
    void encodeBool(const char* key, bool value);
    void encodeDouble(const char* key, double value);
    void encodeString(const char* key, const QString& value); // a null text is the archive's null
    void encodeDate(const char* key, const QDateTime& date);  // an invalid date is null
    void encodeObject(const char* key, const KeyedArchivable* object);
    void encodeArray(const char* key, const std::vector<const KeyedArchivable*>& objects);

    // The archive as a binary property list. The archiver is spent afterwards.
    QByteArray finishEncoding();

    // A text as it is stored and read back: NUL characters, which texts cannot hold everywhere
    // they go (C strings), are dropped. A null text stays null.
    static QString storedText(const QString& value);

private:
    using Ref = BinaryPropertyListWriter::Ref;
    quint64 addObject(Ref object);
    quint64 uidOfString(const QString& value);
    quint64 uidOfClass(const QStringList& classNames);
    quint64 uidOfObject(const KeyedArchivable* object);
    void set(const char* key, Ref value);

    BinaryPropertyListWriter m_writer;
    std::vector<Ref> m_objects; // "$objects", by UID
    Ref m_top = 0;
    Ref m_current = 0;
    bool m_finished = false;
    QHash<QString, quint64> m_strings;
    QHash<QString, quint64> m_classes;
    QHash<const KeyedArchivable*, quint64> m_encoded;
    std::unordered_map<const char*, Ref> m_keys;
    quint64 m_dateClass = 0;
};

// Reads the keyed-archive layout. Every reference is checked: out-of-range UIDs, values of the
// wrong kind, wrong classes and cycles make the reader fail (`failed`, `error`) rather than guess.
// A record listed twice is refused (an archive never needs it). A text stored once and used by
// many records is decoded once and shared, so it costs once; the texts decoded in all are
// bounded by the size of the data, so that a small file cannot expand without end.
// Decoders read the record being decoded (the top level outside any object).
class KeyedUnarchiver {
public:
    // None, with `error` set, when the data is not a keyed archive. The XML form is converted to
    // the binary form first, and its text let go unless the caller holds it too.
    static std::unique_ptr<KeyedUnarchiver> open(QByteArray data, QString* error = nullptr);
    ~KeyedUnarchiver();

    bool containsValueForKey(const char* key) const;
    qint32 decodeInt32(const char* key); // 0 when absent
    qint64 decodeInt64(const char* key); // 0 when absent
    bool decodeBool(const char* key);
    double decodeDouble(const char* key);
    QString decodeString(const char* key); // null when absent or null
    QDateTime decodeDate(const char* key); // invalid when absent or null
    // The class of the record being decoded ("" at the top level).
    QString currentClassName() const;

    // Walks the array under `key`: each element must be a record of class `className`, and
    // `decodeElement` reads it through this unarchiver. False when the key is absent or null (no
    // array); on a broken array the unarchiver fails.
    bool decodeArrayOfObjects(const char* key, std::string_view className,
                              const std::function<void(KeyedUnarchiver&)>& decodeElement);

    bool failed() const { return !m_error.isEmpty(); }
    const QString& error() const { return m_error; }
    // Marks the archive as broken; the first reason is kept.
    void fail(const QString& reason);

private:
    using Object = BinaryPropertyList::Object;
    KeyedUnarchiver() = default;
    Object valueForKey(const char* key) const;
    // The object a UID refers to; Invalid for the archive's null (`isNull`) or on failure.
    Object resolve(const Object& value, const char* key, bool* isNull,
                   std::uint64_t* index = nullptr);
    bool hasClass(const Object& record, std::string_view className);
    QString textOf(const Object& object, const char* key);
    QString decodeText(const Object& text); // within the text budget

    BinaryPropertyList m_plist;
    Object m_objects;
    Object m_current;
    std::vector<std::uint64_t> m_decoding; // the records being decoded, to refuse cycles
    // Every record decoded from an array, by object index: one bit each, made on first use.
    std::vector<bool> m_decoded;
    std::uint64_t m_textBudget = 0; // characters that texts may still decode to
    // Every text decoded so far, by where its characters start in the data.
    struct DecodedText {
        std::uint64_t count = 0;
        bool utf16 = false;
        QString text;
    };
    std::unordered_map<std::uint64_t, DecodedText> m_texts;
    // The last class record found to carry a wanted name, so that lists of one class check it once.
    std::uint64_t m_knownClass = BinaryPropertyList::invalidReference;
    std::string m_knownClassName;
    QString m_error;
};
