/*
 * Measures how closely our pipeline and the separate tesseract program read the same photo areas,
 * as character and word error rates against a known text. The samples are gathered first, then
 * each is read in-process by one shared OcrEngine, while the program gets the same area as PNG
 * files written to a working folder. Rates are summed per set while one line per photo is printed,
 * and are divided by the count only when the closing table is printed. The Reader values index the
 * texts, the sums and the column names alike, so their order ties all of these together.
 */
#include "RealPhotosReport.h"

#include "LifelikePhotos.h"
#include "SharedPhotos.h"
#include "image/Image.h"
#include "image/ImageUtils.h"
#include "imaging/LevelledBinarization.h"
#include "ocr/OcrEngine.h"
#include "ocr/TextCleanup.h"

#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QProcess>
#include <QTemporaryDir>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <map>
#include <memory>
#include <vector>

namespace {

// Who read, in the order of the columns.
enum Reader { Ours, EngineFull, EngineSauvola, EngineBlock, Engine1000, EngineBitmap, Readers };
// Also the ending of each kept text file, so a name here must suit a file name.
const char* const kReaderNames[Readers] = {"ours",     "eng.full", "eng.sauv",
                                           "eng.psm6", "eng.1000", "eng.bits"};

// One area to read and the text it should give. The set is the key its rates are summed under; the
// name becomes the start of its file names, so it must differ between samples.
struct Sample {
    QString set;
    QString name;
    std::shared_ptr<const Image> photo;
    QRectF rect;
    QString code;
    QString truth;
    bool caseInsensitive = false;
};

// Blocks until the program ends, for at most 300000 ms, five minutes. If the program cannot be
// started, the result is an empty text, which is scored like any other.
QString engineText(const QString& picture, const QString& code, const QStringList& mode,
                   const QString& tessdata) {
    QProcess engine;
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    // Holds the program to one OpenMP thread.
    environment.insert(QStringLiteral("OMP_THREAD_LIMIT"), QStringLiteral("1"));
    engine.setProcessEnvironment(environment);
    engine.start(QStringLiteral("tesseract"),
                 QStringList{picture, QStringLiteral("stdout"), QStringLiteral("-l"), code,
                             QStringLiteral("--tessdata-dir"), tessdata} +
                     mode);
    engine.waitForFinished(300000);
    return QString::fromUtf8(engine.readAllStandardOutput());
}

QImage grey(const Image& image) {
    return image.upright().convertToFormat(QImage::Format_Grayscale8);
}

// Our levelled bitmap of a picture, as the engine is handed it.
QImage ourBitmap(const Image& image) {
    const QImage rgbx = image.upright().convertToFormat(QImage::Format_RGBX8888);
    imaging::LevelledBinarization levelled(rgbx.constBits(), rgbx.width(), rgbx.height());
    int32_t bytesPerLine = 0;
    // The buffer is the caller's to release, with free rather than delete.
    std::unique_ptr<uint8_t, decltype(&std::free)> bits(levelled.binarize(&bytesPerLine),
                                                        &std::free);
    // Both sides hold one bit per pixel, but QImage pads its rows to a multiple of four bytes:
    // 1000 pixels need 125 bytes and take 128. Hence the copy row by row, which needs bytesPerLine
    // to be no more than QImage's own row length.
    QImage mono(rgbx.width(), rgbx.height(), QImage::Format_Mono);
    // A 0 bit is shown black and a 1 bit white.
    mono.setColorTable({qRgb(0, 0, 0), qRgb(255, 255, 255)});
    for (int y = 0; y < mono.height(); ++y)
        std::copy_n(bits.get() + size_t(y) * size_t(bytesPerLine), bytesPerLine, mono.scanLine(y));
    return mono;
}

// Holds sums over count photos, despite the name; printMeans does the division. Keeping sums lets
// several sets be added together.
struct Means {
    double cer[Readers] = {};
    double wer[Readers] = {};
    double seconds = 0;
    int count = 0;
};

void printMeans(const QString& set, const Means& m) {
    // At least 1, so that an empty set does not divide by zero.
    const double n = std::max(1, m.count);
    std::printf("%-14s %3d", qPrintable(set), m.count);
    for (int r = 0; r < Readers; ++r)
        std::printf("  %5.3f %5.3f", m.cer[r] / n, m.wer[r] / n);
    // The engine's best of its own modes on the full cut: the mode with the lowest mean.
    double bestCer = 1e9, bestWer = 1e9;
    // The two minimums are taken separately, so the best CER and the best WER may come from
    // different modes. Means of 0.10, 0.08 and 0.12 give 0.080.
    for (int r : {EngineFull, EngineSauvola, EngineBlock}) {
        bestCer = std::min(bestCer, m.cer[r] / n);
        bestWer = std::min(bestWer, m.wer[r] / n);
    }
    std::printf("  %5.3f %5.3f  %5.2f\n", bestCer, bestWer, m.seconds / n);
}

void printHeader(const char* first) {
    std::printf("%-14s %3s", first, "n");
    for (const char* name : kReaderNames)
        std::printf("  %-11s", name);
    std::printf("  %-11s  %5s\n", "eng.best", "s");
    std::printf("%-14s %3s", "", "");
    // Runs one past the last reader, for the eng.best pair. Each pair is 5 + 1 + 5 characters
    // wide, matching the 11 of the names above.
    for (int r = 0; r <= Readers; ++r)
        std::printf("  %5s %5s", "CER", "WER");
    std::printf("\n");
}

} // namespace

int reportRealPhotos(const RealPhotosOptions& options) {
    QTemporaryDir temporary;
    // Without a folder to keep, the pictures go with the temporary folder when this function
    // returns.
    const QString folder = options.keep.isEmpty() ? temporary.path() : options.keep;
    QDir().mkpath(folder);
    const auto wanted = [&](const QString& set) {
        return options.kinds.isEmpty() || options.kinds.contains(set);
    };

    std::vector<Sample> samples;
    if (wanted(QStringLiteral("receipts"))) {
        const QString photos = SharedPhotos::folder(options.photos, options.sourceDir);
        if (photos.isEmpty()) {
            std::printf("The shared real photos are absent (give --photos DIR or set "
                        "TRALUCENT_PHOTOS): their rows are skipped.\n");
        }
        for (const SharedPhotos::Case& c : SharedPhotos::receipts(photos)) {
            const auto photo = Image::fromFile(c.imagePath);
            if (!photo)
                continue;
            samples.push_back({QStringLiteral("receipts"), c.id, photo, QRectF(c.rect), c.ocrCode,
                               c.truth, c.caseInsensitive});
        }
    }
    for (LifelikePhotos::Kind kind : LifelikePhotos::kinds()) {
        const QString name = LifelikePhotos::kindName(kind);
        if (!wanted(name))
            continue;
        for (const QString& code : options.codes) {
            const LifelikePhotos::Photo drawn = LifelikePhotos::render(kind, code);
            samples.push_back({name, name + QLatin1Char('-') + code,
                               std::make_shared<const Image>(drawn.image), QRectF(drawn.frame),
                               code, drawn.text, false});
        }
    }

    std::printf("\nReal-looking photos: character and word error rates (the shared scorer's)\n");
    std::printf("ours: our pipeline; eng.full: the engine program on the full-resolution grey cut "
                "(its default, psm 3); eng.sauv: the same with Sauvola thresholding; eng.psm6: "
                "the same as one block; eng.1000: on our 1000-pixel grey cut, one block; "
                "eng.bits: on our bitmap, one block; eng.best: the best mean of the engine's "
                "three modes on the full cut\n\n");
    printHeader("photo");
    std::map<QString, Means> perSet;
    OcrEngine engine;
    for (const Sample& sample : samples) {
        const QString base = QDir(folder).filePath(sample.name);
        engine.setLanguage(sample.code);
        QElapsedTimer timer;
        // No warm-up reading comes first, so any work the engine leaves to its first reading is
        // counted in the seconds.
        timer.start();
        const OcrEngine::Reading reading =
            engine.recognizeSelection(sample.photo, sample.rect, 1000, 0, OcrEngine::AutoLevel);
        const double seconds = timer.elapsed() / 1000.0;
        QString texts[Readers];
        texts[Ours] = reading.text.value_or(QString());
        // When this is skipped the other texts stay empty, and the loop below still scores them.
        if (reading.cutOut && !options.oursOnly) {
            const QSize available = ImageUtils::cutSize(*sample.photo, sample.rect);
            // The longer side of the available pixels is the limit, so the cut need not be
            // reduced: 2400 x 1800 asks for 2400.
            const auto full =
                ImageUtils::cropImage(*sample.photo, sample.rect,
                                      unsigned(std::max(available.width(), available.height())), 0);
            grey(*full).save(base + "-full.png");
            grey(*reading.cutOut).save(base + "-1000.png");
            // The pipeline may read at another size than the cut-out it returns. If the cut-out is
            // 1000 x 400 but was read at 2000 x 800, the area is cut again with a limit of 2000,
            // so the bitmap matches the size read.
            const QSize read = reading.readSize;
            const auto readCut =
                read == reading.cutOut->size()
                    ? reading.cutOut
                    : ImageUtils::cropImage(*sample.photo, sample.rect,
                                            unsigned(std::max(read.width(), read.height())), 0);
            ourBitmap(*readCut).save(base + "-bits.png");
            const QString& t = options.tessdataDir;
            const QStringList block = {QStringLiteral("--psm"), QStringLiteral("6")};
            texts[EngineFull] = engineText(base + "-full.png", sample.code, {}, t);
            texts[EngineSauvola] =
                engineText(base + "-full.png", sample.code,
                           {QStringLiteral("-c"), QStringLiteral("thresholding_method=2")}, t);
            texts[EngineBlock] = engineText(base + "-full.png", sample.code, block, t);
            texts[Engine1000] = engineText(base + "-1000.png", sample.code, block, t);
            texts[EngineBitmap] = engineText(base + "-bits.png", sample.code, block, t);
        }
        Means& means = perSet[sample.set];
        std::printf("%-14s %3s", qPrintable(sample.name), "");
        for (int r = 0; r < Readers; ++r) {
            // The engine's text gets the same clean-up as ours, for the language.
            const QString text =
                r == Ours ? texts[r] : TextCleanup::postProcess(texts[r], sample.code);
            const SharedPhotos::Rates rates =
                SharedPhotos::rates(sample.truth, text, sample.caseInsensitive);
            means.cer[r] += rates.cer;
            means.wer[r] += rates.wer;
            std::printf("  %5.3f %5.3f", rates.cer, rates.wer);
            if (!options.keep.isEmpty()) {
                QFile out(base + QLatin1Char('-') + kReaderNames[r] + ".txt");
                if (out.open(QIODevice::WriteOnly))
                    out.write(text.toUtf8());
            }
        }
        means.seconds += seconds;
        ++means.count;
        // Blank under eng.best, which is worked out from means only.
        std::printf("  %11s  %5.2f\n", "", seconds);
        // Shows each line at once during a long run, even when the output goes to a file.
        std::fflush(stdout);
    }
    engine.end();

    std::printf("\n");
    printHeader("set");
    Means lifelike;
    for (const auto& [set, means] : perSet) {
        printMeans(set, means);
        if (set == u"receipts")
            continue;
        // Adding sums and counts weighs every photo equally: 0.2 over 2 photos and 0.4 over 8 give
        // 0.6 / 10 = 0.06, not the 0.075 midway between the two set means.
        for (int r = 0; r < Readers; ++r) {
            lifelike.cer[r] += means.cer[r];
            lifelike.wer[r] += means.wer[r];
        }
        lifelike.seconds += means.seconds;
        lifelike.count += means.count;
    }
    if (lifelike.count > 0)
        printMeans(QStringLiteral("lifelike"), lifelike);
    return int(samples.size());
}
