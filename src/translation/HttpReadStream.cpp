/*
 * Carries one HTTP GET over a TCP or Unix socket and hands over the answer's body as it arrives.
 * Opening builds the whole request text and starts the connection; the socket writes the text once
 * it is connected. Arriving bytes go through receive(), which appends them to input_ and lets the
 * state machine in parse() move the body's bytes into body_, where read() takes them. Done and
 * Failed are final: socket and timer events that come after either are ignored.
 */
#include "translation/HttpReadStream.h"

#include "platform/Log.h"
#include "translation/ServiceAddress.h"

#include <QFile>

#include <algorithm>

namespace {

// Neither scheme is a prefix of the other ("http+" differs from "http:"), so open() may test them
// in either order.
const QByteArray kTcpScheme = "http://";
const QByteArray kSocketScheme = "http+unix://";

// Splits "SCHEME://authority/target" into its authority and request target.
bool splitHttpUrl(const QByteArray& url, const QByteArray& scheme, QByteArray& authority,
                  QByteArray& target) {
    if (!url.startsWith(scheme))
        return false;
    const qsizetype slash = url.indexOf('/', scheme.size());
    authority = url.mid(scheme.size(), slash < 0 ? -1 : slash - scheme.size());
    target = slash < 0 ? QByteArray("/") : url.mid(slash);
    // Nothing may change the request's framing.
    const auto unsafe = [](char c) { return c == '\r' || c == '\n' || c == ' ' || c == '\0'; };
    return !authority.isEmpty() && std::none_of(url.begin(), url.end(), unsafe);
}

// Splits "host", "host:port" or "[address]:port"; the brackets keep an IPv6 address's colons apart
// from the port's, so "[::1]:8080" gives "::1" and 8080. An authority with user information
// ("user@host") is refused. The outputs are written only on success.
bool splitAuthority(const QByteArray& authority, QString& host, quint16& port) {
    if (authority.contains('@'))
        return false;
    QByteArray hostPart = authority;
    QByteArray portPart;
    if (authority.startsWith('[')) {
        const qsizetype close = authority.indexOf(']');
        if (close < 0)
            return false;
        hostPart = authority.mid(1, close - 1);
        const QByteArray rest = authority.mid(close + 1);
        if (!rest.isEmpty() && !rest.startsWith(':'))
            return false;
        portPart = rest.mid(1);
    } else if (const qsizetype colon = authority.lastIndexOf(':'); colon >= 0) {
        hostPart = authority.left(colon);
        portPart = authority.mid(colon + 1);
    }
    // A missing or empty port means 80, so "host:" is accepted like "host"; "host:0", "host:65536"
    // and "host:abc" are refused. The range is checked before the cast to quint16, which would
    // wrap 65536 to 0.
    bool ok = true;
    const uint number = portPart.isEmpty() ? 80 : portPart.toUInt(&ok);
    if (!ok || number == 0 || number > 65535 || hostPart.isEmpty())
        return false;
    host = QString::fromLatin1(hostPart);
    port = quint16(number);
    return true;
}

} // namespace

HttpReadStream::HttpReadStream(QObject* parent) : QObject(parent) {
    connect(&tcpSocket_, &QTcpSocket::connected, this, [this] { socket_->write(request_); });
    connect(&tcpSocket_, &QTcpSocket::readyRead, this, &HttpReadStream::receive);
    connect(&tcpSocket_, &QTcpSocket::disconnected, this, &HttpReadStream::connectionClosed);
    connect(&tcpSocket_, &QTcpSocket::errorOccurred, this,
            [this](QAbstractSocket::SocketError error) {
                // The server closing the connection is reported as an error too, but it is the
                // regular end of a body without a length. connectionClosed() judges by the state
                // whether the answer was complete.
                if (error == QAbstractSocket::RemoteHostClosedError)
                    connectionClosed();
                else
                    fail();
            });
    connect(&localSocket_, &QLocalSocket::connected, this, [this] { socket_->write(request_); });
    connect(&localSocket_, &QLocalSocket::readyRead, this, &HttpReadStream::receive);
    connect(&localSocket_, &QLocalSocket::disconnected, this, &HttpReadStream::connectionClosed);
    connect(&localSocket_, &QLocalSocket::errorOccurred, this,
            [this](QLocalSocket::LocalSocketError error) {
                if (error == QLocalSocket::PeerClosedError)
                    connectionClosed();
                else
                    fail();
            });
    idleTimer_.setSingleShot(true);
    connect(&idleTimer_, &QTimer::timeout, this, &HttpReadStream::fail);
}

// Each refusal comes before a connection is begun, so false means that no signal will follow. The
// idle timeout has to be set before this call, since the timer is started here or not at all.
bool HttpReadStream::open(const QByteArray& url, const HeaderFields& headerFields) {
    QByteArray authority;
    QByteArray target;
    QString host;
    quint16 port = 0;
    const bool overSocket = splitHttpUrl(url, kSocketScheme, authority, target);
    if (!overSocket && (!splitHttpUrl(url, kTcpScheme, authority, target) ||
                        !splitAuthority(authority, host, port)))
        return false;
    // A socket has no host name; the service answers any.
    request_ =
        "GET " + target + " HTTP/1.1\r\nHost: " + (overSocket ? "localhost" : authority) + "\r\n";
    // A line break in a value would end the field early and let the rest pass for further fields,
    // so the request is refused instead.
    for (const auto& [name, value] : headerFields) {
        if (value.contains('\r') || value.contains('\n'))
            return false;
        request_ += name + ": " + value + "\r\n";
    }
    // Asks the server to close after its answer, as the connection is not used again. The empty
    // line ends the request's head.
    request_ += "Accept: */*\r\nConnection: close\r\n\r\n";
    if (overSocket) {
        if (!connectToSocket(authority))
            return false;
    } else {
        connectTo(host, port);
    }
    // Running from here on, the timer also covers the time spent connecting, not just the wait for
    // the answer.
    if (idleTimeout_.count() > 0)
        idleTimer_.start(idleTimeout_);
    return true;
}

void HttpReadStream::connectTo(const QString& host, quint16 port) {
    socket_ = &tcpSocket_;
    tcpSocket_.setSocketOption(QAbstractSocket::LowDelayOption, 1);
    tcpSocket_.connectToHost(host, port);
}

// Turns "%2Frun%2Fs.sock" back into "/run/s.sock" and checks the path before anything is sent.
// Unlike connectTo(), it can refuse, and then socket_ is left as it was.
bool HttpReadStream::connectToSocket(const QByteArray& encodedPath) {
    const QString path = QFile::decodeName(QByteArray::fromPercentEncoding(encodedPath));
    if (!ServiceAddress::isSocketPath(path))
        return false;
    if (const std::optional<QString> refusal = ServiceAddress::refusalForSocket(path)) {
        // Another user's socket would receive the text and answer for the service.
        Log::line(QStringLiteral("Warning: not using the translation service at %1: %2")
                      .arg(path, *refusal)
                      .toStdString());
        return false;
    }
    socket_ = &localSocket_;
    // A socket may fail at once, inside the call: on a later turn, when the caller listens.
    QMetaObject::invokeMethod(
        this,
        [this, path] {
            // The stream may have been aborted or have timed out between open() and this turn;
            // connecting then would revive a stream that has ended.
            if (state_ != State::Done && state_ != State::Failed)
                localSocket_.connectToServer(path);
        },
        Qt::QueuedConnection);
    return true;
}

// Copies what is buffered and never waits; 0 means nothing is there now, not that the body has
// ended. Reading moves only the offset, and the buffer is emptied once all is read: of 10 bytes, a
// read of 4 leaves 6 available, and a read of those 6 clears it. Bytes left over can still be read
// after the stream has ended.
qint64 HttpReadStream::read(char* buffer, qint64 maximum) {
    const qint64 count = std::min(maximum, bytesAvailable());
    if (count <= 0)
        return 0;
    std::copy_n(body_.constData() + readOffset_, count, buffer);
    readOffset_ += count;
    if (readOffset_ == body_.size()) {
        body_.clear();
        readOffset_ = 0;
    }
    return count;
}

void HttpReadStream::abort() {
    state_ = State::Failed;
    idleTimer_.stop();
    closeConnection();
}

// The signals are cut before the abort, which could otherwise report a disconnection back into
// this object. The constructor's connections are not made again, so a stream cannot be opened a
// second time.
void HttpReadStream::closeConnection() {
    tcpSocket_.disconnect(this);
    tcpSocket_.abort();
    localSocket_.disconnect(this);
    localSocket_.abort();
}

void HttpReadStream::receive() {
    if (state_ == State::Done || state_ == State::Failed)
        return;
    const QByteArray bytes = socket_->readAll();
    if (!bytes.isEmpty() && idleTimer_.isActive())
        idleTimer_.start(idleTimeout_);
    // Counts raw bytes, the head and the chunk framing included, so an endless head is stopped as
    // well as an endless body. With a limit of 100, byte 101 fails the stream.
    received_ += bytes.size();
    if (maximumAnswerSize_ >= 0 && received_ > maximumAnswerSize_) {
        fail(); // no real answer is this large; an endless one would exhaust memory
        return;
    }
    input_ += bytes;
    bodyGrew_ = false;
    const bool wellFormed = parse();
    // Keep only what is still unread.
    input_.remove(0, inputOffset_);
    inputOffset_ = 0;
    if (!wellFormed) {
        fail();
        return;
    }
    // The last bytes are announced before the end is. The state is looked at again after the
    // signal because a listener may call abort() in it, and then no end may be signalled.
    if (bodyGrew_)
        emit hasBytesAvailable();
    if (state_ == State::Done)
        finish();
}

void HttpReadStream::connectionClosed() {
    if (state_ == State::Done || state_ == State::Failed)
        return;
    // Bytes can still be waiting in the socket when the close is reported, so they are read before
    // judging. If they complete the answer, receive() has already finished the stream and nothing
    // is left to do here.
    receive();
    if (state_ == State::BodyUntilClose)
        finish();
    else if (state_ != State::Done)
        fail(); // cut off before the answer was complete
}

// Takes one line without its ending, CRLF or a bare LF. Without a line end nothing is consumed:
// the part stays in input_ until more bytes complete it.
bool HttpReadStream::takeLine(QByteArray& line) {
    const qsizetype end = input_.indexOf('\n', inputOffset_);
    if (end < 0)
        return false;
    line = input_.mid(inputOffset_, end - inputOffset_);
    if (line.endsWith('\r'))
        line.chop(1);
    inputOffset_ = end + 1;
    return true;
}

void HttpReadStream::appendBody(const char* data, qsizetype size) {
    if (size <= 0)
        return;
    body_.append(data, size);
    // Lets receive() signal once for a batch of bytes, however many chunks it held.
    bodyGrew_ = true;
}

// Consumes as much of the input as it can; false on an answer that is not HTTP.
bool HttpReadStream::parse() {
    // True means that the input is used up for now or the answer is complete; state_ tells which.
    // Each state either consumes something and goes round again or returns, so an answer may
    // arrive cut at any byte.
    QByteArray line;
    for (;;) {
        switch (state_) {
        case State::StatusLine: {
            if (!takeLine(line))
                return true;
            const QList<QByteArray> parts = line.split(' ');
            // The reason phrase may be missing: "HTTP/1.1 200" has the two parts needed.
            if (parts.size() < 2 || !parts[0].startsWith("HTTP/1."))
                return false;
            bool ok = false;
            status_ = parts[1].toInt(&ok);
            if (!ok)
                return false;
            // An interim answer brings this state round again, and its fields must not carry over
            // to the real answer.
            chunked_ = false;
            contentLength_ = -1;
            contentType_.clear();
            state_ = State::HeaderFields;
            break;
        }
        case State::HeaderFields: {
            if (!takeLine(line))
                return true;
            if (!line.isEmpty()) {
                const qsizetype colon = line.indexOf(':');
                if (colon <= 0)
                    return false;
                const QByteArray name = line.left(colon).trimmed().toLower();
                const QByteArray value = line.mid(colon + 1).trimmed();
                if (name == "transfer-encoding" && value.toLower().contains("chunked"))
                    chunked_ = true;
                if (name == "content-type")
                    contentType_ = value.toLower();
                if (name == "content-length") {
                    bool ok = false;
                    // A negative length is refused, also because -1 stands for no length given.
                    contentLength_ = value.toLongLong(&ok);
                    if (!ok || contentLength_ < 0)
                        return false;
                }
                break;
            }
            // The order matters: 204 and 304 have no body whatever their fields say, and chunked
            // framing outranks a Content-Length. With neither, only the close of the connection
            // marks the end.
            if (status_ >= 100 && status_ < 200) {
                state_ = State::StatusLine; // an interim answer; the real one follows
            } else if (status_ == 204 || status_ == 304) {
                state_ = State::Done;
            } else if (chunked_) {
                state_ = State::ChunkSize;
            } else if (contentLength_ >= 0) {
                remaining_ = contentLength_;
                state_ = remaining_ == 0 ? State::Done : State::FixedBody;
            } else {
                state_ = State::BodyUntilClose;
            }
            break;
        }
        case State::FixedBody:
        case State::ChunkData: {
            const qint64 available = input_.size() - inputOffset_;
            // Takes no more than the body or chunk still lacks: with 10 remaining and 4 arrived, 4
            // are taken and the state waits for 6.
            const qint64 take = std::min(available, remaining_);
            appendBody(input_.constData() + inputOffset_, take);
            inputOffset_ += take;
            remaining_ -= take;
            if (remaining_ > 0)
                return true;
            state_ = state_ == State::FixedBody ? State::Done : State::ChunkEnd;
            break;
        }
        case State::ChunkSize: {
            if (!takeLine(line))
                return true;
            // The size is hexadecimal and may carry an extension, which is dropped: "1a;x=y" means
            // 26 bytes. Size 0 marks the last chunk.
            const qsizetype extension = line.indexOf(';');
            bool ok = false;
            remaining_ =
                line.left(extension < 0 ? line.size() : extension).trimmed().toLongLong(&ok, 16);
            if (!ok || remaining_ < 0)
                return false;
            state_ = remaining_ == 0 ? State::Trailer : State::ChunkData;
            break;
        }
        case State::ChunkEnd:
            if (!takeLine(line))
                return true;
            // Only the line end that closes a chunk may stand here; anything else means the
            // chunk's size did not match its data.
            if (!line.isEmpty())
                return false;
            state_ = State::ChunkSize;
            break;
        case State::Trailer:
            if (!takeLine(line))
                return true;
            // Fields after the last chunk are skipped; the empty line ends the answer.
            if (line.isEmpty())
                state_ = State::Done;
            break;
        case State::BodyUntilClose:
            appendBody(input_.constData() + inputOffset_, input_.size() - inputOffset_);
            inputOffset_ = input_.size();
            return true;
        case State::Done:
        case State::Failed:
            return true;
        }
    }
}

// The signal comes last, when the connection is closed and the state is final, so a listener finds
// the stream at rest.
void HttpReadStream::finish() {
    state_ = State::Done;
    idleTimer_.stop();
    closeConnection();
    emit endEncountered();
}

void HttpReadStream::fail() {
    // Several events can report the same breakdown; only the first is signalled.
    if (state_ == State::Done || state_ == State::Failed)
        return;
    state_ = State::Failed;
    idleTimer_.stop();
    closeConnection();
    emit errorOccurred();
}
