#include "model/Settings.h"

#include "ocr/OcrLanguages.h"

#include "image/Image.h"
#include "platform/DocumentsLock.h"
#include "platform/KeptAside.h"
#include "platform/Log.h"
#include "platform/Paths.h"
#include "storage/PropertyList.h"

#include <QDir>

#include <algorithm>

namespace {

const char* const sourceKey = "SourceLanguage";
const char* const targetKey = "TargetLanguage";

const Language* findLanguage(const QString& languageId) {
    for (const Language& language : Settings::languages()) {
        if (languageId == QLatin1String(language.languageId))
            return &language;
    }
    return nullptr;
}

} // namespace

const std::array<Language, Settings::languageCount>& Settings::languages() {
    static const std::array<Language, languageCount> table{{
        {"Afrikaans", "af", "spa"},
        {"Albanian", "sq", "eng"},
        {"Arabic", "ar", nullptr},
        {"Belarusian", "be", nullptr},
        {"Bulgarian", "bg", nullptr},
        {"Catalan", "ca", "spa"},
        {"Chinese (simplified)", "zh", nullptr},
        {"Chinese (traditional)", "zh-TW", nullptr},
        {"Croatian", "hr", "spa"},
        {"Czech", "cs", "spa"},
        {"Danish", "da", "spa"},
        {"Dutch", "nl", "nld"},
        {"English", "en", "eng"},
        {"Estonian", "et", "spa"},
        {"Finnish", "fi", "spa"},
        {"French", "fr", "fra"},
        {"Galician", "gl", "eng"},
        {"German", "de", "deu"},
        {"Greek", "el", nullptr},
        {"Hebrew", "iw", nullptr},
        {"Hindi", "hi", nullptr},
        {"Hungarian", "hu", "spa"},
        {"Icelandic", "is", "spa"},
        {"Indonesian", "id", "eng"},
        {"Italian", "it", "ita"},
        {"Japanese", "ja", nullptr},
        {"Korean", "ko", nullptr},
        {"Latvian", "lv", "spa"},
        {"Lithuanian", "lt", "spa"},
        {"Macedonian", "mk", nullptr},
        {"Malay", "ms", "eng"},
        {"Maltese", "mt", "spa"},
        {"Norwegian", "no", "spa"},
        {"Persian", "fa", nullptr},
        {"Polish", "pl", "spa"},
        {"Portuguese", "pt", "spa"},
        {"Romanian", "ro", "spa"},
        {"Russian", "ru", nullptr},
        {"Serbian", "sr", nullptr},
        {"Slovak", "sk", "spa"},
        {"Slovenian", "sl", "spa"},
        {"Spanish", "es", "spa"},
        {"Swahili", "sw", "eng"},
        {"Swedish", "sv", "spa"},
        {"Tagalog", "tl", "eng"},
        {"Thai", "th", nullptr},
        {"Turkish", "tr", "spa"},
        {"Ukrainian", "uk", nullptr},
        {"Vietnamese", "vi", nullptr},
    }};
    return table;
}

QStringList Settings::ocrLanguageCodes() {
    QStringList codes;
    for (const char* code : kOcrLanguageCodes)
        codes.append(QString::fromLatin1(code));
    codes.sort();
    return codes;
}

QString Settings::persistPath() {
    return QDir(Paths::documentsDirectory()).filePath(QStringLiteral("settings.plist"));
}

QString Settings::stripLanguageQualifier(const QString& displayName) {
    const qsizetype at = displayName.indexOf(QLatin1String(" ("));
    return at < 0 ? displayName : displayName.left(at);
}

std::shared_ptr<Image> Settings::imageForLanguageId(const QString& languageId) {
    const QString prefix = languageId.section(QLatin1Char('-'), 0, 0);
    // A prefix that could leave the resource folder is no flag name.
    QString path;
    if (!prefix.isEmpty() && !prefix.contains(QLatin1Char('/')) &&
        !prefix.startsWith(QLatin1Char('.')))
        path = Paths::pathForResource(prefix, QStringLiteral("png"));
    if (path.isEmpty())
        path = Paths::pathForResource(QStringLiteral("generic"), QStringLiteral("png"));
    return path.isEmpty() ? nullptr : Image::fromFile(path);
}

Settings::Settings(QObject* parent) : QObject(parent) {
    load();
}

Settings::~Settings() = default;

void Settings::load() {
    QString error;
    const std::optional<QVariantMap> stored =
        PropertyList::readDictionary(persistPath(), &error, PropertyList::smallFileLimits);
    if (stored) {
        const auto text = [&](const char* key) {
            const QVariant value = stored->value(QLatin1String(key));
            return value.metaType().id() == QMetaType::QString ? value.toString() : QString();
        };
        m_sourceLanguageId = text(sourceKey);
        m_targetLanguageId = text(targetKey);
    } else if (!error.isEmpty()) {
        const std::optional<QString> aside = KeptAside::keepUnreadableFile(persistPath());
        m_unreadableFile = UnreadableFile{persistPath(), error, aside};
        const QString kept = aside ? QStringLiteral("it was kept as %1; ").arg(*aside) : QString();
        Log::print("Warning: settings file %s is unreadable (%s); %susing the default languages\n",
                   qPrintable(persistPath()), qPrintable(error), qPrintable(kept));
    }
    if (m_targetLanguageId.isNull()) {
        m_sourceLanguageId = QStringLiteral("es");
        m_targetLanguageId = QStringLiteral("en");
    }
}

void Settings::swapSourceAndTarget() {
    std::swap(m_sourceLanguageId, m_targetLanguageId);
}

bool Settings::persist() {
    QVariantMap dictionary;
    if (!m_sourceLanguageId.isNull())
        dictionary.insert(QLatin1String(sourceKey), m_sourceLanguageId);
    if (!m_targetLanguageId.isNull())
        dictionary.insert(QLatin1String(targetKey), m_targetLanguageId);
    // Under the folder's lock, so that a second instance never replaces the first one's file.
    QString error;
    if (!DocumentsLock::acquire(&error)) {
        Log::print("Warning: %s is not saved: %s\n", qPrintable(persistPath()), qPrintable(error));
        return false;
    }
    if (!PropertyList::writeDictionary(persistPath(), dictionary, PropertyList::Format::Xml,
                                       &error)) {
        Log::print("Warning: %s is not saved: %s\n", qPrintable(persistPath()), qPrintable(error));
        return false;
    }
    return true;
}

void Settings::buildLanguageTables() {
    if (m_availableLanguageIds)
        return;
    QStringList ids;
    ids.reserve(languageCount);
    for (const Language& language : languages()) {
        const QString id = QString::fromUtf8(language.languageId);
        ids.append(id);
        m_languageDisplayNames.insert(id, QString::fromUtf8(language.displayName));
    }
    m_availableLanguageIds = std::move(ids);
}

const QStringList& Settings::getAvailableLanguageIds() {
    buildLanguageTables();
    return *m_availableLanguageIds;
}

int Settings::languageIndexFromId(const QString& languageId) const {
    const Language* language = findLanguage(languageId);
    return language ? static_cast<int>(language - languages().data()) : 0;
}

QString Settings::tesseractLanguageFromId(const QString& languageId) const {
    const Language* language = findLanguage(languageId);
    return language && language->ocrLanguage ? QString::fromLatin1(language->ocrLanguage)
                                             : QString();
}

QString Settings::languageDisplayNameFromId(const QString& languageId) {
    buildLanguageTables();
    return m_languageDisplayNames.value(languageId);
}
