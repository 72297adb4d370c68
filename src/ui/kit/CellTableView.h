#pragma once

#include <QAbstractScrollArea>
#include <QColor>
#include <QPoint>
#include <QPointer>
#include <QVariantAnimation>

#include <map>
#include <vector>

class CellTableView;
class TableCell;

// What a CellTableView shows and what it is told. One section of rows.
class CellTableViewDataSource {
public:
    virtual ~CellTableViewDataSource() = default;
    virtual int numberOfRows(CellTableView* tableView) = 0;
    // A cell from `dequeueReusableCell`, or a new one; the table then keeps it.
    virtual TableCell* cellForRow(CellTableView* tableView, int row) = 0;
    virtual int heightForRow(CellTableView* tableView, int row) {
        Q_UNUSED(tableView);
        Q_UNUSED(row);
        return 44;
    }
    virtual bool canEditRow(CellTableView* tableView, int row) {
        Q_UNUSED(tableView);
        Q_UNUSED(row);
        return false;
    }
    // The user confirmed the deletion of the row.
    virtual void commitDeleteRow(CellTableView* tableView, int row) {
        Q_UNUSED(tableView);
        Q_UNUSED(row);
    }
    virtual void didSelectRow(CellTableView* tableView, int row) {
        Q_UNUSED(tableView);
        Q_UNUSED(row);
    }
};

// A scrolling list of rows made of widgets (TableCell). Only the rows on screen have cells;
// cells that scroll out are kept for reuse under their identifier. A horizontal swipe on a row
// (a finger or a mouse drag) shows its delete confirmation; in editing mode every editable row
// shows its edit control. Keys: Up/Down move through the rows, Return opens, Delete asks for
// the confirmation, Return confirms it and Escape hides it.
class CellTableView : public QAbstractScrollArea {
    Q_OBJECT
public:
    explicit CellTableView(QWidget* parent = nullptr);
    ~CellTableView() override;

    void setDataSource(CellTableViewDataSource* dataSource) { m_dataSource = dataSource; }

    void reloadData();
    int numberOfRows() const { return int(m_heights.size()); }

    // A kept cell of that identifier, now the caller's, or none.
    TableCell* dequeueReusableCell(const QString& identifier);
    // The cell shown for the row, or none when the row is not on screen.
    TableCell* cellForRow(int row) const;
    // The rows that have cells now, in order.
    std::vector<int> visibleRows() const;
    // The row under a point of the viewport, or -1.
    int rowAt(const QPoint& viewportPoint) const;
    // The row's rectangle in content (unscrolled) coordinates.
    QRect rectForRow(int row) const;

    QColor separatorColor() const { return m_separatorColor; }
    void setSeparatorColor(const QColor& color);

    bool isEditing() const { return m_editing; }
    void setEditing(bool editing);

    // The row showing its delete confirmation, or -1.
    int rowShowingDeleteConfirmation() const { return m_confirmationRow; }
    void showDeleteConfirmation(int row);
    void hideDeleteConfirmation();

    // Removes the row the data source has already dropped; animated, the cell slides out to
    // the right first. A reload asked for meanwhile waits for the slide to end.
    void deleteRow(int row, bool animated);
    bool isAnimatingDeletion() const { return m_slide.state() == QAbstractAnimation::Running; }

    int selectedRow() const { return m_selected; }
    void selectRow(int row);
    void deselectRow(int row, bool animated);

    int contentOffset() const;
    void setContentOffset(int offset);
    int contentHeight() const;
    void scrollToRow(int row);

    // What a tap on the row does.
    void tapRow(int row);

protected:
    void paintEvent(QPaintEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;
    void scrollContentsBy(int dx, int dy) override;
    bool viewportEvent(QEvent* event) override;

private:
    int rowTop(int row) const;
    void rebuildGeometry();
    void updateScrollRange();
    void layoutCells();
    void recycle(TableCell* cell);
    void prepare(TableCell* cell, int row);
    void finishDeletion();
    bool canEdit(int row);

    CellTableViewDataSource* m_dataSource = nullptr;
    std::vector<int> m_heights;
    std::vector<int> m_tops; // one more than rows: the last is the content height
    std::map<int, TableCell*> m_visible;
    std::multimap<QString, TableCell*> m_reusable;
    QColor m_separatorColor{224, 224, 224};
    bool m_editing = false;
    int m_confirmationRow = -1;
    int m_selected = -1;

    // A deletion's slide: the leaving cell and the gap it leaves until the slide ends.
    QVariantAnimation m_slide;
    QPointer<TableCell> m_leaving;
    int m_gapRow = -1;
    int m_gapHeight = 0;
    bool m_reloadAfterSlide = false;

    // A press: where, on which row, and whether it became a swipe or a scroll.
    QPoint m_pressPoint;
    int m_pressedRow = -1;
    int m_pressOffset = 0;
    enum class Drag { None, Undecided, Swipe, Scroll } m_drag = Drag::None;
};
