#pragma once

#include <QAbstractListModel>

class Settings;

// The rows of "Options": a header and the source language, a header and the target language, a
// header and the three help rows. Headers cannot be chosen. Follows the settings' language pair.
class SettingsModel : public QAbstractListModel {
    Q_OBJECT
public:
    enum Row {
        SourceHeader,
        SourceLanguage,
        TargetHeader,
        TargetLanguage,
        HelpHeader,
        About,
        Troubleshoot,
        Feedback,
        RowCount
    };

    explicit SettingsModel(Settings& settings, QObject* parent = nullptr);

    int rowCount(const QModelIndex& parent = {}) const override;
    QVariant data(const QModelIndex& index, int role) const override;
    Qt::ItemFlags flags(const QModelIndex& index) const override;

private:
    QString text(int row) const;

    Settings& m_settings;
};
