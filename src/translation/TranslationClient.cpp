/*
 * Translates a text by sending it to the service in one or more GET requests and joining the
 * answers. Each piece passes from startNextPiece, through a wait for the local service if one is
 * set, to the stream whose events fill data_; a worker thread then decodes the body and hands the
 * result back to pieceFinished, which starts the next piece or reports the end. downloadComplete_,
 * requestNumber_ and decoding_ tell late callbacks that their work has been superseded. Outcomes
 * found while starting are reported through a timer, so the caller is not signalled from inside
 * its own call.
 */
#include "translation/TranslationClient.h"

#include "platform/BuildSettings.h"
#include "platform/Log.h"
#include "platform/PrintableText.h"
#include "translation/EntitiesConverter.h"
#include "translation/HttpReadStream.h"
#include "translation/LocalService.h"
#include "translation/ServiceAddress.h"
#include "translation/TextPieces.h"

#include <QCoreApplication>
#include <QJsonDocument>
#include <QJsonObject>
#include <QPointer>
#include <QStringDecoder>
#include <QStringEncoder>
#include <QThreadPool>

#include <algorithm>
#include <array>
#include <cmath>
#include <mutex>
#include <string_view>

namespace {

constexpr qsizetype kChunkSize = 1024;
constexpr const char* kServicePath = "/ajax/services/language/translate";
// Shared by all clients and raised before use, so the first decoding is number 1 and a decoding_
// of 0 can mean that no result is awaited.
quint64 s_lastDecoding = 0;
// Guards s_decodeHook, which is set by one thread and read by the pool's workers.
std::mutex s_hookMutex;
std::function<void()> s_decodeHook;

// The legal URL characters, less "?/&", which are always escaped, and "+", which form decoders
// read as a space.
constexpr std::array<bool, 256> writtenAsItself = [] {
    // Indexed by UTF-8 byte. Entries not set below stay false, so "%", the space and all bytes
    // from 0x80 up are escaped.
    std::array<bool, 256> table{};
    for (int c = 'A'; c <= 'Z'; ++c)
        table[c] = table[c + ('a' - 'A')] = true;
    for (int c = '0'; c <= '9'; ++c)
        table[c] = true;
    for (const char mark : std::string_view("-_.!~*'();:=$,@"))
        table[static_cast<unsigned char>(mark)] = true;
    return table;
}();

} // namespace

TranslationClient::TranslationClient(const QString& sourceLanguageId,
                                     const QString& targetLanguageId, QObject* parent)
    : QObject(parent), sourceLanguageId_(sourceLanguageId), targetLanguageId_(targetLanguageId),
      idleTimeout_(defaultIdleTimeout()), totalTimeout_(defaultTotalTimeout()) {
    outcomeTimer_.setSingleShot(true);
    outcomeTimer_.setTimerType(Qt::PreciseTimer);
    deadline_.setSingleShot(true);
    // With a stream open, running out of time takes the same path as a stream error. Without one,
    // the raised request number makes a late answer from the local service count for nothing.
    connect(&deadline_, &QTimer::timeout, this, [this] {
        if (downloadComplete_)
            return;
        if (stream_) {
            downloadEvent(stream_, StreamEvent::ErrorOccurred);
            return;
        }
        // Still waiting for the local service to start: that wait is over too.
        ++requestNumber_;
        downloadComplete_ = true;
        signalFailureLater(0);
    });
}

std::chrono::milliseconds TranslationClient::defaultTotalTimeout() {
    bool ok = false;
    // A value that is missing, not a whole number, zero or negative leaves the standard limit in
    // force.
    const int milliseconds = qEnvironmentVariableIntValue("TRALUCENT_TOTAL_TIMEOUT_MS", &ok);
    return ok && milliseconds > 0 ? std::chrono::milliseconds(milliseconds) : standardTotalTimeout;
}

void TranslationClient::setDecodeHookForTesting(std::function<void()> hook) {
    std::lock_guard lock(s_hookMutex);
    s_decodeHook = std::move(hook);
}

void TranslationClient::setLocalService(LocalService* service) {
    localService_ = service;
}

std::chrono::milliseconds TranslationClient::defaultIdleTimeout() {
    bool ok = false;
    const int milliseconds = qEnvironmentVariableIntValue("TRALUCENT_IDLE_TIMEOUT_MS", &ok);
    return ok && milliseconds > 0 ? std::chrono::milliseconds(milliseconds) : standardIdleTimeout;
}

TranslationClient::~TranslationClient() {
    if (stream_) {
        Log::line("Warning: destroying TranslationEngine with non-NULL stream");
        // The stream is created without a parent, so it would not be deleted along with this
        // client.
        releaseStreamAndData();
    }
}

std::optional<QByteArray> TranslationClient::percentEncode(const QString& text) {
    QStringEncoder encoder(QStringEncoder::Utf8, QStringEncoder::Flag::Stateless);
    // A text with half a surrogate pair has no UTF-8 form and gives none, rather than a request
    // with a replacement character in it.
    const QByteArray utf8 = encoder.encode(text);
    if (encoder.hasError())
        return std::nullopt;
    static constexpr char hex[] = "0123456789ABCDEF";
    // Written through a pointer into room for the worst case, then cut to length.
    QByteArray encoded(utf8.size() * 3, Qt::Uninitialized);
    char* out = encoded.data();
    for (const char character : utf8) {
        const auto byte = static_cast<unsigned char>(character);
        if (writtenAsItself[byte]) {
            *out++ = character;
        } else {
            // One byte becomes three characters, high half first: "é" is the bytes C3 A9 and is
            // written "%C3%A9".
            out[0] = '%';
            out[1] = hex[byte >> 4];
            out[2] = hex[byte & 0xF];
            out += 3;
        }
    }
    encoded.truncate(out - encoded.constData());
    return encoded;
}

bool TranslationClient::isUsableLanguageId(const QString& id) {
    // all_of holds for an empty range, so the empty id needs its own test. "zh-CN" passes; "zh_CN"
    // does not.
    return !id.isEmpty() && std::all_of(id.begin(), id.end(), [](QChar c) {
        return (c >= u'a' && c <= u'z') || (c >= u'A' && c <= u'Z') || (c >= u'0' && c <= u'9') ||
               c == u'-';
    });
}

namespace {

// Path and query; the ids go in as they are, so they must be usable ids.
std::optional<QString> requestTarget(const QString& text, const QString& sourceLanguageId,
                                     const QString& targetLanguageId) {
    if (!TranslationClient::isUsableLanguageId(sourceLanguageId) ||
        !TranslationClient::isUsableLanguageId(targetLanguageId))
        return std::nullopt;
    const std::optional<QByteArray> query = TranslationClient::percentEncode(text);
    if (!query)
        return std::nullopt;
    // %7C is the escaped "|" between the two ids. The text "a b" from it to en ends in
    // "q=a%20b&langpair=it%7Cen".
    return QLatin1String(kServicePath) + QStringLiteral("?v=1.0&q=") + QString::fromLatin1(*query) +
           QStringLiteral("&langpair=") + sourceLanguageId + QStringLiteral("%7C") +
           targetLanguageId;
}

} // namespace

std::optional<QString> TranslationClient::refusalForText(const QString& text,
                                                         const QString& sourceLanguageId,
                                                         const QString& targetLanguageId) {
    for (const QString& id : {sourceLanguageId, targetLanguageId}) {
        if (!isUsableLanguageId(id))
            return QStringLiteral("\"%1\" is not a language id the translation service knows.")
                .arg(id);
    }
    // The ids are known to be usable here, and a text that cannot be encoded counts as fitting, so
    // a missing result can only mean a sentence over the limit.
    if (!piecesOf(text, sourceLanguageId, targetLanguageId))
        return QStringLiteral("A sentence of this text is too long for the translation service, "
                              "which takes at most %1 bytes of encoded text a request. Please "
                              "break it into shorter sentences.")
            .arg(maximumRequestTargetLength);
    return std::nullopt;
}

std::optional<QStringList> TranslationClient::piecesOf(const QString& text,
                                                       const QString& sourceLanguageId,
                                                       const QString& targetLanguageId) {
    // The limit covers the whole path and query after escaping, not the text's own length: a
    // single "é" takes six characters of it.
    const auto fits = [&](const QString& piece) {
        const std::optional<QString> target =
            requestTarget(piece, sourceLanguageId, targetLanguageId);
        // A text that cannot be encoded fails when it is sent, whatever its length.
        return !target || target->size() <= maximumRequestTargetLength;
    };
    // A text that fits goes out whole, so the service sees all its sentences together.
    if (fits(text))
        return QStringList{text};
    return TextPieces::split(text, fits);
}

std::optional<QString> TranslationClient::urlForText(const QString& text,
                                                     const QString& sourceLanguageId,
                                                     const QString& targetLanguageId) {
    const std::optional<QString> target = requestTarget(text, sourceLanguageId, targetLanguageId);
    if (!target)
        return std::nullopt;
    return QString::fromUtf8(ServiceAddress::urlBase(ServiceAddress::current())) + *target;
}

std::optional<QString> TranslationClient::urlForTextHere(const QString& text) const {
    if (!localService_)
        return urlForText(text, sourceLanguageId_, targetLanguageId_);
    // The address comes from the service that was waited for, not from ServiceAddress::current(),
    // so the request goes to the socket that was found to answer.
    const std::optional<QString> target = requestTarget(text, sourceLanguageId_, targetLanguageId_);
    if (!target)
        return std::nullopt;
    return QString::fromUtf8(ServiceAddress::urlBase(localService_->host())) + *target;
}

// Starting again replaces whatever piece was under way: its stream is released and its decoding
// number forgotten, so its answer is not reported for the new text.
void TranslationClient::startTranslatingText(const QString& text) {
    pendingPieces_.clear();
    translatedPieces_.clear();
    pieceCount_ = 0;
    if (std::optional<QString> refusal =
            refusalForText(text, sourceLanguageId_, targetLanguageId_)) {
        // Nothing is sent; retrying later would not help, so this is no connection failure.
        releaseStreamAndData();
        decoding_ = 0;
        answerExplanation_ = *refusal;
        downloadComplete_ = true;
        signalRefusalLater();
        return;
    }
    // A text too long for one request goes sentence by sentence, a piece at a time, in order.
    pendingPieces_ = piecesOf(text, sourceLanguageId_, targetLanguageId_).value_or(QStringList());
    // There is at least one piece, even for an empty text, so startNextPiece has something to
    // take.
    pieceCount_ = int(pendingPieces_.size());
    startNextPiece();
}

// Runs once per piece, and the total time limit starts afresh each time, so it bounds a piece and
// not the whole text. The deadline must be started after releaseStreamAndData, which stops it.
void TranslationClient::startNextPiece() {
    const QString text = pendingPieces_.takeFirst();
    // Only remembers the whitespace at the end of the piece, for pieceFinished to put back; the
    // text is still sent with it. For "Ciao. \n" that is the space and the line end.
    qsizetype end = text.size();
    while (end > 0 && text.at(end - 1).isSpace())
        --end;
    currentPieceEnd_ = text.mid(end);
    // Started from the delegate's call, the finished stream is still attached: let it go.
    releaseStreamAndData();
    decoding_ = 0; // an answer still being read was for the text before
    downloadComplete_ = false;
    answerExplanation_.clear();
    // From here on, whether it waits for the local service to start or for the answer.
    deadline_.start(totalTimeout_);
    if (localService_) {
        waitForLocalService(text);
        return;
    }
    startDownloadingText(text);
}

void TranslationClient::startDownloadingText(const QString& text) {
    const std::optional<QString> url = urlForTextHere(text);
    if (url && startDownloadingUrl(*url))
        return;
    // No stream came to exist, so no event will follow. The failure is signalled on a later turn
    // of the event loop.
    downloadComplete_ = true;
    signalFailureLater(0);
}

void TranslationClient::waitForLocalService(const QString& text) {
    // Each wait gets its own number. abort, the deadline and a later wait raise it, which is how
    // the callback learns that its text is no longer wanted.
    const quint64 request = ++requestNumber_;
    localService_->whenAvailable([client = QPointer(this), request, text](bool available) {
        // The last test covers a refused text, which ends the work without raising the request
        // number.
        if (!client || client->requestNumber_ != request || client->downloadComplete_)
            return;
        if (available) {
            client->startDownloadingText(text);
        } else {
            client->downloadComplete_ = true;
            client->signalFailureLater(0);
        }
    });
}

bool TranslationClient::startDownloadingUrl(const QString& urlText) {
    if (!QCoreApplication::instance())
        return false;
    auto* stream = new HttpReadStream();
    stream->setIdleTimeout(idleTimeout_);
    stream->setMaximumAnswerSize(maximumAnswerSize_);
    // The stream is not yet stored or connected at this point, so a failed open can delete it
    // directly and leave this client unchanged.
    if (!stream->open(urlText.toUtf8(), {{"Referer", BuildSettings::referer().toUtf8()}})) {
        delete stream;
        return false;
    }
    stream_ = stream;
    // Releasing the stream disconnects these.
    connect(stream, &HttpReadStream::hasBytesAvailable, this,
            [stream, this] { downloadEvent(stream, StreamEvent::HasBytesAvailable); });
    connect(stream, &HttpReadStream::endEncountered, this,
            [stream, this] { downloadEvent(stream, StreamEvent::EndEncountered); });
    connect(stream, &HttpReadStream::errorOccurred, this,
            [stream, this] { downloadEvent(stream, StreamEvent::ErrorOccurred); });
    return true;
}

void TranslationClient::downloadEvent(HttpReadStream* stream, StreamEvent event) {
    // Once an outcome is settled, a further event must not start a second decoding or a second
    // failure.
    if (downloadComplete_) {
        Log::line("Warning! stream callback received when it's not expected.");
        return;
    }
    // What has arrived so far is dropped: a partial answer is not decoded. The failure signal
    // follows after 100 ms, when the stream has already been released.
    if (event == StreamEvent::ErrorOccurred) {
        data_.reset();
        downloadComplete_ = true;
        signalFailureLater(100);
        releaseStreamAndData();
        return;
    }
    // Also created when the end comes without any bytes, so an empty answer is decoded as an empty
    // body.
    if (!data_) {
        data_.emplace();
        data_->reserve(kChunkSize);
    }
    char buffer[kChunkSize];
    // Runs for the end event too, since bytes may still be waiting then.
    while (stream->bytesAvailable() > 0) {
        const qint64 read = stream->read(buffer, kChunkSize);
        if (read <= 0)
            break;
        data_->append(buffer, read);
    }
    if (event == StreamEvent::HasBytesAvailable)
        return;
    downloadComplete_ = true;
    // Body and status are taken first, because releasing clears data_ and gives up the stream.
    std::optional<QByteArray> body = std::move(data_);
    const int status = stream->status();
    releaseStreamAndData();
    decodeInTheBackground(status, std::move(body));
}

void TranslationClient::decodeInTheBackground(int status, std::optional<QByteArray> body) {
    // The number travels with the job and is compared when the result comes back. Any change to
    // decoding_ in between, by abort or a new text, makes that result stale.
    const quint64 generation = ++s_lastDecoding;
    decoding_ = generation;
    QPointer<TranslationClient> self(this);
    QThreadPool::globalInstance()->start(
        [self, generation, status, body = std::move(body)]() mutable {
            std::function<void()> hook;
            {
                // The hook is copied under the lock but run outside it, so a hook that blocks does
                // not hold up setDecodeHookForTesting.
                std::lock_guard lock(s_hookMutex);
                hook = s_decodeHook;
            }
            if (hook)
                hook();
            // Only a 200 answer carries a translation: an error page or a redirect may hold JSON
            // that looks like one.
            const std::optional<QString> result =
                body && status == 200 ? translationOfAnswer(*body) : std::nullopt;
            const QString explanation =
                result ? QString() : explanationOfAnswerWithout(body.value_or(""));
            // The job may outlast the application object, and then there is no event loop left to
            // take the result.
            QCoreApplication* application = QCoreApplication::instance();
            if (!application)
                return;
            // Posted to the application object and not to the client, which may be destroyed while
            // the worker runs. The client pointer is looked at only in the posted call, on the
            // application's thread.
            QMetaObject::invokeMethod(
                application,
                [self = std::move(self), generation, result, explanation] {
                    // Gone, aborted, or another translation started meanwhile: nothing to tell.
                    if (!self || self->decoding_ != generation)
                        return;
                    self->decoding_ = 0;
                    self->answerExplanation_ = explanation;
                    self->pieceFinished(result);
                },
                Qt::QueuedConnection);
        });
}

std::optional<QString> TranslationClient::translationOfAnswer(const QByteArray& body) {
    // Decoded only to detect invalid bytes, which reject the whole answer; the decoded text itself
    // is dropped.
    QStringDecoder decoder(QStringDecoder::Utf8, QStringDecoder::Flag::Stateless);
    (void)decoder.decode(body);
    if (decoder.hasError())
        return std::nullopt;
    // Valid UTF-8 already: the JSON reader takes the bytes as they are.
    return parseJsonUtf8(body);
}

std::optional<QString> TranslationClient::parseJsonResponse(const QString& answer) {
    return parseJsonUtf8(answer.toUtf8());
}

std::optional<QString> TranslationClient::parseJsonUtf8(const QByteArray& answer) {
    QJsonParseError error;
    const QJsonDocument document = QJsonDocument::fromJson(answer, &error);
    if (error.error != QJsonParseError::NoError || !document.isObject())
        return std::nullopt;
    const QJsonObject object = document.object();

    // The status may be a number or a string, so 200, "200" and " 200 " all pass. After the
    // rounding below, 199.5 and 200.4 count as 200, while 200.5 gives 201 and is refused.
    const QJsonValue status = object.value(QLatin1String("responseStatus"));
    double statusValue = 0;
    if (status.isDouble()) {
        statusValue = status.toDouble();
    } else if (status.isString()) {
        bool ok = false;
        statusValue = status.toString().trimmed().toDouble(&ok);
        if (!ok)
            return std::nullopt;
    } else {
        return std::nullopt;
    }
    // The value plus a half, truncated toward zero, must be exactly 200.
    if (!std::isfinite(statusValue) || std::trunc(statusValue + 0.5) != 200.0)
        return std::nullopt;

    const QJsonValue responseData = object.value(QLatin1String("responseData"));
    // A status of 200 is not enough: without an object here and a string in it, the answer holds
    // no translation.
    if (!responseData.isObject())
        return std::nullopt;
    const QJsonValue translatedText =
        responseData.toObject().value(QLatin1String("translatedText"));
    if (!translatedText.isString())
        return std::nullopt;
    // Entities are converted last, on text whose JSON escapes the reader has already undone.
    EntitiesConverter converter;
    return converter.convertEntiesInString(translatedText.toString());
}

QString TranslationClient::explanationOfAnswer(const QByteArray& body) {
    if (translationOfAnswer(body))
        return QString();
    return explanationOfAnswerWithout(body);
}

QString TranslationClient::explanationOfAnswerWithout(const QByteArray& body) {
    // The service's own words: "responseDetails" in the service's form, "explanation" in the
    // error form of Apertium's server.
    const QJsonDocument document = QJsonDocument::fromJson(body);
    // A body that is not JSON, such as an HTML error page, gives a document that is no object and
    // falls through to the general sentence.
    if (document.isObject()) {
        // The first key with a non-blank string wins; a value of another type reads as empty. The
        // cut to 500 characters is made before escaping.
        for (const char* key : {"responseDetails", "explanation"}) {
            const QString text = document.object().value(QLatin1String(key)).toString().trimmed();
            if (!text.isEmpty())
                return PrintableText::escaped(text.left(500));
        }
    }
    return QStringLiteral("The translation service answered without a translation.");
}

void TranslationClient::pieceFinished(const std::optional<QString>& translation) {
    // A text sent whole is reported just as the service gave it, with its end untouched.
    if (pieceCount_ <= 1) {
        emit finished(translation);
        return;
    }
    if (!translation) {
        // One failed piece fails the whole text. The remaining pieces are not sent and the parts
        // already translated are not reported.
        pendingPieces_.clear();
        emit finished(std::nullopt);
        return;
    }
    if (pendingPieces_.isEmpty()) {
        // The last piece is added as it came; the whitespace repair below is for pieces that have
        // another after them.
        emit finished(translatedPieces_ + *translation);
        return;
    }
    // A piece ends with the spaces or line ends that part it from the next one, which the
    // service may not give back: the translation ends with the piece's own.
    qsizetype end = translation->size();
    while (end > 0 && translation->at(end - 1).isSpace())
        --end;
    // If "Ciao. " comes back as "Hello.", the stored space is added again and the next sentence
    // does not run into it. Whitespace the service did return is cut first, so it is not doubled.
    translatedPieces_ += translation->left(end) + currentPieceEnd_;
    // With three pieces and two still pending this reports 3 - 2 = 1 of 3.
    emit progressed(pieceCount_ - int(pendingPieces_.size()), pieceCount_);
    startNextPiece();
}

void TranslationClient::signalFailureLater(int delayMs) {
    // The timer serves both failures and refusals. Dropping the earlier connection keeps one
    // timeout from reporting two outcomes.
    outcomeTimer_.disconnect();
    connect(&outcomeTimer_, &QTimer::timeout, this, &TranslationClient::failed);
    outcomeTimer_.start(delayMs);
}

// A refusal arrives as finished without a translation, not as failed, and answerExplanation_
// already holds the reason.
void TranslationClient::signalRefusalLater() {
    outcomeTimer_.disconnect();
    connect(&outcomeTimer_, &QTimer::timeout, this, [this] { emit finished(std::nullopt); });
    outcomeTimer_.start(0);
}

// Closes each way an outcome could still arrive: further pieces, the wait for the local service, a
// scheduled signal, a running decode and the open stream. It emits nothing itself.
void TranslationClient::abort() {
    pendingPieces_.clear();
    ++requestNumber_;
    outcomeTimer_.stop();
    decoding_ = 0;
    releaseStreamAndData();
    downloadComplete_ = true;
}

void TranslationClient::releaseStreamAndData() {
    data_.reset();
    deadline_.stop();
    if (!stream_)
        return;
    // stream_ is cleared and the signals are cut before abort, so nothing the stream emits while
    // stopping comes back to downloadEvent. Deletion waits for the event loop because this can run
    // inside one of the stream's own signals.
    HttpReadStream* stream = std::exchange(stream_, nullptr);
    QObject::disconnect(stream, nullptr, nullptr, nullptr);
    stream->abort();
    stream->deleteLater();
}
