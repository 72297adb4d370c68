// The recognizer's worker thread: one job at a time, off the main thread, results back on the main
// thread in order, none for a receiver that has gone; and a framed part read by the real engine.

#include "ocr/Recognizer.h"

#include "ocr/OcrEngine.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QFont>
#include <QPainter>
#include <QThread>

#include <gtest/gtest.h>

#include <atomic>
#include <map>
#include <vector>

namespace {

// Runs the calling thread's event loop in slices of up to 10 ms, so results posted to that thread
// can arrive while the test waits. It gives up after about 10 seconds; the condition is then asked
// once more, so the answer is its latest state and not merely that time ran out.
bool waitUntil(const std::function<bool()>& condition) {
    QElapsedTimer timer;
    timer.start();
    while (!condition() && timer.elapsed() < 10000)
        QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
    return condition();
}

TEST(Recognizer, OneJobAtATimeOffTheMainThreadResultsInOrderOnIt) {
    Recognizer recognizer;
    QObject receiver;
    std::atomic<int> running = 0;
    std::atomic<int> mostAtOnce = 0;
    std::atomic<bool> workOnMain = false;
    std::vector<int> delivered;
    bool deliveredOffMain = false;
    for (int job = 0; job < 5; ++job) {
        recognizer.run<int>(
            &receiver,
            [&, job] {
                // The count includes this job, so a job that overlaps another would see 2. The
                // sleep below keeps each job in progress long enough for an overlap to show.
                const int now = ++running;
                mostAtOnce = std::max(mostAtOnce.load(), now);
                workOnMain = workOnMain || QThread::currentThread() == qApp->thread();
                QThread::msleep(5);
                --running;
                // Results are ten times the job's number, so the delivered list shows the order as
                // well as the number: 0, 10, 20, 30, 40.
                return job * 10;
            },
            [&](int result) {
                // The delivered list and this flag are plain variables, as the callbacks are meant
                // to run on the main thread, the one that also polls the list in waitUntil.
                deliveredOffMain = deliveredOffMain || QThread::currentThread() != qApp->thread();
                delivered.push_back(result);
            });
    }
    ASSERT_TRUE(waitUntil([&] { return delivered.size() == 5; }));
    EXPECT_EQ(delivered, (std::vector<int>{0, 10, 20, 30, 40}));
    EXPECT_EQ(mostAtOnce, 1);
    EXPECT_FALSE(workOnMain);
    EXPECT_FALSE(deliveredOffMain);
}

TEST(Recognizer, AResultForAReceiverThatHasGoneIsDropped) {
    Recognizer recognizer;
    auto* receiver = new QObject;
    bool called = false;
    std::atomic<bool> release = false;
    // The job spins until it is released, so it cannot finish while its receiver still lives.
    recognizer.run<int>(
        receiver,
        [&release] {
            while (!release)
                QThread::msleep(1);
            return 1;
        },
        [&called](int) { called = true; });
    // The order matters: the receiver goes first, then the job may end. The other way round the
    // result could be delivered before the receiver is deleted.
    delete receiver;
    release = true;
    // Once the worker is done, its result would already be on its way; the event passes after this
    // give a wrongly kept callback the chance to run.
    recognizer.waitForDone();
    QCoreApplication::processEvents();
    QCoreApplication::processEvents();
    EXPECT_FALSE(called);
}

TEST(Recognizer, ReadsTheFramedPartAndSaysForWhichRequest) {
    QImage pixels(1200, 600, QImage::Format_RGB32);
    pixels.fill(Qt::white);
    QPainter painter(&pixels);
    QFont font(QStringLiteral("DejaVu Sans"));
    font.setPixelSize(48);
    painter.setFont(font);
    painter.setPen(Qt::black);
    // The words fill the same rectangle that the first request frames; the rest of the picture
    // stays white.
    painter.drawText(QRect(600, 400, 600, 100), Qt::AlignCenter, QStringLiteral("Hello world"));
    painter.end();
    auto photo = std::make_shared<const Image>(pixels);

    Recognizer recognizer;
    struct Outcome {
        std::optional<QString> text;
        std::shared_ptr<Image> cutOut;
    };
    // Outcomes are kept by request number, so the checks do not depend on which answer comes
    // first.
    std::map<int, Outcome> outcomes;
    // The connection names no context object, so the lambda runs in whichever thread emits the
    // signal. The map has no lock and is read by the waiting main thread, so the signal has to be
    // emitted there.
    QObject::connect(
        &recognizer, &Recognizer::recognized,
        [&](int request, const std::optional<QString>& text, std::shared_ptr<Image> cutOut) {
            outcomes[request] = {text, cutOut};
        });
    Recognizer::Request text{photo, QRectF(600, 400, 600, 100), 1000, 0, QStringLiteral("eng")};
    // This frame starts at 2000, 2000, beyond the 1200 by 600 picture. It must still be answered,
    // since the wait below counts two outcomes.
    Recognizer::Request outside{photo, QRectF(2000, 2000, 50, 50), 1000, 0, QStringLiteral("eng")};
    const int first = recognizer.recognize(text);
    const int second = recognizer.recognize(outside);
    EXPECT_NE(first, second);
    photo.reset(); // the requests hold what they need
    ASSERT_TRUE(waitUntil([&] { return outcomes.size() == 2; }));
    ASSERT_TRUE(outcomes[first].text);
    EXPECT_EQ(outcomes[first].text->simplified(), "Hello world");
    ASSERT_TRUE(outcomes[first].cutOut);
    // The cut-out keeps the frame's own 600 by 100 pixels.
    EXPECT_EQ(outcomes[first].cutOut->size(), QSize(600, 100));
    EXPECT_FALSE(outcomes[second].text);
    EXPECT_FALSE(outcomes[second].cutOut) << "the part lies outside the photo";
}

// Each recognizer owns its engine: its jobs all get that one, on the worker, with the language its
// last reading loaded; another recognizer's jobs get another engine.
TEST(Recognizer, JobsShareTheRecognizersOwnEngineAndItsLanguage) {
    QImage pixels(600, 120, QImage::Format_RGB32);
    pixels.fill(Qt::white);
    QPainter painter(&pixels);
    QFont font(QStringLiteral("DejaVu Sans"));
    font.setPixelSize(48);
    painter.setFont(font);
    painter.setPen(Qt::black);
    painter.drawText(pixels.rect(), Qt::AlignCenter, QStringLiteral("Buenos dias"));
    painter.end();
    auto photo = std::make_shared<const Image>(pixels);

    struct Seen {
        const OcrEngine* engine = nullptr;
        std::optional<QString> language;
        bool ready = false;
        // Starts as true so that a record nobody filled in fails the last check.
        bool onMain = true;
    };
    const auto look = [](OcrEngine& engine) {
        return Seen{&engine, engine.language(), engine.recognitionEngine().ready(),
                    QThread::currentThread() == qApp->thread()};
    };
    Recognizer recognizer;
    Recognizer other;
    QObject receiver;
    std::vector<Seen> seen;
    const auto keep = [&seen](Seen s) { seen.push_back(s); };
    // Queued ahead of the reading, this look finds an engine without a language; the same look
    // queued after the reading finds "spa" loaded.
    recognizer.run<Seen>(&receiver, look, keep);
    std::optional<QString> read;
    QObject::connect(&recognizer, &Recognizer::recognized,
                     [&read](int, const std::optional<QString>& text) { read = text; });
    recognizer.recognize({photo, QRectF(pixels.rect()), 1000, 0, QStringLiteral("spa")});
    recognizer.run<Seen>(&receiver, look, keep);
    // The first recognizer must finish before the other starts. They work on separate threads, so
    // otherwise the other's result could come in early and seen[2] would not be the other's
    // engine.
    recognizer.waitForDone();
    other.run<Seen>(&receiver, look, keep);
    ASSERT_TRUE(waitUntil([&] { return seen.size() == 3 && read; }));
    EXPECT_TRUE(read->contains(QStringLiteral("Buenos"))) << read->toStdString();
    EXPECT_EQ(seen[0].engine, seen[1].engine);
    EXPECT_FALSE(seen[0].language);
    EXPECT_EQ(seen[1].language, QStringLiteral("spa"));
    EXPECT_TRUE(seen[1].ready) << "the engine stays loaded between jobs";
    // Only the addresses are compared. Both recognizers are still alive here, so two engines
    // cannot share an address by reuse.
    EXPECT_NE(seen[2].engine, seen[0].engine);
    EXPECT_FALSE(seen[2].language);
    for (const Seen& s : seen)
        EXPECT_FALSE(s.onMain);
}

} // namespace
