// The archive tab of a heavy user (10,000 jobs, 1,000 with photos) on the offscreen platform with
// the real window: the first frame against the archive's own load, one-screen scroll steps
// through the whole list, the resident memory after opening and after scrolling to the end, and
// how many picture files opening reads; and each keystroke of a search typed into the archive's
// search field and taken back, to the rows repainted.
#include "../support/OpenWatch.h"
#include "app/MainWindow.h"
#include "image/Image.h"
#include "model/Archive.h"
#include "model/Settings.h"
#include "session/Session.h"
#include "ui/archive/ArchiveListView.h"
#include "ui/archive/ArchiveScreen.h"
#include "ui/archive/ArchiveSearchBar.h"
#include "ui/kit/TabBarController.h"

#include <QApplication>
#include <QImage>
#include <QKeyEvent>
#include <QLineEdit>
#include <QScrollBar>
#include <QTemporaryDir>

#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <fstream>

namespace {

using Clock = std::chrono::steady_clock;

double millisecondsSince(Clock::time_point start) {
    return std::chrono::duration<double, std::milli>(Clock::now() - start).count();
}

double residentMegabytes() {
    std::ifstream statm("/proc/self/statm");
    long pages = 0;
    long resident = 0;
    statm >> pages >> resident;
    return double(resident) * double(sysconf(_SC_PAGESIZE)) / (1024.0 * 1024.0);
}

// A Documents folder with an archive of `total` jobs, `photos` of them with a photo, spread
// evenly.
class ArchiveDocuments {
public:
    ArchiveDocuments(int total, int photos) {
        qputenv("TRALUCENT_DOCUMENTS", m_documents.path().toUtf8());
        Archive list;
        QImage pixels(320, 240, QImage::Format_RGB32);
        for (int i = 0; i < total; ++i) {
            const bool photo = photos > 0 && i % (total / photos) == 0;
            const QString text =
                QStringLiteral("Saved text número %1, with a few words more").arg(i);
            std::shared_ptr<TranslateJob> job;
            if (photo) {
                pixels.fill(QColor::fromHsv((i * 7) % 360, 120, 200));
                job = TranslateJob::create(std::make_shared<Image>(pixels), text, {"es", "en"});
            } else {
                job = TranslateJob::create(text, {"es", "en"});
            }
            job->setStatus(TranslateJobStatusTranslated);
            job->setTranslatedText(QStringLiteral("Translation number %1").arg(i));
            list.addJob(job, false);
        }
        list.persist();
    }
    ~ArchiveDocuments() { qunsetenv("TRALUCENT_DOCUMENTS"); }
    QString memoriesPath() const { return m_documents.filePath("Memories"); }

private:
    QTemporaryDir m_documents;
};

void ArchiveTab(benchmark::State& state) {
    const int total = int(state.range(0));
    ArchiveDocuments documents(total, int(state.range(1)));
    std::vector<double> steps;
    double firstFrame = 0;
    double listLoad = 0;
    double openMegabytes = 0;
    double endMegabytes = 0;
    int picturesOpened = 0;
    int rowsOnScreen = 0;
    for (auto _ : state) {
        // The archive's own load, alone.
        auto start = Clock::now();
        {
            Archive archive;
            benchmark::DoNotOptimize(archive.jobs().size());
            listLoad = millisecondsSince(start);
        }

        auto session = std::make_unique<Session>();
        auto window = std::make_unique<MainWindow>(*session);
        window->show();
        window->repaint();
        QCoreApplication::processEvents();

        // Tap on the archive tab to its first frame, the archive's load included.
        OpenWatch watch(documents.memoriesPath());
        start = Clock::now();
        window->tabBarController()->userTappedTab(3);
        window->repaint();
        firstFrame = millisecondsSince(start);
        picturesOpened = watch.events();
        openMegabytes = residentMegabytes();

        ArchiveListView* table = window->archiveScreen()->listView();
        const int page = table->viewport()->height();
        const QModelIndex top = table->indexAt(QPoint(0, 0));
        const QModelIndex bottom = table->indexAt(QPoint(0, page - 1));
        rowsOnScreen =
            (bottom.isValid() ? bottom.row() : table->model()->rowCount() - 1) - top.row() + 1;
        if (table->model()->rowCount() != total)
            state.SkipWithError("the archive tab does not show every job");
        steps.clear();
        QScrollBar* scroll = table->verticalScrollBar();
        for (int offset = page; offset < scroll->maximum() + page; offset += page) {
            start = Clock::now();
            scroll->setValue(offset);
            table->viewport()->repaint();
            steps.push_back(millisecondsSince(start));
        }
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        endMegabytes = residentMegabytes();
        window.reset();
        session.reset();
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        state.SetIterationTime(firstFrame / 1000.0);
    }
    const auto worst = std::max_element(steps.begin(), steps.end());
    state.counters["scroll_worst_step"] = double(worst - steps.begin());
    std::sort(steps.begin(), steps.end());
    state.counters["first_frame_ms"] = firstFrame;
    state.counters["list_load_ms"] = listLoad;
    state.counters["first_frame_over_load"] = firstFrame / std::max(listLoad, 1e-6);
    state.counters["scroll_steps"] = double(steps.size());
    state.counters["scroll_median_ms"] = steps.empty() ? 0 : steps[steps.size() / 2];
    state.counters["scroll_worst_ms"] = steps.empty() ? 0 : steps.back();
    state.counters["rss_open_MB"] = openMegabytes;
    state.counters["rss_end_MB"] = endMegabytes;
    state.counters["rss_growth_MB"] = endMegabytes - openMegabytes;
    state.counters["rows_on_screen"] = rowsOnScreen;
    // Each photo row on screen reads its thumbnail file once.
    state.counters["pictures_opened"] = picturesOpened;
    if (picturesOpened > 2 * rowsOnScreen)
        state.SkipWithError("opening read picture files beyond the rows on screen");
}
BENCHMARK(ArchiveTab)
    ->Args({10000, 1000})
    ->Args({200, 20})
    ->Iterations(1)
    ->UseManualTime()
    ->Unit(benchmark::kMillisecond);

void ArchiveSearch(benchmark::State& state) {
    const int total = int(state.range(0));
    ArchiveDocuments documents(total, int(state.range(1)));
    auto session = std::make_unique<Session>();
    auto window = std::make_unique<MainWindow>(*session);
    window->show();
    window->tabBarController()->userTappedTab(3);
    window->repaint();
    QCoreApplication::processEvents();
    ArchiveScreen* screen = window->archiveScreen();
    QLineEdit* field = screen->searchBar()->field();
    ArchiveListView* table = screen->listView();
    field->setFocus();
    // Typed one key at a time, then taken back: narrowing and widening searches, accents and a
    // search that ends with no match.
    const QString typed = QStringLiteral("número 12 más");
    // Each keystroke: the rows filtered (the key reaching the field, the model and the view),
    // then the rows painted (thumbnails of rows not seen before are read and pinned).
    std::vector<double> keys;
    std::vector<double> filters;
    int fewest = total;
    const auto press = [&](int key, const QString& text) {
        QKeyEvent event(QEvent::KeyPress, key, Qt::NoModifier, text);
        const auto start = Clock::now();
        QApplication::sendEvent(field, &event);
        filters.push_back(millisecondsSince(start));
        table->viewport()->repaint();
        keys.push_back(millisecondsSince(start));
        fewest = std::min(fewest, table->model()->rowCount());
    };
    // Every keystroke of every iteration counts: the first one of a fresh list also folds the
    // jobs' texts for comparing.
    for (auto _ : state) {
        const std::size_t before = keys.size();
        for (const QChar c : typed)
            press(0, QString(c));
        for (qsizetype i = 0; i < typed.size(); ++i)
            press(Qt::Key_Backspace, QString());
        if (table->model()->rowCount() != total)
            state.SkipWithError("taking the search back does not show every job again");
        double sum = 0;
        for (std::size_t key = before; key < keys.size(); ++key)
            sum += keys[key];
        state.SetIterationTime(sum / 1000.0 / double(keys.size() - before));
    }
    state.counters["first_keystroke_ms"] = keys.empty() ? 0 : keys.front();
    std::sort(keys.begin(), keys.end());
    std::sort(filters.begin(), filters.end());
    state.counters["filter_median_ms"] = filters.empty() ? 0 : filters[filters.size() / 2];
    state.counters["filter_worst_ms"] = filters.empty() ? 0 : filters.back();
    state.counters["keystrokes"] = double(keys.size());
    state.counters["keystroke_median_ms"] = keys.empty() ? 0 : keys[keys.size() / 2];
    state.counters["keystroke_worst_ms"] = keys.empty() ? 0 : keys.back();
    state.counters["fewest_rows"] = fewest;
    window.reset();
    session.reset();
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
}
BENCHMARK(ArchiveSearch)
    ->Args({10000, 1000})
    ->Args({200, 20})
    ->Iterations(3)
    ->UseManualTime()
    ->Unit(benchmark::kMillisecond);

} // namespace

int main(int argc, char** argv) {
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication application(argc, argv);
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
