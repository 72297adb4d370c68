#pragma once

#include "image/Image.h"

#include <QRectF>
#include <QSize>
#include <QString>

#include <QImage>

#include <memory>
#include <optional>
#include <vector>

struct DetectedOrientation;
struct LayoutBlock;

// The recognition pipeline: owns the loaded OCR language and turns a cut-out photo of printed text
// into cleaned text. Class operations only. Any one thread at a time may use it (recognition runs
// on a worker thread in the window); each operation holds the engine for its whole length.
class Tesseract {
public:
    Tesseract() = delete;

    // Recognition flags.
    static constexpr unsigned AutoLevel = 1;

    // Loads the OCR language `code` ("eng", "spa", ...): nothing happens when it is already loaded;
    // otherwise the engine is ended and started again lazily with that language's data at the next
    // recognition. Without the language's character-set file in the resource folder one warning
    // line is printed and recognitions give none.
    static void init(const QString& code);

    // Ends the engine and forgets the language.
    static void terminate();

    // The loaded OCR language code, or none.
    static std::optional<QString> currentLanguage();

    // Levels (with AutoLevel), Chow-Kaneko binarization, the engine, clean-up. None for an empty
    // image, an image narrower or lower than 10 pixels, or when no language data is available.
    // Precondition: init() was called.
    static std::optional<QString> recognizeStringFromImage(const Image& image, unsigned flags);

    // A selection read from its photo.
    struct Reading {
        // The text, none as recognizeStringFromImage gives none.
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
    static Reading recognizeSelection(std::shared_ptr<const Image> photo, const QRectF& rect,
                                      unsigned longerSide, unsigned minResolution, unsigned flags);

    // The size recognizeSelection would read the selection at (empty when it reads nothing),
    // without running the engine.
    static QSize readingSize(const Image& photo, const QRectF& rect, unsigned longerSide,
                             unsigned minResolution, unsigned flags);

    // The engine's orientation detection on a grey picture (Format_Grayscale8), with the
    // orientation data of the resource folder; none when it cannot judge. Independent of the
    // loaded language.
    static std::optional<DetectedOrientation> detectOrientation(const QImage& grey);
    // The engine's layout analysis of a grey picture.
    static std::vector<LayoutBlock> analyseLayout(const QImage& grey);

    // Whether a recognition result holds anything to read: none, or only white space, means that
    // no text was found.
    static bool foundText(const std::optional<QString>& text);

    // Cleans the engine's text with the rules of the OCR language `language`; a null text gives a
    // null string.
    static QString postProcessString(const QString& text, const QString& language);
};
