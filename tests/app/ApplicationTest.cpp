// The application on Qt's offscreen platform: the real window, screens and translation engine,
// a translation service inside the test on 127.0.0.1, Documents in a temporary folder.

#include "LocalHttpServer.h"
#include "RowsUnderTest.h"
#include "WindowUnderTest.h"
#include "app/MainWindow.h"
#include "image/Image.h"
#include "model/RateReminder.h"
#include "model/Settings.h"
#include "platform/Log.h"
#include "session/Session.h"
#include "translation/ServicePairs.h"
#include "ui/archive/ArchiveScreen.h"
#include "ui/capture/CaptureScreen.h"
#include "ui/kit/ActionSheet.h"
#include "ui/kit/ActivityIndicatorView.h"
#include "ui/kit/AlertView.h"
#include "ui/kit/BarButtonItem.h"
#include "ui/kit/ListView.h"
#include "ui/kit/NavigationController.h"
#include "ui/kit/RowDelegate.h"
#include "ui/kit/TextView.h"
#include "ui/kit/Toast.h"
#include "ui/options/AboutScreen.h"
#include "ui/options/HelpScreen.h"
#include "ui/options/LanguagePickerScreen.h"
#include "ui/options/SettingsModel.h"
#include "ui/options/SettingsScreen.h"
#include "ui/translate/ManualView.h"
#include "ui/translate/ResultTextView.h"
#include "ui/translate/TranslateScreen.h"

#include "model/Archive.h"

#include <QAccessible>
#include <QApplication>
#include <QClipboard>
#include <QDesktopServices>
#include <QDir>
#include <QFile>
#include <QImage>
#include <QLabel>
#include <QPushButton>
#include <QTemporaryDir>
#include <QTest>
#include <QTextBrowser>

#include <gtest/gtest.h>

namespace {

// In milliseconds. qWaitFor returns as soon as its condition holds, so this is the price of a
// failure, not of a passing test.
constexpr int kWait = 5000; // every wait is bounded

// Builds the body by joining strings without escaping, so the translation must not contain a quote
// or a backslash.
QByteArray answerFor(const QByteArray& translation) {
    return R"({"responseData": {"translatedText": ")" + translation +
           R"("}, "responseDetails": null, "responseStatus": 200})";
}

// A camera screen that counts what it is asked to open, on showing and on the tab rule.
class StubCaptureScreen : public CaptureScreen {
public:
    using CaptureScreen::CaptureScreen;
    int initialTasks = 0;
    // Does not call the base class: the count is the whole effect, and a test can compare it
    // before and after a tap.
    void performInitialTasks() override { ++initialTasks; }
};

// Catches URLs handed to the system.
class UrlCatcher : public QObject {
    Q_OBJECT
public:
    // Kept in the order of opening, which the tests check by index.
    QList<QUrl> urls;
public slots:
    // QDesktopServices looks this slot up by its name, so a new name here needs the same change in
    // the setUrlHandler calls.
    void open(const QUrl& url) { urls.append(url); }
};

// Gives each test its own window, service and Documents folder. A test may call quit and launch
// itself to play a restart on the same folder; what was written to files is then still there, what
// was held in memory is not.
class ApplicationTest : public testing::Test {
protected:
    void SetUp() override {
        // A failed ASSERT in SetUp skips the test body, but TearDown still runs.
        ASSERT_TRUE(m_documents.isValid());
        // Must be set before launch, because the settings are read from this folder as the
        // application starts.
        qputenv("TRALUCENT_DOCUMENTS", m_documents.path().toUtf8());
        // Environment variables outlive a test. Setting this one anew brings the service back
        // after tests that point it at an unused port.
        qputenv("TRALUCENT_SERVICE_HOST", m_service.host());
        // The answer is the same whatever text is sent, so "Hello" stands for a finished
        // translation until a test sets another answer.
        m_service.setAnswer(LocalHttpServer::Answer::http(200, answerFor("Hello")));
        Log::setHandler([this](std::string_view text) {
            m_log += QString::fromUtf8(text.data(), qsizetype(text.size()));
        });
        launch();
    }

    void TearDown() override {
        quit();
        // The handler holds a pointer to this fixture and must be gone before the fixture is. It
        // is removed after quit, so that messages logged while closing are still collected.
        Log::setHandler({});
    }

    // An ASSERT in a helper ends only the helper. A test that calls launch itself runs on after a
    // failure here.
    void launch() {
        MainWindow::Factories factories;
        // The factory serves both photo tabs, which is why the tab test may cast the camera screen
        // and the albums screen to the stub.
        factories.makeCaptureScreen = [](Session& session) {
            return new StubCaptureScreen(session);
        };
        ASSERT_TRUE(openWindow(m_window, factories));
    }

    void quit() { closeWindow(m_window); }

    // Asked of the window at each call, because a restart replaces the screens. A pointer taken
    // before quit must not be used after it.
    TranslateScreen* main() const { return m_window->translateScreen(); }
    TextView* input() const { return main()->inputTextView(); }
    ResultTextView* result() const { return main()->resultTextView(); }

    // Types into the input box as the user does, then Return.
    void typeAndReturn(const QString& text) {
        // The mouse click goes to the viewport, the part of a scrolling text box that receives the
        // mouse, while the keys go to the box itself. The click starts editing, which also cancels
        // a translation that is still running.
        QTest::mouseClick(input()->viewport(), Qt::LeftButton);
        QTest::keyClicks(input(), text);
        QTest::keyClick(input(), Qt::Key_Return);
    }

    // Returns at once if the box already shows the expected text. Where two translations give the
    // same answer, wait for the request count first, so that an old result is not taken for the
    // new one.
    bool waitForResult(const QString& expected) {
        return QTest::qWaitFor([&] { return result()->text() == expected; }, kWait);
    }

    // Gives null when no alert appears in time, since value(0) of an empty list is a default
    // value. Callers therefore assert on the pointer before they use it.
    AlertView* waitForAlert() {
        QTest::qWaitFor([] { return !AlertView::visibleAlerts().isEmpty(); }, kWait);
        return AlertView::visibleAlerts().value(0);
    }

    // Follows the same contract as waitForAlert: the first visible sheet, or null after the time
    // limit.
    ActionSheet* waitForSheet() {
        QTest::qWaitFor([] { return !ActionSheet::visibleSheets().isEmpty(); }, kWait);
        return ActionSheet::visibleSheets().value(0);
    }

    // A control of the window found as a screen reader finds it, by its accessible name.
    QPushButton* button(const QString& name) const {
        // Hidden buttons are passed over, so null also means that the button exists but is not
        // shown. The copy test relies on this before there is a result and after clearing.
        for (auto* widget : m_window->findChildren<QPushButton*>())
            if (widget->accessibleName() == name && widget->isVisible())
                return widget;
        return nullptr;
    }

    // The confirmation shown now, as a screen reader finds it: an alert with its text as name.
    static QString shownToast() {
        for (QWidget* widget : QApplication::allWidgets()) {
            auto* toast = qobject_cast<Toast*>(widget);
            if (!toast || !toast->isVisible())
                continue;
            // Goes through the accessibility interface and not the widget's own text, so a toast
            // without the alert role counts as not shown.
            QAccessibleInterface* node = QAccessible::queryAccessibleInterface(toast);
            if (node && node->role() == QAccessible::AlertMessage)
                return node->text(QAccessible::Name);
        }
        return QString();
    }

    // Members are destroyed in reverse order. The folder and the service stand before the window
    // so that they outlast it.
    QTemporaryDir m_documents;
    LocalHttpServer m_service;
    std::unique_ptr<MainWindow> m_window;
    QString m_log;
};

// Fixes the state before any input: default languages from an empty Documents folder, no result,
// and so neither a clear nor a save button.
TEST_F(ApplicationTest, LaunchShowsTheWindowWithFourTabsAndTheTranslateScreen) {
    QWidget* window = m_window.get();
    EXPECT_EQ(window->size(), QSize(320, 460));
    TabBarController* tabs = m_window->tabBarController();
    ASSERT_EQ(tabs->viewControllers().size(), 4);
    EXPECT_EQ(tabs->selectedScreen(), m_window->manualNavigationController());
    EXPECT_EQ(m_window->manualNavigationController()->topScreen(), main());
    EXPECT_EQ(m_window->manualNavigationController()->navigationBar()->title(), "Manual Input");
    // Both photo tabs are built from the same screen class and differ by this mode.
    EXPECT_TRUE(m_window->albumsScreen()->albumsMode());
    EXPECT_FALSE(m_window->captureScreen()->albumsMode());
    EXPECT_EQ(m_window->archiveScreen(), nullptr) << "made at the first tap";
    EXPECT_EQ(main()->sourceLabel()->text(), "Spanish");
    EXPECT_EQ(main()->targetLargeLabel()->text(), "English");
    EXPECT_FALSE(main()->sourceImageView()->pixmap().isNull()) << "flag";
    EXPECT_FALSE(main()->clearButton()->isVisible());
    EXPECT_EQ(main()->rightBarButtonItem(), nullptr);
    EXPECT_EQ(input()->font().pixelSize(), 16);
    EXPECT_TRUE(input()->font().bold());
    EXPECT_EQ(input()->palette().color(QPalette::Text), QColor(42, 57, 74));
    EXPECT_EQ(result()->palette().color(QPalette::Text), QColor(96, 96, 90));
}

// Follows the plain path once from end to end: keys, request, answer, result box and buttons.
TEST_F(ApplicationTest, TypingThenReturnShowsTheTranslation) {
    typeAndReturn("Hola mundo");
    ASSERT_TRUE(waitForResult("Hello"));
    EXPECT_EQ(input()->text(), "Hola mundo") << "Return never inserts a newline";
    EXPECT_FALSE(input()->isFirstResponder()) << "Return ends editing";
    EXPECT_FALSE(main()->editorActive());
    EXPECT_EQ(main()->status(), TranslateScreen::Idle);
    // In the encoded query %20 is the space and %7C the bar between the language ids, here the
    // default pair es and en.
    EXPECT_EQ(m_service.lastTarget(),
              "/ajax/services/language/translate?v=1.0&q=Hola%20mundo&langpair=es%7Cen");
    // Both boxes hold text: the clear and save buttons show.
    EXPECT_TRUE(main()->clearButton()->isVisible());
    ASSERT_NE(main()->rightBarButtonItem(), nullptr);
    EXPECT_TRUE(main()->rightBarButtonItem()->isVisible());
}

TEST_F(ApplicationTest, ReturnInAnEmptyBoxEndsEditingAndStartsNothing) {
    QTest::mouseClick(input()->viewport(), Qt::LeftButton);
    ASSERT_TRUE(input()->isFirstResponder());
    QTest::keyClick(input(), Qt::Key_Return);
    EXPECT_FALSE(input()->isFirstResponder());
    EXPECT_EQ(input()->text(), "");
    // Nothing signals that a request was not made, so the test lets the event loop run for a fixed
    // time and then looks.
    QTest::qWait(200);
    EXPECT_TRUE(m_service.requests().isEmpty());
}

TEST_F(ApplicationTest, TheIndicatorShowsOnlyForAnAnswerSlowerThanAThirdOfASecond) {
    // Counts every indicator the screen ever shows.
    int indicatorsShown = 0;
    struct Watch : QObject {
        int* count;
        bool eventFilter(QObject*, QEvent* event) override {
            // ChildPolished comes once the child is fully constructed. At ChildAdded the object
            // may still be a bare base class, and the cast to the indicator would fail.
            if (event->type() == QEvent::ChildPolished &&
                qobject_cast<ActivityIndicatorView*>(static_cast<QChildEvent*>(event)->child()))
                ++*count;
            // False passes the event on, so the view behaves as it does without the watch.
            return false;
        }
    } watch;
    watch.count = &indicatorsShown;
    main()->view()->installEventFilter(&watch);

    typeAndReturn("Hola");
    ASSERT_TRUE(waitForResult("Hello"));
    // Longer than the 0.3 s delay: a delay timer left running after the fast answer would have
    // fired by now.
    QTest::qWait(450);
    EXPECT_EQ(indicatorsShown, 0) << "a fast answer shows no indicator";
    EXPECT_EQ(main()->spinnerView(), nullptr);

    auto slow = LocalHttpServer::Answer::http(200, answerFor("Good morning"));
    // Three times the 0.3 s delay, which leaves about 0.6 s in which the indicator can be seen and
    // measured.
    slow.firstDelayMs = 900;
    m_service.setAnswer(slow);
    input()->setText("Buenos días");
    // Starts the translation without the keyboard. The text was replaced in one step, so nothing
    // of the earlier "Hola" is left in it.
    main()->beginTranslationOfText(input()->text());
    ASSERT_TRUE(QTest::qWaitFor([&] { return main()->spinnerView() != nullptr; }, kWait));
    ActivityIndicatorView* spinner = main()->spinnerView();
    EXPECT_TRUE(spinner->isAnimating());
    // The indicator is 20 by 20 and sits 8 to the right of and 10 below the result box's corner,
    // in the coordinates both share.
    EXPECT_EQ(spinner->geometry(),
              QRect(result()->geometry().topLeft() + QPoint(8, 10), QSize(20, 20)));
    EXPECT_EQ(result()->text(), "") << "the result box is emptied while translating";
    ASSERT_TRUE(waitForResult("Good morning"));
    EXPECT_EQ(main()->spinnerView(), nullptr);
    // The count covers both translations, the fast one with none and the slow one with one, so an
    // indicator made twice would show here.
    EXPECT_EQ(indicatorsShown, 1);
}

TEST_F(ApplicationTest, ASecondRequestWhileTranslatingIsRefusedWithAWarning) {
    auto never = LocalHttpServer::Answer();
    // With no answer coming, the first translation is certain to be running when the second is
    // asked for.
    never.neverAnswer = true;
    m_service.setAnswer(never);
    input()->setText("uno");
    main()->beginTranslationOfText("uno");
    // Refused, not queued: the call leaves a warning in the log, and the first translation goes
    // on.
    main()->beginTranslationOfText("dos");
    EXPECT_TRUE(m_log.contains(
        "Warning: Translation requested while another translation is still in progress.\n"));
    EXPECT_EQ(main()->status(), TranslateScreen::Translating);
    // Beginning to edit cancels the running translation: no result, no alert.
    QTest::mouseClick(input()->viewport(), Qt::LeftButton);
    EXPECT_EQ(main()->status(), TranslateScreen::Idle);
    // Cancelling also lets the client go; the next translation makes a new one.
    EXPECT_EQ(main()->translationClient(), nullptr);
    // Waits past the 0.3 s delay, so an indicator whose timer was not stopped would appear before
    // the checks.
    QTest::qWait(500);
    EXPECT_EQ(main()->spinnerView(), nullptr);
    EXPECT_TRUE(AlertView::visibleAlerts().isEmpty());
}

TEST_F(ApplicationTest, ARefusedConnectionOffersToSaveTheTextForLater) {
    // The change still takes effect after launch, because the client is made at the first
    // translation. Nobody listens on the port, so the connection is refused at once and no timeout
    // has to run out.
    qputenv("TRALUCENT_SERVICE_HOST",
            "127.0.0.1:" + QByteArray::number(LocalHttpServer::unusedPort()));
    typeAndReturn("Hola");
    AlertView* alert = waitForAlert();
    ASSERT_NE(alert, nullptr);
    EXPECT_EQ(alert->title(), "Internet connection unavailable");
    EXPECT_EQ(alert->message(), "An error occurred during the translation. Would you like to save "
                                "the text to Archive and translate it when Internet connection "
                                "restores?");
    EXPECT_EQ(alert->buttonTitleAtIndex(0), "Cancel");
    EXPECT_EQ(alert->buttonTitleAtIndex(1), "Save");
    // The failed state lasts beyond the alert, until the text is changed.
    EXPECT_EQ(main()->status(), TranslateScreen::Failed);
    EXPECT_EQ(main()->rightBarButtonItem(), nullptr) << "no save button for a failed text";
    QTest::mouseClick(alert->buttonAtIndex(1), Qt::LeftButton);

    const auto& jobs = instance<Session>().archive().jobs();
    // Saving a failed text stores the original with an empty translation and marks it pending, so
    // that it can be translated later.
    ASSERT_EQ(jobs.size(), 1u);
    EXPECT_EQ(jobs[0]->status(), TranslateJobStatusPending);
    EXPECT_EQ(jobs[0]->originalText(), "Hola");
    EXPECT_TRUE(jobs[0]->translatedText().isEmpty());
    EXPECT_EQ(jobs[0]->sourceLanguageId(), "es");
    // The file is looked at only after the write has ended; the job being in memory does not show
    // that it was stored.
    ASSERT_TRUE(instance<Session>().archive().waitUntilSaved());
    EXPECT_TRUE(QFile::exists(m_documents.filePath("memories.plist")));
    // It was written to the file: a fresh load finds it.
    const Archive reread;
    // A second archive object reads the same Documents folder, so what it holds can only come from
    // the file.
    ASSERT_EQ(reread.jobs().size(), 1u);
    EXPECT_EQ(reread.jobs()[0]->status(), TranslateJobStatusPending);
}

// An answer without a translation, or a text refused before sending, is explained; nothing can be
// saved as translated.
struct NoTranslationCase {
    // Becomes part of the test's name, where googletest accepts letters, digits and underscores
    // only, so no spaces or hyphens.
    const char* name;
    QByteArray answer; // the service's body (status 400)
    QString text;
    const char* message;
    // False for a text that must be refused before a request goes out; its answer is then never
    // used.
    bool sent;
};

// Each case runs as a test of its own with a new window and service, so the request count starts
// at zero.
class NoTranslationCases : public ApplicationTest,
                           public testing::WithParamInterface<NoTranslationCase> {};

// Separates these causes from a lost connection. The title differs, there is a single OK button,
// and the text is not offered for later.
TEST_P(NoTranslationCases, AnAlertNamesTheCause) {
    const NoTranslationCase& c = GetParam();
    m_service.setAnswer(LocalHttpServer::Answer::http(400, c.answer));
    // The hand-over sets the text in one step, where typing the longest case would take 9000 key
    // events.
    m_window->beginTranslation(c.text, nullptr);
    AlertView* alert = waitForAlert();
    ASSERT_NE(alert, nullptr);
    EXPECT_EQ(alert->title(), "No translation");
    EXPECT_EQ(alert->message(), c.message);
    ASSERT_EQ(alert->numberOfButtons(), 1);
    EXPECT_EQ(alert->buttonTitleAtIndex(0), "OK");
    EXPECT_EQ(m_service.requests().size(), c.sent ? 1 : 0);
    // Idle, where a refused connection leaves Failed.
    EXPECT_EQ(main()->status(), TranslateScreen::Idle);
    EXPECT_TRUE(result()->text().isEmpty());
    EXPECT_EQ(main()->rightBarButtonItem(), nullptr);
    QTest::mouseClick(alert->buttonAtIndex(0), Qt::LeftButton);
    // Called directly because there is no button to press. The method itself has to refuse when
    // there is no translation to store.
    main()->saveToHistory();
    EXPECT_TRUE(instance<Session>().archive().jobs().empty());
}

// An explanation in the error's JSON is shown word for word, while an answer that is no JSON gets
// the general sentence. The last text has 9000 letters of one byte each and no sentence end, so it
// exceeds 8000 bytes and offers no place to split.
INSTANTIATE_TEST_SUITE_P(
    Causes, NoTranslationCases,
    testing::Values(
        NoTranslationCase{
            "PairNotInstalled",
            R"({"status": "error", "code": 400, "explanation": "That pair is not installed"})",
            "Hola", "From Spanish to English: That pair is not installed", true},
        NoTranslationCase{"NoExplanation", "<html>Bad Request</html>", "Hola",
                          "From Spanish to English: The translation service answered without a "
                          "translation.",
                          true},
        NoTranslationCase{"TooLong", answerFor("x"), QString(9000, u'a'),
                          "From Spanish to English: A sentence of this text is too long for the "
                          "translation service, which takes at most 8000 bytes of encoded text a "
                          "request. Please break it into shorter sentences.",
                          false}),
    [](const testing::TestParamInfo<NoTranslationCase>& info) { return info.param.name; });

// A text longer than one request is translated in parts; the empty result box says how far.
TEST_F(ApplicationTest, ALongTextIsTranslatedInPartsWithItsProgressShown) {
    LocalHttpServer::Answer slow = LocalHttpServer::Answer::http(200, answerFor("Parte"));
    // Holds back the answer to the second part, so the message about the first one stands long
    // enough to be seen.
    slow.firstDelayMs = 300;
    m_service.setAnswer(slow);
    // This letter takes two bytes in UTF-8 and six characters once percent-encoded, so a sentence
    // comes to about 3004 bytes. Two sentences make 6008 and fit into a request of 8000, three
    // make 9012 and do not: hence two parts.
    const QString sentence = QString(500, u'\u00f1') + QStringLiteral(". ");
    m_window->beginTranslation(sentence + sentence + sentence, nullptr);
    ASSERT_TRUE(QTest::qWaitFor(
        [&] { return result()->placeholderText() == "Translated 1 of 2 parts\u2026"; }, kWait));
    EXPECT_TRUE(result()->toPlainText().isEmpty());
    // Waits for the status, because the progress message alone does not tell when the last part is
    // in.
    ASSERT_TRUE(
        QTest::qWaitFor([&] { return main()->status() != TranslateScreen::Translating; }, kWait));
    // Each part was answered with "Parte", and the parts are joined with a space.
    EXPECT_EQ(result()->text(), "Parte Parte");
    EXPECT_EQ(result()->placeholderText(), "");
    EXPECT_EQ(m_service.requests().size(), 2);
}

// Covers the two ways a service can hang. The silent one runs into the idle limit, the trickling
// one stays below it and has to be stopped by the limit on the whole time.
TEST_F(ApplicationTest, ASilentOrTricklingServiceEndsInTheFailureAlertWithSave) {
    LocalHttpServer::Answer silent;
    silent.neverAnswer = true;
    // A byte now and then, never silent for long, never done.
    LocalHttpServer::Answer trickling =
        LocalHttpServer::Answer::http(200, answerFor(QByteArray(2000, 'x')));
    // One byte every 50 ms never reaches the idle limit of 300 ms, but more than 2000 bytes would
    // take over 100 s, far beyond the total of 1000 ms.
    trickling.chunkSize = 1;
    trickling.chunkDelayMs = 50;
    for (const auto& answer : {silent, trickling}) {
        SCOPED_TRACE(answer.neverAnswer ? "silent" : "trickling");
        // Set inside the loop, since each round takes the limits away again.
        qputenv("TRALUCENT_IDLE_TIMEOUT_MS", "300");
        qputenv("TRALUCENT_TOTAL_TIMEOUT_MS", "1000");
        m_service.setAnswer(answer);
        typeAndReturn(answer.neverAnswer ? "Hola" : "Adios");
        AlertView* alert = waitForAlert();
        // Removed before the first assertion, so that a failing round cannot leave the short
        // limits to the tests that follow.
        qunsetenv("TRALUCENT_IDLE_TIMEOUT_MS");
        qunsetenv("TRALUCENT_TOTAL_TIMEOUT_MS");
        ASSERT_NE(alert, nullptr);
        EXPECT_EQ(alert->title(), "Internet connection unavailable");
        EXPECT_EQ(alert->buttonTitleAtIndex(1), "Save");
        EXPECT_EQ(main()->spinnerView(), nullptr);
        EXPECT_EQ(main()->status(), TranslateScreen::Failed);
        QTest::mouseClick(alert->buttonAtIndex(0), Qt::LeftButton);
        // The alert must be gone before the next round, or waitForAlert would return this one
        // again.
        ASSERT_TRUE(QTest::qWaitFor([] { return AlertView::visibleAlerts().isEmpty(); }, kWait));
    }
}

TEST_F(ApplicationTest, ASavedTranslationRecordsThePairItWasMadeWith) {
    typeAndReturn("Hola");
    ASSERT_TRUE(waitForResult("Hello"));
    // Changing the source alone keeps the result and the save button.
    instance<Session>().settings().setSourceLanguageId("fr");
    instance<Session>().settings().announceLanguagePairChange();
    ASSERT_EQ(result()->text(), "Hello");
    main()->saveToHistory();
    ASSERT_EQ(instance<Session>().archive().jobs().size(), 1u);
    // The settings say "fr" by now, but "Hello" was made from Spanish. A finished job records the
    // pair of its result, not the current one.
    EXPECT_EQ(instance<Session>().archive().jobs()[0]->sourceLanguageId(), "es");
    EXPECT_EQ(instance<Session>().archive().jobs()[0]->targetLanguageId(), "en");

    // A pending text takes the pair its later translation will use.
    qputenv("TRALUCENT_SERVICE_HOST",
            "127.0.0.1:" + QByteArray::number(LocalHttpServer::unusedPort()));
    // The change of the source let the old client go, so this translation makes a new one with the
    // address set just above.
    m_window->beginTranslation("Bonjour", nullptr);
    AlertView* alert = waitForAlert();
    ASSERT_NE(alert, nullptr);
    QTest::mouseClick(alert->buttonAtIndex(1), Qt::LeftButton);
    ASSERT_EQ(instance<Session>().archive().jobs().size(), 2u);
    EXPECT_EQ(instance<Session>().archive().jobs()[1]->status(), TranslateJobStatusPending);
    // Nothing has been translated yet, so the pending job takes the current source and not the one
    // of the earlier result.
    EXPECT_EQ(instance<Session>().archive().jobs()[1]->sourceLanguageId(), "fr");
}

TEST_F(ApplicationTest, CancelInTheFailureAlertSavesNothingAndTypingReturnsToIdle) {
    qputenv("TRALUCENT_SERVICE_HOST",
            "127.0.0.1:" + QByteArray::number(LocalHttpServer::unusedPort()));
    typeAndReturn("Hola");
    AlertView* alert = waitForAlert();
    ASSERT_NE(alert, nullptr);
    // Sent to whichever widget has the focus, as a real key press would be, so this also shows
    // that the alert took the focus.
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_Escape);
    EXPECT_TRUE(instance<Session>().archive().jobs().empty());
    EXPECT_EQ(main()->status(), TranslateScreen::Failed);
    QTest::mouseClick(input()->viewport(), Qt::LeftButton);
    QTest::keyClicks(input(), "!");
    // The new character brings the state back without a new translation: the failure belonged to
    // the old text.
    EXPECT_EQ(main()->status(), TranslateScreen::Idle);
}

TEST_F(ApplicationTest, TheSaveButtonsSheetStoresTheTranslation) {
    typeAndReturn("Hola");
    ASSERT_TRUE(waitForResult("Hello"));
    BarButtonItem* save = main()->rightBarButtonItem();
    ASSERT_NE(save, nullptr);
    // The button only opens the sheet. Nothing reaches the archive until its first entry is
    // chosen.
    QTest::mouseClick(save, Qt::LeftButton);
    ActionSheet* sheet = waitForSheet();
    ASSERT_NE(sheet, nullptr);
    // The sheet belongs to the window, not to the screen that asked for it.
    EXPECT_EQ(sheet->parentWidget(), m_window.get());
    ASSERT_EQ(sheet->numberOfButtons(), 2);
    EXPECT_EQ(sheet->buttonTitleAtIndex(0), "Save to Archive");
    EXPECT_EQ(sheet->buttonTitleAtIndex(1), "Cancel");
    QTest::mouseClick(sheet->buttonAtIndex(0), Qt::LeftButton);
    const auto& jobs = instance<Session>().archive().jobs();
    ASSERT_EQ(jobs.size(), 1u);
    EXPECT_EQ(jobs[0]->status(), TranslateJobStatusTranslated);
    EXPECT_EQ(jobs[0]->translatedText(), "Hello");
    EXPECT_EQ(jobs[0]->image(), nullptr) << "typed text has no picture";
}

TEST_F(ApplicationTest, ASavedTranslationIsNotSavedTwiceAndSavedIsShownAndAnnounced) {
    // The count and the button are read through functions, because both change from step to step
    // and a stored value would go stale.
    const auto jobs = [] { return instance<Session>().archive().jobs().size(); };
    const auto saveButton = [this] { return main()->rightBarButtonItem(); };
    typeAndReturn("Hola");
    ASSERT_TRUE(waitForResult("Hello"));
    ASSERT_NE(saveButton(), nullptr);
    EXPECT_TRUE(saveButton()->isEnabled());

    QTest::mouseClick(saveButton(), Qt::LeftButton);
    ActionSheet* sheet = waitForSheet();
    ASSERT_NE(sheet, nullptr);
    QTest::mouseClick(sheet->buttonAtIndex(0), Qt::LeftButton);
    EXPECT_EQ(jobs(), 1u);
    // Shown as an alert named "Saved", which a screen reader reads out as it appears.
    EXPECT_EQ(shownToast(), "Saved");
    ASSERT_NE(saveButton(), nullptr);
    // Disabled, not removed: without a button there would be nothing to save, while here the
    // content is already stored.
    EXPECT_FALSE(saveButton()->isEnabled());
    // Goes past the disabled button, so the method's own check against a second copy is what keeps
    // the count at one.
    main()->saveToHistory();
    EXPECT_EQ(jobs(), 1u) << "the same translation is stored once";
    EXPECT_TRUE(QTest::qWaitFor([] { return shownToast().isEmpty(); }, kWait))
        << "the confirmation goes by itself";

    // A change of the text offers the save again.
    QTest::mouseClick(input()->viewport(), Qt::LeftButton);
    // Moves the cursor behind the last letter wherever the click put it, so the text becomes
    // "Hola!".
    QTest::keyClick(input(), Qt::Key_End, Qt::ControlModifier);
    QTest::keyClicks(input(), "!");
    // The button follows the text 0.1 s after the key, hence a wait and no direct check.
    EXPECT_TRUE(QTest::qWaitFor([&] { return saveButton()->isEnabled(); }, kWait));
    QTest::keyClick(input(), Qt::Key_Return);
    // Both answers read "Hello". The second request shows that the box was emptied for a new
    // translation, so the wait below sees the new answer.
    ASSERT_TRUE(QTest::qWaitFor([&] { return m_service.requests().size() == 2; }, kWait));
    ASSERT_TRUE(waitForResult("Hello"));
    main()->saveToHistory();
    // The input is now "Hola!", so the same result belongs to a different content and is stored
    // beside the first.
    EXPECT_EQ(jobs(), 2u);
    EXPECT_FALSE(saveButton()->isEnabled());

    // So does a change of the languages, once the text is translated for them.
    Settings& settings = instance<Session>().settings();
    // Text and result stay equal to the last save. The pair alone makes the content new.
    settings.setTargetLanguageId("fr");
    settings.announceLanguagePairChange();
    ASSERT_TRUE(QTest::qWaitFor([&] { return m_service.requests().size() == 3; }, kWait));
    ASSERT_TRUE(waitForResult("Hello"));
    ASSERT_NE(saveButton(), nullptr);
    EXPECT_TRUE(saveButton()->isEnabled());
    main()->saveToHistory();
    EXPECT_EQ(jobs(), 3u);
    EXPECT_EQ(instance<Session>().archive().jobs()[2]->targetLanguageId(), "fr");

    // And so does deleting the saved job from the archive.
    EXPECT_FALSE(saveButton()->isEnabled());
    // The screen holds the saved job through a weak pointer. No wait follows, so the button has to
    // react to the deletion within this call.
    instance<Session>().archive().deleteJobAtIndex(2, true);
    EXPECT_TRUE(saveButton()->isEnabled());
}

TEST_F(ApplicationTest, CopyPutsTheTranslationOnTheClipboardByButtonAndShortcut) {
    EXPECT_EQ(button("Copy"), nullptr) << "nothing to copy yet";
    typeAndReturn("Hola amigos");
    ASSERT_TRUE(waitForResult("Hello"));
    QPushButton* copy = button("Copy");
    ASSERT_NE(copy, nullptr);
    QClipboard* clipboard = QGuiApplication::clipboard();
    // Emptied before a copy, so that an earlier "Hello" cannot pass for the new one.
    clipboard->clear();
    QTest::mouseClick(copy, Qt::LeftButton);
    EXPECT_EQ(clipboard->text(), "Hello");
    EXPECT_EQ(shownToast(), "Copied");

    // The standard shortcut, from the screen's controls.
    clipboard->clear();
    // Puts the focus on a control that has no text of its own to copy, so the shortcut has to
    // reach the screen.
    main()->settingsButton()->setFocus();
    QTest::keySequence(QApplication::focusWidget(), QKeySequence::Copy);
    EXPECT_EQ(clipboard->text(), "Hello");
    // In the result box without a selection, the whole translation.
    clipboard->clear();
    result()->setFocus();
    QTest::keySequence(result(), QKeySequence::Copy);
    EXPECT_EQ(clipboard->text(), "Hello");
    // With a selection there, the box's own copy.
    QTextCursor part = result()->textCursor();
    part.setPosition(0);
    // KeepAnchor leaves the selection's start at 0 while the cursor goes to 3, which selects "Hel"
    // of "Hello".
    part.setPosition(3, QTextCursor::KeepAnchor);
    result()->setTextCursor(part);
    QTest::keySequence(result(), QKeySequence::Copy);
    EXPECT_EQ(clipboard->text(), "Hel");
    // In the input box it copies the box's own selection.
    QTest::mouseClick(input()->viewport(), Qt::LeftButton);
    QTextCursor cursor = input()->textCursor();
    cursor.setPosition(0);
    // Selects the first four letters of "Hola amigos". The result box still holds "Hello", so the
    // clipboard shows which box answered.
    cursor.setPosition(4, QTextCursor::KeepAnchor);
    input()->setTextCursor(cursor);
    QTest::keySequence(input(), QKeySequence::Copy);
    EXPECT_EQ(clipboard->text(), "Hola");

    QTest::mouseClick(main()->clearButton(), Qt::LeftButton);
    EXPECT_EQ(button("Copy"), nullptr);
}

TEST_F(ApplicationTest, AHandedOverPictureIsSavedUntilTheBoxesAreCleared) {
    QImage pixels(40, 30, QImage::Format_RGB32);
    pixels.fill(Qt::darkGray);
    auto picture = std::make_shared<Image>(pixels);
    m_window->beginTranslation("Hola", picture);
    ASSERT_TRUE(waitForResult("Hello"));
    // Compares the pointers: the screen keeps the very picture it was given.
    EXPECT_EQ(main()->inputImage(), picture);
    main()->saveToHistory();
    ASSERT_EQ(instance<Session>().archive().jobs().size(), 1u);
    EXPECT_NE(instance<Session>().archive().jobs()[0]->image(), nullptr);

    QTest::mouseClick(main()->clearButton(), Qt::LeftButton);
    EXPECT_EQ(main()->inputImage(), nullptr);
    m_window->beginTranslation("Hola", nullptr);
    ASSERT_TRUE(waitForResult("Hello"));
    main()->saveToHistory();
    ASSERT_EQ(instance<Session>().archive().jobs().size(), 2u);
    // Text, result and pair equal those of the first save. Without the picture it still counts as
    // a different content, so it is stored as a second job.
    EXPECT_EQ(instance<Session>().archive().jobs()[1]->image(), nullptr);
}

TEST_F(ApplicationTest, ChangingTheTargetRetranslatesUnlessEditingTheSourceAloneDoesNot) {
    typeAndReturn("Hola");
    ASSERT_TRUE(waitForResult("Hello"));
    Settings& settings = instance<Session>().settings();
    // Counted from here on, so the checks below do not depend on how many requests came before.
    const auto requestsBefore = m_service.requests().size();

    settings.setSourceLanguageId("pt");
    settings.announceLanguagePairChange();
    // A fixed wait, as the missing request gives no sign. The old "Hello" stays in the box
    // meanwhile.
    QTest::qWait(300);
    EXPECT_EQ(m_service.requests().size(), requestsBefore) << "a source change alone";
    EXPECT_EQ(main()->sourceLabel()->text(), "Portuguese");
    EXPECT_EQ(main()->translationClient(), nullptr) << "the engine is dropped on every change";

    // A different answer makes the new translation visible in the result box.
    m_service.setAnswer(LocalHttpServer::Answer::http(200, answerFor("Bonjour")));
    settings.setTargetLanguageId("fr");
    settings.announceLanguagePairChange();
    ASSERT_TRUE(waitForResult("Bonjour"));
    EXPECT_EQ(m_service.requests().size(), requestsBefore + 1);
    // The target "fr" is sent with "pt", so the source change that started nothing by itself was
    // still kept for this request.
    EXPECT_TRUE(m_service.lastTarget().endsWith("&langpair=pt%7Cfr"));
    EXPECT_EQ(main()->targetLargeLabel()->text(), "French");

    // While the keyboard is up the new target waits for Return.
    QTest::mouseClick(input()->viewport(), Qt::LeftButton);
    ASSERT_TRUE(main()->editorActive());
    settings.setTargetLanguageId("de");
    settings.announceLanguagePairChange();
    QTest::qWait(300);
    // The same count as before the change to German: the language bar follows at once, the request
    // does not.
    EXPECT_EQ(m_service.requests().size(), requestsBefore + 1);
    EXPECT_EQ(main()->targetLabel()->text(), "German");
}

TEST_F(ApplicationTest, SwapExchangesSavesAndRetranslates) {
    typeAndReturn("Hola");
    ASSERT_TRUE(waitForResult("Hello"));
    // Set before the click, because the swap starts the translation itself.
    m_service.setAnswer(LocalHttpServer::Answer::http(200, answerFor("Hola")));
    QTest::mouseClick(main()->swapButton(), Qt::LeftButton);
    EXPECT_EQ(instance<Session>().settings().sourceLanguageId(), "en");
    EXPECT_EQ(instance<Session>().settings().targetLanguageId(), "es");
    EXPECT_EQ(main()->sourceLargeLabel()->text(), "English");
    ASSERT_TRUE(waitForResult("Hola"));
    // The input is still "Hola", now sent as English, so the pair in the request is what proves
    // the swap.
    EXPECT_TRUE(m_service.lastTarget().endsWith("&langpair=en%7Ces"));
    // The pair was saved: a restart keeps it.
    EXPECT_EQ(Settings().sourceLanguageId(), "en");
}

TEST_F(ApplicationTest, TheClearButtonFollowsTheInputAndClearsEverything) {
    QTest::mouseClick(input()->viewport(), Qt::LeftButton);
    QTest::keyClicks(input(), "H");
    // Holds because no wait stands between the key and this check.
    EXPECT_FALSE(main()->clearButton()->isVisible()) << "buttons update 0.1 s later";
    ASSERT_TRUE(QTest::qWaitFor([&] { return main()->clearButton()->isVisible(); }, kWait));
    QTest::keyClick(input(), Qt::Key_Backspace);
    // Watches the other direction too: the empty box takes the button away again.
    ASSERT_TRUE(QTest::qWaitFor([&] { return !main()->clearButton()->isVisible(); }, kWait));

    QTest::keyClicks(input(), "Hola");
    QTest::keyClick(input(), Qt::Key_Return);
    ASSERT_TRUE(waitForResult("Hello"));
    BarButtonItem* save = main()->rightBarButtonItem();
    // Run again with nothing changed, to see that an update does not replace the button already
    // shown.
    main()->updateButtons();
    EXPECT_EQ(main()->rightBarButtonItem(), save) << "an existing save button stays";

    QTest::mouseClick(main()->clearButton(), Qt::LeftButton);
    EXPECT_EQ(input()->text(), "");
    EXPECT_EQ(result()->text(), "");
    EXPECT_FALSE(main()->clearButton()->isVisible());
    EXPECT_EQ(main()->rightBarButtonItem(), nullptr);
    EXPECT_TRUE(input()->isFirstResponder()) << "clearing starts typing";
    EXPECT_EQ(main()->status(), TranslateScreen::Idle);
}

TEST_F(ApplicationTest, TappingTheEmptyResultBoxStartsTypingATappedResultDoesNothing) {
    QTest::mouseClick(result()->viewport(), Qt::LeftButton);
    EXPECT_TRUE(input()->isFirstResponder());
    typeAndReturn("Hola");
    ASSERT_TRUE(waitForResult("Hello"));
    // With a result in the box the tap has no effect, so the input box stays without the keyboard
    // that Return took from it.
    QTest::mouseClick(result()->viewport(), Qt::LeftButton);
    EXPECT_FALSE(input()->isFirstResponder());
}

TEST_F(ApplicationTest, ThePickerChecksTheChoiceAndTheChoiceSurvivesARestart) {
    QTest::mouseClick(main()->settingsButton(), Qt::LeftButton);
    NavigationController* stack = m_window->manualNavigationController();
    auto* settings = qobject_cast<SettingsScreen*>(stack->topScreen());
    ASSERT_NE(settings, nullptr);
    EXPECT_EQ(settings->title(), "Options");
    ListView* table = settings->listView();
    // Headers and choices come in one list. The two language rows carry the names of the chosen
    // languages, not fixed titles.
    EXPECT_EQ(rowNames(table),
              (QStringList{"Source language", "Spanish", "Target language", "English",
                           "Help & Tips", "About", "Troubleshoot", "Feedback & Support"}));
    for (const QString header : {"Source language", "Target language", "Help & Tips"}) {
        SCOPED_TRACE(header.toStdString());
        EXPECT_FALSE(rowNamed(table, header).flags() & Qt::ItemIsSelectable);
        // A header is 33 high with 10 of space above it, 43 in all, against 44 for a row that can
        // be chosen.
        EXPECT_EQ(table->visualRect(rowNamed(table, header)).height(), 10 + 33);
    }
    for (const QString row :
         {"Spanish", "English", "About", "Troubleshoot", "Feedback & Support"}) {
        SCOPED_TRACE(row.toStdString());
        EXPECT_TRUE(rowNamed(table, row).flags() & Qt::ItemIsEnabled);
        EXPECT_EQ(table->visualRect(rowNamed(table, row)).height(), 44);
    }
    // A click on a header opens nothing.
    QTest::qWait(400); // the push slides in
    ASSERT_TRUE(clickRowNamed(table, "Help & Tips"));
    EXPECT_EQ(stack->topScreen(), settings);

    ASSERT_TRUE(clickRowNamed(table, "English"));
    auto* picker = qobject_cast<LanguagePickerScreen*>(stack->topScreen());
    ASSERT_NE(picker, nullptr);
    EXPECT_EQ(picker->title(), "Target language");
    QTest::qWait(400);
    ListView* languages = picker->listView();
    ASSERT_EQ(languages->model()->rowCount(), 49);
    const QModelIndex checked = rowNamed(languages, "English");
    // Rows count from zero, so English is the thirteenth of the 49.
    EXPECT_EQ(checked.row(), 12);
    EXPECT_EQ(checked.data(Qt::CheckStateRole).toInt(), Qt::Checked);
    EXPECT_EQ(checked.data(Qt::ForegroundRole).value<QColor>(),
              QColor::fromRgbF(0.196f, 0.31f, 0.522f));
    // An unchosen row for comparison: without it, a model that checks each row would pass.
    EXPECT_EQ(rowNamed(languages, "Dutch").data(Qt::CheckStateRole).toInt(), Qt::Unchecked);
    EXPECT_EQ(rowNamed(languages, "Dutch").data(Qt::ForegroundRole).value<QColor>(),
              QColor(Qt::black));
    EXPECT_FALSE(checked.data(Qt::DecorationRole).value<QPixmap>().isNull()) << "flag";
    // The two pixels allow for rounding when heights are halved.
    EXPECT_NEAR(languages->visualRect(checked).center().y(), languages->viewport()->height() / 2, 2)
        << "scrolled to the middle";

    ASSERT_TRUE(clickRowNamed(languages, "French"));
    EXPECT_EQ(stack->topScreen(), settings) << "the picker returns";
    // The row takes the name of the new choice, so the one named "English" no longer exists and
    // has to be looked up anew.
    EXPECT_TRUE(rowNamed(table, "French").isValid());
    EXPECT_FALSE(rowNamed(table, "English").isValid());
    EXPECT_EQ(main()->targetLabel()->text(), "French");

    // The window is closed first, so the second launch has nothing but the files to take the
    // language from.
    quit();
    launch();
    EXPECT_EQ(instance<Session>().settings().targetLanguageId(), "fr");
    EXPECT_EQ(main()->targetLabel()->text(), "French");
}

TEST_F(ApplicationTest, TheLanguageLabelsOpenTheSettingsAndDoneCloses) {
    NavigationController* stack = m_window->manualNavigationController();
    // The label opens the same settings screen as the settings button.
    QTest::mouseClick(main()->targetLargeLabel(), Qt::LeftButton);
    auto* settings = qobject_cast<SettingsScreen*>(stack->topScreen());
    ASSERT_NE(settings, nullptr);
    ASSERT_NE(settings->rightBarButtonItem(), nullptr);
    EXPECT_EQ(settings->rightBarButtonItem()->style(), BarButtonItem::Style::Done);
    QTest::mouseClick(settings->rightBarButtonItem(), Qt::LeftButton);
    EXPECT_EQ(stack->topScreen(), main());
}

TEST_F(ApplicationTest, HelpAboutAndFeedbackFromTheSettings) {
    UrlCatcher catcher;
    // With both schemes caught, no browser or mail program starts during the test and the
    // addresses can be compared.
    QDesktopServices::setUrlHandler("mailto", &catcher, "open");
    QDesktopServices::setUrlHandler("https", &catcher, "open");
    main()->settingsButtonPressed();
    NavigationController* stack = m_window->manualNavigationController();
    auto* settings = qobject_cast<SettingsScreen*>(stack->topScreen());
    ASSERT_NE(settings, nullptr);

    ASSERT_TRUE(clickRowNamed(settings->listView(), "Troubleshoot"));
    auto* help = qobject_cast<HelpScreen*>(stack->topScreen());
    ASSERT_NE(help, nullptr);
    EXPECT_EQ(help->title(), "Camera Input Tips");
    EXPECT_TRUE(help->webView()->toPlainText().contains("Light"));
    // Without animation the stack has changed when the call returns, so the next step needs no
    // wait.
    stack->popScreenAnimated(false);
    // The keyboard: Down to the row, Return opens it.
    settings->listView()->setFocus();
    // The rows that can be chosen are Spanish, English, About and Troubleshoot: four presses reach
    // the last one, none of them spent on a header.
    for (int step = 0; step < 4; ++step)
        QTest::keyClick(settings->listView(), Qt::Key_Down);
    EXPECT_EQ(settings->listView()->currentIndex().data(Qt::AccessibleTextRole), "Troubleshoot")
        << "Down passes over the headers";
    QTest::keyClick(settings->listView(), Qt::Key_Return);
    ASSERT_NE(qobject_cast<HelpScreen*>(stack->topScreen()), nullptr);
    EXPECT_NE(stack->topScreen(), help) << "a new help screen for each opening";
    stack->popScreenAnimated(false);

    ASSERT_TRUE(clickRowNamed(settings->listView(), "About"));
    auto* about = qobject_cast<AboutScreen*>(stack->topScreen());
    ASSERT_NE(about, nullptr);
    EXPECT_EQ(about->title(), "About");
    about->webLinkClicked();
    stack->popScreenAnimated(false);

    ASSERT_TRUE(clickRowNamed(settings->listView(), "Feedback & Support"));
    // The link of the about screen came first and the feedback row second, which fixes the indices
    // below.
    ASSERT_EQ(catcher.urls.size(), 2);
    EXPECT_EQ(catcher.urls[0].scheme(), "https");
    EXPECT_EQ(catcher.urls[1].toString(), "mailto:support@tralucent.app?Subject=Tralucent");
    // The catcher is a local object, so the handlers must be taken off before it goes.
    QDesktopServices::unsetUrlHandler("mailto");
    QDesktopServices::unsetUrlHandler("https");
}

TEST_F(ApplicationTest, TheTabRuleOpensPickersIgnoresBusyPhotoTabsAndTidiesTheTabLeft) {
    TabBarController* tabs = m_window->tabBarController();
    auto* camera = static_cast<StubCaptureScreen*>(m_window->captureScreen());
    auto* albums = static_cast<StubCaptureScreen*>(m_window->albumsScreen());
    NavigationController* manual = m_window->manualNavigationController();

    // Leaving the translate tab pops its settings screen.
    main()->settingsButtonPressed();
    ASSERT_EQ(manual->viewControllers().size(), 2);
    // The tabs are numbered from the left: 0 translate, 1 camera, 2 albums, 3 archive.
    QTest::mouseClick(tabs->tabButton(1), Qt::LeftButton);
    EXPECT_EQ(tabs->selectedScreen(), m_window->cameraNavigationController());
    EXPECT_TRUE(camera->popupCamera());
    EXPECT_EQ(manual->viewControllers().size(), 1);
    EXPECT_EQ(camera->initialTasks, 1) << "the tab shown asks once";

    // Re-tapping the camera tab while its screen shows asks it again.
    QTest::mouseClick(tabs->tabButton(1), Qt::LeftButton);
    EXPECT_EQ(camera->initialTasks, 2);

    // With a crop screen on top the re-tap is ignored and the stack stays.
    camera->setPopupCamera(false);
    // A plain screen is enough to play the crop screen, since what counts here is that something
    // lies on top of the stack.
    auto* crop = new Screen();
    m_window->cameraNavigationController()->pushScreen(crop, false);
    QTest::mouseClick(tabs->tabButton(1), Qt::LeftButton);
    EXPECT_EQ(m_window->cameraNavigationController()->topScreen(), crop);
    EXPECT_FALSE(camera->popupCamera());
    EXPECT_EQ(camera->initialTasks, 2);

    QTest::mouseClick(tabs->tabButton(2), Qt::LeftButton);
    EXPECT_TRUE(albums->popupCamera());
    EXPECT_EQ(m_window->cameraNavigationController()->topScreen(), crop)
        << "the other photo tab keeps its flow";

    // The archive list is made at the first tap only.
    QTest::mouseClick(tabs->tabButton(3), Qt::LeftButton);
    ArchiveScreen* history = m_window->archiveScreen();
    ASSERT_NE(history, nullptr);
    EXPECT_EQ(m_window->historyNavigationController()->topScreen(), history);
    m_window->historyNavigationController()->pushScreen(new Screen(), false);
    QTest::mouseClick(tabs->tabButton(0), Qt::LeftButton);
    EXPECT_EQ(m_window->historyNavigationController()->viewControllers().size(), 1)
        << "leaving the archive tab pops to its list";
    QTest::mouseClick(tabs->tabButton(3), Qt::LeftButton);
    // The same object as before, so the list made at the first tap is kept when the tab is left.
    EXPECT_EQ(m_window->archiveScreen(), history);

    // Programmatic selection asks no one.
    camera->setPopupCamera(false);
    // Selects the tab in code and not by a tap. The flag was cleared just before, so it would show
    // if the tab rule had run.
    tabs->setSelectedScreen(m_window->cameraNavigationController());
    EXPECT_FALSE(camera->popupCamera());
}

TEST_F(ApplicationTest, RecognizedTextIsHandedOverToTheTranslateTab) {
    TabBarController* tabs = m_window->tabBarController();
    QTest::mouseClick(tabs->tabButton(2), Qt::LeftButton);
    NavigationController* albums = m_window->albumsNavigationController();
    // Two screens deep, so the hand-over has to go back to the root and not just one step.
    albums->pushScreen(new Screen(), false);
    albums->pushScreen(new Screen(), false);
    auto* camera = m_window->cameraNavigationController();
    camera->pushScreen(new Screen(), false);

    // The argument names the photo screen whose flow goes on; the stack of the other one is taken
    // back to its root.
    m_window->cancelCroppingControllers(m_window->albumsScreen());
    EXPECT_EQ(camera->viewControllers().size(), 1) << "the other photo tab's flow ends";

    m_window->beginTranslation("Hola", nullptr);
    EXPECT_EQ(tabs->selectedScreen(), m_window->manualNavigationController());
    EXPECT_EQ(albums->viewControllers().size(), 1);
    // The tab has already changed, but the text follows by a timer, so it cannot be here before
    // the event loop runs again.
    EXPECT_EQ(input()->text(), "") << "the text arrives 0.1 s later";
    ASSERT_TRUE(waitForResult("Hello"));
    EXPECT_EQ(input()->text(), "Hola");
    EXPECT_TRUE(main()->clearButton()->isVisible());

    QTest::mouseClick(tabs->tabButton(1), Qt::LeftButton);
    // Goes back from the camera tab to the one that was selected before it.
    m_window->restoreLastSelectedScreen();
    EXPECT_EQ(tabs->selectedScreen(), m_window->manualNavigationController());
}

TEST_F(ApplicationTest, AFailedSaveIsShownWithTheFolderAndTheJobsStay) {
    struct Case {
        const char* name;
        const char* inTheWay; // a folder where the file goes, or a file where the folder goes
        bool withPicture;
        QString folder;
    };
    // Each obstacle has the wrong kind for its place, which makes writing fail even for a user
    // whom permissions do not stop. "memories.plist/x" makes the archive's file name a folder, and
    // the x inside keeps that folder from being empty.
    const Case cases[] = {
        {"archive", "memories.plist/x", false, m_documents.path()},
        {"pictures", "Memories", true, m_documents.filePath("Memories")},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // The old window is closed before its folder is emptied, so it cannot write into the
        // folder made for this case.
        quit();
        QDir(m_documents.path()).removeRecursively();
        QDir().mkpath(m_documents.path());
        launch();
        // The archive is read when first asked for. With the obstacle already in place, loading
        // would meet it before the save does.
        instance<Session>().archive(); // loaded before the obstacle appears
        if (QString(c.inTheWay).endsWith("/x")) {
            QDir(m_documents.path()).mkpath(c.inTheWay);
        } else {
            QFile obstacle(m_documents.filePath(c.inTheWay));
            // Opening for writing creates an empty file with the folder's name; it is closed when
            // the block ends.
            ASSERT_TRUE(obstacle.open(QIODevice::WriteOnly));
        }
        QImage pixels(40, 30, QImage::Format_RGB32);
        pixels.fill(Qt::darkGray);
        m_window->beginTranslation("Hola",
                                   c.withPicture ? std::make_shared<Image>(pixels) : nullptr);
        ASSERT_TRUE(waitForResult("Hello"));
        main()->saveToHistory();
        AlertView* alert = waitForAlert();
        ASSERT_NE(alert, nullptr);
        EXPECT_EQ(alert->objectName(), "saveFailureAlert");
        // The message shows the path in the system's own form, so the expected folder is converted
        // the same way.
        EXPECT_TRUE(alert->message().contains(QDir::toNativeSeparators(c.folder)))
            << alert->message().toStdString();
        EXPECT_TRUE(alert->message().contains(" (")) << "the reason";
        const auto& jobs = instance<Session>().archive().jobs();
        // The failed write does not take the job back out: it stays in the archive in memory, and
        // the text is not lost.
        ASSERT_EQ(jobs.size(), 1u);
        EXPECT_EQ(jobs[0]->originalText(), "Hola");
        if (c.withPicture) {
            EXPECT_NE(jobs[0]->image(), nullptr) << "the photo stays in memory";
            EXPECT_FALSE(jobs[0]->uid());
        }
        // Closed before the next case, whose waitForAlert would otherwise find this alert.
        QTest::mouseClick(alert->buttonAtIndex(0), Qt::LeftButton);
        EXPECT_TRUE(AlertView::visibleAlerts().isEmpty());
    }
}

TEST_F(ApplicationTest, TheRateReminderAlertShowsWhenDueAndPassesTheAnswerOn) {
    QTest::qWait(300); // the launch is counted 0.1 s after it
    quit();
    EXPECT_TRUE(QFile::exists(m_documents.filePath("reminder.plist")))
        << "the first launch's state is saved at termination";
    QFile reminder(m_documents.filePath("reminder.plist"));
    ASSERT_TRUE(reminder.open(QIODevice::WriteOnly | QIODevice::Truncate));
    // A count of zero runs makes the reminder due at the next launch that is counted. The state is
    // written by hand, so the test does not have to start the application many times.
    reminder.write(R"(<?xml version="1.0" encoding="UTF-8"?>
<!DOCTYPE plist PUBLIC "-//Apple//DTD PLIST 1.0//EN" "http://www.apple.com/DTDs/PropertyList-1.0.dtd">
<plist version="1.0"><dict><key>RemindAfterRuns</key><integer>0</integer></dict></plist>
)");
    reminder.close();
    launch();
    // Still inside the 0.1 s before the launch is counted, so a visible alert here would have come
    // too early.
    EXPECT_TRUE(AlertView::visibleAlerts().isEmpty()) << "counted 0.1 s after launch";
    AlertView* alert = waitForAlert();
    ASSERT_NE(alert, nullptr);
    EXPECT_EQ(alert->title(), "Thank you for using Tralucent");
    EXPECT_EQ(alert->message(),
              "Please take a moment to rate this application to help us make it better. Click "
              "Rate button to go to the App Store. You can enter your rating in the Reviews "
              "section.");
    ASSERT_EQ(alert->numberOfButtons(), 3);
    EXPECT_EQ(alert->buttonTitleAtIndex(0), "Never Ask Again");
    EXPECT_EQ(alert->buttonTitleAtIndex(1), "Rate Tralucent");
    EXPECT_EQ(alert->buttonTitleAtIndex(2), "Remind Me Later");
    QTest::mouseClick(alert->buttonAtIndex(2), Qt::LeftButton);
    const RateReminder& state = instance<Session>().reminder();
    EXPECT_EQ(state.remindAfterRuns(), 0);
    // 604800 seconds are 7 days of 86400 each. The minute of tolerance covers the time between the
    // click and this line.
    EXPECT_NEAR(double(QDateTime::currentDateTime().secsTo(state.resumeCountingAfterDate())),
                604800.0, 60.0);
}

TEST_F(ApplicationTest, ANewRunReadsTheSavedSettingsOfItsOwnDocumentsFolder) {
    main()->settingsButtonPressed(); // the options screen shows the settings too
    Settings& settings = instance<Session>().settings();
    settings.setTargetLanguageId("fr");
    // Writes "fr" to the file; the later "de" lives in memory alone, which is the difference the
    // last check depends on.
    settings.persist();
    settings.setTargetLanguageId("de"); // not saved: gone at termination
    quit();
    QTemporaryDir elsewhere;
    qputenv("TRALUCENT_DOCUMENTS", elsewhere.path().toUtf8());
    // An empty folder gives the default target, so nothing of the session just closed is carried
    // over inside the process.
    EXPECT_EQ(Settings().targetLanguageId(), "en");
    qputenv("TRALUCENT_DOCUMENTS", m_documents.path().toUtf8());
    EXPECT_EQ(Settings().targetLanguageId(), "fr");
}

TEST_F(ApplicationTest, AReadOnlyDocumentsFolderIsToldOnceWithTheFolderAndTheReason) {
    // Called directly with a made-up reason, so the folder itself can stay writable.
    m_window->showReadOnlyAlert(m_documents.path(), QStringLiteral("Permission denied"));
    AlertView* alert = waitForAlert();
    ASSERT_NE(alert, nullptr);
    EXPECT_EQ(alert->objectName(), "readOnlyAlert");
    EXPECT_EQ(alert->title(), "Read Only");
    EXPECT_TRUE(alert->message().contains(QDir::toNativeSeparators(m_documents.path())));
    EXPECT_TRUE(alert->message().contains("(Permission denied)"));
    // Return goes to the focused widget, or to the alert itself when the window system has given
    // the focus to none.
    QTest::keyClick(QApplication::focusWidget() ? QApplication::focusWidget()
                                                : static_cast<QWidget*>(alert),
                    Qt::Key_Return);
    EXPECT_TRUE(AlertView::visibleAlerts().isEmpty());
}

TEST_F(ApplicationTest, UnreadableFilesAreToldOnceWithWhatTheyWereKeptAsAndWhere) {
    // Closed before the files are spoiled, so the running application cannot write good ones over
    // them.
    quit();
    const QDir documents(m_documents.path());
    for (const char* name : {"settings.plist", "memories.plist"}) {
        QFile file(documents.filePath(name));
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        file.write("not a property list");
    }
    launch();
    // The settings are read at the start: told as the window shows.
    AlertView* alert = waitForAlert();
    ASSERT_NE(alert, nullptr);
    EXPECT_EQ(alert->title(), "Unreadable File");
    // The name has a part that differs from one run to the next, so the file is found by a pattern
    // and its full name then looked for in the message.
    const QStringList settingsAside =
        documents.entryList({"settings-unreadable-*.plist"}, QDir::Files);
    // Exactly one copy: the unreadable file was put aside once.
    ASSERT_EQ(settingsAside.size(), 1);
    EXPECT_TRUE(alert->message().contains("settings.plist")) << alert->message().toStdString();
    EXPECT_TRUE(alert->message().contains(settingsAside[0]));
    EXPECT_TRUE(alert->message().contains(QDir::toNativeSeparators(documents.absolutePath())));
    alert->clickButtonAtIndex(0);

    // The archive is read when first needed: told then, and only once.
    QTest::mouseClick(m_window->tabBarController()->tabButton(3), Qt::LeftButton);
    alert = waitForAlert();
    ASSERT_NE(alert, nullptr);
    const QStringList archiveAside =
        documents.entryList({"memories-unreadable-*.plist"}, QDir::Files);
    ASSERT_EQ(archiveAside.size(), 1);
    EXPECT_TRUE(alert->message().contains(archiveAside[0])) << alert->message().toStdString();
    // The second alert speaks of the archive alone and does not repeat what was told at the start.
    EXPECT_FALSE(alert->message().contains("settings"));
    alert->clickButtonAtIndex(0);
    // Leaves the archive tab and opens it again, which would bring a second alert if the notice
    // were not remembered.
    QTest::mouseClick(m_window->tabBarController()->tabButton(0), Qt::LeftButton);
    QTest::mouseClick(m_window->tabBarController()->tabButton(3), Qt::LeftButton);
    QTest::qWait(200);
    EXPECT_TRUE(AlertView::visibleAlerts().isEmpty());
}

// Controls that a screen reader must be able to name.
bool isControl(QAccessible::Role role) {
    // Decides by role which nodes need a name. Plain texts, pictures and containers fall to the
    // default and may stay unnamed without failing the check.
    switch (role) {
    case QAccessible::Button:
    case QAccessible::CheckBox:
    case QAccessible::RadioButton:
    case QAccessible::ComboBox:
    case QAccessible::EditableText:
    case QAccessible::ListItem:
    case QAccessible::MenuItem:
    case QAccessible::PageTab:
    case QAccessible::Link:
    case QAccessible::Slider:
    case QAccessible::SpinBox:
    case QAccessible::ButtonMenu:
    case QAccessible::ButtonDropDown:
    case QAccessible::Cell:
        return true;
    default:
        return false;
    }
}

// Every visible control below `node` that has no name, described by its path of roles.
void collectUnnamed(QAccessibleInterface* node, const QString& path, QStringList* unnamed,
                    int* controls, int depth = 0) {
    // The depth limit ends the walk even if a broken tree leads back to itself. A null node simply
    // adds nothing.
    if (!node || depth > 40)
        return;
    for (int index = 0; index < node->childCount(); ++index) {
        QAccessibleInterface* child = node->child(index);
        // Skips the hidden child together with what lies below it, so screens covered by another
        // are not judged.
        if (!child || child->state().invisible)
            continue;
        // Uses the object name where there is one and otherwise the role as a hexadecimal number.
        // A push button without an object name adds "/2b" to the path, which helps to find it in a
        // failure message.
        const QString where = path + QLatin1Char('/') +
                              (child->object() && !child->object()->objectName().isEmpty()
                                   ? child->object()->objectName()
                                   : QString::number(int(child->role()), 16));
        if (isControl(child->role())) {
            ++*controls;
            // A name made of spaces is as useless to a listener as none, so it is trimmed first.
            if (child->text(QAccessible::Name).trimmed().isEmpty())
                unnamed->append(where);
        }
        // Goes on below controls as well, since a control may contain others, such as the rows of
        // a list.
        collectUnnamed(child, where, unnamed, controls, depth + 1);
    }
}

TEST_F(ApplicationTest, AScreenReaderFindsEveryControlOfEveryScreenWithAName) {
    NavigationController* stack = m_window->manualNavigationController();
    const auto check = [this](const char* screen) {
        QStringList unnamed;
        int controls = 0;
        collectUnnamed(QAccessible::queryAccessibleInterface(m_window.get()), screen, &unnamed,
                       &controls);
        // Keeps the check from passing on an empty tree, where no control is found and so none is
        // unnamed.
        EXPECT_GE(controls, 4) << screen << ": at least the four tabs";
        EXPECT_TRUE(unnamed.isEmpty()) << unnamed.join(u'\n').toStdString();
    };
    check("translate");
    typeAndReturn("Hola");
    ASSERT_TRUE(waitForResult("Hello"));
    check("translate with a result");
    main()->settingsButtonPressed();
    // Lets the push animation end, so the tree is read with the new screen in place and the old
    // one hidden.
    QTest::qWait(400);
    check("settings");
    auto* settings = qobject_cast<SettingsScreen*>(stack->topScreen());
    ASSERT_NE(settings, nullptr);
    settings->listView()->activateRow(SettingsModel::SourceLanguage);
    QTest::qWait(400);
    check("language picker");
    stack->popScreenAnimated(false);
    settings->listView()->activateRow(SettingsModel::Troubleshoot);
    check("help");
    stack->popScreenAnimated(false);
    settings->listView()->activateRow(SettingsModel::About);
    check("about");
    // Back to the root in one step, whatever the depth, before the tab changes.
    stack->popToRootScreenAnimated(false);
    m_window->tabBarController()->userTappedTab(3);
    QTest::qWait(400);
    check("archive");
}

TEST_F(ApplicationTest, AScreenReaderReachesAndChoosesEveryRowOfTheLanguagePicker) {
    main()->settingsButtonPressed();
    NavigationController* stack = m_window->manualNavigationController();
    auto* settings = qobject_cast<SettingsScreen*>(stack->topScreen());
    ASSERT_NE(settings, nullptr);
    // The screen reader's action on a row of the options opens it as a click does.
    ASSERT_TRUE(activateAccessibleRow(accessibleRowNamed(settings->listView(), "English")));
    auto* picker = qobject_cast<LanguagePickerScreen*>(stack->topScreen());
    ASSERT_NE(picker, nullptr);
    QAccessibleInterface* list = QAccessible::queryAccessibleInterface(picker->listView());
    ASSERT_NE(list, nullptr);
    EXPECT_EQ(list->role(), QAccessible::List);
    ASSERT_EQ(list->childCount(), 49);
    QStringList names;
    for (int index = 0; index < list->childCount(); ++index) {
        QAccessibleInterface* row = list->child(index);
        ASSERT_NE(row, nullptr);
        EXPECT_EQ(row->role(), QAccessible::ListItem);
        // Parent and index must agree with child(index), because a screen reader moves through the
        // list in both directions.
        EXPECT_EQ(row->parent(), list);
        EXPECT_EQ(list->indexOfChild(row), index);
        names.append(row->text(QAccessible::Name));
    }
    EXPECT_EQ(names.first(), "Afrikaans");
    EXPECT_EQ(names.last(), "Vietnamese");
    EXPECT_TRUE(accessibleRowNamed(picker->listView(), "English")->state().checked)
        << "English is the target";
    EXPECT_FALSE(accessibleRowNamed(picker->listView(), "French")->state().checked);
    // The keyboard: Down moves and the screen reader follows.
    picker->listView()->setFocus();
    QTest::keyClick(picker->listView(), Qt::Key_Down);
    QTest::keyClick(picker->listView(), Qt::Key_Down);
    QTest::keyClick(picker->listView(), Qt::Key_Down);
    ASSERT_NE(list->focusChild(), nullptr);
    // The third press ends on the third row, index 2: the first one goes to the top row and does
    // not start from the checked English.
    EXPECT_EQ(list->focusChild()->text(QAccessible::Name), names[2]);
    EXPECT_TRUE(list->focusChild()->state().focused);
    // The screen reader's action chooses the row as a click does.
    ASSERT_TRUE(activateAccessibleRow(accessibleRowNamed(picker->listView(), "French")));
    EXPECT_EQ(stack->topScreen(), settings);
    EXPECT_EQ(instance<Session>().settings().targetLanguageId(), "fr");
    EXPECT_TRUE(rowNamed(settings->listView(), "French").isValid());
}

// The target picker of a service that lists its pairs, or of one that cannot tell.
struct PickerCase {
    const char* name;
    LocalHttpServer::Answer answer;
    // True when the answer is a list of pairs. Otherwise the notes, descriptions and grey rows
    // must all be missing.
    bool listed;
};

class PickerCases : public ApplicationTest, public testing::WithParamInterface<PickerCase> {};

TEST_P(PickerCases, TargetsTheSourceCannotReachAreMarkedAndStillChosen) {
    // Must stand before the picker opens, because that is when the list of pairs is asked for.
    m_service.setAnswer(GetParam().answer);
    const bool listed = GetParam().listed;
    NavigationController* stack = m_window->manualNavigationController();
    // Opens the settings and then the picker behind the named row. It returns null on a failure,
    // since ASSERT cannot be used in a function that returns a value; the callers assert instead.
    auto openPicker = [&](const QString& row) -> LanguagePickerScreen* {
        main()->settingsButtonPressed();
        auto* settings = qobject_cast<SettingsScreen*>(stack->topScreen());
        if (!settings || !clickRowNamed(settings->listView(), row))
            return nullptr;
        return qobject_cast<LanguagePickerScreen*>(stack->topScreen());
    };
    LanguagePickerScreen* picker = openPicker("English");
    ASSERT_NE(picker, nullptr);
    ServicePairs& pairs = instance<Session>().servicePairs();
    // Ends with a failed answer as well as with a list, so both kinds of case get past this wait;
    // isKnown then tells them apart.
    ASSERT_TRUE(QTest::qWaitFor([&] { return pairs.hasEnded(); }, kWait));
    EXPECT_EQ(pairs.isKnown(), listed);
    ListView* languages = picker->listView();
    struct Row {
        const char* name;
        const char* note;
        const char* description;
        bool grey;
    };
    // Expected for the source Spanish: English is a direct pair, French goes through Catalan, and
    // German is missing from the list. Spanish itself stays unmarked although no pair leads from
    // it to itself.
    for (const Row& row :
         {Row{"English", "", "", false}, Row{"Spanish", "", "", false},
          Row{"French", "via Catalan", "Translated from Spanish through Catalan", false},
          Row{"German", "no translation",
              "Cannot be translated from Spanish by this translation service", true}}) {
        SCOPED_TRACE(row.name);
        const QModelIndex index = rowNamed(languages, row.name);
        ASSERT_TRUE(index.isValid()) << "rows keep their names";
        EXPECT_EQ(index.data(RowDelegate::NoteRole).toString(), listed ? row.note : "");
        QAccessibleInterface* accessible = accessibleRowNamed(languages, row.name);
        ASSERT_NE(accessible, nullptr);
        EXPECT_EQ(accessible->text(QAccessible::Description), listed ? row.description : "");
        if (QString::fromUtf8(row.name) != "English") { // the chosen one has its own colour
            // Only a row that is out of reach turns grey; one reached through another language
            // keeps the ordinary black.
            EXPECT_EQ(index.data(Qt::ForegroundRole).value<QColor>(),
                      listed && row.grey ? QColor(128, 128, 128) : QColor(Qt::black));
        }
    }
    // Still chosen as any other.
    QTest::qWait(400);
    // The mark informs and does not block: the unreachable German is accepted and stored as the
    // target.
    ASSERT_TRUE(clickRowNamed(languages, "German"));
    EXPECT_EQ(instance<Session>().settings().targetLanguageId(), "de");

    // The source picker marks the languages from which nothing is translated, and the list was
    // asked for once.
    stack->popToRootScreenAnimated(false);
    picker = openPicker("Spanish");
    ASSERT_NE(picker, nullptr);
    for (const char* name : {"English", "French", "German"}) {
        SCOPED_TRACE(name);
        // In the list only es and en stand at the start of a line. French appears as a target and
        // German not at all, so neither can be a source.
        const bool translatesFrom = QByteArray(name) == "English";
        const QModelIndex index = rowNamed(picker->listView(), name);
        EXPECT_EQ(index.data(RowDelegate::NoteRole).toString(),
                  listed && !translatesFrom ? "no translation" : "");
        EXPECT_EQ(accessibleRowNamed(picker->listView(), name)->text(QAccessible::Description),
                  listed && !translatesFrom
                      ? "Cannot be translated into any language by this translation service"
                      : "");
    }
    EXPECT_EQ(rowNamed(picker->listView(), "Spanish").data(RowDelegate::NoteRole).toString(), "");
    // The picker was opened twice but asked once. This holds for the failed answers too, which are
    // not tried again for the second picker.
    EXPECT_EQ(m_service.requests().size(), 1);
    EXPECT_EQ(m_service.lastTarget(), "/translation-pairs");
}

// A line gives source and target, with "via" and a third id where the way leads through another
// language. The other two answers, an error page and a body that is no list, must both leave the
// picker unmarked.
INSTANTIATE_TEST_SUITE_P(
    Services, PickerCases,
    testing::Values(
        PickerCase{"Listing",
                   LocalHttpServer::Answer::http(200, "es en\nes ca\nes fr via ca\nen es\n",
                                                 "text/plain; charset=utf-8"),
                   true},
        PickerCase{"NotFound",
                   LocalHttpServer::Answer::http(404, "<html>Not Found</html>", "text/html"),
                   false},
        PickerCase{"NoList", LocalHttpServer::Answer::http(200, answerFor("Hola")), false}),
    [](const testing::TestParamInfo<PickerCase>& info) { return info.param.name; });

} // namespace

#include "ApplicationTest.moc"
