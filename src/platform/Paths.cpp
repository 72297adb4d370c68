/*
 * Works out where the program writes its state and where it reads its resources. Both folders come
 * from an environment variable first and from fallbacks after that, and nothing is cached, so a
 * changed variable counts from the next call. The resource lookup feeds pathForResource, which
 * checks that the file is there.
 */
#include "platform/Paths.h"

#include "platform/BuildDefaults.h"

#include <QCoreApplication>
#include <QDir>
#include <QFileInfo>
#include <QStandardPaths>

namespace Paths {

QString documentsDirectory() {
    QString path = qEnvironmentVariable("TRALUCENT_DOCUMENTS");
    // A variable that is set but empty counts as unset.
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
    // applicationDirPath() needs an application object; without one, both lookups around the
    // program are skipped and the configured folder is returned.
    const QString executableDir =
        QCoreApplication::instance() ? QCoreApplication::applicationDirPath() : QString();
    if (!executableDir.isEmpty()) {
        // An installed program finds its data folder beside its own bin folder, wherever the
        // prefix is.
        const QString installed = QDir::cleanPath(
            QDir(executableDir).filePath(QStringLiteral(TRALUCENT_DATA_FROM_BINARY)));
        if (QFileInfo(installed).isDir())
            return installed;
        // Only a program inside the build tree uses the build tree's resources.
        const QString buildDir =
            QFileInfo(QStringLiteral(TRALUCENT_BUILD_RESOURCES_DIR)).dir().canonicalPath();
        // Canonical paths resolve symbolic links, so both sides compare alike. The added slash
        // keeps /src/build2 from passing as inside /src/build.
        const QString here = QDir(executableDir).canonicalPath();
        if (!buildDir.isEmpty() &&
            (here == buildDir || here.startsWith(buildDir + QLatin1Char('/'))))
            return QStringLiteral(TRALUCENT_BUILD_RESOURCES_DIR);
    }
    return QStringLiteral(TRALUCENT_INSTALLED_DATA_DIR);
}

QString pathForResource(const QString& name, const QString& type) {
    const QString path = QDir(resourceDirectory()).filePath(name + QLatin1Char('.') + type);
    return QFileInfo::exists(path) ? path : QString();
}

} // namespace Paths
