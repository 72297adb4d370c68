#pragma once

#include <QByteArray>
#include <QObject>
#include <QString>

#include <memory>
#include <optional>

class HttpReadStream;

// Told about the outcome of a translation. Not owned by the engine.
class TranslationEngineDelegate {
public:
    virtual ~TranslationEngineDelegate() = default;
    // The answer has been received completely: the translated text with its entities decoded,
    // or none when the answer carried no translation.
    virtual void textHasBeenTranslated(const std::optional<QString>& text) = 0;
    // The request could not be started, or the connection failed.
    virtual void translationErrorOccurred() = 0;
};

// Translates one text at a time, between one pair of language ids, through the translation
// service's HTTP GET interface. Main thread only; results always arrive on a later turn of the
// event loop. While a download runs the engine keeps itself alive.
class TranslationEngine : public std::enable_shared_from_this<TranslationEngine> {
    struct Private {};

public:
    static std::shared_ptr<TranslationEngine> create(const QString& sourceLanguageId,
                                                     const QString& targetLanguageId);
    TranslationEngine(Private, const QString& sourceLanguageId, const QString& targetLanguageId);
    ~TranslationEngine();
    TranslationEngine(const TranslationEngine&) = delete;
    TranslationEngine& operator=(const TranslationEngine&) = delete;

    TranslationEngineDelegate* delegate() const { return delegate_; }
    void setDelegate(TranslationEngineDelegate* delegate) { delegate_ = delegate; }
    const QString& sourceLanguageId() const { return sourceLanguageId_; }
    void setSourceLanguageId(const QString& id) { sourceLanguageId_ = id; }
    const QString& targetLanguageId() const { return targetLanguageId_; }
    void setTargetLanguageId(const QString& id) { targetLanguageId_ = id; }

    // Starts translating `text`. Not to be called while this engine's download runs.
    void startTranslatingText(const QString& text);
    // Cancels whatever runs; the delegate is not called again.
    void abort();

    // The pieces of the request, exposed for tests and the command line.
    static std::optional<QByteArray> percentEncode(const QString& text);
    static std::optional<QString> urlForText(const QString& text, const QString& sourceLanguageId,
                                             const QString& targetLanguageId);
    // The translated text of a complete answer body, or none.
    static std::optional<QString> translationOfAnswer(const QByteArray& body);
    static std::optional<QString> parseJsonResponse(const QString& answer);

private:
    static std::optional<QString> parseJsonUtf8(const QByteArray& answer);

    enum class StreamEvent { HasBytesAvailable, ErrorOccurred, EndEncountered };

    bool startDownloadingUrl(const QString& url);
    static void downloadCallback(HttpReadStream* stream, StreamEvent event,
                                 TranslationEngine* engine);
    void dataHasBeenDownloaded();
    void queueErrorCallbackOnMainThread(bool delay);
    void makeErrorCallback();
    void releaseStreamAndData();

    QString sourceLanguageId_;
    QString targetLanguageId_;
    TranslationEngineDelegate* delegate_ = nullptr;
    HttpReadStream* stream_ = nullptr;
    std::optional<QByteArray> data_;
    bool downloadComplete_ = false;
    std::shared_ptr<TranslationEngine> selfReference_;
};
