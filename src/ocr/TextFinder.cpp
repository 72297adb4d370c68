#include "ocr/TextFinder.h"

#include "image/ImageUtils.h"
#include "ocr/OcrEngine.h"
#include "ocr/TextBlocks.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <vector>

namespace TextFinder {

namespace {

struct Candidate {
    QRect rect; // grey pixels
    // Median extent of a letter across and along the grey copy's axes.
    double glyphWidth = 0;
    double glyphHeight = 0;
    // From the engine: the median height of its lines (their direction is its own).
    double lineHeight = 0;
    // Light letters on a dark ground.
    bool light = false;
};

// Dark letters on light paper; where there are none, light letters on a dark ground (a sign).
std::vector<Candidate> componentBlocks(const QImage& grey) {
    std::vector<Candidate> candidates;
    for (bool light : {false, true}) {
        QImage picture = grey;
        if (light)
            picture.invertPixels();
        for (const TextBlocks::Block& block : TextBlocks::find(picture).blocks)
            candidates.push_back({block.rect, block.glyphWidth, block.glyphHeight, 0, light});
        if (!candidates.empty())
            break;
    }
    return candidates;
}

std::vector<Candidate> engineBlocks(OcrEngine& engine, const QImage& grey) {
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
        candidates.push_back(candidate);
    }
    std::sort(candidates.begin(), candidates.end(), [](const Candidate& a, const Candidate& b) {
        return qint64(a.rect.width()) * a.rect.height() > qint64(b.rect.width()) * b.rect.height();
    });
    return candidates;
}

double distance(const QRect& rect, const QPointF& point) {
    const double dx = std::max({0.0, rect.left() - point.x(), point.x() - (rect.right() + 1)});
    const double dy = std::max({0.0, rect.top() - point.y(), point.y() - (rect.bottom() + 1)});
    return std::hypot(dx, dy);
}

// The block nearest the centre when one lies near it, else the largest (`candidates` come
// largest first).
const Candidate* choose(const std::vector<Candidate>& candidates, const QSize& size) {
    if (candidates.empty())
        return nullptr;
    const QPointF centre(size.width() / 2.0, size.height() / 2.0);
    const double near = std::min(size.width(), size.height()) / 4.0;
    const Candidate* best = nullptr;
    double bestDistance = near;
    for (const Candidate& candidate : candidates) {
        const double d = distance(candidate.rect, centre);
        // Ties go to the larger block, which comes first.
        if (d <= bestDistance && (!best || d < bestDistance)) {
            best = &candidate;
            bestDistance = d;
        }
    }
    return best ? best : &candidates.front();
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

Proposal propose(OcrEngine& engine, const Image& photo, const Options& options) {
    Proposal proposal;
    const TextBlocks::GreyCopy copy = TextBlocks::reducedGrey(photo, workingSide);
    if (copy.grey.isNull())
        return proposal;
    const std::vector<Candidate> candidates = options.layout == Layout::Engine
                                                  ? engineBlocks(engine, copy.grey)
                                                  : componentBlocks(copy.grey);
    const Candidate* chosen = choose(candidates, copy.grey.size());
    if (!chosen)
        return proposal;

    // The grey copy is reduced by the same whole factor both ways.
    const double scale = (copy.scale.width() + copy.scale.height()) / 2;
    const QRectF block(
        chosen->rect.x() * copy.scale.width(), chosen->rect.y() * copy.scale.height(),
        chosen->rect.width() * copy.scale.width(), chosen->rect.height() * copy.scale.height());
    // A letter's size in grey pixels.
    const double glyph = chosen->lineHeight > 0 ? chosen->lineHeight / 2
                                                : std::max(chosen->glyphWidth, chosen->glyphHeight);
    bool upright = false;
    if (options.detectOrientation) {
        if (const auto seen =
                orientation(engine, photo, copy, chosen->rect, glyph, chosen->light)) {
            proposal.orientationConfidence = seen->confidence;
            if (seen->confidence >= minimumConfidence) {
                proposal.quarterTurns = turnsFor(seen->degrees);
                upright = true;
            }
        }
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
