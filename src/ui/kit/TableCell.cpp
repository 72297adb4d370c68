/*
 * A table row built from child widgets, whose arrangement follows from the editing, can-edit and
 * confirmation flags. Changing one of them runs a transition: subclasses hear the new state, then
 * the children are placed, then the cell repaints. The delete button and the edit control are
 * created when a layout first needs them and are only shown or hidden afterwards. Their clicks
 * emit signals carrying the cell; it does not remove itself or switch its own confirmation, so the
 * receiver has to act.
 */
#include "ui/kit/TableCell.h"

#include "ui/kit/Drawing.h"

#include <QPainter>
#include <QPushButton>

namespace {

constexpr int deleteButtonWidth = 64;
constexpr int deleteButtonHeight = 32;
constexpr int deleteButtonMargin = 10;
constexpr int editControlSize = 22;

// The round red control of a row in editing mode; its bar turns upright while the row's
// confirmation shows.
class EditControl : public QPushButton {
public:
    explicit EditControl(TableCell* cell) : QPushButton(cell), m_cell(cell) {}

protected:
    void paintEvent(QPaintEvent*) override {
        QPainter painter(this);
        painter.setRenderHint(QPainter::Antialiasing);
        // The inset leaves room for the pen: in a 22 pixel square the circle is 19 wide, and half
        // of the 2 pixel pen lies outside it.
        const QRectF circle = QRectF(rect()).adjusted(1.5, 1.5, -1.5, -1.5);
        painter.setPen(QPen(Qt::white, 2));
        painter.setBrush(QColor(220, 30, 30));
        painter.drawEllipse(circle);
        painter.setPen(QPen(Qt::white, 3, Qt::SolidLine, Qt::RoundCap));
        const QPointF center = circle.center();
        // The flag is read from the cell while painting, so a change shows only after an update(),
        // which layoutSubviews asks for.
        if (m_cell->showingDeleteConfirmation())
            painter.drawLine(center + QPointF(0, -5), center + QPointF(0, 5));
        else
            painter.drawLine(center + QPointF(-5, 0), center + QPointF(5, 0));
    }

private:
    TableCell* m_cell;
};

} // namespace

TableCell::TableCell(QWidget* parent) : QWidget(parent) {
    setAttribute(Qt::WA_OpaquePaintEvent, false);
}

void TableCell::setBackgroundView(QWidget* view) {
    m_backgroundView = view;
    if (view) {
        view->setParent(this);
        // Behind its siblings, so that a background set after the content does not cover it.
        view->lower();
    }
    layoutSubviews();
}

void TableCell::setContentView(QWidget* view) {
    m_contentView = view;
    if (view)
        view->setParent(this);
    layoutSubviews();
}

void TableCell::ensureControls() {
    // The two controls are made together, so the delete button stands for both in this test.
    if (m_deleteButton)
        return;
    m_deleteButton = new QPushButton(tr("Delete"), this);
    m_deleteButton->setObjectName("deleteConfirmationButton");
    m_deleteButton->setAccessibleName(tr("Delete"));
    m_deleteButton->setStyleSheet(
        "QPushButton { color: white; font-weight: bold; font-size: 14px; border: 1px solid "
        "rgb(120, 20, 20); border-radius: 5px; background: qlineargradient(x1:0, y1:0, x2:0, "
        "y2:1, stop:0 rgb(236, 110, 110), stop:0.5 rgb(210, 40, 40), stop:1 rgb(190, 20, 20)); }"
        "QPushButton:focus { border: 2px solid rgb(40, 40, 40); }");
    m_deleteButton->hide();
    connect(m_deleteButton, &QPushButton::clicked, this, [this] { emit deleteConfirmed(this); });

    m_editControl = new EditControl(this);
    m_editControl->setObjectName("editControl");
    m_editControl->setAccessibleName(tr("Show Delete"));
    // A click on the control leaves the keyboard focus where it was, and Tab passes it by.
    m_editControl->setFocusPolicy(Qt::NoFocus);
    m_editControl->hide();
    connect(m_editControl, &QPushButton::clicked, this, [this] { emit editControlToggled(this); });
}

void TableCell::setEditing(bool editing, bool canEdit) {
    if (m_editing == editing && m_canEdit == canEdit)
        return;
    m_editing = editing;
    m_canEdit = canEdit;
    // Entering or leaving editing drops an open confirmation. The flag is cleared directly, not
    // through its setter, so that subclasses hear of one transition and not two.
    m_showingDeleteConfirmation = false;
    transition();
}

void TableCell::setShowingDeleteConfirmation(bool showing) {
    if (m_showingDeleteConfirmation == showing)
        return;
    m_showingDeleteConfirmation = showing;
    transition();
}

void TableCell::setHighlighted(bool highlighted) {
    if (m_highlighted == highlighted)
        return;
    m_highlighted = highlighted;
    // The blue is painted by the cell itself, beneath its children, so a background view would
    // hide it.
    if (m_backgroundView)
        m_backgroundView->setVisible(!(highlighted && m_selectionStyle == SelectionStyle::Blue));
    update();
}

// An editing row that may not be edited reports no edit control bit. With the control and the
// confirmation both showing the mask is 1 | 2 = 3.
unsigned TableCell::stateMask() const {
    unsigned mask = StateDefaultMask;
    if (m_editing && m_canEdit)
        mask |= StateShowingEditControlMask;
    if (m_showingDeleteConfirmation)
        mask |= StateShowingDeleteConfirmationMask;
    return mask;
}

void TableCell::transition() {
    // The flags already hold the new values here, but the children still have their old places, so
    // a subclass can prepare before the layout.
    willTransitionToState(stateMask());
    layoutSubviews();
    update();
}

// Empty on purpose in the base class: a hook for subclasses.
void TableCell::willTransitionToState(unsigned state) {
    Q_UNUSED(state);
}

// Runs from the setters, from transitions and on resize, often before all children exist, so each
// one is tested first.
void TableCell::layoutSubviews() {
    const bool editControl = m_editing && m_canEdit;
    if (editControl || m_showingDeleteConfirmation)
        ensureControls();
    if (m_backgroundView)
        m_backgroundView->setGeometry(rect());
    if (m_contentView) {
        // The indent depends on the editing mode alone, so rows that may not be edited stay in
        // line with the others. A cell 320 wide then has its content at 32 with a width of 288.
        const int indent = m_editing ? editingIndent : 0;
        m_contentView->setGeometry(indent, 0, width() - indent, height());
    }
    if (m_deleteButton) {
        m_deleteButton->setGeometry(width() - deleteButtonWidth - deleteButtonMargin,
                                    (height() - deleteButtonHeight) / 2, deleteButtonWidth,
                                    deleteButtonHeight);
        m_deleteButton->setVisible(m_showingDeleteConfirmation);
        // Raised at each layout, because a content view set later would otherwise lie on top.
        m_deleteButton->raise();
    }
    if (m_editControl) {
        // (32 - 22) / 2 + 2 = 7, so the control takes the pixels 7 to 28 and fits in the indent
        // the content has left free.
        m_editControl->setGeometry((editingIndent - editControlSize) / 2 + 2,
                                   (height() - editControlSize) / 2, editControlSize,
                                   editControlSize);
        m_editControl->setVisible(editControl);
        m_editControl->raise();
        m_editControl->update();
    }
}

void TableCell::resizeEvent(QResizeEvent*) {
    layoutSubviews();
}

void TableCell::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    if (m_highlighted && m_selectionStyle == SelectionStyle::Blue)
        Drawing::fillVerticalGradient(painter, rect(), QColor(5, 140, 245), QColor(1, 93, 230));
}
