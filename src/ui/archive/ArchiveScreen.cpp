#include "ui/archive/ArchiveScreen.h"

#include "session/Session.h"

#include "image/Image.h"
#include "model/TranslateJob.h"
#include "storage/DateFormat.h"
#include "ui/archive/ArchiveItemScreen.h"
#include "ui/archive/HistoryCell.h"
#include "ui/kit/BarButtonItem.h"
#include "ui/kit/NavigationController.h"
#include "ui/kit/Pictures.h"
#include "ui/kit/PinnedImageView.h"
#include "ui_HistoryView.h"

#include <QLabel>

ArchiveScreen::ArchiveScreen(Session& session, QWidget* parent)
    : Screen(parent), m_session(session) {
    m_tableView = new CellTableView(this);
    Ui::HistoryView layout;
    layout.setupUi(m_tableView);
    m_tableView->setDataSource(this);
    viewDidLoad();
}

ArchiveScreen::~ArchiveScreen() = default;

void ArchiveScreen::observeArchive(bool observe) {
    if (observe == m_observing)
        return;
    m_observing = observe;
    Archive& archive = m_session.archive();
    if (!observe) {
        disconnect(&archive, nullptr, this, nullptr);
        return;
    }
    connect(&archive, &Archive::jobAdded, this, &ArchiveScreen::showJobs);
    connect(&archive, &Archive::jobRemoved, this, [this] {
        if (!m_deletingRow)
            showJobs();
    });
    connect(&archive, &Archive::jobsCleared, this, &ArchiveScreen::showJobs);
}

void ArchiveScreen::viewDidLoad() {
    setTitle(QStringLiteral("Archive"));
    m_tableView->setSeparatorColor(QColor::fromRgbF(0.7215686f, 0.7215686f, 0.7215686f, 1.0f));
    m_shouldHaveBannerCell = true;
    observeArchive(true);
    if (!m_session.archive().jobs().empty())
        addEditButton();
    m_tableView->reloadData();
}

void ArchiveScreen::viewDidUnload() {
    m_textImage = QPixmap();
    observeArchive(false);
}

void ArchiveScreen::didReceiveMemoryWarning() {
    m_textImage = QPixmap();
}

void ArchiveScreen::resizeEvent(QResizeEvent*) {
    m_tableView->setGeometry(rect());
}

void ArchiveScreen::addEditButton() {
    auto* button = new BarButtonItem(QStringLiteral("Edit"), BarButtonItem::Style::Bordered);
    button->setObjectName("editButton");
    connect(button, &BarButtonItem::clicked, this, [this] { toggleEditing(); });
    setRightBarButtonItem(button);
}

void ArchiveScreen::showJobs() {
    m_tableView->reloadData();
    const bool hasJobs = !m_session.archive().jobs().empty();
    if (hasJobs && !rightBarButtonItem())
        addEditButton();
    else if (!hasJobs)
        setRightBarButtonItem(nullptr);
}

void ArchiveScreen::toggleEditing() {
    const bool editing = !m_tableView->isEditing();
    m_tableView->setEditing(editing);
    if (BarButtonItem* button = rightBarButtonItem()) {
        button->setStyle(editing ? BarButtonItem::Style::Done : BarButtonItem::Style::Bordered);
        button->setTitle(editing ? QStringLiteral("Done") : QStringLiteral("Edit"));
        emit navigationItemChanged();
    }
}

void ArchiveScreen::beforeMasterTabSwitch() {
    if (NavigationController* stack = navigationController())
        stack->popToRootScreenAnimated(false);
    if (m_tableView->isEditing())
        toggleEditing();
}

int ArchiveScreen::numberOfRows(CellTableView*) {
    const auto count = m_session.archive().jobs().size();
    if (count > 0)
        return int(count);
    return m_shouldHaveBannerCell ? 1 : 0;
}

int ArchiveScreen::heightForRow(CellTableView*, int) {
    return rowHeight;
}

bool ArchiveScreen::canEditRow(CellTableView*, int) {
    return !m_session.archive().jobs().empty();
}

std::shared_ptr<Image> ArchiveScreen::thumbnailOf(const std::shared_ptr<TranslateJob>& job) {
    // Only rows being shown ask; the jobs asked longest ago let their pictures go again.
    const auto known = std::find_if(m_thumbnailJobs.begin(), m_thumbnailJobs.end(),
                                    [&](const auto& kept) { return kept.lock() == job; });
    if (known != m_thumbnailJobs.end()) {
        m_thumbnailJobs.erase(known);
    } else {
        ++m_thumbnailRequests;
    }
    m_thumbnailJobs.push_back(job);
    while (m_thumbnailJobs.size() > maxThumbnailsKept) {
        if (const auto oldest = m_thumbnailJobs.front().lock())
            oldest->releaseTransientData();
        m_thumbnailJobs.pop_front();
    }
    return job->thumbnail();
}

TableCell* ArchiveScreen::cellForRow(CellTableView* tableView, int row) {
    const auto& jobs = m_session.archive().jobs();
    if (jobs.empty()) {
        if (TableCell* banner = tableView->dequeueReusableCell(QStringLiteral("BannerCell")))
            return banner;
        TableCell* banner = HistoryCell::loadFromLayout(HistoryCell::BannerCell);
        banner->setSelectionStyle(TableCell::SelectionStyle::None);
        return banner;
    }
    if (row < 0 || row >= int(jobs.size()))
        return nullptr;
    const std::shared_ptr<TranslateJob>& job = jobs[std::size_t(row)];
    const std::shared_ptr<Image> thumbnail = thumbnailOf(job);
    const HistoryCell::Kind kind = thumbnail ? HistoryCell::PhotoJobCell : HistoryCell::TextJobCell;
    auto* cell = static_cast<HistoryCell*>(tableView->dequeueReusableCell(
        kind == HistoryCell::PhotoJobCell ? QStringLiteral("PhotoJobCell")
                                          : QStringLiteral("TextJobCell")));
    if (!cell) {
        cell = static_cast<HistoryCell*>(HistoryCell::loadFromLayout(kind));
        cell->setSelectionStyle(TableCell::SelectionStyle::Blue);
    }

    QString text;
    if (!job->translatedText().isEmpty())
        text = job->translatedText();
    else if (!job->originalText().isEmpty())
        text = job->originalText();
    else
        text = QStringLiteral("(no text)");
    cell->contentLabel()->setText(text);
    // A reused cell must not keep another job's date.
    cell->timeLabel()->setText(job->date().isValid() ? DateFormat::mediumDateTime(job->date())
                                                     : QString());

    if (thumbnail) {
        cell->pinnedView()->setImage(thumbnail);
    } else {
        if (m_textImage.isNull()) {
            m_textImage = Pictures::pixmap(QStringLiteral("text"), devicePixelRatioF());
            ++m_textImageLoads;
        }
        cell->iconView()->setPixmap(m_textImage);
    }
    cell->updateAccessibleText();
    return cell;
}

void ArchiveScreen::commitDeleteRow(CellTableView* tableView, int row) {
    Archive& list = m_session.archive();
    if (list.jobs().empty() || row < 0 || row >= int(list.jobs().size()))
        return;
    // The table updates itself rather than reloading.
    m_shouldHaveBannerCell = false;
    m_deletingRow = true;
    list.deleteJobAtIndex(std::uint32_t(row), true);
    m_deletingRow = false;
    tableView->deleteRow(row, true);
    m_shouldHaveBannerCell = true;
    if (list.jobs().empty()) {
        tableView->reloadData();
        setRightBarButtonItem(nullptr);
    }
}

void ArchiveScreen::didSelectRow(CellTableView* tableView, int row) {
    tableView->deselectRow(row, false);
    const auto& jobs = m_session.archive().jobs();
    if (jobs.empty() || row < 0 || row >= int(jobs.size()))
        return;
    auto* item = new ArchiveItemScreen(m_session, jobs[std::size_t(row)]);
    if (NavigationController* stack = navigationController())
        stack->pushScreen(item, true);
    else
        delete item;
}
