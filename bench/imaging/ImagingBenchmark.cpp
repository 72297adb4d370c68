// Speed of the image routines against Leptonica on the same pixels. Every time is also printed as
// a ratio to Leptonica's adaptive Otsu (grey conversion plus an 8 x 6 tile grid) on the same
// image size.

#include "imaging/ImageRoutines.h"

#include <benchmark/benchmark.h>
#include <leptonica/allheaders.h>

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <map>
#include <memory>
#include <string>
#include <vector>

namespace {

struct Size {
    int32_t width;
    int32_t height;
};

constexpr Size kSizes[] = {{1000, 750}, {3000, 2250}};

std::string sizeName(const Size& size) {
    return std::to_string(size.width) + "x" + std::to_string(size.height);
}

// A photographed page: warm paper lit unevenly, a little sensor noise, and lines of dark
// word-like strokes.
std::vector<uint8_t> makePhoto(const Size& size) {
    std::vector<uint8_t> pixels(size_t(size.width) * size_t(size.height) * 4);
    uint32_t seed = 2024;
    const double scale = 1000.0 / size.width;
    for (int32_t y = 0; y < size.height; ++y) {
        for (int32_t x = 0; x < size.width; ++x) {
            seed = seed * 1664525u + 1013904223u;
            const int32_t noise = int32_t(seed >> 28) - 8;
            const double u = x * scale;
            const double v = y * scale;
            const double light =
                0.65 + 0.35 * std::cos((u - 700) / 900) * std::cos((v - 200) / 700);
            const int32_t line = int32_t(v) % 30;
            const int32_t letter = int32_t(u + 7 * (int32_t(v) / 30)) % 14;
            const bool stroke = line >= 8 && line < 22 && int32_t(u) % 97 > 8 &&
                                (letter < 2 || (line % 13 < 2 && letter < 9));
            const double base = stroke ? 45 : 215;
            auto channel = [&](double tint) {
                const long value = std::lround(base * light * tint) + noise;
                return uint8_t(value < 0 ? 0 : value > 255 ? 255 : value);
            };
            uint8_t* p = &pixels[(size_t(y) * size_t(size.width) + size_t(x)) * 4];
            p[0] = channel(1.0);
            p[1] = channel(0.95);
            p[2] = channel(0.8);
            p[3] = 255;
        }
    }
    return pixels;
}

const std::vector<uint8_t>& photo(const Size& size) {
    static std::map<int32_t, std::vector<uint8_t>> photos;
    auto found = photos.find(size.width);
    if (found == photos.end())
        found = photos.emplace(size.width, makePhoto(size)).first;
    return found->second;
}

void autoLevel(benchmark::State& state, const Size& size) {
    std::vector<uint8_t> pixels = photo(size);
    ChannelLevels levels;
    for (auto _ : state) {
        state.PauseTiming();
        std::memcpy(pixels.data(), photo(size).data(), pixels.size());
        state.ResumeTiming();
        AutoLevelImage(pixels.data(), size.width, size.height, &levels);
        benchmark::DoNotOptimize(pixels.data());
    }
}

void chowKaneko(benchmark::State& state, const Size& size) {
    const std::vector<uint8_t>& pixels = photo(size);
    for (auto _ : state) {
        int32_t bytesPerLine = 0;
        uint8_t* bitmap =
            BinarizeImageChowKaneko(pixels.data(), size.width, size.height, &bytesPerLine, nullptr);
        benchmark::DoNotOptimize(bitmap);
        std::free(bitmap);
    }
}

void chowKanekoWithLevels(benchmark::State& state, const Size& size) {
    std::vector<uint8_t> pixels = photo(size);
    ChannelLevels levels;
    AutoLevelImage(pixels.data(), size.width, size.height, &levels);
    for (auto _ : state) {
        int32_t bytesPerLine = 0;
        uint8_t* bitmap =
            BinarizeImageChowKaneko(pixels.data(), size.width, size.height, &bytesPerLine, &levels);
        benchmark::DoNotOptimize(bitmap);
        std::free(bitmap);
    }
}

// What recognition runs: the stretch, then the binarizer with its levels.
void autoLevelAndChowKaneko(benchmark::State& state, const Size& size) {
    std::vector<uint8_t> pixels = photo(size);
    ChannelLevels levels;
    for (auto _ : state) {
        state.PauseTiming();
        std::memcpy(pixels.data(), photo(size).data(), pixels.size());
        state.ResumeTiming();
        AutoLevelImage(pixels.data(), size.width, size.height, &levels);
        int32_t bytesPerLine = 0;
        uint8_t* bitmap =
            BinarizeImageChowKaneko(pixels.data(), size.width, size.height, &bytesPerLine, &levels);
        benchmark::DoNotOptimize(bitmap);
        std::free(bitmap);
    }
}

void otsu(benchmark::State& state, const Size& size) {
    const std::vector<uint8_t>& pixels = photo(size);
    for (auto _ : state) {
        int32_t bytesPerLine = 0;
        uint8_t* bitmap = BinarizeImageOtsu(pixels.data(), size.width, size.height, &bytesPerLine);
        benchmark::DoNotOptimize(bitmap);
        std::free(bitmap);
    }
}

struct PixDeleter {
    void operator()(PIX* pix) const { pixDestroy(&pix); }
};
using PixPointer = std::unique_ptr<PIX, PixDeleter>;

// The same pixels as a Leptonica 32-bit image.
PixPointer leptonicaPhoto(const Size& size) {
    const std::vector<uint8_t>& pixels = photo(size);
    PixPointer pix(pixCreate(size.width, size.height, 32));
    l_uint32* data = pixGetData(pix.get());
    const l_int32 wordsPerLine = pixGetWpl(pix.get());
    for (int32_t y = 0; y < size.height; ++y) {
        for (int32_t x = 0; x < size.width; ++x) {
            const uint8_t* p = &pixels[(size_t(y) * size_t(size.width) + size_t(x)) * 4];
            l_uint32 word = 0;
            composeRGBPixel(p[0], p[1], p[2], &word);
            data[size_t(y) * size_t(wordsPerLine) + size_t(x)] = word;
        }
    }
    return pix;
}

void leptonicaAdaptiveOtsu(benchmark::State& state, const Size& size) {
    PixPointer colour = leptonicaPhoto(size);
    for (auto _ : state) {
        PIX* grey = pixConvertRGBToGray(colour.get(), 0.0f, 0.0f, 0.0f);
        PIX* binary = nullptr;
        pixOtsuAdaptiveThreshold(grey, size.width / 8, size.height / 6, 0, 0, 0.0f, nullptr,
                                 &binary);
        benchmark::DoNotOptimize(binary);
        pixDestroy(&binary);
        pixDestroy(&grey);
    }
}

void leptonicaSauvola(benchmark::State& state, const Size& size) {
    PixPointer colour = leptonicaPhoto(size);
    for (auto _ : state) {
        PIX* grey = pixConvertRGBToGray(colour.get(), 0.0f, 0.0f, 0.0f);
        PIX* binary = nullptr;
        pixSauvolaBinarizeTiled(grey, 8, 0.34f, 8, 6, nullptr, &binary);
        benchmark::DoNotOptimize(binary);
        pixDestroy(&binary);
        pixDestroy(&grey);
    }
}

// The least any binarizer can do: read every pixel once and write one bit for it.
void memoryFloor(benchmark::State& state, const Size& size) {
    const std::vector<uint8_t>& pixels = photo(size);
    const size_t bytesPerLine = (size_t(size.width) + 7) / 8;
    for (auto _ : state) {
        uint8_t* bitmap = static_cast<uint8_t*>(std::malloc(bytesPerLine * size_t(size.height)));
        for (int32_t y = 0; y < size.height; ++y) {
            const uint8_t* row = &pixels[size_t(y) * size_t(size.width) * 4];
            uint8_t* out = bitmap + size_t(y) * bytesPerLine;
            for (int32_t x = 0; x < size.width; x += 8) {
                uint32_t bits = 0;
                for (int32_t i = 0; i < 8; ++i) {
                    const bool light = x + i < size.width && row[size_t(x + i) * 4 + 1] > 128;
                    bits = (bits << 1) | uint32_t(light);
                }
                out[x / 8] = uint8_t(bits);
            }
        }
        benchmark::DoNotOptimize(bitmap);
        std::free(bitmap);
    }
}

// Prints the usual table, then every time as a multiple of the baseline of its image size. The
// ratios use processor time, which other work on a shared machine disturbs less.
class RatioReporter : public benchmark::ConsoleReporter {
public:
    void ReportRuns(const std::vector<Run>& runs) override {
        ConsoleReporter::ReportRuns(runs);
        // With repetitions the median stands for the benchmark.
        for (const Run& run : runs) {
            if (run.error_occurred)
                continue;
            const std::string name = run.run_name.str();
            if (run.run_type == Run::RT_Aggregate && run.aggregate_name == "median")
                record(name, run.GetAdjustedCPUTime(), true);
            else if (run.run_type == Run::RT_Iteration)
                record(name, run.GetAdjustedCPUTime(), false);
        }
    }

    void Finalize() override {
        ConsoleReporter::Finalize();
        std::printf(
            "\nProcessor time as a multiple of Leptonica adaptive Otsu on the same image size:\n");
        for (const auto& [name, time, median] : m_times) {
            const std::string size = name.substr(name.rfind('/') + 1);
            double baseline = 0;
            for (const auto& other : m_times) {
                if (other.name == "LeptonicaAdaptiveOtsu/" + size)
                    baseline = other.time;
            }
            if (baseline > 0)
                std::printf("  %-36s %6.2f\n", name.c_str(), time / baseline);
        }
    }

private:
    void record(const std::string& name, double time, bool median) {
        for (auto& [known, knownTime, knownMedian] : m_times) {
            if (known == name) {
                if (median || !knownMedian) {
                    knownTime = time;
                    knownMedian = median;
                }
                return;
            }
        }
        m_times.push_back({name, time, median});
    }

    struct Time {
        std::string name;
        double time;
        bool median;
    };
    std::vector<Time> m_times;
};

void registerAll() {
    struct Entry {
        const char* name;
        void (*function)(benchmark::State&, const Size&);
    };
    const Entry entries[] = {
        {"LeptonicaAdaptiveOtsu", leptonicaAdaptiveOtsu},
        {"LeptonicaSauvola", leptonicaSauvola},
        {"MemoryFloor", memoryFloor},
        {"AutoLevelImage", autoLevel},
        {"BinarizeImageChowKaneko", chowKaneko},
        {"BinarizeImageChowKanekoWithLevels", chowKanekoWithLevels},
        {"AutoLevelAndChowKaneko", autoLevelAndChowKaneko},
        {"BinarizeImageOtsu", otsu},
    };
    for (size_t s = 0; s < std::size(kSizes); ++s) {
        for (const Entry& entry : entries) {
            const std::string name = std::string(entry.name) + "/" + sizeName(kSizes[s]);
            const Size size = kSizes[s];
            const auto function = entry.function;
            benchmark::RegisterBenchmark(name.c_str(), [function, size](benchmark::State& state) {
                function(state, size);
            })->Unit(benchmark::kMillisecond);
        }
    }
}

} // namespace

int main(int argc, char** argv) {
    registerAll();
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv))
        return 1;
    RatioReporter reporter;
    benchmark::RunSpecifiedBenchmarks(&reporter);
    benchmark::Shutdown();
    return 0;
}
