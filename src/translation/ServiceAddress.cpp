/*
 * Decides which address translation requests go to and judges whether a local socket belongs to
 * this user. A host from the build settings wins; when it is empty, the socket in the person's
 * runtime folder is used. A leading slash alone marks a host as a socket path, and that selects
 * the form of the URL.
 */
#include "translation/ServiceAddress.h"

#include "platform/BuildDefaults.h"
#include "platform/BuildSettings.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QUrl>

#include <sys/stat.h>
#include <unistd.h>

namespace ServiceAddress {

QString current() {
    const QString host = BuildSettings::serviceHost();
    return host.isEmpty() ? ownSocket() : host;
}

bool isOwnService() {
    return BuildSettings::serviceHost().isEmpty();
}

QString ownSocket() {
    QString folder = qEnvironmentVariable("TRALUCENT_TRANSLATION_RUNTIME");
    if (folder.isEmpty()) {
        const QString runtime = qEnvironmentVariable("XDG_RUNTIME_DIR");
        // XDG_RUNTIME_DIR counts only when it names an existing folder. Otherwise the user id
        // keeps the folders in /tmp apart, as in /tmp/tralucent-translation-1000.
        folder = !runtime.isEmpty() && QFileInfo(runtime).isDir()
                     ? runtime + QStringLiteral("/tralucent-translation")
                     : QStringLiteral("/tmp/tralucent-translation-%1").arg(::getuid());
    }
    return QDir::cleanPath(folder) + QStringLiteral("/service.sock");
}

bool isSocketPath(const QString& host) {
    return host.startsWith(u'/');
}

QByteArray urlBase(const QString& host) {
    // The path /run/a.sock is written %2Frun%2Fa.sock, so its slashes cannot be taken for the
    // start of the URL's own path.
    if (isSocketPath(host))
        return "http+unix://" + QUrl::toPercentEncoding(host);
    return "http://" + host.toUtf8();
}

std::optional<QString> refusalForSocket(const QString& path) {
    const QByteArray socketPath = QFile::encodeName(path);
    const QByteArray folder = QFile::encodeName(QFileInfo(path).path());
    struct stat status {};
    // Not followed: a link is not the folder itself.
    if (::lstat(folder.constData(), &status) != 0)
        return std::nullopt; // no folder yet: a connection fails as to a service not started
    if (!S_ISDIR(status.st_mode))
        return QStringLiteral("%1 is not a folder").arg(QString::fromLocal8Bit(folder));
    // Mode 0700 passes; 0750 does not, since any group or other bit refuses the folder.
    if (status.st_uid != ::geteuid() || (status.st_mode & (S_IRWXG | S_IRWXO)) != 0)
        return QStringLiteral("%1 is not a folder of this user alone")
            .arg(QString::fromLocal8Bit(folder));
    if (::lstat(socketPath.constData(), &status) != 0)
        return std::nullopt; // nothing there yet: a connection fails as to a service not started
    if (!S_ISSOCK(status.st_mode) || status.st_uid != ::geteuid())
        return QStringLiteral("%1 is not a socket of this user").arg(path);
    return std::nullopt;
}

} // namespace ServiceAddress
