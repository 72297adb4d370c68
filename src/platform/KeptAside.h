#pragma once

#include <QString>

#include <optional>

// A stored file that cannot be read is not ours to throw away: it is renamed beside itself
// ("settings.plist" → "settings-unreadable-20261215-201500.plist") so that the defaults can take
// its place while the person can still recover it.
// A stored file found unreadable at start: where it was, why, and what it was kept as.
struct UnreadableFile {
    QString path;
    QString reason;
    // Its new name in the same folder; none when it could not be moved and stays as it was.
    std::optional<QString> keptAs;
};

namespace KeptAside {

// The new file name (without folder), or none when the file could not be renamed.
std::optional<QString> keepUnreadableFile(const QString& path);

// Whether any file kept aside for `path` is still beside it (whatever its stamp).
bool anyKeptAside(const QString& path);

} // namespace KeptAside
