/*
 * Lays out, recycles and paints a vertical list of row widgets. reloadData takes the heights from
 * the data source, rebuildGeometry turns them into running tops, and the scroll bar's value is the
 * one record of the scroll position. After a change of geometry or offset, layoutCells pools the
 * cells that left the screen and asks the data source for missing ones. deleteRow expects the data
 * source to have dropped the row already, and a reload asked for during its slide waits for the
 * end.
 */
#include "ui/kit/CellTableView.h"

#include "ui/kit/TableCell.h"

#include <QAccessible>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QPainter>
#include <QPushButton>
#include <QScrollBar>

#include <algorithm>

namespace {

// Cells kept for reuse per identifier beyond those on screen.
constexpr std::size_t maxReusablePerIdentifier = 6;
// How far a press moves before it counts as a swipe or a scroll.
constexpr int dragThreshold = 12;
constexpr int slideDurationMs = 250;

} // namespace

CellTableView::CellTableView(QWidget* parent) : QAbstractScrollArea(parent) {
    setFrameShape(QFrame::NoFrame);
    setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    setFocusPolicy(Qt::StrongFocus);
    viewport()->setAutoFillBackground(false);
    verticalScrollBar()->setSingleStep(22);
    m_slide.setDuration(slideDurationMs);
    m_slide.setEasingCurve(QEasingCurve::InQuad);
    connect(&m_slide, &QVariantAnimation::valueChanged, this, [this](const QVariant& value) {
        if (m_leaving)
            m_leaving->move(value.toInt(), m_leaving->y());
    });
    connect(&m_slide, &QVariantAnimation::finished, this, [this] { finishDeletion(); });
}

CellTableView::~CellTableView() {
    m_slide.stop();
}

void CellTableView::setSeparatorColor(const QColor& color) {
    m_separatorColor = color;
    viewport()->update();
}

int CellTableView::contentOffset() const {
    return verticalScrollBar()->value();
}

// The scroll bar clamps the offset to its range. A changed value comes back at once through
// scrollContentsBy, so the cells are in place when this returns.
void CellTableView::setContentOffset(int offset) {
    verticalScrollBar()->setValue(offset);
}

int CellTableView::contentHeight() const {
    return m_tops.empty() ? 0 : m_tops.back();
}

// Takes 0 to numberOfRows() without checking; that last index gives the content height.
int CellTableView::rowTop(int row) const {
    return m_tops[std::size_t(row)];
}

QRect CellTableView::rectForRow(int row) const {
    if (row < 0 || row >= numberOfRows())
        return {};
    return QRect(0, rowTop(row), viewport()->width(), m_heights[std::size_t(row)]);
}

// Finds the last row whose top is at or above y, then checks that y lies within its height. With
// tops 0, 44, 88 and y = 50 the search stops at 88, which gives row 1. The gap of a deletion slide
// belongs to no row, so a point in it gives -1.
int CellTableView::rowAt(const QPoint& viewportPoint) const {
    const int y = viewportPoint.y() + contentOffset();
    if (m_heights.empty() || y < 0 || y >= contentHeight())
        return -1;
    const auto above = std::upper_bound(m_tops.begin(), m_tops.end() - 1, y);
    const int row = int(above - m_tops.begin()) - 1;
    return row >= 0 && y < rowTop(row) + m_heights[std::size_t(row)] ? row : -1;
}

// Sums the heights into m_tops, leaving room for the gap of a sliding deletion. Heights 44 and 44
// with a gap of 44 before row 1 give tops 0 and 88 and a content height of 132.
void CellTableView::rebuildGeometry() {
    m_tops.resize(m_heights.size() + 1);
    int y = 0;
    for (std::size_t row = 0; row < m_heights.size(); ++row) {
        if (int(row) == m_gapRow)
            y += m_gapHeight;
        m_tops[row] = y;
        y += m_heights[row];
    }
    // After the last row is deleted no row follows the gap, so it is added at the end and the
    // content keeps its height during the slide.
    if (m_gapRow >= int(m_heights.size()))
        y += m_gapHeight;
    m_tops.back() = y;
    // Comes last because a smaller range can move the scroll bar, which lays out cells from m_tops
    // straight away.
    updateScrollRange();
}

void CellTableView::updateScrollRange() {
    verticalScrollBar()->setPageStep(viewport()->height());
    verticalScrollBar()->setRange(0, std::max(0, contentHeight() - viewport()->height()));
}

bool CellTableView::canEdit(int row) {
    return m_dataSource && row >= 0 && row < numberOfRows() && m_dataSource->canEditRow(this, row);
}

// Rebuilds the rows from the data source; the selection keeps its row number while that number is
// in range. During a slide the request is only noted, and finishDeletion calls this again.
void CellTableView::reloadData() {
    if (isAnimatingDeletion()) {
        m_reloadAfterSlide = true;
        return;
    }
    // Shown cells go to the pool first, so the data source can dequeue them again during
    // layoutCells.
    for (const auto& [row, cell] : m_visible)
        recycle(cell);
    m_visible.clear();
    m_heights.clear();
    const int rows = m_dataSource ? std::max(0, m_dataSource->numberOfRows(this)) : 0;
    m_heights.reserve(std::size_t(rows));
    for (int row = 0; row < rows; ++row)
        m_heights.push_back(m_dataSource->heightForRow(this, row));
    m_confirmationRow = -1;
    if (m_selected >= rows)
        m_selected = -1;
    rebuildGeometry();
    layoutCells();
    viewport()->update();
}

TableCell* CellTableView::dequeueReusableCell(const QString& identifier) {
    const auto found = m_reusable.find(identifier);
    if (found == m_reusable.end())
        return nullptr;
    TableCell* cell = found->second;
    m_reusable.erase(found);
    return cell;
}

TableCell* CellTableView::cellForRow(int row) const {
    const auto found = m_visible.find(row);
    return found == m_visible.end() ? nullptr : found->second;
}

std::vector<int> CellTableView::visibleRows() const {
    std::vector<int> rows;
    for (const auto& entry : m_visible)
        rows.push_back(entry.first);
    return rows;
}

void CellTableView::recycle(TableCell* cell) {
    cell->hide();
    cell->setHighlighted(false);
    cell->setShowingDeleteConfirmation(false);
    const QString identifier = cell->reuseIdentifier();
    if (identifier.isEmpty() || m_reusable.count(identifier) >= maxReusablePerIdentifier) {
        // Deleted later, not now: the cell's own deleteConfirmed signal can lead here while the
        // cell's code is still on the stack.
        cell->deleteLater();
        return;
    }
    m_reusable.emplace(identifier, cell);
}

void CellTableView::prepare(TableCell* cell, int row) {
    // setParent hides the widget; layoutCells shows it after giving it a position.
    if (cell->parentWidget() != viewport())
        cell->setParent(viewport());
    // A reused cell comes through here again, so a property on it records that its signals are
    // connected. A second connection would commit two deletions for one confirmation.
    if (!cell->property("tableConnected").toBool()) {
        cell->setProperty("tableConnected", true);
        connect(cell, &TableCell::deleteConfirmed, this, [this](TableCell* confirmed) {
            // The cell's row changes with reuse and with deletions above it, so it is looked up
            // when the signal arrives, not captured.
            for (const auto& [shownRow, shown] : m_visible)
                if (shown == confirmed && m_dataSource) {
                    m_confirmationRow = -1;
                    m_dataSource->commitDeleteRow(this, shownRow);
                    // Leaves the loop at once, because the data source may have called deleteRow,
                    // which replaces m_visible.
                    return;
                }
        });
        connect(cell, &TableCell::editControlToggled, this, [this](TableCell* toggled) {
            for (const auto& [shownRow, shown] : m_visible)
                if (shown == toggled) {
                    if (m_confirmationRow == shownRow)
                        hideDeleteConfirmation();
                    else
                        showDeleteConfirmation(shownRow);
                    return;
                }
        });
    }
    cell->setEditing(m_editing, canEdit(row));
    cell->setShowingDeleteConfirmation(row == m_confirmationRow);
    cell->setHighlighted(row == m_selected);
}

void CellTableView::layoutCells() {
    if (!m_dataSource)
        return;
    const int offset = contentOffset();
    const int bottom = offset + viewport()->height();
    // With no rows or no height this empty range stays, and the loop below recycles the shown
    // cells.
    int first = numberOfRows();
    int last = -1;
    if (numberOfRows() > 0 && viewport()->height() > 0) {
        first = std::max(0, rowAt(QPoint(0, 0)));
        // The last row on screen comes just before the first top that is not above the bottom
        // edge. With tops 0, 44, 88 and a bottom of 88 the search gives 2, so last is 1.
        const auto below = std::lower_bound(m_tops.begin(), m_tops.end() - 1, bottom);
        last = std::min(numberOfRows() - 1, int(below - m_tops.begin()) - 1);
        if (rowAt(QPoint(0, 0)) < 0 && offset >= contentHeight())
            first = numberOfRows();
    }
    // Cells that left the screen are pooled before new rows are filled, so the same pass can reuse
    // them.
    for (auto it = m_visible.begin(); it != m_visible.end();) {
        if (it->first < first || it->first > last) {
            recycle(it->second);
            it = m_visible.erase(it);
        } else {
            ++it;
        }
    }
    for (int row = first; row <= last; ++row) {
        TableCell* cell = cellForRow(row);
        if (!cell) {
            cell = m_dataSource->cellForRow(this, row);
            if (!cell)
                continue;
            m_visible[row] = cell;
            prepare(cell, row);
        }
        // The last point of a row is its separator line.
        cell->setGeometry(0, rowTop(row) - offset, viewport()->width(),
                          std::max(0, m_heights[std::size_t(row)] - 1));
        cell->show();
    }
    if (m_leaving)
        m_leaving->raise();
}

void CellTableView::setEditing(bool editing) {
    if (m_editing == editing)
        return;
    m_editing = editing;
    m_confirmationRow = -1;
    for (const auto& [row, cell] : m_visible)
        cell->setEditing(editing, canEdit(row));
}

void CellTableView::showDeleteConfirmation(int row) {
    if (!canEdit(row))
        return;
    // One row at a time shows a confirmation. If this row has no cell yet, prepare applies
    // m_confirmationRow when it gets one.
    hideDeleteConfirmation();
    m_confirmationRow = row;
    if (TableCell* cell = cellForRow(row))
        cell->setShowingDeleteConfirmation(true);
}

void CellTableView::hideDeleteConfirmation() {
    if (m_confirmationRow < 0)
        return;
    if (TableCell* cell = cellForRow(m_confirmationRow))
        cell->setShowingDeleteConfirmation(false);
    m_confirmationRow = -1;
}

// Adjusts the rows in place so the other cells stay as they are. The data source must hold exactly
// one row fewer than the table; another count, a bad row or a running slide goes to reloadData
// instead.
void CellTableView::deleteRow(int row, bool animated) {
    const int rows = m_dataSource ? std::max(0, m_dataSource->numberOfRows(this)) : 0;
    if (row < 0 || row >= numberOfRows() || rows != numberOfRows() - 1 || isAnimatingDeletion()) {
        reloadData();
        return;
    }
    TableCell* leaving = cellForRow(row);
    // Later rows keep their cells under a key one lower: deleting 4 from 3, 4, 5 leaves 3 and 4,
    // the new 4 holding the old 5's cell. The leaving cell drops out of the map, so layoutCells
    // neither moves nor recycles it.
    std::map<int, TableCell*> shifted;
    for (const auto& [shownRow, cell] : m_visible)
        if (shownRow != row)
            shifted[shownRow > row ? shownRow - 1 : shownRow] = cell;
    m_visible = std::move(shifted);
    const int leavingHeight = m_heights[std::size_t(row)];
    m_heights.erase(m_heights.begin() + row);
    m_confirmationRow = -1;
    if (m_selected == row)
        m_selected = -1;
    else if (m_selected > row)
        --m_selected;
    // Only a row with a cell can slide. The gap holds the rows below in place until finishDeletion
    // closes it.
    if (leaving && animated) {
        m_leaving = leaving;
        m_gapRow = row;
        m_gapHeight = leavingHeight;
        rebuildGeometry();
        layoutCells();
        m_slide.setStartValue(leaving->x());
        m_slide.setEndValue(viewport()->width());
        m_slide.start();
    } else {
        if (leaving)
            recycle(leaving);
        rebuildGeometry();
        layoutCells();
    }
    viewport()->update();
}

void CellTableView::finishDeletion() {
    if (m_leaving)
        recycle(m_leaving);
    m_leaving = nullptr;
    m_gapRow = -1;
    m_gapHeight = 0;
    rebuildGeometry();
    layoutCells();
    viewport()->update();
    // The animation has already stopped when it emits finished, so this reload runs and is not put
    // off again.
    if (m_reloadAfterSlide) {
        m_reloadAfterSlide = false;
        reloadData();
    }
}

void CellTableView::selectRow(int row) {
    if (TableCell* old = cellForRow(m_selected))
        old->setHighlighted(false);
    m_selected = row >= 0 && row < numberOfRows() ? row : -1;
    if (TableCell* cell = cellForRow(m_selected)) {
        cell->setHighlighted(true);
        // A screen reader reads the row the keys have reached.
        if (QAccessible::isActive() && hasFocus()) {
            QAccessibleEvent focus(cell, QAccessible::Focus);
            QAccessible::updateAccessibility(&focus);
        }
    }
}

void CellTableView::deselectRow(int row, bool animated) {
    Q_UNUSED(animated);
    if (row == m_selected)
        selectRow(-1);
}

void CellTableView::scrollToRow(int row) {
    const QRect rect = rectForRow(row);
    if (rect.isNull())
        return;
    // QRect::bottom() is the last pixel inside, hence the + 1 below: a row from 440 to 483 in a
    // viewport 200 high gives offset 284, which shows 284 to 483.
    if (rect.top() < contentOffset())
        setContentOffset(rect.top());
    else if (rect.bottom() > contentOffset() + viewport()->height())
        setContentOffset(rect.bottom() - viewport()->height() + 1);
}

void CellTableView::tapRow(int row) {
    if (row < 0 || row >= numberOfRows())
        return;
    selectRow(row);
    if (m_dataSource)
        m_dataSource->didSelectRow(this, row);
}

void CellTableView::resizeEvent(QResizeEvent* event) {
    QAbstractScrollArea::resizeEvent(event);
    updateScrollRange();
    layoutCells();
}

// The base class is not called: cells are placed again from m_tops, not shifted by the distance.
void CellTableView::scrollContentsBy(int, int) {
    layoutCells();
    viewport()->update();
}

bool CellTableView::viewportEvent(QEvent* event) {
    // A cell may be laid out before the table is first shown.
    if (event->type() == QEvent::Show)
        layoutCells();
    return QAbstractScrollArea::viewportEvent(event);
}

// A press only records its start. Moves then turn Undecided into Swipe or Scroll, and a release
// while still Undecided counts as a tap.
void CellTableView::mousePressEvent(QMouseEvent* event) {
    m_pressPoint = event->position().toPoint();
    m_pressedRow = rowAt(m_pressPoint);
    m_pressOffset = contentOffset();
    m_drag = Drag::Undecided;
}

void CellTableView::mouseMoveEvent(QMouseEvent* event) {
    if (m_drag == Drag::None)
        return;
    const QPoint delta = event->position().toPoint() - m_pressPoint;
    if (m_drag == Drag::Undecided) {
        // A swipe must be clearly sideways: a move of (20, 8) is one, (20, 15) scrolls, and (20,
        // 12) passes neither test and stays undecided.
        if (std::abs(delta.x()) > dragThreshold && std::abs(delta.x()) > 2 * std::abs(delta.y())) {
            m_drag = Drag::Swipe;
            // A swipe outside editing mode asks to delete that row.
            if (!m_editing && m_pressedRow >= 0)
                showDeleteConfirmation(m_pressedRow);
        } else if (std::abs(delta.y()) > dragThreshold) {
            m_drag = Drag::Scroll;
        }
    }
    // Counted from the offset at the press, so the content follows the pointer: from 100, a drag
    // of 30 upward gives 130.
    if (m_drag == Drag::Scroll)
        setContentOffset(m_pressOffset - delta.y());
}

void CellTableView::mouseReleaseEvent(QMouseEvent* event) {
    const Drag drag = m_drag;
    m_drag = Drag::None;
    if (drag != Drag::Undecided)
        return;
    // A tap hides a confirmation that shows; otherwise it opens the row (not while editing).
    if (m_confirmationRow >= 0) {
        hideDeleteConfirmation();
        return;
    }
    const int row = rowAt(event->position().toPoint());
    if (!m_editing && row >= 0 && row == m_pressedRow)
        tapRow(row);
}

void CellTableView::keyPressEvent(QKeyEvent* event) {
    const int rows = numberOfRows();
    switch (event->key()) {
    case Qt::Key_Down:
    case Qt::Key_Up: {
        if (rows == 0)
            break;
        hideDeleteConfirmation();
        int row = m_selected;
        // With nothing selected m_selected is -1, so Down starts at row 0, as Up does.
        if (event->key() == Qt::Key_Down)
            row = std::min(rows - 1, row + 1);
        else
            row = row < 0 ? 0 : std::max(0, row - 1);
        selectRow(row);
        scrollToRow(row);
        return;
    }
    case Qt::Key_Return:
    case Qt::Key_Enter:
        if (m_confirmationRow >= 0) {
            if (TableCell* cell = cellForRow(m_confirmationRow);
                cell && cell->deleteConfirmationButton())
                cell->deleteConfirmationButton()->click();
        } else if (m_selected >= 0 && !m_editing) {
            tapRow(m_selected);
        }
        return;
    case Qt::Key_Delete:
    case Qt::Key_Backspace:
        if (m_selected >= 0) {
            // Scrolling first gives the row a cell, so its confirmation is in view when it shows.
            scrollToRow(m_selected);
            showDeleteConfirmation(m_selected);
        }
        return;
    case Qt::Key_Escape:
        if (m_confirmationRow >= 0) {
            hideDeleteConfirmation();
            return;
        }
        break;
    default:
        break;
    }
    QAbstractScrollArea::keyPressEvent(event);
}

void CellTableView::paintEvent(QPaintEvent*) {
    QPainter painter(viewport());
    painter.fillRect(viewport()->rect(), Qt::white);
    const int offset = contentOffset();
    // Cells are one pixel shorter than their rows, which leaves this line uncovered. Top 44,
    // height 44 and offset 10 put it at y = 77.
    for (const auto& [row, cell] : m_visible) {
        const int bottom = rowTop(row) + m_heights[std::size_t(row)] - 1 - offset;
        painter.fillRect(QRect(0, bottom, viewport()->width(), 1), m_separatorColor);
    }
}
