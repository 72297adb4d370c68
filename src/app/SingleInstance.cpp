/*
 * Finds or becomes the one running instance for a Documents folder, over a local socket.
 * serverName() derives the socket's path from the folder and the user id, so separate processes
 * reach the same path without sharing anything else. listen() serves that path and
 * askRunningInstanceToRaise() connects to it; they exchange one line each way. An empty name means
 * that no private folder could be had, and both sides then give up.
 */
#include "app/SingleInstance.h"

#include "platform/Paths.h"

#include <QCryptographicHash>
#include <QDir>
#include <QFile>
#include <QLocalServer>
#include <QLocalSocket>

#include <sys/stat.h>
#include <unistd.h>

namespace {

// Both texts end in a line break because each side waits for canReadLine(), and readLine() keeps
// the break in what is compared.
constexpr char raiseRequest[] = "raise\n";
constexpr char raisedAnswer[] = "raised\n";

} // namespace

SingleInstance::SingleInstance(QObject* parent) : QObject(parent) {}

SingleInstance::~SingleInstance() = default;

namespace {

// A folder only this user can change: owned by the user, writable by no one else.
bool isPrivateFolder(const QByteArray& path) {
    struct stat status {};
    // lstat does not follow a symbolic link, so a link to a folder fails S_ISDIR even when its
    // target would pass.
    return ::lstat(path.constData(), &status) == 0 && S_ISDIR(status.st_mode) &&
           status.st_uid == ::getuid() && (status.st_mode & (S_IWGRP | S_IWOTH)) == 0;
}

QString runtimeFolder() {
    const QByteArray runtime = qgetenv("XDG_RUNTIME_DIR");
    if (!runtime.isEmpty() && runtime.startsWith('/') && isPrivateFolder(runtime))
        return QFile::decodeName(runtime);
    // Made by this user with no rights for others, or refused when someone else made it.
    const QByteArray fallback = "/tmp/tralucent-" + QByteArray::number(::getuid());
    ::mkdir(fallback.constData(), 0700);
    // The result of mkdir is not needed: the folder usually exists from an earlier start, and this
    // check decides either way.
    return isPrivateFolder(fallback) ? QFile::decodeName(fallback) : QString();
}

} // namespace

QString SingleInstance::serverName() {
    const QString runtime = runtimeFolder();
    if (runtime.isEmpty())
        return QString();
    // canonicalPath() resolves links, so two routes to one folder give one name; it is empty while
    // the folder does not exist.
    QString folder = QDir(Paths::documentsDirectory()).canonicalPath();
    if (folder.isEmpty())
        folder = QDir::cleanPath(QDir(Paths::documentsDirectory()).absolutePath());
    // The hash keeps the socket path short however deep the folder lies, as systems limit its
    // length: /run/user/1000 (14 characters) plus 11 and 24 makes 49.
    const QByteArray key = folder.toUtf8() + '\0' + QByteArray::number(::getuid());
    return runtime + QStringLiteral("/tralucent-") +
           QString::fromLatin1(
               QCryptographicHash::hash(key, QCryptographicHash::Sha256).toHex().left(24));
}

bool SingleInstance::listen(std::function<void()> raise, QString* error) {
    m_raise = std::move(raise);
    if (serverName().isEmpty()) {
        if (error)
            *error = QStringLiteral("no runtime folder of this user's own for the window's socket");
        return false;
    }
    m_server = new QLocalServer(this);
    m_server->setSocketOptions(QLocalServer::UserAccessOption);
    // Whoever holds the folder's lock owns the name: a socket left by a crashed run goes.
    QLocalServer::removeServer(serverName());
    if (!m_server->listen(serverName())) {
        if (error)
            *error = m_server->errorString();
        return false;
    }
    connect(m_server, &QLocalServer::newConnection, this, [this] {
        while (QLocalSocket* socket = m_server->nextPendingConnection()) {
            connect(socket, &QLocalSocket::disconnected, socket, &QObject::deleteLater);
            connect(socket, &QLocalSocket::readyRead, socket, [this, socket] {
                // A request may arrive in pieces; an incomplete line stays buffered until the next
                // readyRead.
                if (!socket->canReadLine())
                    return;
                if (socket->readLine(64) == raiseRequest) {
                    // The callback runs before the answer is written, so the asking process hears
                    // back only once it has returned.
                    if (m_raise)
                        m_raise();
                    socket->write(raisedAnswer);
                    socket->flush();
                }
                socket->disconnectFromServer();
            });
        }
    });
    return true;
}

bool SingleInstance::askRunningInstanceToRaise(int timeoutMilliseconds) {
    // Only a socket of this user's own is asked: another user's would answer for our window.
    const QString name = serverName();
    struct stat status {};
    if (name.isEmpty() || ::lstat(QFile::encodeName(name).constData(), &status) != 0 ||
        !S_ISSOCK(status.st_mode) || status.st_uid != ::getuid())
        return false;
    QLocalSocket socket;
    socket.connectToServer(name);
    if (!socket.waitForConnected(timeoutMilliseconds))
        return false;
    socket.write(raiseRequest);
    if (!socket.waitForBytesWritten(timeoutMilliseconds))
        return false;
    // The timeout holds for each wait, not for the whole call, so connecting, writing and reading
    // can together take several times as long.
    while (!socket.canReadLine()) {
        if (!socket.waitForReadyRead(timeoutMilliseconds))
            return false;
    }
    return socket.readLine(64) == raisedAnswer;
}
