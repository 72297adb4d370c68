#pragma once

#include "image/Image.h"

#include <QCoreApplication>
#include <QMetaObject>
#include <QObject>
#include <QPointer>
#include <QRectF>
#include <QString>
#include <QThreadPool>

#include <functional>
#include <memory>
#include <optional>

class OcrEngine;

// Recognition and the other long work on photos, off the interface thread: one worker thread that
// runs jobs one after another and hands each result back on the main thread, in the order the jobs
// were queued. Owns the OCR engine (with its loaded language), which only its jobs use: one at a
// time, on the worker.
class Recognizer : public QObject {
    Q_OBJECT
public:
    explicit Recognizer(QObject* parent = nullptr);
    // Waits for the jobs queued, then ends the engine.
    ~Recognizer() override;

    // What to read: the part `rect` of `photo` (in the photo's displayed pixels), cut out at most
    // `longerSide` pixels long unless `minResolution` asks for more (read larger only where its
    // print would be too small: OcrEngine::recognizeSelection), read with OCR language
    // `language` ("eng", "spa", ...).
    struct Request {
        std::shared_ptr<const Image> photo;
        QRectF rect;
        int longerSide = 1000;
        unsigned minResolution = 0;
        QString language;
    };
    // Queues the reading; `recognized` says how it ended, with the number returned here.
    int recognize(Request request);
    // Queues a quarter turn of `photo`; `rotated` gives the turned photo, with the number
    // returned here.
    int rotate(std::shared_ptr<const Image> photo, bool clockwise);

    // Runs `work` on the worker thread, then `done` with its result on the main thread; when
    // `context` is gone by then, the result is dropped.
    template <typename Result>
    void run(QObject* context, std::function<Result()> work, std::function<void(Result)> done) {
        QPointer<QObject> receiver(context);
        m_worker.start([receiver, work = std::move(work), done = std::move(done)]() mutable {
            auto result = std::make_shared<Result>(work());
            // Whether the receiver still exists is asked on the main thread, where it lives.
            QCoreApplication* application = QCoreApplication::instance();
            if (!application)
                return;
            QMetaObject::invokeMethod(
                application,
                [receiver, result, done = std::move(done)]() mutable {
                    if (receiver)
                        done(std::move(*result));
                },
                Qt::QueuedConnection);
        });
    }

    // As above, with the recognizer's OCR engine given to `work` on the worker thread.
    template <typename Result>
    void run(QObject* context, std::function<Result(OcrEngine&)> work,
             std::function<void(Result)> done) {
        OcrEngine* engine = m_engine.get();
        run<Result>(
            context, [engine, work = std::move(work)] { return work(*engine); }, std::move(done));
    }

    // Waits until every queued job has run (their results may still be on their way).
    void waitForDone();

signals:
    // `text` is none when nothing could be read; `cutOut` is the picture that was read, none when
    // the part lay outside the photo.
    void recognized(int request, const std::optional<QString>& text, std::shared_ptr<Image> cutOut);
    // `photo` is none when it could not be turned.
    void rotated(int request, std::shared_ptr<Image> photo);

private:
    // Declared before the worker: jobs on the worker use it until the worker is done.
    std::unique_ptr<OcrEngine> m_engine;
    QThreadPool m_worker;
    int m_lastRequest = 0;
};
