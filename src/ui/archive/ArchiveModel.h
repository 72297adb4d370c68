#pragma once

#include <QAbstractListModel>
#include <QImage>
#include <QStringList>

#include <deque>
#include <memory>
#include <optional>
#include <vector>

class Archive;
class TranslateJob;

// The archive's jobs as rows, oldest first, or one banner row (which cannot be chosen) when the
// archive is empty. The model keeps its own list of the jobs and follows the archive's signals.
// A row deleted here stays as a blank gap until closeGaps(), so that it can slide out. Each row
// offers its text, its date and time and, when asked, its thumbnail: only rows being painted
// ask, and the jobs asked longest ago let their pictures go again. A filter shows only the jobs
// whose original or translated text holds every word of it, whatever the case and accents.
class ArchiveModel : public QAbstractListModel {
    Q_OBJECT
public:
    enum Role {
        // The date and time, "medium" styles; empty without a date.
        TimeRole = Qt::UserRole + 1,
        // The upright thumbnail; null for a job without a photo.
        PictureRole,
        // The banner of an empty archive; a blank gap has neither this nor a job.
        BannerRole,
        // True for a job saved without its translation, still waiting for it.
        PendingRole,
    };
    // Jobs whose thumbnails stay loaded at most (a few screens of rows).
    static constexpr std::size_t maxThumbnailsKept = 24;

    explicit ArchiveModel(Archive& archive, QObject* parent = nullptr);

    int rowCount(const QModelIndex& parent = {}) const override;
    QVariant data(const QModelIndex& index, int role) const override;
    Qt::ItemFlags flags(const QModelIndex& index) const override;

    // The row's job; none for the banner and for a gap.
    std::shared_ptr<TranslateJob> jobAt(int row) const;
    bool hasJobs() const;
    // Deletes the row's job from the archive (saved at once); its row stays as a gap.
    void deleteRow(int row);
    // Removes the gaps; an archive left empty shows its banner again.
    void closeGaps();

    // Jobs whose thumbnails were asked for since the model was made.
    int thumbnailRequests() const { return m_thumbnailRequests; }

    // Shows only the jobs that match `text` (all jobs for a blank text).
    void setFilter(const QString& text);
    bool isFiltering() const { return !m_words.isEmpty(); }
    // The jobs shown now (gaps and the banner not counted).
    int matchCount() const;
    // A text as the filter compares it: case folded, accents and other marks gone.
    static QString foldForSearch(const QString& text);

private:
    struct Entry {
        std::shared_ptr<TranslateJob> job;
        // What the filter compares; made when first needed.
        mutable std::optional<QString> key;
    };
    static QString shownText(const TranslateJob& job);
    static const QString& keyOf(const Entry& entry);
    bool matches(const Entry& entry) const;
    int rowOfJob(const TranslateJob* job) const;
    // Where the archive's job at that index goes among the rows shown.
    int rowForArchiveIndex(int index) const;
    void insertRow(int index);
    QImage pictureOf(const std::shared_ptr<TranslateJob>& job) const;
    void added(int index);
    void removed(int index);
    void changed(int index);
    void reset();
    void fillRows();
    bool showsBanner() const;
    void showBannerIfEmpty();

    Archive& m_archive;
    // The archive's jobs, in its order, with what the filter compares.
    std::vector<Entry> m_all;
    // The rows: the jobs that match, and the gaps of rows sliding out.
    std::vector<std::shared_ptr<TranslateJob>> m_jobs;
    QStringList m_words;
    bool m_banner;
    // The archive index of the job this model is deleting itself.
    int m_deleting = -1;
    struct Kept {
        std::weak_ptr<TranslateJob> job;
        QImage picture;
    };
    // Jobs whose thumbnails were loaded for rows, oldest first.
    mutable std::deque<Kept> m_thumbnails;
    mutable int m_thumbnailRequests = 0;
};
