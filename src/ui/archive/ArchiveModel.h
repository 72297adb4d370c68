#pragma once

#include <QAbstractListModel>
#include <QImage>

#include <deque>
#include <memory>
#include <vector>

class Archive;
class TranslateJob;

// The archive's jobs as rows, oldest first, or one banner row (which cannot be chosen) when the
// archive is empty. The model keeps its own list of the jobs and follows the archive's signals.
// A row deleted here stays as a blank gap until closeGaps(), so that it can slide out. Each row
// offers its text, its date and time and, when asked, its thumbnail: only rows being painted
// ask, and the jobs asked longest ago let their pictures go again.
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

private:
    static QString shownText(const TranslateJob& job);
    int rowOfArchiveIndex(int index) const;
    QImage pictureOf(const std::shared_ptr<TranslateJob>& job) const;
    void added(int index);
    void removed(int index);
    void reset();
    bool showsBanner() const;
    void showBannerIfEmpty();

    Archive& m_archive;
    std::vector<std::shared_ptr<TranslateJob>> m_jobs;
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
