#pragma once

#include "ui/kit/Screen.h"

#include <QPixmap>

#include <memory>

class Session;
class ArchiveListView;
class ArchiveModel;
class ArchiveRowDelegate;
class ArchiveSearchBar;

// The root of the archive tab: one row per saved job (its thumbnail or the text icon, its date
// and time, its text), or a banner when the archive is empty. Rows are deleted by a swipe, the
// Delete key or in editing mode; a tap opens the job. Follows the archive through its model. A
// search band above the rows filters them as the person types.
class ArchiveScreen : public Screen {
    Q_OBJECT
public:
    static constexpr int rowHeight = 110;

    // Loads the layout "HistoryView".
    explicit ArchiveScreen(Session& session, QWidget* parent = nullptr);
    ~ArchiveScreen() override;

    ArchiveListView* listView() const { return m_list; }
    ArchiveModel* model() const { return m_model; }
    ArchiveSearchBar* searchBar() const { return m_searchBar; }

    // The icon of jobs without a photo; loaded on first need.
    const QPixmap& textImage() const;
    // How often the icon was read from its file.
    int textImageLoads() const;
    // Jobs whose thumbnails this screen has asked for since it was made.
    int thumbnailRequests() const;

    void toggleEditing();
    // Called when the user leaves the archive tab: back to the list, editing ended.
    virtual void beforeMasterTabSwitch();

protected:
    void resizeEvent(QResizeEvent* event) override;

private:
    void updateEditButton();
    void open(int row);
    void deleteRow(int row);
    void search(const QString& text);
    // The edit button and the count of matches follow the rows.
    void rowsChanged();

    Session& m_session;
    ArchiveModel* m_model;
    ArchiveRowDelegate* m_rowDelegate;
    ArchiveListView* m_list;
    ArchiveSearchBar* m_searchBar;
};
