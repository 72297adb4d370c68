// A progressive JPEG of endless scans (a scan bomb), each scan a few bytes that cost a decoder a
// pass over every block. Qt's reader has no scan limit: it is what a full read used, and what
// every scan costs. Ours stops past the limit; the reads refuse a bomb whose scans the marker
// walk counts before any decode, and the stray byte that hides them from the walk leaves it to
// the decoder's limit.

#include "ProgressiveJpeg.h"

#include "image/Image.h"
#include "image/JpegDecoder.h"

#include <QBuffer>
#include <QCoreApplication>
#include <QImageReader>
#include <QPainter>

#include <benchmark/benchmark.h>

#include <map>

namespace {

// A page photo's size: the time of each scan grows with the blocks.
QImage page() {
    QImage picture(2000, 1500, QImage::Format_RGB32);
    picture.fill(QColor(236, 230, 214));
    QPainter painter(&picture);
    painter.setPen(Qt::black);
    for (int y = 100; y < 1400; y += 60)
        painter.drawLine(150, y, 1850, y);
    return picture;
}

const QByteArray& bomb(int scans) {
    static std::map<int, QByteArray> made;
    auto found = made.find(scans);
    if (found == made.end())
        found = made.emplace(scans, ProgressiveJpeg::ofScans(page(), scans)).first;
    return found->second;
}

// A stray byte after the first segment: decoders skip it; the marker walk stops there.
QByteArray withStrayByte(const QByteArray& data) {
    return data.left(20) + QByteArray(1, '\0') + data.mid(20);
}

void label(benchmark::State& state, const QByteArray& data) {
    state.SetLabel(std::to_string(data.size() / 1024) + " KB");
}

void BM_QtReaderReadsEveryScan(benchmark::State& state) {
    const QByteArray& data = bomb(int(state.range(0)));
    for (auto _ : state) {
        QBuffer buffer;
        buffer.setData(data);
        buffer.open(QIODevice::ReadOnly);
        QImage image = QImageReader(&buffer, "jpeg").read();
        benchmark::DoNotOptimize(image);
    }
    label(state, data);
}

void BM_DecoderStopsPastTheLimit(benchmark::State& state) {
    const QByteArray& data = bomb(int(state.range(0)));
    for (auto _ : state) {
        QImage image = JpegDecoder::decode(data, 2);
        benchmark::DoNotOptimize(image);
    }
    label(state, data);
}

void BM_PhotoReadRefusesCountedScans(benchmark::State& state) {
    const QByteArray& data = bomb(int(state.range(0)));
    for (auto _ : state) {
        auto image = Image::fromData(data);
        benchmark::DoNotOptimize(image);
    }
    label(state, data);
}

void BM_PhotoPreviewOfHiddenScans(benchmark::State& state) {
    const QByteArray data = withStrayByte(bomb(int(state.range(0))));
    for (auto _ : state) {
        auto image = Image::previewFromData(data, QSize(640, 960));
        benchmark::DoNotOptimize(image);
    }
    label(state, data);
}

// 500 scans: the most a photo may have, read in full; 20,000: the bomb of a hostile file.
BENCHMARK(BM_QtReaderReadsEveryScan)
    ->Arg(500)
    ->Arg(20000)
    ->Unit(benchmark::kMillisecond)
    ->Iterations(1);
BENCHMARK(BM_DecoderStopsPastTheLimit)->Arg(500)->Arg(20000)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_PhotoReadRefusesCountedScans)->Arg(20000)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_PhotoPreviewOfHiddenScans)->Arg(20000)->Unit(benchmark::kMillisecond);

} // namespace

int main(int argc, char** argv) {
    QCoreApplication application(argc, argv);
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
