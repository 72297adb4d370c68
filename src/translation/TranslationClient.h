#pragma once

#include "translation/LocalService.h"

#include <QByteArray>
#include <QObject>
#include <QPointer>
#include <QString>
#include <QStringList>
#include <QTimer>

#include <chrono>
#include <functional>
#include <optional>

class HttpReadStream;

// Translates one text at a time, between one pair of language ids, through the translation
// service's HTTP GET interface. Main thread only; the outcome always arrives on a later turn of
// the event loop, as `finished` or `failed`.
class TranslationClient : public QObject {
    Q_OBJECT
public:
    TranslationClient(const QString& sourceLanguageId, const QString& targetLanguageId,
                      QObject* parent = nullptr);
    ~TranslationClient() override;

    const QString& sourceLanguageId() const { return sourceLanguageId_; }
    void setSourceLanguageId(const QString& id) { sourceLanguageId_ = id; }
    const QString& targetLanguageId() const { return targetLanguageId_; }
    void setTargetLanguageId(const QString& id) { targetLanguageId_ = id; }

    // Limits of a download: a service silent for this long fails the download as a lost
    // connection would, and so does an answer larger than this.
    static constexpr std::chrono::milliseconds standardIdleTimeout{30'000};
    static constexpr qint64 defaultMaximumAnswerSize = 4 * 1024 * 1024;
    // The idle timeout of new clients: TRALUCENT_IDLE_TIMEOUT_MS when set (tests shorten it),
    // else the standard one.
    static std::chrono::milliseconds defaultIdleTimeout();
    void setIdleTimeout(std::chrono::milliseconds timeout) { idleTimeout_ = timeout; }
    void setMaximumAnswerSize(qint64 bytes) { maximumAnswerSize_ = bytes; }
    // A download not ended after this long fails as a lost connection would, however steadily
    // its bytes come: the window waits no longer than the command line.
    static constexpr std::chrono::milliseconds standardTotalTimeout{60'000};
    // The total timeout of new clients: TRALUCENT_TOTAL_TIMEOUT_MS when set (tests shorten it),
    // else the standard one.
    static std::chrono::milliseconds defaultTotalTimeout();
    void setTotalTimeout(std::chrono::milliseconds timeout) { totalTimeout_ = timeout; }
    // Called on the thread that reads a finished answer, before it reads it (tests look at it).
    static void setDecodeHookForTesting(std::function<void()> hook);

    // The longest request target (path and query) that services take; nginx's default request
    // line buffer is 8 KiB.
    static constexpr qsizetype maximumRequestTargetLength = 8000;

    // Starts translating `text`. Not to be called while this client's download runs. A text
    // or pair that cannot be sent is answered with no translation and an explanation.
    void startTranslatingText(const QString& text);
    // Why the last answer held no translation: the service's own explanation when it gave one.
    // Empty after a translation.
    const QString& answerExplanation() const { return answerExplanation_; }
    // The local service this client starts, when needed, before its requests; none by default.
    void setLocalService(LocalService* service);
    // Cancels whatever runs; nothing more is signalled for it.
    void abort();

    // Whether an id can go into a request: letters, digits and "-" only.
    static bool isUsableLanguageId(const QString& id);
    // Why this text and pair cannot be sent, or none when they can: a text too long for one
    // request is sent in pieces, unless one of its sentences alone is too long.
    static std::optional<QString> refusalForText(const QString& text,
                                                 const QString& sourceLanguageId,
                                                 const QString& targetLanguageId);
    // The pieces the text is sent in, in order (the text itself when it fits one request); none
    // when a sentence alone does not fit.
    static std::optional<QStringList> piecesOf(const QString& text, const QString& sourceLanguageId,
                                               const QString& targetLanguageId);

    // The pieces of the request, exposed for tests and the command line.
    static std::optional<QByteArray> percentEncode(const QString& text);
    static std::optional<QString> urlForText(const QString& text, const QString& sourceLanguageId,
                                             const QString& targetLanguageId);
    // The translated text of a complete answer body, or none.
    static std::optional<QString> translationOfAnswer(const QByteArray& body);
    static std::optional<QString> parseJsonResponse(const QString& answer);
    // Why a complete answer body holds no translation, in words for the person (control
    // characters escaped).
    static QString explanationOfAnswer(const QByteArray& body);

signals:
    // The answer has been received completely: the translated text with its entities decoded,
    // or none when the answer carried no translation (see `answerExplanation`).
    void finished(const std::optional<QString>& text);
    // The request could not be started, or the connection failed.
    void failed();
    // Of a text sent in pieces, `done` of `total` are translated; the next one is on its way.
    void progressed(int done, int total);

private:
    static std::optional<QString> parseJsonUtf8(const QByteArray& answer);
    // The service's explanation of an answer taken as holding no translation.
    static QString explanationOfAnswerWithout(const QByteArray& body);

    enum class StreamEvent { HasBytesAvailable, ErrorOccurred, EndEncountered };

    // The request's URL at this client's service host.
    std::optional<QString> urlForTextHere(const QString& text) const;
    void waitForLocalService(const QString& text);
    void startNextPiece();
    // A piece's outcome: the next piece, or the whole translation joined in order.
    void pieceFinished(const std::optional<QString>& translation);
    void startDownloadingText(const QString& text);
    bool startDownloadingUrl(const QString& url);
    void downloadEvent(HttpReadStream* stream, StreamEvent event);
    // The answer is read (UTF-8, JSON, entities) on a worker thread, however large or hostile,
    // so that the main thread never waits on it; the outcome comes back on the main thread.
    // Only an answer with status 200 can hold a translation.
    void decodeInTheBackground(int status, std::optional<QByteArray> body);
    // `failed` (after `delayMs`) or a refusal, on a later turn of the event loop.
    void signalFailureLater(int delayMs);
    void signalRefusalLater();
    void releaseStreamAndData();

    QString sourceLanguageId_;
    QString targetLanguageId_;
    HttpReadStream* stream_ = nullptr;
    std::optional<QByteArray> data_;
    bool downloadComplete_ = false;
    QString answerExplanation_;
    std::chrono::milliseconds idleTimeout_;
    std::chrono::milliseconds totalTimeout_;
    QTimer deadline_;      // the whole download's
    quint64 decoding_ = 0; // the answer being read in the background; 0 when none
    qint64 maximumAnswerSize_ = defaultMaximumAnswerSize;
    // The outcome waiting for its turn of the event loop; stopped by `abort`.
    QTimer outcomeTimer_;
    QPointer<LocalService> localService_;
    // Outdates a wait for the local service when a later start or an abort comes first.
    quint64 requestNumber_ = 0;
    // A text sent in pieces: those still to send, what the ones sent gave, the spaces that end
    // the one on its way.
    QStringList pendingPieces_;
    QString translatedPieces_;
    QString currentPieceEnd_;
    int pieceCount_ = 0;
};
