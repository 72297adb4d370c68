#include "ui/options/LanguageListModel.h"

#include "model/Settings.h"
#include "ui/ScreenSupport.h"

#include <QPixmap>

LanguageListModel::LanguageListModel(Settings& settings, QObject* parent)
    : QAbstractListModel(parent), m_settings(settings) {
    connect(&m_settings, &Settings::languagePairChanged, this, &LanguageListModel::refresh);
}

void LanguageListModel::setIsSourceLanguage(bool isSourceLanguage) {
    m_isSourceLanguage = isSourceLanguage;
    refresh();
}

void LanguageListModel::refresh() {
    if (rowCount() > 0)
        emit dataChanged(index(0), index(rowCount() - 1));
}

QString LanguageListModel::editedLanguageId() const {
    return m_isSourceLanguage ? m_settings.sourceLanguageId() : m_settings.targetLanguageId();
}

QString LanguageListModel::languageIdAt(int row) const {
    return m_settings.getAvailableLanguageIds().value(row);
}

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
        return chosen ? highlightColor() : QColor(Qt::black);
    case Qt::CheckStateRole:
        return chosen ? Qt::Checked : Qt::Unchecked;
    default:
        return {};
    }
}
