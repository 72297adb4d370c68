#pragma once

#include "model/LanguagePair.h"
#include "platform/KeptAside.h"

#include <QHash>
#include <QObject>
#include <QString>
#include <QStringList>

#include <array>
#include <memory>
#include <optional>
#include <vector>

class Image;

// One row of the language catalogue. A language is read from photos with its own OCR data when
// that is installed, else with the data of `ocrLanguage`, a related language's (null: it cannot
// be read without its own).
struct Language {
    const char* displayName;
    const char* languageId;
    const char* ocrLanguage;
    const char* ownOcrLanguage;
};

// The language catalogue and the user's language pair, kept in "settings.plist" in the Documents
// folder. Main thread only. A null QString stands for "none".
class Settings : public QObject {
    Q_OBJECT
public:
    static constexpr int languageCount = 49;
    // The catalogue, alphabetical by English name; rows are addressed by index.
    static const std::array<Language, languageCount>& languages();
    // The OCR language codes of resources/ocr-languages.txt, sorted ("deu", "eng", ...).
    static QStringList ocrLanguageCodes();
    // Whether the engine's data of the code is in the resource folder (a package may only
    // recommend it).
    static bool hasOcrData(const QString& code);
    // The code a photo in the language is read with: its own when installed, else the one it
    // falls back to; null when neither.
    static QString ocrLanguageOf(const Language& language);
    // The display name of the language whose own OCR data the code is; empty for none.
    static QString ocrDataLanguageName(const QString& code);

    // Loads the settings file of the Documents folder.
    explicit Settings(QObject* parent = nullptr);
    ~Settings() override;
    static QString persistPath();
    // The file found unreadable at start and kept aside, if there was one.
    const std::optional<UnreadableFile>& unreadableFile() const { return m_unreadableFile; }
    // "Chinese (simplified)" → "Chinese": the name cut before the first " (".
    static QString stripLanguageQualifier(const QString& displayName);
    // The flag of the id's prefix before "-", or the generic flag; none if neither exists.
    static std::shared_ptr<Image> imageForLanguageId(const QString& languageId);

    const QString& sourceLanguageId() const { return m_sourceLanguageId; }
    void setSourceLanguageId(const QString& languageId) { m_sourceLanguageId = languageId; }
    const QString& targetLanguageId() const { return m_targetLanguageId; }
    void setTargetLanguageId(const QString& languageId) { m_targetLanguageId = languageId; }
    LanguagePair languagePair() const { return {m_sourceLanguageId, m_targetLanguageId}; }
    // Neither saves nor tells; the caller then announces the change and persists.
    void swapSourceAndTarget();

    // Writes the settings file. False when it could not be written: the old file stays and the
    // reason is logged; the pair in memory does not change.
    bool persist();

    // Tells the screens that the pair was changed through the setters.
    void announceLanguagePairChange() { emit languagePairChanged(); }

    const QStringList& getAvailableLanguageIds();
    // Index of the row with exactly this id; 0 when none matches.
    int languageIndexFromId(const QString& languageId) const;
    QString tesseractLanguageFromId(const QString& languageId) const;
    QString languageDisplayNameFromId(const QString& languageId);

signals:
    void languagePairChanged();

private:
    void load();
    void buildLanguageTables();

    std::optional<QStringList> m_availableLanguageIds;
    QHash<QString, QString> m_languageDisplayNames;
    QString m_sourceLanguageId;
    QString m_targetLanguageId;
    std::optional<UnreadableFile> m_unreadableFile;
};
