/*
 * Runs photo work on a single worker thread and hands each result back as a signal. Readings and
 * turns draw their numbers from one shared counter; the job runs on the worker, and its closing
 * callback emits the signal with that number, by which a caller matches result to request.
 */
#include "ocr/Recognizer.h"

#include "image/ImageUtils.h"
#include "ocr/OcrEngine.h"
#include "ocr/TextFinder.h"

namespace {

// Bundles both results, since run() passes a single value from the job to its callback.
struct Reading {
    std::optional<QString> text;
    std::shared_ptr<Image> cutOut;
};

} // namespace

Recognizer::Recognizer(QObject* parent) : QObject(parent), m_engine(std::make_unique<OcrEngine>()) {
    // One thread keeps the jobs in queue order and stops two of them using the engine at once.
    m_worker.setMaxThreadCount(1);
    // A negative timeout keeps the idle thread alive between jobs.
    m_worker.setExpiryTimeout(-1);
}

Recognizer::~Recognizer() {
    // Queued jobs hold a plain pointer to the engine, so they must finish before it is destroyed.
    m_worker.waitForDone();
    m_engine.reset();
}

void Recognizer::waitForDone() {
    m_worker.waitForDone();
}

int Recognizer::recognize(Request request) {
    const int number = ++m_lastRequest;
    run<Reading>(
        this,
        [request = std::move(request)](OcrEngine& engine) mutable {
            engine.setLanguage(request.language);
            Reading reading;
            // Nothing shaped like letters: no text, at once, rather than noise after a long read.
            if (!TextFinder::holdsText(*request.photo, request.rect)) {
                // The cut-out is still delivered, while the text stays none.
                reading.cutOut =
                    ImageUtils::cropImage(*request.photo, request.rect,
                                          unsigned(request.longerSide), request.minResolution);
                return reading;
            }
            // The photo goes with the request: the reading lets it go before the engine runs.
            OcrEngine::Reading read = engine.recognizeSelection(
                std::move(request.photo), request.rect, unsigned(request.longerSide),
                request.minResolution, OcrEngine::AutoLevel);
            reading.text = std::move(read.text);
            reading.cutOut = std::move(read.cutOut);
            return reading;
        },
        [this, number](Reading reading) {
            emit recognized(number, reading.text, std::move(reading.cutOut));
        });
    return number;
}

int Recognizer::rotate(std::shared_ptr<const Image> photo, bool clockwise) {
    const int number = ++m_lastRequest;
    run<std::shared_ptr<Image>>(
        this, [photo, clockwise] { return ImageUtils::rotateImage(*photo, clockwise); },
        [this, number](std::shared_ptr<Image> turned) { emit rotated(number, std::move(turned)); });
    return number;
}
