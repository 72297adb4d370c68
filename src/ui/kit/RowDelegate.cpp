/*
 * Draws a list row straight from the roles of its model index, with no widget behind the row. A
 * disabled index takes the header course; otherwise a plain list gets the cell and a separator,
 * and a grouped list gets the same cell inside its slice of the section's rounded panel. The cell
 * is laid out from both ends inward: the picture moves the left limit, the mark and the note move
 * the right one, and the name takes what is left. Font, style and current row are read anew from
 * the option's widget at each call, so the delegate holds no state of its own.
 */
#include "ui/kit/RowDelegate.h"

#include "ui/kit/Drawing.h"
#include "ui/kit/ListView.h"

#include <QPainter>
#include <QPainterPath>
#include <QPixmap>

#include <algorithm>
#include <cmath>

namespace {

constexpr int groupMargin = 10;
const QColor separator(224, 224, 224);
const QColor groupBorder(171, 171, 171);

// The highlight follows the view's current index, not the selected state in the option. Without an
// item view as the option's widget no row is highlighted.
bool isCurrent(const QStyleOptionViewItem& option, const QModelIndex& index) {
    const auto* view = qobject_cast<const QAbstractItemView*>(option.widget);
    return view && view->currentIndex() == index;
}

void paintHeader(QPainter& painter, const QFont& font, const QRect& rect, const QString& title) {
    QFont bold = font;
    bold.setBold(true);
    bold.setPixelSize(17);
    painter.setFont(bold);
    // Aligned to the bottom of the band, so the group gap stays empty above the title: a band of
    // 43 pixels at y 0 has bottom 42, and the title starts at 42 + 1 - 33 = 10.
    const QRect headerRect(groupMargin + 9, rect.bottom() + 1 - RowDelegate::headerHeight,
                           rect.width() - 2 * groupMargin - 9, RowDelegate::headerHeight);
    // A pale copy one pixel lower goes first and the dark title over it, which makes the text look
    // engraved. In the other order the pale copy would cover the title.
    painter.setPen(QColor(255, 255, 255, 200));
    painter.drawText(headerRect.translated(0, 1), Qt::AlignVCenter | Qt::AlignLeft, title);
    painter.setPen(QColor(76, 86, 108));
    painter.drawText(headerRect, Qt::AlignVCenter | Qt::AlignLeft, title);
}

void paintCell(QPainter& painter, const QFont& font, const QRect& rect, const QModelIndex& index,
               bool highlighted) {
    if (highlighted)
        Drawing::fillVerticalGradient(painter, rect, QColor(5, 140, 245), QColor(1, 93, 230));
    int textLeft = rect.left() + 10;
    const QPixmap image = index.data(Qt::DecorationRole).value<QPixmap>();
    if (!image.isNull()) {
        // Measured in logical pixels, so a picture made for a dense display is not taken for a
        // large one. A 16 x 11 flag is under 20 high and gets the scale 26 / 16 = 1.625, which
        // shows it 26 wide and about 18 high.
        const QSizeF size = image.deviceIndependentSize();
        // Small pictures (flags) are shown larger, smoothly scaled.
        const qreal scale = size.height() < 20 ? 26.0 / std::max<qreal>(1, size.width()) : 1.0;
        const QSizeF shown = size * scale;
        const QRectF target(rect.left() + 10, rect.center().y() - shown.height() / 2 + 0.5,
                            shown.width(), shown.height());
        painter.save();
        painter.setRenderHint(QPainter::SmoothPixmapTransform);
        // The source rectangle counts the pixmap's own device pixels, unlike the target, so it
        // uses the unscaled image.size().
        painter.drawPixmap(target, image, QRectF(QPointF(0, 0), image.size()));
        painter.setPen(QColor(0, 0, 0, 60));
        painter.drawRect(target.adjusted(-0.5, -0.5, 0.5, 0.5));
        painter.restore();
        textLeft = int(target.right()) + 10;
    }
    int textRight = rect.right() - 10;
    const bool checked = index.data(Qt::CheckStateRole).toInt() == Qt::Checked;
    const bool disclosure = index.data(RowDelegate::DisclosureRole).toBool();
    // A row has room for one mark: when it is both checked and has a disclosure, the arrow wins.
    if (checked || disclosure) {
        const QPointF center(rect.right() - 18, rect.center().y() + 0.5);
        QPainterPath mark;
        QColor color;
        if (disclosure) {
            mark.moveTo(center + QPointF(-3, -5));
            mark.lineTo(center + QPointF(2, 0));
            mark.lineTo(center + QPointF(-3, 5));
            color = QColor(128, 128, 128);
        } else {
            mark.moveTo(center + QPointF(-7, 0));
            mark.lineTo(center + QPointF(-2, 5));
            mark.lineTo(center + QPointF(7, -7));
            color = QColor(50, 79, 133);
        }
        painter.save();
        painter.setRenderHint(QPainter::Antialiasing);
        painter.setPen(
            QPen(highlighted ? Qt::white : color, 3, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin));
        painter.drawPath(mark);
        painter.restore();
        // The check mark reaches 25 pixels in from the right edge. Together with the 10 already
        // taken off, the text now ends 36 pixels in and stays clear of it.
        textRight -= 26;
    }
    const QString note = index.data(RowDelegate::NoteRole).toString();
    if (!note.isEmpty()) {
        QFont small = font;
        small.setPixelSize(13);
        painter.setFont(small);
        // At most half the row, so that the name keeps its room.
        // Rounded up: a width a fraction short would elide the whole note.
        const int advance =
            int(std::ceil(QFontMetricsF(small, painter.device()).horizontalAdvance(note))) + 1;
        // In a plain row 320 wide without picture or mark the text runs from 10 to 309, so a note
        // may take (309 - 10) / 2 = 149 pixels. A longer one is cut with an ellipsis, a shorter
        // one takes only its own width.
        const int width = std::min(advance, (textRight - textLeft) / 2);
        const QRect noteRect(textRight - width, rect.top(), width, rect.height());
        painter.setPen(highlighted ? QColor(Qt::white) : QColor(128, 128, 128));
        painter.drawText(noteRect, Qt::AlignVCenter | Qt::AlignRight,
                         painter.fontMetrics().elidedText(note, Qt::ElideRight, width));
        textRight -= width + 8;
    }
    QFont bold = font;
    bold.setBold(true);
    bold.setPixelSize(18);
    painter.setFont(bold);
    // A foreground that does not convert to a colour gives black. The highlight overrides either
    // with white, to stay readable on blue.
    const QVariant foreground = index.data(Qt::ForegroundRole);
    const QColor textColor =
        foreground.canConvert<QColor>() ? foreground.value<QColor>() : QColor(Qt::black);
    painter.setPen(highlighted ? QColor(Qt::white) : textColor);
    const QRect textRect(textLeft, rect.top(), textRight - textLeft, rect.height());
    const QString text = index.data(Qt::DisplayRole).toString();
    painter.drawText(textRect, Qt::AlignVCenter | Qt::AlignLeft,
                     painter.fontMetrics().elidedText(text, Qt::ElideRight, textRect.width()));
}

} // namespace

void RowDelegate::paint(QPainter* painter, const QStyleOptionViewItem& option,
                        const QModelIndex& index) const {
    const auto* list = qobject_cast<const ListView*>(option.widget);
    const bool grouped = list && list->style() == ListView::Style::Grouped;
    const QFont font = option.widget ? option.widget->font() : option.font;
    // The band starts at x 0 and spans the whole viewport, whatever the option's rectangle says.
    // Without a ListView the width comes from right() + 1, because QRect::right() is the last
    // pixel inside.
    const int width = list ? list->viewport()->width() : option.rect.right() + 1;
    const QRect band(0, option.rect.top(), width, option.rect.height());
    painter->save();
    // Each row of a group paints the whole panel, so without this clip it would cover its
    // neighbours with white.
    painter->setClipRect(band);
    if (!(index.flags() & Qt::ItemIsEnabled)) {
        paintHeader(*painter, font, band, index.data(Qt::DisplayRole).toString());
        painter->restore();
        return;
    }
    const bool highlighted = isCurrent(option, index);
    if (!grouped) {
        paintCell(*painter, font, band, index, highlighted);
        painter->fillRect(QRect(band.left(), band.bottom(), band.width(), 1), separator);
        if (option.state & QStyle::State_HasFocus) {
            painter->setPen(QPen(QColor(255, 255, 255, 160), 1, Qt::DotLine));
            painter->drawRect(band.adjusted(2, 2, -3, -3));
        }
        painter->restore();
        return;
    }
    // The section's panel spans its rows; each row paints its own band of it.
    const int place = index.data(GroupRowRole).toInt();
    const int count = std::max(1, index.data(GroupSizeRole).toInt());
    const QRect rect(groupMargin, band.top(), width - 2 * groupMargin, band.height());
    // Rebuilds the rectangle of the whole panel from one row: the row at place 2 of 3 with its top
    // at 150 gives a top of 150 - 88 = 62 and a height of 132. The rows of a section agree on it
    // only while each is exactly rowHeight high, as sizeHint says.
    const QRect rows(rect.left(), rect.top() - place * rowHeight, rect.width(), count * rowHeight);
    QPainterPath group;
    Drawing::addRoundedRect(group, QRectF(rows).adjusted(0.5, 0.5, -0.5, -0.5), 9);
    painter->save();
    painter->setRenderHint(QPainter::Antialiasing);
    painter->fillPath(group, Qt::white);
    painter->restore();
    painter->save();
    // Intersecting keeps the band's clip in force; replacing it would let the cell paint outside
    // its row. The path keeps the blue highlight within the rounded corners.
    painter->setClipPath(group, Qt::IntersectClip);
    paintCell(*painter, font, rect, index, highlighted);
    painter->restore();
    // The last row has no separator, since the panel's border closes it.
    if (place + 1 < count)
        painter->fillRect(QRect(rect.left(), rect.bottom(), rect.width(), 1), separator);
    painter->setRenderHint(QPainter::Antialiasing);
    painter->setPen(QPen(groupBorder, 1));
    // The outline comes after the cell, or the highlight would cover its inner half.
    painter->drawPath(group);
    if (option.state & QStyle::State_HasFocus) {
        painter->setRenderHint(QPainter::Antialiasing, false);
        painter->setPen(QPen(QColor(255, 255, 255, 160), 1, Qt::DotLine));
        painter->drawRect(rect.adjusted(2, 2, -3, -3));
    }
    painter->restore();
}

// The width is 0 because paint takes it from the viewport. Enabled and disabled rows must differ
// here just as they do in paint, which expects the title in the lower 33 of a header's 43 pixels.
QSize RowDelegate::sizeHint(const QStyleOptionViewItem&, const QModelIndex& index) const {
    if (!(index.flags() & Qt::ItemIsEnabled))
        return QSize(0, groupGap + headerHeight);
    return QSize(0, rowHeight);
}
