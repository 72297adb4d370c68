/*
 * Shows the saved jobs as a list under a search band and keeps the title bar's edit button in step
 * with them. Typed text goes from the band to the model as a filter; the model's change signals
 * come back to one handler, which updates both the button and the match count. Deleting runs from
 * the list through this screen to the model, and the emptied row's gap is closed in a separate,
 * later step. Opening a row pushes a new screen onto the navigation stack.
 */
#include "ui/archive/ArchiveScreen.h"

#include "session/Session.h"

#include "ui/archive/ArchiveItemScreen.h"
#include "ui/archive/ArchiveListView.h"
#include "ui/archive/ArchiveModel.h"
#include "ui/archive/ArchiveRowDelegate.h"
#include "ui/archive/ArchiveSearchBar.h"
#include "ui/kit/BarButtonItem.h"
#include "ui/kit/NavigationController.h"
#include "ui_HistoryView.h"

ArchiveScreen::ArchiveScreen(Session& session, QWidget* parent)
    : Screen(parent), m_session(session) {
    // Made first, the search band comes before the rows in the keyboard's order.
    m_searchBar = new ArchiveSearchBar(this);
    m_list = new ArchiveListView(this);
    Ui::HistoryView layout;
    layout.setupUi(m_list);
    // The model goes with its view, after it.
    m_model = new ArchiveModel(m_session.archive(), m_list);
    m_rowDelegate = new ArchiveRowDelegate(m_list);
    m_list->setItemDelegate(m_rowDelegate);
    m_list->setModel(m_model);
    setTitle(QStringLiteral("Archive"));
    connect(m_list, &ListView::rowActivated, this,
            [this](const QModelIndex& index) { open(index.row()); });
    connect(m_list, &ArchiveListView::deleteConfirmed, this, &ArchiveScreen::deleteRow);
    connect(m_list, &ArchiveListView::slideFinished, m_model, &ArchiveModel::closeGaps);
    // These two signals share one signature, so one loop can connect both; the reset and data
    // signals differ and are connected on their own.
    for (const auto changed : {&QAbstractItemModel::rowsInserted, &QAbstractItemModel::rowsRemoved})
        connect(m_model, changed, this, &ArchiveScreen::rowsChanged);
    connect(m_model, &QAbstractItemModel::modelReset, this, &ArchiveScreen::rowsChanged);
    connect(m_model, &QAbstractItemModel::dataChanged, this, &ArchiveScreen::rowsChanged);
    connect(m_searchBar, &ArchiveSearchBar::textChanged, this, &ArchiveScreen::search);
    // A row that is already current stays current; otherwise the first match becomes current, and
    // with no match only the focus moves.
    connect(m_searchBar, &ArchiveSearchBar::leaveDownward, this, [this] {
        m_list->setFocus(Qt::TabFocusReason);
        if (!m_list->currentIndex().isValid() && m_model->matchCount() > 0)
            m_list->setCurrentIndex(m_model->index(0, 0));
    });
    // Rows the model already holds were not announced to this screen, so the button gets its first
    // state here.
    updateEditButton();
}

// The confirmation belongs to a row that the new filter may move or remove, so it is hidden first.
void ArchiveScreen::search(const QString& text) {
    m_list->hideDeleteConfirmation();
    m_model->setFilter(text);
}

void ArchiveScreen::rowsChanged() {
    updateEditButton();
    // No value means no search is on, which differs from a search with 0 matches.
    m_searchBar->showMatchCount(m_model->isFiltering() ? std::optional(m_model->matchCount())
                                                       : std::nullopt);
}

ArchiveScreen::~ArchiveScreen() = default;

const QPixmap& ArchiveScreen::textImage() const {
    return m_rowDelegate->textImage();
}

int ArchiveScreen::textImageLoads() const {
    return m_rowDelegate->textImageLoads();
}

int ArchiveScreen::thumbnailRequests() const {
    return m_model->thumbnailRequests();
}

void ArchiveScreen::resizeEvent(QResizeEvent*) {
    m_searchBar->setGeometry(0, 0, width(), ArchiveSearchBar::bandHeight);
    m_list->setGeometry(rect().adjusted(0, ArchiveSearchBar::bandHeight, 0, 0));
}

// Acts only when the button's presence disagrees with the model, so it can run on each row change
// without making a second button.
void ArchiveScreen::updateEditButton() {
    const bool hasJobs = m_model->hasJobs();
    if (hasJobs && !rightBarButtonItem()) {
        auto* button = new BarButtonItem(QStringLiteral("Edit"), BarButtonItem::Style::Bordered);
        button->setObjectName("editButton");
        connect(button, &BarButtonItem::clicked, this, [this] { toggleEditing(); });
        setRightBarButtonItem(button);
    } else if (!hasJobs && rightBarButtonItem()) {
        // Editing mode itself stays as it is.
        setRightBarButtonItem(nullptr);
    }
}

void ArchiveScreen::toggleEditing() {
    const bool editing = !m_list->isEditing();
    m_list->setEditing(editing);
    if (BarButtonItem* button = rightBarButtonItem()) {
        button->setStyle(editing ? BarButtonItem::Style::Done : BarButtonItem::Style::Bordered);
        button->setTitle(editing ? QStringLiteral("Done") : QStringLiteral("Edit"));
        // Sent after both style and title are set, so a listener sees them change together.
        emit navigationItemChanged();
    }
}

void ArchiveScreen::beforeMasterTabSwitch() {
    if (NavigationController* stack = navigationController())
        stack->popToRootScreenAnimated(false);
    // Goes through the toggle so that the button changes back too; the check keeps it from
    // starting editing instead.
    if (m_list->isEditing())
        toggleEditing();
}

void ArchiveScreen::deleteRow(int row) {
    // The row slides out over its gap; the gap closes when the slide ends.
    const bool sliding = m_list->slideOut(row);
    // The slide is asked for first, while the model still has the row. Without a slide, the gap is
    // closed right here instead of on slideFinished.
    m_model->deleteRow(row);
    if (!sliding)
        m_model->closeGaps();
}

void ArchiveScreen::open(int row) {
    const auto job = m_model->jobAt(row);
    if (!job)
        return;
    // Made without a parent: if there is no navigation stack to push it on, it has to be deleted
    // here.
    auto* item = new ArchiveItemScreen(m_session, job);
    if (NavigationController* stack = navigationController())
        stack->pushScreen(item, true);
    else
        delete item;
}
