// Recognition of photos as people take them (tests/ocr/PhotoScenes): for each kind, OCR language,
// photo size and framing (the whole photo, or a loose frame around the text), the character error
// rate and the garbage lines of our pipeline (cut-out, levels, Chow-Kaneko, engine, clean-up) and
// of the `tesseract` program given the same cut-out, which thresholds it itself (with the page
// layout our engine calls use: one uniform block of text, --psm 6).
//
//   photo_kinds_report [--quick | --full] [--kind NAME] [--keep FOLDER]
//
// --quick (the default) runs every kind in every language at one or two sizes (48 photos,
// about four minutes on one core); --full adds sizes up to 48 megapixels. Run from the build
// tree with TRALUCENT_RESOURCES=resources.

#include "PhotoScenes.h"
#include "TestPages.h"
#include "image/ImageUtils.h"
#include "ocr/Tesseract.h"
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
    return Tesseract::postProcessString(QString::fromUtf8(engine.readAllStandardOutput()), code);
}

struct Totals {
    double cer[2] = {0, 0};
    int garbage[2] = {0, 0};
    int count = 0;
    double seconds = 0;
};

} // namespace

int main(int argc, char** argv) {
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    TestPages::ensureGuiApplication();
    Log::setHandler([](std::string_view) {});
    bool full = false;
    QString onlyKind;
    QString keep;
    for (int i = 1; i < argc; ++i) {
        const QString argument = QString::fromLocal8Bit(argv[i]);
        if (argument == u"--full")
            full = true;
        else if (argument == u"--kind" && i + 1 < argc)
            onlyKind = QString::fromLocal8Bit(argv[++i]);
        else if (argument == u"--keep" && i + 1 < argc)
            keep = QString::fromLocal8Bit(argv[++i]);
    }
    QTemporaryDir temporary;
    const QString folder = keep.isEmpty() ? temporary.path() : keep;
    QDir().mkpath(folder);

    const QStringList codes = {"eng", "spa", "fra", "deu", "ita", "nld"};
    // Sizes per kind: landscape for signs and big letters, portrait for pages and receipts.
    auto sizesOf = [full](Kind kind) -> std::vector<QSize> {
        const bool portrait = kind == Kind::SparseLine || kind == Kind::Receipt;
        std::vector<QSize> sizes = {QSize(1600, 1200)};
        if (kind == Kind::BigLetters || kind == Kind::Receipt)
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
    std::printf("%-12s %-4s %-10s %-6s %7s %7s %5s %5s %7s\n", "kind", "code", "photo", "frame",
                "ours", "engine", "g.our", "g.eng", "ours s");
    for (Kind kind : PhotoScenes::kinds()) {
        const QString name = PhotoScenes::kindName(kind);
        if (!onlyKind.isEmpty() && name != onlyKind)
            continue;
        for (const QString& code : codes) {
            for (const QSize& size : sizesOf(kind)) {
                PhotoScenes::Scene scene{kind, code, PhotoScenes::sampleText(kind, code), size,
                                         unsigned(qHash(code))};
                const QImage photo = PhotoScenes::render(scene);
                const Image image(photo);
                for (const bool whole : {true, false}) {
                    const QRectF frame = whole ? QRectF(QPointF(), QSizeF(size))
                                               : QRectF(PhotoScenes::looseFrame(scene));
                    const auto cut = ImageUtils::cropImage(image, frame, 1000, 0);
                    const QString base = QStringLiteral("%1-%2-%3x%4-%5")
                                             .arg(name, code)
                                             .arg(size.width())
                                             .arg(size.height())
                                             .arg(whole ? "whole" : "frame");
                    const QString png = QDir(folder).filePath(base + ".png");
                    cut->pixels().save(png);
                    Tesseract::init(code);
                    QElapsedTimer timer;
                    timer.start();
                    const QString ours =
                        Tesseract::recognizeStringFromImage(*cut, Tesseract::AutoLevel)
                            .value_or(QString());
                    const double seconds = timer.elapsed() / 1000.0;
                    const QString theirs = engineText(png, code);
                    const double cer[2] = {TestPages::characterErrorRate(scene.text, ours),
                                           TestPages::characterErrorRate(scene.text, theirs)};
                    const int garbage[2] = {garbageLines(scene.text, ours),
                                            garbageLines(scene.text, theirs)};
                    std::printf(
                        "%-12s %-4s %-10s %-6s %7.4f %7.4f %5d %5d %7.2f\n", qPrintable(name),
                        qPrintable(code),
                        qPrintable(QStringLiteral("%1x%2").arg(size.width()).arg(size.height())),
                        whole ? "whole" : "loose", cer[0], cer[1], garbage[0], garbage[1], seconds);
                    if (!keep.isEmpty()) {
                        QFile out(QDir(folder).filePath(base + ".txt"));
                        if (out.open(QIODevice::WriteOnly))
                            out.write(("ours:\n" + ours + "\nengine:\n" + theirs).toUtf8());
                    }
                    std::fflush(stdout);
                    Totals& totals = perKind[name];
                    for (int i = 0; i < 2; ++i) {
                        totals.cer[i] += cer[i];
                        totals.garbage[i] += garbage[i];
                    }
                    totals.seconds += seconds;
                    ++totals.count;
                }
            }
        }
    }
    Tesseract::terminate();
    std::printf("\n%-12s %6s %9s %11s %11s %13s %9s\n", "kind", "photos", "mean CER", "engine CER",
                "garbage", "engine garb.", "ours s");
    Totals all;
    for (const auto& [name, totals] : perKind) {
        std::printf("%-12s %6d %9.4f %11.4f %11d %13d %9.2f\n", qPrintable(name), totals.count,
                    totals.cer[0] / totals.count, totals.cer[1] / totals.count, totals.garbage[0],
                    totals.garbage[1], totals.seconds / totals.count);
        for (int i = 0; i < 2; ++i) {
            all.cer[i] += totals.cer[i];
            all.garbage[i] += totals.garbage[i];
        }
        all.count += totals.count;
        all.seconds += totals.seconds;
    }
    if (all.count > 0) {
        std::printf("%-12s %6d %9.4f %11.4f %11d %13d %9.2f\n", "all", all.count,
                    all.cer[0] / all.count, all.cer[1] / all.count, all.garbage[0], all.garbage[1],
                    all.seconds / all.count);
    }
    return 0;
}
