// Process start to the first frame of the window, offscreen: tralucent against a minimal Qt
// Widgets program (the floor). Prints the ratio; the target is at most 1.5.

#include <benchmark/benchmark.h>

#include <QTemporaryDir>

#include <cstdio>
#include <cstdlib>
#include <map>
#include <spawn.h>
#include <string>
#include <sys/resource.h>
#include <sys/wait.h>
#include <vector>

extern char** environ;

namespace {

// Runs the program to its end; false when it could not start or failed.
bool runOnce(const char* program) {
    pid_t pid = 0;
    char* arguments[] = {const_cast<char*>(program), nullptr};
    if (posix_spawn(&pid, program, nullptr, nullptr, arguments, environ) != 0)
        return false;
    int status = 0;
    if (waitpid(pid, &status, 0) != pid)
        return false;
    return WIFEXITED(status) && WEXITSTATUS(status) == 0;
}

double childCpuSeconds() {
    rusage usage{};
    getrusage(RUSAGE_CHILDREN, &usage);
    return double(usage.ru_utime.tv_sec + usage.ru_stime.tv_sec) +
           double(usage.ru_utime.tv_usec + usage.ru_stime.tv_usec) / 1e6;
}

void startup(benchmark::State& state, const char* program) {
    const double cpuBefore = childCpuSeconds();
    for (auto _ : state) {
        if (!runOnce(program)) {
            state.SkipWithError("the program did not run to its first frame");
            return;
        }
    }
    // The processor time of the program itself (user and system), per run: steadier than the
    // wall time on a busy machine.
    state.counters["child_cpu_ms"] =
        benchmark::Counter((childCpuSeconds() - cpuBefore) * 1000.0 / double(state.iterations()));
}

void BM_MinimalQtWindowFirstFrame(benchmark::State& state) {
    startup(state, MINIMAL_EXECUTABLE);
}
BENCHMARK(BM_MinimalQtWindowFirstFrame)->Unit(benchmark::kMillisecond)->MinTime(2.0);

void BM_MinimalQtWindowWithOcrLibrariesFirstFrame(benchmark::State& state) {
    startup(state, MINIMAL_OCR_EXECUTABLE);
}
BENCHMARK(BM_MinimalQtWindowWithOcrLibrariesFirstFrame)
    ->Unit(benchmark::kMillisecond)
    ->MinTime(2.0);

void BM_TralucentFirstFrame(benchmark::State& state) {
    startup(state, TRALUCENT_EXECUTABLE);
}
BENCHMARK(BM_TralucentFirstFrame)->Unit(benchmark::kMillisecond)->MinTime(2.0);

// Keeps the mean real time of each benchmark to print the ratio at the end.
class RatioReporter : public benchmark::ConsoleReporter {
public:
    void ReportRuns(const std::vector<Run>& runs) override {
        for (const Run& run : runs) {
            if (run.error_occurred)
                continue;
            times[run.benchmark_name()] = run.GetAdjustedRealTime();
            const auto cpu = run.counters.find("child_cpu_ms");
            if (cpu != run.counters.end())
                cpuTimes[run.benchmark_name()] = cpu->second.value;
        }
        ConsoleReporter::ReportRuns(runs);
    }
    std::map<std::string, double> times;
    std::map<std::string, double> cpuTimes;
};

} // namespace

int main(int argc, char** argv) {
    // Both programs run offscreen, with their state in a folder of their own.
    QTemporaryDir documents;
    setenv("QT_QPA_PLATFORM", "offscreen", 1);
    setenv("TRALUCENT_QUIT_AFTER_FIRST_FRAME", "1", 1);
    setenv("TRALUCENT_DOCUMENTS", documents.path().toLocal8Bit().constData(), 1);
    setenv("TRALUCENT_RESOURCES", TRALUCENT_RESOURCES_DIR, 0);
    setenv("XDG_RUNTIME_DIR", documents.path().toLocal8Bit().constData(), 0);
    benchmark::Initialize(&argc, argv);
    RatioReporter reporter;
    benchmark::RunSpecifiedBenchmarks(&reporter);
    // Names carry their options ("/min_time:2.000"): match by the start.
    auto timeOf = [&](const std::string& name, const std::map<std::string, double>& times) {
        for (const auto& [runName, time] : times)
            if (runName.rfind(name, 0) == 0)
                return time;
        return 0.0;
    };
    const double floor = timeOf("BM_MinimalQtWindowFirstFrame", reporter.times);
    const double ours = timeOf("BM_TralucentFirstFrame", reporter.times);
    if (floor > 0 && ours > 0) {
        std::printf("start-up ratio (tralucent / minimal Qt window): %.2f (target <= 1.50)\n",
                    ours / floor);
    }
    const double floorOcr = timeOf("BM_MinimalQtWindowWithOcrLibrariesFirstFrame", reporter.times);
    if (floorOcr > 0 && ours > 0) {
        std::printf("start-up ratio against the minimal window loading the OCR engine's libraries "
                    "too: %.2f\n",
                    ours / floorOcr);
    }
    const double floorCpu = timeOf("BM_MinimalQtWindowFirstFrame", reporter.cpuTimes);
    const double oursCpu = timeOf("BM_TralucentFirstFrame", reporter.cpuTimes);
    if (floorCpu > 0 && oursCpu > 0)
        std::printf("processor time ratio of the programs: %.2f\n", oursCpu / floorCpu);
    benchmark::Shutdown();
    return 0;
}
