/*
 * Keeps a translation's texts, languages and state together with its photo, which moves from
 * memory to two files named after a uid. `takePicturesToWrite` gives the job its uid and hands out
 * what is to be written, `PicturesToWrite::write` writes it without touching the job, and
 * `picturesWritten` must then tell the job how that ended. A set `m_uid` therefore means that the
 * files exist or are on their way, and until success is reported `m_temporaryImage` keeps the
 * photo. File deletions go through `removePictureFiles`, which takes plain names inside the
 * Memories folder.
 */
#include "model/TranslateJob.h"

#include "image/Image.h"
#include "image/Thumbnail.h"
#include "model/TranslateJobKeys.h"
#include "platform/AtomicFile.h"
#include "platform/Log.h"
#include "platform/Paths.h"
#include "platform/Uuid.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QRegularExpression>

#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

// Written once under a new name, but through a temporary file all the same so that a crash
// never leaves half a picture behind.
bool writePicture(const QString& path, const Image& picture, QString* error) {
    const QByteArray png = Image(picture.upright()).pngData();
    if (png.isEmpty()) {
        if (error)
            *error = QStringLiteral("the picture cannot be encoded as PNG");
        return false;
    }
    return AtomicFile::write(path, png, error);
}

// Through a descriptor of the folder opened without following links, so that neither a linked
// Memories folder nor a linked picture leads the deletion elsewhere.
void removePictureFiles(const QString& memories, const QStringList& names) {
    const QByteArray folder = QFile::encodeName(memories);
    const int directory =
        ::open(folder.constData(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
    if (directory < 0)
        return;
    for (const QString& name : names) {
        const QByteArray file = QFile::encodeName(name);
        struct stat status {};
        // The entry itself is examined, not what it points to, so links and folders are passed
        // over, as are names that do not exist.
        if (::fstatat(directory, file.constData(), &status, AT_SYMLINK_NOFOLLOW) == 0 &&
            S_ISREG(status.st_mode))
            ::unlinkat(directory, file.constData(), 0);
    }
    ::close(directory);
}

// The Memories folder when it is a real folder; a link is refused, for writing as for deleting.
bool isRealFolder(const QString& folder, QString* why) {
    struct stat status {};
    // `lstat` describes a link itself; `stat` would describe its target and let a linked folder
    // pass.
    if (::lstat(QFile::encodeName(folder).constData(), &status) != 0) {
        *why = QString::fromLocal8Bit(std::strerror(errno));
        return false;
    }
    if (S_ISLNK(status.st_mode)) {
        *why = QStringLiteral("the folder %1 is a symbolic link; pictures are neither written "
                              "nor deleted through it")
                   .arg(folder);
        return false;
    }
    if (!S_ISDIR(status.st_mode)) {
        *why = QStringLiteral("%1 is no folder").arg(folder);
        return false;
    }
    return true;
}

} // namespace

std::shared_ptr<TranslateJob> TranslateJob::create(const QString& originalText,
                                                   const LanguagePair& languages) {
    std::shared_ptr<TranslateJob> job(new TranslateJob());
    job->m_status = TranslateJobStatusNew;
    job->m_date = QDateTime::currentDateTimeUtc();
    job->m_sourceLanguageId = languages.source;
    job->m_targetLanguageId = languages.target;
    job->m_originalText = originalText;
    return job;
}

// The picture stays in memory only; the job gets no uid until `takePicturesToWrite`.
std::shared_ptr<TranslateJob> TranslateJob::create(std::shared_ptr<Image> image,
                                                   const QString& recognizedText,
                                                   const LanguagePair& languages) {
    std::shared_ptr<TranslateJob> job = create(recognizedText, languages);
    job->m_temporaryImage = std::move(image);
    return job;
}

// A record carries the uid but no pictures: `image` and `thumbnail` load the files when first
// asked.
std::shared_ptr<TranslateJob> TranslateJob::fromRecord(Record record) {
    std::shared_ptr<TranslateJob> job(new TranslateJob());
    job->m_uid = record.uid;
    job->m_status = record.status;
    job->m_date = std::move(record.date);
    job->m_sourceLanguageId = std::move(record.sourceLanguageId);
    job->m_targetLanguageId = std::move(record.targetLanguageId);
    job->m_originalText = std::move(record.originalText);
    job->m_translatedText = std::move(record.translatedText);
    return job;
}

// Without the flag the files outlive the job, as they must when a saved record still names them.
TranslateJob::~TranslateJob() {
    if (m_clearPersistentDataAtDealloc)
        clearPersistentData();
}

// The uid may already be set while its pictures are still being written, so a saver has to write
// the pictures before an archive that holds this record.
TranslateJobRecord TranslateJob::record() const {
    TranslateJobRecord record;
    record.uid = m_uid;
    record.status = m_status;
    record.date = m_date;
    record.sourceLanguageId = m_sourceLanguageId;
    record.targetLanguageId = m_targetLanguageId;
    record.originalText = m_originalText;
    record.translatedText = m_translatedText;
    return record;
}

std::shared_ptr<Image> TranslateJob::image() {
    // The picture in memory comes first because the files of `m_uid` may not be complete yet while
    // it is held.
    if (m_temporaryImage)
        return m_temporaryImage;
    if (m_persistentImage)
        return m_persistentImage;
    // A failed load leaves the pointer null, so the next call tries the file again.
    if (m_uid)
        m_persistentImage = Image::fromFile(imagePersistPathForUid(*m_uid));
    return m_persistentImage;
}

std::shared_ptr<Image> TranslateJob::thumbnail() {
    if (m_thumbnail)
        return m_thumbnail;
    // Made from the photo in memory while there is one, since the thumbnail's file may not exist
    // yet.
    if (m_temporaryImage)
        m_thumbnail = makeJobThumbnail(*m_temporaryImage, thumbnailSize);
    else if (m_uid)
        m_thumbnail = Image::fromFile(thumbnailPersistPathForUid(*m_uid));
    return m_thumbnail;
}

std::optional<TranslateJob::PicturesToWrite> TranslateJob::takePicturesToWrite() {
    // Nothing to hand out without a new photo, or when a uid shows that it was handed out before;
    // setting `m_uid` below thus keeps a second call from writing the same photo twice.
    if (!m_temporaryImage || m_uid)
        return std::nullopt;
    PicturesToWrite pictures;
    pictures.uid = Uuid::create();
    pictures.imagePath = imagePersistPathForUid(pictures.uid);
    pictures.thumbnailPath = thumbnailPersistPathForUid(pictures.uid);
    pictures.image = m_temporaryImage;
    pictures.thumbnail = thumbnail();
    m_uid = pictures.uid;
    return pictures;
}

// `mkpath` makes only the parents, and the folder itself is made by `mkdir`, whose result is
// ignored because it also fails when the folder exists. `isRealFolder` then decides, whichever way
// the folder came about.
bool TranslateJob::makePersistDirectory(const QString& folder, QString* error) {
    // Made when the first pictures are written; a failure shows in the check below.
    QDir().mkpath(QFileInfo(folder).path());
    ::mkdir(QFile::encodeName(folder).constData(), 0777);
    QString why;
    if (!isRealFolder(folder, &why)) {
        Log::print("Warning: %s\n", qPrintable(why));
        if (error)
            *error = why;
        return false;
    }
    return true;
}

// Works only on its own members, so it can run on a writer's thread while the job is in use.
bool TranslateJob::PicturesToWrite::write(QString* error) const {
    const QString folder = QFileInfo(imagePath).path();
    if (!makePersistDirectory(folder, error))
        return false;
    if (!writePicture(imagePath, *image, error))
        return false;
    // Both pictures or neither: when the thumbnail fails, the photo just written is removed again.
    // A null thumbnail is skipped and does not count as a failure.
    if (thumbnail && !writePicture(thumbnailPath, *thumbnail, error)) {
        removePictureFiles(folder, {QFileInfo(imagePath).fileName()});
        return false;
    }
    return true;
}

void TranslateJob::picturesWritten(const QUuid& uid, bool written) {
    // An empty `m_uid` also differs from `uid`, which is how a job cleared in the meantime is
    // recognised. After a failed write there is nothing to remove.
    if (m_uid != uid) {
        // Cleared while they were being written: they go now.
        if (written)
            removePictureFilesForUid(uid);
        return;
    }
    if (written) {
        // From here on `image` loads the photo from its file.
        m_temporaryImage.reset();
    } else {
        // The photo is still in memory, so without a uid the next `takePicturesToWrite` offers it
        // again under a new one.
        m_uid.reset();
    }
}

// Drops only what can be had again from the files or the photo in memory. `m_temporaryImage`
// stays, as it may be the only copy.
void TranslateJob::releaseTransientData() {
    m_thumbnail.reset();
    m_persistentImage.reset();
}

void TranslateJob::clearPersistentData() {
    if (!m_uid)
        return;
    removePictureFilesForUid(*m_uid);
    m_thumbnail.reset();
    // Resetting the uid also makes a write still under way end in the mismatch branch of
    // `picturesWritten`, which deletes its files.
    m_uid.reset();
}

// Unlike `clearPersistentData`, leaves the files on disk and only cuts the job's tie to them.
void TranslateJob::forgetPictures() {
    m_thumbnail.reset();
    m_persistentImage.reset();
    m_uid.reset();
}

void TranslateJob::removePictureFilesForUid(const QUuid& uid) {
    removePictureFiles(persistDirectory(),
                       {imageFileNameForUid(uid), thumbnailFileNameForUid(uid)});
}

void TranslateJob::removeUnnamedPictureFiles(const QSet<QUuid>& named, const timespec& olderThan,
                                             Leftovers leftovers) {
    // Matches the names built by `imageFileNameForUid` and `thumbnailFileNameForUid`: for a uid U,
    // "U.U.png" and "U_t.U_t.png", where \1 and \2 demand that both halves agree. An extra ending
    // of a dot and six letters or digits marks a temporary file.
    static const QRegularExpression picture(QStringLiteral(
        "^([0-9A-F]{8}-[0-9A-F]{4}-[0-9A-F]{4}-[0-9A-F]{4}-[0-9A-F]{12})(_t|)\\.\\1\\2\\.png"
        "(\\.[A-Za-z0-9]{6})?$"));
    const QString folder = persistDirectory();
    // A Memories folder that is missing or a link ends the sweep here.
    const int directory = ::open(QFile::encodeName(folder).constData(),
                                 O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
    if (directory < 0)
        return;
    // Strictly older, by seconds and then nanoseconds: against a limit of 100 s and 9 ns, a file
    // of 100 s and 5 ns is older, while one of exactly 100 s and 9 ns is kept.
    const auto olderThanArchive = [&olderThan](const struct stat& status) {
        return status.st_mtim.tv_sec < olderThan.tv_sec ||
               (status.st_mtim.tv_sec == olderThan.tv_sec &&
                status.st_mtim.tv_nsec < olderThan.tv_nsec);
    };
    QStringList doomed;
    for (const QString& name : QDir(folder).entryList(QDir::Files | QDir::Hidden | QDir::System)) {
        const QRegularExpressionMatch match = picture.match(name);
        if (!match.hasMatch())
            continue;
        struct stat status {};
        if (::fstatat(directory, QFile::encodeName(name).constData(), &status,
                      AT_SYMLINK_NOFOLLOW) != 0 ||
            !S_ISREG(status.st_mode))
            continue;
        const bool temporary = match.capturedLength(3) > 0;
        const std::optional<QUuid> uid = Uuid::fromText(match.captured(1));
        // Temporary files go whatever their age and whatever `leftovers` says, so this must not
        // run while pictures are being written. Finished pictures go only with `Leftovers::All`,
        // when no uid in `named` matches and they are older than the limit, which spares newer
        // pictures that the archive does not name yet.
        if (temporary || (leftovers == Leftovers::All && (!uid || !named.contains(*uid)) &&
                          olderThanArchive(status)))
            doomed.append(name);
    }
    ::close(directory);
    if (!doomed.isEmpty())
        Log::print("Warning: removing %lld picture files that no saved job names\n",
                   static_cast<long long>(doomed.size()));
    // Opens the folder anew and checks each name again before deleting it.
    removePictureFiles(folder, doomed);
}

QString TranslateJob::persistDirectory() {
    return QDir(Paths::documentsDirectory()).filePath(QStringLiteral("Memories"));
}

// Keep this form and the thumbnail's in step with the pattern in `removeUnnamedPictureFiles`, or
// leftovers will no longer be recognised.
QString TranslateJob::imageFileNameForUid(const QUuid& uid) {
    const QString text = Uuid::toText(uid);
    return text + QLatin1Char('.') + text + QStringLiteral(".png");
}

QString TranslateJob::thumbnailFileNameForUid(const QUuid& uid) {
    const QString text = Uuid::toText(uid) + QStringLiteral("_t");
    return text + QLatin1Char('.') + text + QStringLiteral(".png");
}

QString TranslateJob::imagePersistPathForUid(const QUuid& uid) {
    return QDir(persistDirectory()).filePath(imageFileNameForUid(uid));
}

QString TranslateJob::thumbnailPersistPathForUid(const QUuid& uid) {
    return QDir(persistDirectory()).filePath(thumbnailFileNameForUid(uid));
}
