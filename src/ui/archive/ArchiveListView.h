#pragma once

#include "ui/kit/ListView.h"

#include <QLabel>
#include <QPersistentModelIndex>
#include <QPointer>
#include <QPushButton>
#include <QVariantAnimation>

#include <vector>

// The archive's list. A horizontal swipe on a row (a finger or a mouse drag) shows its "Delete"
// confirmation; in editing mode every job row shows its round edit control, which shows or hides
// the confirmation. Keys: Up/Down move through the rows, Return opens the row, Delete asks for
// the confirmation; while it shows, Return and Escape take it back and Tab reaches its button,
// which Space presses (Return never deletes). A tap opens the row, or only hides a shown
// confirmation.
class ArchiveListView : public ListView {
    Q_OBJECT
public:
    explicit ArchiveListView(QWidget* parent = nullptr);

    bool isEditing() const { return m_editing; }
    void setEditing(bool editing);

    // The row showing its delete confirmation, or -1.
    int rowShowingDeleteConfirmation() const;
    void showDeleteConfirmation(int row);
    void hideDeleteConfirmation();
    // The shown confirmation's button, or none.
    QPushButton* deleteConfirmationButton() const { return m_confirmation; }
    // The edit controls shown now, for the rows on screen, by row.
    QPushButton* editControlForRow(int row) const;

    // Slides a picture of the row out to the right, the row itself left to become a gap; false
    // (and no slide) for a row off screen.
    bool slideOut(int row);
    bool isSlidingOut() const { return m_slide.state() == QAbstractAnimation::Running; }

    // New rows (a search): a shown confirmation goes.
    void reset() override;

signals:
    // The confirmation's button was pressed for the row.
    void deleteConfirmed(int row);
    // A slide ended: the gap can close.
    void slideFinished();

protected:
    void resizeEvent(QResizeEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseDoubleClickEvent(QMouseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;
    bool focusNextPrevChild(bool next) override;
    bool eventFilter(QObject* watched, QEvent* event) override;
    void scrollContentsBy(int dx, int dy) override;
    void updateGeometries() override;
    void dataChanged(const QModelIndex& topLeft, const QModelIndex& bottomRight,
                     const QList<int>& roles) override;

private:
    bool canEdit(int row) const;
    QWidget* controlsHost() const;
    QRect toHost(const QRect& rect) const;
    void layoutControls();
    void finishSlide();

    bool m_editing = false;
    QPersistentModelIndex m_confirmationIndex;
    QPointer<QPushButton> m_confirmation;
    // Edit controls of the rows on screen; the spare ones are hidden.
    std::vector<QPushButton*> m_editControls;

    QVariantAnimation m_slide;
    QPointer<QLabel> m_leaving;

    // A press: where, on which row, and whether it became a swipe or a scroll.
    QPoint m_pressPoint;
    int m_pressedRow = -1;
    int m_pressOffset = 0;
    enum class Drag { None, Undecided, Swipe, Scroll } m_drag = Drag::None;
};
