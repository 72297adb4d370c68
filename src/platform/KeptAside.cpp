#include "platform/KeptAside.h"

#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QFileInfo>

namespace KeptAside {

namespace {

QString keptAsideName(const QFileInfo& info, const QString& stamp) {
    return QStringLiteral("%1-unreadable-%2.%3").arg(info.completeBaseName(), stamp, info.suffix());
}

} // namespace

std::optional<QString> keepUnreadableFile(const QString& path) {
    const QFileInfo info(path);
    const QString stamp =
        QDateTime::currentDateTimeUtc().toString(QStringLiteral("yyyyMMdd-HHmmss"));
    const QDir folder = info.dir();
    for (int attempt = 0; attempt < 100; ++attempt) {
        const QString name =
            keptAsideName(info, attempt ? QStringLiteral("%1-%2").arg(stamp).arg(attempt) : stamp);
        if (QFileInfo::exists(folder.filePath(name)))
            continue;
        // QFile::rename never replaces an existing file.
        if (!QFile::rename(path, folder.filePath(name)))
            return std::nullopt;
        return name;
    }
    return std::nullopt;
}

bool anyKeptAside(const QString& path) {
    const QFileInfo info(path);
    // Links and other entries count too: whatever stands under such a name may be the person's.
    return !info.dir()
                .entryList({keptAsideName(info, QStringLiteral("*"))},
                           QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot)
                .isEmpty();
}

} // namespace KeptAside
