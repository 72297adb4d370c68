/*
 * Exercises the saved list of translate jobs end to end: adding, saving in the background,
 * reloading, deleting, refusing damaged files, clearing left-over pictures and surviving a kill in
 * the middle of a save. Tests act on the shared Archive instance, let the writer finish with
 * waitUntilSaved(), then look at the files in the test's documents folder or restart the archive
 * to see what was really stored. Where the moment of a write matters, HeldWriter stops the writer
 * thread just before it. Damaged and unusual archives are built from numbered object lists, whose
 * indices have to agree between the small builder functions. Cases that run in a loop share the
 * folder, the log text and the report lists, so most loops reset these before each case.
 */
#include "model/Archive.h"

#include "ModelTestSupport.h"
#include "image/Image.h"
#include "model/ArchiveSaver.h"
#include "model/Settings.h"
#include "platform/Paths.h"
#include "platform/Uuid.h"
#include "storage/PropertyList.h"

#include <QDir>
#include <QFileInfo>
#include <QImage>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QMap>
#include <QProcess>
#include <QRandomGenerator>
#include <QSemaphore>
#include <QTemporaryDir>
#include <QThread>
#include <QTimeZone>

#include <atomic>
#include <csignal>
#include <functional>
#include <sys/stat.h>
#include <unistd.h>

namespace {

using PropertyList::Uid;

// The default 32 by 24 is small enough that the thumbnail is expected to have the same size as the
// photo, which lets one size check serve both.
std::shared_ptr<Image> photo(int width = 32, int height = 24) {
    QImage pixels(width, height, QImage::Format_RGB32);
    pixels.fill(QColor(10, 120, 200));
    return std::make_shared<Image>(pixels);
}

// Counts what the archive says happened to its jobs.
struct ChangeCounter : QObject {
    // Passing `this` as the context ends the connections with the counter. The archive outlives
    // the counters, which are locals of a test, so without it a later signal would write to a
    // counter that is gone.
    explicit ChangeCounter(Archive& archive) {
        connect(&archive, &Archive::jobAdded, this, [this] { ++calls; });
        connect(&archive, &Archive::jobRemoved, this, [this] { ++calls; });
        connect(&archive, &Archive::jobsCleared, this, [this] { ++calls; });
    }
    int calls = 0;
};

// Collects the folders of the archive's failed saves into `folders`.
// `folders` must outlive the archive.
void collectFailures(Archive& archive, QStringList& folders) {
    // No context object is given, so this connection lasts as long as the archive does. The signal
    // also carries a reason; the lambda takes only the folder, as Qt lets a slot ignore trailing
    // arguments.
    QObject::connect(&archive, &Archive::saveFailed,
                     [&folders](const QString& folder) { folders << folder; });
}

class ArchiveTest : public DocumentsTest {
protected:
    // The archive is replaced before the base class tears down, while the documents folder it
    // works on is still in place.
    void TearDown() override {
        restartInstance<Archive>();
        DocumentsTest::TearDown();
    }
    // Sorted by name, so results can be compared with a sorted list directly. Only files count: a
    // folder standing under a picture's name is not listed, and a missing Memories folder gives
    // the same empty list as an empty one.
    QStringList pictureFiles() const {
        return QDir(documentPath("Memories")).entryList(QDir::Files, QDir::Name);
    }
    // Stands for quitting and starting the program again: what jobs() returns afterwards was
    // loaded from disk. Take the returned reference and drop the earlier ones, including
    // references to the old jobs() list; jobs held through a shared_ptr remain usable.
    static Archive& restart() {
        restartInstance<Archive>();
        return instance<Archive>();
    }
    // The translation is the upper-cased original, so a test can work out what to expect: "first"
    // must come back with "FIRST". With a status other than translated the job gets no translated
    // text.
    static std::shared_ptr<TranslateJob> textJob(const QString& text, int status = 2) {
        auto job = TranslateJob::create(text, {"es", "en"});
        job->setStatus(status);
        if (status == TranslateJobStatusTranslated)
            job->setTranslatedText(text.toUpper());
        return job;
    }
    // Keeps order and number, so one comparison finds lost, repeated and reordered jobs alike.
    static QStringList texts(const Archive::Jobs& jobs) {
        QStringList result;
        for (const auto& job : jobs)
            result << job->originalText();
        return result;
    }
};

TEST_F(ArchiveTest, FirstStartIsEmptyAndTheFirstSavedAddCreatesTheFile) {
    Archive& list = instance<Archive>();
    EXPECT_TRUE(list.jobs().empty());
    EXPECT_FALSE(QFile::exists(Archive::persistPath()));
    EXPECT_EQ(Archive::persistPath(), documentPath("memories.plist"));
    ChangeCounter observer(list);
    list.addJob(textJob("one"), true);
    ASSERT_TRUE(list.waitUntilSaved());
    EXPECT_TRUE(QFile::exists(Archive::persistPath()));
    EXPECT_EQ(observer.calls, 1);
    // Added in memory only. The restart below has to lose it, which also shows that closing the
    // archive does not save what nobody asked to save.
    list.addJob(textJob("two"), false);
    EXPECT_EQ(observer.calls, 2) << "told of every job added, saved or not";
    EXPECT_EQ(texts(restart().jobs()), QStringList{"one"});
    EXPECT_EQ(logged, "");
}

TEST_F(ArchiveTest, ThreeJobsSurviveARestartInOrderWithTheirPictures) {
    Archive& list = instance<Archive>();
    auto first = textJob("first");
    // A leap day just before midnight with 125 milliseconds: a conversion that drops fractions,
    // miscounts leap days or shifts the time zone gives another date. 0.125 seconds is exact in
    // binary, so plain equality can be used after the trip through the file.
    first->setDate(QDateTime(QDate(2020, 2, 29), QTime(23, 59, 58, 125), QTimeZone::utc()));
    auto second = TranslateJob::create(photo(), "second", {"es", "en"});
    second->setStatus(TranslateJobStatusPending);
    auto third = textJob(QStringLiteral("dritte \u00fc\u4e2d"));
    third->setTargetLanguageId("zh-TW");
    list.addJob(first, true);
    list.addJob(second, true);
    list.addJob(third, true);
    // A photo job gets its id when the save is asked for, not when the pictures have been written,
    // so it can be checked without waiting.
    ASSERT_TRUE(second->uid());

    // There is no waitUntilSaved() before this restart, so the test also relies on the restart
    // finishing the saves that are still queued.
    const auto& jobs = restart().jobs();
    ASSERT_EQ(texts(jobs), (QStringList{"first", "second", QStringLiteral("dritte \u00fc\u4e2d")}));
    EXPECT_EQ(jobs[0]->date(), first->date());
    EXPECT_EQ(jobs[0]->translatedText(), "FIRST");
    EXPECT_FALSE(jobs[0]->uid());
    EXPECT_EQ(jobs[1]->status(), TranslateJobStatusPending);
    // Null rather than empty: the job was never translated, and that difference has to survive the
    // file.
    EXPECT_TRUE(jobs[1]->translatedText().isNull());
    EXPECT_EQ(jobs[1]->uid(), second->uid());
    ASSERT_TRUE(jobs[1]->image());
    EXPECT_EQ(jobs[1]->image()->size(), QSize(32, 24));
    EXPECT_EQ(jobs[1]->thumbnail()->size(), QSize(32, 24));
    EXPECT_EQ(jobs[2]->sourceLanguageId(), "es");
    EXPECT_EQ(jobs[2]->targetLanguageId(), "zh-TW");
}

// The writer runs on its own thread: held here, so that what a save hands over is seen exactly.
class HeldWriter {
public:
    // The hook runs on the writer thread before each write. It counts first and blocks afterwards,
    // so `writes` reaching n means that the nth write is held or already let through and that the
    // one before it has ended. After ten seconds without a permit the write goes ahead anyway and
    // only `timedOut` tells of it, which is why tests check that flag.
    explicit HeldWriter(Archive& archive) : archive(archive) {
        archive.setBeforeWriteHook([this] {
            ++writes;
            // Bounded, so that a save that waited for its own write fails instead of hanging.
            if (!gate.tryAcquire(1, 10000))
                timedOut = true;
        });
    }
    // The hook captures `this`, so it must not stay installed once the object is gone. Nothing is
    // released here: a test has to call release() and wait for its saves before the holder goes
    // out of scope, or the writer may still be blocked on `gate`.
    ~HeldWriter() { archive.setBeforeWriteHook({}); }
    // Lets that many saves through (all by default).
    void release(int saves = 100) { gate.release(saves); }
    // Until the writer holds its first save, within ten seconds.
    void waitForFirstWrite() const { waitForWrites(1); }
    // Until the writer holds its `count`th save (the ones before it are written), within ten
    // seconds.
    void waitForWrites(int count) const {
        // 1000 waits of 10 milliseconds make the ten seconds. Running out of time is not reported
        // here; the caller notices through its next assertion.
        for (int wait = 0; wait < 1000 && writes < count; ++wait)
            QThread::msleep(10);
    }
    // Both are atomic because the writer thread sets them while the test thread reads them.
    std::atomic<int> writes = 0;
    std::atomic<bool> timedOut = false;

private:
    Archive& archive;
    // Starts without permits, so the first write blocks. Permits add up: those released early are
    // used by later writes, so a plain release() opens the gate for the next hundred.
    QSemaphore gate;
};

TEST_F(ArchiveTest, ASaveReturnsBeforeItsWriteAndWritesTheJobsAsTheyWereThen) {
    Archive& list = instance<Archive>();
    HeldWriter writer(list);
    auto job = textJob("as saved");
    EXPECT_TRUE(list.persist()); // an empty archive, held at its write
    writer.waitForFirstWrite();
    ASSERT_EQ(writer.writes, 1);
    // With the empty save held at the gate, these two adds each ask for another. The second
    // request takes the place of the first, as a save covers the whole list, which is how three
    // requests end in two writes.
    list.addJob(job, true);
    list.addJob(textJob("second"), true);
    // Changed after the save: the write in progress must not see it.
    job->setOriginalText("changed later");
    writer.release();
    ASSERT_TRUE(list.waitUntilSaved());
    EXPECT_FALSE(writer.timedOut) << "a save waited for its own write";
    // The first write, then only the newest of the two that waited meanwhile.
    EXPECT_EQ(writer.writes, 2);
    // Read from the file and not from the list in memory, where the first job already says
    // "changed later".
    EXPECT_EQ(texts(*Archive::readJobs(Archive::persistPath())),
              (QStringList{"as saved", "second"}));
}

TEST_F(ArchiveTest, AFailedBackgroundWriteIsReportedOnceWithTheFolder) {
    // Declared outside the loop, since the archive of each round is connected to it until the next
    // restart replaces that archive.
    QStringList reports;
    // A later save that succeeds before the wait does not hide the failure.
    for (const bool thenASuccess : {false, true}) {
        SCOPED_TRACE(thenASuccess ? "then a success" : "alone");
        QDir(documents.path()).removeRecursively();
        QDir().mkpath(documents.path());
        reports.clear();
        logged.clear();
        Archive& list = restart();
        collectFailures(list, reports);
        // A folder with something in it, standing where the archive file belongs, makes the write
        // fail. It is created after the restart because a folder found at the start no longer
        // blocks later saves.
        ASSERT_TRUE(QDir(documents.path()).mkpath("memories.plist/in the way"));
        {
            HeldWriter writer(list);
            list.addJob(textJob("kept in memory"), true);
            writer.waitForFirstWrite();
            if (thenASuccess) {
                // The order matters: this save is queued while the failing one is held, one permit
                // lets the failing write run, and the second write reaching the hook proves that
                // the first has ended. Only then is the obstacle removed, so exactly one write
                // fails and the next succeeds.
                EXPECT_TRUE(list.persist());
                writer.release(1);
                writer.waitForWrites(2); // the failed write has ended
                ASSERT_TRUE(QDir(documentPath("memories.plist")).removeRecursively());
            }
            writer.release();
            // A failure stays on record until a wait has returned it, so the answer is false even
            // if a newer write has succeeded. Returning it also clears it, and the second wait
            // below gives true without another report.
            EXPECT_FALSE(list.waitUntilSaved());
            EXPECT_FALSE(writer.timedOut);
        }
        EXPECT_EQ(reports, QStringList{Paths::documentsDirectory()});
        EXPECT_TRUE(list.waitUntilSaved()) << "nothing failed since";
        EXPECT_EQ(reports.size(), 1);
        EXPECT_EQ(texts(list.jobs()), QStringList{"kept in memory"});
        if (thenASuccess) {
            const auto saved = Archive::readJobs(Archive::persistPath());
            ASSERT_TRUE(saved);
            EXPECT_EQ(texts(*saved), QStringList{"kept in memory"});
        }
        EXPECT_NE(logged.find("could not be saved"), std::string::npos);
    }
    restartInstance<Archive>(); // while `reports` is still there to be told
}

TEST_F(ArchiveTest, APhotoJobAddedWithoutSavingHasNoPicturesUntilTheNextSave) {
    Archive& list = instance<Archive>();
    auto job = TranslateJob::create(photo(), "x", {"es", "en"});
    list.addJob(job, false);
    EXPECT_TRUE(pictureFiles().isEmpty());
    EXPECT_FALSE(job->uid());
    // Saves the whole list, including jobs added without saving, so the photo job gets its id and
    // its pictures now.
    list.persist();
    ASSERT_TRUE(list.waitUntilSaved());
    // The photo and its thumbnail: every saved photo job accounts for two files.
    EXPECT_EQ(pictureFiles().size(), 2);
    EXPECT_TRUE(job->uid());
}

TEST_F(ArchiveTest, APhotosPicturesAreWrittenInTheBackgroundAndTriedAgainAfterAFailure) {
    // What stands in the way of the first write, put there once the job has its id; each gives
    // the path to clear afterwards.
    struct Case {
        const char* name;
        std::function<QString(const QUuid& uid)> obstruct;
    };
    // The obstacles can only be made while the first write is held. The thumbnail's path contains
    // the job's id, which does not exist before the save is requested, and after the write it
    // would be too late.
    const Case cases[] = {
        {"Memories is a file",
         [this](const QUuid&) {
             QFile obstacle(documentPath("Memories"));
             EXPECT_TRUE(obstacle.open(QIODevice::WriteOnly));
             return obstacle.fileName();
         }},
        // The photo is written, its thumbnail is not.
        {"the thumbnail's name is a folder",
         [](const QUuid& uid) {
             const QString folder = TranslateJob::thumbnailPersistPathForUid(uid);
             EXPECT_TRUE(QDir().mkpath(folder));
             return folder;
         }},
    };
    QStringList reports;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        QDir(documents.path()).removeRecursively();
        QDir().mkpath(documents.path());
        reports.clear();
        Archive& list = restart();
        collectFailures(list, reports);
        const std::shared_ptr<Image> picture = photo();
        auto job = TranslateJob::create(picture, "photo", {"es", "en"});
        QString obstacle;
        {
            HeldWriter writer(list);
            list.addJob(job, true);
            writer.waitForFirstWrite();
            ASSERT_TRUE(job->uid());
            obstacle = c.obstruct(*job->uid());
            writer.release();
            // The archive is written without naming the pictures.
            EXPECT_FALSE(list.waitUntilSaved());
            EXPECT_FALSE(writer.timedOut);
        }
        // The folder reported is the one for pictures, not the documents folder: the archive file
        // itself was written, only the pictures failed.
        EXPECT_EQ(reports, QStringList{TranslateJob::persistDirectory()});
        EXPECT_EQ(pictureFiles(), QStringList()) << "no file of the job is left";
        EXPECT_FALSE(job->uid()) << "no id without its pictures";
        EXPECT_EQ(job->image(), picture) << "the photo stays in memory";
        auto saved = Archive::readJobs(Archive::persistPath());
        ASSERT_TRUE(saved && saved->size() == 1);
        EXPECT_FALSE(saved->at(0)->uid());

        // The obstacle is a plain file in one case and a folder in the other, and the two need
        // different calls to remove them.
        ASSERT_TRUE(QFileInfo(obstacle).isDir() ? QDir(obstacle).removeRecursively()
                                                : QFile::remove(obstacle));
        {
            HeldWriter writer(list);
            EXPECT_TRUE(list.persist());
            // Until written, the job shows the photo it holds and already has the id the archive
            // names.
            EXPECT_TRUE(job->uid());
            EXPECT_EQ(job->image(), picture);
            writer.release();
            ASSERT_TRUE(list.waitUntilSaved());
            EXPECT_FALSE(writer.timedOut);
        }
        EXPECT_EQ(pictureFiles().size(), 2);
        saved = Archive::readJobs(Archive::persistPath());
        ASSERT_TRUE(saved && saved->size() == 1);
        EXPECT_EQ(saved->at(0)->uid(), job->uid());
        // Compared by pointer with the photo first given to the job: a different object of the
        // same size means that the job now loads its image from the stored file instead of keeping
        // the original in memory.
        const std::shared_ptr<Image> stored = job->image();
        ASSERT_TRUE(stored);
        EXPECT_NE(stored, picture) << "once written, the photo in memory is let go";
        EXPECT_EQ(stored->size(), picture->size());
        // Still the single report from the first attempt; the successful retry must not add one.
        EXPECT_EQ(reports.size(), 1);
    }
    restartInstance<Archive>(); // while `reports` is still there to be told
}

// File name -> inode of the files in a folder: a file written again through a temporary file
// gets another.
QMap<QString, ino_t> fileIdentities(const QString& folder) {
    QMap<QString, ino_t> identities;
    for (const QFileInfo& entry : QDir(folder).entryInfoList(QDir::Files)) {
        struct stat status {};
        // An inode tells a rewrite from an untouched file even if the contents and times are
        // equal. The old file still exists while its replacement is being written, so the two
        // cannot have the same number. Files that cannot be examined are left out, which shows up
        // as a difference between two maps.
        if (::stat(QFile::encodeName(entry.filePath()).constData(), &status) == 0)
            identities.insert(entry.fileName(), status.st_ino);
    }
    return identities;
}

TEST_F(ArchiveTest, APhotoJobSavedAgainBeforeItsPicturesAreWrittenKeepsOneId) {
    // Its first save being written, or waiting behind an earlier one.
    for (const bool behindAnotherSave : {false, true}) {
        SCOPED_TRACE(behindAnotherSave ? "waiting" : "being written");
        QDir(documents.path()).removeRecursively();
        QDir().mkpath(documents.path());
        Archive& list = restart();
        auto job = TranslateJob::create(photo(), "photo", {"es", "en"});
        HeldWriter writer(list);
        if (behindAnotherSave) {
            EXPECT_TRUE(list.persist());
            writer.waitForFirstWrite();
        }
        list.addJob(job, true);
        writer.waitForFirstWrite();
        const std::optional<QUuid> uid = job->uid();
        ASSERT_TRUE(uid);
        // Asks for the same job again while its pictures are not yet on disk. A new id here would
        // leave the files of the first one behind without a job naming them.
        EXPECT_TRUE(list.persist());
        EXPECT_EQ(job->uid(), uid);
        // The write held first ends; the writer then holds the next save.
        writer.release(1);
        writer.waitForWrites(2);
        // Tells something only when the job's own save was the one held first: its two pictures
        // then exist by now. In the waiting case the first write was that of an empty list and the
        // map is empty, so the comparison below is skipped.
        const QMap<QString, ino_t> firstWritten = fileIdentities(TranslateJob::persistDirectory());
        writer.release();
        ASSERT_TRUE(list.waitUntilSaved());
        EXPECT_FALSE(writer.timedOut);
        // Both cases come to two writes. Either the job's first save is written and the repeated
        // one follows, or the empty save is written and the repeated request replaces the one
        // waiting behind it.
        EXPECT_EQ(writer.writes, 2);
        EXPECT_EQ(job->uid(), uid);
        // Sorted to match pictureFiles(), as the order in which the two names sort is not assumed.
        QStringList expected{TranslateJob::imageFileNameForUid(*uid),
                             TranslateJob::thumbnailFileNameForUid(*uid)};
        expected.sort();
        EXPECT_EQ(pictureFiles(), expected);
        if (!behindAnotherSave) {
            EXPECT_EQ(fileIdentities(TranslateJob::persistDirectory()), firstWritten)
                << "the pictures were written again";
        }
        const auto saved = Archive::readJobs(Archive::persistPath());
        ASSERT_TRUE(saved && saved->size() == 1);
        EXPECT_EQ(saved->at(0)->uid(), uid);
        ASSERT_TRUE(job->image());
        EXPECT_EQ(job->image()->size(), QSize(32, 24));
    }
}

TEST_F(ArchiveTest, PicturesOfAJobDeletedWhileTheyWereWrittenAreRemoved) {
    const char* const ways[] = {"deleted", "cleared"};
    for (const char* way : ways) {
        SCOPED_TRACE(way);
        Archive& list = restart();
        HeldWriter writer(list);
        // The test keeps no pointer to this job, so after the deletion no screen or test holds its
        // pictures back. The held write still has the photo to store, though, and would bring the
        // files back after the job is gone.
        list.addJob(TranslateJob::create(photo(), "photo", {"es", "en"}), true);
        writer.waitForFirstWrite();
        ASSERT_EQ(writer.writes, 1);
        if (std::string(way) == "deleted")
            list.deleteJobAtIndex(0, true);
        else
            list.clearAndPersist();
        writer.release();
        ASSERT_TRUE(list.waitUntilSaved());
        EXPECT_EQ(pictureFiles(), QStringList());
        EXPECT_TRUE(Archive::readJobs(Archive::persistPath())->empty());
    }
}

TEST_F(ArchiveTest, DeletingPastTheEndWarnsAndChangesNothing) {
    Archive& list = instance<Archive>();
    for (const char* text : {"a", "b", "c"})
        list.addJob(textJob(text), true);
    const QByteArray before = readDocument("memories.plist");
    ChangeCounter observer(list);
    // With three jobs, 3 is the first index past the end. 4000000000 does not fit a signed 32-bit
    // number and would turn into -294967296 there, which a check of the upper bound alone would
    // let pass.
    for (const std::uint32_t index : {3u, 4000000000u}) {
        logged.clear();
        list.deleteJobAtIndex(index, true);
        EXPECT_EQ(logged, "Warning: attempting to delete job from list using invalid index=" +
                              std::to_string(index) + "\n");
    }
    EXPECT_EQ(texts(list.jobs()), (QStringList{"a", "b", "c"}));
    EXPECT_EQ(readDocument("memories.plist"), before);
    EXPECT_EQ(observer.calls, 0);
}

TEST_F(ArchiveTest, DeletingAnEqualButOtherObjectWarns) {
    Archive& list = instance<Archive>();
    auto job = textJob("same");
    list.addJob(job, true);
    // The twin agrees in texts, languages, status and date, so only a comparison by address can
    // tell the two apart.
    auto twin = TranslateJob::create("same", {"es", "en"});
    twin->setStatus(job->status());
    twin->setDate(job->date());
    twin->setTranslatedText(job->translatedText());
    ChangeCounter observer(list);
    list.deleteJob(twin.get(), true);
    EXPECT_EQ(logged, "Warning: attempting to delete job from list using invalid objectref\n");
    EXPECT_EQ(list.jobs().size(), 1u);
    EXPECT_EQ(observer.calls, 0);
    logged.clear();
    list.deleteJob(job.get(), true);
    EXPECT_EQ(logged, "");
    EXPECT_TRUE(list.jobs().empty());
    EXPECT_EQ(observer.calls, 1);
    EXPECT_TRUE(restart().jobs().empty());
}

TEST_F(ArchiveTest, ADeletedPhotoJobKeepsItsPicturesWhileAScreenHoldsIt) {
    Archive& list = instance<Archive>();
    list.addJob(textJob("text"), true);
    list.addJob(TranslateJob::create(photo(), "photo", {"es", "en"}), true);
    // A copy of the shared pointer plays the part of an open screen: the list gives up its
    // reference below, but the job lives on.
    std::shared_ptr<TranslateJob> shown = list.jobs()[1];
    const QUuid uid = *shown->uid();
    ChangeCounter observer(list);
    list.deleteJobAtIndex(1, true); // as the archive list does
    ASSERT_TRUE(list.waitUntilSaved());
    EXPECT_EQ(observer.calls, 1);
    EXPECT_EQ(texts(list.jobs()), QStringList{"text"});
    EXPECT_EQ(*Archive::readJobs(Archive::persistPath())->at(0)->originalText().data(), QChar('t'));
    EXPECT_EQ(Archive::readJobs(Archive::persistPath())->size(), 1u);
    EXPECT_TRUE(QFile::exists(TranslateJob::imagePersistPathForUid(uid)));
    EXPECT_TRUE(shown->image());
    shown.reset(); // the screen closes
    // The files go together with the last holder of the job, at once and without a further save.
    // Deleting from the list alone must not remove them, or the screen would lose its picture.
    EXPECT_FALSE(QFile::exists(TranslateJob::imagePersistPathForUid(uid)));
    EXPECT_FALSE(QFile::exists(TranslateJob::thumbnailPersistPathForUid(uid)));
}

TEST_F(ArchiveTest, ClearAndPersistDeletesEveryPicture) {
    Archive& list = instance<Archive>();
    list.addJob(TranslateJob::create(photo(), "a", {"es", "en"}), false);
    list.addJob(TranslateJob::create(photo(), "b", {"es", "en"}), true);
    ASSERT_TRUE(list.waitUntilSaved());
    // Two files for each of two jobs: saving with the second add also stored the first job, which
    // was added without saving.
    EXPECT_EQ(pictureFiles().size(), 4);
    ChangeCounter observer(list);
    list.clearAndPersist();
    EXPECT_TRUE(list.jobs().empty());
    // Checked without waiting for the writer, since the jobs have no other holder and their files
    // go as soon as the list drops them.
    EXPECT_TRUE(pictureFiles().isEmpty());
    EXPECT_EQ(observer.calls, 1);
    EXPECT_TRUE(restart().jobs().empty());
}

// Archives laid out by hand, for the bad ones.
QByteArray archive(const QVariantList& objects, const QVariantMap& top,
                   const QString& archiver = QStringLiteral("NSKeyedArchiver")) {
    // In this layout all values stand in one flat list, $objects, and refer to one another by
    // position. A `top` of {"Memories", uid(1)} thus makes object 1 the list of jobs.
    const QVariantMap root{
        {"$archiver", archiver}, {"$version", 100000}, {"$objects", objects}, {"$top", top}};
    PropertyList::Node node = PropertyList::fromVariant(root);
    return PropertyList::serialize(node.get(), PropertyList::Format::Binary);
}

// Wraps the index in the Uid type, so that it is stored as a reference to an object. A bare number
// would be stored as an ordinary integer value.
QVariant uid(quint64 value) {
    return QVariant::fromValue(Uid{value});
}

QVariantMap classRecord(const QString& name) {
    return {{"$classname", name}, {"$classes", QVariantList{name, QStringLiteral("NSObject")}}};
}

// $objects of a well-formed one-job archive, with `jobRecord` as the job.
QVariantList oneJob(const QVariantMap& jobRecord) {
    // The positions are fixed and used as plain numbers throughout: 0 is the null object, 1 the
    // list, 2 the job, 3 the list's class, 4 the job's class and 5 the text. Index 6 is therefore
    // the first one out of range. Tests that need more objects append them, as inserting would
    // shift every reference.
    return {QStringLiteral("$null"),
            QVariantMap{{"NS.objects", QVariantList{uid(2)}}, {"$class", uid(3)}},
            jobRecord,
            classRecord("NSMutableArray"),
            classRecord("TranslateJob"),
            QStringLiteral("text")};
}

QVariantMap jobRecord(const QVariantMap& fields) {
    // A complete record by default: class at 4, status 2, text at 5. Entries in `fields` replace
    // the default of the same key or add a new one, so {"Status", "two"} spoils just the status
    // and {"Date", uid(5)} adds a date.
    QVariantMap record{{"$class", uid(4)}, {"Status", 2}, {"OriginalText", uid(5)}};
    for (auto it = fields.cbegin(); it != fields.cend(); ++it)
        record.insert(it.key(), it.value());
    return record;
}

// One text of `length` characters shared by `records` records, each record a different one.
QByteArray textInManyRecords(int length, int records) {
    QVariantList objects = oneJob(jobRecord({}));
    objects[5] = QString(length, QLatin1Char('x'));
    QVariantList references;
    // The new records start at index 6, so ten records take 6 to 15, and each refers to object 5
    // for its text. Object 1 is then replaced to list only these; the original record at 2 stays
    // in the archive without being listed.
    for (int index = 0; index < records; ++index) {
        objects.append(jobRecord({{"Status", index}}));
        references.append(uid(objects.size() - 1));
    }
    objects[1] = QVariantMap{{"NS.objects", references}, {"$class", uid(3)}};
    return archive(objects, {{"Memories", uid(1)}});
}

TEST_F(ArchiveTest, ATextSharedByRecordsIsDecodedOnceAndSharedByTheirJobs) {
    for (const int records : {10, 300}) {
        SCOPED_TRACE(records);
        QString error;
        const auto jobs = Archive::decodeJobs(textInManyRecords(100000, records), &error);
        ASSERT_TRUE(jobs) << error.toStdString();
        ASSERT_EQ(jobs->size(), size_t(records));
        EXPECT_EQ(jobs->back()->originalText().size(), 100000);
        // Compares addresses, not contents: all jobs must point into the same character buffer.
        // Separate copies for 300 records of 100000 two-byte characters would take about 60
        // megabytes instead of 200 kilobytes.
        for (const auto& job : *jobs)
            EXPECT_EQ(job->originalText().constData(), jobs->front()->originalText().constData());
    }
}

TEST_F(ArchiveTest, TwoHundredJobsWithTheSameLongTextAreReadBack) {
    QString text;
    while (text.size() < 8000)
        text += QStringLiteral("Se\u00f1or, the same long text saved again and again. ");
    text.truncate(8000);
    Archive& list = instance<Archive>();
    // Only the last add saves, so one write covers all 200 jobs. With 8000 characters of original
    // and as many of translation in each, they hold 3.2 million characters together, and the load
    // must not take such repetition for a damaged file.
    for (int index = 0; index < 200; ++index)
        list.addJob(textJob(text), index == 199);
    ASSERT_TRUE(list.waitUntilSaved());
    logged.clear();
    const Archive::Jobs& jobs = restart().jobs();
    EXPECT_EQ(logged, "");
    ASSERT_EQ(jobs.size(), 200u);
    for (const auto& job : jobs) {
        EXPECT_EQ(job->originalText(), text);
        EXPECT_EQ(job->translatedText(), text.toUpper());
    }
    EXPECT_TRUE(keptAside(documents.path(), "memories").isEmpty());
}

// Shows that the builders' unchanged output is accepted without a warning. The refusals in the
// next test can therefore be put down to the one part each case changes.
TEST_F(ArchiveTest, AWellFormedHandMadeArchiveLoads) {
    writeDocument("memories.plist", archive(oneJob(jobRecord({})), {{"Memories", uid(1)}}));
    const auto& jobs = instance<Archive>().jobs();
    ASSERT_EQ(jobs.size(), 1u);
    EXPECT_EQ(jobs[0]->originalText(), "text");
    EXPECT_EQ(logged, "");
}

TEST_F(ArchiveTest, AnUnreadableArchiveIsKeptAsideAndTheListStartsEmpty) {
    const QByteArray good = archive(oneJob(jobRecord({})), {{"Memories", uid(1)}});
    // Each variant replaces one object of a good archive: a list holding itself, a list of 100000
    // references to the null object, a class record without its name, one record listed twice, and
    // a reference to index 6 where the objects end at 5.
    QVariantList selfContaining = oneJob(jobRecord({}));
    selfContaining[1] = QVariantMap{{"NS.objects", QVariantList{uid(1)}}, {"$class", uid(3)}};
    QVariantList nullElements = oneJob(jobRecord({}));
    nullElements[1] = QVariantMap{{"NS.objects", QVariantList(100000, uid(0))}, {"$class", uid(3)}};
    QVariantList noClassName = oneJob(jobRecord({}));
    noClassName[4] = QVariantMap{{"$classes", QVariantList{}}};
    QVariantList listedTwice = oneJob(jobRecord({}));
    listedTwice[1] = QVariantMap{{"NS.objects", QVariantList{uid(2), uid(2)}}, {"$class", uid(3)}};
    QVariantList elementPastTheObjects = oneJob(jobRecord({}));
    elementPastTheObjects[1] =
        QVariantMap{{"NS.objects", QVariantList{uid(6)}}, {"$class", uid(3)}};
    struct Case {
        const char* name;
        QByteArray contents;
        const char* reason = nullptr; // part of the logged reason, where it matters
    };
    // The status 1 << 40 is 1099511627776 and would become 0 if cut to 32 bits, passing for a
    // valid value, so it has to be refused before narrowing. A class reference past the end is
    // expected to be reported as a wrong class, not as a bad index.
    const Case cases[] = {
        {"empty", QByteArray()},
        {"text", QByteArray("just some text")},
        {"truncated", good.left(good.size() / 2)},
        {"xml dictionary", QByteArray("<plist><dict><key>Memories</key><array/></dict></plist>")},
        {"other archiver", archive(oneJob(jobRecord({})), {{"Memories", uid(1)}}, "Other")},
        {"no list", archive(oneJob(jobRecord({})), {{"Something", uid(1)}})},
        {"null list", archive(oneJob(jobRecord({})), {{"Memories", uid(0)}})},
        {"reference out of range", archive(oneJob(jobRecord({})), {{"Memories", uid(99)}})},
        {"list is a text", archive(oneJob(jobRecord({})), {{"Memories", uid(5)}})},
        {"list contains itself", archive(selfContaining, {{"Memories", uid(1)}})},
        {"many null elements", archive(nullElements, {{"Memories", uid(1)}})},
        {"class without name", archive(noClassName, {{"Memories", uid(1)}})},
        {"record listed twice", archive(listedTwice, {{"Memories", uid(1)}})},
        {"nested too deep (xml)", deeplyNestedPlist()},
        {"status is a text",
         archive(oneJob(jobRecord({{"Status", "two"}})), {{"Memories", uid(1)}})},
        {"status too large",
         archive(oneJob(jobRecord({{"Status", qint64(1) << 40}})), {{"Memories", uid(1)}})},
        {"text is a list",
         archive(oneJob(jobRecord({{"OriginalText", uid(1)}})), {{"Memories", uid(1)}})},
        {"text out of range",
         archive(oneJob(jobRecord({{"OriginalText", uid(600)}})), {{"Memories", uid(1)}})},
        {"date is a text", archive(oneJob(jobRecord({{"Date", uid(5)}})), {{"Memories", uid(1)}})},
        // References one past the last of the six objects.
        {"list reference past the objects", archive(oneJob(jobRecord({})), {{"Memories", uid(6)}}),
         "\"Memories\" refers to object 6 of 6"},
        {"element past the objects", archive(elementPastTheObjects, {{"Memories", uid(1)}}),
         "\"Memories\" refers to object 6 of 6"},
        {"text past the objects",
         archive(oneJob(jobRecord({{"OriginalText", uid(6)}})), {{"Memories", uid(1)}}),
         "\"OriginalText\" refers to object 6 of 6"},
        {"date past the objects",
         archive(oneJob(jobRecord({{"Date", uid(6)}})), {{"Memories", uid(1)}}),
         "\"Date\" refers to object 6 of 6"},
        {"class past the objects",
         archive(oneJob(jobRecord({{"$class", uid(6)}})), {{"Memories", uid(1)}}),
         "an element of another class than TranslateJob"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        QDir(documents.path()).removeRecursively();
        QDir().mkpath(documents.path());
        writeDocument("memories.plist", c.contents);
        logged.clear();
        Archive& list = restart();
        EXPECT_TRUE(list.jobs().empty());
        // A refusal is logged as one line, however many things are wrong with the file.
        EXPECT_EQ(std::count(logged.begin(), logged.end(), '\n'), 1) << logged;
        EXPECT_EQ(logged.rfind("Warning: the archive memories.plist cannot be read", 0), 0u)
            << logged;
        if (c.reason) {
            EXPECT_NE(logged.find(c.reason), std::string::npos) << logged;
        }
        const QStringList aside =
            QDir(documents.path()).entryList({"memories-unreadable-*.plist"}, QDir::Files);
        ASSERT_EQ(aside.size(), 1);
        EXPECT_NE(logged.find(aside[0].toStdString()), std::string::npos);
        // The file must be kept byte for byte under its new name, and the next check shows that it
        // was moved and not copied. After a new list has been saved and loaded again, the kept
        // file must still be the same.
        EXPECT_EQ(readDocument(aside[0]), c.contents);
        EXPECT_FALSE(QFile::exists(Archive::persistPath()));
        list.addJob(textJob("new"), true);
        EXPECT_EQ(texts(restart().jobs()), QStringList{"new"});
        EXPECT_EQ(readDocument(aside[0]), c.contents);
    }
}

TEST_F(ArchiveTest, WhatIsNoRegularFileIsNeitherWaitedOnNorReadEndlessly) {
    const QByteArray path = QFile::encodeName(Archive::persistPath());
    struct Case {
        const char* name;
        std::function<bool()> make;
    };
    // Opening a fifo for reading would wait for a writer that never comes, /dev/zero would deliver
    // bytes without end, and a folder has no contents to read. The kind of file has to be found
    // out before reading, or the program would hang at its start.
    const Case cases[] = {
        {"fifo", [&] { return ::mkfifo(path.constData(), 0600) == 0; }},
        {"link to /dev/zero", [&] { return ::symlink("/dev/zero", path.constData()) == 0; }},
        {"folder", [&] { return ::mkdir(path.constData(), 0700) == 0; }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        QDir(documents.path()).removeRecursively();
        QDir().mkpath(documents.path());
        ASSERT_TRUE(c.make());
        logged.clear();
        Archive& list = restart();
        EXPECT_TRUE(list.jobs().empty());
        EXPECT_NE(logged.find("not a regular file"), std::string::npos) << logged;
        // The odd entry must also be out of the way of saving, so that a new list can be stored
        // under the same name.
        list.addJob(textJob("new"), true);
        EXPECT_EQ(texts(restart().jobs()), QStringList{"new"});
    }
}

TEST_F(ArchiveTest, SavesKilledMidwayLeaveNoTemporaryFilesAfterTheNextLoad) {
    // The first three are the name of a known document followed by six characters, the form of a
    // temporary file. "memories.plist.keep" has a suffix of four characters and "notes.Ab12Cd"
    // belongs to no known document, so both must stay.
    for (const char* name : {"memories.plist.Ab12Cd", "settings.plist.x1Y2z3",
                             "reminder.plist.QQQQQQ", "memories.plist.keep", "notes.Ab12Cd"})
        writeDocument(name, "partial");
    instance<Archive>();
    QStringList left = QDir(documents.path()).entryList(QDir::Files);
    // The lock file is not a left-over of a save and is taken out before comparing.
    left.removeAll("tralucent.lock");
    EXPECT_EQ(left, (QStringList{"memories.plist.keep", "notes.Ab12Cd"}));
}

TEST_F(ArchiveTest, HostileUidTextsNeverLeadOutOfTheMemoriesFolder) {
    // Files where a path built from the texts would point.
    QDir(documents.path()).mkpath("Memories");
    writeDocument("x", "keep");
    writeDocument("x.png", "keep");
    // Besides plain paths, the list has a complete id followed by a path, which a parser reading
    // only the front would accept, and an id whose last group has 11 digits instead of 12. From
    // inside Memories, "../x" would lead to the document x.
    const char* hostile[] = {"../../x",
                             "../x",
                             "/etc/passwd",
                             "..",
                             "",
                             "00112233-4455-6677-8899-AABBCCDDEEFF/../../x",
                             "00112233-4455-6677-8899-AABBCCDDEEF"};
    QVariantList objects = oneJob(jobRecord({}));
    QVariantList references;
    for (const char* text : hostile) {
        objects.append(QString::fromUtf8(text));
        // Each text is followed by the record naming it, so the first pair takes indices 6 and 7,
        // the next 8 and 9, and `references` collects only the records.
        const quint64 textIndex = objects.size() - 1;
        objects.append(jobRecord({{"UID", uid(textIndex)}}));
        references.append(uid(objects.size() - 1));
    }
    objects[1] = QVariantMap{{"NS.objects", references}, {"$class", uid(3)}};
    writeDocument("memories.plist", archive(objects, {{"Memories", uid(1)}}));
    Archive& list = instance<Archive>();
    // The records are not refused: each still gives a job with its text, only without an id and
    // thus without pictures.
    ASSERT_EQ(list.jobs().size(), std::size(hostile));
    for (const auto& job : list.jobs()) {
        EXPECT_FALSE(job->uid());
        EXPECT_EQ(job->image(), nullptr);
        EXPECT_EQ(job->thumbnail(), nullptr);
    }
    // Deleting is the dangerous step, as it removes files under names made from the id. Every job
    // goes through it, then the whole list is cleared as well.
    while (!list.jobs().empty())
        list.deleteJobAtIndex(0, true);
    list.clearAndPersist();
    EXPECT_EQ(readDocument("x"), "keep");
    EXPECT_EQ(readDocument("x.png"), "keep");
    EXPECT_EQ(logged, "");
}

// An archive whose records name the pictures of the given UUIDs, and those picture files.
QByteArray archiveNamingPictures(const QStringList& uuids) {
    QVariantList objects = oneJob(jobRecord({}));
    QVariantList references;
    // Every id adds its text and then a record pointing to the object just added: the first text
    // lands at 6 and its record at 7. An id given twice gets two texts and two records, so the
    // clash is in the value and not in a shared object.
    for (const QString& text : uuids) {
        objects.append(text);
        objects.append(jobRecord({{"UID", uid(objects.size() - 1)}}));
        references.append(uid(objects.size() - 1));
    }
    objects[1] = QVariantMap{{"NS.objects", references}, {"$class", uid(3)}};
    return archive(objects, {{"Memories", uid(1)}});
}

TEST_F(ArchiveTest, TwoRecordsWithOnePictureIdDoNotDeleteEachOthersPictures) {
    const QUuid id = QUuid::createUuid();
    QDir(documents.path()).mkpath("Memories");
    const QStringList names{TranslateJob::imageFileNameForUid(id),
                            TranslateJob::thumbnailFileNameForUid(id)};
    for (const QString& name : names)
        writeDocument("Memories/" + name, "picture");
    writeDocument("memories.plist", archiveNamingPictures({Uuid::toText(id), Uuid::toText(id)}));
    Archive& list = instance<Archive>();
    ASSERT_EQ(list.jobs().size(), 2u);
    EXPECT_EQ(list.jobs()[0]->uid(), id);
    // The first record keeps the id and the second loses it. If both kept it, deleting either job
    // would remove the files that the other still shows.
    EXPECT_FALSE(list.jobs()[1]->uid());
    EXPECT_EQ(std::count(logged.begin(), logged.end(), '\n'), 1) << logged;
    EXPECT_EQ(logged.rfind("Warning: archive record 2 names the pictures", 0), 0u) << logged;
    // The job without the id goes first and must leave both files alone; deleting the rightful
    // owner afterwards removes them.
    list.deleteJobAtIndex(1, true);
    QStringList remaining = pictureFiles(), expected = names;
    remaining.sort();
    expected.sort();
    EXPECT_EQ(remaining, expected);
    list.deleteJobAtIndex(0, true);
    EXPECT_TRUE(pictureFiles().isEmpty());
}

TEST_F(ArchiveTest, DeletingNeverFollowsALinkedMemoriesFolderOrPicture) {
    const QUuid id = QUuid::createUuid();
    QTemporaryDir elsewhere;
    QFile outside(elsewhere.filePath(TranslateJob::imageFileNameForUid(id)));
    ASSERT_TRUE(outside.open(QIODevice::WriteOnly));
    outside.write("someone else's");
    outside.close();
    struct Case {
        const char* name;
        // Returns nothing because ASSERT_TRUE can only be used in a function returning void. A
        // failure in it leaves the lambda, not the test itself.
        std::function<void()> prepare;
    };
    const Case cases[] = {
        {"Memories is a link",
         [&] { ASSERT_TRUE(QFile::link(elsewhere.path(), documentPath("Memories"))); }},
        {"a picture is a link",
         [&] {
             QDir(documents.path()).mkpath("Memories");
             ASSERT_TRUE(
                 QFile::link(outside.fileName(),
                             documentPath("Memories/" + TranslateJob::imageFileNameForUid(id))));
         }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        QDir(documents.path()).removeRecursively();
        QDir().mkpath(documents.path());
        c.prepare();
        writeDocument("memories.plist", archiveNamingPictures({Uuid::toText(id)}));
        Archive& list = restart();
        ASSERT_EQ(list.jobs().size(), 1u);
        list.deleteJobAtIndex(0, true);
        list.clearAndPersist();
        ASSERT_TRUE(list.waitUntilSaved());
        EXPECT_TRUE(QFile::exists(outside.fileName()));
        QFile kept(outside.fileName());
        ASSERT_TRUE(kept.open(QIODevice::ReadOnly));
        // Contents are compared as well as existence, since a file written or emptied through the
        // link would still exist.
        EXPECT_EQ(kept.readAll(), "someone else's");
    }
}

TEST_F(ArchiveTest, ALinkedMemoriesFolderGetsNoPicturesWrittenThroughIt) {
    QTemporaryDir elsewhere;
    ASSERT_TRUE(QFile::link(elsewhere.path(), documentPath("Memories")));
    Archive& list = instance<Archive>();
    QStringList reasons;
    QObject::connect(&list, &Archive::saveFailed,
                     [&reasons](const QString&, const QString& reason) { reasons << reason; });
    auto job = TranslateJob::create(photo(), "photo", {"es", "en"});
    list.addJob(job, true);
    EXPECT_FALSE(list.waitUntilSaved());
    ASSERT_EQ(reasons.size(), 1);
    EXPECT_TRUE(reasons[0].contains("symbolic link")) << reasons[0].toStdString();
    EXPECT_NE(logged.find("symbolic link"), std::string::npos) << logged;
    // Hidden files are listed too, so that a temporary file left in the linked folder would also
    // be noticed.
    EXPECT_EQ(QDir(elsewhere.path()).entryList(QDir::Files | QDir::Hidden), QStringList());
    EXPECT_FALSE(job->uid());
    EXPECT_NE(job->image(), nullptr) << "the photo stays in memory for the next save";
    const auto stored = Archive::readJobs(Archive::persistPath());
    ASSERT_TRUE(stored && stored->size() == 1u);
    // The archive file is still written with the job's text, but without an id, so it never names
    // pictures that were not stored.
    EXPECT_FALSE(stored->front()->uid());
}

TEST_F(ArchiveTest, PicturesNoSavedJobNamesAreRemovedAtStartWhenOlderThanTheArchive) {
    Archive& list = instance<Archive>();
    auto kept = TranslateJob::create(photo(), "kept", {"es", "en"});
    list.addJob(kept, true);
    ASSERT_TRUE(list.waitUntilSaved());
    ASSERT_TRUE(kept->uid());
    const QStringList named = pictureFiles();
    ASSERT_EQ(named.size(), 2);
    // Left by saves killed before their archive: some older than the archive, one newer (a save
    // may still name it), and the temporary files of killed writes.
    const QUuid oldId = QUuid::createUuid();
    const QUuid newId = QUuid::createUuid();
    const QString older[] = {TranslateJob::imageFileNameForUid(oldId),
                             TranslateJob::thumbnailFileNameForUid(oldId)};
    const QString newer = TranslateJob::imageFileNameForUid(newId);
    const QString temporary = TranslateJob::imageFileNameForUid(newId) + ".Ab12Cd";
    QTemporaryDir elsewhere;
    const QString outside = elsewhere.filePath("someone else's.png");
    for (const QString& name :
         {older[0], older[1], newer, temporary, QStringLiteral("notes.txt"), outside}) {
        // `outside` is a complete path and is used as it is; the other names are placed in
        // Memories.
        QFile file(name == outside ? name : documentPath("Memories/" + name));
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        file.write("picture");
    }
    const QString linked = TranslateJob::imageFileNameForUid(QUuid::createUuid());
    ASSERT_TRUE(QFile::link(outside, documentPath("Memories/" + linked)));
    // Ages are set relative to the archive's own time and a full minute away from it, so neither
    // the clock nor coarse file times can change which side a file falls on. "notes.txt" is made
    // old as well: its name has to save it, not its age.
    const QDateTime archiveTime = QFileInfo(Archive::persistPath()).lastModified();
    for (const QString& name : {older[0], older[1], temporary, QStringLiteral("notes.txt")}) {
        QFile file(documentPath("Memories/" + name));
        // setFileTime() needs an open file, and opening for writing alone would empty it.
        ASSERT_TRUE(file.open(QIODevice::ReadWrite));
        ASSERT_TRUE(file.setFileTime(archiveTime.addSecs(-60), QFileDevice::FileModificationTime));
    }
    {
        QFile file(documentPath("Memories/" + newer));
        ASSERT_TRUE(file.open(QIODevice::ReadWrite));
        ASSERT_TRUE(file.setFileTime(archiveTime.addSecs(60), QFileDevice::FileModificationTime));
    }
    logged.clear();
    const auto& jobs = restart().jobs();
    ASSERT_EQ(jobs.size(), 1u);
    QStringList expected = named;
    expected << newer << "notes.txt" << linked;
    expected.sort();
    // Of eight entries five stay: the two named pictures, the newer one, the note and the link.
    // The two older pictures and the temporary file go, which gives the count of 3 in the log.
    QStringList left = QDir(documentPath("Memories")).entryList(QDir::Files | QDir::System);
    left.sort();
    EXPECT_EQ(left.join(' ').toStdString(), expected.join(' ').toStdString());
    EXPECT_TRUE(QFile::exists(outside));
    EXPECT_NE(jobs[0]->image(), nullptr);
    EXPECT_NE(logged.find("removing 3 picture files"), std::string::npos) << logged;
}

// An archive refused at one start is kept aside; the starts after it must not take its
// pictures for left-overs, whatever made it unreadable.
TEST_F(ArchiveTest, PicturesOfAnArchiveKeptAsideAsUnreadableStayAtTheStartsAfter) {
    struct Case {
        const char* name;
        std::function<QByteArray(const QByteArray&)> refused;
    };
    const Case cases[] = {
        {"truncated", [](const QByteArray& saved) { return saved.left(saved.size() / 2); }},
        {"status out of range",
         [](const QByteArray&) {
             return archive(oneJob(jobRecord({{"Status", qint64(1) << 40}})),
                            {{"Memories", uid(1)}});
         }},
        {"no property list", [](const QByteArray&) { return QByteArray("just some text"); }},
        {"empty", [](const QByteArray&) { return QByteArray(); }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        QDir(documents.path()).removeRecursively();
        QDir().mkpath(documents.path());
        Archive& list = restart();
        for (const char* text : {"one", "two"})
            list.addJob(TranslateJob::create(photo(), text, {"es", "en"}), true);
        ASSERT_TRUE(list.waitUntilSaved());
        const QStringList pictures = pictureFiles();
        ASSERT_EQ(pictures.size(), 4);
        const QString temporary = pictures[0] + ".Ab12Cd";
        writeDocument("Memories/" + temporary, "half a picture");
        // Older than any archive written from now on.
        for (const QString& name : pictureFiles()) {
            // Everything in the folder, temporary file included, becomes a minute old. By age
            // alone all of it could be removed once a new archive is saved that names none of it.
            QFile file(documentPath("Memories/" + name));
            ASSERT_TRUE(file.open(QIODevice::ReadWrite));
            ASSERT_TRUE(file.setFileTime(QDateTime::currentDateTimeUtc().addSecs(-60),
                                         QFileDevice::FileModificationTime));
        }
        writeDocument("memories.plist", c.refused(readDocument("memories.plist")));
        logged.clear();
        EXPECT_TRUE(restart().jobs().empty());
        ASSERT_EQ(keptAside(documents.path(), "memories").size(), 1);
        // The start before this one has put the refused archive aside. Saving a new list now makes
        // an archive that is younger than the pictures and does not name them, the very state in
        // which they would look like left-overs.
        restart().addJob(textJob("new"), true);
        ASSERT_TRUE(instance<Archive>().waitUntilSaved());
        for (int start = 0; start < 2; ++start)
            EXPECT_EQ(texts(restart().jobs()), QStringList{"new"});
        // The temporary file would be in this list too, so equality shows both that the four
        // pictures stayed and that it went.
        EXPECT_EQ(pictureFiles(), pictures) << "the kept-aside archive's pictures all stay";
        // Only the temporary file of a killed write went.
        const std::size_t removal = logged.find("removing");
        // Together the two checks allow one removal message at most over all these starts, and it
        // must speak of a single file.
        EXPECT_EQ(logged.find("removing 1 picture files"), removal) << logged;
        EXPECT_EQ(logged.find("removing", removal + 1), std::string::npos) << logged;
    }
    // With the kept-aside file gone, what no archive names goes as before.
    for (const QString& name : keptAside(documents.path(), "memories"))
        ASSERT_TRUE(QFile::remove(documentPath(name)));
    logged.clear();
    restart();
    EXPECT_TRUE(pictureFiles().isEmpty());
    EXPECT_NE(logged.find("removing 4 picture files"), std::string::npos) << logged;
}

TEST_F(ArchiveTest, PlistlibReadsOurArchiveWithEveryValue) {
    Archive& list = instance<Archive>();
    auto photoJob = TranslateJob::create(photo(), QStringLiteral("caf\u00e9"), {"es", "en"});
    photoJob->setStatus(TranslateJobStatusTranslated);
    photoJob->setTranslatedText("coffee");
    photoJob->setDate(QDateTime(QDate(2010, 7, 1), QTime(12, 0, 0, 500), QTimeZone::utc()));
    auto pending = TranslateJob::create(QStringLiteral("\u4f60\u597d"), {"es", "en"});
    pending->setStatus(TranslateJobStatusPending);
    pending->setDate(QDateTime(QDate(1999, 12, 31), QTime(23, 0), QTimeZone::utc()));
    list.addJob(photoJob, false);
    list.addJob(pending, true);
    ASSERT_TRUE(list.waitUntilSaved());

    // Run as inline code, the script's path is the second entry of sys.argv. Dropping the first
    // makes the list look as if the script had been started directly, with "read" or "write" and
    // the path as its arguments.
    const QByteArray output =
        runPython(QStringLiteral("import runpy, sys; sys.argv = sys.argv[1:]; "
                                 "runpy.run_path(sys.argv[0], run_name='__main__')"),
                  {ARCHIVE_PEER_SCRIPT, "read", Archive::persistPath()});
    const QJsonArray jobs = QJsonDocument::fromJson(output).array();
    ASSERT_EQ(jobs.size(), 2) << output.toStdString();
    const QJsonObject first = jobs[0].toObject();
    // Compares the order of the keys as well. The job without a photo has no UID key at all, while
    // TranslatedText is present even when its value is null.
    EXPECT_EQ(first["keys"].toVariant().toStringList(),
              (QStringList{"UID", "Status", "Date", "SourceLanguageId", "TargetLanguageId",
                           "OriginalText", "TranslatedText"}));
    EXPECT_EQ(first["uid"].toString(), Uuid::toText(*photoJob->uid()));
    EXPECT_EQ(first["status"].toInt(), 2);
    // Times are seconds from the start of 2001 in UTC. To 1 July 2010 there are 3468 days, or
    // 299635200 seconds; noon adds 43200 and the 500 milliseconds add 0.5.
    EXPECT_DOUBLE_EQ(first["time"].toDouble(), 299678400.5);
    EXPECT_EQ(first["source"].toString(), "es");
    EXPECT_EQ(first["target"].toString(), "en");
    EXPECT_EQ(first["original"].toString(), QStringLiteral("caf\u00e9"));
    EXPECT_EQ(first["translated"].toString(), "coffee");
    const QJsonObject second = jobs[1].toObject();
    EXPECT_EQ(second["keys"].toVariant().toStringList(),
              (QStringList{"Status", "Date", "SourceLanguageId", "TargetLanguageId", "OriginalText",
                           "TranslatedText"}));
    EXPECT_TRUE(second["uid"].isNull());
    EXPECT_EQ(second["status"].toInt(), 1);
    // Earlier than the reference, so negative: the 366 days of 2000 and one hour make 31622400 +
    // 3600 seconds.
    EXPECT_DOUBLE_EQ(second["time"].toDouble(), -31626000.0);
    EXPECT_EQ(second["original"].toString(), QStringLiteral("\u4f60\u597d"));
    EXPECT_TRUE(second["translated"].isNull());
}

TEST_F(ArchiveTest, AnArchiveLaidOutByPlistlibLoadsWithEveryField) {
    runPython(QStringLiteral("import runpy, sys; sys.argv = sys.argv[1:]; "
                             "runpy.run_path(sys.argv[0], run_name='__main__')"),
              {ARCHIVE_PEER_SCRIPT, "write", Archive::persistPath()});
    const auto& jobs = instance<Archive>().jobs();
    ASSERT_EQ(jobs.size(), 3u) << logged;
    const QDateTime reference(QDate(2001, 1, 1), QTime(0, 0), QTimeZone::utc());
    struct Expected {
        const char* uid;
        int status;
        double time;
        const char* source;
        const char* target;
        QString original;
        const char* translated;
    };
    const Expected expected[] = {
        {"00112233-4455-6677-8899-AABBCCDDEEFF", 2, 300000000.25, "en", "fr", "Good morning",
         "Bonjour"},
        {nullptr, 1, 320000000.5, "es", "en", QStringLiteral("Buenos d\u00edas, se\u00f1or"),
         nullptr},
        {nullptr, 2, 330000000.0, "zh-TW", "en", QStringLiteral("\u4f60\u597d"), "Hello"},
    };
    for (size_t i = 0; i < 3; ++i) {
        const Expected& e = expected[i];
        SCOPED_TRACE(i);
        EXPECT_EQ(jobs[i]->uid() ? Uuid::toText(*jobs[i]->uid()) : QString(),
                  QString::fromUtf8(e.uid));
        EXPECT_EQ(jobs[i]->status(), e.status);
        // The fractions .25 and .5 are exact in binary, so multiplying by 1000 gives whole
        // milliseconds and the cast loses nothing: 300000000.25 becomes 300000000250.
        EXPECT_EQ(jobs[i]->date(), reference.addMSecs(qint64(e.time * 1000)));
        EXPECT_EQ(jobs[i]->sourceLanguageId(), e.source);
        EXPECT_EQ(jobs[i]->targetLanguageId(), e.target);
        EXPECT_EQ(jobs[i]->originalText(), e.original);
        // Checked separately because QString treats a null and an empty text as equal, so the next
        // comparison alone would not tell them apart.
        EXPECT_EQ(jobs[i]->translatedText().isNull(), e.translated == nullptr);
        EXPECT_EQ(jobs[i]->translatedText(), QString::fromUtf8(e.translated));
    }
    EXPECT_EQ(jobs[0]->image(), nullptr); // the pictures never came along
    EXPECT_EQ(logged, "");
}

// Other tools write the XML form in UTF-16 or declare it Latin-1; such an archive is read, not
// kept aside.
TEST_F(ArchiveTest, AnXmlArchiveInUtf16OrLatin1Loads) {
    // The accented letters exist in Latin-1 but have other bytes there than in UTF-8, so ignoring
    // the declared encoding would garble the text or fail to read it.
    const QString text = QStringLiteral("Buenos d\u00edas, se\u00f1or");
    instance<Archive>().addJob(textJob(text), true);
    ASSERT_TRUE(instance<Archive>().waitUntilSaved());
    QString error;
    // The XML is made from an archive the program itself has saved, so only the form and the
    // encoding differ from a file known to load.
    const PropertyList::Node saved = PropertyList::parse(readDocument("memories.plist"), &error);
    ASSERT_TRUE(saved) << error.toStdString();
    const QString xml =
        QString::fromUtf8(PropertyList::serialize(saved.get(), PropertyList::Format::Xml));
    ASSERT_TRUE(xml.startsWith("<?xml version=\"1.0\" encoding=\"UTF-8\"?>")) << xml.toStdString();
    const auto declaring = [&xml](const char* encoding) {
        // Works on a copy, as replace() changes the string in place and `xml` is needed for both
        // encodings.
        return QString(xml).replace("encoding=\"UTF-8\"",
                                    QStringLiteral("encoding=\"%1\"").arg(encoding));
    };
    const auto utf16 = [](const QString& text) {
        // The two bytes are the little-endian byte order mark. The code units follow as they lie
        // in memory, two bytes each, which agrees with the mark on a little-endian machine.
        QByteArray bytes("\xFF\xFE", 2);
        bytes.append(reinterpret_cast<const char*>(text.utf16()), text.size() * 2);
        return bytes;
    };
    const struct {
        const char* name;
        QByteArray contents;
    } cases[] = {
        {"UTF-16", utf16(declaring("UTF-16"))},
        {"ISO-8859-1", declaring("ISO-8859-1").toLatin1()},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        writeDocument("memories.plist", c.contents);
        logged.clear();
        const auto& jobs = restart().jobs();
        ASSERT_EQ(jobs.size(), 1u) << logged;
        EXPECT_EQ(jobs[0]->originalText(), text);
        EXPECT_EQ(jobs[0]->translatedText(), text.toUpper());
        EXPECT_TRUE(keptAside(documents.path(), "memories").isEmpty());
        EXPECT_EQ(logged, "");
    }
}

// ---- killed while saving

// The generation of an archive written by the child below: every job says "g:i" for the same g.
int generationOf(const Archive::Jobs& jobs) {
    // An empty list counts as generation 0, the state before the first save. Otherwise generation
    // g has g % 4 + 1 text jobs and a photo job at the end: 6 gives "6:0", "6:1", "6:2" and the
    // photo, four in all. The changing count and the number in each text reveal a file mixed from
    // two saves.
    if (jobs.empty())
        return 0;
    const int generation = jobs[0]->originalText().section(':', 0, 0).toInt();
    EXPECT_EQ(jobs.size(), size_t(generation % 4 + 2));
    for (size_t i = 0; i + 1 < jobs.size(); ++i)
        EXPECT_EQ(jobs[i]->originalText(), QStringLiteral("%1:%2").arg(generation).arg(i));
    EXPECT_TRUE(jobs.back()->uid());
    return generation;
}

TEST_F(ArchiveTest, KilledWhileSavingTheArchiveIsOldOrNew) {
    testApplication();
    // The link is resolved to the real path of this test program, which is then started again as
    // its own child.
    const QString self = QFileInfo(QStringLiteral("/proc/self/exe")).canonicalFilePath();
    int known = 0;
    for (int round = 0; round < 50; ++round) {
        SCOPED_TRACE(round);
        QProcess child;
        QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
        // The first variable lets the child test run instead of skipping itself; the second makes
        // the child save into this test's documents folder, where the result is read after the
        // kill.
        environment.insert("TRALUCENT_CRASH_CHILD", "1");
        environment.insert("TRALUCENT_DOCUMENTS", documents.path());
        child.setProcessEnvironment(environment);
        child.start(self, {"--gtest_filter=CrashChild.SavesInALoop"});
        ASSERT_TRUE(child.waitForStarted(10000));
        // Taken now: the child is not reaped before waitForFinished, so the id stays its own.
        const pid_t pid = static_cast<pid_t>(child.processId());
        ASSERT_GT(pid, 0);
        QByteArray output;
        // The child prints "ready" once it has loaded the archive, so the kill falls into its
        // saving loop and not into its start. Ten seconds without new output end the loop, and the
        // check below then fails.
        while (!output.contains("ready\n") && child.waitForReadyRead(10000))
            output += child.readAllStandardOutput();
        ASSERT_TRUE(output.contains("ready\n")) << output.toStdString();
        // A random 1 to 39 milliseconds, so that over the fifty rounds the kill lands at different
        // points of a save.
        QThread::msleep(QRandomGenerator::global()->bounded(1, 40));
        ::kill(pid, SIGKILL);
        ASSERT_TRUE(child.waitForFinished(10000));
        output += child.readAllStandardOutput();
        // Death by a signal counts as a crash. A normal exit would mean that the child stopped by
        // itself and no save was interrupted.
        EXPECT_EQ(child.exitStatus(), QProcess::CrashExit) << output.toStdString();
        // Starts from the previous round's result, because the child may be killed before it
        // reports its first save.
        int lastSaved = known;
        for (const QByteArray& line : output.split('\n')) {
            if (line.startsWith("saved "))
                lastSaved = line.mid(6).toInt();
        }
        QString error;
        const auto jobs = Archive::readJobs(Archive::persistPath(), &error);
        ASSERT_TRUE(jobs) << error.toStdString();
        const int generation = generationOf(*jobs);
        // A reported generation must be on disk. The next one may have been put in place just
        // before the kill without being reported, so after "saved 12" both 12 and 13 are right,
        // but nothing older or newer.
        EXPECT_GE(generation, lastSaved) << output.toStdString();
        EXPECT_LE(generation, lastSaved + 1) << output.toStdString();
        known = generation;
    }
    EXPECT_GT(known, 0);
}

TEST(CrashChild, SavesInALoop) {
    if (qEnvironmentVariableIsEmpty("TRALUCENT_CRASH_CHILD"))
        GTEST_SKIP() << "only as the child of KilledWhileSavingTheArchiveIsOldOrNew";
    Archive& list = instance<Archive>();
    // Continues from the generation found on disk, so the numbers keep rising from round to round
    // and the parent can compare them.
    int generation = generationOf(list.jobs());
    std::printf("ready\n");
    // Standard output is a pipe here and would be buffered; without the flush the parent would
    // wait in vain for the line.
    std::fflush(stdout);
    // Has no end of its own: the parent stops it with SIGKILL.
    for (;;) {
        ++generation;
        Archive::Jobs jobs;
        for (int i = 0; i < generation % 4 + 1; ++i)
            jobs.push_back(
                TranslateJob::create(QStringLiteral("%1:%2").arg(generation).arg(i), {"es", "en"}));
        // The photo makes each save write picture files besides the archive, and its small size
        // keeps a save short, so that several fit before the kill.
        jobs.push_back(TranslateJob::create(photo(8, 8), "photo", {"es", "en"}));
        list.setJobs(jobs);
        list.persist();
        // The generation is reported only after this wait, since persist() returns before the file
        // is written and the parent takes a reported number as stored.
        list.waitUntilSaved();
        std::printf("saved %d\n", generation);
        std::fflush(stdout);
    }
}

} // namespace
