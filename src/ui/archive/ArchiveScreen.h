#pragma once

#include "model/Archive.h"
#include "ui/kit/CellTableView.h"
#include "ui/kit/Screen.h"

#include <QPixmap>

#include <deque>
#include <memory>

class Session;
class Image;
class TranslateJob;

// The root of the archive tab: one row per saved job (its thumbnail or the text icon, its date
// and time, its text), or a banner when the archive is empty. Rows are deleted by a swipe or in
// editing mode; a tap opens the job. Reloads whenever the archive announces a change.
class ArchiveScreen : public Screen, public CellTableViewDataSource {
    Q_OBJECT
public:
    static constexpr int rowHeight = 110;
    // Jobs whose thumbnails stay loaded at most (a few screens of rows).
    static constexpr std::size_t maxThumbnailsKept = 24;

    // Loads the layout "HistoryView".
    explicit ArchiveScreen(Session& session, QWidget* parent = nullptr);
    ~ArchiveScreen() override;

    // The icon of jobs without a photo; loaded on first need.
    const QPixmap& textImage() const { return m_textImage; }
    void setTextImage(const QPixmap& image) { m_textImage = image; }
    // How often the icon was read from its file.
    int textImageLoads() const { return m_textImageLoads; }

    CellTableView* tableView() const { return m_tableView; }
    bool shouldHaveBannerCell() const { return m_shouldHaveBannerCell; }
    // Jobs whose thumbnails this screen has asked for since it was made.
    int thumbnailRequests() const { return m_thumbnailRequests; }

    void viewDidLoad();
    void viewDidUnload();
    void didReceiveMemoryWarning();

    // Shows the archive's jobs anew.
    void showJobs();
    void toggleEditing();
    // Called when the user leaves the archive tab: back to the list, editing ended.
    virtual void beforeMasterTabSwitch();

    int numberOfRows(CellTableView* tableView) override;
    TableCell* cellForRow(CellTableView* tableView, int row) override;
    int heightForRow(CellTableView* tableView, int row) override;
    bool canEditRow(CellTableView* tableView, int row) override;
    void commitDeleteRow(CellTableView* tableView, int row) override;
    void didSelectRow(CellTableView* tableView, int row) override;

protected:
    void resizeEvent(QResizeEvent* event) override;

private:
    Session& m_session;
    void observeArchive(bool observe);
    void addEditButton();
    std::shared_ptr<Image> thumbnailOf(const std::shared_ptr<TranslateJob>& job);

    bool m_shouldHaveBannerCell = false;
    QPixmap m_textImage;
    int m_textImageLoads = 0;
    CellTableView* m_tableView;
    bool m_observing = false;
    // This screen is deleting a row itself: the table updates without a reload.
    bool m_deletingRow = false;
    // Jobs whose thumbnails were loaded for rows, oldest first.
    std::deque<std::weak_ptr<TranslateJob>> m_thumbnailJobs;
    int m_thumbnailRequests = 0;
};
