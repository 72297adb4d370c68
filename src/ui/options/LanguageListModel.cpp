/*
 * Serves the catalogue languages as list rows, computing every role on demand from the settings
 * and, when set, the service's pairs. Nothing is cached per row, so a change of pair, of mode or
 * of the service's listing needs only a repaint signal. One flag decides whether the rows stand
 * for sources or targets, and with it which id counts as chosen and which notes apply.
 */
#include "ui/options/LanguageListModel.h"

#include "model/Settings.h"
#include "translation/ServicePairs.h"
#include "ui/ScreenSupport.h"
#include "ui/kit/RowDelegate.h"

#include <QPixmap>

LanguageListModel::LanguageListModel(Settings& settings, QObject* parent)
    : QAbstractListModel(parent), m_settings(settings) {
    connect(&m_settings, &Settings::languagePairChanged, this, &LanguageListModel::refresh);
}

void LanguageListModel::setIsSourceLanguage(bool isSourceLanguage) {
    m_isSourceLanguage = isSourceLanguage;
    refresh();
}

// Null is allowed and switches the notes off. The old object is disconnected first, so that its
// later listings no longer refresh these rows. The model keeps a bare pointer, so the pairs must
// outlive it or be replaced here.
void LanguageListModel::setServicePairs(const ServicePairs* pairs) {
    if (m_servicePairs)
        disconnect(m_servicePairs, nullptr, this, nullptr);
    m_servicePairs = pairs;
    if (pairs)
        connect(pairs, &ServicePairs::listed, this, &LanguageListModel::refresh);
    refresh();
}

namespace {

// Falls back to the id itself, so that a note never ends in an empty name.
QString nameOf(Settings& settings, const QString& languageId) {
    const QString name = settings.languageDisplayNameFromId(languageId);
    return name.isEmpty() ? languageId : name;
}

} // namespace

bool LanguageListModel::isUntranslatableSource(const QString& languageId) const {
    return m_isSourceLanguage && m_servicePairs && !m_servicePairs->translatesFrom(languageId);
}

// The source check comes first because it applies only while sources are listed; the reach of a
// row is asked only for targets. The source itself gets no note among the targets. A target
// reached through a third language reads "via " and that language's name.
QString LanguageListModel::noteFor(const QString& languageId) const {
    if (isUntranslatableSource(languageId))
        return QStringLiteral("no translation");
    const QString source = m_settings.sourceLanguageId();
    if (m_isSourceLanguage || !m_servicePairs || languageId == source)
        return {};
    switch (m_servicePairs->reach(source, languageId)) {
    case ServicePairs::Reach::Unreachable:
        return QStringLiteral("no translation");
    case ServicePairs::Reach::Through:
        return QStringLiteral("via ") +
               nameOf(m_settings, m_servicePairs->intermediateLanguage(source, languageId));
    default:
        return {};
    }
}

// Takes the same decisions as noteFor() in full sentences for a screen reader, so a new case
// belongs in both.
QString LanguageListModel::descriptionFor(const QString& languageId) const {
    if (isUntranslatableSource(languageId))
        return QStringLiteral("Cannot be translated into any language by this translation service");
    const QString source = m_settings.sourceLanguageId();
    if (m_isSourceLanguage || !m_servicePairs || languageId == source)
        return {};
    const QString sourceName = nameOf(m_settings, source);
    switch (m_servicePairs->reach(source, languageId)) {
    case ServicePairs::Reach::Unreachable:
        return QStringLiteral("Cannot be translated from %1 by this translation service")
            .arg(sourceName);
    case ServicePairs::Reach::Through:
        return QStringLiteral("Translated from %1 through %2")
            .arg(sourceName,
                 nameOf(m_settings, m_servicePairs->intermediateLanguage(source, languageId)));
    default:
        return {};
    }
}

// Announces changed data rather than a reset, so views keep their selection and scroll position.
// An empty catalogue is skipped, as it has no first or last index to name.
void LanguageListModel::refresh() {
    if (rowCount() > 0)
        emit dataChanged(index(0), index(rowCount() - 1));
}

QString LanguageListModel::editedLanguageId() const {
    return m_isSourceLanguage ? m_settings.sourceLanguageId() : m_settings.targetLanguageId();
}

// A row outside the catalogue gives an empty id.
QString LanguageListModel::languageIdAt(int row) const {
    return m_settings.getAvailableLanguageIds().value(row);
}

// A list has no nested rows, hence 0 under any valid parent.
int LanguageListModel::rowCount(const QModelIndex& parent) const {
    return parent.isValid() ? 0 : int(m_settings.getAvailableLanguageIds().size());
}

Qt::ItemFlags LanguageListModel::flags(const QModelIndex& index) const {
    return index.isValid() ? Qt::ItemIsEnabled | Qt::ItemIsSelectable | Qt::ItemNeverHasChildren
                           : Qt::NoItemFlags;
}

QVariant LanguageListModel::data(const QModelIndex& index, int role) const {
    if (!index.isValid() || index.row() >= rowCount())
        return {};
    const QString languageId = languageIdAt(index.row());
    // The chosen one is compared as exact text.
    const bool chosen = languageId == editedLanguageId();
    switch (role) {
    case Qt::DisplayRole:
    case Qt::AccessibleTextRole:
        return m_settings.languageDisplayNameFromId(languageId);
    case Qt::DecorationRole:
        return ScreenSupport::flagForLanguageId(languageId);
    case Qt::ForegroundRole:
        // The chosen colour wins over grey, even for a language that cannot be translated.
        if (chosen)
            return highlightColor();
        // Greys exactly the rows that noteFor() marks "no translation"; a language reached through
        // another one stays black.
        return isUntranslatableSource(languageId) ||
                       (!m_isSourceLanguage && m_servicePairs &&
                        languageId != m_settings.sourceLanguageId() &&
                        m_servicePairs->reach(m_settings.sourceLanguageId(), languageId) ==
                            ServicePairs::Reach::Unreachable)
                   ? unreachableColor()
                   : QColor(Qt::black);
    case RowDelegate::NoteRole:
        return noteFor(languageId);
    case Qt::AccessibleDescriptionRole:
        return descriptionFor(languageId);
    case Qt::CheckStateRole:
        return chosen ? Qt::Checked : Qt::Unchecked;
    default:
        return {};
    }
}
