#include "platform/KeptAside.h"

#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QFileInfo>

namespace KeptAside {

std::optional<QString> keepUnreadableFile(const QString& path) {
    const QFileInfo info(path);
    const QString stamp =
        QDateTime::currentDateTimeUtc().toString(QStringLiteral("yyyyMMdd-HHmmss"));
    const QDir folder = info.dir();
    for (int attempt = 0; attempt < 100; ++attempt) {
        const QString name =
            QStringLiteral("%1-unreadable-%2%3.%4")
                .arg(info.completeBaseName(), stamp,
                     attempt ? QStringLiteral("-%1").arg(attempt) : QString(), info.suffix());
        if (QFileInfo::exists(folder.filePath(name)))
            continue;
        // QFile::rename never replaces an existing file.
        if (!QFile::rename(path, folder.filePath(name)))
            return std::nullopt;
        return name;
    }
    return std::nullopt;
}

} // namespace KeptAside
