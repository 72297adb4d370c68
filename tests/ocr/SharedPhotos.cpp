#include "SharedPhotos.h"

#include <QDir>
#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>

namespace SharedPhotos {

QString directory() {
    const QString given = qEnvironmentVariable("TRALUCENT_SHARED_PHOTOS");
    const QString path = given.isEmpty() ? QStringLiteral(SHARED_PHOTOS_DIR) : given;
    return QDir(path).exists() ? QDir(path).absolutePath() : QString();
}

std::vector<Receipt> receipts() {
    std::vector<Receipt> found;
    const QString root = directory();
    if (root.isEmpty())
        return found;
    const QDir folder(root + QStringLiteral("/receipts"));
    for (const QString& name :
         folder.entryList({QStringLiteral("*.json")}, QDir::Files, QDir::Name)) {
        QFile file(folder.filePath(name));
        if (!file.open(QIODevice::ReadOnly))
            continue;
        const QJsonArray rect = QJsonDocument::fromJson(file.readAll())
                                    .object()
                                    .value(QStringLiteral("rect"))
                                    .toArray();
        const QString photo = folder.filePath(name.chopped(5) + QStringLiteral(".jpg"));
        if (rect.size() != 4 || !QFile::exists(photo))
            continue;
        found.push_back(
            {name.chopped(5), photo,
             QRect(rect[0].toInt(), rect[1].toInt(), rect[2].toInt(), rect[3].toInt())});
    }
    return found;
}

} // namespace SharedPhotos
