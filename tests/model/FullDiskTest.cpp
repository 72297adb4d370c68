// Every file Tralucent writes, written to a real file system that is full: each writer must say
// so with the system's reason and leave the file it would have replaced as it was.
#include "ModelTestSupport.h"
#include "image/Image.h"
#include "model/Archive.h"
#include "model/RateReminder.h"
#include "model/Settings.h"
#include "platform/AtomicFile.h"
#include "platform/DocumentsLock.h"
#include "storage/PropertyList.h"

#include <QDir>
#include <QFile>
#include <QImage>
#include <QProcess>

#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <sys/mount.h>
#include <unistd.h>

namespace {

// The C library's untranslated text for ENOSPC. Most checks compare a whole reason with it, so a
// writer that adds words of its own, or reports a later error instead of the first, fails the
// test.
constexpr char noSpace[] = "No space left on device";

// A 64 KiB tmpfs of the test's own, mounted in SetUp and always unmounted in TearDown.
class FullDiskTest : public ::testing::Test {
protected:
    // A skip or a failed assertion here returns at once and the test body doesn't run, but
    // googletest still calls TearDown. TearDown must therefore cope with a fixture that is only
    // partly set up.
    void SetUp() override {
        if (::geteuid() != 0)
            GTEST_SKIP() << "mounting a small file system needs root";
        ASSERT_TRUE(outside.isValid());
        mountPoint = outside.filePath("full");
        ASSERT_TRUE(QDir().mkpath(mountPoint));
        // The limit of 64 KiB is 65,536 bytes, or 16 pages of 4 KiB, so filling it takes only a
        // few writes.
        if (::mount("tralucent-test", QFile::encodeName(mountPoint).constData(), "tmpfs",
                    MS_NOSUID | MS_NODEV, "size=64k,mode=0700") != 0)
            GTEST_SKIP() << "no tmpfs can be mounted here: " << std::strerror(errno);
        mounted = true;
        qputenv("TRALUCENT_DOCUMENTS", mountPoint.toUtf8());
        // The handler captures this fixture, so TearDown has to take it out before the fixture is
        // destroyed.
        Log::setHandler([this](std::string_view text) { logged += text; });
    }
    void TearDown() override {
        // The lock is reached through a static call, not through the fixture, so it is given up
        // here, while its folder is still mounted and before the next test mounts another.
        DocumentsLock::release();
        Log::setHandler({});
        qunsetenv("TRALUCENT_DOCUMENTS");
        // Lazily, so that nothing this process still has open can keep it mounted.
        if (mounted)
            EXPECT_EQ(::umount2(QFile::encodeName(mountPoint).constData(), MNT_DETACH), 0)
                << std::strerror(errno);
    }

    QString path(const QString& name) const { return QDir(mountPoint).filePath(name); }

    // Takes every free byte, in large pieces and then byte by byte.
    void fill() {
        // An assertion that fails in here only leaves this function; the calling test goes on.
        const QByteArray name = QFile::encodeName(path("filler"));
        const int descriptor = ::open(name.constData(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
        ASSERT_GE(descriptor, 0) << std::strerror(errno);
        const QByteArray block(4096, 'f');
        // A write that finds less room than it asks for returns a short count or -1, and either
        // ends the inner loop. Single bytes then use up what is left of a block, until a write of
        // one byte returns -1.
        for (qint64 size : {qint64(block.size()), qint64(1)}) {
            while (::write(descriptor, block.constData(), size_t(size)) == size) {
            }
        }
        // This reads the errno of the last one-byte write, so no other call may come between the
        // loop and this check.
        EXPECT_EQ(errno, ENOSPC);
        ::close(descriptor);
    }

    // What the folder holds besides the filler and the lock: no temporary file may stay.
    QStringList files(const QString& folder = QString()) const {
        // A folder that doesn't exist gives an empty list, the same as an empty one. Names come
        // sorted, so callers must write the expected lists in that order.
        QStringList names =
            QDir(folder.isEmpty() ? mountPoint : path(folder)).entryList(QDir::Files, QDir::Name);
        names.removeAll("filler");
        names.removeAll("tralucent.lock");
        return names;
    }

    // The placeholder tells a file that is gone or can't be opened from one that was cut to
    // nothing, which would give empty bytes.
    static QByteArray contents(const QString& file) {
        QFile in(file);
        return in.open(QIODevice::ReadOnly) ? in.readAll() : QByteArray("(missing)");
    }

    // Holds the mount point, and also the files a test needs to write while the small file system
    // is full. Its destructor removes the folder after TearDown has detached the mount.
    QTemporaryDir outside;
    QString mountPoint;
    bool mounted = false;
    std::string logged;
};

TEST_F(FullDiskTest, AReplacedFileStaysWholeAndTheReasonIsTheSystems) {
    // Small (what a buffered writer holds back) and larger than the whole file system.
    for (const qsizetype size : {qsizetype(300), qsizetype(200 * 1024)}) {
        SCOPED_TRACE(size);
        // Each round needs room for this write, which is why the filler is removed at the end of
        // the round before.
        ASSERT_TRUE(AtomicFile::write(path("file"), "old contents"));
        fill();
        QString error;
        // The larger size is 204,800 bytes against a file system of 65,536.
        EXPECT_FALSE(AtomicFile::write(path("file"), QByteArray(size, 'n'), &error));
        EXPECT_EQ(error, noSpace);
        EXPECT_EQ(contents(path("file")), "old contents");
        EXPECT_EQ(files(), QStringList{"file"});
        ASSERT_TRUE(QFile::remove(path("filler")));
    }
}

TEST_F(FullDiskTest, SettingsAndReminderReportTheFailureAndKeepTheirFiles) {
    Settings settings;
    settings.setTargetLanguageId("fr");
    // Both files must exist before the disk fills, otherwise there would be no old contents to
    // protect.
    ASSERT_TRUE(settings.persist());
    RateReminder reminder;
    ASSERT_TRUE(reminder.persistIfDirty());
    const QByteArray settingsBefore = contents(Settings::persistPath());
    const QByteArray reminderBefore = contents(RateReminder::persistPath());
    fill();

    // Differs from the saved "fr", so a write that got through would show in the bytes compared
    // below.
    settings.setTargetLanguageId("de");
    EXPECT_FALSE(settings.persist());
    reminder.answerAlert(RateReminder::NeverAskAgainButton);
    EXPECT_FALSE(reminder.persistIfDirty());
    EXPECT_EQ(contents(Settings::persistPath()), settingsBefore);
    EXPECT_EQ(contents(RateReminder::persistPath()), reminderBefore);
    EXPECT_EQ(files(), (QStringList{"reminder.plist", "settings.plist"}));
    for (const char* file : {"settings.plist", "reminder.plist"}) {
        const std::string line = std::string("Warning: ") + path(file).toStdString() +
                                 " is not saved: " + noSpace + "\n";
        EXPECT_NE(logged.find(line), std::string::npos) << logged;
    }
    // Still to be saved once there is room.
    ASSERT_TRUE(QFile::remove(path("filler")));
    // A failed save must leave the reminder marked as changed. The return value doesn't show what
    // was written, so the file is read back: the answer given above is stored as -1.
    EXPECT_TRUE(reminder.persistIfDirty());
    EXPECT_EQ(PropertyList::readDictionary(RateReminder::persistPath())->value("RemindAfterRuns"),
              qint64(-1));
}

TEST_F(FullDiskTest, TheArchiveAndItsPicturesReportTheFailureAndKeepTheOldArchive) {
    Archive list;
    QStringList reasons;
    QObject::connect(&list, &Archive::saveFailed,
                     [&reasons](const QString&, const QString& reason) { reasons << reason; });
    const LanguagePair pair{"es", "en"};
    list.addJob(TranslateJob::create("kept", pair), true);
    ASSERT_TRUE(list.waitUntilSaved());
    // Made while there is room, so that the photo job can't fail merely because this folder can't
    // be created.
    ASSERT_TRUE(QDir().mkpath(path("Memories")));
    const QByteArray before = contents(Archive::persistPath());
    fill();

    QImage pixels(64, 48, QImage::Format_RGB32);
    pixels.fill(QColor(200, 30, 90));
    struct Case {
        const char* name;
        std::shared_ptr<TranslateJob> job;
    };
    const Case cases[] = {
        {"text job", TranslateJob::create("lost", pair)},
        {"photo job", TranslateJob::create(std::make_shared<Image>(pixels), "lost", pair)},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        reasons.clear();
        list.addJob(c.job, true);
        EXPECT_FALSE(list.waitUntilSaved());
        // Without this, the loop below would pass on an empty list.
        ASSERT_FALSE(reasons.isEmpty());
        for (const QString& reason : reasons)
            EXPECT_EQ(reason, noSpace);
        EXPECT_EQ(contents(Archive::persistPath()), before);
        EXPECT_EQ(files(), QStringList{"memories.plist"});
        EXPECT_EQ(files("Memories"), QStringList());
        // Takes the unsaved job out again, so the next case starts with only "kept" in the list
        // and its failure belongs to its own job.
        list.deleteJob(c.job.get(), false);
    }
    // Reads the archive from the disk, not from the list in memory, to show that it can still be
    // parsed and holds the one old job.
    const auto stored = Archive::readJobs(Archive::persistPath());
    ASSERT_TRUE(stored);
    ASSERT_EQ(stored->size(), 1u);
    EXPECT_EQ(stored->front()->originalText(), "kept");
}

TEST_F(FullDiskTest, ACommandsOutputFileStaysWholeAndTheCommandFails) {
    QImage pixels(40, 30, QImage::Format_RGB32);
    pixels.fill(QColor(90, 120, 150));
    // The input lies outside the full file system, so only writing the output can run out of
    // space.
    const QString input = outside.filePath("in.png");
    ASSERT_TRUE(pixels.save(input));
    ASSERT_TRUE(AtomicFile::write(path("out.ppm"), "old output"));
    fill();
    QProcess tralucent;
    tralucent.start(QStringLiteral(TRALUCENT_EXECUTABLE), {"autolevel", input, path("out.ppm")});
    ASSERT_TRUE(tralucent.waitForFinished(30000));
    // Checked apart from the exit code, because a crash would also give a code other than 0 but
    // isn't a reported failure.
    EXPECT_EQ(tralucent.exitStatus(), QProcess::NormalExit);
    EXPECT_NE(tralucent.exitCode(), 0);
    const QString error = QString::fromUtf8(tralucent.readAllStandardError());
    EXPECT_TRUE(error.contains(QStringLiteral("cannot write %1: %2").arg(path("out.ppm"), noSpace)))
        << error.toStdString();
    EXPECT_EQ(contents(path("out.ppm")), "old output");
    EXPECT_EQ(files(), QStringList{"out.ppm"});
}

TEST_F(FullDiskTest, AnImportReportsTheFailureAndKeepsTheOldArchive) {
    const LanguagePair pair{"es", "en"};
    const QString source = outside.filePath("source");
    // The archive to export is built in a folder with free space; the variable is pointed back at
    // the small file system further down.
    qputenv("TRALUCENT_DOCUMENTS", source.toUtf8());
    {
        Archive archive;
        archive.addJob(TranslateJob::create("imported", pair), true);
        ASSERT_TRUE(archive.waitUntilSaved());
    }
    QProcess exporter;
    // This is a copy of the environment, which later qputenv calls don't change. The folder is
    // therefore set in it once for the exporter and again for the importer.
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    environment.insert("TRALUCENT_DOCUMENTS", source);
    exporter.setProcessEnvironment(environment);
    exporter.start(QStringLiteral(TRALUCENT_EXECUTABLE),
                   {"archive", "export", outside.filePath("moved")});
    ASSERT_TRUE(exporter.waitForFinished(30000));
    ASSERT_EQ(exporter.exitCode(), 0) << exporter.readAllStandardError().toStdString();

    qputenv("TRALUCENT_DOCUMENTS", mountPoint.toUtf8());
    {
        Archive archive;
        archive.addJob(TranslateJob::create("kept", pair), true);
        ASSERT_TRUE(archive.waitUntilSaved());
    }
    // The importer is another process working on the same folder, so this one gives up its lock
    // first; the failure should come from the full disk and not from the lock.
    DocumentsLock::release();
    const QByteArray before = contents(Archive::persistPath());
    fill();
    QProcess importer;
    environment.insert("TRALUCENT_DOCUMENTS", mountPoint);
    importer.setProcessEnvironment(environment);
    importer.start(QStringLiteral(TRALUCENT_EXECUTABLE),
                   {"archive", "import", outside.filePath("moved")});
    ASSERT_TRUE(importer.waitForFinished(30000));
    const QString error = QString::fromUtf8(importer.readAllStandardError());
    EXPECT_NE(importer.exitCode(), 0);
    // Only looks for the reason within the output, as the command may print other text around it.
    EXPECT_TRUE(error.contains(noSpace)) << error.toStdString();
    EXPECT_EQ(contents(Archive::persistPath()), before);
    EXPECT_EQ(files(), QStringList{"memories.plist"});
}

} // namespace
