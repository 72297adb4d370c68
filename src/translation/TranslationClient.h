#pragma once

#include <QByteArray>
#include <QObject>
#include <QString>

#include <chrono>
#include <memory>
#include <optional>

class HttpReadStream;

// Told about the outcome of a translation. Not owned by the engine.
class TranslationClientDelegate {
public:
    virtual ~TranslationClientDelegate() = default;
    // The answer has been received completely: the translated text with its entities decoded,
    // or none when the answer carried no translation.
    virtual void textHasBeenTranslated(const std::optional<QString>& text) = 0;
    // The request could not be started, or the connection failed.
    virtual void translationErrorOccurred() = 0;
};

// Translates one text at a time, between one pair of language ids, through the translation
// service's HTTP GET interface. Main thread only; results always arrive on a later turn of the
// event loop. While a download runs the engine keeps itself alive.
class TranslationClient : public std::enable_shared_from_this<TranslationClient> {
    struct Private {};

public:
    static std::shared_ptr<TranslationClient> create(const QString& sourceLanguageId,
                                                     const QString& targetLanguageId);
    TranslationClient(Private, const QString& sourceLanguageId, const QString& targetLanguageId);
    ~TranslationClient();
    TranslationClient(const TranslationClient&) = delete;
    TranslationClient& operator=(const TranslationClient&) = delete;

    TranslationClientDelegate* delegate() const { return delegate_; }
    void setDelegate(TranslationClientDelegate* delegate) { delegate_ = delegate; }
    const QString& sourceLanguageId() const { return sourceLanguageId_; }
    void setSourceLanguageId(const QString& id) { sourceLanguageId_ = id; }
    const QString& targetLanguageId() const { return targetLanguageId_; }
    void setTargetLanguageId(const QString& id) { targetLanguageId_ = id; }

    // Limits of a download: a service silent for this long fails the download as a lost
    // connection would, and so does an answer larger than this.
    static constexpr std::chrono::milliseconds standardIdleTimeout{30'000};
    static constexpr qint64 defaultMaximumAnswerSize = 4 * 1024 * 1024;
    void setIdleTimeout(std::chrono::milliseconds timeout) { idleTimeout_ = timeout; }
    // The idle timeout of engines made from now on (tests shorten it for the screens' engines).
    static void setDefaultIdleTimeout(std::chrono::milliseconds timeout);
    void setMaximumAnswerSize(qint64 bytes) { maximumAnswerSize_ = bytes; }

    // The longest request target (path and query) that services take; nginx's default request
    // line buffer is 8 KiB.
    static constexpr qsizetype maximumRequestTargetLength = 8000;

    // Starts translating `text`. Not to be called while this engine's download runs. A text
    // or pair that cannot be sent is answered with no translation and an explanation.
    void startTranslatingText(const QString& text);
    // Why the last answer held no translation: the service's own explanation when it gave one.
    // Empty after a translation.
    const QString& answerExplanation() const { return answerExplanation_; }
    // Cancels whatever runs; the delegate is not called again.
    void abort();

    // Whether an id can go into a request: letters, digits and "-" only.
    static bool isUsableLanguageId(const QString& id);
    // Why this text and pair cannot be sent, or none when they can.
    static std::optional<QString> refusalForText(const QString& text,
                                                 const QString& sourceLanguageId,
                                                 const QString& targetLanguageId);

    // The pieces of the request, exposed for tests and the command line.
    static std::optional<QByteArray> percentEncode(const QString& text);
    static std::optional<QString> urlForText(const QString& text, const QString& sourceLanguageId,
                                             const QString& targetLanguageId);
    // The translated text of a complete answer body, or none.
    static std::optional<QString> translationOfAnswer(const QByteArray& body);
    static std::optional<QString> parseJsonResponse(const QString& answer);
    // Why a complete answer body holds no translation, in words for the person.
    static QString explanationOfAnswer(const QByteArray& body);

private:
    static std::optional<QString> parseJsonUtf8(const QByteArray& answer);

    enum class StreamEvent { HasBytesAvailable, ErrorOccurred, EndEncountered };

    bool startDownloadingUrl(const QString& url);
    static void downloadCallback(HttpReadStream* stream, StreamEvent event,
                                 TranslationClient* engine);
    void dataHasBeenDownloaded();
    void queueErrorCallbackOnMainThread(bool delay);
    void makeErrorCallback();
    void makeRefusalCallback();
    void releaseStreamAndData();

    QString sourceLanguageId_;
    QString targetLanguageId_;
    TranslationClientDelegate* delegate_ = nullptr;
    HttpReadStream* stream_ = nullptr;
    std::optional<QByteArray> data_;
    bool downloadComplete_ = false;
    QString answerExplanation_;
    std::chrono::milliseconds idleTimeout_;
    qint64 maximumAnswerSize_ = defaultMaximumAnswerSize;
    std::shared_ptr<TranslationClient> selfReference_;
};
