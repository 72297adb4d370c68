#include "platform/KeyedArchive.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <limits>

namespace {

constexpr quint64 archiveVersion = 100000;
constexpr size_t maximumNesting = 64;

// The XML form writes a UID as a dictionary with the one key "CF$UID".
QVariant withUids(const QVariant& value) {
    if (value.metaType().id() == QMetaType::QVariantMap) {
        QVariantMap map = value.toMap();
        if (map.size() == 1 && map.firstKey() == QLatin1String("CF$UID") &&
            map.first().metaType().id() == QMetaType::LongLong && map.first().toLongLong() >= 0)
            return QVariant::fromValue(PropertyList::Uid{map.first().toULongLong()});
        for (auto it = map.begin(); it != map.end(); ++it)
            it.value() = withUids(it.value());
        return map;
    }
    if (value.metaType().id() == QMetaType::QVariantList) {
        QVariantList list = value.toList();
        for (QVariant& item : list)
            item = withUids(item);
        return list;
    }
    return value;
}

} // namespace

// ---- writing

KeyedArchiver::KeyedArchiver() : m_root(plist_new_dict()) {
    plist_dict_set_item(m_root.get(), "$version", plist_new_uint(archiveVersion));
    plist_dict_set_item(m_root.get(), "$archiver", plist_new_string("NSKeyedArchiver"));
    m_current = plist_new_dict();
    plist_dict_set_item(m_root.get(), "$top", m_current);
    m_objects = plist_new_array();
    plist_dict_set_item(m_root.get(), "$objects", m_objects);
    addObject(plist_new_string("$null"));
}

KeyedArchiver::~KeyedArchiver() = default;

quint64 KeyedArchiver::addObject(plist_t object) {
    plist_array_append_item(m_objects, object);
    return m_count++;
}

void KeyedArchiver::set(const char* key, plist_t value) {
    plist_dict_set_item(m_current, key, value);
}

quint64 KeyedArchiver::uidOfString(const QString& value) {
    if (value.isNull())
        return 0;
    const auto found = m_strings.constFind(value);
    if (found != m_strings.constEnd())
        return found.value();
    // libplist's strings end at the first NUL; a NUL is dropped rather than cut the text there.
    QByteArray utf8 = value.toUtf8();
    utf8.replace('\0', QByteArray());
    const quint64 uid = addObject(plist_new_string(utf8.constData()));
    m_strings.insert(value, uid);
    return uid;
}

quint64 KeyedArchiver::uidOfClass(const QStringList& classNames) {
    const QString name = classNames.value(0);
    const auto found = m_classes.constFind(name);
    if (found != m_classes.constEnd())
        return found.value();
    plist_t record = plist_new_dict();
    plist_t classes = plist_new_array();
    for (const QString& className : classNames)
        plist_array_append_item(classes, plist_new_string(className.toUtf8().constData()));
    plist_dict_set_item(record, "$classes", classes);
    plist_dict_set_item(record, "$classname", plist_new_string(name.toUtf8().constData()));
    const quint64 uid = addObject(record);
    m_classes.insert(name, uid);
    return uid;
}

quint64 KeyedArchiver::uidOfObject(const KeyedArchivable* object) {
    if (!object)
        return 0;
    const auto found = m_encoded.constFind(object);
    if (found != m_encoded.constEnd())
        return found.value();
    plist_t record = plist_new_dict();
    const quint64 uid = addObject(record);
    m_encoded.insert(object, uid);
    plist_t outer = m_current;
    m_current = record;
    object->encodeWithCoder(*this);
    m_current = outer;
    plist_dict_set_item(record, "$class", plist_new_uid(uidOfClass(object->archiveClassNames())));
    return uid;
}

void KeyedArchiver::encodeInt32(const char* key, qint32 value) {
    encodeInt64(key, value);
}

void KeyedArchiver::encodeInt64(const char* key, qint64 value) {
    set(key, plist_new_uint(static_cast<uint64_t>(value)));
}

void KeyedArchiver::encodeBool(const char* key, bool value) {
    set(key, plist_new_bool(value ? 1 : 0));
}

void KeyedArchiver::encodeDouble(const char* key, double value) {
    set(key, plist_new_real(value));
}

void KeyedArchiver::encodeString(const char* key, const QString& value) {
    set(key, plist_new_uid(uidOfString(value)));
}

void KeyedArchiver::encodeDate(const char* key, const QDateTime& date) {
    if (!date.isValid()) {
        set(key, plist_new_uid(0));
        return;
    }
    plist_t record = plist_new_dict();
    const quint64 uid = addObject(record);
    plist_dict_set_item(record, "NS.time",
                        plist_new_real(PropertyList::secondsSinceReferenceDate(date)));
    if (!m_dateClass)
        m_dateClass = uidOfClass({QStringLiteral("NSDate"), QStringLiteral("NSObject")});
    plist_dict_set_item(record, "$class", plist_new_uid(m_dateClass));
    set(key, plist_new_uid(uid));
}

void KeyedArchiver::encodeObject(const char* key, const KeyedArchivable* object) {
    set(key, plist_new_uid(uidOfObject(object)));
}

void KeyedArchiver::encodeArray(const char* key,
                                const std::vector<const KeyedArchivable*>& objects) {
    plist_t record = plist_new_dict();
    const quint64 uid = addObject(record);
    set(key, plist_new_uid(uid));
    plist_t references = plist_new_array();
    plist_dict_set_item(record, "NS.objects", references);
    for (const KeyedArchivable* object : objects)
        plist_array_append_item(references, plist_new_uid(uidOfObject(object)));
    plist_dict_set_item(
        record, "$class",
        plist_new_uid(uidOfClass({QStringLiteral("NSMutableArray"), QStringLiteral("NSArray"),
                                  QStringLiteral("NSObject")})));
}

QByteArray KeyedArchiver::finishEncoding() {
    if (!m_root)
        return {};
    QByteArray data = PropertyList::serialize(m_root.get(), PropertyList::Format::Binary);
    m_root.reset();
    return data;
}

// ---- reading

KeyedUnarchiver::~KeyedUnarchiver() = default;

std::unique_ptr<KeyedUnarchiver> KeyedUnarchiver::open(const QByteArray& data, QString* error) {
    auto refuse = [error](const QString& reason) {
        if (error)
            *error = reason;
        return nullptr;
    };
    QByteArray binary = data;
    if (!data.startsWith("bplist")) {
        // The XML form, read by libplist and looked at in the binary form.
        QString why;
        PropertyList::Node root = PropertyList::parse(data, &why);
        if (!root)
            return refuse(why);
        const QVariant tree = PropertyList::toVariant(root.get());
        PropertyList::Node converted = PropertyList::fromVariant(withUids(tree));
        if (!tree.isValid() || !converted)
            return refuse(QStringLiteral("the property list nests too deep"));
        binary = PropertyList::serialize(converted.get(), PropertyList::Format::Binary);
    } else if (data.size() > PropertyList::maximumFileSize) {
        return refuse(QStringLiteral("the file is too large"));
    }
    std::unique_ptr<KeyedUnarchiver> unarchiver(new KeyedUnarchiver());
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

void KeyedUnarchiver::fail(const QString& reason) {
    if (m_error.isEmpty())
        m_error = reason;
}

KeyedUnarchiver::Object KeyedUnarchiver::valueForKey(const char* key) const {
    const std::uint64_t reference = m_plist.valueForKey(m_current, key);
    return reference == BinaryPropertyList::invalidReference ? Object() : m_plist.object(reference);
}

bool KeyedUnarchiver::containsValueForKey(const char* key) const {
    return m_plist.valueForKey(m_current, key) != BinaryPropertyList::invalidReference;
}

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
    if (index == 0 || m_plist.stringEquals(object, "$null")) {
        *isNull = true;
        return {};
    }
    return object;
}

bool KeyedUnarchiver::hasClass(const Object& record, std::string_view className) {
    if (record.kind != BinaryPropertyList::Kind::Dictionary)
        return false;
    const Object reference = m_plist.object(m_plist.valueForKey(record, "$class"));
    if (reference.kind != BinaryPropertyList::Kind::Uid)
        return false;
    const std::uint64_t index = m_plist.uidValue(reference);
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
    if (m_decoding.empty())
        return QString();
    const Object reference = m_plist.object(m_plist.valueForKey(m_current, "$class"));
    const std::uint64_t index = m_plist.uidValue(reference);
    if (index == 0 || index >= m_objects.count)
        return QString();
    const Object classRecord = m_plist.object(m_plist.element(m_objects, index));
    return m_plist.stringValue(m_plist.object(m_plist.valueForKey(classRecord, "$classname")));
}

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

qint32 KeyedUnarchiver::decodeInt32(const char* key) {
    const qint64 value = decodeInt64(key);
    if (value < std::numeric_limits<qint32>::min() || value > std::numeric_limits<qint32>::max()) {
        fail(QStringLiteral("\"%1\" is out of range").arg(QLatin1String(key)));
        return 0;
    }
    return static_cast<qint32>(value);
}

bool KeyedUnarchiver::decodeBool(const char* key) {
    return decodeInt64(key) != 0;
}

double KeyedUnarchiver::decodeDouble(const char* key) {
    const Object value = valueForKey(key);
    if (value.kind == BinaryPropertyList::Kind::Real)
        return m_plist.realValue(value);
    return static_cast<double>(decodeInt64(key));
}

QString KeyedUnarchiver::textOf(const Object& object, const char* key) {
    if (object.kind == BinaryPropertyList::Kind::String)
        return m_plist.stringValue(object);
    if (hasClass(object, "NSString") || hasClass(object, "NSMutableString")) {
        const Object text = m_plist.object(m_plist.valueForKey(object, "NS.string"));
        if (text.kind == BinaryPropertyList::Kind::String)
            return m_plist.stringValue(text);
    }
    fail(QStringLiteral("\"%1\" holds no text").arg(QLatin1String(key)));
    return QString();
}

QString KeyedUnarchiver::decodeString(const char* key) {
    const Object value = valueForKey(key);
    if (value.kind == BinaryPropertyList::Kind::Invalid) {
        if (containsValueForKey(key))
            fail(QStringLiteral("\"%1\" holds a broken object").arg(QLatin1String(key)));
        return QString();
    }
    if (value.kind == BinaryPropertyList::Kind::String)
        return m_plist.stringValue(value);
    bool isNull = false;
    const Object object = resolve(value, key, &isNull);
    if (isNull || failed())
        return QString();
    return textOf(object, key);
}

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
    if (m_decoding.size() >= maximumNesting) {
        fail(QStringLiteral("the archive nests too deep"));
        return false;
    }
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
        if (std::find(m_decoding.begin(), m_decoding.end(), index) != m_decoding.end()) {
            fail(QStringLiteral("the archive refers to itself"));
            break;
        }
        const Object outer = m_current;
        m_decoding.push_back(index);
        m_current = record;
        decodeElement(*this);
        m_current = outer;
        m_decoding.pop_back();
    }
    return !failed();
}
