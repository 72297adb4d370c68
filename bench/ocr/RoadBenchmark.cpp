// The photo road without the window's waits, on a 4000 x 3000 JPEG of a printed page: decode,
// the crop screen's display copy, one quarter turn, the cut-out reduced to 1000 pixels, levels
// and binarization, recognition. Ends with each step's mean and the share of everything but
// recognition, against the target of at most 25 % of recognition's time.

#include "../support/SensorGrain.h"
#include "imaging/LevelledBinarization.h"
#include "image/ImageUtils.h"
#include "ocr/TesseractInterface.h"
#include "image/Image.h"
#include "image/JpegDecoder.h"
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
    TesseractStart(r.dataPath.constData());
    auto once = [&] {
        char* text =
            TessRecognize("spa", r.bitmap.data(), size.width(), size.height(), r.bytesPerLine);
        if (!text)
            state.SkipWithError("no text");
        TessFreeText(text);
    };
    once(); // the engine's start is not part of a road
    for (auto _ : state)
        once();
    TesseractEnd();
}
BENCHMARK(Recognition)->Apply(roadStep)->MinTime(1.0);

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
    return 0;
}
