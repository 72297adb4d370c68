#include "ui/archive/ArchiveRowDelegate.h"

#include "ui/archive/ArchiveListView.h"
#include "ui/archive/ArchiveModel.h"
#include "ui/kit/Drawing.h"
#include "ui/kit/Pictures.h"
#include "ui/kit/PinnedImageView.h"

#include <QPainter>
#include <QTextLayout>

#include <algorithm>

namespace {

constexpr int labelLeft = 85;
const QSize pinnedSize(80, 94);
const QSize iconSize(64, 64);
const QColor separator(184, 184, 184);

QFont boldFont(const QFont& base, int pixelSize) {
    QFont font = base;
    font.setBold(true);
    font.setPixelSize(pixelSize);
    return font;
}

} // namespace

ArchiveRowDelegate::ArchiveRowDelegate(QObject* parent)
    : QStyledItemDelegate(parent), m_pinned(32) {}

int ArchiveRowDelegate::labelWidth(bool editing, bool showingConfirmation) {
    if (!editing && !showingConfirmation)
        return 206;
    if (!showingConfirmation)
        return 186;
    // The edit control and the confirmation both take room.
    return editing ? 126 : 156;
}

QRect ArchiveRowDelegate::confirmationRect(const QRect& row) {
    // Beside the text, below the date line, which it must not cover.
    return QRect(row.right() + 1 - 64 - 10, row.top() + 51, 64, 32);
}

QRect ArchiveRowDelegate::editControlRect(const QRect& row) {
    return QRect((editingIndent - 22) / 2 + 2, row.top() + (rowHeight - 1 - 22) / 2, 22, 22);
}

const QPixmap& ArchiveRowDelegate::scaledTextImage(qreal ratio) const {
    if (m_textImage.isNull()) {
        m_textImage = Pictures::pixmap(QStringLiteral("text"), ratio);
        ++m_textImageLoads;
        m_scaledTextImage = QPixmap();
    }
    const QSize scaled = (QSizeF(iconSize) * ratio).toSize();
    if (!m_textImage.isNull() && m_scaledTextImage.size() != scaled) {
        // Smoothly scaled once to the icon's box.
        m_scaledTextImage = QPixmap::fromImage(
            m_textImage.toImage().scaled(scaled, Qt::IgnoreAspectRatio, Qt::SmoothTransformation));
        m_scaledTextImage.setDevicePixelRatio(ratio);
    }
    return m_scaledTextImage;
}

void ArchiveRowDelegate::paint(QPainter* painter, const QStyleOptionViewItem& option,
                               const QModelIndex& index) const {
    const auto* list = qobject_cast<const ArchiveListView*>(option.widget);
    const int width = list ? list->viewport()->width() : option.rect.right() + 1;
    const QRect cell(0, option.rect.top(), width, rowHeight - 1);
    const QRect line(0, cell.bottom() + 1, width, 1);
    painter->save();
    painter->setClipRect(QRect(0, option.rect.top(), width, rowHeight));
    const QFont font = option.widget ? option.widget->font() : option.font;
    if (index.data(ArchiveModel::BannerRole).toBool()) {
        painter->setFont(boldFont(font, 15));
        painter->setPen(QColor(128, 128, 128));
        painter->drawText(cell, Qt::AlignCenter | Qt::TextWordWrap,
                          index.data(Qt::DisplayRole).toString());
        painter->fillRect(line, separator);
        painter->restore();
        return;
    }
    if (!(index.flags() & Qt::ItemIsEnabled)) {
        // A row sliding out leaves a blank gap.
        painter->restore();
        return;
    }
    const bool highlighted = list && list->currentIndex() == index;
    const bool editing = list && list->isEditing();
    const bool confirming = list && list->rowShowingDeleteConfirmation() == index.row();
    if (highlighted) {
        Drawing::fillVerticalGradient(*painter, cell, QColor(5, 140, 245), QColor(1, 93, 230));
    } else {
        // The whole gradient is drawn, whatever part is repainted: a partial one would band.
        painter->fillRect(QRect(0, cell.bottom(), width, 1), separator);
        Drawing::fillVerticalGradient(*painter, QRect(0, cell.top(), width, cell.height() - 1),
                                      Drawing::rgb(252, 252, 249), Drawing::rgb(208, 208, 205));
    }
    painter->fillRect(line, separator);

    const int indent = editing ? editingIndent : 0;
    const qreal ratio = painter->device()->devicePixelRatioF();
    const QImage picture = index.data(ArchiveModel::PictureRole).value<QImage>();
    if (!picture.isNull()) {
        QPixmap* pinned = m_pinned.object(picture.cacheKey());
        if (!pinned || pinned->devicePixelRatio() != ratio) {
            pinned = new QPixmap(PinnedImageView::drawing(picture, pinnedSize, ratio));
            m_pinned.insert(picture.cacheKey(), pinned);
        }
        painter->drawPixmap(indent + 2, cell.top() + 8, *pinned);
    } else {
        const QPixmap& icon = scaledTextImage(ratio);
        if (!icon.isNull())
            painter->drawPixmap(indent + 14, cell.top() + 23, icon);
    }

    const bool pending = index.data(ArchiveModel::PendingRole).toBool();
    const QFont timeFont = boldFont(font, 13);
    painter->setFont(timeFont);
    QColor timeColor = pending ? QColor(196, 98, 0) : QColor(50, 79, 133);
    painter->setPen(highlighted ? QColor(Qt::white) : timeColor);
    // It may run on to the row's right edge: the confirmation sits below it.
    QRect timeRect(indent + labelLeft, cell.top() + 25,
                   std::max(labelWidth(editing, false), width - indent - labelLeft - 4), 20);
    if (pending) {
        // A clock on the picture's corner: the job waits for its translation.
        const QRectF clock(indent + 58.5, cell.top() + 70.5, 18, 18);
        painter->save();
        painter->setRenderHint(QPainter::Antialiasing);
        painter->setPen(QPen(timeColor, 1.8));
        painter->setBrush(QColor(255, 250, 240));
        painter->drawEllipse(clock);
        painter->setPen(QPen(timeColor, 1.8, Qt::SolidLine, Qt::RoundCap));
        painter->drawLine(clock.center(), clock.center() + QPointF(0, -5));
        painter->drawLine(clock.center(), clock.center() + QPointF(4, 0));
        painter->restore();
    }
    painter->drawText(
        timeRect, Qt::AlignLeft | Qt::AlignVCenter,
        QFontMetrics(timeFont).elidedText(index.data(ArchiveModel::TimeRole).toString(),
                                          Qt::ElideRight, timeRect.width()));
    painter->setFont(boldFont(font, 15));
    painter->setPen(highlighted ? QColor(Qt::white) : QColor(42, 42, 42));
    int textWidth = labelWidth(editing, confirming);
    if (confirming) {
        // Never under the confirmation, whatever the list's width.
        textWidth = std::min(textWidth, confirmationRect(cell).left() - 6 - indent - labelLeft);
    }
    drawText(*painter,
             QRect(indent + labelLeft, cell.top() + 44, textWidth,
                   cell.bottom() - 3 - (cell.top() + 44)),
             index.data(Qt::DisplayRole).toString());
    painter->restore();
}

void ArchiveRowDelegate::drawText(QPainter& painter, const QRect& box, const QString& text) {
    // Whole lines only, at most three; the last one shown ends in an ellipsis when text is left.
    constexpr int maxLines = 3;
    const QFontMetricsF metrics(painter.font());
    const int fitting = std::min(maxLines, std::max(1, int(box.height() / metrics.lineSpacing())));
    QString shown = text;
    shown.replace(QLatin1Char('\n'), QChar::LineSeparator);
    QTextLayout layout(shown, painter.font(), painter.device());
    QTextOption option;
    option.setWrapMode(QTextOption::WrapAtWordBoundaryOrAnywhere);
    layout.setTextOption(option);
    layout.beginLayout();
    int lines = 0;
    for (qreal y = 0; lines < fitting; ++lines, y += metrics.lineSpacing()) {
        QTextLine line = layout.createLine();
        if (!line.isValid())
            break;
        line.setLineWidth(box.width());
        line.setPosition(QPointF(0, y));
    }
    layout.endLayout();
    for (int index = 0; index < lines; ++index) {
        const QTextLine line = layout.lineAt(index);
        const bool textLeft = line.textStart() + line.textLength() < shown.size();
        if (index == lines - 1 && textLeft) {
            QString rest = shown.mid(line.textStart());
            rest.replace(QChar::LineSeparator, QLatin1Char(' '));
            painter.drawText(QPointF(box.left(), box.top() + line.y() + line.ascent()),
                             metrics.elidedText(rest, Qt::ElideRight, box.width()));
        } else {
            line.draw(&painter, QPointF(box.left(), box.top()));
        }
    }
}

QSize ArchiveRowDelegate::sizeHint(const QStyleOptionViewItem&, const QModelIndex&) const {
    return QSize(0, rowHeight);
}
