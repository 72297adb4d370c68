#pragma once

#include "image/Image.h"
#include "ocr/TesseractInterface.h"

#include <QRectF>
#include <QSize>
#include <QString>

#include <QImage>

#include <memory>
#include <mutex>
#include <optional>
#include <vector>

// The recognition pipeline: owns its loaded OCR language and its engines (the language's, and the
// orientation and layout engine), and turns a cut-out photo of printed text into cleaned text.
// Any one thread at a time may use an object (the window's runs on the recognizer's worker
// thread); each operation holds the engines for its whole length. The engines end with the object.
class OcrEngine {
public:
    // Recognition flags.
    static constexpr unsigned AutoLevel = 1;

    OcrEngine() = default;
    OcrEngine(const OcrEngine&) = delete;
    OcrEngine& operator=(const OcrEngine&) = delete;

    // Loads the OCR language `code` ("eng", "spa", ...): nothing happens when it is already loaded;
    // otherwise the language's engine is ended and started again lazily with that language's data
    // at the next recognition. Without the language's character-set file in the resource folder
    // one warning line is printed and recognitions give none.
    void setLanguage(const QString& code);

    // Ends both engines and forgets the language.
    void end();

    // The loaded OCR language code, or none.
    std::optional<QString> language() const;

    // Levels (with AutoLevel), Chow-Kaneko binarization, the engine, clean-up. None for an empty
    // image, an image narrower or lower than 10 pixels, or when no language data is available.
    // Precondition: setLanguage() was called.
    std::optional<QString> recognizeImage(const Image& image, unsigned flags);

    // A selection read from its photo.
    struct Reading {
        // The text, none as recognizeImage gives none.
        std::optional<QString> text;
        // The cut-out at most `longerSide` long (cropImage), the picture a person sees; none when
        // the rectangle lies outside the photo.
        std::shared_ptr<Image> cutOut;
        // The size of the cut-out the engine read: the cut-out's, or larger for small print.
        QSize readSize;
    };

    // Cuts `rect` out of `photo` as ImageUtils::cropImage does with `longerSide` and
    // `minResolution` and recognizes it. Where that reduction leaves the print smaller than the
    // engine reads reliably (a long receipt photographed whole), the selection is read larger
    // instead, at most TextSize::kLongestSide long and never beyond its own pixels; elsewhere the
    // cut-out itself is read. The photo is let go before the engine runs.
    Reading recognizeSelection(std::shared_ptr<const Image> photo, const QRectF& rect,
                               unsigned longerSide, unsigned minResolution, unsigned flags);

    // The size recognizeSelection would read the selection at (empty when it reads nothing),
    // without running an engine.
    static QSize readingSize(const Image& photo, const QRectF& rect, unsigned longerSide,
                             unsigned minResolution, unsigned flags);

    // The engine's orientation detection on a grey picture (Format_Grayscale8), with the
    // orientation data of the resource folder; none when it cannot judge. Independent of the
    // loaded language.
    std::optional<DetectedOrientation> detectOrientation(const QImage& grey);
    // The engine's layout analysis of a grey picture.
    std::vector<LayoutBlock> analyseLayout(const QImage& grey);

    // The engines themselves, for tests and benchmarks.
    const TesseractEngine& recognitionEngine() const { return m_engine; }
    const LayoutEngine& layoutEngine() const { return m_layout; }

private:
    // Ends the language's engine (the orientation engine stays: it serves every language).
    void endLanguage();

    mutable std::mutex m_mutex;
    std::optional<QString> m_language;
    TesseractEngine m_engine;
    LayoutEngine m_layout;
};
