// Where the text finder puts the frame on photos like the ones people take: the shared real
// receipts (when they lie beside the checkout) and real-looking pages drawn here (worksheets on a
// table, book spreads, menus, receipts, two-line signs, some sideways, and photos of nothing).
// For each photo: the proposed turn against the right one, the share of the person's region the
// frame holds, and the frame's area against the region's.
//
//   frame_report [--engine]      (--engine: the engine's layout analysis instead of ours)

#include "RealPages.h"
#include "SharedPhotos.h"
#include "TestPages.h"

#include "image/Image.h"
#include "ocr/OcrEngine.h"
#include "ocr/TextFinder.h"

#include <QImage>
#include <QTransform>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <vector>

namespace {

struct Tally {
    int photos = 0;
    int held = 0; // >= 80 % held within 2.5 x the region's area
    int sideways = 0;
    int sidewaysRight = 0;
    int wrongTurns = 0;
    int withoutText = 0;
    int invented = 0; // a frame or a turn on a photo without text
    double slowest = 0;
};

constexpr double wantedShare = 0.8;
constexpr double largestRatio = 2.5;

double area(const QRect& r) {
    return r.isEmpty() ? 0 : double(r.width()) * r.height();
}

void measure(OcrEngine& engine, const TextFinder::Options& options, const QString& name,
             const Image& image, const QRect& region, int turnsToUpright, Tally& tally) {
    const QSize size = image.size();
    const auto start = std::chrono::steady_clock::now();
    const TextFinder::Proposal proposal = TextFinder::propose(engine, image, options);
    const double ms =
        std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start).count();
    tally.slowest = std::max(tally.slowest, ms);
    ++tally.photos;
    const char* verdict = "";
    double share = 0, ratio = 0;
    if (region.isEmpty()) {
        ++tally.withoutText;
        const bool invented = proposal.frame || proposal.quarterTurns != 0;
        tally.invented += invented ? 1 : 0;
        verdict = invented ? "INVENTED" : "ok";
    } else {
        if (turnsToUpright != 0) {
            ++tally.sideways;
            tally.sidewaysRight += proposal.quarterTurns == turnsToUpright ? 1 : 0;
        }
        const bool wrongTurn =
            proposal.quarterTurns != 0 && proposal.quarterTurns != turnsToUpright;
        tally.wrongTurns += wrongTurn ? 1 : 0;
        const QRect wanted = TextFinder::turnedRect(region, size, proposal.quarterTurns);
        if (proposal.frame) {
            share = area(proposal.frame->intersected(wanted)) / area(wanted);
            ratio = area(*proposal.frame) / area(wanted);
        }
        const bool held = share >= wantedShare && ratio <= largestRatio;
        tally.held += held ? 1 : 0;
        verdict = wrongTurn ? "WRONG TURN" : held ? "ok" : "MISS";
    }
    const QRect frame = proposal.frame.value_or(QRect());
    std::printf("%-22s %5dx%-5d turn %d want %d conf %5.2f  held %5.1f %%  area %5.2f x  "
                "frame %d,%d,%d,%d  %4.0f ms  %s\n",
                name.toUtf8().constData(), size.width(), size.height(), proposal.quarterTurns,
                turnsToUpright, proposal.orientationConfidence, 100 * share, ratio, frame.x(),
                frame.y(), frame.width(), frame.height(), ms, verdict);
    std::fflush(stdout);
}

void summarise(const char* title, const Tally& t) {
    std::printf("%s: %d photos; frame holds >= 80 %% within 2.5 x the area: %d of %d; sideways "
                "turned right: %d of %d; wrong turns: %d; without text: %d, framed or turned: "
                "%d; slowest %.0f ms\n",
                title, t.photos, t.held, t.photos - t.withoutText, t.sidewaysRight, t.sideways,
                t.wrongTurns, t.withoutText, t.invented, t.slowest);
}

} // namespace

int main(int argc, char** argv) {
    TestPages::ensureGuiApplication();
    TextFinder::Options options;
    if (argc > 1 && std::strcmp(argv[1], "--engine") == 0)
        options.layout = TextFinder::Layout::Engine;
    OcrEngine engine;
    Tally receipts, pages;
    const std::vector<SharedPhotos::Case> shared = SharedPhotos::receipts();
    if (shared.empty())
        std::printf("shared receipts: absent (../shared/photos or TRALUCENT_PHOTOS)\n");
    for (const SharedPhotos::Case& receipt : shared) {
        QString error;
        const std::shared_ptr<Image> photo = Image::fromFile(receipt.imagePath, &error);
        if (!photo) {
            std::printf("%s: %s\n", receipt.id.toUtf8().constData(), error.toUtf8().constData());
            continue;
        }
        measure(engine, options, receipt.id, *photo, receipt.rect, 0, receipts);
    }
    int index = 0;
    for (const RealPages::Plan& plan : RealPages::set()) {
        RealPages::Photo photo = RealPages::render(plan);
        const QString name =
            QStringLiteral("%1-%2%3")
                .arg(RealPages::kindName(plan.kind))
                .arg(++index)
                .arg(plan.turned ? QStringLiteral(" (t%1)").arg(plan.turned) : QString());
        // FRAME_REPORT_PHOTOS=DIR keeps the drawn photos there, to look at.
        if (const QString keep = qEnvironmentVariable("FRAME_REPORT_PHOTOS"); !keep.isEmpty())
            photo.image.scaled(1000, 1000, Qt::KeepAspectRatio, Qt::SmoothTransformation)
                .save(keep + QLatin1Char('/') + RealPages::kindName(plan.kind) +
                      QString::number(index) + QStringLiteral(".png"));
        measure(engine, options, name, Image(std::move(photo.image)), photo.region,
                photo.turnsToUpright, pages);
    }
    engine.end();
    std::printf("\n");
    if (!shared.empty())
        summarise("shared receipts", receipts);
    summarise("drawn pages", pages);
    return 0;
}
