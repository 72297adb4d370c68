/*
 * Writes and reads property lists in the NSKeyedArchiver layout: a flat "$objects" array whose
 * records refer to each other by index (uid), and a "$top" dictionary where decoding starts. Both
 * classes keep a current dictionary that the encode and decode calls work on, and swap it while a
 * nested object is handled. The archiver collects objects as they are encoded and puts the root
 * together in finishEncoding(). The unarchiver checks the root in open(), then follows uids on
 * demand. Its first error is kept, and callers learn of it from the failure state, since decoders
 * then return empty values or zero.
 */
#include "storage/KeyedArchive.h"

#include "storage/XmlPropertyList.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <limits>

namespace {

constexpr quint64 archiveVersion = 100000;
constexpr size_t maximumNesting = 64;

// Texts may repeat (one stored text shared by several records), but not without end: all the
// texts of an archive decode to at most this many characters per byte of the file, plus a floor
// that small archives never reach.
constexpr std::uint64_t textCharactersPerByte = 16;
constexpr std::uint64_t textCharactersFloor = 1 << 20;

} // namespace

// ---- writing

KeyedArchiver::KeyedArchiver() {
    // Values go to the top dictionary until uidOfObject() makes a record current.
    m_top = m_writer.addDictionary();
    m_current = m_top;
    // This has to be the first object: it takes uid 0, which the encoders write for null texts,
    // dates and objects, and which resolve() reads as null.
    addObject(m_writer.addString(QStringLiteral("$null")));
}

KeyedArchiver::~KeyedArchiver() = default;

// The uid is the position in m_objects, so entries may only be appended: removing or reordering
// one would make uids already written point at other objects.
quint64 KeyedArchiver::addObject(Ref object) {
    m_objects.push_back(object);
    return m_objects.size() - 1;
}

void KeyedArchiver::set(const char* key, Ref value) {
    // Keys are the same few literals in every record: each pointer is looked up as text once.
    auto found = m_keys.find(key);
    if (found == m_keys.end())
        found = m_keys.emplace(key, m_writer.addKey(QString::fromLatin1(key))).first;
    m_writer.addEntry(m_current, found->second, value);
}

// Equal texts share one object. A null text becomes uid 0, while an empty one that is not null
// gets an object of its own.
quint64 KeyedArchiver::uidOfString(const QString& value) {
    if (value.isNull())
        return 0;
    const auto found = m_strings.constFind(value);
    if (found != m_strings.constEnd())
        return found.value();
    const quint64 uid = addObject(m_writer.addString(storedText(value)));
    m_strings.insert(value, uid);
    return uid;
}

// Drops NUL characters, so "a", NUL, "b" is stored as "ab"; a text without any is returned as it
// is.
QString KeyedArchiver::storedText(const QString& value) {
    return value.contains(QChar(0)) ? QString(value).remove(QChar(0)) : value;
}

// Class records are shared by the first name alone. The rest of the list counts only on the first
// call for that name, so the same name must always come with the same ancestors.
quint64 KeyedArchiver::uidOfClass(const QStringList& classNames) {
    const QString name = classNames.value(0);
    const auto found = m_classes.constFind(name);
    if (found != m_classes.constEnd())
        return found.value();
    const Ref record = m_writer.addDictionary();
    std::vector<Ref> names;
    for (const QString& className : classNames)
        names.push_back(m_writer.addString(className));
    m_writer.addEntry(record, m_writer.addKey(QStringLiteral("$classes")),
                      m_writer.addArray(std::move(names)));
    m_writer.addEntry(record, m_writer.addKey(QStringLiteral("$classname")),
                      m_writer.addString(name));
    const quint64 uid = addObject(record);
    m_classes.insert(name, uid);
    return uid;
}

// Objects are known by address: one reached twice is written once and gets the same uid. They must
// therefore stay alive and in place until encoding ends, or a new object at a reused address would
// be taken for the old one.
quint64 KeyedArchiver::uidOfObject(const KeyedArchivable* object) {
    if (!object)
        return 0;
    const auto found = m_encoded.constFind(object);
    if (found != m_encoded.constEnd())
        return found.value();
    const Ref record = m_writer.addDictionary();
    const quint64 uid = addObject(record);
    // Registered before its fields are encoded, so that an object that leads back to itself finds
    // this uid instead of recursing without end.
    m_encoded.insert(object, uid);
    const Ref outer = m_current;
    // The object's own encode calls must land in its record. The outer dictionary is put back
    // afterwards, because the caller may still have fields to add to it.
    m_current = record;
    object->encodeWithCoder(*this);
    m_current = outer;
    m_writer.addEntry(record, m_writer.addKey(QStringLiteral("$class")),
                      m_writer.addUid(uidOfClass(object->archiveClassNames())));
    return uid;
}

// Integers of both widths are stored the same way; decodeInt32() checks the range when reading.
void KeyedArchiver::encodeInt32(const char* key, qint32 value) {
    encodeInt64(key, value);
}

void KeyedArchiver::encodeInt64(const char* key, qint64 value) {
    set(key, m_writer.addInteger(value));
}

void KeyedArchiver::encodeBool(const char* key, bool value) {
    set(key, m_writer.addBoolean(value));
}

void KeyedArchiver::encodeDouble(const char* key, double value) {
    set(key, m_writer.addReal(value));
}

void KeyedArchiver::encodeString(const char* key, const QString& value) {
    set(key, m_writer.addUid(uidOfString(value)));
}

// An invalid date is stored as null, which decodeDate() gives back as an invalid date without an
// error. Unlike texts, equal dates are not shared: each call adds a record.
void KeyedArchiver::encodeDate(const char* key, const QDateTime& date) {
    if (!date.isValid()) {
        set(key, m_writer.addUid(0));
        return;
    }
    const Ref record = m_writer.addDictionary();
    const quint64 uid = addObject(record);
    m_writer.addEntry(record, m_writer.addKey(QStringLiteral("NS.time")),
                      m_writer.addReal(PropertyList::secondsSinceReferenceDate(date)));
    // Zero can mean "not made yet" because uid 0 is taken by "$null", so no class record can have
    // it.
    if (!m_dateClass)
        m_dateClass = uidOfClass({QStringLiteral("NSDate"), QStringLiteral("NSObject")});
    m_writer.addEntry(record, m_writer.addKey(QStringLiteral("$class")),
                      m_writer.addUid(m_dateClass));
    set(key, m_writer.addUid(uid));
}

void KeyedArchiver::encodeObject(const char* key, const KeyedArchivable* object) {
    set(key, m_writer.addUid(uidOfObject(object)));
}

// Elements go through uidOfObject(), so a null pointer becomes uid 0 and a repeated pointer
// repeats its uid. decodeArrayOfObjects() refuses both, so a list meant to be read back there must
// hold distinct objects and no nulls.
void KeyedArchiver::encodeArray(const char* key,
                                const std::vector<const KeyedArchivable*>& objects) {
    const Ref record = m_writer.addDictionary();
    const quint64 uid = addObject(record);
    set(key, m_writer.addUid(uid));
    std::vector<quint64> uids;
    uids.reserve(objects.size());
    for (const KeyedArchivable* object : objects)
        uids.push_back(uidOfObject(object));
    std::vector<Ref> references;
    references.reserve(uids.size());
    for (const quint64 element : uids)
        references.push_back(m_writer.addUid(element));
    m_writer.addEntry(record, m_writer.addKey(QStringLiteral("NS.objects")),
                      m_writer.addArray(std::move(references)));
    m_writer.addEntry(
        record, m_writer.addKey(QStringLiteral("$class")),
        m_writer.addUid(uidOfClass({QStringLiteral("NSMutableArray"), QStringLiteral("NSArray"),
                                    QStringLiteral("NSObject")})));
}

// Works once; later calls return an empty array. The object list is written as it stands here, so
// everything must be encoded before.
QByteArray KeyedArchiver::finishEncoding() {
    if (m_finished)
        return {};
    m_finished = true;
    const Ref root = m_writer.addDictionary();
    m_writer.addEntry(root, m_writer.addKey(QStringLiteral("$version")),
                      m_writer.addInteger(archiveVersion));
    m_writer.addEntry(root, m_writer.addKey(QStringLiteral("$archiver")),
                      m_writer.addString(QStringLiteral("NSKeyedArchiver")));
    m_writer.addEntry(root, m_writer.addKey(QStringLiteral("$top")), m_top);
    m_writer.addEntry(root, m_writer.addKey(QStringLiteral("$objects")),
                      m_writer.addArray(m_objects));
    return m_writer.finish(root);
}

// ---- reading

KeyedUnarchiver::~KeyedUnarchiver() = default;

// Returns null on refusal, with the reason in `error` if one is given. XML input is converted
// first, so the rest of the class deals with the binary form only.
std::unique_ptr<KeyedUnarchiver> KeyedUnarchiver::open(QByteArray data, QString* error) {
    auto refuse = [error](const QString& reason) {
        if (error)
            *error = reason;
        return nullptr;
    };
    if (data.isEmpty())
        return refuse(QStringLiteral("the file is empty"));
    if (data.size() > PropertyList::maximumFileSize)
        return refuse(QStringLiteral("the file is too large"));
    // Read before the move below, which leaves `data` without its content.
    const qsizetype size = data.size();
    QByteArray binary = std::move(data);
    if (!binary.startsWith("bplist")) {
        // The XML form, turned into the binary form in one pass and looked at in that form.
        QString why;
        std::optional<QByteArray> converted =
            XmlPropertyList::toBinary(binary, PropertyList::maximumDepth, &why);
        if (!converted)
            return refuse(why);
        binary = std::move(*converted);
    }
    std::unique_ptr<KeyedUnarchiver> unarchiver(new KeyedUnarchiver());
    // The larger of the file and its binary form counts, so converting from XML never lowers the
    // allowance. A 1000-byte binary file may decode to 1000 * 16 + 1048576 = 1064576 characters.
    unarchiver->m_textBudget =
        static_cast<std::uint64_t>(std::max(size, binary.size())) * textCharactersPerByte +
        textCharactersFloor;
    BinaryPropertyList& plist = unarchiver->m_plist;
    QString why;
    if (!plist.open(binary, &why))
        return refuse(why);
    const Object root = plist.object(plist.topObject());
    if (root.kind != BinaryPropertyList::Kind::Dictionary ||
        !plist.stringEquals(plist.object(plist.valueForKey(root, "$archiver")), "NSKeyedArchiver"))
        return refuse(QStringLiteral("the property list is no keyed archive"));
    unarchiver->m_objects = plist.object(plist.valueForKey(root, "$objects"));
    unarchiver->m_current = plist.object(plist.valueForKey(root, "$top"));
    if (unarchiver->m_objects.kind != BinaryPropertyList::Kind::Array ||
        unarchiver->m_current.kind != BinaryPropertyList::Kind::Dictionary)
        return refuse(QStringLiteral("the keyed archive lacks its objects or its top"));
    return unarchiver;
}

// Keeps the first reason only: later failures are often consequences of it.
void KeyedUnarchiver::fail(const QString& reason) {
    if (m_error.isEmpty())
        m_error = reason;
}

// Gives an object of kind Invalid both for an absent key and for a value that can't be read.
// Decoders call containsValueForKey() to tell them apart: absence yields a default, a broken value
// is an error.
KeyedUnarchiver::Object KeyedUnarchiver::valueForKey(const char* key) const {
    const std::uint64_t reference = m_plist.valueForKey(m_current, key);
    return reference == BinaryPropertyList::invalidReference ? Object() : m_plist.object(reference);
}

bool KeyedUnarchiver::containsValueForKey(const char* key) const {
    return m_plist.valueForKey(m_current, key) != BinaryPropertyList::invalidReference;
}

// Follows a uid into "$objects". An empty object comes back both for null and for an error, so
// callers check `isNull` and failed() together. With 5 objects, uids 0 to 4 are accepted and 5
// fails.
KeyedUnarchiver::Object KeyedUnarchiver::resolve(const Object& value, const char* key, bool* isNull,
                                                 std::uint64_t* indexOut) {
    *isNull = false;
    if (value.kind != BinaryPropertyList::Kind::Uid) {
        fail(QStringLiteral("\"%1\" holds no object reference").arg(QLatin1String(key)));
        return {};
    }
    const std::uint64_t index = m_plist.uidValue(value);
    if (index >= m_objects.count) {
        fail(QStringLiteral("\"%1\" refers to object %2 of %3")
                 .arg(QLatin1String(key))
                 .arg(index)
                 .arg(m_objects.count));
        return {};
    }
    if (indexOut)
        *indexOut = index;
    const Object object = m_plist.object(m_plist.element(m_objects, index));
    if (object.kind == BinaryPropertyList::Kind::Invalid) {
        fail(QStringLiteral("\"%1\" refers to a broken object").arg(QLatin1String(key)));
        return {};
    }
    if (index == 0) { // the archive's null; a text "$null" elsewhere is a text
        *isNull = true;
        return {};
    }
    return object;
}

// Compares the record's own "$classname" only and does not look at the ancestors in "$classes".
// That is why callers ask for the mutable and the plain class separately.
bool KeyedUnarchiver::hasClass(const Object& record, std::string_view className) {
    if (record.kind != BinaryPropertyList::Kind::Dictionary)
        return false;
    const Object reference = m_plist.object(m_plist.valueForKey(record, "$class"));
    if (reference.kind != BinaryPropertyList::Kind::Uid)
        return false;
    const std::uint64_t index = m_plist.uidValue(reference);
    // The last match is remembered, so a long array of one class compares the name in the file
    // once rather than for each element.
    if (index == m_knownClass && m_knownClassName == className)
        return true;
    if (index == 0 || index >= m_objects.count)
        return false;
    const Object classRecord = m_plist.object(m_plist.element(m_objects, index));
    if (!m_plist.stringEquals(m_plist.object(m_plist.valueForKey(classRecord, "$classname")),
                              className))
        return false;
    m_knownClass = index;
    m_knownClassName = std::string(className);
    return true;
}

QString KeyedUnarchiver::currentClassName() const {
    // Outside an array element the current dictionary is "$top", which is no record with a class.
    if (m_decoding.empty())
        return QString();
    const Object reference = m_plist.object(m_plist.valueForKey(m_current, "$class"));
    const std::uint64_t index = m_plist.uidValue(reference);
    if (index == 0 || index >= m_objects.count)
        return QString();
    const Object classRecord = m_plist.object(m_plist.element(m_objects, index));
    return m_plist.stringValue(m_plist.object(m_plist.valueForKey(classRecord, "$classname")));
}

// An absent key gives 0 without an error. Booleans become 1 or 0, and reals lose their fraction
// toward zero: 2.9 gives 2 and -2.9 gives -2. Anything else fails, including a reference to null.
qint64 KeyedUnarchiver::decodeInt64(const char* key) {
    const Object value = valueForKey(key);
    switch (value.kind) {
    case BinaryPropertyList::Kind::Invalid:
        if (!containsValueForKey(key))
            return 0;
        break;
    case BinaryPropertyList::Kind::Integer:
        return m_plist.integerValue(value);
    case BinaryPropertyList::Kind::Boolean:
        return m_plist.booleanValue(value) ? 1 : 0;
    case BinaryPropertyList::Kind::Real: {
        const double number = m_plist.realValue(value);
        // Converting a double outside the range of qint64 is undefined behaviour. The bound lies
        // just below 2^63 (about 9.22e18), and NaN and infinities are kept out as well.
        if (std::isfinite(number) && std::fabs(number) < 9.2e18)
            return static_cast<qint64>(number);
        break;
    }
    default:
        break;
    }
    fail(QStringLiteral("\"%1\" holds no integer").arg(QLatin1String(key)));
    return 0;
}

// A value that doesn't fit is an error and is not cut down: 3000000000 fails and gives 0.
qint32 KeyedUnarchiver::decodeInt32(const char* key) {
    const qint64 value = decodeInt64(key);
    if (value < std::numeric_limits<qint32>::min() || value > std::numeric_limits<qint32>::max()) {
        fail(QStringLiteral("\"%1\" is out of range").arg(QLatin1String(key)));
        return 0;
    }
    return static_cast<qint32>(value);
}

// Accepts whatever decodeInt64() does, after its truncation: 2 is true, but a real 0.5 becomes 0
// and so false.
bool KeyedUnarchiver::decodeBool(const char* key) {
    return decodeInt64(key) != 0;
}

// Reals are passed on unchecked, NaN and infinities included. Integers and booleans go through
// decodeInt64(), so an absent key gives 0.0, and integers beyond 2^53 may be rounded.
double KeyedUnarchiver::decodeDouble(const char* key) {
    const Object value = valueForKey(key);
    if (value.kind == BinaryPropertyList::Kind::Real)
        return m_plist.realValue(value);
    return static_cast<double>(decodeInt64(key));
}

// Texts are remembered by where they start in the file. A hit costs nothing from the budget, so a
// text shared by thousands of records is paid for once. Length and encoding must match too, since
// another object could begin at the same place.
QString KeyedUnarchiver::decodeText(const Object& text) {
    const auto known = m_texts.find(text.start);
    if (known != m_texts.end() && known->second.count == text.count &&
        known->second.utf16 == text.utf16)
        return known->second.text;
    // Checked before decoding, so an oversized text is never built and the subtraction can't go
    // below zero.
    if (text.count > m_textBudget) {
        fail(QStringLiteral("the archive's texts are larger than the archive allows"));
        return QString();
    }
    m_textBudget -= text.count;
    QString decoded = m_plist.stringValue(text);
    // Objects laid over each other by a hand-made file may share a start: the first one stays.
    m_texts.try_emplace(text.start, DecodedText{text.count, text.utf16, decoded});
    return decoded;
}

// Takes a plain string or a string record that holds its characters under "NS.string". That inner
// value has to be the text itself; a further reference is not followed.
QString KeyedUnarchiver::textOf(const Object& object, const char* key) {
    if (object.kind == BinaryPropertyList::Kind::String)
        return decodeText(object);
    if (hasClass(object, "NSString") || hasClass(object, "NSMutableString")) {
        const Object text = m_plist.object(m_plist.valueForKey(object, "NS.string"));
        if (text.kind == BinaryPropertyList::Kind::String)
            return decodeText(text);
    }
    fail(QStringLiteral("\"%1\" holds no text").arg(QLatin1String(key)));
    return QString();
}

// The text may stand in the dictionary directly or behind a uid. An absent key and a reference to
// null both give a null string without an error.
QString KeyedUnarchiver::decodeString(const char* key) {
    const Object value = valueForKey(key);
    if (value.kind == BinaryPropertyList::Kind::Invalid) {
        if (containsValueForKey(key))
            fail(QStringLiteral("\"%1\" holds a broken object").arg(QLatin1String(key)));
        return QString();
    }
    if (value.kind == BinaryPropertyList::Kind::String)
        return decodeText(value);
    bool isNull = false;
    const Object object = resolve(value, key, &isNull);
    if (isNull || failed())
        return QString();
    return textOf(object, key);
}

// Reads a date value held directly or a referenced NSDate record with seconds in "NS.time". An
// absent key or null gives an invalid date without an error, so only failed() tells that from a
// bad one.
QDateTime KeyedUnarchiver::decodeDate(const char* key) {
    const Object value = valueForKey(key);
    if (value.kind == BinaryPropertyList::Kind::Invalid) {
        if (containsValueForKey(key))
            fail(QStringLiteral("\"%1\" holds a broken object").arg(QLatin1String(key)));
        return {};
    }
    if (value.kind == BinaryPropertyList::Kind::Date) {
        const QDateTime date = PropertyList::dateFromReferenceSeconds(m_plist.realValue(value));
        if (!date.isValid())
            fail(QStringLiteral("\"%1\" holds no date").arg(QLatin1String(key)));
        return date;
    }
    bool isNull = false;
    const Object object = resolve(value, key, &isNull);
    if (isNull || failed())
        return {};
    if (hasClass(object, "NSDate")) {
        const Object time = m_plist.object(m_plist.valueForKey(object, "NS.time"));
        // Stands for a missing or non-numeric "NS.time", which then meets the same validity check
        // as a number that is no date.
        double seconds = std::numeric_limits<double>::quiet_NaN();
        if (time.kind == BinaryPropertyList::Kind::Real)
            seconds = m_plist.realValue(time);
        else if (time.kind == BinaryPropertyList::Kind::Integer)
            seconds = static_cast<double>(m_plist.integerValue(time));
        const QDateTime date = PropertyList::dateFromReferenceSeconds(seconds);
        if (date.isValid())
            return date;
    }
    fail(QStringLiteral("\"%1\" holds no date").arg(QLatin1String(key)));
    return {};
}

// Calls `decodeElement` once per element, with that element's record as the current dictionary, so
// the usual decode calls read its fields and may open further arrays. An absent or null array
// returns false without an error; an empty one returns true with no calls.
bool KeyedUnarchiver::decodeArrayOfObjects(
    const char* key, std::string_view className,
    const std::function<void(KeyedUnarchiver&)>& decodeElement) {
    const Object value = valueForKey(key);
    if (value.kind == BinaryPropertyList::Kind::Invalid) {
        if (containsValueForKey(key))
            fail(QStringLiteral("\"%1\" holds a broken object").arg(QLatin1String(key)));
        return false;
    }
    bool isNull = false;
    const Object array = resolve(value, key, &isNull);
    if (isNull || failed())
        return false;
    const Object references = m_plist.object(m_plist.valueForKey(array, "NS.objects"));
    if (!(hasClass(array, "NSMutableArray") || hasClass(array, "NSArray")) ||
        references.kind != BinaryPropertyList::Kind::Array) {
        fail(QStringLiteral("\"%1\" holds no array").arg(QLatin1String(key)));
        return false;
    }
    // m_decoding holds the elements open around this call, so this bounds the recursion through
    // the callbacks: inside 64 nested elements even an empty array is refused.
    if (m_decoding.size() >= maximumNesting) {
        fail(QStringLiteral("the archive nests too deep"));
        return false;
    }
    // Also stops when the callback itself has failed, so no element is decoded after an error.
    for (std::uint64_t position = 0; position < references.count && !failed(); ++position) {
        const Object reference = m_plist.object(m_plist.element(references, position));
        std::uint64_t index = 0;
        const Object record = resolve(reference, key, &isNull, &index);
        if (failed())
            break;
        if (isNull) {
            fail(QStringLiteral("\"%1\" holds an empty element").arg(QLatin1String(key)));
            break;
        }
        if (!hasClass(record, className)) {
            fail(QStringLiteral("\"%1\" holds an element of another class than %2")
                     .arg(QLatin1String(key))
                     .arg(QLatin1String(className.data(),
                                        static_cast<qsizetype>(className.size()))));
            break;
        }
        // Must come before the check for repeats: an element still open is already marked in
        // m_decoded, and a cycle would be reported as a repeat.
        if (std::find(m_decoding.begin(), m_decoding.end(), index) != m_decoding.end()) {
            fail(QStringLiteral("the archive refers to itself"));
            break;
        }
        // Made for the first element only. resolve() has checked the index against the same count,
        // so it lies within the marks.
        if (m_decoded.empty())
            m_decoded.resize(m_objects.count);
        // Marks last for the whole archive, not for one array: a record listed in two arrays is
        // refused as well. Each object is thus decoded as an element at most once, and nested
        // arrays can't multiply the work.
        if (m_decoded[index]) {
            fail(QStringLiteral("\"%1\" lists record %2 more than once")
                     .arg(QLatin1String(key))
                     .arg(index));
            break;
        }
        m_decoded[index] = true;
        // The callback may decode arrays of its own, which change m_current and m_decoding. Each
        // level puts both back, also after a failure, so the caller goes on reading from its own
        // record.
        const Object outer = m_current;
        m_decoding.push_back(index);
        m_current = record;
        decodeElement(*this);
        m_current = outer;
        m_decoding.pop_back();
    }
    return !failed();
}
