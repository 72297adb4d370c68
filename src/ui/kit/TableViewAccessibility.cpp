/*
 * Presents a painted table to Qt's accessibility layer as a list with one child interface per row.
 * Qt gets the list from the installed factory; the list creates row objects on demand and
 * remembers their registered ids. A row stores a flat index and turns it back into a section and
 * row when queried, so its answers follow the table's current contents.
 */
#include "ui/kit/TableViewAccessibility.h"

#include "ui/kit/TableView.h"

#include <QAccessibleWidget>
#include <QPointer>

#include <map>

namespace {

// Rows in table order: section by section.
std::vector<IndexPath> allRows(const TableView* table) {
    // With sections of 2 and 3 rows the result is (0,0), (0,1), (1,0), (1,1), (1,2), so flat index
    // 3 means section 1, row 1. An empty section adds nothing.
    std::vector<IndexPath> rows;
    for (int section = 0; section < table->numberOfSections(); ++section)
        for (int row = 0; row < table->numberOfRows(section); ++row)
            rows.push_back({section, row});
    return rows;
}

// Stands for a position, not a particular item: after a reload the same object describes whatever
// row now has that index. It has no QObject behind it, so its lifetime is tied to the id it is
// registered under.
class RowAccessible : public QAccessibleInterface, public QAccessibleActionInterface {
public:
    RowAccessible(TableView* table, int index) : m_table(table), m_index(index) {}

    // Turns false when the table is destroyed, which clears the QPointer, or when a reload leaves
    // too few rows: with 5 rows, index 4 is valid and 5 is not.
    bool isValid() const override { return m_table && m_index < int(allRows(m_table).size()); }
    QObject* object() const override { return nullptr; }
    QWindow* window() const override {
        return m_table && m_table->window() ? m_table->window()->windowHandle() : nullptr;
    }
    QAccessibleInterface* parent() const override {
        return m_table ? QAccessible::queryAccessibleInterface(m_table) : nullptr;
    }
    QAccessibleInterface* child(int) const override { return nullptr; }
    int childCount() const override { return 0; }
    int indexOfChild(const QAccessibleInterface*) const override { return -1; }
    QAccessibleInterface* childAt(int, int) const override { return nullptr; }
    QAccessibleInterface* focusChild() const override { return nullptr; }

    QString text(QAccessible::Text kind) const override {
        if (kind != QAccessible::Name || !isValid())
            return {};
        // The data source may refill a reused cell on the next request, so the text is copied out
        // at once and the pointer is not kept.
        TableViewCell* cell = m_table->cellForRow(indexPath());
        return cell ? cell->text : QString();
    }
    void setText(QAccessible::Text, const QString&) override {}

    QRect rect() const override {
        if (!isValid())
            return {};
        // Goes from content to viewport to screen coordinates: a row at content y 440 with an
        // offset of 400 lies at viewport y 40.
        const QRect row = m_table->rectForRow(indexPath()).translated(0, -m_table->contentOffset());
        return QRect(m_table->viewport()->mapToGlobal(row.topLeft()), row.size());
    }
    QAccessible::Role role() const override { return QAccessible::ListItem; }
    QAccessible::State state() const override {
        QAccessible::State state;
        if (!isValid()) {
            state.invalid = true;
            return state;
        }
        state.selectable = true;
        state.focusable = true;
        const bool selected = m_table->selectedRow() == indexPath();
        state.selected = selected;
        state.focused = selected && m_table->hasFocus();
        TableViewCell* cell = m_table->cellForRow(indexPath());
        if (cell && cell->accessory == TableViewCell::Accessory::Checkmark) {
            state.checkable = true;
            state.checked = true;
        }
        // Both sides are in content coordinates. A row covering y 44 to 87 is offscreen at offset
        // 100, because its bottom lies above the visible part.
        const QRect row = m_table->rectForRow(indexPath());
        state.offscreen = row.bottom() < m_table->contentOffset() ||
                          row.top() > m_table->contentOffset() + m_table->viewport()->height();
        return state;
    }

    // The cast must happen before the pointer becomes void*: with two base classes, the action
    // part sits at a different address from the object's start.
    void* interface_cast(QAccessible::InterfaceType type) override {
        return type == QAccessible::ActionInterface ? static_cast<QAccessibleActionInterface*>(this)
                                                    : nullptr;
    }
    QStringList actionNames() const override { return {pressAction()}; }
    void doAction(const QString& name) override {
        if (name == pressAction() && isValid())
            m_table->tapRow(indexPath());
    }
    QStringList keyBindingsForAction(const QString&) const override { return {}; }

private:
    // Call only after isValid() has returned true; neither the table pointer nor the index is
    // checked here.
    IndexPath indexPath() const { return allRows(m_table)[size_t(m_index)]; }

    QPointer<TableView> m_table;
    int m_index;
};

class TableAccessible : public QAccessibleWidget {
public:
    explicit TableAccessible(TableView* table) : QAccessibleWidget(table, QAccessible::List) {}
    ~TableAccessible() override {
        // Registered rows belong to Qt's accessibility cache, so they are released by id, without
        // needing the table.
        for (const auto& [index, id] : m_rows)
            QAccessible::deleteAccessibleInterface(id);
    }

    int childCount() const override { return int(allRows(table()).size()); }
    QAccessibleInterface* child(int index) const override {
        if (index < 0 || index >= childCount())
            return nullptr;
        // Reusing the registered object keeps a row's identity stable between queries. The map is
        // mutable because this const query fills it lazily.
        const auto found = m_rows.find(index);
        if (found != m_rows.end())
            return QAccessible::accessibleInterface(found->second);
        auto* row = new RowAccessible(table(), index);
        m_rows[index] = QAccessible::registerAccessibleInterface(row);
        return row;
    }
    // Finds just those rows that child() has already created; another interface gives -1.
    int indexOfChild(const QAccessibleInterface* child) const override {
        for (const auto& [index, id] : m_rows) {
            if (QAccessible::accessibleInterface(id) == child)
                return index;
        }
        return -1;
    }
    QAccessibleInterface* childAt(int x, int y) const override {
        const QPoint point = table()->viewport()->mapFromGlobal(QPoint(x, y));
        // A point outside the rows gives {-1, -1}, which is not in the list, so the result is
        // null.
        const IndexPath at = table()->indexPathAt(point);
        const std::vector<IndexPath> rows = allRows(table());
        const auto found = std::find(rows.begin(), rows.end(), at);
        return found == rows.end() ? nullptr : child(int(found - rows.begin()));
    }
    // The selected row counts as the focused child, as the table keeps keyboard focus itself; with
    // no selection there is none.
    QAccessibleInterface* focusChild() const override {
        const std::vector<IndexPath> rows = allRows(table());
        const auto found = std::find(rows.begin(), rows.end(), table()->selectedRow());
        return found == rows.end() ? nullptr : child(int(found - rows.begin()));
    }

private:
    TableView* table() const { return static_cast<TableView*>(widget()); }
    mutable std::map<int, QAccessible::Id> m_rows;
};

// Qt tries an object's class name and then its base classes' names, so subclasses of the table
// match too. Null lets other factories answer.
QAccessibleInterface* tableFactory(const QString& className, QObject* object) {
    if (className == QLatin1String("TableView") && object && object->isWidgetType())
        return new TableAccessible(static_cast<TableView*>(object));
    return nullptr;
}

} // namespace

namespace TableViewAccessibility {

void install() {
    // A function-local static is initialised once, so repeated calls do not add the factory again.
    static const bool installed = [] {
        QAccessible::installFactory(tableFactory);
        return true;
    }();
    Q_UNUSED(installed);
}

} // namespace TableViewAccessibility
