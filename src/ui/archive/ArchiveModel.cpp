#include "ui/archive/ArchiveModel.h"

#include "image/Image.h"
#include "model/Archive.h"
#include "model/TranslateJob.h"
#include "storage/DateFormat.h"

namespace {

const QString bannerText =
    QStringLiteral("No saved translations yet. Translations you save appear here.");

} // namespace

ArchiveModel::ArchiveModel(Archive& archive, QObject* parent)
    : QAbstractListModel(parent), m_archive(archive), m_jobs(archive.jobs()),
      m_banner(m_jobs.empty()) {
    connect(&m_archive, &Archive::jobAdded, this, &ArchiveModel::added);
    connect(&m_archive, &Archive::jobRemoved, this, &ArchiveModel::removed);
    connect(&m_archive, &Archive::jobsCleared, this, &ArchiveModel::reset);
}

bool ArchiveModel::hasJobs() const {
    return std::any_of(m_jobs.begin(), m_jobs.end(), [](const auto& job) { return bool(job); });
}

bool ArchiveModel::showsBanner() const {
    return m_banner;
}

void ArchiveModel::showBannerIfEmpty() {
    if (!m_jobs.empty() || m_banner)
        return;
    beginInsertRows({}, 0, 0);
    m_banner = true;
    endInsertRows();
}

int ArchiveModel::rowCount(const QModelIndex& parent) const {
    if (parent.isValid())
        return 0;
    return showsBanner() ? 1 : int(m_jobs.size());
}

std::shared_ptr<TranslateJob> ArchiveModel::jobAt(int row) const {
    return row >= 0 && row < int(m_jobs.size()) ? m_jobs[std::size_t(row)] : nullptr;
}

Qt::ItemFlags ArchiveModel::flags(const QModelIndex& index) const {
    if (!jobAt(index.row()))
        return Qt::NoItemFlags;
    return Qt::ItemIsEnabled | Qt::ItemIsSelectable | Qt::ItemNeverHasChildren;
}

QString ArchiveModel::shownText(const TranslateJob& job) {
    if (!job.translatedText().isEmpty())
        return job.translatedText();
    if (!job.originalText().isEmpty())
        return job.originalText();
    return QStringLiteral("(no text)");
}

QImage ArchiveModel::pictureOf(const std::shared_ptr<TranslateJob>& job) const {
    const auto known = std::find_if(m_thumbnails.begin(), m_thumbnails.end(),
                                    [&](const Kept& kept) { return kept.job.lock() == job; });
    Kept kept;
    if (known != m_thumbnails.end()) {
        kept = *known;
        m_thumbnails.erase(known);
    } else {
        ++m_thumbnailRequests;
        const std::shared_ptr<Image> thumbnail = job->thumbnail();
        kept = {job, thumbnail ? thumbnail->upright() : QImage()};
    }
    m_thumbnails.push_back(kept);
    while (m_thumbnails.size() > maxThumbnailsKept) {
        if (const auto oldest = m_thumbnails.front().job.lock())
            oldest->releaseTransientData();
        m_thumbnails.pop_front();
    }
    return kept.picture;
}

QVariant ArchiveModel::data(const QModelIndex& index, int role) const {
    if (!index.isValid() || index.row() >= rowCount())
        return {};
    if (showsBanner()) {
        switch (role) {
        case Qt::DisplayRole:
        case Qt::AccessibleTextRole:
            return bannerText;
        case BannerRole:
            return true;
        default:
            return {};
        }
    }
    const std::shared_ptr<TranslateJob> job = jobAt(index.row());
    if (!job)
        return {};
    switch (role) {
    case Qt::DisplayRole:
    case Qt::AccessibleDescriptionRole:
        return shownText(*job);
    case TimeRole:
        return job->date().isValid() ? DateFormat::mediumDateTime(job->date()) : QString();
    case Qt::AccessibleTextRole: {
        const QString time = data(index, TimeRole).toString();
        return time.isEmpty() ? shownText(*job) : time + QStringLiteral(", ") + shownText(*job);
    }
    case PictureRole:
        return pictureOf(job);
    default:
        return {};
    }
}

int ArchiveModel::rowOfArchiveIndex(int index) const {
    int seen = -1;
    for (int row = 0; row < int(m_jobs.size()); ++row) {
        if (m_jobs[std::size_t(row)] && ++seen == index)
            return row;
    }
    return int(m_jobs.size());
}

void ArchiveModel::added(int index) {
    const auto& jobs = m_archive.jobs();
    if (index < 0 || index >= int(jobs.size()))
        return reset();
    if (showsBanner()) {
        beginRemoveRows({}, 0, 0);
        m_banner = false;
        endRemoveRows();
    }
    const int row = index >= int(jobs.size()) - 1 ? int(m_jobs.size()) : rowOfArchiveIndex(index);
    beginInsertRows({}, row, row);
    m_jobs.insert(m_jobs.begin() + row, jobs[std::size_t(index)]);
    endInsertRows();
}

void ArchiveModel::removed(int index) {
    const int row = rowOfArchiveIndex(index);
    if (row >= int(m_jobs.size()))
        return reset();
    if (index == m_deleting) {
        // Deleted from here: the row stays blank while it slides out.
        m_jobs[std::size_t(row)].reset();
        emit dataChanged(this->index(row), this->index(row));
        return;
    }
    beginRemoveRows({}, row, row);
    m_jobs.erase(m_jobs.begin() + row);
    endRemoveRows();
    showBannerIfEmpty();
}

void ArchiveModel::reset() {
    beginResetModel();
    m_jobs = m_archive.jobs();
    m_banner = m_jobs.empty();
    endResetModel();
}

void ArchiveModel::deleteRow(int row) {
    const std::shared_ptr<TranslateJob> job = jobAt(row);
    if (!job)
        return;
    const auto& jobs = m_archive.jobs();
    const auto found = std::find(jobs.begin(), jobs.end(), job);
    if (found == jobs.end())
        return;
    m_deleting = int(found - jobs.begin());
    m_archive.deleteJobAtIndex(std::uint32_t(m_deleting), true);
    m_deleting = -1;
}

void ArchiveModel::closeGaps() {
    for (int row = int(m_jobs.size()) - 1; row >= 0; --row) {
        if (m_jobs[std::size_t(row)])
            continue;
        beginRemoveRows({}, row, row);
        m_jobs.erase(m_jobs.begin() + row);
        endRemoveRows();
    }
    showBannerIfEmpty();
}
