// The archive at size (1,000, 10,000 and 100,000 jobs, up to a tenth of them photo jobs): loading
// compared with libplist's own parse of the same file, how long a save after adding one photo job
// (a 1000 x 750 picture) holds the calling thread (the writes go on in the background, timed apart)
// and what it writes, and `tralucent archive list` against the load. Loading and saving report the
// peak resident memory reached while they ran. The same archive in the XML form, as Python's
// plistlib writes it, is loaded against its binary form.
#include "../support/OpenWatch.h"
#include "../support/SensorGrain.h"
#include "image/Image.h"
#include "model/Archive.h"
#include "model/Settings.h"
#include "storage/PropertyList.h"
#include "storage/XmlPropertyList.h"

#include <QDateTime>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QImage>
#include <QJsonDocument>
#include <QJsonObject>
#include <QProcess>
#include <QTemporaryDir>
#include <QTimeZone>

#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <fstream>
#include <malloc.h>
#include <string>
#include <sys/resource.h>

namespace {

std::shared_ptr<Image> smallPhoto() {
    QImage pixels(48, 32, QImage::Format_RGB32);
    pixels.fill(QColor(30, 60, 90));
    return std::make_shared<Image>(pixels);
}

// A framed region as the crop screen stores it: 1000 x 750, with the grain of a photo (slow to
// compress, as a real one is).
std::shared_ptr<Image> displayPicture() {
    QImage pixels(1000, 750, QImage::Format_RGB32);
    pixels.fill(QColor(190, 180, 160));
    addSensorGrain(pixels, 5);
    return std::make_shared<Image>(pixels);
}

// A Documents folder holding an archive of `textJobs` text jobs and `photoJobs` photo jobs.
class ArchiveFixture {
public:
    ArchiveFixture(int textJobs, int photoJobs) {
        qputenv("TRALUCENT_DOCUMENTS", documents.path().toUtf8());
        Archive list;
        const int total = textJobs + photoJobs;
        const QDateTime firstDate(QDate(2024, 1, 1), QTime(8, 0), QTimeZone::utc());
        for (int i = 0; i < total; ++i) {
            // Photo jobs spread evenly through the list.
            const bool photo = photoJobs > 0 && i % (total / photoJobs) == 0 &&
                               i / (total / photoJobs) < photoJobs;
            const QString text =
                QStringLiteral("Saved text number %1, with a few words more").arg(i);
            auto job = photo ? TranslateJob::create(smallPhoto(), text, {"es", "en"})
                             : TranslateJob::create(text, {"es", "en"});
            // Saved over the years as a person would: about one every ten minutes, each in a
            // second of its own, so the listing cannot reuse one date's text for the next.
            job->setDate(firstDate.addSecs(qint64(i) * 631));
            job->setStatus(i % 7 == 0 ? TranslateJobStatusPending : TranslateJobStatusTranslated);
            if (job->status() == TranslateJobStatusTranslated)
                job->setTranslatedText(QStringLiteral("Translation number %1").arg(i));
            list.addJob(job, false);
        }
        list.persist();
    }
    ~ArchiveFixture() { qunsetenv("TRALUCENT_DOCUMENTS"); }
    QString archivePath() const { return documents.filePath("memories.plist"); }
    QString memoriesPath() const { return documents.filePath("Memories"); }
    int pictureCount() const {
        return static_cast<int>(QDir(memoriesPath()).entryList(QDir::Files).size());
    }

private:
    QTemporaryDir documents;
};

QByteArray readWhole(const QString& path) {
    QFile file(path);
    file.open(QIODevice::ReadOnly);
    return file.readAll();
}

using Clock = std::chrono::steady_clock;

// The peak resident memory is measured from here on (Linux: resets VmHWM to the current size).
void resetPeakMemory() {
    std::ofstream("/proc/self/clear_refs") << "5";
}

double peakMemoryMegabytes() {
    std::ifstream status("/proc/self/status");
    for (std::string line; std::getline(status, line);) {
        if (line.rfind("VmHWM:", 0) == 0)
            return std::stod(line.substr(6)) / 1024.0;
    }
    return -1;
}

double residentMegabytes() {
    std::ifstream status("/proc/self/status");
    for (std::string line; std::getline(status, line);) {
        if (line.rfind("VmRSS:", 0) == 0)
            return std::stod(line.substr(6)) / 1024.0;
    }
    return -1;
}

// The archive at `binaryPath` in the XML form, written by plistlib into a folder of its own; the
// keyed archive's references become {"CF$UID": n} dictionaries, as plistlib has no UIDs in XML.
class XmlCopy {
public:
    explicit XmlCopy(const QString& binaryPath) {
        static const char* script = R"(
import plistlib, sys
def xml_form(value):
    if isinstance(value, plistlib.UID):
        return {'CF$UID': value.data}
    if isinstance(value, dict):
        return {key: xml_form(item) for key, item in value.items()}
    if isinstance(value, list):
        return [xml_form(item) for item in value]
    return value
with open(sys.argv[1], 'rb') as f:
    archive = plistlib.load(f)
with open(sys.argv[2], 'wb') as f:
    plistlib.dump(xml_form(archive), f, fmt=plistlib.FMT_XML)
)";
        QProcess python;
        python.start(QStringLiteral("python3"),
                     {QStringLiteral("-c"), QString::fromUtf8(script), binaryPath, path()});
        written = python.waitForFinished(600000) && python.exitStatus() == QProcess::NormalExit &&
                  python.exitCode() == 0;
    }
    QString path() const { return folder.filePath(QStringLiteral("memories.plist")); }
    bool written = false;

private:
    QTemporaryDir folder;
};

// Text and photo jobs: a tenth are photo jobs, at most 1,000 (their picture files take long to
// make, not to load or save).
void archiveSizes(benchmark::internal::Benchmark* benchmark) {
    for (const int total : {1000, 10000, 100000}) {
        const int photos = std::min(total / 10, 1000);
        benchmark->Args({total - photos, photos});
    }
}

void LoadArchive(benchmark::State& state) {
    ArchiveFixture fixture(static_cast<int>(state.range(0)), static_cast<int>(state.range(1)));
    const QString path = fixture.archivePath();
    double loadSeconds = 0;
    double parseSeconds = 0;
    size_t jobs = 0;
    OpenWatch watch(fixture.memoriesPath());
    resetPeakMemory();
    for (auto _ : state) {
        const auto loadStart = Clock::now();
        auto loaded = Archive::readJobs(path);
        const auto loadEnd = Clock::now();
        benchmark::DoNotOptimize(loaded);
        jobs = loaded ? loaded->size() : 0;
        loaded.reset();

        const auto parseStart = Clock::now();
        // libplist alone, without the checks our own parse adds.
        const QByteArray bytes = readWhole(path);
        plist_t root = nullptr;
        plist_from_bin(bytes.constData(), static_cast<uint32_t>(bytes.size()), &root);
        PropertyList::Node node(root);
        if (!node)
            state.SkipWithError("libplist cannot read the archive");
        const auto parseEnd = Clock::now();
        benchmark::DoNotOptimize(node);

        const double load = std::chrono::duration<double>(loadEnd - loadStart).count();
        loadSeconds += load;
        parseSeconds += std::chrono::duration<double>(parseEnd - parseStart).count();
        state.SetIterationTime(load);
    }
    const int picturesOpened = watch.events();
    if (jobs != static_cast<size_t>(state.range(0) + state.range(1)))
        state.SkipWithError("the archive did not load whole");
    if (picturesOpened != 0)
        state.SkipWithError("loading opened picture files");
    state.counters["jobs"] = static_cast<double>(jobs);
    state.counters["libplist_parse_ms"] =
        parseSeconds * 1000.0 / static_cast<double>(state.iterations());
    state.counters["load_over_libplist"] = loadSeconds / parseSeconds;
    state.counters["pictures_opened"] = picturesOpened;
    state.counters["file_kB"] = static_cast<double>(QFileInfo(path).size()) / 1024.0;
    state.counters["peak_rss_MB"] = peakMemoryMegabytes();
}
BENCHMARK(LoadArchive)
    ->Args({100, 10})
    ->Apply(archiveSizes)
    ->UseManualTime()
    ->Unit(benchmark::kMillisecond);

// Loading the XML form (timed) against the binary form of the same archive, and the conversion
// to the binary form alone. The memory counters are what each load adds at its peak to the
// resident memory it started from.
void LoadXmlArchive(benchmark::State& state) {
    ArchiveFixture fixture(static_cast<int>(state.range(0)), static_cast<int>(state.range(1)));
    const QString binaryPath = fixture.archivePath();
    const XmlCopy xml(binaryPath);
    if (!xml.written) {
        state.SkipWithError("plistlib cannot write the XML form");
        return;
    }
    double binarySeconds = 0;
    double xmlSeconds = 0;
    double convertSeconds = 0;
    double binaryPeak = 0;
    double xmlPeak = 0;
    size_t binaryJobs = 0;
    size_t xmlJobs = 0;
    auto load = [](const QString& path, size_t* jobs, double* seconds, double* peak) {
        // Freed memory the allocator still holds would hide what the load needs.
        malloc_trim(0);
        const double before = residentMegabytes();
        resetPeakMemory();
        const auto start = Clock::now();
        auto loaded = Archive::readJobs(path);
        *seconds += std::chrono::duration<double>(Clock::now() - start).count();
        *peak = std::max(*peak, peakMemoryMegabytes() - before);
        *jobs = loaded ? loaded->size() : 0;
        benchmark::DoNotOptimize(loaded);
    };
    for (auto _ : state) {
        load(binaryPath, &binaryJobs, &binarySeconds, &binaryPeak);
        const double xmlBefore = xmlSeconds;
        load(xml.path(), &xmlJobs, &xmlSeconds, &xmlPeak);
        state.SetIterationTime(xmlSeconds - xmlBefore);

        const QByteArray text = readWhole(xml.path());
        const auto start = Clock::now();
        auto binary = XmlPropertyList::toBinary(text, PropertyList::maximumDepth);
        convertSeconds += std::chrono::duration<double>(Clock::now() - start).count();
        if (!binary)
            state.SkipWithError("the XML form does not convert");
        benchmark::DoNotOptimize(binary);
    }
    const auto total = static_cast<size_t>(state.range(0) + state.range(1));
    if (binaryJobs != total || xmlJobs != total)
        state.SkipWithError("an archive did not load whole");
    const auto iterations = static_cast<double>(state.iterations());
    state.counters["jobs"] = static_cast<double>(xmlJobs);
    state.counters["binary_ms"] = binarySeconds * 1000.0 / iterations;
    state.counters["xml_to_binary_ms"] = convertSeconds * 1000.0 / iterations;
    state.counters["xml_over_binary"] = xmlSeconds / binarySeconds;
    state.counters["binary_file_MB"] = static_cast<double>(QFileInfo(binaryPath).size()) / 1e6;
    state.counters["xml_file_MB"] = static_cast<double>(QFileInfo(xml.path()).size()) / 1e6;
    state.counters["binary_load_peak_MB"] = binaryPeak;
    state.counters["xml_load_peak_MB"] = xmlPeak;
    state.counters["xml_peak_over_binary"] = xmlPeak / binaryPeak;
}
BENCHMARK(LoadXmlArchive)
    ->Args({100, 10})
    ->Apply(archiveSizes)
    ->UseManualTime()
    ->Unit(benchmark::kMillisecond);

void SaveAfterAddingOnePhotoJob(benchmark::State& state) {
    ArchiveFixture fixture(static_cast<int>(state.range(0)), static_cast<int>(state.range(1)));
    Archive list;
    const std::shared_ptr<Image> picture = displayPicture();
    int wrongCounts = 0;
    bool failed = false;
    double writeSeconds = 0;
    resetPeakMemory();
    for (auto _ : state) {
        state.PauseTiming();
        const int before = fixture.pictureCount();
        list.addJob(TranslateJob::create(picture, QStringLiteral("one more"), {"es", "en"}), false);
        state.ResumeTiming();
        // What holds the window: taking the pictures and the copy handed to the writer.
        list.persist();
        state.PauseTiming();
        const auto writeStart = Clock::now();
        failed |= !list.waitUntilSaved();
        writeSeconds += std::chrono::duration<double>(Clock::now() - writeStart).count();
        if (fixture.pictureCount() - before != 2)
            ++wrongCounts;
        state.ResumeTiming();
    }
    if (failed)
        state.SkipWithError("a save failed");
    if (wrongCounts)
        state.SkipWithError("a save wrote other than two new picture files");
    state.counters["saves_not_writing_two_pictures"] = wrongCounts;
    // The rest of the save, on the writer's thread.
    state.counters["background_write_ms"] =
        writeSeconds * 1000.0 / static_cast<double>(state.iterations());
    state.counters["peak_rss_MB"] = peakMemoryMegabytes();
}
BENCHMARK(SaveAfterAddingOnePhotoJob)
    ->Args({100, 10})
    ->Apply(archiveSizes)
    ->Unit(benchmark::kMillisecond);

// The command line's listing, as a person runs it (process start included), against loading the
// same archive in this process.
void ListArchive(benchmark::State& state) {
    ArchiveFixture fixture(static_cast<int>(state.range(0)), static_cast<int>(state.range(1)));
    const QString path = fixture.archivePath();
    double loadSeconds = 0;
    double listSeconds = 0;
    bool failed = false;
    rusage before{};
    getrusage(RUSAGE_CHILDREN, &before);
    for (auto _ : state) {
        const auto loadStart = Clock::now();
        auto loaded = Archive::readJobs(path);
        loadSeconds += std::chrono::duration<double>(Clock::now() - loadStart).count();
        loaded.reset();

        QProcess process;
        QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
        environment.insert(QStringLiteral("TRALUCENT_DOCUMENTS"), QFileInfo(path).path());
        process.setProcessEnvironment(environment);
        process.setStandardOutputFile(QProcess::nullDevice());
        const auto listStart = Clock::now();
        process.start(QStringLiteral(TRALUCENT_EXECUTABLE),
                      {QStringLiteral("archive"), QStringLiteral("list")});
        failed |= !process.waitForFinished(600000) || process.exitCode() != 0;
        const double list = std::chrono::duration<double>(Clock::now() - listStart).count();
        listSeconds += list;
        state.SetIterationTime(list);
    }
    if (failed)
        state.SkipWithError("archive list failed");
    state.counters["load_ms"] = loadSeconds * 1000.0 / static_cast<double>(state.iterations());
    state.counters["list_over_load"] = listSeconds / loadSeconds;
    rusage after{};
    getrusage(RUSAGE_CHILDREN, &after);
    auto seconds = [](const timeval& time) { return double(time.tv_sec) + time.tv_usec * 1e-6; };
    const double listCpu = seconds(after.ru_utime) - seconds(before.ru_utime) +
                           seconds(after.ru_stime) - seconds(before.ru_stime);
    state.counters["list_cpu_ms"] = listCpu * 1000.0 / static_cast<double>(state.iterations());
}
BENCHMARK(ListArchive)
    ->Args({100, 10})
    ->Apply(archiveSizes)
    ->UseManualTime()
    ->Unit(benchmark::kMillisecond);

// `tralucent archive import` of a listing of text jobs without pictures (each told from the
// archive's jobs by what it holds) into an empty Documents folder, as a person runs it, with the
// listing's size and the command's peak resident memory.
void ImportListing(benchmark::State& state) {
    const int jobs = static_cast<int>(state.range(0));
    QTemporaryDir folder;
    QFile listing(folder.filePath(QStringLiteral("archive.json")));
    if (!listing.open(QIODevice::WriteOnly)) {
        state.SkipWithError("cannot write the listing");
        return;
    }
    listing.write("[\n");
    for (int i = 0; i < jobs; ++i) {
        const QString text =
            QStringLiteral("%1 Buenos d\u00edas, se\u00f1or, la casa es roja.").arg(i);
        listing.write(QJsonDocument(QJsonObject{{"date", "2024-01-01T08:00:00.000Z"},
                                                {"statusCode", 2},
                                                {"sourceLanguageId", "es"},
                                                {"targetLanguageId", "en"},
                                                {"originalText", text},
                                                {"translatedText", text.toUpper()},
                                                {"uid", QJsonValue::Null}})
                          .toJson(QJsonDocument::Compact));
        listing.write(i + 1 < jobs ? ",\n" : "\n]\n");
    }
    listing.close();
    bool failed = false;
    int round = 0;
    for (auto _ : state) {
        QProcess process;
        QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
        environment.insert(QStringLiteral("TRALUCENT_DOCUMENTS"),
                           folder.filePath(QStringLiteral("documents-%1").arg(round++)));
        process.setProcessEnvironment(environment);
        process.setStandardOutputFile(QProcess::nullDevice());
        const auto start = Clock::now();
        process.start(QStringLiteral(TRALUCENT_EXECUTABLE),
                      {QStringLiteral("archive"), QStringLiteral("import"), folder.path()});
        failed |= !process.waitForFinished(600000) || process.exitCode() != 0;
        state.SetIterationTime(std::chrono::duration<double>(Clock::now() - start).count());
    }
    if (failed)
        state.SkipWithError("archive import failed");
    rusage children{};
    getrusage(RUSAGE_CHILDREN, &children);
    state.counters["listing_MB"] = double(QFileInfo(listing).size()) / (1024.0 * 1024.0);
    state.counters["import_peak_rss_MB"] = double(children.ru_maxrss) / 1024.0;
}
BENCHMARK(ImportListing)
    ->Arg(5000)
    ->Arg(40000)
    ->Arg(400000)
    ->Iterations(1)
    ->UseManualTime()
    ->Unit(benchmark::kMillisecond);

} // namespace

BENCHMARK_MAIN();
