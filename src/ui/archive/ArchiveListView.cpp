#include "ui/archive/ArchiveListView.h"

#include "ui/archive/ArchiveRowDelegate.h"

#include <QKeyEvent>
#include <QLabel>
#include <QMouseEvent>
#include <QPainter>
#include <QPushButton>
#include <QScrollBar>

namespace {

// How far a press moves before it counts as a swipe or a scroll.
constexpr int dragThreshold = 12;
constexpr int slideDurationMs = 250;

// The round red control of a row in editing mode; its bar turns upright while the row's
// confirmation shows.
class EditControl : public QPushButton {
public:
    explicit EditControl(QWidget* parent) : QPushButton(parent) {
        setObjectName("editControl");
        setAccessibleName(tr("Show Delete"));
        setFocusPolicy(Qt::NoFocus);
    }
    bool upright = false;

protected:
    void paintEvent(QPaintEvent*) override {
        QPainter painter(this);
        painter.setRenderHint(QPainter::Antialiasing);
        const QRectF circle = QRectF(rect()).adjusted(1.5, 1.5, -1.5, -1.5);
        painter.setPen(QPen(Qt::white, 2));
        painter.setBrush(QColor(220, 30, 30));
        painter.drawEllipse(circle);
        painter.setPen(QPen(Qt::white, 3, Qt::SolidLine, Qt::RoundCap));
        const QPointF center = circle.center();
        if (upright)
            painter.drawLine(center + QPointF(0, -5), center + QPointF(0, 5));
        else
            painter.drawLine(center + QPointF(-5, 0), center + QPointF(5, 0));
    }
};

} // namespace

ArchiveListView::ArchiveListView(QWidget* parent) : ListView(Style::Plain, parent) {
    setUniformItemSizes(true);
    verticalScrollBar()->setSingleStep(22);
    m_slide.setDuration(slideDurationMs);
    m_slide.setEasingCurve(QEasingCurve::InQuad);
    connect(&m_slide, &QVariantAnimation::valueChanged, this, [this](const QVariant& value) {
        if (m_leaving)
            m_leaving->move(value.toInt(), m_leaving->y());
    });
    connect(&m_slide, &QVariantAnimation::finished, this, &ArchiveListView::finishSlide);
}

bool ArchiveListView::canEdit(int row) const {
    return model() && (model()->index(row, 0).flags() & Qt::ItemIsEnabled);
}

void ArchiveListView::setEditing(bool editing) {
    if (m_editing == editing)
        return;
    m_editing = editing;
    hideDeleteConfirmation();
    layoutControls();
    viewport()->update();
}

int ArchiveListView::rowShowingDeleteConfirmation() const {
    return m_confirmationIndex.isValid() ? m_confirmationIndex.row() : -1;
}

QWidget* ArchiveListView::controlsHost() const {
    // The view's accessible tree holds only its rows: controls that a screen reader must reach
    // are children of the screen, laid over the rows.
    return parentWidget() ? parentWidget() : viewport();
}

QRect ArchiveListView::toHost(const QRect& rect) const {
    return QRect(viewport()->mapTo(controlsHost(), rect.topLeft()), rect.size());
}

void ArchiveListView::showDeleteConfirmation(int row) {
    if (!canEdit(row))
        return;
    hideDeleteConfirmation();
    m_confirmationIndex = model()->index(row, 0);
    auto* button = new QPushButton(tr("Delete"), controlsHost());
    button->setObjectName("deleteConfirmationButton");
    button->setAccessibleName(tr("Delete"));
    button->setStyleSheet(
        "QPushButton { color: white; font-weight: bold; font-size: 14px; border: 1px solid "
        "rgb(120, 20, 20); border-radius: 5px; background: qlineargradient(x1:0, y1:0, x2:0, "
        "y2:1, stop:0 rgb(236, 110, 110), stop:0.5 rgb(210, 40, 40), stop:1 rgb(190, 20, 20)); }"
        "QPushButton:focus { border: 2px solid rgb(40, 40, 40); }");
    button->setFocusPolicy(Qt::TabFocus);
    button->installEventFilter(this);
    connect(button, &QPushButton::clicked, this, [this] {
        const int confirmed = rowShowingDeleteConfirmation();
        if (confirmed >= 0)
            emit deleteConfirmed(confirmed);
    });
    m_confirmation = button;
    layoutControls();
    viewport()->update();
}

void ArchiveListView::hideDeleteConfirmation() {
    if (m_confirmation && m_confirmation->hasFocus())
        setFocus(Qt::OtherFocusReason);
    if (m_confirmation) {
        m_confirmation->hide();
        // It may be in its own click.
        m_confirmation->deleteLater();
    }
    m_confirmation = nullptr;
    if (!m_confirmationIndex.isValid())
        return;
    m_confirmationIndex = QPersistentModelIndex();
    layoutControls();
    viewport()->update();
}

QPushButton* ArchiveListView::editControlForRow(int row) const {
    for (QPushButton* control : m_editControls)
        if (control->isVisible() && control->property("row").toInt() == row)
            return control;
    return nullptr;
}

void ArchiveListView::layoutControls() {
    if (m_confirmation) {
        const QRect row = visualRect(m_confirmationIndex);
        m_confirmation->setVisible(m_confirmationIndex.isValid() &&
                                   row.intersects(viewport()->rect()));
        if (m_confirmationIndex.isValid()) {
            const QRect band(0, row.top(), viewport()->width(), ArchiveRowDelegate::rowHeight);
            m_confirmation->setGeometry(toHost(ArchiveRowDelegate::confirmationRect(band)));
            m_confirmation->raise();
        }
    }
    std::size_t used = 0;
    if (m_editing && model()) {
        const QModelIndex first = indexAt(QPoint(0, 0));
        for (int row = first.isValid() ? first.row() : 0; row < model()->rowCount(); ++row) {
            const QRect rect = visualRect(model()->index(row, 0));
            if (rect.top() >= viewport()->height())
                break;
            if (!canEdit(row))
                continue;
            if (used == m_editControls.size()) {
                auto* control = new EditControl(controlsHost());
                connect(control, &QPushButton::clicked, this, [this, control] {
                    const int tapped = control->property("row").toInt();
                    if (rowShowingDeleteConfirmation() == tapped)
                        hideDeleteConfirmation();
                    else
                        showDeleteConfirmation(tapped);
                });
                m_editControls.push_back(control);
            }
            auto* control = static_cast<EditControl*>(m_editControls[used++]);
            control->setProperty("row", row);
            control->upright = rowShowingDeleteConfirmation() == row;
            control->setGeometry(toHost(ArchiveRowDelegate::editControlRect(rect)));
            control->show();
            control->raise();
            control->update();
        }
    }
    for (std::size_t spare = used; spare < m_editControls.size(); ++spare)
        m_editControls[spare]->hide();
}

void ArchiveListView::reset() {
    hideDeleteConfirmation();
    ListView::reset();
    layoutControls();
}

void ArchiveListView::scrollContentsBy(int dx, int dy) {
    ListView::scrollContentsBy(dx, dy);
    layoutControls();
}

void ArchiveListView::updateGeometries() {
    ListView::updateGeometries();
    layoutControls();
}

void ArchiveListView::dataChanged(const QModelIndex& topLeft, const QModelIndex& bottomRight,
                                  const QList<int>& roles) {
    ListView::dataChanged(topLeft, bottomRight, roles);
    layoutControls();
}

bool ArchiveListView::slideOut(int row) {
    if (isSlidingOut()) {
        m_slide.stop();
        finishSlide();
    }
    const QRect rect = visualRect(model()->index(row, 0));
    if (rect.isNull() || !rect.intersects(viewport()->rect())) {
        hideDeleteConfirmation();
        return false;
    }
    const QRect cell(0, rect.top(), viewport()->width(), ArchiveRowDelegate::rowHeight - 1);
    auto* leaving = new QLabel(viewport());
    leaving->setAttribute(Qt::WA_TransparentForMouseEvents);
    // The row as it shows, its controls included.
    leaving->setPixmap(controlsHost()->grab(toHost(cell)));
    leaving->setGeometry(cell);
    hideDeleteConfirmation();
    leaving->show();
    leaving->raise();
    m_leaving = leaving;
    m_slide.setStartValue(0);
    m_slide.setEndValue(viewport()->width());
    m_slide.start();
    return true;
}

void ArchiveListView::finishSlide() {
    delete m_leaving;
    emit slideFinished();
}

void ArchiveListView::mousePressEvent(QMouseEvent* event) {
    m_pressPoint = event->position().toPoint();
    const QModelIndex pressed = indexAt(m_pressPoint);
    m_pressedRow = pressed.isValid() ? pressed.row() : -1;
    m_pressOffset = verticalScrollBar()->value();
    m_drag = Drag::Undecided;
}

void ArchiveListView::mouseDoubleClickEvent(QMouseEvent* event) {
    mousePressEvent(event);
}

void ArchiveListView::mouseMoveEvent(QMouseEvent* event) {
    if (m_drag == Drag::None)
        return;
    const QPoint delta = event->position().toPoint() - m_pressPoint;
    if (m_drag == Drag::Undecided) {
        if (std::abs(delta.x()) > dragThreshold && std::abs(delta.x()) > 2 * std::abs(delta.y())) {
            m_drag = Drag::Swipe;
            // A swipe outside editing mode asks to delete that row.
            if (!m_editing && m_pressedRow >= 0)
                showDeleteConfirmation(m_pressedRow);
        } else if (std::abs(delta.y()) > dragThreshold) {
            m_drag = Drag::Scroll;
        }
    }
    if (m_drag == Drag::Scroll)
        verticalScrollBar()->setValue(m_pressOffset - delta.y());
}

void ArchiveListView::mouseReleaseEvent(QMouseEvent* event) {
    const Drag drag = m_drag;
    m_drag = Drag::None;
    if (drag != Drag::Undecided)
        return;
    // A tap hides a confirmation that shows; otherwise it opens the row (not while editing).
    if (rowShowingDeleteConfirmation() >= 0) {
        hideDeleteConfirmation();
        return;
    }
    const QModelIndex released = indexAt(event->position().toPoint());
    if (!m_editing && released.isValid() && released.row() == m_pressedRow)
        activateRow(released.row());
}

void ArchiveListView::keyPressEvent(QKeyEvent* event) {
    switch (event->key()) {
    case Qt::Key_Down:
    case Qt::Key_Up:
        hideDeleteConfirmation();
        ListView::keyPressEvent(event);
        return;
    case Qt::Key_Return:
    case Qt::Key_Enter:
        // The row keeps the focus, as the confirmation's cancel: Return takes it back.
        if (m_confirmation)
            hideDeleteConfirmation();
        else if (currentIndex().isValid() && !m_editing)
            activateRow(currentIndex().row());
        return;
    case Qt::Key_Delete:
    case Qt::Key_Backspace:
        if (currentIndex().isValid()) {
            scrollTo(currentIndex());
            showDeleteConfirmation(currentIndex().row());
        }
        return;
    case Qt::Key_Escape:
        if (m_confirmation) {
            hideDeleteConfirmation();
            return;
        }
        break;
    case Qt::Key_Space:
        return;
    default:
        break;
    }
    ListView::keyPressEvent(event);
}

bool ArchiveListView::focusNextPrevChild(bool next) {
    if (next && m_confirmation && m_confirmation->isVisible() && hasFocus()) {
        m_confirmation->setFocus(Qt::TabFocusReason);
        return true;
    }
    return ListView::focusNextPrevChild(next);
}

bool ArchiveListView::eventFilter(QObject* watched, QEvent* event) {
    if (watched == m_confirmation && event->type() == QEvent::KeyPress) {
        switch (static_cast<QKeyEvent*>(event)->key()) {
        case Qt::Key_Return:
        case Qt::Key_Enter:
            // Never a delete by Return.
            return true;
        case Qt::Key_Escape:
            hideDeleteConfirmation();
            return true;
        case Qt::Key_Tab:
        case Qt::Key_Backtab:
            setFocus(Qt::TabFocusReason);
            return true;
        default:
            break;
        }
    }
    return ListView::eventFilter(watched, event);
}

void ArchiveListView::resizeEvent(QResizeEvent* event) {
    ListView::resizeEvent(event);
    layoutControls();
}
