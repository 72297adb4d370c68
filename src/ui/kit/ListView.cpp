/*
 * Turns clicks, keys and a screen reader's selection into one rowActivated signal, paints the
 * background beneath the rows and scrolls a row to the middle. These ways of choosing meet in
 * activateRow(), which drops disabled rows, clears the current row and then emits. Selection does
 * not last: selectionCommand() keeps clicks and keys from selecting, so a selection that does
 * appear is taken as a choice and cleared. centerOnRow() remembers its row in m_pendingCenter
 * while the list is hidden, and the show and resize handlers repeat the scroll.
 */
#include "ui/kit/ListView.h"

#include <QKeyEvent>
#include <QPainter>
#include <QScrollBar>

ListView::ListView(Style style, QWidget* parent) : QListView(parent), m_style(style) {
    setFrameShape(QFrame::NoFrame);
    setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    setVerticalScrollMode(QAbstractItemView::ScrollPerPixel);
    setSelectionMode(QAbstractItemView::SingleSelection);
    setUniformItemSizes(false);
    setMouseTracking(false);
    viewport()->setAutoFillBackground(false);
    connect(this, &QAbstractItemView::clicked, this, [this](const QModelIndex& index) {
        if (index.flags() & Qt::ItemIsEnabled)
            activateRow(index.row());
    });
}

void ListView::setModel(QAbstractItemModel* model) {
    // The base call installs a new selection model, so the connection below has to be made after
    // it.
    QListView::setModel(model);
    // Only a screen reader selects (its action on a row): that chooses the row.
    if (selectionModel())
        connect(selectionModel(), &QItemSelectionModel::selectionChanged, this,
                &ListView::chooseSelected, Qt::UniqueConnection);
}

void ListView::chooseSelected() {
    const QModelIndexList selected = selectionModel()->selectedIndexes();
    if (selected.isEmpty())
        return;
    const int row = selected.first().row();
    // Clearing calls this slot again with nothing selected, which ends at the empty check. It also
    // lets the same row be chosen again, since selectionChanged needs a change.
    selectionModel()->clearSelection();
    activateRow(row);
}

void ListView::activateRow(int row) {
    if (!model())
        return;
    const QModelIndex index = model()->index(row, 0, rootIndex());
    if (!index.isValid() || !(index.flags() & Qt::ItemIsEnabled))
        return;
    setCurrentIndex(index);
    viewport()->update();
    // A chosen row does not stay highlighted.
    if (selectionModel())
        selectionModel()->clearCurrentIndex();
    emit rowActivated(index);
}

QItemSelectionModel::SelectionFlags ListView::selectionCommand(const QModelIndex&,
                                                               const QEvent*) const {
    // Clicks and keys move the current row only; the highlight follows it.
    return QItemSelectionModel::NoUpdate;
}

void ListView::keyPressEvent(QKeyEvent* event) {
    switch (event->key()) {
    case Qt::Key_Return:
    case Qt::Key_Enter:
    case Qt::Key_Space:
        if (currentIndex().isValid())
            activateRow(currentIndex().row());
        // Without a current row the key is still swallowed.
        return;
    default:
        QListView::keyPressEvent(event);
    }
}

void ListView::focusInEvent(QFocusEvent* event) {
    // Read before the base handler runs, because that may make a row current by itself.
    const bool hadCurrent = currentIndex().isValid();
    QListView::focusInEvent(event);
    // Focus alone highlights nothing: the first Down reaches the first row.
    if (!hadCurrent && selectionModel())
        selectionModel()->clearCurrentIndex();
}

void ListView::paintEvent(QPaintEvent* event) {
    {
        // The inner block ends this painter before the base class opens its own on the viewport.
        QPainter painter(viewport());
        if (m_style == Style::Grouped) {
            // The phone's pinstriped grouped background.
            painter.fillRect(viewport()->rect(), QColor(197, 204, 212));
            // Stripes 3 wide repeat every 7 pixels: 4 to 6, 11 to 13 and so on.
            for (int x = 0; x < viewport()->width(); x += 7)
                painter.fillRect(QRect(x + 4, 0, 3, viewport()->height()), QColor(203, 210, 218));
        } else {
            painter.fillRect(viewport()->rect(), Qt::white);
        }
    }
    QListView::paintEvent(event);
}

QRect ListView::rowRect(int row) {
    // Layout may still be pending after a model change, and the rectangle would then be stale.
    executeDelayedItemsLayout();
    return model() ? visualRect(model()->index(row, 0, rootIndex())) : QRect();
}

void ListView::centerOnRow(int row) {
    m_pendingCenter = isVisible() ? std::nullopt : std::optional<int>(row);
    const QRect rect = rowRect(row);
    if (rect.isNull())
        return;
    const int top = rect.top() + verticalScrollBar()->value();
    // A row 44 high at content position 400 in a viewport 400 high gives 400 + 21 - 200 = 221. The
    // clamp keeps rows near either end within the scroll range.
    const int target = top + (rect.height() - 1) / 2 - viewport()->height() / 2;
    verticalScrollBar()->setValue(std::clamp(target, 0, verticalScrollBar()->maximum()));
}

void ListView::applyPendingCenter() {
    if (!m_pendingCenter || !isVisible())
        return;
    const int row = *m_pendingCenter;
    centerOnRow(row);
}

void ListView::resizeEvent(QResizeEvent* event) {
    QListView::resizeEvent(event);
    applyPendingCenter();
}

void ListView::showEvent(QShowEvent* event) {
    QListView::showEvent(event);
    applyPendingCenter();
}
