// Character error rate per test page: our pipeline (auto-level, Chow-Kaneko, engine, clean-up)
// against the `tesseract` program given the same upright 1000-pixel crop, which thresholds it
// itself. Run from the build tree: bench/ocr/ocr_quality_report [FOLDER for the crops].

#include "TestPages.h"
#include "ocr/ImageUtils.h"
#include "ocr/Tesseract.h"
#include "platform/Log.h"

#include <QDir>
#include <QProcess>
#include <QTemporaryDir>

#include <cstdio>

int main(int argc, char** argv) {
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    TestPages::ensureGuiApplication();
    Log::setHandler([](std::string_view) {});
    QTemporaryDir temporary;
    const QString folder = argc > 1 ? QString::fromLocal8Bit(argv[1]) : temporary.path();
    QDir().mkpath(folder);
    std::printf("%-14s %-4s %-38s %8s %10s %14s\n", "page", "code", "degradation", "ours",
                "tesseract", "tesseract+clean");
    for (const TestPages::Page& page : TestPages::pages()) {
        const auto photo = Image::fromData(TestPages::jpegFile(page));
        const auto cut =
            ImageUtils::cropImage(*photo, QRectF(QPointF(), QSizeF(photo->size())), 1000, 0);
        const QString cropPath = QDir(folder).filePath(page.name + QStringLiteral("-crop.png"));
        cut->pixels().save(cropPath);

        Tesseract::init(page.ocrCode);
        const QString ours = Tesseract::recognizeStringFromImage(*cut, 1).value_or(QString());

        QProcess engine;
        QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
        environment.insert(QStringLiteral("OMP_THREAD_LIMIT"), QStringLiteral("1"));
        engine.setProcessEnvironment(environment);
        engine.start(QStringLiteral("tesseract"),
                     {cropPath, QStringLiteral("stdout"), QStringLiteral("-l"), page.ocrCode,
                      QStringLiteral("--tessdata-dir"), QStringLiteral(TESSDATA_DIR)});
        engine.waitForFinished(120000);
        const QString theirs = QString::fromUtf8(engine.readAllStandardOutput());

        std::printf("%-14s %-4s %-38s %8.4f %10.4f %14.4f\n", qPrintable(page.name),
                    qPrintable(page.ocrCode), qPrintable(page.degradation),
                    TestPages::characterErrorRate(page.text, ours),
                    TestPages::characterErrorRate(page.text, theirs),
                    TestPages::characterErrorRate(
                        page.text, Tesseract::postProcessString(theirs, page.ocrCode)));
    }
    Tesseract::terminate();
    return 0;
}
