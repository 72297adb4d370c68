// The first translation's wait when the local service is not running: the engine finds nothing
// at its socket, has the service's script start it (fresh runtime folder) and
// sends its request once it answers. Each round stops the service afterwards, outside the timing.
#include "translation/LocalService.h"
#include "translation/TranslationClient.h"

#include <QCoreApplication>
#include <QProcess>
#include <QTemporaryDir>
#include <QTest>

#include <benchmark/benchmark.h>

#include <cstdio>

namespace {

// Measures the time from asking for a translation to its answer when the service has to be started
// first. Each round builds a new runtime folder, service object and client with the clock paused,
// then times the request while the event loop runs until Outcome sees a signal. The service is
// stopped and the text checked with the clock paused again. TargetReporter keeps the reported time
// in s_lastSeconds and prints it after the table.
const QString kScript = QStringLiteral(TRALUCENT_SOURCE_DIR "/deploy/translation-service");

struct Outcome : QObject {
    explicit Outcome(TranslationClient& client) {
        connect(&client, &TranslationClient::finished, this,
                [this](const std::optional<QString>& result) {
                    text = result;
                    finished = true;
                });
        // A failure ends the wait at once too; text then stays empty and the round is reported as
        // an error.
        connect(&client, &TranslationClient::failed, this, [this] { finished = true; });
    }
    std::optional<QString> text;
    bool finished = false;
};

double s_lastSeconds = 0;

void ColdStartToFirstTranslation(benchmark::State& state) {
    for (auto _ : state) {
        state.PauseTiming();
        QTemporaryDir runtime;
        // Child processes inherit this, so the stop command below gets this round's folder.
        qputenv("TRALUCENT_TRANSLATION_RUNTIME", runtime.path().toUtf8());
        LocalService service(
            {kScript, runtime.filePath(QStringLiteral("service.sock")), std::chrono::seconds(600)});
        TranslationClient client(QStringLiteral("es"), QStringLiteral("en"));
        client.setLocalService(&service);
        Outcome outcome(client);
        state.ResumeTiming();

        client.startTranslatingText(QStringLiteral("La casa es roja."));
        // Runs the event loop while waiting, which the client's signals need. After 60 seconds it
        // gives up and text is still empty.
        QTest::qWaitFor([&] { return outcome.finished; }, 60'000);

        state.PauseTiming();
        // execute() waits for the script to end, so the stop command is done before the runtime
        // folder is removed.
        QProcess::execute(kScript, {QStringLiteral("stop")});
        if (outcome.text != QStringLiteral("The house is red.")) {
            state.SkipWithError("no translation");
            break;
        }
        state.ResumeTiming();
    }
}

// Real time, because much of the wait is spent in another process, which this one's CPU time would
// miss.
BENCHMARK(ColdStartToFirstTranslation)->Iterations(3)->Unit(benchmark::kMillisecond)->UseRealTime();

class TargetReporter : public benchmark::ConsoleReporter {
public:
    void ReportRuns(const std::vector<Run>& runs) override {
        ConsoleReporter::ReportRuns(runs);
        for (const Run& run : runs) {
            // The time is in the benchmark's unit, milliseconds: 2400 becomes 2.40 s.
            if (!run.error_occurred && run.iterations > 0)
                s_lastSeconds = run.GetAdjustedRealTime() / 1000.0;
        }
    }
    void Finalize() override {
        ConsoleReporter::Finalize();
        if (s_lastSeconds > 0)
            std::printf("First translation with a cold service start: %.2f s (target < 3 s)\n",
                        s_lastSeconds);
    }
};

} // namespace

int main(int argc, char** argv) {
    QCoreApplication application(argc, argv);
    benchmark::Initialize(&argc, argv);
    TargetReporter reporter;
    benchmark::RunSpecifiedBenchmarks(&reporter);
    benchmark::Shutdown();
    return 0;
}
