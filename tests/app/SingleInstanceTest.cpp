// One window per Documents folder: a second start brings the first to the front and ends, and
// nothing else saves into a folder that a running window holds.

#include "app/SingleInstance.h"
#include "model/Archive.h"
#include "platform/DocumentsLock.h"
#include "platform/Log.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QTemporaryDir>
#include <QTest>

#include <gtest/gtest.h>

#include <cerrno>
#include <cstring>
#include <sys/mount.h>
#include <unistd.h>

namespace {

// Gives each test a Documents folder of its own, named both in this process's environment and in
// the one handed to the windows it starts. Both sides have to agree on the folder, because the
// tests ask for windows and save from this process.
class SingleInstanceTest : public testing::Test {
protected:
    void SetUp() override {
        ASSERT_TRUE(m_documents.isValid());
        qputenv("TRALUCENT_DOCUMENTS", m_documents.path().toUtf8());
        m_environment = QProcessEnvironment::systemEnvironment();
        m_environment.insert("QT_QPA_PLATFORM", "offscreen");
        m_environment.insert("TRALUCENT_DOCUMENTS", m_documents.path());
    }
    void TearDown() override {
        // The saves run in this process, so a lock it still holds has to go here, or it would last
        // into the next test.
        DocumentsLock::release();
        for (QProcess* window : {&m_first, &m_other}) {
            if (window->state() != QProcess::NotRunning) {
                // A window that is still running gets 5 seconds to end by itself before it is
                // killed. The wait after the kill lets the process be reaped.
                window->terminate();
                if (!window->waitForFinished(5000)) {
                    window->kill();
                    window->waitForFinished();
                }
            }
        }
        qunsetenv("TRALUCENT_DOCUMENTS");
    }

    // Starts the window and waits until it answers on its folder's socket.
    bool startWindow(QProcess& window, const QString& documents) {
        QProcessEnvironment environment = m_environment;
        environment.insert("TRALUCENT_DOCUMENTS", documents);
        window.setProcessEnvironment(environment);
        window.start(QStringLiteral(TRALUCENT_EXECUTABLE), {});
        if (!window.waitForStarted(10000))
            return false;
        // The question is asked from this process, so its variable names the window's folder while
        // it waits. It goes back to the fixture's folder before the result is returned, whether or
        // not the window answered.
        qputenv("TRALUCENT_DOCUMENTS", documents.toUtf8());
        // A started process may not be listening yet, so the question is repeated until one is
        // answered, for up to 20 seconds.
        const bool answered =
            QTest::qWaitFor([] { return SingleInstance::askRunningInstanceToRaise(200); }, 20000);
        qputenv("TRALUCENT_DOCUMENTS", m_documents.path().toUtf8());
        return answered;
    }

    // Declared before the processes and therefore destroyed after them, so the folder outlasts
    // both.
    QTemporaryDir m_documents;
    QProcessEnvironment m_environment;
    QProcess m_first;
    QProcess m_other;
};

TEST_F(SingleInstanceTest, ASecondStartRaisesTheFirstWindowAndEnds) {
    ASSERT_TRUE(startWindow(m_first, m_documents.path()));
    QProcess second;
    second.setProcessEnvironment(m_environment);
    second.start(QStringLiteral(TRALUCENT_EXECUTABLE), {});
    // True only if the second start ends by itself; a second window that stayed open would run
    // into the 20 seconds.
    ASSERT_TRUE(second.waitForFinished(20000));
    EXPECT_EQ(second.exitCode(), 0);
    EXPECT_TRUE(second.readAllStandardError().contains("already open"));
    EXPECT_EQ(m_first.state(), QProcess::Running) << "the first window stays";

    // Another Documents folder is another window.
    QTemporaryDir elsewhere;
    // startWindow() succeeds only when a window answers for this folder, while the first one is
    // still running for its own.
    ASSERT_TRUE(startWindow(m_other, elsewhere.path()));
    EXPECT_EQ(m_first.state(), QProcess::Running);
}

TEST_F(SingleInstanceTest, NothingElseSavesIntoAFolderThatARunningWindowHolds) {
    ASSERT_TRUE(startWindow(m_first, m_documents.path()));
    // A temporary file of a save that may be under way in the window is not ours to remove.
    QFile writing(m_documents.filePath("memories.plist.Ab12Cd"));
    ASSERT_TRUE(writing.open(QIODevice::WriteOnly));
    writing.close();
    // Swallows the log lines of the save that is meant to fail. An empty handler is set again once
    // that part is over.
    Log::setHandler([](std::string_view) {});
    Archive list;
    QString reported;
    // The reason is written into the local variable by reference. The check after persist()
    // expects it there at once, with no event loop run in between.
    QObject::connect(&list, &Archive::saveFailed,
                     [&reported](const QString&, const QString& reason) { reported = reason; });
    list.addJob(TranslateJob::create(QStringLiteral("text"), {"es", "en"}), false);
    EXPECT_FALSE(list.persist());
    EXPECT_TRUE(reported.contains("another Tralucent")) << reported.toStdString();
    // A refused save leaves no archive behind, not even an empty one.
    EXPECT_FALSE(QFile::exists(Archive::persistPath()));
    EXPECT_TRUE(writing.exists());
    Log::setHandler({});

    // Once the window has gone, the lock is free again.
    m_first.terminate();
    // The same list is saved again only after the process has really exited, since asking it to
    // terminate does not yet free the lock.
    ASSERT_TRUE(m_first.waitForFinished(10000));
    EXPECT_TRUE(list.persist());
    // The file is looked for after this wait and not straight after persist().
    EXPECT_TRUE(list.waitUntilSaved());
    EXPECT_TRUE(QFile::exists(Archive::persistPath()));
}

TEST_F(SingleInstanceTest, TheSocketLivesInTheUsersRuntimeFolderAndOnlyOurOwnIsAsked) {
    QTemporaryDir runtime;
    ASSERT_TRUE(runtime.isValid());
    // Only the owner may enter or write, which is the condition for the folder to be used, as the
    // last part of the test shows.
    ASSERT_TRUE(QFile::setPermissions(runtime.path(),
                                      QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner));
    const QByteArray before = qgetenv("XDG_RUNTIME_DIR");
    qputenv("XDG_RUNTIME_DIR", runtime.path().toUtf8());
    // Set here as well as in this process, so that the window and the test arrive at the same
    // socket name.
    m_environment.insert("XDG_RUNTIME_DIR", runtime.path());
    const QString name = SingleInstance::serverName();
    EXPECT_TRUE(name.startsWith(runtime.path() + QStringLiteral("/tralucent-")))
        << name.toStdString();
    ASSERT_TRUE(startWindow(m_first, m_documents.path()));
    EXPECT_TRUE(QFileInfo(name).exists());

    // A socket of another user's at that name is never asked.
    if (::geteuid() == 0) {
        const QByteArray path = QFile::encodeName(name);
        ASSERT_EQ(::lchown(path.constData(), 65534, 65534), 0);
        EXPECT_FALSE(SingleInstance::askRunningInstanceToRaise(1000));
        // With the owner restored the same socket answers again, which shows that the refusal came
        // from the owner and not from a window that had gone.
        ASSERT_EQ(::lchown(path.constData(), ::getuid(), ::getgid()), 0);
        EXPECT_TRUE(SingleInstance::askRunningInstanceToRaise(1000));
    }

    // A runtime folder that others may write is not used.
    ASSERT_TRUE(QFile::setPermissions(runtime.path(), QFile::ReadOwner | QFile::WriteOwner |
                                                          QFile::ExeOwner | QFile::WriteOther |
                                                          QFile::ExeOther));
    // Write permission for others is enough for the name to move out of this folder, although the
    // variable still points to it.
    EXPECT_FALSE(SingleInstance::serverName().startsWith(runtime.path()));
    ASSERT_TRUE(QFile::setPermissions(runtime.path(),
                                      QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner));
    // A null value means the variable was not set, which differs from set but empty, so each case
    // is restored in its own way.
    if (before.isNull())
        qunsetenv("XDG_RUNTIME_DIR");
    else
        qputenv("XDG_RUNTIME_DIR", before);
}

TEST_F(SingleInstanceTest, AnUnwritableDocumentsFolderOpensTheWindowReadOnly) {
    QTemporaryDir outside;
    const QString folder = outside.filePath("documents");
    ASSERT_TRUE(QDir().mkpath(folder));
    const QByteArray path = QFile::encodeName(folder);
    // Root writes anywhere: a read-only file system is unwritable for everyone.
    struct Unmount {
        QByteArray path;
        bool mounted = false;
        // Destroyed before `outside`, which is declared earlier, so the mount is gone when the
        // temporary folder is removed. MNT_DETACH takes it out of the tree even while something
        // still uses it.
        ~Unmount() {
            if (mounted)
                ::umount2(path.constData(), MNT_DETACH);
        }
    } unmount{path};
    if (::geteuid() == 0) {
        // Root may still lack the right to mount, for example inside a container; the test is then
        // skipped, not failed.
        if (::mount("tralucent-test", path.constData(), "tmpfs", MS_RDONLY, "size=64k") != 0)
            GTEST_SKIP() << "no read-only tmpfs can be mounted here: " << std::strerror(errno);
        // Set only after a successful mount, so a skipped test unmounts nothing.
        unmount.mounted = true;
    } else {
        // For an ordinary user, taking write permission from the folder is enough.
        ASSERT_TRUE(QFile::setPermissions(folder, QFile::ReadOwner | QFile::ExeOwner));
    }
    QProcessEnvironment environment = m_environment;
    environment.insert("TRALUCENT_DOCUMENTS", folder);
    // The test never closes this window: it waits for the process to end by itself.
    environment.insert("TRALUCENT_QUIT_AFTER_FIRST_FRAME", "1");
    m_first.setProcessEnvironment(environment);
    m_first.start(QStringLiteral(TRALUCENT_EXECUTABLE), {});
    ASSERT_TRUE(m_first.waitForFinished(30000));
    const QString error = QString::fromUtf8(m_first.readAllStandardError());
    // The exit code below means something only if the process did not crash.
    EXPECT_EQ(m_first.exitStatus(), QProcess::NormalExit);
    EXPECT_EQ(m_first.exitCode(), 0) << error.toStdString();
    EXPECT_EQ(error.count(QStringLiteral("the window opens read-only")), 1) << error.toStdString();
    // Gives write permission back so that whatever the folder holds can be removed with `outside`.
    // On the read-only mount the call fails, and its result is not looked at.
    QFile::setPermissions(folder, QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
}

} // namespace
