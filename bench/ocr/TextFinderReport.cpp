// How well the text finder places the frame and finds the orientation, on generated photos from 1
// to 48 megapixels in all four orientations: our component detector and the engine's layout
// analysis side by side.
//
//   text_finder_report [COUNT [MIN_MP [MAX_MP]]]     (defaults: 240 photos, 1 to 48 megapixels)

#include "TestPages.h"
#include "TextPhotos.h"

#include "image/Image.h"
#include "ocr/OcrEngine.h"
#include "ocr/TextFinder.h"

#include <QImage>
#include <QTransform>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <vector>

namespace {

// Renders photos whose text block and turn are known, lets both layouts propose a frame and a turn
// for each, and prints how often they were right and how long they took. main keeps one photo in
// memory at a time, runs the two layouts on that same image with one shared engine, and adds each
// result to the layout's Tally. Photos with and without text are counted apart, so misses and
// inventions do not mix. Rates, medians and maxima are worked out after the last photo.
struct Tally {
    int photos = 0;
    int placed = 0;
    int withText = 0;
    int threeLines = 0;
    int oriented = 0;    // of those with three lines or more
    int orientedAll = 0; // of all with text
    int wrongTurns = 0;  // a turn that is not the right one, on a photo with text
    int withoutText = 0;
    // Only turns are counted here; a frame goes to inventedFrames, so a photo with both adds one
    // to each.
    int invented = 0; // a turn, or a frame, on a photo without text
    int inventedFrames = 0;
    std::vector<double> milliseconds;
    std::vector<double> bigMilliseconds; // 10 to 14 megapixels
};

// Gives the place of a rectangle after its picture of the given size is turned clockwise.
// trueMatrix adds the shift that brings the turned picture's corner back to (0, 0). On 4000 x 3000
// with one quarter turn, a 300 x 50 rectangle at (100, 200) lands at (2750, 100) as 50 x 300.
QRect turned(const QRect& rect, const QSize& size, int quarterTurns) {
    const QTransform turn =
        QImage::trueMatrix(QTransform().rotate(90 * quarterTurns), size.width(), size.height());
    return turn.mapRect(QRectF(rect)).toRect();
}

// A whole of 0 gives 0 instead of a division by zero. 100.0 comes first so that the division is
// not done in integers: 3 of 8 gives 37.5.
double percent(int part, int whole) {
    return whole ? 100.0 * part / whole : 0;
}

// Takes a copy because it sorts. With an even number of values it returns the upper of the two
// middle ones: 10, 20, 30, 40 gives 30.
double median(std::vector<double> values) {
    if (values.empty())
        return 0;
    std::sort(values.begin(), values.end());
    return values[values.size() / 2];
}

// An empty list is normal here: the 10 to 14 megapixel times stay empty when no photo falls in
// that range.
double highest(const std::vector<double>& values) {
    return values.empty() ? 0 : *std::max_element(values.begin(), values.end());
}

} // namespace

int main(int argc, char** argv) {
    TestPages::ensureGuiApplication();
    const int count = argc > 1 ? std::atoi(argv[1]) : 240;
    const double low = argc > 2 ? std::atof(argv[2]) : 1;
    const double high = argc > 3 ? std::atof(argv[3]) : 48;
    // Being set is enough, whatever the value.
    const bool verbose = std::getenv("TEXT_FINDER_VERBOSE") != nullptr;
    // layouts, names and tallies share the index l, so their order must stay the same.
    const TextFinder::Layout layouts[] = {TextFinder::Layout::Components,
                                          TextFinder::Layout::Engine};
    const char* names[] = {"components", "engine layout"};
    Tally tallies[2];
    const auto plans = TextPhotos::plans(count, low, high, 2026);
    // Nothing warms the engine up here: what it loads on first use counts in the time of the
    // proposal that first needs it.
    OcrEngine engine;
    for (size_t i = 0; i < plans.size(); ++i) {
        const TextPhotos::Plan& plan = plans[i];
        TextPhotos::Photo photo = TextPhotos::render(plan);
        // The pixels are moved out of photo, so the size is read from image from here on. The
        // block and the right turn stay in photo and are still needed below.
        const Image image(std::move(photo.image));
        const QSize size = image.size();
        for (int l = 0; l < 2; ++l) {
            Tally& tally = tallies[l];
            TextFinder::Options options;
            options.layout = layouts[l];
            const auto start = std::chrono::steady_clock::now();
            const TextFinder::Proposal proposal = TextFinder::propose(engine, image, options);
            const double ms =
                std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start)
                    .count();
            tally.milliseconds.push_back(ms);
            const double megapixels = size.width() * double(size.height()) / 1e6;
            if (megapixels >= 10 && megapixels <= 14)
                tally.bigMilliseconds.push_back(ms);
            ++tally.photos;
            bool placed = false;
            if (plan.lines == 0) {
                ++tally.withoutText;
                if (proposal.quarterTurns != 0)
                    ++tally.invented;
                if (proposal.frame)
                    ++tally.inventedFrames;
            } else {
                ++tally.withText;
                // A photo that is already upright is right with a turn of 0. When one turn is
                // wanted, an answer of 0 is a miss but no wrong turn, while an answer of 3 is
                // both.
                const bool right = proposal.quarterTurns == photo.turnsToUpright;
                if (right)
                    ++tally.orientedAll;
                else if (proposal.quarterTurns != 0)
                    ++tally.wrongTurns;
                if (plan.lines >= 3) {
                    ++tally.threeLines;
                    if (right)
                        ++tally.oriented;
                }
                // The known block is turned by the proposed turn, not by the right one, because
                // the frame is compared in the picture as the finder would turn it. The frame is
                // therefore judged separately from the orientation.
                const QRect block = turned(photo.block, size, proposal.quarterTurns);
                if (proposal.frame) {
                    const QRect& frame = *proposal.frame;
                    // The frame must hold the whole block and have at most twice its area. For a
                    // block of 1000 x 200 the limit is 400,000 pixels: 1100 x 300 passes, 1200 x
                    // 400 does not.
                    placed =
                        frame.contains(block) && qint64(frame.width()) * frame.height() <=
                                                     2 * qint64(block.width()) * block.height();
                }
                if (placed)
                    ++tally.placed;
            }
            if (verbose) {
                const QRect block = turned(photo.block, size, proposal.quarterTurns);
                std::printf("%3zu %-13s %5dx%-5d lines %d %s turn %d want %d conf %6.2f  %s"
                            " block %d,%d,%d,%d frame %d,%d,%d,%d  %.0f ms\n",
                            i, names[l], size.width(), size.height(), plan.lines,
                            plan.centred ? "centre" : "away  ", proposal.quarterTurns,
                            photo.turnsToUpright, proposal.orientationConfidence,
                            plan.lines == 0 ? (proposal.frame ? "FRAME" : "none ")
                                            : (placed ? "ok   " : "MISS "),
                            block.x(), block.y(), block.width(), block.height(),
                            proposal.frame ? proposal.frame->x() : 0,
                            proposal.frame ? proposal.frame->y() : 0,
                            proposal.frame ? proposal.frame->width() : 0,
                            proposal.frame ? proposal.frame->height() : 0, ms);
            }
        }
    }
    engine.end();
    std::printf("%d photos, %.0f to %.0f megapixels, four orientations\n", count, low, high);
    for (int l = 0; l < 2; ++l) {
        const Tally& t = tallies[l];
        std::printf("\n%s:\n", names[l]);
        std::printf("  frame holds the block within twice its area: %d of %d (%.1f %%)\n", t.placed,
                    t.withText, percent(t.placed, t.withText));
        std::printf("  orientation found, three lines or more: %d of %d (%.1f %%); all with "
                    "text: %d of %d (%.1f %%); wrong turns: %d\n",
                    t.oriented, t.threeLines, percent(t.oriented, t.threeLines), t.orientedAll,
                    t.withText, percent(t.orientedAll, t.withText), t.wrongTurns);
        std::printf("  without text: %d photos, turns invented: %d, frames proposed: %d\n",
                    t.withoutText, t.invented, t.inventedFrames);
        std::printf("  time: median %.1f ms, slowest %.1f ms; 10-14 megapixels: median %.1f ms, "
                    "slowest %.1f ms\n",
                    median(t.milliseconds), highest(t.milliseconds), median(t.bigMilliseconds),
                    highest(t.bigMilliseconds));
    }
    return 0;
}
