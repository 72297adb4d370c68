// The phone-style widgets on Qt's offscreen platform.

#include "ui/kit/ActionSheet.h"
#include "ui/kit/AlertView.h"
#include "ui/kit/Drawing.h"
#include "ui/kit/ListView.h"
#include "ui/kit/NavigationController.h"
#include "ui/kit/RowDelegate.h"
#include "ui/kit/TabBarController.h"
#include "ui/kit/TextView.h"

#include <QAccessible>
#include <QApplication>
#include <QImage>
#include <QPainter>
#include <QPointer>
#include <QScrollBar>
#include <QStandardItemModel>
#include <QTest>

#include <gtest/gtest.h>

namespace {

// A screen that writes down when it is shown and hidden.
struct AppearanceLog : Screen {
    // Each entry uses the title the screen has when the event arrives, so a screen must keep its
    // title for the log to stay readable.
    explicit AppearanceLog(QString name, QStringList* log) : m_log(log) { setTitle(name); }
    void showEvent(QShowEvent*) override { m_log->append(title() + " shown"); }
    void hideEvent(QHideEvent*) override { m_log->append(title() + " hidden"); }
    // Not owned. The list has to outlive the screen, so the tests declare it before the widgets
    // that hold the screens; locals are destroyed in reverse order.
    QStringList* m_log;
};

TEST(NavigationController, PushPopAndPopToRootKeepOnlyTheRoot) {
    QStringList log;
    NavigationController stack;
    stack.resize(320, 411);
    stack.show();
    auto* root = new AppearanceLog("Root", &log);
    stack.setRootScreen(root);
    // A QPointer turns null when its screen is deleted, which is how the release after the pop is
    // observed.
    QPointer<Screen> second = new AppearanceLog("Second", &log);
    QPointer<Screen> third = new AppearanceLog("Third", &log);
    stack.pushScreen(second, false);
    // This push is animated, and the test processes no events before the pop below, so the pop
    // arrives while the slide is still unfinished.
    stack.pushScreen(third, true);
    EXPECT_EQ(stack.topScreen(), third);
    EXPECT_EQ(stack.viewControllers().size(), 3);
    EXPECT_EQ(stack.navigationBar()->title(), "Third");
    EXPECT_TRUE(stack.navigationBar()->backButton()->isVisible());
    EXPECT_EQ(third->navigationController(), &stack);

    stack.popToRootScreenAnimated(false);
    EXPECT_EQ(stack.topScreen(), root);
    EXPECT_EQ(stack.viewControllers(), QList<Screen*>{root});
    EXPECT_FALSE(stack.navigationBar()->backButton()->isVisible());
    // With one screen left there is nothing to pop, and the call reports that with a false result.
    EXPECT_FALSE(stack.popScreenAnimated(false)) << "the root stays";
    // Popped screens are released.
    EXPECT_TRUE(QTest::qWaitFor([&] { return second.isNull() && third.isNull(); }, 2000));
    // A push shows the new screen before it hides the old one: "Second shown", then "Root hidden".
    // For the animated push, "Second hidden" has to come before "Root shown", so the interrupted
    // slide is finished before the pop brings back the root. The second screen is not shown again
    // on the way.
    EXPECT_EQ(log, (QStringList{"Root shown", "Second shown", "Root hidden", "Third shown",
                                "Second hidden", "Root shown", "Third hidden"}))
        << "only the top screen stays shown; the one left goes when the slide ends";
}

TEST(NavigationController, BackButtonPopsAndAScreenWithAnOwnerSurvives) {
    NavigationController stack;
    stack.resize(320, 411);
    stack.show();
    stack.setRootScreen(new Screen());
    QObject owner;
    QPointer<Screen> reused = new Screen();
    // The owner is what separates this screen from those in the test above, which are deleted once
    // popped.
    reused->setOwner(&owner);
    reused->setTitle("Reused");
    stack.pushScreen(reused, false);
    QTest::mouseClick(stack.navigationBar()->backButton(), Qt::LeftButton);
    EXPECT_EQ(stack.viewControllers().size(), 1);
    // Time for the slide started by the click to end and for a pending deletion to run. Checked at
    // once, the screen would still exist whether or not it is kept.
    QTest::qWait(400);
    ASSERT_FALSE(reused.isNull()) << "an owned screen is kept for the next push";
    stack.pushScreen(reused, false);
    EXPECT_EQ(stack.topScreen(), reused);
}

// Hears the tabs' taps and selects the tapped one when it agrees, as the window does.
struct Veto : QObject {
    explicit Veto(TabBarController& tabs) {
        // Passing this as the context ends the connection when either object is destroyed.
        connect(&tabs, &TabBarController::tabTapped, this,
                [this, &tabs](NavigationController* tab) {
                    // Recorded before the answer is looked at, so a refused tap is also in the
                    // list.
                    asked.append(tab);
                    if (answer)
                        tabs.setSelectedScreen(tab);
                });
    }
    // While this is false a tap is heard but not followed by a selection, which shows whether the
    // controller switches tabs on its own.
    bool answer = true;
    QList<NavigationController*> asked;
};

TEST(TabBarController, AUserTapIsToldAProgrammaticSelectionIsNot) {
    TabBarController tabs;
    tabs.resize(320, 460);
    Veto veto(tabs);
    auto* first = new NavigationController();
    auto* second = new NavigationController();
    tabs.addTab(first, "One", QIcon());
    tabs.addTab(second, "Two", QIcon());
    tabs.show();
    // The first tab added is the current one without any call to select it.
    ASSERT_EQ(tabs.selectedScreen(), first);

    // A screen reader hears page tabs and which one is current, and can press them.
    auto selected = [&tabs] {
        // The states are asked for anew on each call, so the result follows the selection at that
        // moment.
        QList<bool> states;
        for (int i = 0; i < 2; ++i) {
            QAccessibleInterface* tab = QAccessible::queryAccessibleInterface(tabs.tabButton(i));
            EXPECT_EQ(tab->role(), QAccessible::PageTab);
            states << tab->state().selected;
        }
        return states;
    };
    EXPECT_EQ(selected(), (QList<bool>{true, false}));

    veto.answer = false;
    QTest::mouseClick(tabs.tabButton(1), Qt::LeftButton);
    EXPECT_EQ(tabs.selectedScreen(), first) << "a refused tap changes nothing";
    EXPECT_EQ(veto.asked, QList<NavigationController*>{second});
    EXPECT_EQ(selected(), (QList<bool>{true, false}));

    veto.answer = true;
    // The press from a screen reader has to go through tabTapped like a mouse click: here it is
    // the handler in Veto that selects the second tab.
    QAccessible::queryAccessibleInterface(tabs.tabButton(1))
        ->actionInterface()
        ->doAction(QAccessibleActionInterface::pressAction());
    EXPECT_EQ(tabs.selectedScreen(), second);
    EXPECT_TRUE(tabs.tabButton(1)->isSelected());
    EXPECT_EQ(selected(), (QList<bool>{false, true}));

    // By now the list holds the second tab twice, from the click and from the press; it is emptied
    // so that a further entry would show.
    veto.asked.clear();
    // Selecting from code must not emit tabTapped. Veto calls this same method from its tabTapped
    // handler, so a signal here would call the handler again from within itself.
    tabs.setSelectedScreen(first);
    EXPECT_EQ(tabs.selectedScreen(), first);
    EXPECT_TRUE(veto.asked.isEmpty());
}

TEST(TabBarController, SwitchingTabsHidesTheTopScreenLeftAndShowsTheOneEntered) {
    QStringList log;
    TabBarController tabs;
    tabs.resize(320, 460);
    auto* first = new NavigationController();
    auto* second = new NavigationController();
    first->setRootScreen(new AppearanceLog("One", &log));
    second->setRootScreen(new AppearanceLog("Two", &log));
    second->pushScreen(new AppearanceLog("Two on top", &log), false);
    tabs.addTab(first, "One", QIcon());
    tabs.addTab(second, "Two", QIcon());
    tabs.show();
    // Building the tabs and showing the window log events too; only the two switches are to be
    // compared.
    log.clear();
    tabs.setSelectedScreen(second);
    tabs.setSelectedScreen(first);
    // The screen left is hidden before the next one is shown, the reverse of a push. "Two" lies
    // under "Two on top" and so appears in neither switch.
    EXPECT_EQ(log,
              (QStringList{"One hidden", "Two on top shown", "Two on top hidden", "One shown"}));
}

// The buttons an alert or a sheet said were chosen.
struct Choice : QObject {
    // Works for both AlertView and ActionSheet, as each has a buttonClicked signal with an index.
    // Handing the same pointer back lets a test create, connect and keep the dialog in one
    // expression.
    template <typename Modal> Modal* listenTo(Modal* modal) {
        connect(modal, &Modal::buttonClicked, this, [this](int index) { chosen.append(index); });
        return modal;
    }
    QList<int> chosen;
};

TEST(AlertView, CancelIsIndexZeroAndTheKeyboardWorksIt) {
    QWidget window;
    window.resize(320, 460);
    window.show();
    Choice choice;
    const struct {
        int key;
        int expected;
    } cases[] = {{Qt::Key_Escape, 0}, {Qt::Key_Return, 1}};
    // An alert is deleted after its dismissal, so each key gets a new one. The one Choice serves
    // both, which is why its list has to be empty again after each round.
    for (const auto& c : cases) {
        QPointer<AlertView> alert =
            choice.listenTo(new AlertView("Title", "Message", "Cancel", {"First", "Second"}));
        alert->showInWindow(&window);
        // Cancel is 0 although it is passed separately from the others; "First" is 1 and "Second"
        // 2. Return therefore chooses the first of the other buttons, not Cancel.
        ASSERT_EQ(alert->numberOfButtons(), 3);
        EXPECT_EQ(alert->buttonTitleAtIndex(0), "Cancel");
        EXPECT_EQ(alert->buttonTitleAtIndex(2), "Second");
        EXPECT_EQ(AlertView::visibleAlerts(), QList<AlertView*>{alert});
        // It covers the window, so nothing underneath takes clicks.
        EXPECT_EQ(alert->geometry(), window.rect());
        // Keys go to the widget with the focus, as from a real keyboard. If nothing has the focus,
        // the alert itself gets them.
        QTest::keyClick(QApplication::focusWidget() ? QApplication::focusWidget()
                                                    : static_cast<QWidget*>(alert),
                        Qt::Key(c.key));
        // This must stop the test when nothing was chosen, because takeLast() needs a list that is
        // not empty.
        ASSERT_FALSE(choice.chosen.isEmpty()) << "key " << c.key;
        EXPECT_EQ(choice.chosen.takeLast(), c.expected);
        // The alert leaves the visible list at once, while the object itself may live on until
        // events are processed.
        EXPECT_TRUE(AlertView::visibleAlerts().isEmpty());
        EXPECT_TRUE(QTest::qWaitFor([&] { return alert.isNull(); }, 2000));
    }
}

TEST(AlertView, AClickReportsTheButtonOnce) {
    QWidget window;
    window.resize(320, 460);
    window.show();
    Choice choice;
    auto* alert = choice.listenTo(new AlertView("Title", QString(), "Cancel", {"Save"}));
    alert->showInWindow(&window);
    QTest::mouseClick(alert->buttonAtIndex(1), Qt::LeftButton);
    // The pointer is still used after the click, so a dismissed alert may not be deleted directly
    // in its click handler but only once events run again.
    alert->clickButtonAtIndex(0); // a second press after dismissal does nothing
    EXPECT_EQ(choice.chosen, QList<int>{1});
}

TEST(ActionSheet, IndicesRunDestructiveOthersThenCancel) {
    QWidget view;
    view.resize(320, 460);
    view.show();
    Choice choice;
    const struct {
        QString destructive;
        QStringList others;
        QStringList order;
        int cancel;
        int destructiveIndex;
    } cases[] = {
        {"Delete", {"A", "B"}, {"Delete", "A", "B", "Cancel"}, 3, 0},
        {QString(), {"Save to Archive"}, {"Save to Archive", "Cancel"}, 1, -1},
    };
    // The cancel button comes last, so its index depends on the rest: with "Delete", "A" and "B"
    // before it, it is 3. A null destructive title adds no button, moves the others down to start
    // at 0 and makes the destructive index -1.
    for (const auto& c : cases) {
        auto* sheet =
            choice.listenTo(new ActionSheet(QString(), "Cancel", c.destructive, c.others));
        sheet->showInView(&view);
        QStringList titles;
        for (int i = 0; i < sheet->numberOfButtons(); ++i)
            titles.append(sheet->buttonTitleAtIndex(i));
        EXPECT_EQ(titles, c.order);
        EXPECT_EQ(sheet->cancelButtonIndex(), c.cancel);
        EXPECT_EQ(sheet->destructiveButtonIndex(), c.destructiveIndex);
        // It slides up: its buttons end at the bottom of the view.
        QTest::qWait(350);
        // The position is mapped into the view, which is 460 high. A top edge below 300 puts the
        // button in the lowest third, which holds only after the slide has ended.
        EXPECT_GT(sheet->buttonAtIndex(c.cancel)->mapTo(&view, QPoint(0, 0)).y(), 300);
        // Escape must report the cancel button's own index, 3 or 1 here, unlike an alert, where it
        // is 0.
        QTest::keyClick(sheet, Qt::Key_Escape);
        EXPECT_EQ(choice.chosen.takeLast(), c.cancel);
    }
}

TEST(ActionSheet, WithADestructiveButtonTheFocusStartsOnCancelAndReturnNeverDestroys) {
    QWidget view;
    view.resize(320, 460);
    view.show();
    // QApplication::focusWidget() returns null while no window of the application is active, and
    // the checks below depend on it.
    QApplication::setActiveWindow(&view);
    Choice choice;
    const struct {
        QString destructive;
        QStringList others;
        QString focused;
        int returnChooses;
    } cases[] = {
        {"Delete", {}, "Cancel", 1},
        {QString(), {"Save to Archive"}, "Save to Archive", 0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.focused.toStdString());
        auto* sheet =
            choice.listenTo(new ActionSheet(QString(), "Cancel", c.destructive, c.others));
        sheet->showInView(&view);
        auto* focused = qobject_cast<QPushButton*>(QApplication::focusWidget());
        ASSERT_NE(focused, nullptr);
        EXPECT_EQ(focused->accessibleName(), c.focused);
        // Return presses the focused button. Beside "Delete" that is Cancel at index 1; without a
        // destructive button it is the first of the others, at index 0.
        QTest::keyClick(focused, Qt::Key_Return);
        ASSERT_EQ(choice.chosen.size(), 1);
        EXPECT_EQ(choice.chosen.takeLast(), c.returnChooses);
    }
    // Reached with Tab, the destructive button takes Space but not Return.
    auto* sheet = choice.listenTo(new ActionSheet(QString(), "Cancel", "Delete", {}));
    sheet->showInView(&view);
    // The focus starts on Cancel, and one Tab takes it to the destructive button at index 0.
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab);
    ASSERT_EQ(QApplication::focusWidget(), sheet->buttonAtIndex(0));
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_Return);
    // Enter on the number pad has a key code of its own, so it has to be refused separately from
    // Return.
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_Enter);
    EXPECT_TRUE(choice.chosen.isEmpty());
    EXPECT_FALSE(sheet->isDismissed());
    // The refused keys leave the sheet open, so the same button can still be chosen on purpose.
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_Space);
    EXPECT_EQ(choice.chosen, QList<int>{0});
}

TEST(TextView, ALongTextOpensAtItsBeginning) {
    QWidget window;
    window.resize(320, 200);
    auto* text = new TextView(&window);
    text->setGeometry(0, 0, 300, 100);
    window.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&window));
    QStringList lines;
    for (int line = 1; line <= 60; ++line)
        lines << QStringLiteral("Line %1 of a long text").arg(line);
    // Both modes are tried on the same widget, the editable one first.
    for (const bool readOnly : {false, true}) {
        text->setReadOnly(readOnly);
        text->setText(lines.join('\n'));
        // Pending layout and scrolling have to be done before the scroll bar is read.
        QCoreApplication::processEvents();
        // Shows that the text does not fit. For a short text, a value of 0 would prove nothing.
        EXPECT_GT(text->verticalScrollBar()->maximum(), 0);
        EXPECT_EQ(text->verticalScrollBar()->value(), 0) << "read-only " << readOnly;
        // Emptied so that the read-only round starts from a fresh text, not from one already at
        // its top.
        text->setText(QString());
    }
}

TEST(TextView, SaysWhenEditingBeginsEachChangeAndAReturnThatEndsTheText) {
    QWidget window;
    window.resize(320, 200);
    auto* text = new TextView(&window);
    text->resize(300, 100);
    text->setReturnSubmits(true);
    int started = 0;
    int edits = 0;
    int returns = 0;
    QObject::connect(text, &TextView::editingStarted, [&] { ++started; });
    QObject::connect(text, &TextView::userEditing, [&] { ++edits; });
    QObject::connect(text, &TextView::returnPressed, [&] { ++returns; });
    window.show();
    // The focus, and with it the editing signals, needs an active window.
    ASSERT_TRUE(QTest::qWaitForWindowActive(&window));

    EXPECT_TRUE(text->becomeFirstResponder());
    EXPECT_TRUE(text->isFirstResponder());
    EXPECT_EQ(started, 1);
    QTest::keyClicks(text, "ab");
    QTest::keyClick(text, Qt::Key_Return);
    EXPECT_EQ(text->text(), "ab") << "a Return that ends the text inserts nothing";
    // Two typed letters are two edits. The Return that was taken as a submit counts only in
    // returns.
    EXPECT_EQ(edits, 2);
    EXPECT_EQ(returns, 1);

    text->setText("set by the program");
    // A text set from code is not an edit by the user, so the count stays at 2.
    EXPECT_EQ(edits, 2);
    text->setReturnSubmits(false);
    QTest::keyClick(text, Qt::Key_Return);
    EXPECT_EQ(returns, 1);
    // Without returnSubmits the key is ordinary typing: it changes the text, the third edit, and
    // returnPressed is not emitted.
    EXPECT_EQ(edits, 3);
    text->resignFirstResponder();
    EXPECT_FALSE(text->isFirstResponder());
}

// A header row that cannot be chosen, then forty rows in one panel.
QStandardItemModel* headerAndRows(QObject* parent) {
    auto* model = new QStandardItemModel(parent);
    auto* header = new QStandardItem("Header");
    // Without flags the item is neither enabled nor selectable, so clicks and arrow keys have to
    // pass it by.
    header->setFlags(Qt::NoItemFlags);
    model->appendRow(header);
    for (int row = 0; row < 40; ++row) {
        auto* item = new QStandardItem(QStringLiteral("Row %1").arg(row));
        item->setFlags(Qt::ItemIsEnabled | Qt::ItemIsSelectable);
        // The position in the panel starts at 0 and leaves out the header, so it is one less than
        // the model row: "Row 30" is in model row 31.
        item->setData(row, RowDelegate::GroupRowRole);
        item->setData(40, RowDelegate::GroupSizeRole);
        item->setData(true, RowDelegate::DisclosureRole);
        model->appendRow(item);
    }
    return model;
}

TEST(ListView, ClicksKeysAndAScreenReaderChooseRowsButNeverAHeader) {
    ListView list(ListView::Style::Grouped);
    list.setItemDelegate(new RowDelegate(&list));
    list.setModel(headerAndRows(&list));
    list.resize(320, 367);
    QList<int> chosen;
    QObject::connect(&list, &ListView::rowActivated,
                     [&](const QModelIndex& index) { chosen.append(index.row()); });
    // Asked for before the list is shown and has its final layout, so the list has to remember the
    // request until then.
    list.centerOnRow(21);
    list.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&list));
    const QRect middle = list.visualRect(list.model()->index(21, 0));
    EXPECT_EQ(middle.height(), 44);
    EXPECT_NEAR(middle.center().y(), list.viewport()->height() / 2, 1) << "centred once shown";

    QTest::mouseClick(list.viewport(), Qt::LeftButton, {}, middle.center());
    EXPECT_EQ(chosen, QList<int>{21});
    // Row 21 was centred, which leaves the header scrolled out of view; it must be visible to be
    // clicked.
    list.verticalScrollBar()->setValue(0);
    const QRect header = list.visualRect(list.model()->index(0, 0));
    EXPECT_EQ(header.height(), 10 + 33);
    QTest::mouseClick(list.viewport(), Qt::LeftButton, {}, header.center());
    EXPECT_EQ(chosen, QList<int>{21}) << "a header is not chosen";

    // Focus alone highlights nothing; Down reaches the first row past the header.
    const QImage unfocused = list.viewport()->grab().toImage();
    // The earlier click left no row highlighted, so an equal picture shows that the focus draws
    // nothing by itself.
    list.setFocus();
    EXPECT_EQ(list.viewport()->grab().toImage(), unfocused);
    QTest::keyClick(&list, Qt::Key_Down);
    EXPECT_EQ(list.currentIndex().row(), 1);
    const QRect first = list.visualRect(list.currentIndex());
    EXPECT_GT(
        list.viewport()->grab().toImage().pixelColor(first.left() + 200, first.top() + 3).blue(),
        200)
        << "the current row is highlighted";
    QTest::keyClick(&list, Qt::Key_Down);
    QTest::keyClick(&list, Qt::Key_Return);
    // The second Down moves from row 1 to row 2, and Return reports that row through the same
    // signal as a click.
    EXPECT_EQ(chosen, (QList<int>{21, 2}));
    QTest::keyClick(&list, Qt::Key_Down);
    // Had the highlight stayed on row 2, this Down would have reached row 3.
    EXPECT_EQ(list.currentIndex().row(), 1) << "a chosen row lets go of the highlight";

    QAccessibleInterface* accessible = QAccessible::queryAccessibleInterface(&list);
    ASSERT_NE(accessible, nullptr);
    // The header counts as a child: 1 + 40 rows, in the order of the model.
    ASSERT_EQ(accessible->childCount(), 41);
    QAccessibleInterface* row = accessible->child(31);
    ASSERT_NE(row, nullptr);
    EXPECT_EQ(row->text(QAccessible::Name), "Row 30");
    ASSERT_NE(row->actionInterface(), nullptr);
    // Toggling is the action used to choose a row here, and it must end in rowActivated like a
    // click or Return.
    row->actionInterface()->doAction(QAccessibleActionInterface::toggleAction());
    EXPECT_EQ(chosen, (QList<int>{21, 2, 31}));
    accessible->child(0)->actionInterface()->doAction(QAccessibleActionInterface::toggleAction());
    EXPECT_EQ(chosen, (QList<int>{21, 2, 31})) << "nor by a screen reader";
}

TEST(Drawing, AShadowFallsBelowTheShapeByItsOffset) {
    QImage image(100, 100, QImage::Format_ARGB32_Premultiplied);
    image.fill(Qt::white);
    QPainter painter(&image);
    // The shape covers rows 0 to 39, and moved down by 6 its shadow reaches to 46 before blurring.
    // Row 42 is thus past the shape but within the shadow, and row 90 is 44 below it. The callback
    // has to draw with the painter it is handed.
    Drawing::drawWithShadow(painter, QRectF(0, 0, 100, 40), QPointF(0, 6), 16,
                            Drawing::defaultShadowColor(),
                            [](QPainter& p) { p.fillRect(QRectF(0, 0, 100, 40), Qt::blue); });
    // Painting has to be finished before the pixels are read.
    painter.end();
    EXPECT_EQ(image.pixelColor(50, 20), QColor(Qt::blue));
    EXPECT_LT(image.pixelColor(50, 42).lightness(), 240) << "darkened just below the shape";
    EXPECT_EQ(image.pixelColor(50, 90), QColor(Qt::white)) << "and not far away";
}

} // namespace
