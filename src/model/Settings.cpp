/*
 * Holds the fixed table of languages and the user's source and target ids, which are loaded from a
 * property list at construction and written back only when `persist` is called. The static methods
 * answer questions about the table and about which OCR data and flag pictures are installed.
 * Lookups by id go through `findLanguage`, while the id list and the display names come from
 * tables built at first use. The OCR code for a language is worked out anew at each call from the
 * files present, so nothing about installed data is cached here.
 */
#include "model/Settings.h"

#include "ocr/OcrLanguages.h"

#include "image/Image.h"
#include "platform/DocumentsLock.h"
#include "platform/KeptAside.h"
#include "platform/Log.h"
#include "platform/Paths.h"
#include "storage/PropertyList.h"

#include <QDir>
#include <QFileInfo>

#include <algorithm>

using namespace Qt::StringLiterals;

namespace {

const char* const sourceKey = "SourceLanguage";
const char* const targetKey = "TargetLanguage";

// Compares the whole id, case included, so "zh" never finds the "zh-TW" row. The pointer leads
// into the static table, which lets `languageIndexFromId` turn it into an index by subtraction;
// null when no row matches.
const Language* findLanguage(const QString& languageId) {
    for (const Language& language : Settings::languages()) {
        if (languageId == QLatin1String(language.languageId))
            return &language;
    }
    return nullptr;
}

} // namespace

const std::array<Language, Settings::languageCount>& Settings::languages() {
    // A row gives the display name, the id, the fallback OCR code and the language's own OCR code.
    // The order matters, since `languageIndexFromId` returns positions. Change `languageCount`
    // along with the rows: too many do not compile, but too few leave rows of null pointers at the
    // end without an error.
    static const std::array<Language, languageCount> table{{
        {"Afrikaans", "af", "spa", "afr"},
        {"Albanian", "sq", "eng", "sqi"},
        {"Arabic", "ar", nullptr, "ara"},
        {"Belarusian", "be", nullptr, "bel"},
        {"Bulgarian", "bg", nullptr, "bul"},
        {"Catalan", "ca", "spa", "cat"},
        {"Chinese (simplified)", "zh", nullptr, "chi_sim"},
        {"Chinese (traditional)", "zh-TW", nullptr, "chi_tra"},
        {"Croatian", "hr", "spa", "hrv"},
        {"Czech", "cs", "spa", "ces"},
        {"Danish", "da", "spa", "dan"},
        {"Dutch", "nl", "nld", "nld"},
        {"English", "en", "eng", "eng"},
        {"Estonian", "et", "spa", "est"},
        {"Finnish", "fi", "spa", "fin"},
        {"French", "fr", "fra", "fra"},
        {"Galician", "gl", "eng", "glg"},
        {"German", "de", "deu", "deu"},
        {"Greek", "el", nullptr, "ell"},
        {"Hebrew", "iw", nullptr, "heb"},
        {"Hindi", "hi", nullptr, "hin"},
        {"Hungarian", "hu", "spa", "hun"},
        {"Icelandic", "is", "spa", "isl"},
        {"Indonesian", "id", "eng", "ind"},
        {"Italian", "it", "ita", "ita"},
        {"Japanese", "ja", nullptr, "jpn"},
        {"Korean", "ko", nullptr, "kor"},
        {"Latvian", "lv", "spa", "lav"},
        {"Lithuanian", "lt", "spa", "lit"},
        {"Macedonian", "mk", nullptr, "mkd"},
        {"Malay", "ms", "eng", "msa"},
        {"Maltese", "mt", "spa", "mlt"},
        {"Norwegian", "no", "spa", "nor"},
        {"Persian", "fa", nullptr, "fas"},
        {"Polish", "pl", "spa", "pol"},
        {"Portuguese", "pt", "spa", "por"},
        {"Romanian", "ro", "spa", "ron"},
        {"Russian", "ru", nullptr, "rus"},
        {"Serbian", "sr", nullptr, "srp"},
        {"Slovak", "sk", "spa", "slk"},
        {"Slovenian", "sl", "spa", "slv"},
        {"Spanish", "es", "spa", "spa"},
        {"Swahili", "sw", "eng", "swa"},
        {"Swedish", "sv", "spa", "swe"},
        {"Tagalog", "tl", "eng", "fil"},
        {"Thai", "th", nullptr, "tha"},
        {"Turkish", "tr", "spa", "tur"},
        {"Ukrainian", "uk", nullptr, "ukr"},
        {"Vietnamese", "vi", nullptr, "vie"},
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

// Both files must be there: the character set is looked up as a resource, and the engine's data is
// then expected in the same folder.
bool Settings::hasOcrData(const QString& code) {
    // The character set is ours; the engine's data beside it may be a link to a package's file.
    const QString characterSet = Paths::pathForResource(code, QStringLiteral("unicharset"));
    if (characterSet.isEmpty())
        return false;
    // `exists` follows links, so a link whose target is not installed counts as no data.
    return QFileInfo::exists(QFileInfo(characterSet).dir().filePath(code + u".traineddata"_s));
}

// Catalan gives "cat" when that data is installed and "spa" otherwise; Arabic, which has no
// fallback, gives "ara" or null. Only the language's own data is looked for on disk, the fallback
// code is returned as the table has it.
QString Settings::ocrLanguageOf(const Language& language) {
    if (language.ownOcrLanguage) {
        const QString own = QString::fromLatin1(language.ownOcrLanguage);
        if (hasOcrData(own))
            return own;
    }
    return language.ocrLanguage ? QString::fromLatin1(language.ocrLanguage) : QString();
}

// Looks only at the languages' own codes, not at the fallbacks: "spa" gives Spanish, though many
// other rows fall back to it.
QString Settings::ocrDataLanguageName(const QString& code) {
    for (const Language& language : languages()) {
        if (language.ownOcrLanguage && code == QLatin1String(language.ownOcrLanguage))
            return QString::fromUtf8(language.displayName);
    }
    return QString();
}

QString Settings::persistPath() {
    return QDir(Paths::documentsDirectory()).filePath(QStringLiteral("settings.plist"));
}

QString Settings::stripLanguageQualifier(const QString& displayName) {
    const qsizetype at = displayName.indexOf(QLatin1String(" ("));
    return at < 0 ? displayName : displayName.left(at);
}

// Only the part before the first "-" picks the flag, so "zh" and "zh-TW" share one. An empty id, a
// refused prefix and a prefix without a picture all end at the generic flag.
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
        // A missing key or a value that is not text reads as null, which the check for defaults
        // below relies on.
        const auto text = [&](const char* key) {
            const QVariant value = stored->value(QLatin1String(key));
            return value.metaType().id() == QMetaType::QString ? value.toString() : QString();
        };
        m_sourceLanguageId = text(sourceKey);
        // An error text tells an unreadable file from the case where there is simply nothing to
        // load, which goes to the defaults without a warning.
        m_targetLanguageId = text(targetKey);
    } else if (!error.isEmpty()) {
        const std::optional<QString> aside = KeptAside::keepUnreadableFile(persistPath());
        m_unreadableFile = UnreadableFile{persistPath(), error, aside};
        const QString kept = aside ? QStringLiteral("it was kept as %1; ").arg(*aside) : QString();
        Log::print("Warning: settings file %s is unreadable (%s); %susing the default languages\n",
                   qPrintable(persistPath()), qPrintable(error), qPrintable(kept));
    }
    // The target alone decides, and the defaults replace both ids: a file with source "fr" and no
    // target gives "es" and "en", not "fr" and "en". A file with only a target keeps it and leaves
    // the source null.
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
    // A null id is left out of the file and so reads back as null; with the target left out, the
    // next `load` takes the default pair.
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

// Fills both tables in one pass at first use. `m_availableLanguageIds` also serves as the mark
// that this is done, so it is set last, once the display names are in.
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
    // The list is built once and not changed afterwards, so the reference holds as long as this
    // object.
    return *m_availableLanguageIds;
}

// "es" gives 41, its distance from the first row. An unknown id gives 0, which is also the index
// of Afrikaans, so a caller that must tell the two apart has to check the id first.
int Settings::languageIndexFromId(const QString& languageId) const {
    const Language* language = findLanguage(languageId);
    return language ? static_cast<int>(language - languages().data()) : 0;
}

// Null both for an unknown id and for a known language with neither data of its own nor a
// fallback.
QString Settings::tesseractLanguageFromId(const QString& languageId) const {
    const Language* language = findLanguage(languageId);
    return language ? ocrLanguageOf(*language) : QString();
}

// Not const, since the first call may have to build the tables; an unknown id gives a null string.
QString Settings::languageDisplayNameFromId(const QString& languageId) {
    buildLanguageTables();
    return m_languageDisplayNames.value(languageId);
}
