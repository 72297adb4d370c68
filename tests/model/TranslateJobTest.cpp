/*
 * Follows a TranslateJob from creation through its archive record and back, and a photo job's
 * pictures from memory to files and to their removal. Saving pictures takes three steps: the job
 * hands out what is to be written, write() makes the files, and picturesWritten() reports the
 * result to the job. From then on the job has a uid, the file names are built from it, and the
 * pictures are read from disk and cached. The tests check this through the uid, the files in the
 * Memories folder and the identity of the image objects.
 */
#include "model/TranslateJob.h"

#include "ModelTestSupport.h"
#include "image/Image.h"
#include "image/Thumbnail.h"
#include "platform/Uuid.h"

#include <QDir>
#include <QImage>

namespace {

// Red with a single blue corner pixel, by which a picture read back can be recognised. The
// orientation is only attached; the pixels are not turned, so width and height are those before
// turning.
std::shared_ptr<Image> photo(int width = 640, int height = 480,
                             ImageOrientation orientation = ImageOrientation::Up) {
    QImage pixels(width, height, QImage::Format_RGB32);
    pixels.fill(QColor(200, 40, 40));
    pixels.setPixelColor(0, 0, QColor(0, 0, 255));
    return std::make_shared<Image>(pixels, orientation);
}

// Writes a photo job's pictures here and now, as a save does on its writer's thread.
void commitPictures(TranslateJob& job) {
    // Nothing is handed out for a text job, or when the pictures are already written, so calling
    // this again is harmless.
    if (const auto pictures = job.takePicturesToWrite())
        job.picturesWritten(pictures->uid, pictures->write());
}

class TranslateJobTest : public DocumentsTest {
protected:
    QStringList pictureFiles() const {
        // Gives an empty list when the folder doesn't exist yet. Sorting by name lets the tests
        // compare whole lists.
        return QDir(documentPath("Memories")).entryList(QDir::Files, QDir::Name);
    }
    // The job as it reads back from an archive of its own.
    static std::shared_ptr<TranslateJob> roundTrip(const TranslateJob& job) {
        KeyedArchiver archiver;
        // Held in a local because the archiver is given its address.
        const TranslateJobRecord record = job.record();
        archiver.encodeArray("Memories", {&record});
        auto coder = KeyedUnarchiver::open(archiver.finishEncoding());
        std::shared_ptr<TranslateJob> back;
        // EXPECT and not ASSERT, because ASSERT can't be used in a function that returns a value.
        // If decoding fails, the result stays null.
        EXPECT_TRUE(
            coder->decodeArrayOfObjects("Memories", "TranslateJob", [&](KeyedUnarchiver& c) {
                back = TranslateJob::fromRecord(TranslateJobRecord::decode(c));
            }));
        EXPECT_FALSE(coder->failed()) << coder->error().toStdString();
        return back;
    }
};

TEST_F(TranslateJobTest, ATextJobCopiesThePairAndArchivesWithoutUid) {
    const QDateTime before = QDateTime::currentDateTimeUtc();
    LanguagePair languages{"es", "en"};
    auto job = TranslateJob::create(QStringLiteral("Hola"), languages);
    languages.source = "fr"; // later changes do not reach the job
    EXPECT_EQ(job->sourceLanguageId(), "es");
    EXPECT_EQ(job->targetLanguageId(), "en");
    EXPECT_EQ(job->status(), TranslateJobStatusNew);
    EXPECT_GE(job->date(), before.addMSecs(-1));
    EXPECT_LE(job->date(), QDateTime::currentDateTimeUtc());
    EXPECT_TRUE(job->translatedText().isNull());
    EXPECT_FALSE(job->uid());

    job->setStatus(TranslateJobStatusTranslated);
    job->setTranslatedText("Hello");
    auto back = roundTrip(*job);
    ASSERT_TRUE(back);
    EXPECT_FALSE(back->uid());
    EXPECT_EQ(back->status(), TranslateJobStatusTranslated);
    // Compared as milliseconds, so only the instant matters and not the time zone it is expressed
    // in.
    EXPECT_EQ(back->date().toMSecsSinceEpoch(), job->date().toMSecsSinceEpoch());
    EXPECT_EQ(back->originalText(), "Hola");
    EXPECT_EQ(back->translatedText(), "Hello");
    EXPECT_EQ(back->image(), nullptr);
    EXPECT_EQ(back->thumbnail(), nullptr);
    commitPictures(*back);
    EXPECT_FALSE(back->uid());
    EXPECT_TRUE(pictureFiles().isEmpty());
}

TEST_F(TranslateJobTest, TranslatedWithoutTextReadsBackSo) {
    auto job = TranslateJob::create(QStringLiteral("Hola"), {"es", "en"});
    job->setStatus(TranslateJobStatusTranslated);
    auto back = roundTrip(*job);
    EXPECT_EQ(back->status(), TranslateJobStatusTranslated);
    // The status doesn't depend on the text: a translated job may have none, and null must not
    // turn into an empty text.
    EXPECT_TRUE(back->translatedText().isNull());
}

TEST_F(TranslateJobTest, TextsKeepEverythingButNulCharacters) {
    // Null and empty have to stay different. The third text includes a character that takes two
    // UTF-16 units. The last is given its length, 6 + 1 + 5 = 12, because the NUL would otherwise
    // end it; it reads back as the 11 characters "beforeafter".
    const QString texts[] = {QString(), QStringLiteral(""),
                             QStringLiteral("\u00e9\u4e2d\U0001F600"),
                             QString::fromUtf16(u"before\0after", 12)};
    for (const QString& text : texts) {
        auto job = TranslateJob::create(QStringLiteral("x"), {"es", "en"});
        job->setTranslatedText(text);
        const QString back = roundTrip(*job)->translatedText();
        EXPECT_EQ(back.isNull(), text.isNull());
        EXPECT_EQ(back, QString(text).remove(QChar(0)));
    }
}

TEST_F(TranslateJobTest, APhotoJobThroughItsThreePictureStates) {
    const auto picture = photo();
    auto job = TranslateJob::create(picture, QStringLiteral("Texto"), {"es", "en"});
    // 1. In memory.
    EXPECT_EQ(job->image(), picture);
    ASSERT_TRUE(job->thumbnail());
    // The longer side becomes 64: 640 x 480 is divided by 10.
    EXPECT_EQ(job->thumbnail()->size(), QSize(64, 48));
    EXPECT_FALSE(job->uid());
    EXPECT_TRUE(pictureFiles().isEmpty());
    // Before the pictures are written there is no file to read the photo from again, so letting go
    // of caches must not drop it.
    job->releaseTransientData();
    EXPECT_EQ(job->image(), picture); // the photo in memory stays

    // 2. On disk.
    commitPictures(*job);
    ASSERT_TRUE(job->uid());
    const QString text = Uuid::toText(*job->uid());
    EXPECT_EQ(pictureFiles(),
              (QStringList{text + "." + text + ".png", text + "_t." + text + "_t.png"}));
    EXPECT_EQ(TranslateJob::imagePersistPathForUid(*job->uid()),
              documentPath("Memories/" + text + "." + text + ".png"));
    const auto loaded = job->image();
    ASSERT_TRUE(loaded);
    // Once the files exist the job no longer holds the photo it was created with. It reads a new
    // object, and the PNG keeps the blue pixel exactly.
    EXPECT_NE(loaded, picture);
    EXPECT_EQ(loaded->size(), QSize(640, 480));
    EXPECT_EQ(loaded->pixels().pixelColor(0, 0), QColor(0, 0, 255));
    EXPECT_EQ(job->image(), loaded); // cached

    const QUuid uid = *job->uid();
    commitPictures(*job); // nothing more to commit
    EXPECT_EQ(*job->uid(), uid);
    EXPECT_EQ(pictureFiles().size(), 2);

    // The thumbnail is read again after the caches were let go.
    job->releaseTransientData();
    // With the cache empty and the file gone there is no thumbnail. The failure is not remembered,
    // so a file put back under the same name is found at the next call.
    QFile::remove(TranslateJob::thumbnailPersistPathForUid(uid));
    EXPECT_EQ(job->thumbnail(), nullptr);
    ASSERT_TRUE(photo(64, 48)->pixels().save(TranslateJob::thumbnailPersistPathForUid(uid)));
    ASSERT_TRUE(job->thumbnail()); // tried again
    EXPECT_EQ(job->thumbnail()->size(), QSize(64, 48));

    // 3. Cleared.
    const auto cachedPhoto = job->image();
    job->clearPersistentData();
    EXPECT_FALSE(job->uid());
    EXPECT_TRUE(pictureFiles().isEmpty());
    EXPECT_EQ(job->image(), cachedPhoto);
    EXPECT_EQ(job->thumbnail(), nullptr);
    job->releaseTransientData();
    EXPECT_EQ(job->image(), nullptr);
}

TEST_F(TranslateJobTest, ATurnedPhotoIsStoredUpright) {
    auto job = TranslateJob::create(photo(40, 30, ImageOrientation::Right), "x", {"es", "en"});
    commitPictures(*job);
    job->releaseTransientData();
    // The turn is worked into the stored pixels: 40 x 30 becomes 30 x 40, and the orientation read
    // back is Up.
    EXPECT_EQ(job->image()->size(), QSize(30, 40));
    EXPECT_EQ(job->image()->orientation(), ImageOrientation::Up);
}

TEST_F(TranslateJobTest, PicturesGoWithTheJobOnlyWhenAsked) {
    for (const bool clear : {false, true}) {
        auto job = TranslateJob::create(photo(), "x", {"es", "en"});
        commitPictures(*job);
        // Copied because the job is gone when the file names are checked.
        const QUuid uid = *job->uid();
        job->setClearPersistentDataAtDealloc(clear);
        // This was the only owner, so the job is destroyed here, and its destructor deletes the
        // files if the flag is set.
        job.reset();
        EXPECT_EQ(QFile::exists(TranslateJob::imagePersistPathForUid(uid)), !clear);
        EXPECT_EQ(QFile::exists(TranslateJob::thumbnailPersistPathForUid(uid)), !clear);
    }
}

TEST_F(TranslateJobTest, ThumbnailGeometry) {
    struct Case {
        int width, height;
        QSize expected;
    };
    // The longer side is reduced to 64 and smaller pictures are not enlarged, so 40 x 30 stays.
    // 1000 x 10 would give a height of 0.64, which has to become 1 and not 0.
    const Case cases[] = {{640, 480, {64, 48}}, {480, 640, {48, 64}}, {40, 30, {40, 30}},
                          {64, 64, {64, 64}},   {1000, 10, {64, 1}},  {65, 65, {64, 64}}};
    for (const Case& c : cases) {
        const auto thumbnail = makeJobThumbnail(*photo(c.width, c.height), 64);
        EXPECT_EQ(thumbnail->size(), c.expected) << c.width << "x" << c.height;
        EXPECT_EQ(thumbnail->orientation(), ImageOrientation::Up);
    }
    // Measured after turning: the photo stands 480 x 640 when upright, hence 48 x 64.
    EXPECT_EQ(makeJobThumbnail(*photo(640, 480, ImageOrientation::Left), 64)->size(),
              QSize(48, 64));
}

} // namespace
