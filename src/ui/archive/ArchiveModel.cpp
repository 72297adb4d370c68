#include "ui/archive/ArchiveModel.h"

#include "image/Image.h"
#include "model/Archive.h"
#include "model/TranslateJob.h"
#include "storage/DateFormat.h"

#include <QHash>
#include <QRegularExpression>

#include <algorithm>

namespace {

const QString bannerText =
    QStringLiteral("No saved translations yet. Translations you save appear here.");

} // namespace

ArchiveModel::ArchiveModel(Archive& archive, QObject* parent)
    : QAbstractListModel(parent), m_archive(archive), m_banner(archive.jobs().empty()) {
    m_all.reserve(archive.jobs().size());
    for (const auto& job : archive.jobs())
        m_all.push_back({job, {}});
    fillRows();
    connect(&m_archive, &Archive::jobAdded, this, &ArchiveModel::added);
    connect(&m_archive, &Archive::jobRemoved, this, &ArchiveModel::removed);
    connect(&m_archive, &Archive::jobChanged, this, &ArchiveModel::changed);
    connect(&m_archive, &Archive::jobsCleared, this, &ArchiveModel::reset);
}

QString ArchiveModel::foldForSearch(const QString& text) {
    // Letter by letter, each letter's folding made once: a search of many jobs folds them all.
    static QHash<char16_t, QString> folded;
    const auto foldLetter = [](char16_t letter) -> const QString& {
        auto known = folded.constFind(letter);
        if (known != folded.constEnd())
            return *known;
        // Decomposed, a letter's accents are marks of their own and can be left out.
        QString plain;
        for (const QChar c : QString(QChar(letter)).normalized(QString::NormalizationForm_KD)) {
            const QChar::Category category = c.category();
            if (category != QChar::Mark_NonSpacing && category != QChar::Mark_SpacingCombining &&
                category != QChar::Mark_Enclosing)
                plain.append(c);
        }
        return *folded.insert(letter, plain.toCaseFolded());
    };
    QString result;
    result.reserve(text.size());
    for (const QChar c : text) {
        const char16_t letter = c.unicode();
        if (letter < 0x80)
            result.append(letter >= 'A' && letter <= 'Z' ? QChar(letter + ('a' - 'A')) : c);
        else if (c.isSurrogate())
            result.append(c);
        else
            result.append(foldLetter(letter));
    }
    return result;
}

const QString& ArchiveModel::keyOf(const Entry& entry) {
    // Folded at the first search, not when the list opens.
    if (!entry.key) {
        // A line break between the texts keeps a word from running across them.
        const TranslateJob& job = *entry.job;
        entry.key = foldForSearch(job.originalText() + QLatin1Char('\n') + job.translatedText());
    }
    return *entry.key;
}

bool ArchiveModel::matches(const Entry& entry) const {
    return std::all_of(m_words.begin(), m_words.end(),
                       [&](const QString& word) { return keyOf(entry).contains(word); });
}

void ArchiveModel::fillRows() {
    m_jobs.clear();
    for (const Entry& entry : m_all)
        if (matches(entry))
            m_jobs.push_back(entry.job);
}

void ArchiveModel::setFilter(const QString& text) {
    static const QRegularExpression spaces(QStringLiteral("\\s+"));
    const QStringList words = foldForSearch(text).split(spaces, Qt::SkipEmptyParts);
    if (words == m_words)
        return;
    beginResetModel();
    m_words = words;
    fillRows();
    m_banner = m_all.empty();
    endResetModel();
}

int ArchiveModel::matchCount() const {
    if (showsBanner())
        return 0;
    return int(
        std::count_if(m_jobs.begin(), m_jobs.end(), [](const auto& job) { return bool(job); }));
}

bool ArchiveModel::hasJobs() const {
    return !m_all.empty();
}

bool ArchiveModel::showsBanner() const {
    return m_banner;
}

void ArchiveModel::showBannerIfEmpty() {
    if (!m_all.empty() || !m_jobs.empty() || m_banner)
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
    const bool pending = job->status() == TranslateJobStatusPending;
    switch (role) {
    case Qt::DisplayRole:
        return shownText(*job);
    case Qt::AccessibleDescriptionRole:
        return pending ? QStringLiteral("Waiting for translation") : shownText(*job);
    case PendingRole:
        return pending;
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

int ArchiveModel::rowOfJob(const TranslateJob* job) const {
    const auto found = std::find_if(m_jobs.begin(), m_jobs.end(),
                                    [job](const auto& shown) { return shown.get() == job; });
    return found == m_jobs.end() ? -1 : int(found - m_jobs.begin());
}

int ArchiveModel::rowForArchiveIndex(int index) const {
    // Rows keep the archive's order: the job goes before the first row of a later job.
    std::size_t position = 0;
    for (int row = 0; row < int(m_jobs.size()); ++row) {
        const auto& job = m_jobs[std::size_t(row)];
        if (!job)
            continue;
        while (position < m_all.size() && m_all[position].job != job)
            ++position;
        if (position > std::size_t(index))
            return row;
    }
    return int(m_jobs.size());
}

void ArchiveModel::insertRow(int index) {
    const int row = rowForArchiveIndex(index);
    beginInsertRows({}, row, row);
    m_jobs.insert(m_jobs.begin() + row, m_all[std::size_t(index)].job);
    endInsertRows();
}

void ArchiveModel::added(int index) {
    const auto& jobs = m_archive.jobs();
    if (index < 0 || index >= int(jobs.size()) || index > int(m_all.size()))
        return reset();
    if (showsBanner()) {
        beginRemoveRows({}, 0, 0);
        m_banner = false;
        endRemoveRows();
    }
    const auto& job = jobs[std::size_t(index)];
    m_all.insert(m_all.begin() + index, {job, {}});
    if (matches(m_all[std::size_t(index)]))
        insertRow(index);
}

void ArchiveModel::removed(int index) {
    if (index < 0 || index >= int(m_all.size()))
        return reset();
    const std::shared_ptr<TranslateJob> job = m_all[std::size_t(index)].job;
    m_all.erase(m_all.begin() + index);
    const int row = rowOfJob(job.get());
    if (row >= 0 && index == m_deleting) {
        // Deleted from here: the row stays blank while it slides out.
        m_jobs[std::size_t(row)].reset();
        emit dataChanged(this->index(row), this->index(row));
        return;
    }
    if (row >= 0) {
        beginRemoveRows({}, row, row);
        m_jobs.erase(m_jobs.begin() + row);
        endRemoveRows();
    }
    showBannerIfEmpty();
}

void ArchiveModel::changed(int index) {
    if (index < 0 || index >= int(m_all.size()))
        return reset();
    Entry& entry = m_all[std::size_t(index)];
    entry.key.reset();
    const int row = rowOfJob(entry.job.get());
    const bool match = matches(entry);
    if (row >= 0 && match) {
        emit dataChanged(this->index(row), this->index(row));
    } else if (row >= 0) {
        beginRemoveRows({}, row, row);
        m_jobs.erase(m_jobs.begin() + row);
        endRemoveRows();
    } else if (match) {
        insertRow(index);
    }
}

void ArchiveModel::reset() {
    beginResetModel();
    m_all.clear();
    for (const auto& job : m_archive.jobs())
        m_all.push_back({job, {}});
    fillRows();
    m_banner = m_all.empty();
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
