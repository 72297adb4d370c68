// Peak resident memory of the photo road in the window, offscreen: a 4000 x 3000 JPEG picked on
// the albums tab, shown on the crop screen, turned a quarter turn, framed and recognized, up to
// the correction screen. The peak is reset once the window is up, so the figures are the road's
// own; each phase prints the resident and peak memory and how many decoded photos (48 MB each)
// the peak above the start stands for.

#include "../support/SensorGrain.h"
#include "app/MainWindow.h"
#include "image/Image.h"
#include "model/Settings.h"
#include "ocr/OcrEngine.h"
#include "ocr/Recognizer.h"
#include "platform/Log.h"
#include "session/Session.h"
#include "ui/capture/CaptureScreen.h"
#include "ui/capture/CorrectionScreen.h"
#include "ui/capture/CropHandleView.h"
#include "ui/capture/CropMaskView.h"
#include "ui/capture/CropScreen.h"
#include "ui/kit/NavigationController.h"

#include <QApplication>
#include <QFile>
#include <QPainter>
#include <QTemporaryDir>
#include <QTest>

#include <cstdio>

namespace {

constexpr int kWidth = 4000;
constexpr int kHeight = 3000;
constexpr double kPhotoMegabytes = kWidth * kHeight * 4 / 1048576.0;

// "VmRSS" or "VmHWM" of this process, in megabytes.
double statusMegabytes(const char* key) {
    QFile status(QStringLiteral("/proc/self/status"));
    if (!status.open(QIODevice::ReadOnly))
        return -1;
    for (const QByteArray& line : status.readAll().split('\n'))
        if (line.startsWith(key))
            return line.mid(int(qstrlen(key)) + 1).trimmed().split(' ').value(0).toDouble() /
                   1024.0;
    return -1;
}

void resetPeak() {
    QFile clear(QStringLiteral("/proc/self/clear_refs"));
    if (clear.open(QIODevice::WriteOnly))
        clear.write("5");
}

double s_start = 0;

void report(const char* phase) {
    const double peak = statusMegabytes("VmHWM");
    std::printf("  %-34s resident %6.1f MB, peak %6.1f MB (+%6.1f MB = %.2f decoded photos)\n",
                phase, statusMegabytes("VmRSS"), peak, peak - s_start,
                (peak - s_start) / kPhotoMegabytes);
}

QString writePhoto(const QString& folder) {
    QImage upright(kHeight, kWidth, QImage::Format_RGB32);
    upright.fill(QColor(232, 226, 210));
    QPainter painter(&upright);
    QFont font(QStringLiteral("DejaVu Sans"));
    font.setPixelSize(110);
    painter.setFont(font);
    painter.setPen(QColor(40, 36, 34));
    painter.drawText(QRect(200, 1800, 2600, 200), Qt::AlignCenter,
                     QStringLiteral("La casa es muy grande."));
    painter.end();
    addSensorGrain(upright, 3);
    const QString path = folder + QStringLiteral("/photo.jpg");
    upright.transformed(QTransform().rotate(-90)).save(path, "JPEG", 92);
    return path;
}

} // namespace

int main(int argc, char** argv) {
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication application(argc, argv);
    QTemporaryDir documents;
    qputenv("TRALUCENT_DOCUMENTS", documents.path().toUtf8());
    Log::setHandler([](std::string_view) {});
    const QString photo = writePhoto(documents.path());

    Session session;
    MainWindow window(session);
    window.show();
    QTest::qWaitForWindowExposed(&window);
    session.settings().setSourceLanguageId(QStringLiteral("es"));
    window.tabBarController()->setSelectedScreen(window.albumsNavigationController());
    QTest::qWait(200);
    // The engine with its Spanish data and its working memory for a cut-out is loaded once per
    // run, whatever the photo: it is counted apart.
    const double beforeEngine = statusMegabytes("VmRSS");
    QImage word(1000, 220, QImage::Format_RGB32);
    word.fill(Qt::white);
    QPainter wordPainter(&word);
    wordPainter.setFont(QFont(QStringLiteral("DejaVu Sans"), 40));
    wordPainter.drawText(word.rect(), Qt::AlignCenter, QStringLiteral("La casa es muy grande."));
    wordPainter.end();
    // Loaded in the engine the window's recognizer reads with, on its worker.
    session.recognizer().run<int>(
        &window,
        [&word](OcrEngine& engine) {
            engine.setLanguage(QStringLiteral("spa"));
            engine.recognizeImage(Image(word), OcrEngine::AutoLevel);
            return 0;
        },
        [](int) {});
    session.recognizer().waitForDone();
    const double engine = statusMegabytes("VmRSS") - beforeEngine;
    resetPeak();
    s_start = statusMegabytes("VmRSS");
    std::printf("The OCR engine with its Spanish data, loaded beforehand: %.1f MB\n", engine);
    std::printf("Photo road of a %d x %d JPEG (%.1f MB decoded):\n", kWidth, kHeight,
                kPhotoMegabytes);
    report("window up");

    NavigationController* stack = window.albumsNavigationController();
    window.albumsScreen()->takePhotoFromFile(photo);
    // The photo is read off the window's thread: the crop screen comes when it is.
    const bool read =
        QTest::qWaitFor([&] { return qobject_cast<CropScreen*>(stack->topScreen()); }, 30000);
    auto* crop = qobject_cast<CropScreen*>(stack->topScreen());
    if (!read || !crop) {
        std::fprintf(stderr, "no crop screen\n");
        return 1;
    }
    QTest::qWait(500);
    report("crop screen shown");
    crop->userDidRotateCanvas(true);
    QTest::qWaitFor([&] { return !crop->isBusy(); }, 30000);
    QTest::qWait(200);
    report("after a quarter turn");
    crop->doneButtonPressed();
    const bool recognized =
        QTest::qWaitFor([&] { return qobject_cast<CorrectionScreen*>(stack->topScreen()); }, 60000);
    QTest::qWait(200);
    report(recognized ? "correction screen shown" : "recognition did not finish");
    return recognized ? 0 : 1;
}
