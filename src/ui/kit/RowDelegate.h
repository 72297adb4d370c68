#pragma once

#include <QStyledItemDelegate>

// Paints a ListView's rows in the phone look from the model's roles: the text (Qt::DisplayRole)
// in bold, a picture before it (Qt::DecorationRole, small ones such as flags shown larger), its
// colour (Qt::ForegroundRole), a short note at its end (NoteRole), a check mark for Qt::Checked,
// a disclosure arrow (DisclosureRole),
// and in the grouped style the rounded panel of the row's section. Rows without
// Qt::ItemIsEnabled are section headers. The current row is highlighted.
class RowDelegate : public QStyledItemDelegate {
    Q_OBJECT
public:
    enum Role {
        // Draw a disclosure arrow: the row opens another screen.
        DisclosureRole = Qt::UserRole + 100,
        // Grouped style: the row's place in its section's panel and the panel's row count.
        GroupRowRole,
        GroupSizeRole,
        // A few words about the row, drawn small at its end ("via Spanish").
        NoteRole,
    };
    static constexpr int rowHeight = 44;
    // A header of the grouped style: the gap above the section and the title.
    static constexpr int groupGap = 10;
    static constexpr int headerHeight = 33;

    explicit RowDelegate(QObject* parent = nullptr) : QStyledItemDelegate(parent) {}

    void paint(QPainter* painter, const QStyleOptionViewItem& option,
               const QModelIndex& index) const override;
    QSize sizeHint(const QStyleOptionViewItem& option, const QModelIndex& index) const override;
};
