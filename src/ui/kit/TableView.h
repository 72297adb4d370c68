#pragma once

#include "ui/kit/Screen.h"

#include <QAbstractScrollArea>
#include <QColor>
#include <QPixmap>
#include <QVariantAnimation>

#include <map>
#include <memory>
#include <optional>

// A row's place: section and row.
struct IndexPath {
    int section = 0;
    int row = 0;
    bool operator==(const IndexPath&) const = default;
};

// What a row shows. Cells are kept by the table under their reuse identifier and handed back by
// `dequeueReusableCell`; the data source fills them anew each time they are shown.
class TableViewCell {
public:
    enum class Accessory { None, DisclosureIndicator, Checkmark };

    explicit TableViewCell(QString reuseIdentifier)
        : m_reuseIdentifier(std::move(reuseIdentifier)) {}

    const QString& reuseIdentifier() const { return m_reuseIdentifier; }
    QString text;
    QPixmap image;
    QColor textColor = Qt::black;
    Accessory accessory = Accessory::None;

private:
    QString m_reuseIdentifier;
};

class TableView;

class TableViewDataSource {
public:
    virtual ~TableViewDataSource() = default;
    virtual int numberOfSections(TableView* tableView) = 0;
    virtual int numberOfRows(TableView* tableView, int section) = 0;
    // A cell from `dequeueReusableCell`, or a new one, which the table then keeps.
    virtual TableViewCell* cellForRow(TableView* tableView, IndexPath indexPath) = 0;
    virtual QString titleForHeader(TableView* tableView, int section) {
        Q_UNUSED(tableView);
        Q_UNUSED(section);
        return {};
    }
    virtual int heightForHeader(TableView* tableView, int section) {
        Q_UNUSED(tableView);
        Q_UNUSED(section);
        return 0;
    }
};

class TableViewDelegate {
public:
    virtual ~TableViewDelegate() = default;
    virtual void didSelectRow(TableView* tableView, IndexPath indexPath) = 0;
};

// A scrolling list of rows in sections, plain or grouped into rounded panels. Click, or the
// arrow keys and Return, select a row.
class TableView : public QAbstractScrollArea {
    Q_OBJECT
public:
    enum class Style { Plain, Grouped };
    enum class ScrollPosition { Top, Middle, Bottom };

    static constexpr int rowHeight = 44;

    explicit TableView(Style style, QWidget* parent = nullptr);

    void setDataSource(TableViewDataSource* dataSource) { m_dataSource = dataSource; }
    void setDelegate(TableViewDelegate* delegate) { m_delegate = delegate; }
    Style style() const { return m_style; }

    void reloadData();
    TableViewCell* dequeueReusableCell(const QString& identifier) const;
    // The cell shown at the row now (asks the data source).
    TableViewCell* cellForRow(IndexPath indexPath);

    int numberOfSections() const { return int(m_rowsPerSection.size()); }
    int numberOfRows(int section) const;

    // The row's rectangle in the table's content (unscrolled) coordinates.
    QRect rectForRow(IndexPath indexPath) const;
    // The row under a point of the viewport, or {-1, -1}.
    IndexPath indexPathAt(const QPoint& viewportPoint) const;

    void selectRow(IndexPath indexPath);
    void deselectRow(IndexPath indexPath, bool animated);
    IndexPath selectedRow() const { return m_selected; }

    void scrollToRow(IndexPath indexPath, ScrollPosition position, bool animated);
    int contentOffset() const;

    // What a tap on the row does.
    void tapRow(IndexPath indexPath);

protected:
    void paintEvent(QPaintEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;
    void showEvent(QShowEvent* event) override;

private:
    void applyPendingScroll();
    struct SectionGeometry {
        int headerTop;
        int headerHeight;
        int rowsTop;
    };
    void layoutContent();
    QRect rowsRect(int section) const;
    void paintCell(QPainter& painter, const QRect& rect, TableViewCell& cell, bool selected);

    Style m_style;
    TableViewDataSource* m_dataSource = nullptr;
    TableViewDelegate* m_delegate = nullptr;
    std::vector<int> m_rowsPerSection;
    std::vector<SectionGeometry> m_sections;
    int m_contentHeight = 0;
    mutable std::map<QString, std::unique_ptr<TableViewCell>> m_cells;
    IndexPath m_selected{-1, -1};
    IndexPath m_pressed{-1, -1};
    QVariantAnimation m_scroll;
    std::optional<std::pair<IndexPath, ScrollPosition>> m_pendingScroll;
};

// A screen that is a table, its own data source and delegate.
class TableScreen : public Screen,
                            public TableViewDataSource,
                            public TableViewDelegate {
    Q_OBJECT
public:
    explicit TableScreen(TableView::Style style, QWidget* parent = nullptr);

    TableView* tableView() const { return m_tableView; }

protected:
    void resizeEvent(QResizeEvent* event) override;

private:
    TableView* m_tableView;
};
