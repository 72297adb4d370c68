/*
 * Turns a photo, or a selected part of one, into cleaned text, and finds orientation and layout in
 * grey images. An image is binarized, read by the engine in the current language, stripped of
 * noise lines and post-processed; a selection is first cut out, and cut again larger when its
 * print calls for it. One mutex guards the text engine, the layout engine and the language. The
 * helpers here do not lock, so those that use an engine rely on the calling method holding it.
 */
#include "ocr/OcrEngine.h"

#include "image/ImageUtils.h"
#include "imaging/ImageRoutines.h"
#include "imaging/LevelledBinarization.h"
#include "ocr/GarbageLines.h"
#include "ocr/TextCleanup.h"
#include "ocr/TextSize.h"
#include "platform/Log.h"
#include "platform/Paths.h"

#include <QDir>
#include <QFile>

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <mutex>

namespace {

double secondsSince(std::chrono::steady_clock::time_point start) {
    return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
}

} // namespace

// Called with `m_mutex` held by both `setLanguage` and `end`, so it must not lock again.
void OcrEngine::endLanguage() {
    if (!m_language)
        return;
    m_engine.end();
    m_language.reset();
}

void OcrEngine::setLanguage(const QString& code) {
    std::lock_guard lock(m_mutex);
    if (m_language && *m_language == code)
        return;
    endLanguage();
    // Stored before the data is looked up, so a missing file is reported once and not again on
    // each call with the same code.
    m_language = code;
    const QString path = Paths::pathForResource(code, QStringLiteral("unicharset"));
    if (path.isEmpty()) {
        const QString expected =
            QDir(Paths::resourceDirectory()).filePath(code + QStringLiteral(".unicharset"));
        Log::print("Warning: No OCR data for \"%s\": %s is missing.\n", code.toUtf8().constData(),
                   QDir::toNativeSeparators(expected).toUtf8().constData());
        return;
    }
    m_engine.setDataPath(QFile::encodeName(path).constData());
}

void OcrEngine::end() {
    std::lock_guard lock(m_mutex);
    // Only here is the layout engine ended; a change of language leaves it as it is.
    m_layout.end();
    endLanguage();
}

std::optional<QString> OcrEngine::language() const {
    std::lock_guard lock(m_mutex);
    return m_language;
}

namespace {

// The bilevel bitmap the engine reads, with its size.
struct Bitmap {
    // The deleter is std::free, so a buffer stored here must come from malloc, not from new.
    std::unique_ptr<uint8_t, decltype(&std::free)> bits{nullptr, &std::free};
    int width = 0;
    int height = 0;
    int32_t bytesPerLine = 0;

    explicit operator bool() const { return bool(bits); }
    double inkHeight() const {
        return TextSize::inkHeight(bits.get(), width, height, bytesPerLine);
    }
};

// Levels (with AutoLevel) and Chow-Kaneko binarization; none for an empty image.
Bitmap binarized(const Image& image, unsigned flags) {
    Bitmap bitmap;
    const QSize size = image.size();
    const int width = size.width();
    const int height = size.height();
    if (width <= 0 || height <= 0)
        return bitmap;
    QImage rgbx = image.upright().convertToFormat(QImage::Format_RGBX8888);
    // The binarizers are given no stride, so the rows must follow one another without padding.
    if (rgbx.isNull() || rgbx.bytesPerLine() != 4 * width)
        return bitmap;

    // With levels, the stretch is carried through the binarizer's histograms and thresholds
    // instead of being written into the pixels: the same levels and the same bitmap.
    std::optional<imaging::LevelledBinarization> levelled;
    if (flags & OcrEngine::AutoLevel) {
        const auto start = std::chrono::steady_clock::now();
        levelled.emplace(rgbx.constBits(), width, height);
        Log::print("Auto-leveled image in %0.2lf seconds\n", secondsSince(start));
    }

    const auto start = std::chrono::steady_clock::now();
    // Takes ownership of the buffer from either binarizer. A null one leaves the bitmap false,
    // which callers treat as nothing to read.
    bitmap.bits.reset(levelled ? levelled->binarize(&bitmap.bytesPerLine)
                               : BinarizeImageChowKaneko(rgbx.constBits(), width, height,
                                                         &bitmap.bytesPerLine, nullptr));
    Log::print("Binarized image using Chow-Kaneko algorithm in %0.2lf seconds\n",
               secondsSince(start));
    bitmap.width = width;
    bitmap.height = height;
    return bitmap;
}

// The engine's text of the bitmap, cleaned; the bitmap is released once the engine has read it.
std::optional<QString> recognized(TesseractEngine& engine, const std::optional<QString>& code,
                                  Bitmap bitmap) {
    const auto start = std::chrono::steady_clock::now();
    const QByteArray language = code ? code->toUtf8() : QByteArray();
    char* text = engine.recognize(language.constData(), bitmap.bits.get(), bitmap.width,
                                  bitmap.height, bitmap.bytesPerLine);
    bitmap.bits.reset();
    if (!text)
        return std::nullopt;
    // Speckle the engine read as letters, and itself doubts, does not reach the reader.
    const QString lines =
        GarbageLines::withoutNoise(QString::fromUtf8(text), engine.recognizedLines());
    // `lines` is a QString of its own by now, so the engine's buffer can be given back.
    TesseractEngine::freeText(text);
    Log::print("Image recognized in %0.2lf seconds\n", secondsSince(start));
    return TextCleanup::postProcess(lines, code.value_or(QString()));
}

unsigned longerSideOf(const QSize& size) {
    return unsigned(std::max(size.width(), size.height()));
}

} // namespace

// Reads the image at the size it comes in; only a selection may be read larger.
std::optional<QString> OcrEngine::recognizeImage(const Image& image, unsigned flags) {
    std::lock_guard lock(m_mutex);
    Bitmap bitmap = binarized(image, flags);
    if (!bitmap)
        return std::nullopt;
    return recognized(m_engine, m_language, std::move(bitmap));
}

namespace {

// The cut-out of a selection and the bitmap the engine is to read of it.
struct Chosen {
    std::shared_ptr<Image> cutOut;
    Bitmap bitmap;
    // The size of the image behind `bitmap`. It can exceed that of `cutOut`, which stays the
    // first, reduced cut. Invalid when there is no bitmap.
    QSize readSize;
};

// Binarizes the cut-out at the requested size, measures the print in that bitmap and from it
// decides whether a larger cut is worth trying. A failure returns what exists so far: nothing, or
// a cut-out without a bitmap.
Chosen chosenReading(const Image& photo, const QRectF& rect, unsigned longerSide,
                     unsigned minResolution, unsigned flags) {
    Chosen chosen;
    chosen.cutOut = ImageUtils::cropImage(photo, rect, longerSide, minResolution);
    if (!chosen.cutOut)
        return chosen;
    chosen.bitmap = binarized(*chosen.cutOut, flags);
    if (!chosen.bitmap)
        return chosen;
    chosen.readSize = chosen.cutOut->size();

    // Only a cut-out reduced from more pixels can be read larger.
    const unsigned reduced = longerSideOf(chosen.readSize);
    const unsigned available = longerSideOf(ImageUtils::cutSize(photo, rect));
    if (available <= reduced)
        return chosen;
    const double ink = chosen.bitmap.inkHeight();
    const unsigned side = TextSize::readingSide(ink, reduced, available);
    // With a cut-out of 1000 pixels out of 3000 available, a side of 2000 goes on with a scale of
    // 2; 1000 or less keeps the first bitmap.
    if (side <= reduced)
        return chosen;
    // Cut from the photo again, because enlarging the reduced cut-out would not bring back its
    // lost detail.
    const auto larger = ImageUtils::cropImage(photo, rect, side, 0);
    Bitmap finer = larger ? binarized(*larger, flags) : Bitmap();
    const double scale = double(side) / double(reduced);
    // The print is measured again at the larger size and checked against the first height and the
    // scale. If that or the larger cut fails, the first bitmap, still in `chosen`, is read.
    if (finer && TextSize::holdsUp(ink, finer.inkHeight(), scale)) {
        Log::print("Print %.0f pixels high: read at %d by %d\n", ink, larger->size().width(),
                   larger->size().height());
        chosen.readSize = larger->size();
        chosen.bitmap = std::move(finer);
    } else {
        Log::print("Print %.0f pixels high, but not readable larger: read at %d by %d\n", ink,
                   chosen.readSize.width(), chosen.readSize.height());
    }
    return chosen;
}

} // namespace

// The photo comes by value so that this reference can be dropped midway; its memory is freed then
// only if nobody else holds it.
OcrEngine::Reading OcrEngine::recognizeSelection(std::shared_ptr<const Image> photo,
                                                 const QRectF& rect, unsigned longerSide,
                                                 unsigned minResolution, unsigned flags) {
    // Held from the cutting to the end of recognition, so `setLanguage` and `end` wait for the
    // whole reading.
    std::lock_guard lock(m_mutex);
    Chosen chosen = chosenReading(*photo, rect, longerSide, minResolution, flags);
    // The whole photo goes before the engine runs.
    photo.reset();
    Reading reading;
    reading.cutOut = std::move(chosen.cutOut);
    reading.readSize = chosen.readSize;
    // Without a bitmap the engine is not run, but the cut-out, if there is one, is still returned.
    if (chosen.bitmap)
        reading.text = recognized(m_engine, m_language, std::move(chosen.bitmap));
    return reading;
}

// Makes the same choice as `recognizeSelection`, including the cost of cutting and binarizing, but
// runs no recognition. It needs no lock, as it uses neither an engine nor the language.
QSize OcrEngine::readingSize(const Image& photo, const QRectF& rect, unsigned longerSide,
                             unsigned minResolution, unsigned flags) {
    return chosenReading(photo, rect, longerSide, minResolution, flags).readSize;
}

namespace {

// The resource folder, where the orientation data lies beside the languages' data.
QByteArray layoutDataFolder() {
    // `absolutePath` ends without a separator, so one is added.
    return QFile::encodeName(QDir(Paths::resourceDirectory()).absolutePath() + QLatin1Char('/'));
}

} // namespace

std::optional<DetectedOrientation> OcrEngine::detectOrientation(const QImage& grey) {
    if (grey.format() != QImage::Format_Grayscale8)
        return std::nullopt;
    std::lock_guard lock(m_mutex);
    DetectedOrientation result;
    // The temporary folder name lives until the call returns. The stride is passed beside the
    // width because QImage pads rows to four bytes: 10 grey pixels take 12.
    if (!m_layout.detectOrientation(layoutDataFolder().constData(), grey.constBits(), grey.width(),
                                    grey.height(), int(grey.bytesPerLine()), &result))
        return std::nullopt;
    return result;
}

std::vector<LayoutBlock> OcrEngine::analyseLayout(const QImage& grey) {
    // A wrong format gives an empty list here, where `detectOrientation` gives no value.
    if (grey.format() != QImage::Format_Grayscale8)
        return {};
    std::lock_guard lock(m_mutex);
    return m_layout.analyseLayout(layoutDataFolder().constData(), grey.constBits(), grey.width(),
                                  grey.height(), int(grey.bytesPerLine()));
}
