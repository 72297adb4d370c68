#pragma once

#include "model/LanguagePair.h"
#include "model/TranslateJobRecord.h"

#include <QDateTime>
#include <QSet>
#include <QString>
#include <QUuid>

#include <cstdint>
#include <ctime>
#include <memory>
#include <optional>

class Image;

enum TranslateJobStatus : std::int32_t {
    TranslateJobStatusNew = 0,        // set at creation; replaced before the job is archived
    TranslateJobStatusPending = 1,    // saved without a translation, to be translated later
    TranslateJobStatusTranslated = 2, // holds a translation
};

// One entry of the archive: a text, its translation, the language pair, the moment it was saved
// and, for a photo, the photo and its thumbnail. The photo stays in memory until the archive is
// saved, then lives in two PNG files in Documents/Memories named after the job's UUID and is
// loaded from them only when asked. Main thread only.
class TranslateJob {
public:
    // A job with the text, status New, the current time and the language pair it is made with.
    static std::shared_ptr<TranslateJob> create(const QString& originalText,
                                                const LanguagePair& languages);
    // The same with a photo, kept in memory until a save has written its pictures.
    static std::shared_ptr<TranslateJob> create(std::shared_ptr<Image> image,
                                                const QString& recognizedText,
                                                const LanguagePair& languages);
    using Record = TranslateJobRecord;
    // A job of a record's fields. No picture is loaded.
    static std::shared_ptr<TranslateJob> fromRecord(Record record);

    ~TranslateJob();
    TranslateJob(const TranslateJob&) = delete;
    TranslateJob& operator=(const TranslateJob&) = delete;

    // What the archive keeps of the job, copied.
    TranslateJobRecord record() const;

    const std::optional<QUuid>& uid() const { return m_uid; }
    std::int32_t status() const { return m_status; }
    void setStatus(std::int32_t status) { m_status = status; }
    const QDateTime& date() const { return m_date; }
    void setDate(const QDateTime& date) { m_date = date; }
    const QString& sourceLanguageId() const { return m_sourceLanguageId; }
    void setSourceLanguageId(const QString& id) { m_sourceLanguageId = id; }
    const QString& targetLanguageId() const { return m_targetLanguageId; }
    void setTargetLanguageId(const QString& id) { m_targetLanguageId = id; }
    const QString& originalText() const { return m_originalText; }
    void setOriginalText(const QString& text) { m_originalText = text; }
    const QString& translatedText() const { return m_translatedText; } // null: none
    void setTranslatedText(const QString& text) { m_translatedText = text; }
    bool clearPersistentDataAtDealloc() const { return m_clearPersistentDataAtDealloc; }
    void setClearPersistentDataAtDealloc(bool clear) { m_clearPersistentDataAtDealloc = clear; }

    // The photo: the one in memory, else the cached one, else loaded from its file.
    std::shared_ptr<Image> image();
    // The thumbnail: cached, else made from the photo in memory, else loaded from its file.
    std::shared_ptr<Image> thumbnail();
    // A photo's two picture files as a save writes them, on whichever thread it runs.
    struct PicturesToWrite {
        QUuid uid;
        QString imagePath;
        QString thumbnailPath;
        std::shared_ptr<const Image> image;
        std::shared_ptr<const Image> thumbnail;
        // Both files or neither. False, with `error`, when they cannot be written.
        bool write(QString* error = nullptr) const;
    };
    // For a job with a photo in memory and no UUID yet: gives it its UUID now (the archive, written
    // after the pictures, names it) and says what to write. The photo stays in memory until
    // `picturesWritten`. None when there is nothing new to write.
    std::optional<PicturesToWrite> takePicturesToWrite();
    // How the write of those pictures ended. Written: the photo in memory is let go (it is read
    // from its file when asked). Not written: the UUID is forgotten and the photo stays in memory
    // for the next save to try again. Pictures cleared meanwhile are removed again.
    void picturesWritten(const QUuid& uid, bool written);
    // Lets go of the cached pictures (they can be loaded again).
    void releaseTransientData();
    // Deletes the picture files and forgets the UUID. Only regular files inside the real
    // Memories folder are deleted: a Memories that is a symbolic link is not followed.
    void clearPersistentData();
    // Forgets the UUID without deleting the files (they belong to another job).
    void forgetPictures();

    // Documents/Memories, made when pictures are first written into it.
    static QString persistDirectory();
    // Makes the pictures' folder `folder` (persistDirectory()) when it is missing; false, with
    // `error`, when it is a symbolic link or no folder: pictures are never written through one.
    static bool makePersistDirectory(const QString& folder, QString* error);
    static QString imagePersistPathForUid(const QUuid& uid);
    static QString thumbnailPersistPathForUid(const QUuid& uid);
    // The bare file names: the UUID text twice ("_t" added for the thumbnail), then ".png".
    static QString imageFileNameForUid(const QUuid& uid);
    static QString thumbnailFileNameForUid(const QUuid& uid);
    // Deletes the two picture files of that UUID, as `clearPersistentData` does.
    static void removePictureFilesForUid(const QUuid& uid);
    // Picture files that no job names: those of `named` stay, as do files newer than
    // `olderThan`, which a save still to come may name. Left-over temporary files of picture
    // writes go whatever their age; with `Leftovers::Temporary` only they go. Only while holding
    // the folder's lock.
    enum class Leftovers { Temporary, All };
    static void removeUnnamedPictureFiles(const QSet<QUuid>& named, const timespec& olderThan,
                                          Leftovers leftovers = Leftovers::All);

    // The thumbnail edge length.
    static constexpr int thumbnailSize = 64;

private:
    TranslateJob() = default;

    std::optional<QUuid> m_uid;
    std::shared_ptr<Image> m_thumbnail;
    std::shared_ptr<Image> m_temporaryImage;
    std::shared_ptr<Image> m_persistentImage;
    std::int32_t m_status = TranslateJobStatusNew;
    QDateTime m_date;
    QString m_sourceLanguageId;
    QString m_targetLanguageId;
    QString m_originalText;
    QString m_translatedText;
    bool m_clearPersistentDataAtDealloc = false;
};
