#pragma once

#include "ui/kit/TableCell.h"

#include <QPointer>

#include "ui/kit/PinnedImageView.h"
#include <QLabel>

// A row of the archive list: the job's thumbnail (pinned) or the text icon, its date and time,
// and its text. The labels narrow while the row shows its edit control or its confirmation.
class HistoryCell : public TableCell {
    Q_OBJECT
public:
    // The cells of the layout "HistoryCells", in its order.
    enum Kind { TextJobCell = 0, PhotoJobCell = 1, BannerCell = 2 };

    explicit HistoryCell(QWidget* parent = nullptr);

    // A cell of that kind from a fresh load of the layout; the caller owns it.
    static TableCell* loadFromLayout(Kind kind);

    QLabel* timeLabel() const { return m_timeLabel; }
    void setTimeLabel(QLabel* label) { m_timeLabel = label; }
    QLabel* contentLabel() const { return m_contentLabel; }
    void setContentLabel(QLabel* label) { m_contentLabel = label; }
    QLabel* iconView() const { return m_iconView; }
    void setIconView(QLabel* view) { m_iconView = view; }
    PinnedImageView* pinnedView() const { return m_pinnedView; }
    void setPinnedView(PinnedImageView* view) { m_pinnedView = view; }

    // The last state mask told.
    unsigned transitionState() const { return m_transitionState; }
    // The labels' width now.
    int labelWidth() const;

    void willTransitionToState(unsigned state) override;
    void layoutSubviews() override;
    void setHighlighted(bool highlighted) override;

    // Refreshes what a screen reader says for the row: its time and its text.
    void updateAccessibleText();

private:
    QPointer<QLabel> m_timeLabel;
    QPointer<QLabel> m_contentLabel;
    QPointer<QLabel> m_iconView;
    QPointer<PinnedImageView> m_pinnedView;
    unsigned m_transitionState = 0;
};
