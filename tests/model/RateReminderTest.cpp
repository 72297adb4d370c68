/*
 * Plays RateReminder through launches at a simulated time and checks the alerts raised, the pages
 * asked for and the property list left on disk. The fixture's launch() builds a reminder that
 * reads the file, lets it update, may answer its alert, then destroys it, which is what saves a
 * change. State therefore passes from one launch to the next through the file alone. The callbacks
 * read and change the fixture's clock, alerts and opened, so a test moves the clock or stores a
 * file first and launches afterwards.
 */
#include "model/RateReminder.h"

#include "ModelTestSupport.h"
#include "storage/PropertyList.h"

#include <QTimeZone>

namespace {

// In seconds, because the dates are moved with addSecs: 2 * day is 172800.
constexpr qint64 day = 86400;

class RateReminderTest : public DocumentsTest {
protected:
    void TearDown() override {
        // Destroying the reminder may save, so it has to happen while the base fixture's set-up is
        // still in place. It also can't be left to the destructor: m_reminder is declared before
        // clock, alerts and opened, so it would outlive the members its callbacks use.
        m_reminder.reset();
        DocumentsTest::TearDown();
    }
    // The reminder of this run of the application, read from its file at the simulated time.
    RateReminder& current() {
        // Built on first use and kept until quit(). A file stored after that first call is not
        // seen by this reminder.
        if (!m_reminder) {
            // The callback reads the member at each call, so moving the clock also reaches a
            // reminder that already exists.
            m_reminder = std::make_unique<RateReminder>([this] { return clock; });
            QObject::connect(m_reminder.get(), &RateReminder::alertDue, [this] { ++alerts; });
            QObject::connect(m_reminder.get(), &RateReminder::ratingRequested,
                             [this](const QUrl& url) { opened.append(url); });
        }
        return *m_reminder;
    }
    // The run ends: the reminder saves what changed.
    void quit() { m_reminder.reset(); }
    // One run of the application at the simulated time; `answer` taps a button if it showed.
    void launch(int answer = -100) {
        // The signal is connected without a context object and so is delivered directly. An alert
        // raised inside the update is already counted when the call returns.
        const int before = alerts;
        RateReminder& reminder = current();
        reminder.updateStatsAndShowReminderIfNeeded();
        // The default -100 means that nobody answers. It can't be -1, which
        // AnswersThatEndTheReminders passes as a real answer.
        if (alerts > before && answer != -100)
            reminder.answerAlert(answer);
        quit();
    }
    std::unique_ptr<RateReminder> m_reminder;

    // A file that is absent or can't be read gives an empty map, so it fails any comparison with
    // expected values but equals an expected empty map.
    QVariantMap stored() const {
        return PropertyList::readDictionary(RateReminder::persistPath()).value_or(QVariantMap());
    }
    // ASSERT_TRUE returns from this helper only, not from the test that called it. Call it while
    // no reminder is alive, since a living one has read the old contents and may save over the new
    // ones.
    void store(const QVariantMap& values) {
        ASSERT_TRUE(PropertyList::writeDictionary(RateReminder::persistPath(), values,
                                                  PropertyList::Format::Xml));
    }

    // A whole second in UTC, because dates in an XML property list carry no fraction and are
    // compared after being read back.
    const QDateTime start{QDate(2026, 3, 1), QTime(9, 0), QTimeZone::utc()};
    // Takes its value from start, so it must stay declared after it.
    QDateTime clock = start;
    int alerts = 0;
    QList<QUrl> opened;
};

TEST_F(RateReminderTest, TheWholeCourseOverSimulatedDays) {
    launch(); // first launch
    EXPECT_EQ(alerts, 0);
    // The first launch only sets the waiting period: counting resumes on 3 March at 09:00, with a
    // count of 2.
    EXPECT_EQ(stored(), (QVariantMap{{"ResumeCountingAfterDate", start.addSecs(2 * day)},
                                     {"RemindAfterRuns", 2}}));
    clock = start.addSecs(day); // within the waiting period: not counted, not rewritten
    const QByteArray before = readDocument("reminder.plist");
    launch();
    EXPECT_EQ(readDocument("reminder.plist"), before);
    // One second past the date, the launch drops the date and is itself counted, so 2 becomes 1.
    clock = start.addSecs(2 * day + 1);
    launch();
    EXPECT_EQ(stored(), (QVariantMap{{"RemindAfterRuns", 1}}));
    // The clock stands still here: it is launches that count, not days. Going from 1 to 0 shows
    // nothing yet; the alert comes when a launch finds 0.
    launch();
    EXPECT_EQ(stored(), (QVariantMap{{"RemindAfterRuns", 0}}));
    EXPECT_EQ(alerts, 0);
    launch(); // the third counted launch: shown, but quit without an answer
    EXPECT_EQ(alerts, 1);
    EXPECT_EQ(stored(), (QVariantMap{{"RemindAfterRuns", 0}}));
    // An unanswered alert left the count at 0, so the very next launch shows it again.
    launch(RateReminder::RemindMeLaterButton); // shown again
    EXPECT_EQ(alerts, 2);
    // Seven days from the answer. The count stays 0, so the first launch after this date shows the
    // alert without counting down again.
    const QDateTime later = clock.addSecs(7 * day);
    EXPECT_EQ(stored(), (QVariantMap{{"ResumeCountingAfterDate", later}, {"RemindAfterRuns", 0}}));
    clock = later.addSecs(-60);
    launch();
    EXPECT_EQ(alerts, 2);
    clock = later.addSecs(1);
    launch(RateReminder::RateButton);
    EXPECT_EQ(alerts, 3);
    ASSERT_EQ(opened.size(), 1);
    // The environment variable, when set, takes the place of the page fixed at build time, and the
    // expectation follows the same choice.
    EXPECT_EQ(opened[0], QUrl(qEnvironmentVariableIsSet("TRALUCENT_STORE_PAGE")
                                  ? qEnvironmentVariable("TRALUCENT_STORE_PAGE")
                                  : QStringLiteral(TRALUCENT_TEST_STORE_PAGE)));
    EXPECT_EQ(stored(), (QVariantMap{{"RemindAfterRuns", -1}}));
    // Five launches spread over 150 days: a count of -1 is final, however much time passes.
    for (int run = 0; run < 5; ++run) {
        clock = clock.addSecs(30 * day);
        launch();
    }
    EXPECT_EQ(alerts, 3);
    EXPECT_EQ(opened.size(), 1);
    EXPECT_EQ(logged, "");
}

TEST_F(RateReminderTest, AnswersThatEndTheReminders) {
    // Each of these answers must leave -1. RemindMeLaterButton can't be among them, as it would
    // store a date instead.
    for (const int button : {0, 1, 3, -1}) {
        store({{"RemindAfterRuns", 0}});
        launch(button);
        EXPECT_EQ(stored(), (QVariantMap{{"RemindAfterRuns", -1}})) << button;
    }
    // The list gathers over the whole loop, so exactly one of the four answers opens the page.
    EXPECT_EQ(opened.size(), 1);
}

TEST_F(RateReminderTest, StoredStates) {
    struct Case {
        const char* name;
        QVariantMap file;
        int alertsShown;
        QVariantMap afterwards;
    };
    // One second on either side of the launch time. A date equal to it is not tried.
    const QDateTime past = start.addSecs(-1);
    const QDateTime future = start.addSecs(1);
    // A passed date is dropped and the launch counted, 3 to 2, while a date to come holds back
    // even a count of 0. Without a count the alert shows as if it were 0, and nothing is written.
    // The text "2" counts as the number 2, and a date that isn't one is treated as absent.
    const Case cases[] = {
        {"due", {{"RemindAfterRuns", 0}}, 1, {{"RemindAfterRuns", 0}}},
        {"date passed",
         {{"RemindAfterRuns", 3}, {"ResumeCountingAfterDate", past}},
         0,
         {{"RemindAfterRuns", 2}}},
        {"date to come",
         {{"RemindAfterRuns", 0}, {"ResumeCountingAfterDate", future}},
         0,
         {{"RemindAfterRuns", 0}, {"ResumeCountingAfterDate", future}}},
        {"no count", {}, 1, {}},
        {"never", {{"RemindAfterRuns", -1}}, 0, {{"RemindAfterRuns", -1}}},
        {"count as text", {{"RemindAfterRuns", QStringLiteral("2")}}, 0, {{"RemindAfterRuns", 1}}},
        {"date of the wrong kind",
         {{"RemindAfterRuns", 1}, {"ResumeCountingAfterDate", "soon"}},
         0,
         {{"RemindAfterRuns", 0}}},
    };
    for (const Case& c : cases) {
        store(c.file);
        alerts = 0;
        launch();
        EXPECT_EQ(alerts, c.alertsShown) << c.name;
        EXPECT_EQ(stored(), c.afterwards) << c.name;
    }
    EXPECT_EQ(logged, "");
}

TEST_F(RateReminderTest, AnUnreadableFileIsKeptAsideAndIsAFirstLaunchWithOneWarning) {
    // The padded list holds a count of 0, which would show the alert if it were read. The alert
    // count staying 0 proves that it is refused.
    for (const QByteArray& contents :
         {QByteArray(), QByteArray("nonsense"), QByteArray("<plist><array/></plist>"),
          deeplyNestedPlist(),
          // Far more than a date and a count can take.
          sharedReferencePlist("RemindAfterRuns"),
          paddedPlist("<key>RemindAfterRuns</key><integer>0</integer>", 20000)}) {
        SCOPED_TRACE(contents.left(60).toStdString());
        // Emptied for each round, so that the search for files kept aside finds only this round's
        // one.
        QDir(documents.path()).removeRecursively();
        QDir().mkpath(documents.path());
        writeDocument("reminder.plist", contents);
        logged.clear();
        launch();
        EXPECT_EQ(alerts, 0);
        // Each message ends in a newline, so one newline means one message. The rfind from
        // position 0 below tests that the log starts with "Warning".
        EXPECT_EQ(std::count(logged.begin(), logged.end(), '\n'), 1) << logged;
        EXPECT_EQ(logged.rfind("Warning", 0), 0u) << logged;
        EXPECT_EQ(stored(), (QVariantMap{{"ResumeCountingAfterDate", start.addSecs(2 * day)},
                                         {"RemindAfterRuns", 2}}));
        const QStringList aside = keptAside(documents.path(), "reminder");
        ASSERT_EQ(aside.size(), 1);
        EXPECT_EQ(readDocument(aside[0]), contents);
    }
}

TEST_F(RateReminderTest, SettersDoNotMarkTheStateChanged) {
    store({{"RemindAfterRuns", 5}});
    RateReminder& reminder = current();
    EXPECT_FALSE(reminder.dirty());
    reminder.setRemindAfterRuns(9);
    reminder.setResumeCountingAfterDate(start);
    EXPECT_EQ(reminder.remindAfterRuns(), 9);
    // The setters changed only memory and the state is not dirty, so ending the run writes nothing
    // and the file keeps its 5.
    quit();
    EXPECT_EQ(stored(), (QVariantMap{{"RemindAfterRuns", 5}}));
}

TEST_F(RateReminderTest, TheAlertTexts) {
    const RateReminder::Alert& alert = RateReminder::alert();
    EXPECT_EQ(alert.title, "Thank you for using Tralucent");
    EXPECT_EQ(alert.message,
              "Please take a moment to rate this application to help us make it better. Click "
              "Rate button to go to the App Store. You can enter your rating in the Reviews "
              "section.");
    EXPECT_EQ(alert.cancelButtonTitle, "Never Ask Again");
    EXPECT_EQ(alert.otherButtonTitles, (QStringList{"Rate Tralucent", "Remind Me Later"}));
}

TEST_F(RateReminderTest, PlistlibReadsWhatWeWriteAndWeReadWhatItWrites) {
    launch();
    const QByteArray seen = runPython("import plistlib, sys\n"
                                      "with open(sys.argv[1], 'rb') as f: data = f.read()\n"
                                      "assert data.startswith(b'<?xml')\n"
                                      "d = plistlib.loads(data, fmt=plistlib.FMT_XML)\n"
                                      "print(sorted(d.items()))\n",
                                      {RateReminder::persistPath()});
    // Sorting puts RemindAfterRuns first. plistlib returns the UTC time without a zone, here the
    // start plus two days.
    EXPECT_EQ(seen.trimmed(), "[('RemindAfterRuns', 2), ('ResumeCountingAfterDate', "
                              "datetime.datetime(2026, 3, 3, 9, 0))]");
    runPython("import plistlib, sys, datetime\n"
              "with open(sys.argv[1], 'wb') as f:\n"
              "    plistlib.dump({'ResumeCountingAfterDate': datetime.datetime(2026, 2, 1, 8, 30),"
              " 'RemindAfterRuns': 3}, f)\n",
              {RateReminder::persistPath()});
    // launch() ended its run, so this builds a new reminder from the file Python wrote. Reading
    // alone must not make it dirty.
    RateReminder& reminder = current();
    EXPECT_EQ(reminder.remindAfterRuns(), 3);
    EXPECT_EQ(reminder.resumeCountingAfterDate(),
              QDateTime(QDate(2026, 2, 1), QTime(8, 30), QTimeZone::utc()));
    EXPECT_FALSE(reminder.dirty());
}

} // namespace
