// Where the time of one photo-to-text recognition goes, on one 1000 x 750 crop of a test page:
// auto-level + Chow-Kaneko binarization, the engine's recognition (with one thread and with the
// engine's default OpenMP threads), and a first recognition that pays the engine's
// initialisation. Ends with a summary: the pre-processing share, the initialisation cost and the
// thread comparison.

#include "TestPages.h"
#include "image/ImageUtils.h"
#include "imaging/ImageRoutines.h"
#include "ocr/TesseractInterface.h"
#include "platform/Log.h"
#include "platform/Paths.h"

#include <QFile>

#include <benchmark/benchmark.h>

#include <cstdio>
#include <cstdlib>
#include <map>
#include <string>
#include <vector>

namespace {

// Input shared by the benchmarks: they read it through one const reference, so each has to copy
// the pixels before changing them.
struct Crop {
    // Kept unlevelled, so that Preprocess can start from the same pixels in every iteration.
    QImage rgbx; // 1000 x 750
    std::vector<uint8_t> bitmap;
    int32_t bytesPerLine = 0;
    QByteArray dataPath;
};

// Built on the first call and kept for the life of the process. The benchmarks call it ahead of
// their timing loops, so the decoding and cropping stay out of the measured times.
const Crop& crop() {
    static const Crop crop = [] {
        Crop result;
        TestPages::ensureGuiApplication();
        const TestPages::Page page = TestPages::pages().front();
        const auto photo = Image::fromData(TestPages::jpegFile(page));
        const auto cut =
            ImageUtils::cropImage(*photo, QRectF(QPointF(), QSizeF(photo->size())), 1000, 0);
        result.rgbx = cut->pixels().convertToFormat(QImage::Format_RGBX8888);
        // Levelling rewrites the pixels in place, hence the copy. The levels it fills in are then
        // handed to the binarization, so the two calls must stay in this order.
        QImage levelled = result.rgbx.copy();
        ChannelLevels levels{};
        AutoLevelImage(levelled.bits(), levelled.width(), levelled.height(), &levels);
        uint8_t* bits = BinarizeImageChowKaneko(levelled.constBits(), levelled.width(),
                                                levelled.height(), &result.bytesPerLine, &levels);
        // The stride comes from the routine, so the size is computed from it and not from the
        // width: a stride of 125 bytes over 750 rows would give 93,750 bytes. Once copied, the
        // malloc'd buffer can go.
        result.bitmap.assign(bits, bits + size_t(result.bytesPerLine) * levelled.height());
        std::free(bits);
        result.dataPath =
            QFile::encodeName(Paths::pathForResource(page.ocrCode, QStringLiteral("unicharset")));
        if (result.dataPath.isEmpty()) {
            std::fprintf(stderr, "No OCR data: set TRALUCENT_RESOURCES to build/resources\n");
            std::exit(1);
        }
        return result;
    }();
    return crop;
}

// The language is fixed to "eng" here, while the data path was looked up with the first test
// page's code, so a change to that page has to keep the two in step. An error set here makes the
// benchmark's loop stop, but the call itself still runs on to the release of the text.
void recognizeOnce(TesseractEngine& engine, const Crop& c, benchmark::State& state) {
    char* text =
        engine.recognize("eng", c.bitmap.data(), c.rgbx.width(), c.rgbx.height(), c.bytesPerLine);
    if (!text)
        state.SkipWithError("no text");
    TesseractEngine::freeText(text);
}

void Preprocess(benchmark::State& state) {
    const Crop& c = crop();
    for (auto _ : state) {
        // A fresh copy is 3,000,000 bytes at 1000 x 750 and is no part of the pre-processing, so
        // the clock is stopped for it.
        state.PauseTiming();
        QImage work = c.rgbx.copy();
        state.ResumeTiming();
        ChannelLevels levels{};
        AutoLevelImage(work.bits(), work.width(), work.height(), &levels);
        int32_t bytesPerLine = 0;
        uint8_t* bits = BinarizeImageChowKaneko(work.constBits(), work.width(), work.height(),
                                                &bytesPerLine, &levels);
        benchmark::DoNotOptimize(bits);
        std::free(bits);
    }
}
BENCHMARK(Preprocess)->Unit(benchmark::kMillisecond);

// Argument: 1 lets the engine use its default OpenMP threads, 0 keeps it on one thread.
void Recognize(benchmark::State& state) {
    const Crop& c = crop();
    // A static switch that outlives this benchmark, which is why each recognition benchmark sets
    // it for itself before creating its engine.
    TesseractEngine::setThreadsEnabled(state.range(0) != 0);
    TesseractEngine engine;
    engine.setDataPath(c.dataPath.constData());
    recognizeOnce(engine, c, state); // initialises the engine
    for (auto _ : state)
        recognizeOnce(engine, c, state);
}
// The arguments become part of the names, "Recognize/0" and "Recognize/1", which main looks up.
BENCHMARK(Recognize)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond)->MinTime(2.0);

void FirstRecognition(benchmark::State& state) {
    const Crop& c = crop();
    TesseractEngine::setThreadsEnabled(false);
    for (auto _ : state) {
        // A new engine in each iteration puts its construction, initialisation and destruction
        // inside the measured time.
        TesseractEngine engine;
        engine.setDataPath(c.dataPath.constData());
        recognizeOnce(engine, c, state);
    }
}
BENCHMARK(FirstRecognition)->Unit(benchmark::kMillisecond)->MinTime(2.0);

// Keeps the mean wall-clock seconds of every run for the summary.
class SummaryReporter : public benchmark::ConsoleReporter {
public:
    void ReportRuns(const std::vector<Run>& runs) override {
        for (const Run& run : runs) {
            // Leaves out runs without iterations, which would divide by zero below; main then
            // finds no entry for them.
            if (run.iterations <= 0)
                continue;
            std::string name = run.run_name.function_name;
            if (!run.run_name.args.empty())
                name += "/" + run.run_name.args;
            // The accumulated time covers all iterations: 2.4 s over 12 of them gives 0.2 s. A
            // later run of the same name replaces the earlier value.
            seconds[name] = run.real_accumulated_time / run.iterations;
        }
        ConsoleReporter::ReportRuns(runs);
    }
    std::map<std::string, double> seconds;
};

} // namespace

int main(int argc, char** argv) {
    // Has to come before the first crop(), which creates the GUI application that reads this
    // variable.
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    Log::setHandler([](std::string_view) {});
    benchmark::Initialize(&argc, argv);
    SummaryReporter reporter;
    benchmark::RunSpecifiedBenchmarks(&reporter);
    const auto value = [&](const char* name) {
        const auto found = reporter.seconds.find(name);
        // Converts to milliseconds; -1 stands for a benchmark that did not run, for instance
        // because a filter on the command line left it out, and the checks below then drop its
        // line.
        return found == reporter.seconds.end() ? -1.0 : found->second * 1000.0;
    };
    const double pre = value("Preprocess");
    const double single = value("Recognize/0");
    const double threaded = value("Recognize/1");
    const double first = value("FirstRecognition");
    std::printf("\nOn a %d x %d crop:\n", crop().rgbx.width(), crop().rgbx.height());
    if (pre >= 0 && single > 0)
        std::printf("  pre-processing %.1f ms, recognition %.0f ms: pre-processing is %.2f %% of "
                    "photo to text\n",
                    pre, single, 100.0 * pre / (pre + single));
    // The difference is meaningful because both figures are taken on one thread: 300 ms against
    // 200 ms would give 100 ms of initialisation.
    if (first > 0 && single > 0)
        std::printf("  first recognition %.0f ms: the engine's initialisation costs %.0f ms\n",
                    first, first - single);
    // A ratio below 1 means the default threads are faster.
    if (threaded > 0 && single > 0)
        std::printf("  engine threads: default %.0f ms, one thread %.0f ms (default is %.2f x)\n",
                    threaded, single, threaded / single);
    return 0;
}
