// Character error rate per test page: our pipeline (auto-level, Chow-Kaneko, engine, clean-up)
// against the `tesseract` program given the same upright 1000-pixel crop, which thresholds it
// itself. Run from the build tree: bench/ocr/ocr_quality_report [FOLDER for the crops].

#include "TestPages.h"
#include "image/ImageUtils.h"
#include "imaging/ImageRoutines.h"
#include "ocr/OcrEngine.h"
#include "ocr/TextCleanup.h"
#include "platform/Log.h"

#include <QDir>
#include <QFile>
#include <QProcess>
#include <QTemporaryDir>

#include <cstdio>
#include <cstdlib>

namespace {

// What our pre-processing hands the engine, for looking at.
void savePortableBitmap(const Image& image, const QString& path) {
    // Converts into an image of its own, so the levelling below leaves the caller's crop, which is
    // still to be recognized, as it was.
    QImage rgbx = image.upright().convertToFormat(QImage::Format_RGBX8888);
    ChannelLevels levels{};
    AutoLevelImage(rgbx.bits(), rgbx.width(), rgbx.height(), &levels);
    int32_t bytesPerLine = 0;
    uint8_t* bits = BinarizeImageChowKaneko(rgbx.constBits(), rgbx.width(), rgbx.height(),
                                            &bytesPerLine, &levels);
    QFile file(path);
    // If the file cannot be opened the bitmap is skipped without a message, and the report goes
    // on.
    if (file.open(QIODevice::WriteOnly)) {
        file.write(QStringLiteral("P4\n%1 %2\n").arg(rgbx.width()).arg(rgbx.height()).toLatin1());
        // PBM marks ink with 1: the inverse of the bilevel bitmap.
        for (int y = 0; y < rgbx.height(); ++y) {
            // PBM rows are packed to whole bytes, 125 for 1000 pixels and 126 for 1001, whereas
            // the bitmap's rows lie bytesPerLine apart. Copying row by row drops any bytes beyond
            // the packed width.
            QByteArray row(reinterpret_cast<const char*>(bits) + y * bytesPerLine,
                           (rgbx.width() + 7) / 8);
            // Unused bits at the end of the last byte are flipped too, which does no harm as PBM
            // readers ignore them.
            for (char& byte : row)
                byte = static_cast<char>(~byte);
            file.write(row);
        }
    }
    std::free(bits);
}

} // namespace

int main(int argc, char** argv) {
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    TestPages::ensureGuiApplication();
    Log::setHandler([](std::string_view) {});
    // Deleted with its contents when main returns, so the crops outlast the run only if a folder
    // is given.
    QTemporaryDir temporary;
    const QString folder = argc > 1 ? QString::fromLocal8Bit(argv[1]) : temporary.path();
    QDir().mkpath(folder);
    std::printf("Framed text, cut to 1000 pixels (and, last column, the whole page):\n");
    std::printf("%-14s %-4s %-46s %6s %10s %16s %12s\n", "page", "code", "degradation", "ours",
                "tesseract", "tesseract+clean", "ours (page)");
    OcrEngine ocr;
    for (const TestPages::Page& page : TestPages::pages()) {
        const auto photo = Image::fromData(TestPages::jpegFile(page));
        // Two cuts of the same photo: the framed text, read by both sides, and the whole page,
        // read only by ours for the last column.
        const auto cut = ImageUtils::cropImage(*photo, TestPages::framedRect(page), 1000, 0);
        const auto wholePage =
            ImageUtils::cropImage(*photo, QRectF(QPointF(), QSizeF(photo->size())), 1000, 0);
        const QString cropPath = QDir(folder).filePath(page.name + QStringLiteral("-crop.png"));
        // Must be saved before the program is started below, since it reads its input from this
        // file. PNG is lossless, so it gets the same pixels as our engine.
        cut->pixels().save(cropPath);

        savePortableBitmap(*cut, QDir(folder).filePath(page.name + QStringLiteral("-ours.pbm")));

        // One engine serves all pages, so the language has to be set again before each page is
        // read.
        ocr.setLanguage(page.ocrCode);
        // A reading without text becomes an empty string, so the page still gets its row and is
        // scored against the full text.
        const QString ours = ocr.recognizeImage(*cut, 1).value_or(QString());
        const QString oursWhole = ocr.recognizeImage(*wholePage, 1).value_or(QString());

        QProcess engine;
        QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
        // Holds the program to one OpenMP thread. The variable is added to the inherited
        // environment, so that the program can still be found through PATH.
        environment.insert(QStringLiteral("OMP_THREAD_LIMIT"), QStringLiteral("1"));
        engine.setProcessEnvironment(environment);
        engine.start(QStringLiteral("tesseract"),
                     {cropPath, QStringLiteral("stdout"), QStringLiteral("-l"), page.ocrCode,
                      QStringLiteral("--tessdata-dir"), QStringLiteral(TESSDATA_DIR)});
        // Waits up to two minutes. The result is not checked: if the program is not installed, the
        // output is empty and is scored like any other reading.
        engine.waitForFinished(120000);
        const QString theirs = QString::fromUtf8(engine.readAllStandardOutput());

        // The program's text is scored twice, raw and after our clean-up, which separates what the
        // clean-up gains from what the recognition itself gains.
        std::printf("%-14s %-4s %-46s %6.4f %10.4f %16.4f %12.4f\n", qPrintable(page.name),
                    qPrintable(page.ocrCode), qPrintable(page.degradation),
                    TestPages::characterErrorRate(page.text, ours),
                    TestPages::characterErrorRate(page.text, theirs),
                    TestPages::characterErrorRate(page.text,
                                                  TextCleanup::postProcess(theirs, page.ocrCode)),
                    TestPages::characterErrorRate(page.text, oursWhole));
    }
    ocr.end();
    return 0;
}
