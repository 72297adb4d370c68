#pragma once

#include <QAbstractListModel>
#include <QColor>

class Settings;

// Every catalogue language with its flag, in catalogue order; the language being edited (the
// source or the target) is checked and coloured. Follows the settings' language pair.
class LanguageListModel : public QAbstractListModel {
    Q_OBJECT
public:
    explicit LanguageListModel(Settings& settings, QObject* parent = nullptr);

    bool isSourceLanguage() const { return m_isSourceLanguage; }
    void setIsSourceLanguage(bool isSourceLanguage);
    // The id being edited now.
    QString editedLanguageId() const;
    QString languageIdAt(int row) const;

    static QColor highlightColor() { return QColor::fromRgbF(0.196f, 0.31f, 0.522f, 1.0f); }

    int rowCount(const QModelIndex& parent = {}) const override;
    QVariant data(const QModelIndex& index, int role) const override;
    Qt::ItemFlags flags(const QModelIndex& index) const override;

private:
    void refresh();

    Settings& m_settings;
    bool m_isSourceLanguage = false;
};
