#include "platform/Paths.h"

#include "platform/BuildDefaults.h"

#include <QCoreApplication>
#include <QDir>
#include <QFileInfo>
#include <QStandardPaths>

namespace Paths {

QString documentsDirectory() {
    QString path = qEnvironmentVariable("TRALUCENT_DOCUMENTS");
    if (path.isEmpty()) {
        path = QStandardPaths::writableLocation(QStandardPaths::AppDataLocation);
        if (path.isEmpty())
            path = QDir::homePath() + QStringLiteral("/.local/share/tralucent");
    }
    return path;
}

bool makeDocumentsDirectory(QString* error) {
    const QString path = documentsDirectory();
    if (QDir().mkpath(path))
        return true;
    if (error)
        *error = QStringLiteral("the folder %1 cannot be created").arg(path);
    return false;
}

QString resourceDirectory() {
    const QString fromEnvironment = qEnvironmentVariable("TRALUCENT_RESOURCES");
    if (!fromEnvironment.isEmpty())
        return fromEnvironment;
    const QString buildTree = QStringLiteral(TRALUCENT_BUILD_RESOURCES_DIR);
    const QString executableDir =
        QCoreApplication::instance() ? QCoreApplication::applicationDirPath() : QString();
    // An executable inside the build tree uses the build tree's resources.
    if (!executableDir.isEmpty() && QFileInfo(buildTree).isDir() &&
        QDir(executableDir)
            .canonicalPath()
            .startsWith(QFileInfo(buildTree).dir().canonicalPath())) {
        return buildTree;
    }
    const QString installed = QStringLiteral(TRALUCENT_INSTALLED_DATA_DIR);
    if (QFileInfo(installed).isDir())
        return installed;
    return buildTree;
}

QString pathForResource(const QString& name, const QString& type) {
    const QString path = QDir(resourceDirectory()).filePath(name + QLatin1Char('.') + type);
    return QFileInfo::exists(path) ? path : QString();
}

} // namespace Paths
