#pragma once

#include <QByteArray>
#include <QList>
#include <QLocalServer>
#include <QObject>
#include <QTcpServer>

// An HTTP server on 127.0.0.1, or on a Unix socket, inside the test process that answers each
// request the way a test tells it: any bytes, in chunks with pauses, cut off in the middle, or
// never.
class LocalHttpServer : public QObject {
public:
    struct Answer {
        QByteArray bytes;         // everything sent after the request, status line included
        int firstDelayMs = 0;     // pause before the first byte
        int chunkSize = 0;        // 0: all at once
        int chunkDelayMs = 0;     // pause between chunks
        bool closeAtEnd = true;   // close the connection after the last byte
        bool neverAnswer = false; // read the request and keep silent

        // A complete HTTP/1.1 answer with this status and body.
        static Answer http(int status, const QByteArray& body,
                           const QByteArray& contentType = "application/json; charset=utf-8");
        // The same body in HTTP chunked transfer coding, in pieces of `pieceSize` bytes.
        static Answer chunkedHttp(int status, const QByteArray& body, int pieceSize);
    };

    LocalHttpServer();
    // On a Unix socket at `socketPath` in place of a port.
    explicit LocalHttpServer(const QString& socketPath);

    quint16 port() const { return server_.serverPort(); }
    QByteArray host() const; // "127.0.0.1:PORT", or the socket's path
    void setAnswer(const Answer& answer) { answer_ = answer; }

    // The request heads received so far, in order.
    const QList<QByteArray>& requests() const { return requests_; }
    // The request target (path and query) of the last request.
    QByteArray lastTarget() const;
    // The value of a header field of the last request.
    QByteArray lastHeader(const QByteArray& name) const;
    int openConnections() const { return openConnections_; }

    // A port on 127.0.0.1 where nothing listens.
    static quint16 unusedPort();

private:
    void serve(QIODevice* socket);
    void sendFrom(QIODevice* socket, const Answer& answer, qsizetype offset);

    QTcpServer server_;
    QLocalServer localServer_;
    Answer answer_;
    QList<QByteArray> requests_;
    int openConnections_ = 0;
};
