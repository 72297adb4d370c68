#pragma once

#include <QPointer>
#include <QString>
#include <QWidget>

class QPushButton;
class CellTableView;

// A row of a CellTableView made of widgets: an optional background view, a content view that
// moves right in editing mode, the round edit control and the "Delete" confirmation button.
class TableCell : public QWidget {
    Q_OBJECT
public:
    enum class SelectionStyle { None, Blue };
    // Bits of the state mask told in willTransitionToState.
    enum StateMask : unsigned {
        StateDefaultMask = 0,
        StateShowingEditControlMask = 1,
        StateShowingDeleteConfirmationMask = 2,
    };
    // How far the content moves right to make room for the edit control.
    static constexpr int editingIndent = 32;

    explicit TableCell(QWidget* parent = nullptr);

    QString reuseIdentifier() const { return m_reuseIdentifier; }
    void setReuseIdentifier(const QString& identifier) { m_reuseIdentifier = identifier; }

    SelectionStyle selectionStyle() const { return m_selectionStyle; }
    void setSelectionStyle(SelectionStyle style) { m_selectionStyle = style; }

    // Children of the layout: the background fills the cell; the content is what moves.
    QWidget* backgroundView() const { return m_backgroundView; }
    void setBackgroundView(QWidget* view);
    QWidget* contentView() const { return m_contentView; }
    void setContentView(QWidget* view);

    // A row is editing in the table's editing mode, and while a swipe's confirmation shows.
    bool isEditing() const { return m_editing || m_showingDeleteConfirmation; }
    // The table's editing mode; may also show (when allowed) the edit control.
    void setEditing(bool editing, bool canEdit);
    bool showingDeleteConfirmation() const { return m_showingDeleteConfirmation; }
    void setShowingDeleteConfirmation(bool showing);

    bool isHighlighted() const { return m_highlighted; }
    virtual void setHighlighted(bool highlighted);

    // The confirmation's button and the edit control, once made.
    QPushButton* deleteConfirmationButton() const { return m_deleteButton; }
    QPushButton* editControl() const { return m_editControl; }

    // Told the new state before the cell shows it.
    virtual void willTransitionToState(unsigned state);
    // Places the children; subclasses place theirs, then call this.
    virtual void layoutSubviews();

signals:
    // The confirmation's button was pressed.
    void deleteConfirmed(TableCell* cell);
    // The edit control was pressed: the confirmation is to be shown or hidden.
    void editControlToggled(TableCell* cell);

protected:
    void resizeEvent(QResizeEvent* event) override;
    void paintEvent(QPaintEvent* event) override;

private:
    unsigned stateMask() const;
    void transition();
    void ensureControls();

    QString m_reuseIdentifier;
    SelectionStyle m_selectionStyle = SelectionStyle::Blue;
    QPointer<QWidget> m_backgroundView;
    QPointer<QWidget> m_contentView;
    QPushButton* m_deleteButton = nullptr;
    QPushButton* m_editControl = nullptr;
    bool m_editing = false;
    bool m_canEdit = false;
    bool m_showingDeleteConfirmation = false;
    bool m_highlighted = false;
};
