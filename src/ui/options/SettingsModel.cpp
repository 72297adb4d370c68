/*
 * Serves the fixed rows of the options list, with the row enum as the only layout: texts, flags
 * and grouping all follow from the row number. The two language rows read the settings each time
 * they are asked, so a change of pair only has to be announced.
 */
#include "ui/options/SettingsModel.h"

#include "model/Settings.h"
#include "ui/ScreenSupport.h"
#include "ui/kit/RowDelegate.h"

#include <QPixmap>

SettingsModel::SettingsModel(Settings& settings, QObject* parent)
    : QAbstractListModel(parent), m_settings(settings) {
    connect(&m_settings, &Settings::languagePairChanged, this,
            [this] { emit dataChanged(index(0), index(RowCount - 1)); });
}

int SettingsModel::rowCount(const QModelIndex& parent) const {
    return parent.isValid() ? 0 : RowCount;
}

// Header rows get no flags at all, which makes them neither selectable nor enabled. data() relies
// on this to tell them apart.
Qt::ItemFlags SettingsModel::flags(const QModelIndex& index) const {
    switch (index.row()) {
    case SourceHeader:
    case TargetHeader:
    case HelpHeader:
        return Qt::NoItemFlags;
    default:
        return Qt::ItemIsEnabled | Qt::ItemIsSelectable | Qt::ItemNeverHasChildren;
    }
}

QString SettingsModel::text(int row) const {
    switch (row) {
    case SourceHeader:
        return QStringLiteral("Source language");
    case SourceLanguage:
        return m_settings.languageDisplayNameFromId(m_settings.sourceLanguageId());
    case TargetHeader:
        return QStringLiteral("Target language");
    case TargetLanguage:
        return m_settings.languageDisplayNameFromId(m_settings.targetLanguageId());
    case HelpHeader:
        return QStringLiteral("Help & Tips");
    case About:
        return QStringLiteral("About");
    case Troubleshoot:
        return QStringLiteral("Troubleshoot");
    case Feedback:
        return QStringLiteral("Feedback & Support");
    default:
        return {};
    }
}

QVariant SettingsModel::data(const QModelIndex& index, int role) const {
    if (!index.isValid() || index.row() >= RowCount)
        return {};
    const int row = index.row();
    // Derived from flags(), so the list of headers is kept in one place.
    const bool header = !(flags(index) & Qt::ItemIsEnabled);
    switch (role) {
    case Qt::DisplayRole:
    case Qt::AccessibleTextRole:
        return text(row);
    case Qt::DecorationRole:
        if (row == SourceLanguage)
            return ScreenSupport::flagForLanguageId(m_settings.sourceLanguageId());
        if (row == TargetLanguage)
            return ScreenSupport::flagForLanguageId(m_settings.targetLanguageId());
        return {};
    case RowDelegate::DisclosureRole:
        return !header;
    // Position within a group: About, Troubleshoot and Feedback are 0, 1 and 2. Every other row is
    // at 0 in a group of its own.
    case RowDelegate::GroupRowRole:
        return row >= About ? row - About : 0;
    case RowDelegate::GroupSizeRole:
        // The help rows must stay adjacent in the enum for this to hold: with About at 5 and
        // Feedback at 7 the size is 7 - 5 + 1 = 3.
        return row >= About ? Feedback - About + 1 : 1;
    default:
        return {};
    }
}
