// The archive tab on Qt's offscreen platform: the real window, list and item screens, the
// archive in a temporary Documents folder and a translation service inside the test.

#include "LocalHttpServer.h"
#include "RowsUnderTest.h"
#include "WindowUnderTest.h"
#include "app/MainWindow.h"
#include "image/Image.h"
#include "model/Archive.h"
#include "model/TranslateJob.h"
#include "platform/Log.h"
#include "storage/DateFormat.h"
#include "ui/archive/ArchiveItemScreen.h"
#include "ui/archive/ArchiveListView.h"
#include "ui/archive/ArchiveModel.h"
#include "ui/archive/ArchiveScreen.h"
#include "ui/kit/ActionSheet.h"
#include "ui/kit/AlertView.h"
#include "ui/kit/BarButtonItem.h"
#include "ui/kit/NavigationController.h"
#include "ui/kit/PinnedImageView.h"
#include "ui/kit/TabBarController.h"
#include "ui/kit/TextView.h"
#include "ui/translate/ResultTextView.h"
#include "ui/translate/TranslateScreen.h"

#include <QAccessible>
#include <QApplication>
#include <QClipboard>
#include <QDir>
#include <QFile>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QScrollBar>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>

#include <gtest/gtest.h>

namespace {

// Milliseconds. qWaitFor returns as soon as its condition holds, so the full five seconds are
// spent only where a test is about to fail.
constexpr int kWait = 5000; // every wait is bounded
// The index openArchive passes to userTappedTab. It has to match the tab's place in the window's
// bar, since another number would bring up another tab.
constexpr int archiveTab = 3;
// Compared word for word, both where the row must be there and where it must be absent. If the
// wording here and in the list drifted apart, the checks for its absence would pass without
// testing anything.
const QString banner = "No saved translations yet. Translations you save appear here.";

// Each test gets its own Documents folder, its own local service and a restarted session. Tests
// save jobs straight into the session's archive with saveJob, before or after the window opens,
// and then drive the real widgets with mouse, touch, key and accessibility calls. The helpers from
// table() down to searchField() need an open window.
class ArchiveScreensTest : public testing::Test {
protected:
    // The order matters: the two environment variables are set before the session restarts, so
    // whatever the new session reads at its start already points to the temporary folder and the
    // test's service.
    void SetUp() override {
        ASSERT_TRUE(m_documents.isValid());
        qputenv("TRALUCENT_DOCUMENTS", m_documents.path().toUtf8());
        qputenv("TRALUCENT_SERVICE_HOST", m_service.host());
        // The handler captures this fixture, so TearDown has to take it off before the fixture is
        // destroyed. The text comes as a view that need not end in a zero, so its length is passed
        // along.
        Log::setHandler([this](std::string_view text) {
            m_log += QString::fromUtf8(text.data(), qsizetype(text.size()));
        });
        // The session outlives a single test. Without a restart the jobs saved by the previous
        // test would still be in its archive.
        restartInstance<Session>();
    }

    // The window closes while the service and the folder still exist, and the log handler goes
    // last so that messages written during closing still have somewhere to go.
    void TearDown() override {
        quit();
        Log::setHandler({});
    }

    // An ASSERT in here leaves just this helper, not the test that called it. The window must be
    // active because the keyboard tests compare QApplication::focusWidget(), which is null while
    // no window of the application has the focus.
    void launch() {
        ASSERT_TRUE(openWindow(m_window));
        EXPECT_TRUE(m_window.get()->isActiveWindow());
    }

    void quit() { closeWindow(m_window); }

    // Launches if needed and taps the archive tab.
    ArchiveScreen* openArchive() {
        // A test that has already launched keeps its window. For the others the window is made
        // here, so jobs they saved earlier are in the archive before the list exists.
        if (!m_window)
            launch();
        m_window->tabBarController()->userTappedTab(archiveTab);
        ArchiveScreen* history = m_window->archiveScreen();
        // ASSERT cannot be used in a function that returns a value, so a failed wait is recorded
        // with EXPECT and the pointer is returned all the same. Callers check it for null
        // themselves.
        if (history) {
            EXPECT_TRUE(QTest::qWaitFor([&] { return history->isVisible(); }, kWait));
        }
        return history;
    }

    // Adds a job for the pair es to en to the running session's archive and returns the same
    // shared object the archive holds, so a test can change it later. A photo job carries the
    // original text as well as the picture.
    static std::shared_ptr<TranslateJob> saveJob(const QString& original, const QString& translated,
                                                 bool photo = false) {
        auto job = photo ? TranslateJob::create(std::make_shared<Image>(samplePhoto()), original,
                                                {"es", "en"})
                         : TranslateJob::create(original, {"es", "en"});
        job->setTranslatedText(translated);
        // Null and empty differ here: saveJob("Hola", QString()) makes a pending job, while
        // saveJob("Hola", "") makes a translated one whose translation is empty.
        job->setStatus(translated.isNull() ? TranslateJobStatusPending
                                           : TranslateJobStatusTranslated);
        instance<Session>().archive().addJob(job, true);
        // Saving runs in the background. Waiting for it lets a test restart the session or read
        // the archive from disk right after this call and find the job there.
        EXPECT_TRUE(instance<Session>().archive().waitUntilSaved());
        return job;
    }

    // The size is compared again when a photo job is opened, so 120 by 80 has to stay the one
    // source for both. The plain tan fill stands out from the light row background in the drawing
    // checks.
    static QImage samplePhoto() {
        QImage photo(120, 80, QImage::Format_RGB32);
        photo.fill(QColor(200, 180, 120));
        return photo;
    }

    // The window is dereferenced without a check, so this and the helpers built on it may be used
    // only after launch() or openArchive().
    ArchiveListView* table() const { return m_window->archiveScreen()->listView(); }
    // The number counts the rows shown, not the archive's jobs. With a search typed, row 1 may be
    // the archive's fourth job, and in an empty archive row 0 is the banner.
    QModelIndex row(int number) const { return table()->model()->index(number, 0); }
    int rows() const { return table()->model()->rowCount(); }
    // The leading colons pick the free function from the test helpers. Without them the name would
    // find this member, which takes a number and not a view and an index.
    QPoint rowCenter(int number) const { return ::rowCenter(table(), row(number)); }
    // The list as drawn now.
    QImage drawn() const { return table()->viewport()->grab().toImage(); }

    // A horizontal drag across the row, as a finger or the mouse does it.
    void swipe(int row) {
        // The press lands 60 pixels right of the row's centre and five moves of 15 pixels follow,
        // 75 to the left in all, so the drag ends 15 pixels left of the centre and stays in the
        // same row.
        QWidget* viewport = table()->viewport();
        const QPoint start = rowCenter(row) + QPoint(60, 0);
        QTest::mousePress(viewport, Qt::LeftButton, {}, start);
        for (int step = 1; step <= 5; ++step) {
            // The event names no button as the cause of the move but lists the left one as held,
            // which is what makes it a drag and not a hover.
            QMouseEvent move(QEvent::MouseMove, QPointF(start - QPoint(step * 15, 0)),
                             viewport->mapToGlobal(QPointF(start - QPoint(step * 15, 0))),
                             Qt::NoButton, Qt::LeftButton, Qt::NoModifier);
            QApplication::sendEvent(viewport, &move);
        }
        // 75 is 5 times 15, the place of the last move, so the release itself adds no distance.
        QTest::mouseRelease(viewport, Qt::LeftButton, {}, start - QPoint(75, 0));
    }

    // Taps the row and waits for its item screen.
    ArchiveItemScreen* openRow(int number) {
        // Expects the list to be alone on the stack, so that a size of 2 means list plus item. The
        // result is null both when nothing opened in time and when the top screen is of another
        // class.
        QTest::mouseClick(table()->viewport(), Qt::LeftButton, {}, rowCenter(number));
        NavigationController* stack = m_window->historyNavigationController();
        if (!QTest::qWaitFor([&] { return stack->viewControllers().size() == 2; }, kWait))
            return nullptr;
        return qobject_cast<ArchiveItemScreen*>(stack->topScreen());
    }

    // Starts the animated pop and waits until the list is alone again. openRow relies on this,
    // because an item screen left on the stack would satisfy its wait for two screens at once.
    bool backToList() {
        NavigationController* stack = m_window->historyNavigationController();
        stack->popScreenAnimated(true);
        return QTest::qWaitFor(
            [&] {
                // A test function does not return to the main event loop, so objects handed to
                // deleteLater are destroyed here by delivering those events explicitly. Each pass
                // does that before it looks at the stack.
                QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
                return stack->viewControllers().size() == 1;
            },
            kWait);
    }

    ActionSheet* waitForSheet() {
        EXPECT_TRUE(QTest::qWaitFor([] { return !ActionSheet::visibleSheets().isEmpty(); }, kWait));
        // value(0) gives a null pointer for an empty list where an index would be out of range, so
        // after a failed wait the caller gets null and can stop with its own ASSERT.
        return ActionSheet::visibleSheets().value(0);
    }

    // A control of the window found as a screen reader finds it, by its accessible name.
    template <typename Widget> Widget* named(const QString& name) const {
        // Hidden controls are passed over. That lets a test use a null result as proof that the
        // person cannot see a control, as the Copy test does for a job still waiting.
        for (Widget* widget : m_window->findChildren<Widget*>())
            if (widget->accessibleName() == name && widget->isVisible())
                return widget;
        return nullptr;
    }

    // Types the text as keys do, accented letters included.
    static void type(QWidget* widget, const QString& text) {
        // The key code is 0 and only the event's text carries the character, so no key has to
        // exist for it. Each QChar is sent on its own, which suits the accented letters typed
        // here, as each of them is a single QChar.
        for (const QChar c : text) {
            QKeyEvent press(QEvent::KeyPress, 0, Qt::NoModifier, QString(c));
            QKeyEvent release(QEvent::KeyRelease, 0, Qt::NoModifier, QString(c));
            QApplication::sendEvent(widget, &press);
            QApplication::sendEvent(widget, &release);
        }
    }

    QLineEdit* searchField() const { return named<QLineEdit>("Search translations"); }
    // A missing label and a hidden one both give an empty string, so comparing with "" asks
    // whether a count is shown at all.
    QString matchCount() const {
        QLabel* count = m_window->archiveScreen()->findChild<QLabel*>("matchCount");
        return count && count->isVisible() ? count->text() : QString();
    }
    QStringList shownTexts() const {
        QStringList texts;
        for (int number = 0; number < rows(); ++number)
            texts << row(number).data(Qt::DisplayRole).toString();
        return texts;
    }

    void refuseConnections() {
        // Points the service at a local port nobody listens on, so a request fails quickly with a
        // refused connection and needs no network. Setting the variable back to m_service.host()
        // ends the offline state.
        qputenv("TRALUCENT_SERVICE_HOST",
                "127.0.0.1:" + QByteArray::number(LocalHttpServer::unusedPort()));
    }

    QTemporaryDir m_documents;
    LocalHttpServer m_service;
    // Null until launch(). Members are destroyed in reverse order, so a window still open at that
    // point goes before the service and the folder declared above it.
    std::unique_ptr<MainWindow> m_window;
    QString m_log;
};

// Every name and text the accessibility tree offers below the interface.
void collectAccessibleTexts(QAccessibleInterface* node, QStringList& texts, int depth = 0) {
    // The starting node has depth 0, so thirteen levels are read at most. The limit keeps the walk
    // bounded, and a null child simply ends its branch.
    if (!node || depth > 12)
        return;
    // Three strings are added per node, empty ones included. A count over the list therefore
    // counts a node twice if its name and its description are the same.
    texts << node->text(QAccessible::Name) << node->text(QAccessible::Value)
          << node->text(QAccessible::Description);
    for (int i = 0; i < node->childCount(); ++i)
        collectAccessibleTexts(node->child(i), texts, depth + 1);
}

} // namespace

TEST_F(ArchiveScreensTest, AnEmptyArchiveShowsOneBannerRowThatCannotBeOpenedOrDeleted) {
    ArchiveScreen* history = openArchive();
    ASSERT_NE(history, nullptr);
    EXPECT_EQ(history->title(), "Archive");
    EXPECT_EQ(table()->accessibleName(), "Archive");
    EXPECT_EQ(rowNames(table()), QStringList{banner});
    EXPECT_EQ(table()->visualRect(row(0)).height(), 110);
    EXPECT_FALSE(row(0).flags() & Qt::ItemIsEnabled);
    EXPECT_EQ(drawn().pixelColor(10, 109), QColor(184, 184, 184)) << "the separator line";
    EXPECT_EQ(history->rightBarButtonItem(), nullptr);

    // Each way that opens or deletes an ordinary row is tried in turn: click, swipe, Delete,
    // Return and activation through accessibility. The checks afterwards expect that none had an
    // effect.
    QTest::mouseClick(table()->viewport(), Qt::LeftButton, {}, rowCenter(0));
    swipe(0);
    table()->setFocus();
    QTest::keyClick(table(), Qt::Key_Down);
    QTest::keyClick(table(), Qt::Key_Delete);
    QTest::keyClick(table(), Qt::Key_Return);
    // The activation may be reported as accepted. The check fails only if it was accepted and a
    // screen was opened as well.
    EXPECT_FALSE(activateAccessibleRow(accessibleRowNamed(table(), banner)) &&
                 m_window->historyNavigationController()->viewControllers().size() != 1);
    // -1 stands for no row asking for confirmation.
    EXPECT_EQ(table()->rowShowingDeleteConfirmation(), -1);
    EXPECT_EQ(table()->deleteConfirmationButton(), nullptr);
    EXPECT_EQ(m_window->historyNavigationController()->viewControllers().size(), 1);
    EXPECT_EQ(rowNames(table()), QStringList{banner});
}

TEST_F(ArchiveScreensTest, TheFirstSavedJobAddsEditAndASecondKeepsIt) {
    ArchiveScreen* history = openArchive();
    ASSERT_NE(history, nullptr);
    // The job is saved with the list already on screen and no wait follows, so both the rows and
    // the bar button have to follow the archive by the time saveJob returns.
    saveJob("Hola", "Hello");
    EXPECT_EQ(rows(), 1);
    EXPECT_EQ(row(0).data(Qt::DisplayRole), "Hello");
    BarButtonItem* edit = history->rightBarButtonItem();
    ASSERT_NE(edit, nullptr);
    EXPECT_EQ(edit->text(), "Edit");
    EXPECT_EQ(edit->accessibleName(), "Edit");
    EXPECT_EQ(edit->style(), BarButtonItem::Style::Bordered);
    saveJob("Adiós", "Goodbye");
    EXPECT_EQ(rows(), 2);
    // The pointers are compared: the second job must leave the existing button in place and not
    // put a new one there.
    EXPECT_EQ(history->rightBarButtonItem(), edit);
    EXPECT_EQ(row(1).data(Qt::DisplayRole), "Goodbye") << "the newest job is at the bottom";
}

TEST_F(ArchiveScreensTest, SwipingAwayTheOnlyJobSlidesTheRowOutThenShowsTheBanner) {
    saveJob("Hola", "Hello");
    ArchiveScreen* history = openArchive();
    ASSERT_NE(history, nullptr);
    ASSERT_NE(history->rightBarButtonItem(), nullptr);
    swipe(0);
    EXPECT_EQ(table()->rowShowingDeleteConfirmation(), 0);
    QPushButton* confirm = table()->deleteConfirmationButton();
    ASSERT_NE(confirm, nullptr);
    EXPECT_TRUE(confirm->isVisible());
    EXPECT_EQ(confirm->accessibleName(), "Delete");
    // The confirmation's geometry is compared in the screen's coordinates, while visualRect
    // answers in the viewport's, so the row's corner is mapped first.
    const QPoint rowTop =
        table()->viewport()->mapTo(history, table()->visualRect(row(0)).topLeft());
    EXPECT_EQ(confirm->geometry(),
              QRect(rowTop + QPoint(table()->viewport()->width() - 74, 51), QSize(64, 32)))
        << "at the row's right end";
    EXPECT_GE(confirm->geometry().top(), rowTop.y() + 45) << "below the date line";
    EXPECT_EQ(m_window->historyNavigationController()->viewControllers().size(), 1)
        << "a swipe opens nothing";

    // The spy has to exist before the click, since it records only signals sent after it was made.
    QSignalSpy removed(&instance<Session>().archive(), &Archive::jobRemoved);
    QTest::mouseClick(confirm, Qt::LeftButton);
    EXPECT_EQ(removed.count(), 1);
    // These checks run before any event is processed: the archive is empty and the Edit button
    // gone at once, and only the banner waits for the row's animation to end.
    EXPECT_TRUE(instance<Session>().archive().jobs().empty());
    EXPECT_TRUE(table()->isSlidingOut());
    EXPECT_FALSE(rowNamed(table(), banner).isValid()) << "while the row slides out no banner";
    EXPECT_EQ(history->rightBarButtonItem(), nullptr);
    ASSERT_TRUE(QTest::qWaitFor([&] { return rowNames(table()) == QStringList{banner}; }, kWait));
    EXPECT_FALSE(table()->isSlidingOut());
    // Saved at once.
    EXPECT_TRUE(Archive().jobs().empty());
}

TEST_F(ArchiveScreensTest, AFingerSwipeAsksToDeleteAndATapElsewhereTakesItBack) {
    saveJob("Hola", "Hello");
    saveJob("Adiós", "Goodbye");
    openArchive();
    QPointingDevice* finger = QTest::createTouchDevice();
    QWidget* window = m_window.get();
    // Touches are sent to the window and not to the list, so that Qt itself finds the widget under
    // the finger. The points are therefore mapped from the viewport to the window.
    const auto at = [&](int number, int dx) {
        return table()->viewport()->mapTo(window, rowCenter(number) + QPoint(dx, 0));
    };
    // Each touchEvent object sends its event when it is destroyed at the end of the statement, so
    // press, moves and release arrive one by one. The finger goes from 80 to 60, 40, 20 and 0
    // pixels from the centre.
    QTest::touchEvent(window, finger).press(0, at(1, 80));
    for (int dx = 60; dx >= 0; dx -= 20)
        QTest::touchEvent(window, finger).move(0, at(1, dx));
    QTest::touchEvent(window, finger).release(0, at(1, 0));
    EXPECT_EQ(table()->rowShowingDeleteConfirmation(), 1);
    EXPECT_EQ(m_window->historyNavigationController()->viewControllers().size(), 1)
        << "a swipe opens nothing";
    // Row 0 would normally open on such a tap. While row 1 asks for confirmation the same tap is
    // used up by taking that back.
    QTest::touchEvent(window, finger).press(0, at(0, 0));
    QTest::touchEvent(window, finger).release(0, at(0, 0));
    EXPECT_EQ(table()->rowShowingDeleteConfirmation(), -1);
    EXPECT_EQ(instance<Session>().archive().jobs().size(), 2u);
    EXPECT_EQ(m_window->historyNavigationController()->viewControllers().size(), 1)
        << "the tap only took the confirmation back";
}

TEST_F(ArchiveScreensTest, RowsShowTheTranslationTheOriginalOrNoTextAndTheDateAndTime) {
    // The second and third case differ only in empty against null. Both show "Hola", but just the
    // null one is pending, by the rule in saveJob, and is described as waiting.
    const struct {
        QString original, translated, shown;
    } cases[] = {
        {"Hola", "Hello", "Hello"},          {"Hola", "", "Hola"},
        {"Hola", QString(), "Hola"},         {"", "", "(no text)"},
        {QString(), QString(), "(no text)"},
    };
    for (const auto& c : cases)
        saveJob(c.original, c.translated);
    // The last job loses its date, so the loop also covers a row with an empty time, whose
    // accessible name is the text alone without a leading comma.
    instance<Session>().archive().jobs().back()->setDate({});
    openArchive();
    for (int number = 0; number < int(std::size(cases)); ++number) {
        SCOPED_TRACE(number);
        EXPECT_EQ(row(number).data(Qt::DisplayRole), cases[number].shown);
        const auto& job = instance<Session>().archive().jobs()[std::size_t(number)];
        const QString time =
            job->date().isValid() ? DateFormat::mediumDateTime(job->date()) : QString();
        EXPECT_EQ(row(number).data(ArchiveModel::TimeRole), time);
        EXPECT_EQ(row(number).data(Qt::AccessibleTextRole),
                  time.isEmpty() ? cases[number].shown : time + ", " + cases[number].shown);
        const bool pending = cases[number].translated.isNull();
        EXPECT_EQ(row(number).data(ArchiveModel::PendingRole), pending);
        EXPECT_EQ(row(number).data(Qt::AccessibleDescriptionRole),
                  pending ? "Waiting for translation" : cases[number].shown);
    }
    // The loop takes its expected times from the jobs, so it would also pass if every date were
    // invalid. This makes sure a freshly saved job does have one.
    EXPECT_FALSE(row(0).data(ArchiveModel::TimeRole).toString().isEmpty());
}

TEST_F(ArchiveScreensTest, EditingModeShowsEachRowsControlWhichAsksForTheConfirmation) {
    saveJob("Hola", "Hello");
    saveJob("Adiós", "Goodbye");
    ArchiveScreen* history = openArchive();
    BarButtonItem* edit = history->rightBarButtonItem();
    ASSERT_NE(edit, nullptr);
    // Taken before editing begins. The later comparison needs only a difference between the two
    // pictures, not a certain layout.
    const QImage before = drawn();
    QTest::mouseClick(edit, Qt::LeftButton);
    EXPECT_TRUE(table()->isEditing());
    EXPECT_EQ(edit->text(), "Done");
    EXPECT_EQ(edit->accessibleName(), "Done");
    EXPECT_EQ(edit->style(), BarButtonItem::Style::Done);
    EXPECT_NE(drawn(), before) << "the rows' content moves right";
    for (int number : {0, 1}) {
        SCOPED_TRACE(number);
        QPushButton* control = table()->editControlForRow(number);
        ASSERT_NE(control, nullptr);
        EXPECT_TRUE(control->isVisible());
        EXPECT_EQ(control->accessibleName(), "Show Delete");
        EXPECT_TRUE(table()->visualRect(row(number)).contains(control->geometry()));
    }
    // A tap on a row in editing mode opens nothing.
    QTest::mouseClick(table()->viewport(), Qt::LeftButton, {}, rowCenter(1));
    EXPECT_EQ(m_window->historyNavigationController()->viewControllers().size(), 1);

    // The same control is clicked three times: row 0 asks, the question is taken back, and it asks
    // again, so that the confirmation button exists for the accessibility check and the deletion.
    QTest::mouseClick(table()->editControlForRow(0), Qt::LeftButton);
    EXPECT_EQ(table()->rowShowingDeleteConfirmation(), 0);
    QTest::mouseClick(table()->editControlForRow(0), Qt::LeftButton);
    EXPECT_EQ(table()->rowShowingDeleteConfirmation(), -1) << "a second tap takes it back";
    QTest::mouseClick(table()->editControlForRow(0), Qt::LeftButton);
    ASSERT_NE(table()->deleteConfirmationButton(), nullptr);
    // A screen reader reaches both controls.
    QAccessible::setActive(true);
    QStringList texts;
    collectAccessibleTexts(QAccessible::queryAccessibleInterface(history), texts);
    // Each row's control contributes its name once, hence two. The strings are compared whole, so
    // the confirmation's "Delete" is not counted among them.
    EXPECT_EQ(texts.count("Show Delete"), 2) << texts.join('|').toStdString();
    EXPECT_TRUE(texts.contains("Delete"));
    QTest::mouseClick(table()->deleteConfirmationButton(), Qt::LeftButton);
    ASSERT_EQ(instance<Session>().archive().jobs().size(), 1u);
    EXPECT_EQ(instance<Session>().archive().jobs()[0]->originalText(), "Adiós");
    EXPECT_TRUE(table()->isEditing()) << "deleting a row keeps editing mode";
    // The archive loses the job at once but the row leaves the list after its animation, so the
    // row count has to be waited for before row 0 is read.
    ASSERT_TRUE(QTest::qWaitFor([&] { return rows() == 1; }, kWait));
    EXPECT_EQ(row(0).data(Qt::DisplayRole), "Goodbye");

    QTest::mouseClick(edit, Qt::LeftButton);
    EXPECT_FALSE(table()->isEditing());
    EXPECT_EQ(table()->editControlForRow(0), nullptr);
    EXPECT_EQ(edit->text(), "Edit");
    EXPECT_EQ(edit->style(), BarButtonItem::Style::Bordered);
}

TEST_F(ArchiveScreensTest, LeavingTheTabInEditingModeEndsIt) {
    saveJob("Hola", "Hello");
    ArchiveScreen* history = openArchive();
    QTest::mouseClick(history->rightBarButtonItem(), Qt::LeftButton);
    ASSERT_TRUE(table()->isEditing());
    // No wait follows the tap: editing has to be over as soon as another tab is chosen.
    m_window->tabBarController()->userTappedTab(0);
    EXPECT_FALSE(table()->isEditing());
    ASSERT_NE(history->rightBarButtonItem(), nullptr);
    EXPECT_EQ(history->rightBarButtonItem()->text(), "Edit");
    m_window->tabBarController()->userTappedTab(archiveTab);
    EXPECT_EQ(m_window->archiveScreen(), history) << "made once";
}

TEST_F(ArchiveScreensTest, PhotoJobsShowTheirThumbnailTextJobsTheIconLoadedOnce) {
    saveJob("Hola", "Hello");
    saveJob("Foto", "Photo", true);
    saveJob("Adiós", "Goodbye");
    ArchiveScreen* history = openArchive();
    // Grabbing the list paints its rows, so the load count checked below covers two painted text
    // rows.
    const QImage shown = drawn();
    // The model gives no picture for a text job. The icon those rows show comes from the screen's
    // textImage().
    EXPECT_TRUE(row(0).data(ArchiveModel::PictureRole).value<QImage>().isNull());
    EXPECT_TRUE(row(2).data(ArchiveModel::PictureRole).value<QImage>().isNull());
    EXPECT_EQ(row(1).data(ArchiveModel::PictureRole).value<QImage>().size(),
              instance<Session>().archive().jobs()[1]->thumbnail()->size());
    EXPECT_EQ(history->textImageLoads(), 1) << "two text rows, one read";
    EXPECT_FALSE(history->textImage().isNull());
    // The row's background: a light gradient over a grey bottom line; the icon and the pinned
    // photo on it.
    EXPECT_EQ(shown.pixelColor(300, 0), QColor(252, 252, 249));
    EXPECT_EQ(shown.pixelColor(300, 108), QColor(184, 184, 184));
    // Column 300 serves as the plain background. Each pixel is compared with the one on the same
    // line, because the gradient changes from top to bottom and a fixed colour would not fit every
    // line. Only the left column is read, which is the whole of the areas one pixel wide used
    // below.
    const auto differsFromBackground = [&](const QRect& area) {
        for (int y = area.top(); y <= area.bottom(); ++y)
            if (shown.pixelColor(area.left(), y) != shown.pixelColor(300, y))
                return true;
        return false;
    };
    EXPECT_TRUE(differsFromBackground(QRect(46, 23, 1, 64))) << "the text icon";
    EXPECT_TRUE(differsFromBackground(QRect(42, 110 + 8, 1, 94))) << "the pinned photo";
}

TEST_F(ArchiveScreensTest, TheKeyboardMovesAsksForTheConfirmationAndDeletes) {
    saveJob("Uno", "One");
    saveJob("Dos", "Two");
    saveJob("Tres", "Three");
    openArchive();
    table()->setFocus();
    // With no current row yet the first Down goes to row 0 and the second to row 1.
    QTest::keyClick(table(), Qt::Key_Down);
    QTest::keyClick(table(), Qt::Key_Down);
    EXPECT_EQ(table()->currentIndex().row(), 1);
    QTest::keyClick(table(), Qt::Key_Delete);
    EXPECT_EQ(table()->rowShowingDeleteConfirmation(), 1);
    QTest::keyClick(table(), Qt::Key_Escape);
    EXPECT_EQ(table()->rowShowingDeleteConfirmation(), -1);
    EXPECT_EQ(instance<Session>().archive().jobs().size(), 3u);
    // Return takes the confirmation back, like Escape: it never deletes.
    QTest::keyClick(table(), Qt::Key_Delete);
    ASSERT_NE(table()->deleteConfirmationButton(), nullptr);
    EXPECT_EQ(QApplication::focusWidget(), table()) << "the row keeps the focus";
    QTest::keyClick(table(), Qt::Key_Return);
    EXPECT_EQ(table()->rowShowingDeleteConfirmation(), -1);
    EXPECT_EQ(instance<Session>().archive().jobs().size(), 3u);
    // Tab reaches the confirmation's button; Return there does nothing, Space deletes.
    QTest::keyClick(table(), Qt::Key_Delete);
    QTest::keyClick(table(), Qt::Key_Tab);
    ASSERT_EQ(QApplication::focusWidget(), table()->deleteConfirmationButton());
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_Return);
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_Enter);
    EXPECT_EQ(instance<Session>().archive().jobs().size(), 3u);
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_Space);
    ASSERT_EQ(instance<Session>().archive().jobs().size(), 2u);
    EXPECT_EQ(QApplication::focusWidget(), table()) << "the focus goes back to the rows";
    // With "Dos" gone from the middle, "Tres" moves up from index 2 to index 1, which shows that
    // the row asked about was the one deleted.
    EXPECT_EQ(instance<Session>().archive().jobs()[1]->originalText(), "Tres");
    // The deleted row is still sliding out. Waiting for two rows makes the next Up key start from
    // a settled list.
    ASSERT_TRUE(QTest::qWaitFor([&] { return rows() == 2; }, kWait));
    QTest::keyClick(table(), Qt::Key_Up);
    EXPECT_EQ(table()->currentIndex().row(), 0);
    QTest::keyClick(table(), Qt::Key_Return);
    auto* item =
        qobject_cast<ArchiveItemScreen*>(m_window->historyNavigationController()->topScreen());
    ASSERT_NE(item, nullptr) << "Return opens the row";
    EXPECT_EQ(item->resultTextView()->text(), "One");
}

TEST_F(ArchiveScreensTest, EveryRowOffersItsTimeAndTextToTheAccessibilityTreeAndOpensFromIt) {
    // The job is kept for its date, from which the expected name of the row is built.
    auto job = saveJob("Hola", "Hello");
    saveJob("Adiós", "Goodbye");
    openArchive();
    QAccessible::setActive(true);
    QStringList texts;
    collectAccessibleTexts(QAccessible::queryAccessibleInterface(table()), texts);
    const QString name = DateFormat::mediumDateTime(job->date()) + ", Hello";
    EXPECT_TRUE(texts.contains(name)) << texts.join('|').toStdString();
    // contains() compares whole strings and the row's name also holds the date, so this finds the
    // row's description and not a part of its name.
    EXPECT_TRUE(texts.contains("Hello"));
    QAccessibleInterface* first = accessibleRowNamed(table(), name);
    ASSERT_NE(first, nullptr);
    EXPECT_EQ(first->role(), QAccessible::ListItem);
    EXPECT_EQ(first->text(QAccessible::Description), "Hello");
    ASSERT_TRUE(activateAccessibleRow(first));
    auto* item =
        qobject_cast<ArchiveItemScreen*>(m_window->historyNavigationController()->topScreen());
    ASSERT_NE(item, nullptr);
    EXPECT_EQ(item->resultTextView()->text(), "Hello");
}

TEST_F(ArchiveScreensTest, APhotoJobOpensWithItsPictureATextJobWithItsOriginalText) {
    auto text = saveJob("Hola", "Hello");
    auto photo = saveJob("Foto", "Photo", true);
    openArchive();
    ArchiveItemScreen* item = openRow(0);
    ASSERT_NE(item, nullptr);
    // The item's title is the date alone, while the rows in the list show date and time.
    EXPECT_EQ(item->title(), DateFormat::mediumDate(text->date()));
    EXPECT_EQ(item->pinnedImageView(), nullptr);
    ASSERT_NE(item->inputTextView(), nullptr);
    EXPECT_EQ(item->inputTextView()->text(), "Hola");
    EXPECT_EQ(item->inputTextView()->accessibleName(), "Original text");
    EXPECT_EQ(item->inputTextView()->font().pixelSize(), 16);
    EXPECT_TRUE(item->inputTextView()->font().bold());
    EXPECT_EQ(item->resultTextView()->text(), "Hello");
    EXPECT_EQ(item->resultTextView()->accessibleName(), "Translation");
    EXPECT_EQ(item->inputTextView()->palette().color(QPalette::Text), QColor(42, 57, 74));
    EXPECT_EQ(item->resultTextView()->palette().color(QPalette::Text), QColor(96, 96, 90));
    ASSERT_NE(item->rightBarButtonItem(), nullptr);
    EXPECT_EQ(item->rightBarButtonItem()->accessibleName(), "Trash");
    // The translation begins four pixels below the top of the lower band, which starts at 171.
    EXPECT_EQ(item->resultTextView()->geometry().top(), 175);
    // The bands: upper from the top, the grey line at 170, lower from 171.
    const QImage bands = item->view()->grab().toImage();
    EXPECT_EQ(bands.pixelColor(2, 0), QColor(248, 248, 244));
    EXPECT_EQ(bands.pixelColor(2, 170), QColor(184, 184, 184));
    EXPECT_EQ(bands.pixelColor(2, 171), QColor(250, 250, 247));
    EXPECT_EQ(bands.pixelColor(2, 366), QColor(211, 211, 207));
    ASSERT_TRUE(backToList());

    // The same checks with the roles swapped: a photo job has a pinned picture and no box for the
    // original, even though this job has an original text.
    item = openRow(1);
    ASSERT_NE(item, nullptr);
    EXPECT_EQ(item->inputTextView(), nullptr);
    ASSERT_NE(item->pinnedImageView(), nullptr);
    ASSERT_NE(item->pinnedImageView()->image(), nullptr);
    EXPECT_EQ(item->pinnedImageView()->image()->size(), samplePhoto().size()) << "the full photo";
    EXPECT_EQ(item->resultTextView()->text(), "Photo");

    // This job is not added to the archive, and its screen is built directly, outside the window.
    // The screen is declared after the job and so is destroyed before it.
    auto undated = TranslateJob::create(QStringLiteral("Sin fecha"), {"es", "en"});
    undated->setDate({});
    ArchiveItemScreen unsaved(instance<Session>(), undated);
    EXPECT_TRUE(unsaved.title().isEmpty()) << "no title without a date";
}

TEST_F(ArchiveScreensTest, TheTrashSheetsCancelChangesNothingDeleteRemovesOnlyThatJob) {
    // The returned job is not kept on purpose: the pictures go when its holders have let go, and a
    // pointer in this test would be one more holder.
    saveJob("Hola", "Hello", true);
    auto other = saveJob("Otra", "Other", true);
    // Both paths are worked out now, while the job is still in the archive. After the deletion its
    // uid could no longer be asked for there.
    const QString imagePath =
        TranslateJob::imagePersistPathForUid(*instance<Session>().archive().jobs()[0]->uid());
    const QString thumbnailPath =
        TranslateJob::thumbnailPersistPathForUid(*instance<Session>().archive().jobs()[0]->uid());
    ASSERT_TRUE(QFile::exists(imagePath));
    {
        // A file the program knows nothing about, to show that deleting a job leaves strangers in
        // the folder alone. The block closes the file, so it is fully written before the first
        // listing.
        QFile notes(m_documents.filePath("notes.txt"));
        ASSERT_TRUE(notes.open(QIODevice::WriteOnly));
        notes.write("mine");
    }
    auto listing = [&] {
        // Saves are written in the background: listed once they are done.
        EXPECT_TRUE(instance<Session>().archive().waitUntilSaved());
        QStringList names;
        // Lists the Documents folder itself and its Memories folder, giving names such as
        // "/notes.txt" and "Memories/" plus the file name. Sorting makes two listings comparable
        // whatever order the directory returns.
        for (const QString& dir : {QString(), QStringLiteral("Memories")})
            for (const QString& name : QDir(m_documents.filePath(dir)).entryList(QDir::Files))
                names << dir + "/" + name;
        names.sort();
        return names;
    };
    const QStringList before = listing();

    ArchiveScreen* history = openArchive();
    ArchiveItemScreen* item = openRow(0);
    ASSERT_NE(item, nullptr);
    QTest::mouseClick(item->rightBarButtonItem(), Qt::LeftButton);
    ActionSheet* sheet = waitForSheet();
    ASSERT_NE(sheet, nullptr);
    EXPECT_EQ(sheet->parentWidget(), m_window.get());
    ASSERT_EQ(sheet->numberOfButtons(), 2);
    EXPECT_EQ(sheet->buttonTitleAtIndex(0), "Delete");
    EXPECT_EQ(sheet->buttonTitleAtIndex(1), "Cancel");
    EXPECT_EQ(sheet->buttonAtIndex(0)->accessibleName(), "Delete");
    EXPECT_EQ(sheet->buttonAtIndex(1)->accessibleName(), "Cancel");
    // The keyboard starts on Cancel: Return deletes nothing.
    EXPECT_EQ(QApplication::focusWidget(), sheet->buttonAtIndex(1));
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_Return);
    EXPECT_EQ(instance<Session>().archive().jobs().size(), 2u);
    EXPECT_EQ(m_window->historyNavigationController()->topScreen(), item);
    EXPECT_EQ(listing(), before);

    QTest::mouseClick(item->rightBarButtonItem(), Qt::LeftButton);
    sheet = waitForSheet();
    ASSERT_NE(sheet, nullptr);
    QTest::mouseClick(sheet->buttonAtIndex(0), Qt::LeftButton);
    ASSERT_EQ(instance<Session>().archive().jobs().size(), 1u);
    // The pointers are compared, so the job left must be the very object saved second, not merely
    // one with the same text.
    EXPECT_EQ(instance<Session>().archive().jobs()[0], other);
    EXPECT_EQ(rows(), 1) << "the list was told";
    EXPECT_EQ(row(0).data(Qt::DisplayRole), "Other");
    // The archive and the list change at once, but the item screen leaves with an animation, so
    // the return to the list is waited for.
    ASSERT_TRUE(QTest::qWaitFor(
        [&] {
            QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
            return m_window->historyNavigationController()->topScreen() == history;
        },
        kWait));
    // The pictures go once the item screen has let go of the job.
    ASSERT_TRUE(QTest::qWaitFor(
        [&] {
            QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
            return !QFile::exists(imagePath) && !QFile::exists(thumbnailPath);
        },
        kWait));
    // What is expected is the listing from before less the two pictures of the deleted job. The
    // archive's own file stays under its name and only its content changes.
    QStringList expected = before;
    expected.removeAll("Memories/" + QFileInfo(imagePath).fileName());
    expected.removeAll("Memories/" + QFileInfo(thumbnailPath).fileName());
    EXPECT_EQ(listing(), expected) << "nothing else in Documents is touched";
    // A second archive read from disk shows that the deletion was written. The listing just above
    // has already waited for the background save.
    const Archive reread;
    ASSERT_EQ(reread.jobs().size(), 1u) << "saved";
    EXPECT_EQ(reread.jobs()[0]->originalText(), "Otra");
}

TEST_F(ArchiveScreensTest, ATextSavedWhileOfflineIsTranslatedWhenOpenedOnline) {
    m_service.setAnswer(LocalHttpServer::Answer::http(
        200, R"({"responseData": {"translatedText": "Hello"}, "responseStatus": 200})"));
    // Set before the window opens, so the very first translation already meets a closed port.
    refuseConnections();
    launch();
    TranslateScreen* main = m_window->translateScreen();
    // The click gives the input box the focus as a person would, and Return then starts the
    // translation.
    QTest::mouseClick(main->inputTextView()->viewport(), Qt::LeftButton);
    QTest::keyClicks(main->inputTextView(), "Hola");
    QTest::keyClick(main->inputTextView(), Qt::Key_Return);
    ASSERT_TRUE(QTest::qWaitFor([] { return !AlertView::visibleAlerts().isEmpty(); }, kWait));
    AlertView* alert = AlertView::visibleAlerts().value(0);
    ASSERT_EQ(alert->buttonTitleAtIndex(1), "Save");
    QTest::mouseClick(alert->buttonAtIndex(1), Qt::LeftButton);
    ASSERT_EQ(instance<Session>().archive().jobs().size(), 1u);

    openArchive();
    EXPECT_EQ(row(0).data(Qt::DisplayRole), "Hola");
    EXPECT_TRUE(row(0).data(ArchiveModel::PendingRole).toBool());
    EXPECT_EQ(row(0).data(Qt::AccessibleDescriptionRole), "Waiting for translation");
    const QImage pendingRow = drawn();

    // Still offline: it stays pending and nothing is shown.
    ArchiveItemScreen* item = openRow(0);
    ASSERT_NE(item, nullptr);
    // Two waits, because the item is also not translating before it has begun. With the second one
    // alone the test could go on before the attempt was made.
    ASSERT_TRUE(QTest::qWaitFor([&] { return item->isTranslating(); }, kWait));
    ASSERT_TRUE(QTest::qWaitFor([&] { return !item->isTranslating(); }, kWait));
    EXPECT_EQ(item->translationClient(), nullptr);
    EXPECT_TRUE(item->resultTextView()->text().isEmpty());
    EXPECT_EQ(instance<Session>().archive().jobs()[0]->status(), TranslateJobStatusPending);
    EXPECT_TRUE(AlertView::visibleAlerts().isEmpty()) << "the failure is silent";
    ASSERT_TRUE(backToList());

    // Online: translated with the job's own pair, shown and saved.
    qputenv("TRALUCENT_SERVICE_HOST", m_service.host());
    item = openRow(0);
    ASSERT_NE(item, nullptr);
    ASSERT_TRUE(QTest::qWaitFor([&] { return item->resultTextView()->text() == "Hello"; }, kWait));
    // The attempts made offline went to another port, so this server has seen just the one
    // request.
    EXPECT_EQ(m_service.requests().size(), 1);
    // %7C is the percent-encoded bar, so the query asks for es|en, the pair stored in the job.
    EXPECT_TRUE(m_service.lastTarget().contains("langpair=es%7Cen"))
        << m_service.lastTarget().toStdString();
    EXPECT_EQ(instance<Session>().archive().jobs()[0]->status(), TranslateJobStatusTranslated);
    // Its row follows at once, unmarked.
    EXPECT_EQ(row(0).data(Qt::DisplayRole), "Hello");
    EXPECT_FALSE(row(0).data(ArchiveModel::PendingRole).toBool());
    EXPECT_EQ(row(0).data(Qt::AccessibleDescriptionRole), "Hello");
    ASSERT_TRUE(backToList());
    const QImage translatedRow = drawn();
    // The mark: a clock before the date.
    const auto inkAt = [](const QImage& image, const QRect& area) {
        int ink = 0;
        for (int y = area.top(); y <= area.bottom(); ++y)
            for (int x = area.left(); x <= area.right(); ++x)
                ink += image.pixelColor(x, y).red() > 150 && image.pixelColor(x, y).blue() < 80;
        return ink;
    };
    // Row 0 starts at the top of the picture, so these are also the row's own coordinates. The
    // second area is 200 pixels wide, so no orange may be left anywhere along the date line and
    // not just where the clock stood.
    EXPECT_GT(inkAt(pendingRow, QRect(85, 25, 20, 20)), 5) << "orange clock";
    EXPECT_EQ(inkAt(translatedRow, QRect(85, 25, 200, 20)), 0);

    // It survives a restart, and opening it again asks the service nothing.
    quit();
    launch();
    openArchive();
    ASSERT_EQ(instance<Session>().archive().jobs().size(), 1u);
    EXPECT_EQ(instance<Session>().archive().jobs()[0]->status(), TranslateJobStatusTranslated);
    EXPECT_EQ(instance<Session>().archive().jobs()[0]->translatedText(), "Hello");
    EXPECT_EQ(row(0).data(Qt::DisplayRole), "Hello");
    item = openRow(0);
    ASSERT_NE(item, nullptr);
    EXPECT_EQ(item->resultTextView()->text(), "Hello");
    // That something does not happen cannot be waited for by a condition, so the test gives a
    // mistaken request 300 ms to arrive before it counts.
    QTest::qWait(300);
    EXPECT_EQ(m_service.requests().size(), 1);
    EXPECT_FALSE(item->isTranslating());
}

TEST_F(ArchiveScreensTest, AnAnswerWithoutTranslationKeepsThePendingJobAndSaysWhy) {
    m_service.setAnswer(LocalHttpServer::Answer::http(
        400, R"({"responseData": null, "responseDetails": "Pair es-da is not installed", )"
             R"("responseStatus": 400})"));
    saveJob("Hola", QString());
    openArchive();
    ArchiveItemScreen* item = openRow(0);
    ASSERT_NE(item, nullptr);
    ASSERT_TRUE(QTest::qWaitFor([] { return !AlertView::visibleAlerts().isEmpty(); }, kWait));
    AlertView* alert = AlertView::visibleAlerts().value(0);
    EXPECT_EQ(alert->title(), "No translation");
    // The service's text speaks of es-da while the job is es to en. The difference shows that the
    // part before the colon comes from the job and the part after it from the answer.
    EXPECT_EQ(alert->message(), "From Spanish to English: Pair es-da is not installed")
        << "the job's own languages, named";
    EXPECT_FALSE(item->isTranslating());
    EXPECT_TRUE(item->resultTextView()->text().isEmpty());
    const auto& job = instance<Session>().archive().jobs()[0];
    // The failure must not turn the job into a translated one, since pending is what makes the
    // screen ask again the next time it opens.
    EXPECT_EQ(job->status(), TranslateJobStatusPending) << "to be tried again";
    EXPECT_TRUE(job->translatedText().isEmpty());
    QTest::mouseClick(alert->buttonAtIndex(0), Qt::LeftButton);
}

TEST_F(ArchiveScreensTest, OnlyPendingJobsWithAnOriginalTextAreTranslated) {
    // Each case lacks one condition: the first is pending but has no text to send, the other two
    // have a text but are not pending, once with an empty and once with a null translation.
    const struct {
        QString original;
        QString translated;
        std::int32_t status;
    } cases[] = {
        {"", QString(), TranslateJobStatusPending},
        {"Hola", "", TranslateJobStatusTranslated},
        {"Hola", QString(), TranslateJobStatusTranslated},
    };
    for (const auto& c : cases) {
        auto job = saveJob(c.original, c.translated);
        // Sets the status on the object shared with the archive, over the one saveJob chose. The
        // third case needs this, as its null translation was saved as pending.
        job->setStatus(c.status);
    }
    openArchive();
    // The loop variable hides the fixture's row(), which is not needed here. Each item gets 250 ms
    // in which a wrong request could start.
    for (int row = 0; row < int(std::size(cases)); ++row) {
        SCOPED_TRACE(row);
        ArchiveItemScreen* item = openRow(row);
        ASSERT_NE(item, nullptr);
        QTest::qWait(250);
        EXPECT_FALSE(item->isTranslating());
        EXPECT_EQ(item->translationClient(), nullptr);
        ASSERT_TRUE(backToList());
    }
    EXPECT_TRUE(m_service.requests().isEmpty());
}

TEST_F(ArchiveScreensTest, GoingBackOrDeletingDuringARetranslationHasNoLaterEffect) {
    LocalHttpServer::Answer slow = LocalHttpServer::Answer::http(
        200, R"({"responseData": {"translatedText": "Hello"}, "responseStatus": 200})");
    // Long enough for the test to leave or delete while the answer is on its way. The waits of 700
    // ms below outlast it, so an answer handled too late would show.
    slow.firstDelayMs = 400;
    m_service.setAnswer(slow);
    saveJob("Hola", QString());
    saveJob("Adiós", QString());
    openArchive();

    ArchiveItemScreen* item = openRow(0);
    ASSERT_NE(item, nullptr);
    ASSERT_TRUE(QTest::qWaitFor([&] { return item->isTranslating(); }, kWait));
    ASSERT_TRUE(backToList());
    QTest::qWait(700);
    EXPECT_EQ(instance<Session>().archive().jobs()[0]->status(), TranslateJobStatusPending);
    // Null and not merely empty: the job must be just as it was saved, without a translation
    // having been written to it.
    EXPECT_TRUE(instance<Session>().archive().jobs()[0]->translatedText().isNull());

    item = openRow(1);
    ASSERT_NE(item, nullptr);
    ASSERT_TRUE(QTest::qWaitFor([&] { return item->isTranslating(); }, kWait));
    // A copy of the shared pointer, which keeps the job alive after its deletion so that its
    // status can still be read.
    auto deleted = instance<Session>().archive().jobs()[1];
    QTest::mouseClick(item->rightBarButtonItem(), Qt::LeftButton);
    ActionSheet* sheet = waitForSheet();
    ASSERT_NE(sheet, nullptr);
    QTest::mouseClick(sheet->buttonAtIndex(0), Qt::LeftButton);
    QTest::qWait(700);
    EXPECT_EQ(instance<Session>().archive().jobs().size(), 1u);
    EXPECT_EQ(deleted->status(), TranslateJobStatusPending);
    const Archive reread;
    ASSERT_EQ(reread.jobs().size(), 1u);
    EXPECT_EQ(reread.jobs()[0]->status(), TranslateJobStatusPending);
}

TEST_F(ArchiveScreensTest, ThumbnailsAreReadForRowsOnScreenAndLetGoOfBehind) {
    constexpr int photos = 60;
    for (int i = 0; i < photos; ++i)
        saveJob(QStringLiteral("Foto %1").arg(i), "Photo", true);
    restartInstance<Session>(); // read back: no picture in memory
    ArchiveScreen* history = openArchive();
    const auto rowsOnScreen = [&] {
        // Takes the rows under the first and the last pixel line of the view. If the rows end
        // above the bottom there is no index there and the last row counts instead. Rows 0 to 3 on
        // screen give 3 - 0 + 1 = 4.
        const QModelIndex top = table()->indexAt(QPoint(0, 0));
        const QModelIndex bottom = table()->indexAt(QPoint(0, table()->viewport()->height() - 1));
        return (bottom.isValid() ? bottom.row() : rows() - 1) - top.row() + 1;
    };
    const int onScreen = rowsOnScreen();
    EXPECT_GT(onScreen, 0);
    EXPECT_LE(history->thumbnailRequests(), onScreen);
    // A screen reader reading every row reads no picture.
    QAccessible::setActive(true);
    QStringList texts;
    collectAccessibleTexts(QAccessible::queryAccessibleInterface(table()), texts);
    EXPECT_TRUE(texts.contains("Photo"));
    EXPECT_LE(history->thumbnailRequests(), onScreen);

    QScrollBar* scroll = table()->verticalScrollBar();
    // Scrolling by one view height at a time brings every row on screen at some stop. repaint()
    // paints at once, where update() would let the stops melt into a single paint of the last one.
    for (int offset = 0; offset <= scroll->maximum(); offset += table()->viewport()->height()) {
        scroll->setValue(offset);
        table()->viewport()->repaint();
    }
    // The steps need not hit the end. With 60 rows of 110 and a view 400 high, the maximum is 6200
    // and the last step stops at 6000.
    scroll->setValue(scroll->maximum());
    table()->viewport()->repaint();
    EXPECT_EQ(history->thumbnailRequests(), photos) << "each row read once on the way";
    // The first job's thumbnail was let go: with its file gone it can no longer be given.
    const auto first = instance<Session>().archive().jobs().front();
    // Removing the file tells memory from disk: thumbnail() can then answer only with a picture
    // still held. Null for the first job means it was let go, and a picture for the last one means
    // it was kept.
    ASSERT_TRUE(QFile::remove(TranslateJob::thumbnailPersistPathForUid(*first->uid())));
    EXPECT_EQ(first->thumbnail(), nullptr);
    const auto last = instance<Session>().archive().jobs().back();
    ASSERT_TRUE(QFile::remove(TranslateJob::thumbnailPersistPathForUid(*last->uid())));
    EXPECT_NE(last->thumbnail(), nullptr) << "rows on screen keep theirs";
}

TEST_F(ArchiveScreensTest, SearchFiltersAsThePersonTypesIgnoringCaseAndAccentsAndEscapeClears) {
    saveJob("¿Dónde está la estación?", "Where is the station?");
    saveJob("Hola", "Hello");
    saveJob("Adiós", "Goodbye");
    saveJob("Café con leche", "Coffee with milk");
    saveJob("Crème brûlée", QString());
    const QStringList all = {"Where is the station?", "Hello", "Goodbye", "Coffee with milk",
                             "Crème brûlée"};
    openArchive();
    QLineEdit* field = searchField();
    ASSERT_NE(field, nullptr);
    EXPECT_EQ(matchCount(), "") << "no count before a search";
    // Original and translation are both searched but the row shows the translation: "cafe" finds
    // "Coffee with milk" through its original. In "adiós good" one word is in the original and the
    // other in the translation, so the words may match in different texts. The case without
    // matches has to stay last, as the check after the loop looks at the list it leaves.
    const struct {
        QString typed;
        QStringList shown;
        QString count;
    } cases[] = {
        {"ESTACION", {"Where is the station?"}, "1 match"},
        {"cafe", {"Coffee with milk"}, "1 match"},
        {"creme BRULEE", {"Crème brûlée"}, "1 match"},
        {"adiós good", {"Goodbye"}, "1 match"},
        {"e",
         {"Where is the station?", "Hello", "Goodbye", "Coffee with milk", "Crème brûlée"},
         "5 matches"},
        {"on", {"Where is the station?", "Coffee with milk"}, "2 matches"},
        {"zzz", {}, "No matches"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.typed.toStdString());
        field->setFocus();
        field->selectAll();
        // Empties the field between the cases with one key. In the first case there is nothing to
        // remove and the key does nothing.
        QTest::keyClick(field, Qt::Key_Backspace);
        // The results are read straight after the last key, so the list has to filter while typing
        // and not after a delay.
        type(field, c.typed);
        EXPECT_EQ(shownTexts(), c.shown);
        EXPECT_EQ(matchCount(), c.count);
    }
    EXPECT_FALSE(rowNamed(table(), banner).isValid()) << "no match is not an empty archive";
    QTest::keyClick(field, Qt::Key_Escape);
    EXPECT_TRUE(field->text().isEmpty());
    EXPECT_EQ(shownTexts(), all);
    EXPECT_EQ(matchCount(), "");

    // The keyboard reaches the field and goes on from it to the rows.
    table()->setFocus();
    // Shift and Tab together reach a widget as the key Backtab with Shift held.
    QTest::keyClick(table(), Qt::Key_Backtab, Qt::ShiftModifier);
    EXPECT_EQ(QApplication::focusWidget(), field);
    QTest::keyClicks(field, "hel");
    QTest::keyClick(field, Qt::Key_Down);
    EXPECT_EQ(QApplication::focusWidget(), table());
    // Row 0 is now "Hello", the archive's second job. Opening it below shows that the row is
    // turned into the right job while a search is active.
    EXPECT_EQ(table()->currentIndex().row(), 0);
    QTest::keyClick(table(), Qt::Key_Return);
    auto* item =
        qobject_cast<ArchiveItemScreen*>(m_window->historyNavigationController()->topScreen());
    ASSERT_NE(item, nullptr);
    EXPECT_EQ(item->resultTextView()->text(), "Hello");
}

TEST_F(ArchiveScreensTest, WithASearchTypedRowsAreDeletedAddedAndShowTheirPictures) {
    saveJob("Uno", "One");
    saveJob("Foto", "Photo one", true);
    saveJob("Dos", "Two");
    saveJob("Otra foto", "Photo two", true);
    ArchiveScreen* history = openArchive();
    QLineEdit* field = searchField();
    ASSERT_NE(field, nullptr);
    // The word is in the translations of the archive's jobs 1 and 3, which become the rows 0 and
    // 1.
    QTest::keyClicks(field, "photo");
    ASSERT_EQ(shownTexts(), QStringList({"Photo one", "Photo two"}));
    EXPECT_FALSE(row(1).data(ArchiveModel::PictureRole).value<QImage>().isNull());

    // Editing mode deletes the row shown, not the archive's row of that number.
    QTest::mouseClick(history->rightBarButtonItem(), Qt::LeftButton);
    ASSERT_NE(table()->editControlForRow(1), nullptr);
    // Row 1 is the archive's job 3, "Photo two". Using the row number as an archive index would
    // delete job 1, "Photo one", and the list of what is left would show it.
    QTest::mouseClick(table()->editControlForRow(1), Qt::LeftButton);
    ASSERT_NE(table()->deleteConfirmationButton(), nullptr);
    QTest::mouseClick(table()->deleteConfirmationButton(), Qt::LeftButton);
    ASSERT_TRUE(QTest::qWaitFor([&] { return rows() == 1; }, kWait));
    EXPECT_EQ(shownTexts(), QStringList{"Photo one"});
    EXPECT_EQ(matchCount(), "1 match");
    QStringList left;
    for (const auto& job : instance<Session>().archive().jobs())
        left << job->translatedText();
    EXPECT_EQ(left, QStringList({"One", "Photo one", "Two"}));
    QTest::mouseClick(history->rightBarButtonItem(), Qt::LeftButton);

    // A swipe on a filtered row.
    swipe(0);
    EXPECT_EQ(table()->rowShowingDeleteConfirmation(), 0);
    // Added to what is already there, so the search becomes "photo one". The row still matches,
    // yet the open confirmation must go.
    QTest::keyClicks(field, " one");
    EXPECT_EQ(table()->deleteConfirmationButton(), nullptr) << "a new search takes it back";

    // Saved jobs appear when they match, in the archive's order.
    saveJob("Tres", "Three");
    saveJob("Foto tres", "Photo one more", true);
    EXPECT_EQ(shownTexts(), QStringList({"Photo one", "Photo one more"}));
    EXPECT_EQ(matchCount(), "2 matches");
    QTest::keyClick(field, Qt::Key_Escape);
    EXPECT_EQ(shownTexts(), QStringList({"One", "Photo one", "Two", "Three", "Photo one more"}));
}

TEST_F(ArchiveScreensTest, CopyPutsTheItemsTranslationOnTheClipboard) {
    saveJob("Hola", "Hello");
    saveJob("Foto", "Photo", true);
    saveJob("Adiós", QString());
    openArchive();
    QClipboard* clipboard = QGuiApplication::clipboard();
    for (int number : {0, 1}) {
        SCOPED_TRACE(number);
        ArchiveItemScreen* item = openRow(number);
        ASSERT_NE(item, nullptr);
        const QString translation = item->resultTextView()->text();
        // Looked up again for each item, since the button belongs to a screen that is gone after
        // backToList().
        QPushButton* copy = named<QPushButton>("Copy");
        ASSERT_NE(copy, nullptr);
        clipboard->clear();
        QTest::mouseClick(copy, Qt::LeftButton);
        EXPECT_EQ(clipboard->text(), translation);
        // Without clearing again, the text left by the click would make the check of the shortcut
        // pass by itself.
        clipboard->clear();
        copy->setFocus();
        QTest::keySequence(copy, QKeySequence::Copy);
        EXPECT_EQ(clipboard->text(), translation) << "the standard shortcut";
        ASSERT_TRUE(backToList());
    }
    // A job still waiting has nothing to copy until its translation comes.
    m_service.setAnswer(LocalHttpServer::Answer::http(
        200, R"({"responseData": {"translatedText": "Goodbye"}, "responseStatus": 200})"));
    // The answer is set before this line because opening a pending job starts its translation.
    ArchiveItemScreen* item = openRow(2);
    ASSERT_NE(item, nullptr);
    EXPECT_EQ(named<QPushButton>("Copy"), nullptr);
    ASSERT_TRUE(
        QTest::qWaitFor([&] { return item->resultTextView()->text() == "Goodbye"; }, kWait));
    ASSERT_NE(named<QPushButton>("Copy"), nullptr);
    QTest::mouseClick(named<QPushButton>("Copy"), Qt::LeftButton);
    EXPECT_EQ(clipboard->text(), "Goodbye");
}

TEST_F(ArchiveScreensTest, LongTextsOpenAtTheirBeginning) {
    QStringList lines;
    for (int line = 1; line <= 40; ++line)
        lines << QStringLiteral("Línea %1 de un texto largo").arg(line);
    const QString original = lines.join('\n');
    // replace() changes the string it is called on, so a copy is made and the original stays as it
    // is for the later parts.
    saveJob(original, QString(original).replace("Línea", "Line"));
    saveJob("Foto", QString(original).replace("Línea", "Photo line"), true);
    openArchive();
    for (int number : {0, 1}) {
        SCOPED_TRACE(number);
        ArchiveItemScreen* item = openRow(number);
        ASSERT_NE(item, nullptr);
        // Lets layout and any scrolling posted for later take place, so that the position read is
        // the final one.
        QCoreApplication::processEvents();
        for (TextView* text : {item->inputTextView(), item->resultTextView()}) {
            // A photo job has no box for its original, so that pointer is null on the second
            // round.
            if (!text)
                continue;
            // A scroll range above 0 proves that the text is longer than its box. Without it a
            // position of 0 would say nothing.
            EXPECT_GT(text->verticalScrollBar()->maximum(), 0);
            EXPECT_EQ(text->verticalScrollBar()->value(), 0)
                << text->accessibleName().toStdString();
        }
        ASSERT_TRUE(backToList());
    }
    // The translate screen's boxes, with a long text handed over and its translation.
    m_service.setAnswer(LocalHttpServer::Answer::http(
        200, QStringLiteral(R"({"responseData": {"translatedText": "%1"}, "responseStatus": 200})")
                 .arg(QString(original).replace('\n', "\\n"))
                 .toUtf8()));
    // In the answer prepared above, the line breaks are written as backslash and n, since a JSON
    // string may not contain raw ones.
    m_window->beginTranslation(original, nullptr);
    TranslateScreen* main = m_window->translateScreen();
    ASSERT_TRUE(QTest::qWaitFor([&] { return !main->resultTextView()->text().isEmpty(); }, kWait));
    QCoreApplication::processEvents();
    // The element type is written out so that both pointers convert to the common base class. A
    // bare braced list would need them to have the same type already.
    for (QPlainTextEdit* text :
         std::initializer_list<QPlainTextEdit*>{main->inputTextView(), main->resultTextView()}) {
        EXPECT_GT(text->verticalScrollBar()->maximum(), 0);
        EXPECT_EQ(text->verticalScrollBar()->value(), 0) << text->accessibleName().toStdString();
    }
}

TEST_F(ArchiveScreensTest, ALongRowTextEndsWithItsThirdLineAndLeavesTheRowsFootClear) {
    // 80 words of 7 letters with 79 spaces make 639 characters, far more than three lines of the
    // row can hold.
    QStringList words;
    for (int word = 0; word < 80; ++word)
        words << QStringLiteral("palabra");
    saveJob(words.join(' '), words.join(' '));
    saveJob("Hola", "Hello");
    openArchive();
    const QImage shown = drawn();
    // Counts dark pixels between two lines, both included, from x = 85 to 289. The limit of 100
    // leaves out the grey line at the row's end, whose value is 184.
    const auto darkInk = [&](int top, int bottom) {
        int ink = 0;
        for (int y = top; y <= bottom; ++y)
            for (int x = 85; x < 290; ++x)
                ink += qGray(shown.pixel(x, y)) < 100;
        return ink;
    };
    EXPECT_GT(darkInk(44, 60), 0) << "the first line";
    EXPECT_GT(darkInk(80, 90), 0) << "the third line";
    EXPECT_GT(darkInk(91, 97), 0) << "the third line whole, its descenders included";
    // The band ends at 107, just above the separator at 108, so it covers the empty foot of the
    // row and nothing else.
    EXPECT_EQ(darkInk(100, 107), 0) << "no fourth line cut by the row's end";
}

// A job that changes is searched by its new words: a pending one translated later is found by
// its translation, and no longer by what it showed before.
TEST_F(ArchiveScreensTest, AJobThatChangesIsFoundByItsNewWords) {
    // The translation is empty and not null, so the row shows the original, and until the change
    // "morning" finds nothing.
    const auto pending = saveJob("Buenos d\u00edas", "");
    saveJob("Uno", "One");
    openArchive();
    QLineEdit* field = searchField();
    ASSERT_NE(field, nullptr);
    QTest::keyClicks(field, "morning");
    ASSERT_EQ(rows(), 0);
    // The setters come first and the announcement last, so that the list looks at the job when its
    // new words are already in place. The search is still typed, and the row has to appear without
    // another key.
    pending->setTranslatedText(QStringLiteral("Good morning"));
    pending->setStatus(TranslateJobStatusTranslated);
    instance<Session>().archive().announceJobChange(pending.get());
    EXPECT_EQ(shownTexts(), QStringList{"Good morning"});
    field->clear();
    QTest::keyClicks(field, "good");
    EXPECT_EQ(shownTexts(), QStringList{"Good morning"});
    // "Hello" and "Buenos días" both lack the typed "good", so the row has to leave the list. A
    // copy of the old words kept for the search would still find it.
    pending->setTranslatedText(QStringLiteral("Hello"));
    instance<Session>().archive().announceJobChange(pending.get());
    EXPECT_EQ(rows(), 0) << "the old words no longer find it";
}

TEST(ArchiveSearchFolding, CaseAndAccentsGoLettersStay) {
    // Folding works by splitting characters: "Ó" is O plus an accent mark, the mark goes and the
    // letter is made small. Unicode has no such split for ø and æ, so they stay, while ñ becomes
    // n. The emoji takes two QChars, which must both come through unchanged.
    const struct {
        QString text, folded;
    } cases[] = {
        {"Hola MUNDO", "hola mundo"},
        {"@AZ[`az{", "@az[`az{"}, // the bounds of the capitals
        {"¿Dónde está la ESTACIÓN?", "¿donde esta la estacion?"},
        {"Ñandú Ærø", "nandu ærø"},               // ø is a letter of its own
        {QString("cafe") + QChar(0x301), "cafe"}, // an accent typed as a mark of its own
        {QString(QChar(0xFB01)) + "n", "fin"},    // a ligature
        {"Ελληνικά", "ελληνικα"},
        {"日本語 😀", "日本語 😀"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(ArchiveModel::foldForSearch(c.text), c.folded) << c.text.toStdString();
}
