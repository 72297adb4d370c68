#pragma once

#include <QByteArray>
#include <QString>
#include <QVariant>
#include <QVariantMap>

#include <plist/plist.h>

#include <cstdint>
#include <memory>
#include <optional>

// Property-list files through libplist, in the XML and the binary form.
namespace PropertyList {

enum class Format { Xml, Binary };

struct NodeDeleter {
    void operator()(void* node) const { plist_free(static_cast<plist_t>(node)); }
};
// An owned libplist tree.
using Node = std::unique_ptr<void, NodeDeleter>;

// A keyed-archive reference inside a property list.
struct Uid {
    quint64 value = 0;
    bool operator==(const Uid&) const = default;
};

// The largest file the readers accept; anything bigger is not one of ours.
constexpr qint64 maximumFileSize = 512 * 1024 * 1024;
// Nesting deeper than this is refused rather than walked.
constexpr int maximumDepth = 64;
// A binary property list that would expand to more values than this is refused.
constexpr std::uint64_t maximumNodes = 20'000'000;

// What a reader accepts: the file's size, and the values a binary file may expand to (shared
// values counted at each use, as the tree is built).
struct Limits {
    qint64 fileSize;
    std::uint64_t nodes;
};
constexpr Limits fileLimits{maximumFileSize, maximumNodes};
// The settings and the reminder hold a few entries, a few hundred bytes: a file far bigger, or
// one that expands to more than a few hundred values, is no such file.
constexpr Limits smallFileLimits{16 * 1024, 1024};

// Parses either form (detected from the data). None when the data is no property list.
Node parse(const QByteArray& data, QString* error = nullptr, Limits limits = fileLimits);
QByteArray serialize(plist_t root, Format format);

// Reads a whole file and parses it. None when the file is missing (`error` stays empty) or
// cannot be read as a property list (`error` says why).
Node readFile(const QString& path, QString* error = nullptr, Limits limits = fileLimits);

// Replaces the file atomically: the old content stays whole if anything fails.
bool writeFile(const QString& path, plist_t root, Format format, QString* error = nullptr);
bool writeData(const QString& path, const QByteArray& data, QString* error = nullptr);

// Qt values for small files: dictionary → QVariantMap, array → QVariantList, string → QString,
// integer → qint64, real → double, boolean → bool, date → QDateTime (UTC), data → QByteArray,
// UID → Uid. An invalid QVariant for what cannot be converted (or nests too deep).
QVariant toVariant(plist_t node);
// The reverse; none for a value of a type that has no property-list form.
Node fromVariant(const QVariant& value);

// The root dictionary of a file, or none when the file is missing or its root is no dictionary.
std::optional<QVariantMap> readDictionary(const QString& path, QString* error = nullptr,
                                          Limits limits = fileLimits);
bool writeDictionary(const QString& path, const QVariantMap& dictionary, Format format,
                     QString* error = nullptr);

// Seconds since 2001-01-01 00:00:00 UTC, the reference date of property-list dates.
double secondsSinceReferenceDate(const QDateTime& date);
QDateTime dateFromReferenceSeconds(double seconds); // invalid when out of range or not finite

} // namespace PropertyList

Q_DECLARE_METATYPE(PropertyList::Uid)
