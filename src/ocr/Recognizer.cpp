#include "ocr/Recognizer.h"

#include "image/ImageUtils.h"
#include "ocr/Tesseract.h"

namespace {

struct Reading {
    std::optional<QString> text;
    std::shared_ptr<Image> cutOut;
};

} // namespace

Recognizer::Recognizer(QObject* parent) : QObject(parent) {
    m_worker.setMaxThreadCount(1);
    m_worker.setExpiryTimeout(-1);
}

Recognizer::~Recognizer() {
    m_worker.waitForDone();
    Tesseract::terminate();
}

void Recognizer::waitForDone() {
    m_worker.waitForDone();
}

int Recognizer::recognize(Request request) {
    const int number = ++m_lastRequest;
    run<Reading>(
        this,
        [request = std::move(request)]() mutable {
            Tesseract::init(request.language);
            Reading reading;
            reading.cutOut = ImageUtils::cropImage(*request.photo, request.rect, request.longerSide,
                                                   request.minResolution);
            // The whole photo goes as soon as the cut-out exists, before the engine runs.
            request.photo.reset();
            if (reading.cutOut)
                reading.text =
                    Tesseract::recognizeStringFromImage(*reading.cutOut, Tesseract::AutoLevel);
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
