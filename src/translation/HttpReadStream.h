#pragma once

#include <QByteArray>
#include <QList>
#include <QLocalSocket>
#include <QObject>
#include <QPair>
#include <QTcpSocket>
#include <QTimer>

#include <chrono>

// A read stream over one HTTP/1.1 GET, driven by the main event loop like the phone's HTTP
// read streams: it delivers the answer's body whatever its status, signals when bytes are
// available, when the body has ended, and when the connection failed. It runs entirely on the
// calling thread, so a request to a service on this machine costs no more than the socket work.
// Plain "http://" addresses, and "http+unix://" ones whose authority is the percent-encoded path
// of a Unix socket (the local service's), which must be a socket of this user in a folder of this
// user alone.
class HttpReadStream : public QObject {
    Q_OBJECT

public:
    using HeaderFields = QList<QPair<QByteArray, QByteArray>>;

    explicit HttpReadStream(QObject* parent = nullptr);

    // A silent connection fails after this long without a byte (none until set).
    void setIdleTimeout(std::chrono::milliseconds timeout) { idleTimeout_ = timeout; }
    // More bytes than this from the server (head and body) fail the stream (no limit until set).
    void setMaximumAnswerSize(qint64 bytes) { maximumAnswerSize_ = bytes; }

    // Starts the request; false when the address is not a usable address.
    bool open(const QByteArray& url, const HeaderFields& headerFields);

    // The answer's status code and its Content-Type field (lower case; empty without one), once
    // its head has arrived.
    int status() const { return status_; }
    const QByteArray& contentType() const { return contentType_; }

    qint64 bytesAvailable() const { return body_.size() - readOffset_; }
    qint64 read(char* buffer, qint64 maximum);

    // Closes the connection; no signal follows.
    void abort();

signals:
    void hasBytesAvailable();
    void endEncountered();
    void errorOccurred();

private:
    enum class State {
        StatusLine,
        HeaderFields,
        FixedBody,
        ChunkSize,
        ChunkData,
        ChunkEnd,
        Trailer,
        BodyUntilClose,
        Done,
        Failed
    };

    void connectTo(const QString& host, quint16 port);
    bool connectToSocket(const QByteArray& encodedPath);
    void receive();
    void connectionClosed();
    bool parse();
    bool takeLine(QByteArray& line);
    void appendBody(const char* data, qsizetype size);
    void finish();
    void fail();
    void closeConnection();

    // One of the two carries the request: the address says which.
    QTcpSocket tcpSocket_;
    QLocalSocket localSocket_;
    QIODevice* socket_ = &tcpSocket_;
    QTimer idleTimer_;
    std::chrono::milliseconds idleTimeout_{0};
    qint64 maximumAnswerSize_ = -1;
    qint64 received_ = 0;
    QByteArray request_;
    QByteArray input_;
    qsizetype inputOffset_ = 0;
    QByteArray body_;
    qsizetype readOffset_ = 0;
    State state_ = State::StatusLine;
    int status_ = 0;
    qint64 remaining_ = 0;
    bool chunked_ = false;
    qint64 contentLength_ = -1;
    QByteArray contentType_;
    bool bodyGrew_ = false;
};
