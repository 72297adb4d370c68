#include "platform/KeyedArchive.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <limits>

namespace {

constexpr quint64 archiveVersion = 100000;
constexpr size_t maximumNesting = 64;

std::string_view stringOf(plist_t node) {
    uint64_t length = 0;
    const char* text = plist_get_string_ptr(node, &length);
    return text ? std::string_view(text, static_cast<size_t>(length)) : std::string_view();
}

bool isString(plist_t node) {
    return node && plist_get_node_type(node) == PLIST_STRING;
}

bool isDictionary(plist_t node) {
    return node && plist_get_node_type(node) == PLIST_DICT;
}

QString textOf(plist_t node) {
    const std::string_view text = stringOf(node);
    return QString::fromUtf8(text.data(), static_cast<qsizetype>(text.size()));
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
    const quint64 uid = addObject(plist_new_string(value.toUtf8().constData()));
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

KeyedUnarchiver::KeyedUnarchiver(PropertyList::Node root) : m_root(std::move(root)) {}

KeyedUnarchiver::~KeyedUnarchiver() = default;

std::unique_ptr<KeyedUnarchiver> KeyedUnarchiver::open(const QByteArray& data, QString* error) {
    QString why;
    PropertyList::Node root = PropertyList::parse(data, &why);
    auto refuse = [error](const QString& reason) {
        if (error)
            *error = reason;
        return nullptr;
    };
    if (!root)
        return refuse(why);
    if (!isDictionary(root.get()))
        return refuse(QStringLiteral("the property list is no keyed archive"));
    plist_t archiver = plist_dict_get_item(root.get(), "$archiver");
    if (!isString(archiver) || stringOf(archiver) != "NSKeyedArchiver")
        return refuse(QStringLiteral("the property list is no keyed archive"));
    plist_t objects = plist_dict_get_item(root.get(), "$objects");
    plist_t top = plist_dict_get_item(root.get(), "$top");
    if (!objects || plist_get_node_type(objects) != PLIST_ARRAY || !isDictionary(top))
        return refuse(QStringLiteral("the keyed archive lacks its objects or its top"));

    std::unique_ptr<KeyedUnarchiver> unarchiver(new KeyedUnarchiver(std::move(root)));
    const uint32_t count = plist_array_get_size(objects);
    unarchiver->m_objects.reserve(count);
    plist_array_iter iterator = nullptr;
    plist_array_new_iter(objects, &iterator);
    for (uint32_t index = 0; index < count; ++index) {
        plist_t item = nullptr;
        plist_array_next_item(objects, iterator, &item);
        unarchiver->m_objects.push_back(item);
    }
    std::free(iterator);
    unarchiver->m_current = top;
    return unarchiver;
}

void KeyedUnarchiver::fail(const QString& reason) {
    if (m_error.isEmpty())
        m_error = reason;
}

plist_t KeyedUnarchiver::valueForKey(const char* key) const {
    return m_current ? plist_dict_get_item(m_current, key) : nullptr;
}

bool KeyedUnarchiver::containsValueForKey(const char* key) const {
    return valueForKey(key) != nullptr;
}

plist_t KeyedUnarchiver::resolve(plist_t value, const char* key, bool* isNull) {
    *isNull = false;
    if (plist_get_node_type(value) != PLIST_UID) {
        fail(QStringLiteral("\"%1\" holds no object reference").arg(QLatin1String(key)));
        return nullptr;
    }
    uint64_t index = 0;
    plist_get_uid_val(value, &index);
    if (index >= m_objects.size()) {
        fail(QStringLiteral("\"%1\" refers to object %2 of %3")
                 .arg(QLatin1String(key))
                 .arg(index)
                 .arg(m_objects.size()));
        return nullptr;
    }
    plist_t object = m_objects[index];
    if (index == 0 || (isString(object) && stringOf(object) == "$null")) {
        *isNull = true;
        return nullptr;
    }
    return object;
}

std::string_view KeyedUnarchiver::classNameOf(plist_t record) {
    plist_t reference = isDictionary(record) ? plist_dict_get_item(record, "$class") : nullptr;
    if (reference && plist_get_node_type(reference) == PLIST_UID) {
        uint64_t index = 0;
        plist_get_uid_val(reference, &index);
        if (index < m_objects.size() && isDictionary(m_objects[index])) {
            plist_t name = plist_dict_get_item(m_objects[index], "$classname");
            if (isString(name))
                return stringOf(name);
        }
    }
    fail(QStringLiteral("an object has no valid class"));
    return {};
}

QString KeyedUnarchiver::currentClassName() const {
    if (m_decoding.empty())
        return QString();
    plist_t reference = plist_dict_get_item(m_current, "$class");
    uint64_t index = 0;
    if (reference && plist_get_node_type(reference) == PLIST_UID)
        plist_get_uid_val(reference, &index);
    if (index == 0 || index >= m_objects.size() || !isDictionary(m_objects[index]))
        return QString();
    plist_t name = plist_dict_get_item(m_objects[index], "$classname");
    return isString(name) ? textOf(name) : QString();
}

qint64 KeyedUnarchiver::decodeInt64(const char* key) {
    plist_t value = valueForKey(key);
    if (!value)
        return 0;
    switch (plist_get_node_type(value)) {
    case PLIST_UINT: {
        uint64_t number = 0;
        plist_get_uint_val(value, &number);
        return static_cast<qint64>(number);
    }
    case PLIST_BOOLEAN:
        return plist_bool_val_is_true(value) ? 1 : 0;
    case PLIST_REAL: {
        double number = 0;
        plist_get_real_val(value, &number);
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
    plist_t value = valueForKey(key);
    if (value && plist_get_node_type(value) == PLIST_REAL) {
        double number = 0;
        plist_get_real_val(value, &number);
        return number;
    }
    return static_cast<double>(decodeInt64(key));
}

QString KeyedUnarchiver::decodeString(const char* key) {
    plist_t value = valueForKey(key);
    if (!value)
        return QString();
    if (isString(value))
        return textOf(value);
    bool isNull = false;
    plist_t object = resolve(value, key, &isNull);
    if (!object)
        return QString();
    if (isString(object))
        return textOf(object);
    if (isDictionary(object)) {
        const std::string_view className = classNameOf(object);
        plist_t text = plist_dict_get_item(object, "NS.string");
        if ((className == "NSString" || className == "NSMutableString") && isString(text))
            return textOf(text);
    }
    fail(QStringLiteral("\"%1\" holds no text").arg(QLatin1String(key)));
    return QString();
}

QDateTime KeyedUnarchiver::decodeDate(const char* key) {
    plist_t value = valueForKey(key);
    if (!value)
        return {};
    if (plist_get_node_type(value) == PLIST_DATE)
        return PropertyList::toVariant(value).toDateTime();
    bool isNull = false;
    plist_t object = resolve(value, key, &isNull);
    if (!object)
        return {};
    if (isDictionary(object) && classNameOf(object) == "NSDate") {
        plist_t time = plist_dict_get_item(object, "NS.time");
        double seconds = std::numeric_limits<double>::quiet_NaN();
        if (time && plist_get_node_type(time) == PLIST_REAL) {
            plist_get_real_val(time, &seconds);
        } else if (time && plist_get_node_type(time) == PLIST_UINT) {
            uint64_t number = 0;
            plist_get_uint_val(time, &number);
            seconds = static_cast<double>(static_cast<qint64>(number));
        }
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
    plist_t value = valueForKey(key);
    if (!value)
        return false;
    bool isNull = false;
    plist_t array = resolve(value, key, &isNull);
    if (!array)
        return false;
    const std::string_view arrayClass = classNameOf(array);
    plist_t references = isDictionary(array) ? plist_dict_get_item(array, "NS.objects") : nullptr;
    if ((arrayClass != "NSArray" && arrayClass != "NSMutableArray") || !references ||
        plist_get_node_type(references) != PLIST_ARRAY) {
        fail(QStringLiteral("\"%1\" holds no array").arg(QLatin1String(key)));
        return false;
    }
    if (m_decoding.size() >= maximumNesting) {
        fail(QStringLiteral("the archive nests too deep"));
        return false;
    }
    const uint32_t count = plist_array_get_size(references);
    plist_array_iter iterator = nullptr;
    plist_array_new_iter(references, &iterator);
    for (uint32_t position = 0; position < count && !failed(); ++position) {
        plist_t reference = nullptr;
        plist_array_next_item(references, iterator, &reference);
        plist_t record = resolve(reference, key, &isNull);
        if (!record) {
            fail(QStringLiteral("\"%1\" holds an empty element").arg(QLatin1String(key)));
            break;
        }
        uint64_t index = 0;
        plist_get_uid_val(reference, &index);
        if (classNameOf(record) != className) {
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
        plist_t outer = m_current;
        m_decoding.push_back(index);
        m_current = record;
        decodeElement(*this);
        m_current = outer;
        m_decoding.pop_back();
    }
    std::free(iterator);
    return !failed();
}
