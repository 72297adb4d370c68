/*
 * Turns a cut-out photo into cleaned text, with one language and one engine shared by the whole
 * process. init() records the language and hands the engine its data path; a recognition then
 * makes the image upright, binarizes it, runs the engine, drops noise and cleans the rest by the
 * language's rules. Whatever touches the language or the engine holds the same mutex, so a
 * language change waits for a running recognition.
 */
#include "ocr/Tesseract.h"

#include "imaging/ImageRoutines.h"
#include "imaging/LevelledBinarization.h"
#include "ocr/GarbageLines.h"
#include "ocr/TesseractInterface.h"
#include "platform/Log.h"
#include "platform/Paths.h"

#include <QDir>
#include <QFile>

#include <chrono>
#include <cstdlib>
#include <mutex>

namespace {

// Set even when the language's data is missing, so a repeated init() with the same code returns
// early and does not warn again.
std::optional<QString> s_currentLanguage;
// Recognition may run on a worker thread while the main thread ends the engine: one at a time.
std::recursive_mutex s_engineMutex;

double secondsSince(std::chrono::steady_clock::time_point start) {
    return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
}

} // namespace

void Tesseract::init(const QString& code) {
    std::lock_guard lock(s_engineMutex);
    if (s_currentLanguage && *s_currentLanguage == code)
        return;
    // Takes the mutex a second time on this thread, which is why it is recursive. It must run
    // before the new code is stored, because it resets the language.
    terminate();
    s_currentLanguage = code;
    const QString path = Paths::pathForResource(code, QStringLiteral("unicharset"));
    if (path.isEmpty()) {
        const QString expected =
            QDir(Paths::resourceDirectory()).filePath(code + QStringLiteral(".unicharset"));
        Log::print("Warning: No OCR data for \"%s\": %s is missing.\n", code.toUtf8().constData(),
                   QDir::toNativeSeparators(expected).toUtf8().constData());
        return;
    }
    TesseractStart(QFile::encodeName(path).constData());
}

void Tesseract::terminate() {
    std::lock_guard lock(s_engineMutex);
    if (!s_currentLanguage)
        return;
    TesseractEnd();
    s_currentLanguage.reset();
}

std::optional<QString> Tesseract::currentLanguage() {
    std::lock_guard lock(s_engineMutex);
    return s_currentLanguage;
}

std::optional<QString> Tesseract::recognizeStringFromImage(const Image& image, unsigned flags) {
    std::lock_guard lock(s_engineMutex);
    const QSize size = image.size();
    const int width = size.width();
    const int height = size.height();
    if (width <= 0 || height <= 0)
        return std::nullopt;
    QImage rgbx = image.upright().convertToFormat(QImage::Format_RGBX8888);
    // The binarizers are given no row length, so the rows must be packed: 100 pixels need exactly
    // 400 bytes.
    if (rgbx.isNull() || rgbx.bytesPerLine() != 4 * width)
        return std::nullopt;

    // With levels, the stretch is carried through the binarizer's histograms and thresholds
    // instead of being written into the pixels: the same levels and the same bitmap.
    std::optional<imaging::LevelledBinarization> levelled;
    if (flags & AutoLevel) {
        const auto start = std::chrono::steady_clock::now();
        levelled.emplace(rgbx.constBits(), width, height);
        Log::print("Auto-leveled image in %0.2lf seconds\n", secondsSince(start));
    }

    auto start = std::chrono::steady_clock::now();
    int32_t bytesPerLine = 0;
    uint8_t* bitmap =
        levelled ? levelled->binarize(&bytesPerLine)
                 : BinarizeImageChowKaneko(rgbx.constBits(), width, height, &bytesPerLine, nullptr);
    Log::print("Binarized image using Chow-Kaneko algorithm in %0.2lf seconds\n",
               secondsSince(start));
    // The pixel copies go before the long engine run, but not before the bitmap is made from them.
    levelled.reset();
    rgbx = QImage();

    start = std::chrono::steady_clock::now();
    // A named copy keeps the bytes alive while the engine reads the pointer.
    const QByteArray language = s_currentLanguage ? s_currentLanguage->toUtf8() : QByteArray();
    char* text = TessRecognize(language.constData(), bitmap, width, height, bytesPerLine);
    // Freed before the null check, so that a failed recognition does not leak it.
    std::free(bitmap);
    if (!text)
        return std::nullopt;
    // Speckle the engine read as letters, and itself doubts, does not reach the reader.
    const QString recognized =
        GarbageLines::withoutNoise(QString::fromUtf8(text), TessRecognizedLines());
    // The QString holds its own copy by now.
    TessFreeText(text);
    Log::print("Image recognized in %0.2lf seconds\n", secondsSince(start));
    return postProcessString(recognized, s_currentLanguage.value_or(QString()));
}

bool Tesseract::foundText(const std::optional<QString>& text) {
    return text && !text->trimmed().isEmpty();
}
