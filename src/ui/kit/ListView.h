#pragma once

#include <QListView>

#include <optional>

// A list of rows in the phone look: plain (white, rows edge to edge) or grouped (rounded panels
// on a pinstriped background). A row is chosen by a click, by Return, Enter or Space on the
// current row, or by a screen reader's action on it; the arrow keys move the current row, which
// the delegate highlights. Rows without Qt::ItemIsEnabled (section headers) are passed over.
class ListView : public QListView {
    Q_OBJECT
public:
    enum class Style { Plain, Grouped };

    explicit ListView(Style style = Style::Plain, QWidget* parent = nullptr);

    Style style() const { return m_style; }
    void setModel(QAbstractItemModel* model) override;

    // Chooses the row as a click does.
    void activateRow(int row);
    // Scrolls at once so that the row's middle stands in the viewport's middle; a list not yet
    // shown does it again once it is laid out.
    void centerOnRow(int row);
    // The row's rectangle in viewport coordinates, laid out first if needed.
    QRect rowRect(int row);

signals:
    // A row was chosen.
    void rowActivated(const QModelIndex& index);

protected:
    QItemSelectionModel::SelectionFlags selectionCommand(const QModelIndex& index,
                                                         const QEvent* event) const override;
    void keyPressEvent(QKeyEvent* event) override;
    void focusInEvent(QFocusEvent* event) override;
    void paintEvent(QPaintEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;
    void showEvent(QShowEvent* event) override;

private:
    void applyPendingCenter();
    void chooseSelected();

    Style m_style;
    std::optional<int> m_pendingCenter;
};
