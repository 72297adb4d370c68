// The text finder on a 12-megapixel photo (4000 x 3000, text turned a quarter turn): orientation
// and frame together, and where the time goes; our component detector against the engine's own
// layout analysis.

#include "TestPages.h"
#include "TextPhotos.h"

#include "image/Image.h"
#include "ocr/OcrEngine.h"
#include "ocr/TextBlocks.h"
#include "ocr/TextFinder.h"

#include <benchmark/benchmark.h>

#include <memory>

namespace {

// Times TextFinder::propose on one generated photo, with both layouts and with orientation
// detection on and off, then times the grey copy, the block search and the orientation detection
// as steps of their own. The photo is rendered on the first call and shared after that, so each
// benchmark fetches it before its loop and rendering stays out of the times. The four Propose12MP
// benchmarks differ only in the arguments they hand to Propose.
const Image& photo() {
    static const std::shared_ptr<Image> image = [] {
        TestPages::ensureGuiApplication();
        TextPhotos::Plan plan;
        plan.size = QSize(4000, 3000);
        plan.turned = 1;
        plan.lines = 4;
        plan.seed = 12;
        return std::make_shared<Image>(TextPhotos::render(plan).image);
    }();
    return *image;
}

void Propose(benchmark::State& state, TextFinder::Layout layout, bool orientation) {
    const Image& image = photo();
    TextFinder::Options options;
    options.layout = layout;
    options.detectOrientation = orientation;
    // The engine's first use loads its data: not part of a photo's time.
    OcrEngine engine;
    TextFinder::propose(engine, image, options);
    for (auto _ : state) {
        const TextFinder::Proposal proposal = TextFinder::propose(engine, image, options);
        benchmark::DoNotOptimize(proposal.frame);
        if (!proposal.frame)
            state.SkipWithError("no frame proposed");
    }
    state.SetLabel("4000x3000");
}

void Components(benchmark::State& state) {
    Propose(state, TextFinder::Layout::Components, true);
}
BENCHMARK(Components)->Name("Propose12MP/Components")->Unit(benchmark::kMillisecond);

void Engine(benchmark::State& state) {
    Propose(state, TextFinder::Layout::Engine, true);
}
BENCHMARK(Engine)->Name("Propose12MP/EngineLayout")->Unit(benchmark::kMillisecond);

// The same work as Components without the orientation detection: the difference between the two
// times is roughly what finding the turn costs.
void ComponentsFrameOnly(benchmark::State& state) {
    Propose(state, TextFinder::Layout::Components, false);
}
BENCHMARK(ComponentsFrameOnly)
    ->Name("Propose12MP/Components/FrameOnly")
    ->Unit(benchmark::kMillisecond);

void EngineFrameOnly(benchmark::State& state) {
    Propose(state, TextFinder::Layout::Engine, false);
}
BENCHMARK(EngineFrameOnly)
    ->Name("Propose12MP/EngineLayout/FrameOnly")
    ->Unit(benchmark::kMillisecond);

// The size limit is the finder's own constant, so this step follows the finder when the constant
// changes.
void GreyCopy(benchmark::State& state) {
    const Image& image = photo();
    for (auto _ : state)
        benchmark::DoNotOptimize(TextBlocks::reducedGrey(image, TextFinder::workingSide));
}
BENCHMARK(GreyCopy)->Name("Step/GreyCopy12MP")->Unit(benchmark::kMillisecond);

void Blocks(benchmark::State& state) {
    // Made before the loop, so only the block search is timed. The label shows the reduced size,
    // which is what that search really works on.
    const QImage grey = TextBlocks::reducedGrey(photo(), TextFinder::workingSide).grey;
    for (auto _ : state)
        benchmark::DoNotOptimize(TextBlocks::find(grey));
    state.SetLabel(QStringLiteral("%1x%2").arg(grey.width()).arg(grey.height()).toStdString());
}
BENCHMARK(Blocks)->Name("Step/ComponentBlocks")->Unit(benchmark::kMillisecond);

// The engine's orientation detection alone, on the grey copy's largest block.
void Orientation(benchmark::State& state) {
    const QImage grey = TextBlocks::reducedGrey(photo(), TextFinder::workingSide).grey;
    const TextBlocks::Found found = TextBlocks::find(grey);
    // front() below needs at least one block.
    if (found.blocks.empty()) {
        state.SkipWithError("no block");
        return;
    }
    // The block gets 20 pixels of margin on each side, so 300 x 80 becomes 340 x 120. Near an edge
    // the rectangle may reach outside the picture; QImage::copy accepts that and sets the pixels
    // outside to zero.
    const QImage block = grey.copy(found.blocks.front().rect.adjusted(-20, -20, 20, 20));
    OcrEngine engine;
    // An untimed first call, so that loading does not count in the loop.
    engine.detectOrientation(block);
    for (auto _ : state)
        benchmark::DoNotOptimize(engine.detectOrientation(block));
    state.SetLabel(QStringLiteral("%1x%2").arg(block.width()).arg(block.height()).toStdString());
}
BENCHMARK(Orientation)->Name("Step/EngineOrientation")->Unit(benchmark::kMillisecond);

} // namespace

BENCHMARK_MAIN();
