#pragma once

// Rows of an item view as a person and a screen reader find them: by their accessible name.

#include <QAbstractItemView>
#include <QAccessible>
#include <QScrollBar>
#include <QTest>

// The row whose accessible name is `name`, or an invalid index.
inline QModelIndex rowNamed(const QAbstractItemView* list, const QString& name) {
    const QAbstractItemModel* model = list->model();
    for (int row = 0; model && row < model->rowCount(list->rootIndex()); ++row) {
        const QModelIndex index = model->index(row, 0, list->rootIndex());
        if (index.data(Qt::AccessibleTextRole).toString() == name)
            return index;
    }
    return {};
}

inline QStringList rowNames(const QAbstractItemView* list) {
    QStringList names;
    const QAbstractItemModel* model = list->model();
    for (int row = 0; model && row < model->rowCount(list->rootIndex()); ++row)
        names << model->index(row, 0, list->rootIndex()).data(Qt::AccessibleTextRole).toString();
    return names;
}

// The middle of the row in the viewport, scrolled into view first.
inline QPoint rowCenter(QAbstractItemView* list, const QModelIndex& index) {
    list->scrollTo(index);
    return list->visualRect(index).center();
}

// Clicks the row named `name` as the mouse (or a finger) does; false when there is none.
inline bool clickRowNamed(QAbstractItemView* list, const QString& name) {
    const QModelIndex index = rowNamed(list, name);
    if (!index.isValid())
        return false;
    QTest::mouseClick(list->viewport(), Qt::LeftButton, {}, rowCenter(list, index));
    return true;
}

// The accessible row named `name` below the list's interface, as a screen reader walks to it.
inline QAccessibleInterface* accessibleRowNamed(QAbstractItemView* list, const QString& name) {
    QAccessibleInterface* node = QAccessible::queryAccessibleInterface(list);
    for (int i = 0; node && i < node->childCount(); ++i) {
        QAccessibleInterface* child = node->child(i);
        if (child && child->text(QAccessible::Name) == name)
            return child;
    }
    return nullptr;
}

// Runs the screen reader's action on the row (a toggle or a press, whichever it offers).
inline bool activateAccessibleRow(QAccessibleInterface* row) {
    QAccessibleActionInterface* actions = row ? row->actionInterface() : nullptr;
    if (!actions)
        return false;
    for (const QString& name :
         {QAccessibleActionInterface::pressAction(), QAccessibleActionInterface::toggleAction()}) {
        if (actions->actionNames().contains(name)) {
            actions->doAction(name);
            return true;
        }
    }
    return false;
}
