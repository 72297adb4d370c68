// From Done to text: our reading of a selection (cut-out, levels, binarization, the engine reading
// our bitmap, clean-up) against the engine's own reading of the
// same grey cut-out (its own thresholding and layout, one block), on a drawn lifelike page and a
// faint thermal receipt. Ends with the ratio of the two, against the target of at most 1.1.

#include "LifelikePhotos.h"
#include "TestPages.h"
#include "image/Image.h"
#include "image/ImageUtils.h"
#include "ocr/OcrEngine.h"
#include "ocr/TesseractInterface.h"
#include "platform/Log.h"
#include "platform/Paths.h"

#include <QFile>

#include <benchmark/benchmark.h>

#include <cstdio>
#include <map>
#include <memory>
#include <string>

namespace {

constexpr unsigned kCutOutSide = 1000;

struct Selection {
    std::shared_ptr<const Image> photo;
    QRectF frame;
    QString code;
};

const Selection& selection(int which) {
    static std::map<int, Selection> selections;
    auto found = selections.find(which);
    if (found != selections.end())
        return found->second;
    TestPages::ensureGuiApplication();
    const auto kind =
        which == 0 ? LifelikePhotos::Kind::PhoneShadow : LifelikePhotos::Kind::Thermal;
    const LifelikePhotos::Photo drawn = LifelikePhotos::render(kind, QStringLiteral("eng"));
    return selections[which] = {std::make_shared<const Image>(drawn.image), QRectF(drawn.frame),
                                QStringLiteral("eng")};
}

void Ours(benchmark::State& state) {
    const Selection& s = selection(int(state.range(0)));
    OcrEngine engine;
    engine.setLanguage(s.code);
    // The engine starts once per language; a reading after that is what a person waits for.
    engine.recognizeSelection(s.photo, s.frame, kCutOutSide, 0, OcrEngine::AutoLevel);
    for (auto _ : state) {
        const OcrEngine::Reading reading =
            engine.recognizeSelection(s.photo, s.frame, kCutOutSide, 0, OcrEngine::AutoLevel);
        benchmark::DoNotOptimize(reading.text);
    }
}
BENCHMARK(Ours)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond)->MinTime(2.0);

void EngineOwn(benchmark::State& state) {
    const Selection& s = selection(int(state.range(0)));
    const auto cut = ImageUtils::cropImage(*s.photo, s.frame, kCutOutSide, 0);
    const QImage grey = cut->upright().convertToFormat(QImage::Format_Grayscale8);
    TesseractEngine engine;
    engine.setDataPath(
        QFile::encodeName(Paths::pathForResource(s.code, QStringLiteral("unicharset")))
            .constData());
    const auto read = [&] {
        char* text = engine.recognize("eng", nullptr, grey.width(), grey.height(), 0,
                                      grey.constBits(), int32_t(grey.bytesPerLine()));
        TesseractEngine::freeText(text);
    };
    read();
    for (auto _ : state)
        read();
}
BENCHMARK(EngineOwn)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond)->MinTime(2.0);

// Prints, after the runs, how much longer our reading takes than the engine's own, by processor
// time (the machine may be shared) and by wall time.
class RatioReporter : public benchmark::ConsoleReporter {
public:
    void ReportRuns(const std::vector<Run>& runs) override {
        for (const Run& run : runs) {
            // "Ours/0/min_time:2.000" is kept as "Ours/0".
            const std::string name = run.benchmark_name();
            const size_t second = name.find('/', name.find('/') + 1);
            m_times[name.substr(0, second)] = {run.GetAdjustedCPUTime(), run.GetAdjustedRealTime()};
        }
        ConsoleReporter::ReportRuns(runs);
    }
    void Finalize() override {
        ConsoleReporter::Finalize();
        for (const char* which : {"0", "1"}) {
            const auto ours = m_times[std::string("Ours/") + which];
            const auto own = m_times[std::string("EngineOwn/") + which];
            if (ours.first > 0 && own.first > 0) {
                std::printf("%s: ours %.0f ms, the engine's own %.0f ms of processor time: %.2f "
                            "times (wall %.2f; target at most 1.1)\n",
                            *which == '0' ? "page" : "receipt", ours.first, own.first,
                            ours.first / own.first, ours.second / own.second);
            }
        }
    }

private:
    std::map<std::string, std::pair<double, double>> m_times;
};

} // namespace

int main(int argc, char** argv) {
    Log::setHandler([](std::string_view) {});
    // Both on one thread, as the window's recognitions run.
    TesseractEngine::setThreadsEnabled(false);
    benchmark::Initialize(&argc, argv);
    RatioReporter reporter;
    benchmark::RunSpecifiedBenchmarks(&reporter);
    benchmark::Shutdown();
    return 0;
}
