/*
 * Moves property lists between files, libplist trees and Qt values. Reading goes from readFile
 * through parse, which checks size, structure and nesting before libplist builds a tree, to a Node
 * that owns that tree; readDictionary then turns it into a QVariantMap. Writing runs the other
 * way: fromVariant builds a tree, serialize turns it into bytes and writeData replaces the file. A
 * null Node or an invalid QVariant stands for failure along the way, and dates in both directions
 * are counted from one reference date.
 */
#include "storage/PropertyList.h"

#include "platform/AtomicFile.h"
#include "platform/RegularFile.h"
#include "storage/BinaryPropertyList.h"

#include <QDateTime>
#include <QFile>
#include <QFileInfo>
#include <QTimeZone>
#include <QXmlStreamReader>

#include <cmath>
#include <cstring>

namespace PropertyList {

namespace {

const QDateTime& referenceDate() {
    static const QDateTime date(QDate(2001, 1, 1), QTime(0, 0), QTimeZone::utc());
    return date;
}

bool looksLikeXml(const QByteArray& data) {
    // Skip a byte-order mark and white space; an XML plist starts with "<".
    qsizetype at = data.startsWith("\xEF\xBB\xBF") ? 3 : 0;
    // The cast matters: isspace is undefined for negative values, which a plain char from 0x80 up
    // can be.
    while (at < data.size() && std::isspace(static_cast<unsigned char>(data[at])))
        ++at;
    return at < data.size() && data[at] == '<';
}

// libplist builds and frees XML trees recursively, so a deep document overflows the stack
// before any depth check on the tree could run: measure the nesting first, without recursion.
// Anything that is not well-formed XML is refused here too (libplist is more lenient, which
// would let a deep tail hide behind an early error).
bool xmlNestsWithin(const QByteArray& data, int maximumElementDepth, QString* why) {
    QXmlStreamReader reader(data);
    int depth = 0;
    while (!reader.atEnd()) {
        switch (reader.readNext()) {
        case QXmlStreamReader::StartElement:
            // Depth counts open elements, <plist> and leaves included, so the limit passed in must
            // leave room for both.
            if (++depth > maximumElementDepth) {
                *why = QStringLiteral("the property list nests too deep");
                return false;
            }
            break;
        case QXmlStreamReader::EndElement:
            --depth;
            break;
        default:
            break;
        }
    }
    // The loop above ends on an error as well as at the end of the text; only this test tells the
    // two apart.
    if (reader.hasError()) {
        *why = QStringLiteral("not a well-formed property list (%1)").arg(reader.errorString());
        return false;
    }
    return true;
}

// An invalid QVariant is the failure signal: one item that cannot be converted makes its container
// invalid too, and so on up to the root, so a caller gets the whole tree or nothing. The root is
// at depth 0.
QVariant toVariantAt(plist_t node, int depth) {
    if (!node || depth > maximumDepth)
        return {};
    switch (plist_get_node_type(node)) {
    case PLIST_BOOLEAN:
        return QVariant(plist_bool_val_is_true(node) != 0);
    case PLIST_UINT: {
        uint64_t value = 0;
        plist_get_uint_val(node, &value);
        // The 64 bits are kept and read as signed, so 2^64 - 1 comes back as -1.
        return QVariant(static_cast<qint64>(value));
    }
    case PLIST_REAL: {
        double value = 0;
        plist_get_real_val(node, &value);
        return QVariant(value);
    }
    case PLIST_STRING: {
        uint64_t length = 0;
        const char* text = plist_get_string_ptr(node, &length);
        return QVariant(QString::fromUtf8(text, static_cast<qsizetype>(length)));
    }
    case PLIST_DATA: {
        uint64_t length = 0;
        const char* bytes = plist_get_data_ptr(node, &length);
        // The node keeps its buffer, so the bytes are copied into an array of their own.
        return QVariant(QByteArray(bytes, static_cast<qsizetype>(length)));
    }
    case PLIST_DATE: {
        int32_t seconds = 0, microseconds = 0;
        plist_get_date_val(node, &seconds, &microseconds);
        return QVariant(dateFromReferenceSeconds(seconds + microseconds / 1e6));
    }
    case PLIST_UID: {
        uint64_t value = 0;
        plist_get_uid_val(node, &value);
        return QVariant::fromValue(Uid{value});
    }
    case PLIST_ARRAY: {
        QVariantList list;
        const uint32_t count = plist_array_get_size(node);
        plist_array_iter iterator = nullptr;
        plist_array_new_iter(node, &iterator);
        for (uint32_t index = 0; index < count; ++index) {
            plist_t item = nullptr;
            plist_array_next_item(node, iterator, &item);
            QVariant value = toVariantAt(item, depth + 1);
            if (!value.isValid()) {
                // The iterator was allocated by libplist and belongs to this function, so it is
                // freed on the early way out as well as after the loop. The items are only
                // borrowed from the node.
                free(iterator);
                return {};
            }
            list.append(std::move(value));
        }
        free(iterator);
        return list;
    }
    case PLIST_DICT: {
        QVariantMap map;
        plist_dict_iter iterator = nullptr;
        plist_dict_new_iter(node, &iterator);
        for (;;) {
            char* key = nullptr;
            plist_t item = nullptr;
            plist_dict_next_item(node, iterator, &key, &item);
            // libplist signals the end of the dictionary with a null key. A key that is returned
            // is a copy, which is freed as soon as it has been turned into a QString.
            if (!key)
                break;
            QVariant value = toVariantAt(item, depth + 1);
            const QString name = QString::fromUtf8(key);
            free(key);
            if (!value.isValid()) {
                free(iterator);
                return {};
            }
            map.insert(name, std::move(value));
        }
        free(iterator);
        return map;
    }
    default:
        return {};
    }
}

// Builds the tree from the leaves up. A null Node means that a value has no property-list form;
// the containers built so far then free themselves and their children as the recursion returns.
Node fromVariantAt(const QVariant& value, int depth) {
    if (depth > maximumDepth)
        return nullptr;
    // Tested before the switch because the id of a custom type is given out at run time and cannot
    // be a case label.
    if (value.metaType() == QMetaType::fromType<Uid>())
        return Node(plist_new_uid(value.value<Uid>().value));
    switch (value.metaType().id()) {
    case QMetaType::Bool:
        return Node(plist_new_bool(value.toBool() ? 1 : 0));
    case QMetaType::Int:
    case QMetaType::LongLong:
    case QMetaType::Long:
    case QMetaType::Short:
        return Node(plist_new_uint(static_cast<uint64_t>(value.toLongLong())));
    case QMetaType::UInt:
    case QMetaType::ULongLong:
    case QMetaType::ULong:
    case QMetaType::UShort:
        return Node(plist_new_uint(value.toULongLong()));
    case QMetaType::Double:
    case QMetaType::Float:
        return Node(plist_new_real(value.toDouble()));
    case QMetaType::QString:
        return Node(plist_new_string(value.toString().toUtf8().constData()));
    case QMetaType::QByteArray: {
        const QByteArray bytes = value.toByteArray();
        return Node(plist_new_data(bytes.constData(), static_cast<uint64_t>(bytes.size())));
    }
    case QMetaType::QDateTime: {
        const QDateTime date = value.toDateTime();
        if (!date.isValid())
            return nullptr;
        const qint64 milliseconds = referenceDate().msecsTo(date);
        // Rounds down rather than toward zero, so that the microseconds left over are not
        // negative. For -1500 ms this gives -(2499 / 1000) = -2 seconds, and the remainder is
        // -1500 + 2000 = 500 ms, stored as 500000 microseconds.
        const qint64 seconds =
            milliseconds >= 0 ? milliseconds / 1000 : -((-milliseconds + 999) / 1000);
        // libplist takes the seconds as 32 bits, which reach about 68 years to either side of
        // 2001; a date beyond that is refused rather than wrapped.
        if (seconds < INT32_MIN || seconds > INT32_MAX)
            return nullptr;
        return Node(plist_new_date(static_cast<int32_t>(seconds),
                                   static_cast<int32_t>((milliseconds - seconds * 1000) * 1000)));
    }
    case QMetaType::QVariantList:
    case QMetaType::QStringList: {
        Node array(plist_new_array());
        for (const QVariant& item : value.toList()) {
            Node child = fromVariantAt(item, depth + 1);
            if (!child)
                return nullptr;
            // The array takes ownership of the child, hence release(): keeping it in the Node as
            // well would free it twice.
            plist_array_append_item(array.get(), child.release());
        }
        return array;
    }
    case QMetaType::QVariantMap: {
        Node dictionary(plist_new_dict());
        const QVariantMap map = value.toMap();
        for (auto it = map.cbegin(); it != map.cend(); ++it) {
            Node child = fromVariantAt(it.value(), depth + 1);
            if (!child)
                return nullptr;
            plist_dict_set_item(dictionary.get(), it.key().toUtf8().constData(), child.release());
        }
        return dictionary;
    }
    default:
        return nullptr;
    }
}

} // namespace

double secondsSinceReferenceDate(const QDateTime& date) {
    return static_cast<double>(referenceDate().msecsTo(date)) / 1000.0;
}

QDateTime dateFromReferenceSeconds(double seconds) {
    // About ±100000 years: beyond that QDateTime cannot hold it anyway.
    if (!std::isfinite(seconds) || std::fabs(seconds) > 3.0e12)
        return {};
    // Rounded to the nearest millisecond, so that a product just below a whole number does not
    // lose one. The bound above keeps the result near 3e15, well inside 64 bits.
    return referenceDate().addMSecs(static_cast<qint64>(std::llround(seconds * 1000.0)));
}

// The error is written only on failure, and a caller may pass none. The cheap tests come first,
// then the form is told from the data itself.
Node parse(const QByteArray& data, QString* error, Limits limits) {
    auto fail = [error](const char* why) {
        if (error)
            *error = QString::fromUtf8(why);
        return Node();
    };
    if (data.isEmpty())
        return fail("the file is empty");
    if (data.size() > limits.fileSize)
        return fail("the file is too large");
    plist_t root = nullptr;
    // libplist takes 32-bit lengths. The size check above is what makes this cast lossless: both
    // limits in the header are far below 4 GiB, and a caller's own limit has to be as well.
    const auto length = static_cast<uint32_t>(data.size());
    if (plist_is_binary(data.constData(), length)) {
        // libplist trusts the structure of binary data (it asserts on keys that are no strings and
        // copies shared objects each time): check it first.
        BinaryPropertyList binary;
        QString why;
        if (!binary.open(data, &why) || !binary.checkTree(maximumDepth, limits.nodes, &why)) {
            if (error)
                *error = why;
            return Node();
        }
        plist_from_bin(data.constData(), length, &root);
    } else if (looksLikeXml(data)) {
        // <plist>, then the containers, then a leaf element inside the deepest one.
        QString why;
        // With a maximum depth of 64 this admits 66 open elements: <plist>, 64 containers and a
        // leaf. toVariantAt reaches that leaf at depth 64, the last level it accepts.
        if (!xmlNestsWithin(data, maximumDepth + 2, &why)) {
            if (error)
                *error = why;
            return Node();
        }
        plist_from_xml(data.constData(), length, &root);
    } else
        return fail("not a property list");
    if (!root)
        return fail("not a well-formed property list");
    return Node(root);
}

QByteArray serialize(plist_t root, Format format) {
    char* bytes = nullptr;
    uint32_t length = 0;
    if (format == Format::Xml) {
        plist_to_xml(root, &bytes, &length);
        // Copied, because the buffer belongs to libplist and goes back through its matching free
        // function.
        QByteArray result(bytes, static_cast<qsizetype>(length));
        plist_to_xml_free(bytes);
        return result;
    }
    plist_to_bin(root, &bytes, &length);
    QByteArray result(bytes, static_cast<qsizetype>(length));
    plist_to_bin_free(bytes);
    return result;
}

Node readFile(const QString& path, QString* error, Limits limits) {
    // Cleared first, so that a message left by an earlier call cannot make a missing file look
    // like an unreadable one.
    if (error)
        error->clear();
    QByteArray contents;
    switch (RegularFile::read(path, limits.fileSize, &contents, error)) {
    case RegularFile::Result::Missing:
        return nullptr;
    case RegularFile::Result::Refused:
        return nullptr;
    case RegularFile::Result::Read:
        break;
    }
    return parse(contents, error, limits);
}

bool writeData(const QString& path, const QByteArray& data, QString* error) {
    return AtomicFile::write(path, data, error);
}

bool writeFile(const QString& path, plist_t root, Format format, QString* error) {
    return writeData(path, serialize(root, format), error);
}

QVariant toVariant(plist_t node) {
    return toVariantAt(node, 0);
}

Node fromVariant(const QVariant& value) {
    return fromVariantAt(value, 0);
}

std::optional<QVariantMap> readDictionary(const QString& path, QString* error, Limits limits) {
    Node root = readFile(path, error, limits);
    if (!root)
        return std::nullopt;
    if (plist_get_node_type(root.get()) != PLIST_DICT) {
        if (error)
            *error = QStringLiteral("the property list is no dictionary");
        return std::nullopt;
    }
    const QVariant value = toVariant(root.get());
    if (!value.isValid()) {
        if (error)
            *error = QStringLiteral("the property list nests too deep");
        return std::nullopt;
    }
    return value.toMap();
}

bool writeDictionary(const QString& path, const QVariantMap& dictionary, Format format,
                     QString* error) {
    // The whole tree is built before the file is touched: a value that cannot be stored leaves the
    // old file as it was.
    Node root = fromVariant(dictionary);
    if (!root) {
        if (error)
            *error = QStringLiteral("a value has no property-list form");
        return false;
    }
    return writeFile(path, root.get(), format, error);
}

} // namespace PropertyList
