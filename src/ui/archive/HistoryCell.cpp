/*
 * Builds the archive's table cells from a layout and keeps a job cell's labels in step with its
 * state. The loader picks one cell out of a fresh layout, hands it its views and detaches it.
 * After that, state changes are remembered as a mask, which the label width is worked out from at
 * the next layout. Highlighting only swaps the label colours.
 */
#include "ui/archive/HistoryCell.h"

#include "ui/archive/HistoryCellBackgroundView.h"
#include "ui_HistoryCells.h"
#include "ui/kit/PinnedImageView.h"

#include <QLabel>

namespace {

constexpr int labelLeft = 85;

// Either label may be null and is then skipped.
void styleLabels(QLabel* time, QLabel* content, bool highlighted) {
    if (time)
        time->setStyleSheet(QStringLiteral("font-weight: bold; font-size: 13px; color: %1;")
                                .arg(highlighted ? "white" : "rgb(50, 79, 133)"));
    if (content)
        content->setStyleSheet(QStringLiteral("font-weight: bold; font-size: 15px; color: %1;")
                                   .arg(highlighted ? "white" : "rgb(42, 42, 42)"));
}

} // namespace

HistoryCell::HistoryCell(QWidget* parent) : TableCell(parent) {}

TableCell* HistoryCell::loadFromLayout(Kind kind) {
    // Every new cell comes from a fresh load; the other two objects go with the holder.
    QWidget holder;
    Ui::HistoryCells layout;
    layout.setupUi(&holder);
    TableCell* cell = nullptr;
    // The banner gets no time or content label, only its own label as content view, whose text
    // also serves as the accessible name.
    if (kind == BannerCell) {
        cell = layout.bannerCell;
        cell->setContentView(layout.bannerLabel);
        cell->setAccessibleName(layout.bannerLabel->text());
        cell->setReuseIdentifier(QStringLiteral("BannerCell"));
    } else {
        const bool photo = kind == PhotoJobCell;
        HistoryCell* job = photo ? layout.photoJobCell : layout.textJobCell;
        job->setBackgroundView(photo ? layout.photoBackgroundView : layout.textBackgroundView);
        job->setContentView(photo ? layout.photoContentView : layout.textContentView);
        job->setTimeLabel(photo ? layout.photoTimeLabel : layout.textTimeLabel);
        job->setContentLabel(photo ? layout.photoContentLabel : layout.textContentLabel);
        if (photo)
            job->setPinnedView(layout.photoPinnedView);
        else
            job->setIconView(layout.textIconView);
        job->setReuseIdentifier(photo ? QStringLiteral("PhotoJobCell")
                                      : QStringLiteral("TextJobCell"));
        styleLabels(job->timeLabel(), job->contentLabel(), false);
        cell = job;
    }
    // The holder deletes its children when it goes out of scope, so the chosen cell has to leave
    // it first. It is returned without a parent.
    cell->setParent(nullptr);
    return cell;
}

// Measured from the left edge at 85, the labels end at 291 normally and at 271 in editing. With
// the confirmation showing they end at 241, or at 211 if the mask also has the edit control.
int HistoryCell::labelWidth() const {
    if (!isEditing())
        return 206;
    if (!showingDeleteConfirmation())
        return 186;
    // The edit control and the confirmation both take room.
    return (m_transitionState & StateShowingEditControlMask) ? 126 : 156;
}

void HistoryCell::willTransitionToState(unsigned state) {
    // Stored before the base class runs, so that any layout it starts already uses the new mask.
    m_transitionState = state;
    TableCell::willTransitionToState(state);
}

void HistoryCell::layoutSubviews() {
    const int width = labelWidth();
    if (m_timeLabel)
        m_timeLabel->setGeometry(labelLeft, 25, width, 20);
    if (m_contentLabel)
        m_contentLabel->setGeometry(labelLeft, 44, width, 46);
    TableCell::layoutSubviews();
}

void HistoryCell::setHighlighted(bool highlighted) {
    // White text is used only with the blue selection style; with other styles the labels keep
    // their normal colours, though the base class is still told of the highlight.
    styleLabels(m_timeLabel, m_contentLabel,
                highlighted && selectionStyle() == SelectionStyle::Blue);
    TableCell::setHighlighted(highlighted);
}

// Has to be called after the label texts change, as nothing here watches them. Without a time the
// name is the text alone, with no leading comma.
void HistoryCell::updateAccessibleText() {
    const QString time = m_timeLabel ? m_timeLabel->text() : QString();
    const QString text = m_contentLabel ? m_contentLabel->text() : QString();
    setAccessibleName(time.isEmpty() ? text : time + QStringLiteral(", ") + text);
    setAccessibleDescription(text);
}
