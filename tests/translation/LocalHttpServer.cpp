/*
 * Everything runs as callbacks on the event loop of the object's thread. A new connection goes to
 * serve, which gathers bytes until a request head is complete, records the head and schedules
 * sendFrom; that writes the prepared bytes piece by piece, with a timer between pieces. TCP and
 * Unix-socket connections share this path as QIODevice and are told apart only where connecting,
 * flushing or closing differs. The answer is copied when a head arrives, so a later setAnswer
 * changes only later requests.
 */
#include "LocalHttpServer.h"

#include <QFile>
#include <QLocalSocket>
#include <QPointer>
#include <QTcpSocket>
#include <QTimer>

LocalHttpServer::Answer LocalHttpServer::Answer::http(int status, const QByteArray& body,
                                                      const QByteArray& contentType) {
    Answer answer;
    answer.bytes = "HTTP/1.1 " + QByteArray::number(status) +
                   " Status\r\nContent-Type: " + contentType +
                   "\r\nContent-Length: " + QByteArray::number(body.size()) +
                   "\r\nConnection: close\r\n\r\n" + body;
    return answer;
}

// `pieceSize` must be above 0, or the loop would not advance. A body of 10 bytes in pieces of 4
// becomes chunks of 4, 4 and 2 bytes, then the zero chunk that ends the body.
LocalHttpServer::Answer LocalHttpServer::Answer::chunkedHttp(int status, const QByteArray& body,
                                                             int pieceSize) {
    Answer answer;
    answer.bytes = "HTTP/1.1 " + QByteArray::number(status) +
                   " Status\r\nContent-Type: application/json\r\nTransfer-Encoding: chunked\r\n"
                   "Connection: close\r\n\r\n";
    for (qsizetype offset = 0; offset < body.size(); offset += pieceSize) {
        const QByteArray piece = body.mid(offset, pieceSize);
        // Chunk sizes are hexadecimal in this coding: 26 bytes are announced as "1a".
        answer.bytes += QByteArray::number(piece.size(), 16) + "\r\n" + piece + "\r\n";
    }
    answer.bytes += "0\r\n\r\n";
    return answer;
}

LocalHttpServer::LocalHttpServer() {
    // Port 0 lets the system choose a free port, which port() reads back.
    server_.listen(QHostAddress::LocalHost, 0);
    connect(&server_, &QTcpServer::newConnection, this, [this] {
        while (QTcpSocket* socket = server_.nextPendingConnection())
            serve(socket);
    });
}

LocalHttpServer::LocalHttpServer(const QString& socketPath) {
    localServer_.listen(socketPath);
    connect(&localServer_, &QLocalServer::newConnection, this, [this] {
        while (QLocalSocket* socket = localServer_.nextPendingConnection())
            serve(socket);
    });
}

QByteArray LocalHttpServer::host() const {
    if (localServer_.isListening())
        return QFile::encodeName(localServer_.fullServerName());
    return "127.0.0.1:" + QByteArray::number(port());
}

QByteArray LocalHttpServer::lastTarget() const {
    if (requests_.isEmpty())
        return {};
    const QList<QByteArray> requestLine = requests_.last().split('\r').first().split(' ');
    return requestLine.size() == 3 ? requestLine[1] : QByteArray();
}

QByteArray LocalHttpServer::lastHeader(const QByteArray& name) const {
    if (requests_.isEmpty())
        return {};
    for (const QByteArray& line : requests_.last().split('\n')) {
        const qsizetype colon = line.indexOf(':');
        if (colon > 0 && line.left(colon).trimmed().compare(name, Qt::CaseInsensitive) == 0)
            return line.mid(colon + 1).trimmed();
    }
    return {};
}

quint16 LocalHttpServer::unusedPort() {
    QTcpServer probe;
    probe.listen(QHostAddress::LocalHost, 0);
    return probe.serverPort();
}

namespace {

// Both calls let bytes still waiting to be written go out before the connection closes, so the
// last piece is not lost.
void closeConnection(QIODevice* socket) {
    if (auto* tcp = qobject_cast<QTcpSocket*>(socket))
        tcp->disconnectFromHost();
    else if (auto* local = qobject_cast<QLocalSocket*>(socket))
        local->disconnectFromServer();
}

} // namespace

void LocalHttpServer::serve(QIODevice* socket) {
    ++openConnections_;
    const auto closed = [this, socket] {
        --openConnections_;
        socket->deleteLater();
    };
    if (auto* tcp = qobject_cast<QTcpSocket*>(socket))
        connect(tcp, &QTcpSocket::disconnected, this, closed);
    else
        connect(qobject_cast<QLocalSocket*>(socket), &QLocalSocket::disconnected, this, closed);
    // Shared with the lambda because a head may arrive over several readyRead signals, long after
    // serve has returned.
    auto received = std::make_shared<QByteArray>();
    connect(socket, &QIODevice::readyRead, this, [this, socket, received] {
        received->append(socket->readAll());
        const qsizetype end = received->indexOf("\r\n\r\n");
        if (end < 0)
            return;
        requests_.append(received->left(end + 4));
        received->remove(0, end + 4);
        const Answer answer = answer_;
        if (answer.neverAnswer)
            return;
        // The client may disconnect during the delay, which deletes the socket; the guard is then
        // null and nothing is sent.
        QPointer<QIODevice> guarded(socket);
        QTimer::singleShot(answer.firstDelayMs, this, [this, guarded, answer] {
            if (guarded)
                sendFrom(guarded, answer, 0);
        });
    });
}

void LocalHttpServer::sendFrom(QIODevice* socket, const Answer& answer, qsizetype offset) {
    // With 10 bytes and a chunkSize of 4, pieces start at 0, 4 and 8, and the next offset, 12,
    // ends the answer.
    const qsizetype size = answer.chunkSize > 0 ? answer.chunkSize : answer.bytes.size();
    socket->write(answer.bytes.mid(offset, size));
    const qsizetype next = offset + size;
    if (next >= answer.bytes.size()) {
        if (answer.closeAtEnd)
            closeConnection(socket);
        return;
    }
    if (auto* tcp = qobject_cast<QTcpSocket*>(socket))
        tcp->flush();
    else if (auto* local = qobject_cast<QLocalSocket*>(socket))
        local->flush();
    QPointer<QIODevice> guarded(socket);
    QTimer::singleShot(answer.chunkDelayMs, this, [this, guarded, answer, next] {
        if (guarded)
            sendFrom(guarded, answer, next);
    });
}
