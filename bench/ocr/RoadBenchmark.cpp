// The photo road without the window's waits, on a 4000 x 3000 JPEG of a printed page: decode,
// the crop screen's display copy, one quarter turn, the cut-out reduced to 1000 pixels, levels
// and binarization, recognition. Ends with each step's mean and the share of everything but
// recognition, against the target of at most 25 % of recognition's time.
//
// Then the same for a 3000 x 4000 photo of a long receipt, whose print is too small to read at
// 1000 pixels: what choosing the size to read at costs on the page (it stays at 1000 pixels) and
// on the receipt (read at 2000), and recognition at either size.

#include "../support/SensorGrain.h"
#include "PhotoScenes.h"
#include "image/Image.h"
#include "image/ImageUtils.h"
#include "image/JpegDecoder.h"
#include "imaging/LevelledBinarization.h"
#include "ocr/OcrEngine.h"
#include "ocr/TextSize.h"
#include "platform/Log.h"
#include "platform/Paths.h"

#include <QBuffer>
#include <QFile>
#include <QGuiApplication>
#include <QPainter>

#include <benchmark/benchmark.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <map>
#include <string>

namespace {

constexpr int kPhotoWidth = 4000;
constexpr int kPhotoHeight = 3000;
// The crop screen's photo area at scale factor 2.
const QSize kDisplayArea(640, 734);
constexpr unsigned kCutOutSide = 1000;

const char* const kLines[] = {
    "El tren de las ocho sale del andén tres.",
    "Los billetes se compran en la taquilla",
    "o en las máquinas de la entrada principal.",
    "Prohibido fumar en toda la estación.",
};

// As the camera screen reads a photo for the crop screen.
QSize readSize() {
    return ImageUtils::framingReadSize(kDisplayArea, kCutOutSide);
}

struct Road {
    QByteArray jpeg;
    std::shared_ptr<Image> photo;  // decoded for the screen, as stored: sideways
    std::shared_ptr<Image> turned; // upright
    QRectF framed;                 // the text block on the upright photo
    std::shared_ptr<Image> cutOut;
    std::vector<uint8_t> bitmap;
    int32_t bytesPerLine = 0;
    QByteArray dataPath;
};

// A page photographed sideways: paper with uneven light and grain, four lines of Spanish text
// in the middle, stored turned so that a quarter turn clockwise shows it upright.
QByteArray photographPage(QRectF* framed) {
    QImage upright(kPhotoHeight, kPhotoWidth, QImage::Format_RGB32);
    QPainter painter(&upright);
    QLinearGradient light(0, 0, upright.width(), upright.height());
    light.setColorAt(0, QColor(236, 230, 214));
    light.setColorAt(1, QColor(196, 188, 170));
    painter.fillRect(upright.rect(), light);
    painter.setRenderHint(QPainter::TextAntialiasing);
    QFont font(QStringLiteral("DejaVu Sans"));
    font.setPixelSize(96);
    painter.setFont(font);
    painter.setPen(QColor(40, 36, 34));
    const QRect block(250, 1700, 2500, 4 * 150);
    for (int line = 0; line < 4; ++line)
        painter.drawText(QRect(block.left(), block.top() + line * 150, block.width(), 150),
                         Qt::AlignLeft | Qt::AlignVCenter, QString::fromUtf8(kLines[line]));
    painter.end();
    addSensorGrain(upright, 7);
    *framed = QRectF(block.adjusted(-40, -40, 40, 40));
    const QImage stored = upright.transformed(QTransform().rotate(-90));
    QByteArray jpeg;
    QBuffer buffer(&jpeg);
    buffer.open(QIODevice::WriteOnly);
    stored.save(&buffer, "JPEG", 92);
    return jpeg;
}

Road& road() {
    static Road road = [] {
        Road r;
        r.jpeg = photographPage(&r.framed);
        r.photo = Image::previewFromData(r.jpeg, readSize());
        r.turned = ImageUtils::rotateImage(*r.photo, true);
        r.cutOut = ImageUtils::cropImage(*r.turned, r.framed, kCutOutSide, 0);
        const QImage rgbx = r.cutOut->pixels().convertToFormat(QImage::Format_RGBX8888);
        imaging::LevelledBinarization levelled(rgbx.constBits(), rgbx.width(), rgbx.height());
        uint8_t* bits = levelled.binarize(&r.bytesPerLine);
        r.bitmap.assign(bits, bits + size_t(r.bytesPerLine) * rgbx.height());
        std::free(bits);
        r.dataPath = QFile::encodeName(Paths::pathForResource("spa", QStringLiteral("unicharset")));
        if (r.dataPath.isEmpty()) {
            std::fprintf(stderr, "No OCR data: set TRALUCENT_RESOURCES to build/resources\n");
            std::exit(1);
        }
        return r;
    }();
    return road;
}

// Every step runs five times and the summary takes the fastest: on a machine shared with other
// work the slower runs also count waiting for a processor.
void roadStep(benchmark::internal::Benchmark* step) {
    step->Unit(benchmark::kMillisecond)
        ->MeasureProcessCPUTime()
        ->Repetitions(5)
        ->ReportAggregatesOnly(true)
        ->ComputeStatistics("min", [](const std::vector<double>& times) {
            return *std::min_element(times.begin(), times.end());
        });
}

// As the camera screen reads a photo for the crop screen: reduced while decoding.
void Decode(benchmark::State& state) {
    const Road& r = road();
    for (auto _ : state) {
        auto photo = Image::previewFromData(r.jpeg, readSize());
        benchmark::DoNotOptimize(photo);
    }
}
BENCHMARK(Decode)->Apply(roadStep);

// Not a step of the road: the whole photo at full size, for comparison.
void DecodeInFull(benchmark::State& state) {
    const Road& r = road();
    for (auto _ : state) {
        auto photo = Image::fromData(r.jpeg);
        benchmark::DoNotOptimize(photo);
    }
}
BENCHMARK(DecodeInFull)->Apply(roadStep);

// Not steps of the road: the decoder alone at each reduction. Every byte of the photo is read
// whatever the reduction, which sets the floor.
void DecodeReduced(benchmark::State& state) {
    const Road& r = road();
    for (auto _ : state) {
        QImage pixels = JpegDecoder::decode(r.jpeg, int(state.range(0)));
        benchmark::DoNotOptimize(pixels);
    }
}
BENCHMARK(DecodeReduced)->Arg(2)->Arg(4)->Arg(8)->Apply(roadStep);

// What the crop screen's image view shows: `photo` fitted into the photo area.
QImage displayCopy(const Image& photo) {
    const QSizeF shown = QSizeF(photo.size()).scaled(QSizeF(kDisplayArea), Qt::KeepAspectRatio);
    return photo.displayCopy(QSize(int(std::ceil(shown.width())), int(std::ceil(shown.height()))));
}

void DisplayCopy(benchmark::State& state) {
    const Road& r = road();
    for (auto _ : state) {
        QImage shown = displayCopy(*r.photo);
        benchmark::DoNotOptimize(shown);
    }
}
BENCHMARK(DisplayCopy)->Apply(roadStep);

// The turn and the turned photo's new display copy, as the crop screen shows it.
void QuarterTurn(benchmark::State& state) {
    const Road& r = road();
    for (auto _ : state) {
        auto turned = ImageUtils::rotateImage(*r.photo, true);
        QImage shown = displayCopy(*turned);
        benchmark::DoNotOptimize(shown);
    }
}
BENCHMARK(QuarterTurn)->Apply(roadStep);

void CutOut(benchmark::State& state) {
    const Road& r = road();
    for (auto _ : state) {
        auto cut = ImageUtils::cropImage(*r.turned, r.framed, kCutOutSide, 0);
        benchmark::DoNotOptimize(cut);
    }
}
BENCHMARK(CutOut)->Apply(roadStep);

void LevelsAndBinarization(benchmark::State& state) {
    const Road& r = road();
    const QImage rgbx = r.cutOut->pixels().convertToFormat(QImage::Format_RGBX8888);
    // The path recognition takes: the levels carried through the binarizer, the pixels only read.
    for (auto _ : state) {
        imaging::LevelledBinarization levelled(rgbx.constBits(), rgbx.width(), rgbx.height());
        int32_t bytesPerLine = 0;
        uint8_t* bits = levelled.binarize(&bytesPerLine);
        benchmark::DoNotOptimize(bits);
        std::free(bits);
    }
}
BENCHMARK(LevelsAndBinarization)->Apply(roadStep);

void Recognition(benchmark::State& state) {
    const Road& r = road();
    const QSize size = r.cutOut->size();
    TesseractEngine engine;
    engine.setDataPath(r.dataPath.constData());
    auto once = [&] {
        char* text =
            engine.recognize("spa", r.bitmap.data(), size.width(), size.height(), r.bytesPerLine);
        if (!text)
            state.SkipWithError("no text");
        TesseractEngine::freeText(text);
    };
    once(); // the engine's start is not part of a road
    for (auto _ : state)
        once();
}
BENCHMARK(Recognition)->Apply(roadStep)->MinTime(1.0);

// What choosing the size to read at adds on the page: its print is measured on the bitmap
// recognition reads anyway, and found large enough.
void PageInkHeight(benchmark::State& state) {
    const Road& r = road();
    const QSize size = r.cutOut->size();
    for (auto _ : state) {
        double height =
            TextSize::inkHeight(r.bitmap.data(), size.width(), size.height(), r.bytesPerLine);
        benchmark::DoNotOptimize(height);
    }
}
BENCHMARK(PageInkHeight)->Apply(roadStep);

// A long receipt photographed whole, read for the crop screen as the page is.
struct ReceiptRoad {
    QByteArray jpeg;
    std::shared_ptr<Image> photo;
    QRectF whole;
    std::shared_ptr<Image> cutOut;  // 1000 pixels long
    QSize readSize;                 // as the pipeline chooses
    std::vector<uint8_t> bitmap[2]; // of the cut-out, and of the cut-out read
    int32_t bytesPerLine[2] = {0, 0};
    QSize bitmapSize[2];
};

void binarize(const Image& image, std::vector<uint8_t>* bitmap, int32_t* bytesPerLine,
              QSize* size) {
    const QImage rgbx = image.pixels().convertToFormat(QImage::Format_RGBX8888);
    imaging::LevelledBinarization levelled(rgbx.constBits(), rgbx.width(), rgbx.height());
    uint8_t* bits = levelled.binarize(bytesPerLine);
    bitmap->assign(bits, bits + size_t(*bytesPerLine) * rgbx.height());
    std::free(bits);
    *size = rgbx.size();
}

ReceiptRoad& receiptRoad() {
    static ReceiptRoad road = [] {
        ReceiptRoad r;
        const PhotoScenes::Scene scene{
            PhotoScenes::Kind::LongReceipt, "spa",
            PhotoScenes::sampleText(PhotoScenes::Kind::LongReceipt, "spa"),
            QSize(kPhotoHeight, kPhotoWidth), 1};
        QBuffer buffer(&r.jpeg);
        buffer.open(QIODevice::WriteOnly);
        PhotoScenes::render(scene).save(&buffer, "JPEG", 92);
        r.photo = Image::previewFromData(r.jpeg, readSize());
        r.whole = QRectF(QPointF(), QSizeF(r.photo->size()));
        r.cutOut = ImageUtils::cropImage(*r.photo, r.whole, kCutOutSide, 0);
        r.readSize =
            OcrEngine::readingSize(*r.photo, r.whole, kCutOutSide, 0, OcrEngine::AutoLevel);
        binarize(*r.cutOut, &r.bitmap[0], &r.bytesPerLine[0], &r.bitmapSize[0]);
        const auto read = ImageUtils::cropImage(
            *r.photo, r.whole, unsigned(std::max(r.readSize.width(), r.readSize.height())), 0);
        binarize(*read, &r.bitmap[1], &r.bytesPerLine[1], &r.bitmapSize[1]);
        return r;
    }();
    return road;
}

void ReceiptDecode(benchmark::State& state) {
    const ReceiptRoad& r = receiptRoad();
    for (auto _ : state) {
        auto photo = Image::previewFromData(r.jpeg, readSize());
        benchmark::DoNotOptimize(photo);
    }
}
BENCHMARK(ReceiptDecode)->Apply(roadStep);

// The written road's steps before the engine: the cut-out, its levels and binarization.
void ReceiptCutOutAndBinarization(benchmark::State& state) {
    const ReceiptRoad& r = receiptRoad();
    for (auto _ : state) {
        auto cut = ImageUtils::cropImage(*r.photo, r.whole, kCutOutSide, 0);
        std::vector<uint8_t> bitmap;
        int32_t bytesPerLine = 0;
        QSize size;
        binarize(*cut, &bitmap, &bytesPerLine, &size);
        benchmark::DoNotOptimize(bitmap);
    }
}
BENCHMARK(ReceiptCutOutAndBinarization)->Apply(roadStep);

// The same, choosing the size: the print measured, the larger cut-out cut and binarized and its
// print measured.
void ReceiptReadingSize(benchmark::State& state) {
    const ReceiptRoad& r = receiptRoad();
    for (auto _ : state) {
        QSize size =
            OcrEngine::readingSize(*r.photo, r.whole, kCutOutSide, 0, OcrEngine::AutoLevel);
        benchmark::DoNotOptimize(size);
    }
}
BENCHMARK(ReceiptReadingSize)->Apply(roadStep);

// The engine on the receipt's 1000-pixel bitmap (0) and on the one the pipeline reads (1).
void ReceiptRecognition(benchmark::State& state) {
    const ReceiptRoad& r = receiptRoad();
    const int which = int(state.range(0));
    const QByteArray dataPath =
        QFile::encodeName(Paths::pathForResource("spa", QStringLiteral("unicharset")));
    TesseractEngine engine;
    engine.setDataPath(dataPath.constData());
    auto once = [&] {
        char* text = engine.recognize("spa", r.bitmap[which].data(), r.bitmapSize[which].width(),
                                      r.bitmapSize[which].height(), r.bytesPerLine[which]);
        TesseractEngine::freeText(text);
    };
    once();
    for (auto _ : state)
        once();
}
BENCHMARK(ReceiptRecognition)->Arg(0)->Arg(1)->Apply(roadStep)->MinTime(1.0);

// Keeps the seconds of every step's fastest run for the summary.
class SummaryReporter : public benchmark::ConsoleReporter {
public:
    void ReportRuns(const std::vector<Run>& runs) override {
        for (const Run& run : runs)
            if (run.iterations > 0 &&
                (run.run_type != Run::RT_Aggregate || run.aggregate_name == "min")) {
                const std::string name = run.run_name.function_name +
                                         (run.run_name.args.empty() ? "" : "/" + run.run_name.args);
                seconds[name] = run.real_accumulated_time / run.iterations;
                cpuSeconds[name] = run.cpu_accumulated_time / run.iterations;
            }
        ConsoleReporter::ReportRuns(runs);
    }
    std::map<std::string, double> seconds;
    std::map<std::string, double> cpuSeconds; // of every thread of the process
};

} // namespace

int main(int argc, char** argv) {
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QGuiApplication application(argc, argv); // drawing the page's text needs one
    Log::setHandler([](std::string_view) {});
    benchmark::Initialize(&argc, argv);
    SummaryReporter reporter;
    benchmark::RunSpecifiedBenchmarks(&reporter);

    const char* steps[] = {"Decode", "DisplayCopy", "QuarterTurn", "CutOut",
                           "LevelsAndBinarization"};
    // Milliseconds of the wall clock or of processor time (every thread), -1 when not run.
    const auto ms = [&](const std::map<std::string, double>& table, const std::string& name) {
        const auto found = table.find(name);
        return found == table.end() ? -1.0 : found->second * 1000.0;
    };
    const auto wall = [&](const std::string& name) { return ms(reporter.seconds, name); };
    const auto cpu = [&](const std::string& name) { return ms(reporter.cpuSeconds, name); };
    std::printf("\nThe road of a %d x %d photo (JPEG %.1f MB, read at 1/%d for a %d x %d photo "
                "area), cut-out %d x %d:\n",
                kPhotoWidth, kPhotoHeight, road().jpeg.size() / 1e6, road().photo->reduction(),
                kDisplayArea.width(), kDisplayArea.height(), road().cutOut->size().width(),
                road().cutOut->size().height());
    // On a busy machine the wall clock also counts waiting for a processor; the processor time
    // of every thread counts the work alone.
    std::printf("  %-22s %9s %12s\n", "", "wall (ms)", "processor");
    double restWall = 0;
    double restCpu = 0;
    bool complete = wall("Recognition") > 0;
    for (const char* step : steps) {
        if (wall(step) < 0) {
            complete = false;
            continue;
        }
        restWall += wall(step);
        restCpu += cpu(step);
        std::printf("  %-22s %9.1f %12.1f\n", step, wall(step), cpu(step));
    }
    if (wall("Recognition") > 0)
        std::printf("  %-22s %9.1f %12.1f\n", "Recognition", wall("Recognition"),
                    cpu("Recognition"));
    if (wall("DecodeInFull") > 0)
        std::printf("  (a full-size decode instead would take %.1f ms)\n", wall("DecodeInFull"));
    if (wall("DecodeReduced/8") > 0)
        std::printf("  (the decoder alone: %.1f ms at 1/2, %.1f at 1/4, %.1f at 1/8)\n",
                    wall("DecodeReduced/2"), wall("DecodeReduced/4"), wall("DecodeReduced/8"));
    if (complete) {
        const double shareWall = 100.0 * restWall / wall("Recognition");
        const double shareCpu = 100.0 * restCpu / cpu("Recognition");
        std::printf("  everything but recognition: %.1f ms = %.1f %% of recognition's time "
                    "(processor: %.1f ms = %.1f %%; target at most 25 %%): %s\n",
                    restWall, shareWall, restCpu, shareCpu,
                    std::max(shareWall, shareCpu) <= 25.0 ? "met" : "missed");
    }
    if (wall("PageInkHeight") > 0 && wall("Recognition") > 0) {
        std::printf("  choosing the size to read at: the page stays at %d x %d; measuring its "
                    "print adds %.2f ms (processor %.2f ms) = %.2f %% of recognition's time\n",
                    road().cutOut->size().width(), road().cutOut->size().height(),
                    wall("PageInkHeight"), cpu("PageInkHeight"),
                    100.0 * cpu("PageInkHeight") / cpu("Recognition"));
    }
    if (wall("ReceiptReadingSize") > 0) {
        const ReceiptRoad& r = receiptRoad();
        std::printf("\nThe road of a %d x %d photo of a long receipt (read at 1/%d), cut-out %d x "
                    "%d, read at %d x %d:\n",
                    r.photo->size().width(), r.photo->size().height(), r.photo->reduction(),
                    r.cutOut->size().width(), r.cutOut->size().height(), r.readSize.width(),
                    r.readSize.height());
        std::printf("  %-34s %9s %12s\n", "", "wall (ms)", "processor");
        for (const char* step :
             {"ReceiptDecode", "ReceiptCutOutAndBinarization", "ReceiptReadingSize",
              "ReceiptRecognition/0", "ReceiptRecognition/1"})
            if (wall(step) > 0)
                std::printf("  %-34s %9.1f %12.1f\n", step, wall(step), cpu(step));
        if (wall("ReceiptRecognition/1") > 0 && wall("ReceiptCutOutAndBinarization") > 0) {
            const double before = cpu("ReceiptCutOutAndBinarization") + cpu("ReceiptRecognition/0");
            const double after = cpu("ReceiptReadingSize") + cpu("ReceiptRecognition/1");
            std::printf("  cut-out to text, processor: %.1f ms at 1000 pixels, %.1f ms as chosen "
                        "(x %.2f)\n",
                        before, after, after / before);
        }
    }
    return 0;
}
