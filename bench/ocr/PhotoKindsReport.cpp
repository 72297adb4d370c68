// Recognition of photos as people take them (tests/ocr/PhotoScenes): for each kind, OCR language,
// photo size and framing (the whole photo, or a loose frame around the text), the character error
// rate and the garbage lines of our pipeline (cut-out, levels, Chow-Kaneko, engine, clean-up) and
// of the `tesseract` program given the same cut-out, which thresholds it itself (with the page
// layout our engine calls use: one uniform block of text, --psm 6).
//
// Where the print of a cut-out reduced to 1000 pixels is too small and the selection is read
// larger, both are given: the columns "1000" are our pipeline and the engine on the 1000-pixel
// cut-out, as every photo was read before.
//
// Then the real-looking photos (RealPhotosReport): the shared real receipts, when they lie beside
// the checkout (../shared/photos) or in the folder given, and the drawn lifelike kinds, with the
// character and word error rates of ours and of the engine in its own modes.
//
//   photo_kinds_report [--quick | --full] [--kind NAME[,NAME...]] [--keep FOLDER]
//                      [--real | --no-real] [--photos FOLDER] [--codes CODE[,CODE...]]
//                      [--ours-only]
//
// --quick (the default) runs every kind in every language at one or two sizes (48 photos,
// about four minutes on one core); --full adds sizes up to 48 megapixels. --real runs only the
// real-looking photos, --no-real only the drawn kinds; --kind also picks real-looking sets
// ("receipts", "hand-shadow", ...); --codes the languages of the lifelike kinds (eng, spa, fra,
// deu by default); --ours-only leaves out the engine program's columns of the real-looking photos.
// Run from the build tree with TRALUCENT_RESOURCES=resources.

#include "PhotoScenes.h"
#include "RealPhotosReport.h"
#include "TestPages.h"
#include "image/ImageUtils.h"
#include "ocr/OcrEngine.h"
#include "ocr/TextCleanup.h"
#include "platform/Log.h"

#include <QDir>
#include <QElapsedTimer>
#include <QProcess>
#include <QRegularExpression>
#include <QTemporaryDir>

#include <algorithm>
#include <cstdio>
#include <map>
#include <vector>

namespace {

using PhotoScenes::Kind;

// Edit distance of `line` against the best-matching stretch of `text`, over the line's length.
double lineDistance(const QString& line, const QString& text) {
    std::vector<int> previous(size_t(text.size()) + 1, 0);
    std::vector<int> current(previous.size());
    for (qsizetype i = 1; i <= line.size(); ++i) {
        current[0] = int(i);
        for (qsizetype j = 1; j <= text.size(); ++j) {
            const int substitution = previous[j - 1] + (line[i - 1] == text[j - 1] ? 0 : 1);
            current[j] = std::min({previous[j] + 1, current[j - 1] + 1, substitution});
        }
        std::swap(previous, current);
    }
    const int best = *std::min_element(previous.begin(), previous.end());
    return line.isEmpty() ? 0.0 : double(best) / double(line.size());
}

// Recognized lines that match nothing printed: more than half their characters would have to
// change to be found in the text.
int garbageLines(const QString& expected, const QString& recognized) {
    static const QRegularExpression blanks(QStringLiteral("\\s+"));
    const QString text = QString(expected).replace(blanks, QStringLiteral(" "));
    int count = 0;
    for (QString line : recognized.split(QLatin1Char('\n'))) {
        line = line.replace(blanks, QStringLiteral(" ")).trimmed();
        if (!line.isEmpty() && lineDistance(line, text) > 0.5)
            ++count;
    }
    return count;
}

QString engineText(const QString& png, const QString& code) {
    QProcess engine;
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    environment.insert(QStringLiteral("OMP_THREAD_LIMIT"), QStringLiteral("1"));
    engine.setProcessEnvironment(environment);
    engine.start(QStringLiteral("tesseract"),
                 {png, QStringLiteral("stdout"), QStringLiteral("--psm"), QStringLiteral("6"),
                  QStringLiteral("-l"), code, QStringLiteral("--tessdata-dir"),
                  QStringLiteral(TESSDATA_DIR)});
    engine.waitForFinished(300000);
    return TextCleanup::postProcess(QString::fromUtf8(engine.readAllStandardOutput()), code);
}

struct Totals {
    // Ours, the engine's; then both on the 1000-pixel cut-out.
    double cer[4] = {0, 0, 0, 0};
    int garbage[4] = {0, 0, 0, 0};
    int count = 0;
    int readLarger = 0;
    double seconds[2] = {0, 0}; // ours, ours at 1000 pixels
};

struct Result {
    QString ours;
    QString theirs;
    double seconds = 0;
};

} // namespace

int main(int argc, char** argv) {
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    TestPages::ensureGuiApplication();
    Log::setHandler([](std::string_view) {});
    bool full = false;
    QStringList onlyKinds;
    QString keep;
    bool drawnKinds = true;
    bool realPhotos = true;
    bool oursOnly = false;
    QString photos;
    QStringList lifelikeCodes = {"eng", "spa", "fra", "deu"};
    for (int i = 1; i < argc; ++i) {
        const QString argument = QString::fromLocal8Bit(argv[i]);
        if (argument == u"--full")
            full = true;
        else if (argument == u"--kind" && i + 1 < argc)
            onlyKinds = QString::fromLocal8Bit(argv[++i]).split(u',');
        else if (argument == u"--keep" && i + 1 < argc)
            keep = QString::fromLocal8Bit(argv[++i]);
        else if (argument == u"--real")
            drawnKinds = false;
        else if (argument == u"--ours-only")
            oursOnly = true;
        else if (argument == u"--no-real")
            realPhotos = false;
        else if (argument == u"--photos" && i + 1 < argc)
            photos = QString::fromLocal8Bit(argv[++i]);
        else if (argument == u"--codes" && i + 1 < argc)
            lifelikeCodes = QString::fromLocal8Bit(argv[++i]).split(u',');
    }
    QTemporaryDir temporary;
    const QString folder = keep.isEmpty() ? temporary.path() : keep;
    QDir().mkpath(folder);

    const QStringList codes = {"eng", "spa", "fra", "deu", "ita", "nld"};
    // Sizes per kind: landscape for signs and big letters, portrait for pages and receipts.
    auto sizesOf = [full](Kind kind) -> std::vector<QSize> {
        const bool portrait =
            kind == Kind::SparseLine || kind == Kind::Receipt || kind == Kind::LongReceipt;
        std::vector<QSize> sizes = {QSize(1600, 1200)};
        if (kind == Kind::BigLetters || kind == Kind::Receipt || kind == Kind::LongReceipt)
            sizes.push_back(QSize(4000, 3000));
        if (full) {
            sizes = {QSize(1152, 864), QSize(1600, 1200), QSize(4000, 3000), QSize(8000, 6000)};
        }
        if (portrait) {
            for (QSize& size : sizes)
                size.transpose();
        }
        return sizes;
    };

    std::map<QString, Totals> perKind;
    if (!drawnKinds)
        onlyKinds = onlyKinds.isEmpty() ? QStringList{QString()} : onlyKinds;
    std::printf("%-12s %-4s %-10s %-6s %7s %7s %5s %5s %7s %-10s %7s %7s %5s %5s %7s\n", "kind",
                "code", "photo", "frame", "ours", "engine", "g.our", "g.eng", "ours s", "read at",
                "1000", "eng1000", "g.our", "g.eng", "s 1000");
    OcrEngine engine;
    for (Kind kind : PhotoScenes::kinds()) {
        const QString name = PhotoScenes::kindName(kind);
        if (!onlyKinds.isEmpty() && !onlyKinds.contains(name))
            continue;
        for (const QString& code : codes) {
            for (const QSize& size : sizesOf(kind)) {
                PhotoScenes::Scene scene{kind, code, PhotoScenes::sampleText(kind, code), size,
                                         unsigned(qHash(code))};
                const auto image = std::make_shared<const Image>(PhotoScenes::render(scene));
                for (const bool whole : {true, false}) {
                    const QRectF frame = whole ? QRectF(QPointF(), QSizeF(size))
                                               : QRectF(PhotoScenes::looseFrame(scene));
                    const QString base = QStringLiteral("%1-%2-%3x%4-%5")
                                             .arg(name, code)
                                             .arg(size.width())
                                             .arg(size.height())
                                             .arg(whole ? "whole" : "frame");
                    engine.setLanguage(code);
                    // Our pipeline as the crop screen runs it, then the engine on the pixels
                    // our engine read.
                    QElapsedTimer timer;
                    timer.start();
                    const OcrEngine::Reading reading =
                        engine.recognizeSelection(image, frame, 1000, 0, OcrEngine::AutoLevel);
                    Result now;
                    now.seconds = timer.elapsed() / 1000.0;
                    now.ours = reading.text.value_or(QString());
                    const QSize cutSize = reading.cutOut->size();
                    const bool larger = reading.readSize != cutSize;
                    const auto read =
                        larger
                            ? ImageUtils::cropImage(*image, frame,
                                                    unsigned(std::max(reading.readSize.width(),
                                                                      reading.readSize.height())),
                                                    0)
                            : reading.cutOut;
                    const QString png = QDir(folder).filePath(base + ".png");
                    read->pixels().save(png);
                    now.theirs = engineText(png, code);
                    // Both on the 1000-pixel cut-out, where the selection was read larger.
                    Result before = now;
                    if (larger) {
                        const QString smallPng = QDir(folder).filePath(base + "-1000.png");
                        reading.cutOut->pixels().save(smallPng);
                        // Timed from the photo, as the reading above.
                        timer.restart();
                        const auto cut = ImageUtils::cropImage(*image, frame, 1000, 0);
                        before.ours =
                            engine.recognizeImage(*cut, OcrEngine::AutoLevel).value_or(QString());
                        before.seconds = timer.elapsed() / 1000.0;
                        before.theirs = engineText(smallPng, code);
                    }
                    const Result* results[2] = {&now, &before};
                    double cer[4];
                    int garbage[4];
                    for (int i = 0; i < 2; ++i) {
                        cer[2 * i] = TestPages::characterErrorRate(scene.text, results[i]->ours);
                        cer[2 * i + 1] =
                            TestPages::characterErrorRate(scene.text, results[i]->theirs);
                        garbage[2 * i] = garbageLines(scene.text, results[i]->ours);
                        garbage[2 * i + 1] = garbageLines(scene.text, results[i]->theirs);
                    }
                    std::printf(
                        "%-12s %-4s %-10s %-6s %7.4f %7.4f %5d %5d %7.2f %-10s %7.4f %7.4f %5d "
                        "%5d %7.2f\n",
                        qPrintable(name), qPrintable(code),
                        qPrintable(QStringLiteral("%1x%2").arg(size.width()).arg(size.height())),
                        whole ? "whole" : "loose", cer[0], cer[1], garbage[0], garbage[1],
                        now.seconds,
                        qPrintable(QStringLiteral("%1x%2")
                                       .arg(reading.readSize.width())
                                       .arg(reading.readSize.height())),
                        cer[2], cer[3], garbage[2], garbage[3], before.seconds);
                    if (!keep.isEmpty()) {
                        QFile out(QDir(folder).filePath(base + ".txt"));
                        if (out.open(QIODevice::WriteOnly))
                            out.write(("ours:\n" + now.ours + "\nengine:\n" + now.theirs +
                                       (larger ? "\nours at 1000:\n" + before.ours +
                                                     "\nengine at 1000:\n" + before.theirs
                                               : QString()))
                                          .toUtf8());
                    }
                    std::fflush(stdout);
                    Totals& totals = perKind[name];
                    for (int i = 0; i < 4; ++i) {
                        totals.cer[i] += cer[i];
                        totals.garbage[i] += garbage[i];
                    }
                    totals.seconds[0] += now.seconds;
                    totals.seconds[1] += before.seconds;
                    totals.readLarger += larger ? 1 : 0;
                    ++totals.count;
                }
            }
        }
    }
    engine.end();
    std::printf("\n%-12s %6s %6s %9s %11s %8s %9s %9s %11s %8s %9s %8s %8s\n", "kind", "photos",
                "larger", "mean CER", "engine CER", "garbage", "eng. garb", "CER 1000",
                "engine 1000", "garb1000", "eng.g1000", "ours s", "s 1000");
    Totals all;
    const auto print = [](const QString& name, const Totals& totals) {
        const double n = totals.count;
        std::printf("%-12s %6d %6d %9.4f %11.4f %8d %9d %9.4f %11.4f %8d %9d %8.2f %8.2f\n",
                    qPrintable(name), totals.count, totals.readLarger, totals.cer[0] / n,
                    totals.cer[1] / n, totals.garbage[0], totals.garbage[1], totals.cer[2] / n,
                    totals.cer[3] / n, totals.garbage[2], totals.garbage[3], totals.seconds[0] / n,
                    totals.seconds[1] / n);
    };
    for (const auto& [name, totals] : perKind) {
        print(name, totals);
        for (int i = 0; i < 4; ++i) {
            all.cer[i] += totals.cer[i];
            all.garbage[i] += totals.garbage[i];
        }
        all.count += totals.count;
        all.readLarger += totals.readLarger;
        all.seconds[0] += totals.seconds[0];
        all.seconds[1] += totals.seconds[1];
    }
    if (all.count > 0)
        print(QStringLiteral("all"), all);
    if (realPhotos) {
        RealPhotosOptions options;
        options.photos = photos;
        options.sourceDir = QStringLiteral(TRALUCENT_SOURCE_DIR);
        if (!drawnKinds || !onlyKinds.isEmpty())
            options.kinds = onlyKinds.contains(QString()) ? QStringList() : onlyKinds;
        options.codes = lifelikeCodes;
        options.keep = keep;
        options.oursOnly = oursOnly;
        options.tessdataDir = QStringLiteral(TESSDATA_DIR);
        reportRealPhotos(options);
    }
    return 0;
}
