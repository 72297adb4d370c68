/*
 * Paints a table of sections with rows of one fixed height, asking its data source for each cell
 * as it is drawn. reloadData fetches the row counts, and layoutContent turns them into section
 * positions in content coordinates, on which painting, hit testing and scrolling all rest. The
 * scroll bar's value is the one offset between content and viewport. Mouse and keyboard meet in
 * tapRow, which selects the row and then tells the delegate. TableScreen, at the end, is a screen
 * filled by such a table and serves as its data source and delegate.
 */
#include "ui/kit/TableView.h"

#include "ui/kit/Drawing.h"
#include "ui/kit/TableViewAccessibility.h"

#include <QAccessible>

#include <QKeyEvent>
#include <QPainter>
#include <QScrollBar>

namespace {

constexpr int groupMargin = 10;
constexpr int groupGap = 10;
const QColor separator(224, 224, 224);
const QColor groupBorder(171, 171, 171);

} // namespace

TableView::TableView(Style style, QWidget* parent) : QAbstractScrollArea(parent), m_style(style) {
    TableViewAccessibility::install();
    setFrameShape(QFrame::NoFrame);
    setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    setFocusPolicy(Qt::StrongFocus);
    verticalScrollBar()->setSingleStep(rowHeight / 2);
    m_scroll.setDuration(300);
    m_scroll.setEasingCurve(QEasingCurve::OutCubic);
    // The animation only moves the scroll bar, so an animated scroll takes the same path as a
    // dragged one.
    connect(&m_scroll, &QVariantAnimation::valueChanged, this,
            [this](const QVariant& value) { verticalScrollBar()->setValue(value.toInt()); });
    // The rows are painted, not widgets that could be moved, so a new offset needs a repaint.
    connect(verticalScrollBar(), &QScrollBar::valueChanged, viewport(),
            [this] { viewport()->update(); });
}

// The counts are kept until the next call, so call it whenever the number of rows or sections
// changes. Negative counts become 0, and without a data source the table is empty.
void TableView::reloadData() {
    m_rowsPerSection.clear();
    if (m_dataSource) {
        const int sections = m_dataSource->numberOfSections(this);
        for (int section = 0; section < sections; ++section)
            m_rowsPerSection.push_back(std::max(0, m_dataSource->numberOfRows(this, section)));
    }
    layoutContent();
    viewport()->update();
}

// A section out of range has 0 rows, so callers need not check the index.
int TableView::numberOfRows(int section) const {
    return section >= 0 && section < int(m_rowsPerSection.size()) ? m_rowsPerSection[section] : 0;
}

// Stacks the sections from the top. A grouped table starts at y 10: with a header of 30 the first
// rows begin at 40, and the next section starts 10 pixels below the last of them.
void TableView::layoutContent() {
    m_sections.clear();
    int y = m_style == Style::Grouped ? groupGap : 0;
    for (int section = 0; section < int(m_rowsPerSection.size()); ++section) {
        const int header = m_dataSource ? m_dataSource->heightForHeader(this, section) : 0;
        SectionGeometry geometry{y, header, y + header};
        m_sections.push_back(geometry);
        y = geometry.rowsTop + m_rowsPerSection[section] * rowHeight;
        if (m_style == Style::Grouped)
            y += groupGap;
    }
    m_contentHeight = y;
    verticalScrollBar()->setPageStep(viewport()->height());
    // The range ends where the last content pixel meets the bottom of the viewport: 600 of content
    // in a viewport of 400 scrolls from 0 to 200. Content that fits gives 0 and cannot scroll.
    verticalScrollBar()->setRange(0, std::max(0, m_contentHeight - viewport()->height()));
}

// One cell is kept for each identifier, and it is not taken out of the store. A data source that
// reuses it gets the same object for row after row and must set all its fields anew.
TableViewCell* TableView::dequeueReusableCell(const QString& identifier) const {
    const auto found = m_cells.find(identifier);
    return found == m_cells.end() ? nullptr : found->second.get();
}

// Asks the data source for the row's cell and keeps it under its identifier; the table owns it
// from then on. A cell stays valid only until another object arrives with the same identifier.
TableViewCell* TableView::cellForRow(IndexPath indexPath) {
    if (!m_dataSource)
        return nullptr;
    TableViewCell* cell = m_dataSource->cellForRow(this, indexPath);
    if (cell) {
        auto& slot = m_cells[cell->reuseIdentifier()];
        // A reused cell comes back as the very object in the slot, and resetting the slot to it
        // would delete the cell being returned.
        if (slot.get() != cell)
            slot.reset(cell);
    }
    return cell;
}

// Expects a valid section and does not check it; rectForRow does that for indexes from outside.
QRect TableView::rowsRect(int section) const {
    const SectionGeometry& geometry = m_sections[section];
    const int left = m_style == Style::Grouped ? groupMargin : 0;
    return QRect(left, geometry.rowsTop, viewport()->width() - 2 * left,
                 m_rowsPerSection[section] * rowHeight);
}

// A path outside the table gives a null rectangle, which callers use as their test for a valid
// row. The result is in content coordinates, so the offset must be taken off to get a place in the
// viewport.
QRect TableView::rectForRow(IndexPath indexPath) const {
    if (indexPath.section < 0 || indexPath.section >= int(m_sections.size()) || indexPath.row < 0 ||
        indexPath.row >= m_rowsPerSection[indexPath.section])
        return {};
    const QRect rows = rowsRect(indexPath.section);
    return QRect(rows.left(), rows.top() + indexPath.row * rowHeight, rows.width(), rowHeight);
}

int TableView::contentOffset() const {
    return verticalScrollBar()->value();
}

IndexPath TableView::indexPathAt(const QPoint& viewportPoint) const {
    // The layout is in content coordinates, so the offset is added first: a click at y 50 with the
    // table scrolled by 200 looks for the row at 250. Headers, gaps and side margins belong to no
    // row and give {-1, -1}.
    const QPoint point = viewportPoint + QPoint(0, contentOffset());
    for (int section = 0; section < int(m_sections.size()); ++section) {
        const QRect rows = rowsRect(section);
        if (rows.contains(point))
            return {section, (point.y() - rows.top()) / rowHeight};
    }
    return {-1, -1};
}

void TableView::selectRow(IndexPath indexPath) {
    m_selected = indexPath;
    viewport()->update();
    // A screen reader follows the highlight from row to row.
    if (QAccessible::isActive() && hasFocus()) {
        // The row's number counted through all sections, headers left out: after a first section
        // of 3 rows, row 2 of the second one is child 3 + 2 = 5.
        int flat = indexPath.row;
        for (int section = 0; section < indexPath.section; ++section)
            flat += numberOfRows(section);
        QAccessibleEvent focus(this, QAccessible::Focus);
        focus.setChild(flat);
        QAccessible::updateAccessibility(&focus);
    }
}

void TableView::deselectRow(IndexPath indexPath, bool animated) {
    Q_UNUSED(animated);
    // Only the row still selected is cleared, so a late call for an earlier row does not remove a
    // newer highlight.
    if (m_selected == indexPath) {
        m_selected = {-1, -1};
        viewport()->update();
    }
}

void TableView::scrollToRow(IndexPath indexPath, ScrollPosition position, bool animated) {
    // A hidden table does not know its height yet: it scrolls again once it is laid out.
    m_pendingScroll = isVisible() ? std::nullopt
                                  : std::optional<std::pair<IndexPath, ScrollPosition>>(
                                        std::make_pair(indexPath, position));
    // The row positions and the scroll bar's maximum must be up to date before the target is
    // worked out and clamped.
    layoutContent();
    const QRect row = rectForRow(indexPath);
    if (row.isNull())
        return;
    int target = row.top();
    if (position == ScrollPosition::Middle)
        target = row.center().y() - viewport()->height() / 2;
    else if (position == ScrollPosition::Bottom)
        target = row.bottom() - viewport()->height();
    // Rows near the ends cannot reach the wished position: a row centred at 60 in a viewport of
    // 400 asks for 60 - 200 = -140 and gets 0.
    target = std::clamp(target, 0, verticalScrollBar()->maximum());
    // An animation still running would go on writing its own values over the new position.
    m_scroll.stop();
    if (animated && isVisible()) {
        m_scroll.setStartValue(verticalScrollBar()->value());
        m_scroll.setEndValue(target);
        m_scroll.start();
    } else {
        verticalScrollBar()->setValue(target);
    }
}

// The entry point for a tap from any source; a path that names no row is ignored. The row is
// selected before the delegate hears of it, so the delegate can deselect it from within
// didSelectRow.
void TableView::tapRow(IndexPath indexPath) {
    if (rectForRow(indexPath).isNull())
        return;
    selectRow(indexPath);
    if (m_delegate)
        m_delegate->didSelectRow(this, indexPath);
}

void TableView::resizeEvent(QResizeEvent* event) {
    QAbstractScrollArea::resizeEvent(event);
    // The new height changes the scroll range, and a waiting scroll is clamped to that range, so
    // the layout comes first.
    layoutContent();
    applyPendingScroll();
}

void TableView::showEvent(QShowEvent* event) {
    QAbstractScrollArea::showEvent(event);
    applyPendingScroll();
}

// Called on both show and resize. Until the table is visible the request stays stored, and a newer
// one replaces it.
void TableView::applyPendingScroll() {
    if (!m_pendingScroll || !isVisible())
        return;
    // The pair is copied here, so the path and position outlive the reset on the next line.
    const auto [indexPath, position] = *m_pendingScroll;
    m_pendingScroll.reset();
    scrollToRow(indexPath, position, false);
}

// The row lights up on press already, but the delegate is told only on release.
void TableView::mousePressEvent(QMouseEvent* event) {
    m_pressed = indexPathAt(event->position().toPoint());
    if (m_pressed.section >= 0)
        selectRow(m_pressed);
}

void TableView::mouseReleaseEvent(QMouseEvent* event) {
    const IndexPath released = indexPathAt(event->position().toPoint());
    const IndexPath pressed = m_pressed;
    // Cleared before the tap, since the delegate may run code of its own that comes back to this
    // table.
    m_pressed = {-1, -1};
    // Released on the same row it is a tap; released elsewhere the highlight from the press is
    // taken back and the delegate hears nothing.
    if (pressed.section >= 0 && released == pressed)
        tapRow(released);
    else if (pressed.section >= 0)
        deselectRow(pressed, false);
}

void TableView::keyPressEvent(QKeyEvent* event) {
    // The arrow keys move a highlight through all rows; Return or Space taps it.
    std::vector<IndexPath> all;
    // Flattening the sections lets the arrow keys cross from one to the next and pass over empty
    // ones.
    for (int section = 0; section < int(m_rowsPerSection.size()); ++section)
        for (int row = 0; row < m_rowsPerSection[section]; ++row)
            all.push_back({section, row});
    if (all.empty()) {
        QAbstractScrollArea::keyPressEvent(event);
        return;
    }
    const auto current = std::find(all.begin(), all.end(), m_selected);
    // With nothing selected the index is -1, and either arrow starts at the first row: Down gives
    // -1 + 1 = 0, Up gives max(0, -2) = 0.
    int index = current == all.end() ? -1 : int(current - all.begin());
    switch (event->key()) {
    case Qt::Key_Down:
        index = std::min(int(all.size()) - 1, index + 1);
        break;
    case Qt::Key_Up:
        index = std::max(0, index - 1);
        break;
    case Qt::Key_Return:
    case Qt::Key_Enter:
    case Qt::Key_Space:
        if (index >= 0)
            tapRow(all[index]);
        // Return and Space are used up here even when no row is selected.
        return;
    default:
        QAbstractScrollArea::keyPressEvent(event);
        return;
    }
    // The arrows only select; the delegate hears nothing until the row is tapped.
    selectRow(all[index]);
    const QRect row = rectForRow(all[index]);
    // Scrolls just far enough to bring the whole row into view, and not at all when it is there. A
    // row ending at 443 in a viewport of 400 gives 443 - 400 + 1 = 44, which makes 443 the last
    // visible line.
    if (row.top() < contentOffset())
        verticalScrollBar()->setValue(row.top());
    else if (row.bottom() > contentOffset() + viewport()->height())
        verticalScrollBar()->setValue(row.bottom() - viewport()->height() + 1);
}

// Draws one row's contents from left to right: the picture pushes the text's left edge in, the
// accessory its right edge. The caller sets the clip and draws the separator.
void TableView::paintCell(QPainter& painter, const QRect& rect, TableViewCell& cell,
                          bool selected) {
    if (selected) {
        Drawing::fillVerticalGradient(painter, rect, QColor(5, 140, 245), QColor(1, 93, 230));
    }
    int textLeft = rect.left() + 10;
    if (!cell.image.isNull()) {
        const QSizeF size = cell.image.deviceIndependentSize();
        // Small pictures (flags) are shown larger, smoothly scaled.
        const qreal scale = size.height() < 20 ? 26.0 / std::max<qreal>(1, size.width()) : 1.0;
        const QSizeF shown = size * scale;
        const QRectF target(rect.left() + 10, rect.center().y() - shown.height() / 2 + 0.5,
                            shown.width(), shown.height());
        painter.save();
        painter.setRenderHint(QPainter::SmoothPixmapTransform);
        painter.drawPixmap(target, cell.image, QRectF(QPointF(0, 0), cell.image.size()));
        painter.setPen(QColor(0, 0, 0, 60));
        painter.drawRect(target.adjusted(-0.5, -0.5, 0.5, 0.5));
        painter.restore();
        textLeft = int(target.right()) + 10;
    }
    int textRight = rect.right() - 10;
    if (cell.accessory != TableViewCell::Accessory::None) {
        const QPointF center(rect.right() - 18, rect.center().y() + 0.5);
        QPainterPath mark;
        QColor color;
        // Any accessory other than the arrow is drawn as a check mark.
        if (cell.accessory == TableViewCell::Accessory::DisclosureIndicator) {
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
            QPen(selected ? Qt::white : color, 3, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin));
        painter.drawPath(mark);
        painter.restore();
        textRight -= 26;
    }
    QFont bold = font();
    bold.setBold(true);
    bold.setPixelSize(18);
    painter.setFont(bold);
    painter.setPen(selected ? QColor(Qt::white) : cell.textColor);
    const QRect textRect(textLeft, rect.top(), textRight - textLeft, rect.height());
    // The text is shortened to the room left between picture and accessory, so it never runs under
    // the mark.
    painter.drawText(textRect, Qt::AlignVCenter | Qt::AlignLeft,
                     painter.fontMetrics().elidedText(cell.text, Qt::ElideRight, textRect.width()));
}

void TableView::paintEvent(QPaintEvent*) {
    QPainter painter(viewport());
    const int offset = contentOffset();
    const int visibleHeight = viewport()->height();
    if (m_style == Style::Grouped) {
        // The phone's pinstriped grouped background.
        painter.fillRect(viewport()->rect(), QColor(197, 204, 212));
        // Each 7 pixels hold 4 of the base colour and 3 of the lighter one. The stripes are drawn
        // before the translation, since they fill the viewport and not the content.
        for (int x = 0; x < viewport()->width(); x += 7)
            painter.fillRect(QRect(x + 4, 0, 3, visibleHeight), QColor(203, 210, 218));
    } else {
        painter.fillRect(viewport()->rect(), Qt::white);
    }
    // From here on all drawing is in content coordinates.
    painter.translate(0, -offset);
    for (int section = 0; section < int(m_sections.size()); ++section) {
        const SectionGeometry& geometry = m_sections[section];
        // The header is handled before the test that skips a section, because it lies above the
        // rows and can be in view when they are not.
        const QString header =
            m_dataSource ? m_dataSource->titleForHeader(this, section) : QString();
        if (!header.isEmpty() && geometry.headerHeight > 0) {
            QFont bold = font();
            bold.setBold(true);
            bold.setPixelSize(17);
            painter.setFont(bold);
            const QRect headerRect(groupMargin + 9, geometry.headerTop,
                                   viewport()->width() - 2 * groupMargin - 9,
                                   geometry.headerHeight);
            painter.setPen(QColor(255, 255, 255, 200));
            painter.drawText(headerRect.translated(0, 1), Qt::AlignVCenter | Qt::AlignLeft, header);
            painter.setPen(QColor(76, 86, 108));
            painter.drawText(headerRect, Qt::AlignVCenter | Qt::AlignLeft, header);
        }
        const QRect rows = rowsRect(section);
        // Sections without rows get no panel, and those outside the viewport cost no calls for
        // cells.
        if (rows.height() == 0 || rows.bottom() < offset || rows.top() > offset + visibleHeight)
            continue;
        QPainterPath group;
        if (m_style == Style::Grouped) {
            Drawing::addRoundedRect(group, QRectF(rows).adjusted(0.5, 0.5, -0.5, -0.5), 9);
            painter.save();
            painter.setRenderHint(QPainter::Antialiasing);
            painter.fillPath(group, Qt::white);
            painter.restore();
        }
        for (int row = 0; row < m_rowsPerSection[section]; ++row) {
            const QRect rect = rectForRow({section, row});
            if (rect.bottom() < offset || rect.top() > offset + visibleHeight)
                continue;
            // Each cell is painted before the next is requested, as rows with the same identifier
            // may share one object.
            TableViewCell* cell = cellForRow({section, row});
            painter.save();
            // Keeps the blue highlight of the first and last rows inside the rounded corners. The
            // restore below lifts the clip again before the separator is drawn.
            if (m_style == Style::Grouped)
                painter.setClipPath(group);
            if (cell)
                paintCell(painter, rect, *cell, m_selected == IndexPath{section, row});
            painter.restore();
            // In a grouped section the border closes the last row; a plain table draws a line
            // under each one.
            if (row + 1 < m_rowsPerSection[section] || m_style == Style::Plain)
                painter.fillRect(QRect(rect.left(), rect.bottom(), rect.width(), 1), separator);
        }
        // The border is drawn after the rows, or a highlighted row would paint over it.
        if (m_style == Style::Grouped) {
            painter.save();
            painter.setRenderHint(QPainter::Antialiasing);
            painter.setPen(QPen(groupBorder, 1));
            painter.drawPath(group);
            painter.restore();
        }
    }
    // The dotted frame marks the selected row for keyboard users, only while the table has the
    // focus.
    if (hasFocus() && m_selected.section >= 0) {
        painter.setPen(QPen(QColor(255, 255, 255, 160), 1, Qt::DotLine));
        painter.drawRect(rectForRow(m_selected).adjusted(2, 2, -3, -3));
    }
}

TableScreen::TableScreen(TableView::Style style, QWidget* parent)
    : Screen(parent) {
    m_tableView = new TableView(style, this);
    m_tableView->setDataSource(this);
    m_tableView->setDelegate(this);
}

// No layout manager is used, so the table gets its size here. rect() starts at 0, 0, the
// coordinates a child is placed in.
void TableScreen::resizeEvent(QResizeEvent*) {
    m_tableView->setGeometry(rect());
}
