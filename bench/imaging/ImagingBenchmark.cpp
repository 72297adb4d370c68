// Speed of the image routines, and a fair comparison with Leptonica: each round times Leptonica's
// adaptive Otsu (grey conversion plus an 8 x 6 tile grid) and ours on the same pixels back to
// back, alternating which goes first, in processor time. The ratios of the rounds give the
// median and the range, so a disturbed run of one side moves one ratio, not the figure.

#include "BenchInputs.h"
#include "MemoryFloor.h"

#include "imaging/ImageRoutines.h"
#include "imaging/LevelledBinarization.h"

#include <QGuiApplication>

#include <benchmark/benchmark.h>
#include <leptonica/allheaders.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <functional>
#include <memory>
#include <string>
#include <vector>

namespace {

using bench::Input;
using bench::Size;

// Both sizes are 4:3, and the second has nine times the pixels of the first (6,750,000 against
// 750,000), which shows how a routine scales once the picture is larger.
constexpr Size kSizes[] = {{1000, 750}, {3000, 2250}};
constexpr Input kInputs[] = {Input::SyntheticPhoto, Input::LitPage};

struct PixDeleter {
    // pixDestroy wants the address of the pointer and sets it to null; here that is the
    // parameter's own copy, which is enough because unique_ptr has already given the picture up.
    void operator()(PIX* pix) const { pixDestroy(&pix); }
};
using PixPointer = std::unique_ptr<PIX, PixDeleter>;

// The same pixels as a Leptonica 32-bit image.
PixPointer leptonicaPicture(const std::vector<uint8_t>& pixels, const Size& size) {
    PixPointer pix(pixCreate(size.width, size.height, 32));
    l_uint32* data = pixGetData(pix.get());
    // The stride counts 32-bit words, not bytes, so it can be added straight to an index into
    // data.
    const l_int32 wordsPerLine = pixGetWpl(pix.get());
    for (int32_t y = 0; y < size.height; ++y) {
        for (int32_t x = 0; x < size.width; ++x) {
            const uint8_t* p = &pixels[(size_t(y) * size_t(size.width) + size_t(x)) * 4];
            l_uint32 word = 0;
            // Packs the three colours into one word in Leptonica's own channel order, so the RGBX
            // bytes cannot simply be copied over. The filler byte is left out.
            composeRGBPixel(p[0], p[1], p[2], &word);
            data[size_t(y) * size_t(wordsPerLine) + size_t(x)] = word;
        }
    }
    return pix;
}

void leptonicaAdaptiveOtsu(PIX* colour, const Size& size) {
    // Three zero weights select Leptonica's default grey weights. The conversion is part of the
    // timed work, since our routines start from colour as well.
    PIX* grey = pixConvertRGBToGray(colour, 0.0f, 0.0f, 0.0f);
    PIX* binary = nullptr;
    // The arguments are tile sizes in pixels: 1000 x 750 gives tiles of 125 x 125, and 3000 x 2250
    // tiles of 375 x 375. The zeros switch off the smoothing of thresholds between tiles and leave
    // plain Otsu; the null pointer declines the threshold picture.
    pixOtsuAdaptiveThreshold(grey, size.width / 8, size.height / 6, 0, 0, 0.0f, nullptr, &binary);
    benchmark::DoNotOptimize(binary);
    pixDestroy(&binary);
    pixDestroy(&grey);
}

// What recognition runs before the engine: the level stretch, then the adaptive binarizer.
void levelAndBinarize(uint8_t* rgbx, const Size& size) {
    // The constructor also accepts const pixels, as levelledSteps shows, so no stretched picture
    // is written back to the buffer.
    imaging::LevelledBinarization levelled(rgbx, size.width, size.height);
    int32_t bytesPerLine = 0;
    uint8_t* bitmap = levelled.binarize(&bytesPerLine);
    benchmark::DoNotOptimize(bitmap);
    // The binarizers hand over a bitmap that the caller owns and must release with free, not
    // delete.
    std::free(bitmap);
}

// The same in two steps, the stretched pixels written back in between.
void levelThenBinarize(uint8_t* rgbx, const Size& size) {
    ChannelLevels levels;
    // This must come first: it stretches the pixels in place and fills in the levels that the
    // binarizer then takes along with the stretched pixels.
    AutoLevelImage(rgbx, size.width, size.height, &levels);
    int32_t bytesPerLine = 0;
    uint8_t* bitmap =
        BinarizeImageChowKaneko(rgbx, size.width, size.height, &bytesPerLine, &levels);
    benchmark::DoNotOptimize(bitmap);
    std::free(bitmap);
}

void floorPass(uint8_t* rgbx, const Size& size) {
    // One bit per pixel, each row rounded up to whole bytes: a width of 1000 needs 125 bytes, so
    // 750 rows take 93,750. Allocation and release fall inside the timed call.
    uint8_t* bitmap =
        static_cast<uint8_t*>(std::malloc((size_t(size.width) + 7) / 8 * size_t(size.height)));
    bench::memoryFloor(rgbx, size.width, size.height, bitmap);
    benchmark::DoNotOptimize(bitmap);
    std::free(bitmap);
}

double processorSeconds() {
    timespec now{};
    // Counts the calling thread only: time spent waiting for a processor is left out, and so is
    // work handed to other threads. Only differences between two readings mean anything.
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &now);
    return double(now.tv_sec) + double(now.tv_nsec) * 1e-9;
}

// The value below which a `fraction` of the values lie (nearest rank).
double quantile(std::vector<double> values, double fraction) {
    std::sort(values.begin(), values.end());
    // Takes its values by copy, so sorting leaves the caller's rounds in order. At least one value
    // is required. With 10 values, a fraction of 0.25 gives 0.25 * 9 + 0.5 = 2.75, hence index 2,
    // the third smallest.
    const size_t index = size_t(fraction * double(values.size() - 1) + 0.5);
    return values[std::min(index, values.size() - 1)];
}

double loadAverage() {
    // Stays at -1 when the file cannot be opened or parsed, a value no real load can have. Only
    // the first field, the one-minute average, is read.
    double load = -1;
    if (FILE* file = std::fopen("/proc/loadavg", "r")) {
        if (std::fscanf(file, "%lf", &load) != 1)
            load = -1;
        std::fclose(file);
    }
    return load;
}

using Contender = void (*)(uint8_t*, const Size&);

// Rounds of Leptonica and `ours` on the same pixels; the iteration time is ours.
void interleaved(benchmark::State& state, Input input, const Size& size, Contender ours) {
    const std::vector<uint8_t>& original = bench::pixels(input, size);
    // Built once, outside the rounds: the Otsu pass writes to pictures of its own and leaves this
    // one as it is, so only our side needs a fresh copy each time.
    PixPointer colour = leptonicaPicture(original, size);
    std::vector<uint8_t> work(original.size());
    std::vector<double> ratios;
    std::vector<double> oursSeconds;
    std::vector<double> leptonicaSeconds;
    bool leptonicaFirst = false;
    for (auto _ : state) {
        // The stretch works in place: every round starts from the photo.
        std::memcpy(work.data(), original.data(), work.size());
        double leptonica = 0;
        double mine = 0;
        auto runLeptonica = [&] {
            const double start = processorSeconds();
            leptonicaAdaptiveOtsu(colour.get(), size);
            leptonica = processorSeconds() - start;
        };
        auto runOurs = [&] {
            const double start = processorSeconds();
            ours(work.data(), size);
            mine = processorSeconds() - start;
        };
        if (leptonicaFirst) {
            runLeptonica();
            runOurs();
        } else {
            runOurs();
            runLeptonica();
        }
        leptonicaFirst = !leptonicaFirst;
        // Below 1 means ours was faster: 3 ms against 6 ms gives 0.5.
        ratios.push_back(mine / leptonica);
        oursSeconds.push_back(mine);
        leptonicaSeconds.push_back(leptonica);
        // Only our time is reported to the library, which also uses it to decide how many rounds
        // to run; Leptonica's share makes the real run longer than that figure suggests.
        state.SetIterationTime(mine);
    }
    // The median of the ratios need not equal ours_ms / leptonica_ms. Rounds of 2 against 4, 3
    // against 3 and 9 against 10 ms have ratios 0.5, 1 and 0.9, so a median of 0.9, while the
    // separate medians 3 and 4 would give 0.75.
    state.counters["ratio_median"] = quantile(ratios, 0.5);
    state.counters["ratio_min"] = quantile(ratios, 0);
    state.counters["ratio_q1"] = quantile(ratios, 0.25);
    state.counters["ratio_q3"] = quantile(ratios, 0.75);
    state.counters["ratio_max"] = quantile(ratios, 1);
    state.counters["ours_ms"] = quantile(oursSeconds, 0.5) * 1e3;
    state.counters["leptonica_ms"] = quantile(leptonicaSeconds, 0.5) * 1e3;
    state.counters["rounds"] = double(ratios.size());
    state.counters["loadavg"] = loadAverage();
}

// Single routines on one input, for where the time goes.
void autoLevel(benchmark::State& state, Input input, const Size& size) {
    const std::vector<uint8_t>& original = bench::pixels(input, size);
    std::vector<uint8_t> pixels = original;
    ChannelLevels levels;
    for (auto _ : state) {
        // The stretch overwrites its input, so without this copy later passes would level an
        // already levelled picture. The pause keeps the copy out of the figure.
        state.PauseTiming();
        std::memcpy(pixels.data(), original.data(), pixels.size());
        state.ResumeTiming();
        AutoLevelImage(pixels.data(), size.width, size.height, &levels);
        benchmark::DoNotOptimize(pixels.data());
    }
}

void chowKaneko(benchmark::State& state, Input input, const Size& size, bool withLevels) {
    std::vector<uint8_t> pixels = bench::pixels(input, size);
    ChannelLevels levels;
    // Levelling happens once, before the timed loop. With levels, the binarizer gets the stretched
    // pixels and their levels; without, the original pixels are put back and a null pointer is
    // passed.
    AutoLevelImage(pixels.data(), size.width, size.height, &levels);
    if (!withLevels)
        pixels = bench::pixels(input, size);
    for (auto _ : state) {
        int32_t bytesPerLine = 0;
        uint8_t* bitmap = BinarizeImageChowKaneko(pixels.data(), size.width, size.height,
                                                  &bytesPerLine, withLevels ? &levels : nullptr);
        benchmark::DoNotOptimize(bitmap);
        std::free(bitmap);
    }
}

// The two steps of the recognition's levelling and binarization: the levels (the one reading of
// the pixels for histograms), then the binarizer from them.
void levelledSteps(benchmark::State& state, Input input, const Size& size, bool levelsOnly) {
    // A reference to the cached picture is enough here, because the class takes const pixels and
    // nothing has to be restored between passes.
    const std::vector<uint8_t>& pixels = bench::pixels(input, size);
    for (auto _ : state) {
        if (!levelsOnly)
            state.PauseTiming();
        // A new object is built in each pass. In levels mode this is the timed work and the pass
        // ends at the continue; in the other mode the timer is paused until just before binarize,
        // so each pause is matched by a resume.
        imaging::LevelledBinarization levelled(pixels.data(), size.width, size.height);
        benchmark::DoNotOptimize(levelled.levels());
        if (levelsOnly)
            continue;
        state.ResumeTiming();
        int32_t bytesPerLine = 0;
        uint8_t* bitmap = levelled.binarize(&bytesPerLine);
        benchmark::DoNotOptimize(bitmap);
        std::free(bitmap);
    }
}

void otsu(benchmark::State& state, Input input, const Size& size) {
    const std::vector<uint8_t>& pixels = bench::pixels(input, size);
    for (auto _ : state) {
        int32_t bytesPerLine = 0;
        uint8_t* bitmap = BinarizeImageOtsu(pixels.data(), size.width, size.height, &bytesPerLine);
        benchmark::DoNotOptimize(bitmap);
        std::free(bitmap);
    }
}

void leptonicaSauvola(benchmark::State& state, Input input, const Size& size) {
    PixPointer colour = leptonicaPicture(bench::pixels(input, size), size);
    for (auto _ : state) {
        PIX* grey = pixConvertRGBToGray(colour.get(), 0.0f, 0.0f, 0.0f);
        PIX* binary = nullptr;
        // A half-width of 8 means a window of 17 x 17 pixels; 0.34 is the Sauvola factor, and 8
        // and 6 are the numbers of tiles across and down, unlike the Otsu call above, which takes
        // tile sizes.
        pixSauvolaBinarizeTiled(grey, 8, 0.34f, 8, 6, nullptr, &binary);
        benchmark::DoNotOptimize(binary);
        pixDestroy(&binary);
        pixDestroy(&grey);
    }
}

void registerAll() {
    using Body = std::function<void(benchmark::State&, Input, const Size&)>;
    // These entries time themselves through interleaved, so they are registered with manual time;
    // the single routines below rely on the library's own timer and must not be.
    const std::pair<const char*, Body> fair[] = {
        {"Fair/AutoLevelAndChowKaneko",
         [](benchmark::State& s, Input i, const Size& z) {
             interleaved(s, i, z, levelAndBinarize);
         }},
        {"Fair/AutoLevelImageThenChowKaneko",
         [](benchmark::State& s, Input i, const Size& z) {
             interleaved(s, i, z, levelThenBinarize);
         }},
        {"Fair/MemoryFloor",
         [](benchmark::State& s, Input i, const Size& z) { interleaved(s, i, z, floorPass); }},
    };
    const std::pair<const char*, Body> single[] = {
        {"AutoLevelImage", autoLevel},
        {"BinarizeImageChowKaneko",
         [](benchmark::State& s, Input i, const Size& z) { chowKaneko(s, i, z, false); }},
        {"BinarizeImageChowKanekoWithLevels",
         [](benchmark::State& s, Input i, const Size& z) { chowKaneko(s, i, z, true); }},
        {"LevelledBinarization/Levels",
         [](benchmark::State& s, Input i, const Size& z) { levelledSteps(s, i, z, true); }},
        {"LevelledBinarization/Binarize",
         [](benchmark::State& s, Input i, const Size& z) { levelledSteps(s, i, z, false); }},
        {"BinarizeImageOtsu", otsu},
        {"LeptonicaSauvola", leptonicaSauvola},
    };
    // Each routine runs on both inputs at both sizes: ten routines make 40 benchmarks, with names
    // such as "Fair/MemoryFloor/photo/1000x750" that a filter can select.
    for (const Size& size : kSizes) {
        for (const Input input : kInputs) {
            const std::string suffix =
                std::string("/") + bench::inputName(input) + "/" + bench::sizeName(size);
            for (const auto& [name, body] : fair) {
                // The lambda copies the body, input and size, because it runs only after this
                // function has returned and its arrays are gone.
                benchmark::RegisterBenchmark(
                    (name + suffix).c_str(),
                    [body, input, size](benchmark::State& state) { body(state, input, size); })
                    ->UseManualTime()
                    ->Unit(benchmark::kMillisecond);
            }
            for (const auto& [name, body] : single) {
                benchmark::RegisterBenchmark((name + suffix).c_str(), [body, input, size](
                                                                          benchmark::State& state) {
                    body(state, input, size);
                })->Unit(benchmark::kMillisecond);
            }
        }
    }
}

} // namespace

int main(int argc, char** argv) {
    // The lit page draws text, which needs a GUI application; no display is needed.
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    // Qt gets a count of its own that covers just the program name, so it leaves the benchmark
    // options in argv alone. Qt keeps a reference to this variable, which therefore has to outlive
    // the application object.
    int qtArgc = 1;
    QGuiApplication application(qtArgc, argv);
    registerAll();
    // Takes the options it knows out of argc and argv; whatever is left is then reported as
    // unrecognized and ends the program with 1 before anything is measured.
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv))
        return 1;
    // The pictures are made on first use in here, so the application object above must still exist
    // at this point.
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
