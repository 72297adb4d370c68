#pragma once

#include <QHash>
#include <QString>
#include <QStringList>

#include <array>
#include <memory>
#include <optional>
#include <vector>

class Image;

// Told when the user's language pair has changed.
class SettingsObserver {
public:
    virtual ~SettingsObserver() = default;
    virtual void settingsHaveChanged() = 0;
};

// One row of the language catalogue. `ocrLanguage` is null for a language that cannot be
// recognized from photos.
struct Language {
    const char* displayName;
    const char* languageId;
    const char* ocrLanguage;
};

// The language catalogue and the user's language pair, kept in "settings.plist" in the Documents
// folder. One shared instance, main thread only. A null QString stands for "none".
class Settings {
public:
    static constexpr int languageCount = 49;
    // The catalogue, alphabetical by English name; rows are addressed by index.
    static const std::array<Language, languageCount>& languages();
    // The OCR language codes that occur in the catalogue, sorted ("deu", "eng", ...).
    static QStringList ocrLanguageCodes();

    // The shared instance, made and loaded on first use.
    static Settings& theSettings();
    // Drops the shared instance without saving.
    static void terminate();
    static QString persistPath();
    // "Chinese (simplified)" → "Chinese": the name cut before the first " (".
    static QString stripLanguageQualifier(const QString& displayName);
    // The flag of the id's prefix before "-", or the generic flag; none if neither exists.
    static std::shared_ptr<Image> imageForLanguageId(const QString& languageId);

    Settings(const Settings&) = delete;
    Settings& operator=(const Settings&) = delete;
    ~Settings();

    const QString& sourceLanguageId() const { return m_sourceLanguageId; }
    void setSourceLanguageId(const QString& languageId) { m_sourceLanguageId = languageId; }
    const QString& targetLanguageId() const { return m_targetLanguageId; }
    void setTargetLanguageId(const QString& languageId) { m_targetLanguageId = languageId; }
    // Neither saves nor notifies; the caller then notifies and persists.
    void swapSourceAndTarget();

    // Writes the settings file; a failed write is ignored.
    void persist();

    // Observers are not owned and must remove themselves before they are destroyed. One added
    // twice is told twice.
    void addObserver(SettingsObserver* observer);
    void removeObserver(SettingsObserver* observer);
    void notifyObserversAboutChanges();

    const QStringList& getAvailableLanguageIds();
    // Index of the row with exactly this id; 0 when none matches.
    int languageIndexFromId(const QString& languageId) const;
    QString tesseractLanguageFromId(const QString& languageId) const;
    QString languageDisplayNameFromId(const QString& languageId);

private:
    Settings();
    void load();
    void buildLanguageTables();

    std::optional<QStringList> m_availableLanguageIds;
    QHash<QString, QString> m_languageDisplayNames;
    QString m_sourceLanguageId;
    QString m_targetLanguageId;
    std::optional<std::vector<SettingsObserver*>> m_observers;
};
