#include "app/SingleInstance.h"

#include "platform/Paths.h"

#include <QCryptographicHash>
#include <QDir>
#include <QLocalServer>
#include <QLocalSocket>

#include <unistd.h>

namespace {

constexpr char raiseRequest[] = "raise\n";
constexpr char raisedAnswer[] = "raised\n";

} // namespace

SingleInstance::SingleInstance(QObject* parent) : QObject(parent) {}

SingleInstance::~SingleInstance() = default;

QString SingleInstance::serverName() {
    QString folder = QDir(Paths::documentsDirectory()).canonicalPath();
    if (folder.isEmpty())
        folder = QDir::cleanPath(QDir(Paths::documentsDirectory()).absolutePath());
    const QByteArray key = folder.toUtf8() + '\0' + QByteArray::number(::getuid());
    return QStringLiteral("tralucent-") +
           QString::fromLatin1(
               QCryptographicHash::hash(key, QCryptographicHash::Sha256).toHex().left(24));
}

bool SingleInstance::listen(std::function<void()> raise, QString* error) {
    m_raise = std::move(raise);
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
                if (!socket->canReadLine())
                    return;
                if (socket->readLine(64) == raiseRequest) {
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
    QLocalSocket socket;
    socket.connectToServer(serverName());
    if (!socket.waitForConnected(timeoutMilliseconds))
        return false;
    socket.write(raiseRequest);
    if (!socket.waitForBytesWritten(timeoutMilliseconds))
        return false;
    while (!socket.canReadLine()) {
        if (!socket.waitForReadyRead(timeoutMilliseconds))
            return false;
    }
    return socket.readLine(64) == raisedAnswer;
}
