#pragma once

#include <QAbstractListModel>
#include <QColor>

class ServicePairs;
class Settings;

// Every catalogue language with its flag, in catalogue order; the language being edited (the
// source or the target) is checked and coloured. Follows the settings' language pair. When the
// translation service lists its pairs, a target that the source does not reach, or reaches only
// through another language, and a source from which it translates nothing, say so in a note and
// their accessible description; any row can still be chosen.
class LanguageListModel : public QAbstractListModel {
    Q_OBJECT
public:
    explicit LanguageListModel(Settings& settings, QObject* parent = nullptr);

    bool isSourceLanguage() const { return m_isSourceLanguage; }
    void setIsSourceLanguage(bool isSourceLanguage);
    // The service's pairs; the rows follow them once they are listed.
    void setServicePairs(const ServicePairs* pairs);
    // The id being edited now.
    QString editedLanguageId() const;
    QString languageIdAt(int row) const;

    static QColor highlightColor() { return QColor::fromRgbF(0.196f, 0.31f, 0.522f, 1.0f); }
    static QColor unreachableColor() { return QColor(128, 128, 128); }

    int rowCount(const QModelIndex& parent = {}) const override;
    QVariant data(const QModelIndex& index, int role) const override;
    Qt::ItemFlags flags(const QModelIndex& index) const override;

private:
    void refresh();
    // What the row's note and description say about reaching it from the source; empty when
    // nothing is to be said.
    QString noteFor(const QString& languageId) const;
    QString descriptionFor(const QString& languageId) const;
    // A source language from which the service, once it has listed its pairs, translates nothing.
    bool isUntranslatableSource(const QString& languageId) const;

    Settings& m_settings;
    const ServicePairs* m_servicePairs = nullptr;
    bool m_isSourceLanguage = false;
};
