#include "ocr/TextFinder.h"

#include "image/ImageUtils.h"
#include "ocr/OcrEngine.h"
#include "ocr/TextBlocks.h"
#include "ocr/TextRegions.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <vector>

namespace TextFinder {

namespace {

// A part of a text, to judge its orientation on: a block of letters of one size.
struct Part {
    QRect rect;       // grey pixels
    double glyph = 0; // a letter's size in grey pixels
    int glyphs = 0;
    QRect text; // the whole text it is part of, grey pixels
};

struct Candidate {
    QRect rect; // grey pixels
    // Median extent of a letter across and along the grey copy's axes, in its largest block.
    double glyphWidth = 0;
    double glyphHeight = 0;
    // From the engine: the median height of its lines (their direction is its own).
    double lineHeight = 0;
    // Light letters on a dark ground.
    bool light = false;
    // How much text it holds, and its blocks, most letters first.
    double weight = 0;
    int glyphs = 0;
    std::vector<Part> parts;
};

// The texts of the photo, dark letters on light paper and light letters on a dark ground (a
// sign) alike, the one holding most text first.
std::vector<Candidate> componentTexts(const QImage& grey) {
    std::vector<Candidate> candidates;
    for (bool light : {false, true}) {
        QImage picture = grey;
        if (light)
            picture.invertPixels();
        const std::vector<TextBlocks::Block> blocks = TextBlocks::find(picture).blocks;
        for (const TextRegions::Region& region : TextRegions::group(blocks)) {
            const TextBlocks::Block& largest = blocks[size_t(region.blocks.front())];
            Candidate candidate;
            candidate.rect = region.rect;
            candidate.glyphWidth = largest.glyphWidth;
            candidate.glyphHeight = largest.glyphHeight;
            candidate.light = light;
            candidate.weight = region.weight;
            candidate.glyphs = region.glyphs;
            for (int i : region.blocks) {
                const TextBlocks::Block& block = blocks[size_t(i)];
                candidate.parts.push_back({block.rect,
                                           std::max(block.glyphWidth, block.glyphHeight),
                                           block.glyphs, region.rect});
            }
            candidates.push_back(std::move(candidate));
        }
    }
    std::stable_sort(candidates.begin(), candidates.end(),
                     [](const Candidate& a, const Candidate& b) { return a.weight > b.weight; });
    // Where dark and light texts lie on one another, one is the letters and the other the gaps
    // and holes between them: the one holding more text is the text.
    std::vector<Candidate> texts;
    for (Candidate& candidate : candidates) {
        const bool shadow = std::any_of(texts.begin(), texts.end(), [&](const Candidate& kept) {
            if (kept.light == candidate.light)
                return false;
            const QRect shared = kept.rect.intersected(candidate.rect);
            const qint64 smaller =
                std::min(qint64(kept.rect.width()) * kept.rect.height(),
                         qint64(candidate.rect.width()) * candidate.rect.height());
            return !shared.isEmpty() && 2 * qint64(shared.width()) * shared.height() >= smaller;
        });
        if (!shadow)
            texts.push_back(std::move(candidate));
    }
    return texts;
}

std::vector<Candidate> engineTexts(OcrEngine& engine, const QImage& grey) {
    std::vector<Candidate> candidates;
    for (LayoutBlock& block : engine.analyseLayout(grey)) {
        if (!block.text || block.lineHeights.empty())
            continue;
        std::nth_element(block.lineHeights.begin(),
                         block.lineHeights.begin() + block.lineHeights.size() / 2,
                         block.lineHeights.end());
        Candidate candidate;
        candidate.rect =
            QRect(QPoint(block.left, block.top), QPoint(block.right - 1, block.bottom - 1));
        candidate.lineHeight = block.lineHeights[block.lineHeights.size() / 2];
        candidate.weight = double(candidate.rect.width()) * candidate.rect.height();
        candidate.parts.push_back({candidate.rect, candidate.lineHeight / 2, 0, candidate.rect});
        candidates.push_back(candidate);
    }
    std::stable_sort(candidates.begin(), candidates.end(),
                     [](const Candidate& a, const Candidate& b) { return a.weight > b.weight; });
    return candidates;
}

const Candidate* choose(const std::vector<Candidate>& candidates, const QSize& size) {
    std::vector<TextRegions::Region> regions;
    regions.reserve(candidates.size());
    for (const Candidate& candidate : candidates)
        regions.push_back({candidate.rect, {}, candidate.glyphs, candidate.weight});
    const TextRegions::Region* chosen = TextRegions::choose(regions, size);
    return chosen ? &candidates[size_t(chosen - regions.data())] : nullptr;
}

// Clockwise quarter turns that undo the turn the engine sees in the picture.
int turnsFor(int degrees) {
    return ((360 - degrees) / 90) % 4;
}

// The engine judges the block alone, with a letter's width of paper around it, at a size where
// its letters are about `osdGlyph` pixels, and no more of it than `osdSide` pixels square about
// its centre: enough letters to judge, and the time stays small.
constexpr double osdGlyph = 20;
constexpr double osdSide = 400;
// Letters smaller than this in the grey copy are read again from the photo for the engine.
constexpr double fineGlyph = 14;

std::optional<DetectedOrientation> orientation(OcrEngine& engine, const Image& photo,
                                               const TextBlocks::GreyCopy& copy,
                                               const QRect& greyBlock, double glyph, bool light) {
    if (glyph <= 0)
        return std::nullopt;
    const double factor = std::clamp(osdGlyph / glyph, 0.02, 4.0);
    QRectF region = QRectF(greyBlock).adjusted(-glyph, -glyph, glyph, glyph);
    const double side = osdSide / factor;
    if (region.width() > side)
        region = QRectF(region.center().x() - side / 2, region.y(), side, region.height());
    if (region.height() > side)
        region = QRectF(region.x(), region.center().y() - side / 2, region.width(), side);
    region &= QRectF(copy.grey.rect());
    QImage grey;
    if (glyph >= fineGlyph) {
        // The grey copy has detail enough.
        grey = copy.grey.copy(region.toAlignedRect());
        if (factor < 0.75)
            grey =
                grey.scaled(grey.size() * factor, Qt::IgnoreAspectRatio, Qt::SmoothTransformation);
    } else {
        // Small letters are read again from the photo, finer.
        const QRectF inPhoto(region.x() * copy.scale.width(), region.y() * copy.scale.height(),
                             region.width() * copy.scale.width(),
                             region.height() * copy.scale.height());
        const double perPhotoPixel = factor / ((copy.scale.width() + copy.scale.height()) / 2);
        const unsigned longer = unsigned(
            std::ceil(std::max(inPhoto.width(), inPhoto.height()) * std::min(perPhotoPixel, 1.0)));
        const std::shared_ptr<Image> cut = ImageUtils::cropImage(photo, inPhoto, longer, 0);
        if (!cut)
            return std::nullopt;
        grey = cut->upright().convertToFormat(QImage::Format_Grayscale8);
        const QSize wanted = (region.size() * factor).toSize();
        if (grey.width() < wanted.width())
            grey = grey.scaled(wanted, Qt::IgnoreAspectRatio, Qt::SmoothTransformation);
    }
    // The engine reads dark letters.
    if (light)
        grey.invertPixels();
    return engine.detectOrientation(grey);
}

// A text with fewer letters than this is judged together with the photo's other texts.
constexpr int enoughGlyphs = 40;
// At most this many parts are judged.
constexpr int mostJudgements = 3;

struct Turn {
    int quarterTurns = 0;
    float confidence = 0;
    // The judgements settled on a way up, whether or not it needs a turn.
    bool sure = false;
};

// The parts to judge the turn on: the chosen text's blocks, most letters first, then, when it
// holds few letters, the other texts' blocks of the same ink; one part per place.
std::vector<Part> judgedParts(const std::vector<Candidate>& candidates, const Candidate& chosen) {
    std::vector<Part> parts = chosen.parts;
    if (chosen.glyphs < enoughGlyphs) {
        std::vector<Part> others;
        for (const Candidate& candidate : candidates) {
            if (&candidate != &chosen && candidate.light == chosen.light)
                others.insert(others.end(), candidate.parts.begin(), candidate.parts.end());
        }
        std::stable_sort(others.begin(), others.end(),
                         [](const Part& a, const Part& b) { return a.glyphs > b.glyphs; });
        parts.insert(parts.end(), others.begin(), others.end());
    }
    std::vector<Part> distinct;
    for (const Part& part : parts) {
        if (int(distinct.size()) == mostJudgements)
            break;
        const QPoint centre = part.rect.center();
        const bool seen = std::any_of(distinct.begin(), distinct.end(), [&](const Part& d) {
            const double reach = osdSide / 2 * d.glyph / osdGlyph;
            return std::abs(d.rect.center().x() - centre.x()) < reach &&
                   std::abs(d.rect.center().y() - centre.y()) < reach;
        });
        if (!seen && part.glyph > 0)
            distinct.push_back(part);
    }
    return distinct;
}

// The turn the judgements of the parts agree on. One sure judgement of no turn is enough; a turn
// is asked of the next part too, and wins only when it is sure, and its judgements together
// outweigh all others twice over.
Turn judgeTurn(OcrEngine& engine, const Image& photo, const TextBlocks::GreyCopy& copy,
               const std::vector<Part>& parts, bool light) {
    float weights[4] = {0, 0, 0, 0};
    float surest[4] = {0, 0, 0, 0};
    int counts[4] = {0, 0, 0, 0};
    int judged = 0;
    // Sure: one sure judgement, or several that together are twice as sure; and together they
    // outweigh all the others twice over.
    const auto sureOf = [&](int turns, float rest) {
        return (surest[turns] >= minimumConfidence ||
                (counts[turns] >= 2 && weights[turns] >= 2 * minimumConfidence)) &&
               weights[turns] >= 2 * rest;
    };
    for (const Part& part : parts) {
        // Other texts are asked only while the chosen one leaves the turn unsure.
        if (judged > 0 && part.text != parts.front().text) {
            const int leading = int(std::max_element(weights, weights + 4) - weights);
            const float rest = weights[0] + weights[1] + weights[2] + weights[3] - weights[leading];
            if (sureOf(leading, rest))
                break;
        }
        // As many lines about the part as the engine takes at once, all of its own text.
        const double factor = std::clamp(osdGlyph / part.glyph, 0.02, 4.0);
        const double side = osdSide / factor;
        QRectF window(0, 0, side, side);
        window.moveCenter(QRectF(part.rect).center());
        window &= QRectF(part.text);
        const auto seen =
            orientation(engine, photo, copy, window.toAlignedRect(), part.glyph, light);
        if (!seen)
            continue;
        ++judged;
        const int turns = turnsFor(seen->degrees);
        weights[turns] += seen->confidence;
        surest[turns] = std::max(surest[turns], seen->confidence);
        ++counts[turns];
        // One sure judgement that the text is upright is enough; a turn is asked again.
        if (judged == 1 && turns == 0 && seen->confidence >= minimumConfidence)
            break;
        const int leading = int(std::max_element(weights, weights + 4) - weights);
        const float rest = weights[0] + weights[1] + weights[2] + weights[3] - weights[leading];
        if (judged >= 2 && sureOf(leading, rest))
            break;
    }
    Turn turn;
    const int leading = int(std::max_element(weights, weights + 4) - weights);
    const float rest = weights[0] + weights[1] + weights[2] + weights[3] - weights[leading];
    turn.confidence = weights[leading] - rest;
    turn.sure = sureOf(leading, rest);
    if (turn.sure)
        turn.quarterTurns = leading;
    return turn;
}

} // namespace

QString turnWords(int quarterTurns) {
    switch (((quarterTurns % 4) + 4) % 4) {
    case 1:
        return QStringLiteral("cw");
    case 2:
        return QStringLiteral("cw cw");
    case 3:
        return QStringLiteral("ccw");
    default:
        return {};
    }
}

QRect turnedRect(const QRect& rect, const QSize& size, int quarterTurns) {
    const int w = size.width();
    const int h = size.height();
    switch (((quarterTurns % 4) + 4) % 4) {
    case 1:
        return QRect(h - rect.y() - rect.height(), rect.x(), rect.height(), rect.width());
    case 2:
        return QRect(w - rect.x() - rect.width(), h - rect.y() - rect.height(), rect.width(),
                     rect.height());
    case 3:
        return QRect(rect.y(), w - rect.x() - rect.width(), rect.height(), rect.width());
    default:
        return rect;
    }
}

namespace {

// Each pixel the mean of its 3 x 3 neighbourhood: sensor noise read at full size clumps into specks
// the size of small letters, which this smooths away while strokes keep their contrast.
QImage smoothed(const QImage& grey) {
    const int w = grey.width();
    const int h = grey.height();
    std::vector<uint16_t> across(size_t(w) * size_t(h));
    for (int y = 0; y < h; ++y) {
        const uchar* line = grey.constScanLine(y);
        for (int x = 0; x < w; ++x)
            across[size_t(y) * w + x] =
                uint16_t(line[std::max(0, x - 1)] + line[x] + line[std::min(w - 1, x + 1)]);
    }
    QImage result(w, h, QImage::Format_Grayscale8);
    for (int y = 0; y < h; ++y) {
        const uint16_t* above = &across[size_t(std::max(0, y - 1)) * w];
        const uint16_t* here = &across[size_t(y) * w];
        const uint16_t* below = &across[size_t(std::min(h - 1, y + 1)) * w];
        uchar* out = result.scanLine(y);
        for (int x = 0; x < w; ++x)
            out[x] = uchar((above[x] + here[x] + below[x] + 4) / 9);
    }
    return result;
}

} // namespace

bool holdsText(const Image& photo, const QRectF& rect) {
    // The size recognition cuts a part to; a part's letters may fill it.
    constexpr unsigned cutSide = 1000;
    const std::shared_ptr<Image> cut = ImageUtils::cropImage(photo, rect, cutSide, 0);
    if (!cut)
        return false;
    QImage grey = TextBlocks::reducedGrey(*cut, workingSide).grey;
    if (grey.isNull())
        return false;
    grey = smoothed(grey);
    // A few letters of any size, or one or two large ones (a big "NO" framed close).
    const double large = std::min(grey.width(), grey.height()) / 10.0;
    for (bool light : {false, true}) {
        QImage picture = grey;
        if (light)
            picture.invertPixels();
        for (const TextBlocks::Block& block : TextBlocks::find(picture, 1.0, 1).blocks) {
            if (TextRegions::textLike(block) &&
                (block.glyphs >= TextBlocks::fewestLetters ||
                 std::max(block.glyphWidth, block.glyphHeight) >= large))
                return true;
        }
    }
    return false;
}

Proposal propose(OcrEngine& engine, const Image& photo, const Options& options) {
    Proposal proposal;
    const TextBlocks::GreyCopy copy = TextBlocks::reducedGrey(photo, workingSide);
    if (copy.grey.isNull())
        return proposal;
    const std::vector<Candidate> candidates = options.layout == Layout::Engine
                                                  ? engineTexts(engine, copy.grey)
                                                  : componentTexts(copy.grey);
    const Candidate* chosen = choose(candidates, copy.grey.size());
    if (!chosen)
        return proposal;

    // The grey copy is reduced by the same whole factor both ways.
    const double scale = (copy.scale.width() + copy.scale.height()) / 2;
    const QRectF block(
        chosen->rect.x() * copy.scale.width(), chosen->rect.y() * copy.scale.height(),
        chosen->rect.width() * copy.scale.width(), chosen->rect.height() * copy.scale.height());
    bool upright = false;
    if (options.detectOrientation) {
        const Turn turn =
            judgeTurn(engine, photo, copy, judgedParts(candidates, *chosen), chosen->light);
        proposal.orientationConfidence = std::max(0.0f, turn.confidence);
        proposal.quarterTurns = turn.quarterTurns;
        upright = turn.sure;
    }
    // About one line of margin: a line is about twice a letter's median extent across it.
    // Which extent is across the lines: the turn says so; without one, Latin letters are
    // taller than wide.
    double across = chosen->glyphHeight;
    if (upright ? proposal.quarterTurns % 2 == 1 : chosen->glyphWidth > 1.1 * chosen->glyphHeight)
        across = chosen->glyphWidth;
    const double line = (chosen->lineHeight > 0 ? chosen->lineHeight : 2 * across) * scale;

    const QSize size = photo.size();
    // A small block keeps a margin in proportion, so that the frame stays close to it, but never
    // less than half a letter: a single line's ink is lower than the line it sits in.
    const double margin = std::min(
        line, std::max(0.25 * std::min(block.width(), block.height()), 0.5 * across * scale));
    QRectF frame = block.adjusted(-margin, -margin, margin, margin);
    const QRect bounds(QPoint(0, 0), size);
    QRect whole(QPoint(int(std::floor(frame.left())), int(std::floor(frame.top()))),
                QPoint(int(std::ceil(frame.right())) - 1, int(std::ceil(frame.bottom())) - 1));
    whole = whole.intersected(bounds);
    if (whole.isEmpty())
        return proposal;
    // Not narrower than the engine reads, grown about its centre within the photo.
    const int minimumWidth = std::min(minimumSide, size.width());
    const int minimumHeight = std::min(minimumSide, size.height());
    if (whole.width() < minimumWidth) {
        const int left =
            std::clamp(whole.center().x() - minimumWidth / 2, 0, size.width() - minimumWidth);
        whole.setLeft(left);
        whole.setWidth(minimumWidth);
    }
    if (whole.height() < minimumHeight) {
        const int top =
            std::clamp(whole.center().y() - minimumHeight / 2, 0, size.height() - minimumHeight);
        whole.setTop(top);
        whole.setHeight(minimumHeight);
    }
    proposal.frame = turnedRect(whole, size, proposal.quarterTurns);
    return proposal;
}

} // namespace TextFinder
