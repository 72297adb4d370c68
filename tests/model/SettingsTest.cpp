/*
 * Checks the chosen language pair and how it is saved, the language catalogue, and the choice of
 * recognition data and flags from the resources folder. The tests reach Settings through
 * instance<Settings>(), and restartInstance<Settings>() discards it unsaved, so that the next use
 * reads settings.plist again. A test that prepares a file must therefore write it before the
 * restart. Two tests point TRALUCENT_RESOURCES at a temporary folder and put the old value back at
 * the end.
 */
#include "model/Settings.h"

#include "ModelTestSupport.h"
#include "image/Image.h"
#include "storage/PropertyList.h"

#include <QDir>
#include <QImage>
#include <QTemporaryDir>

#include <sys/stat.h>

namespace {

class SettingsTest : public DocumentsTest {
protected:
    void TearDown() override {
        // The instance is shared between tests. Dropping it here keeps one test's pair from
        // reaching the next, and it is done before the base fixture takes down its own part.
        restartInstance<Settings>();
        DocumentsTest::TearDown();
    }
};

TEST_F(SettingsTest, FirstStartGivesSpanishToEnglish) {
    Settings& settings = instance<Settings>();
    EXPECT_EQ(settings.sourceLanguageId(), "es");
    EXPECT_EQ(settings.targetLanguageId(), "en");
    // An unknown id also gives index 0, so these two non-zero positions show that both defaults
    // really are in the catalogue.
    EXPECT_EQ(settings.languageIndexFromId(settings.sourceLanguageId()), 41);
    EXPECT_EQ(settings.languageIndexFromId(settings.targetLanguageId()), 12);
    // Asking for the pair gives the defaults without writing them down.
    EXPECT_FALSE(QFile::exists(Settings::persistPath()));
    EXPECT_EQ(logged, "");
    EXPECT_EQ(Settings::persistPath(), documentPath("settings.plist"));
}

TEST_F(SettingsTest, StoredPairsAndTheirDefaults) {
    struct Case {
        const char* body;
        const char* source;
        const char* target;
    };
    // The target decides. Without a text for it both ids take their defaults, even when a source
    // is stored, so "fr" alone gives es and en. A target alone is kept and the source stays empty.
    // Numbers are not taken as ids.
    const Case cases[] = {
        {"<key>SourceLanguage</key><string>fr</string>", "es", "en"},
        {"<key>SourceLanguage</key><string>fr</string><key>TargetLanguage</key><string>de</string>",
         "fr", "de"},
        {"<key>TargetLanguage</key><string>it</string>", "", "it"},
        // Ids are taken as stored, without a look at the catalogue.
        {"<key>SourceLanguage</key><string>xx</string><key>TargetLanguage</key><string>zh-TW</"
         "string>",
         "xx", "zh-TW"},
        {"<key>SourceLanguage</key><integer>3</integer><key>TargetLanguage</key><integer>4</"
         "integer>",
         "es", "en"},
    };
    for (const Case& c : cases) {
        writeDocument("settings.plist", QByteArray("<?xml version=\"1.0\" encoding=\"UTF-8\"?>"
                                                   "<plist version=\"1.0\"><dict>") +
                                            c.body + "</dict></plist>");
        restartInstance<Settings>();
        Settings& settings = instance<Settings>();
        // QString treats null and empty as equal, so the case with only a target doesn't say which
        // of the two the source is.
        EXPECT_EQ(settings.sourceLanguageId(), QString::fromUtf8(c.source)) << c.body;
        EXPECT_EQ(settings.targetLanguageId(), QString::fromUtf8(c.target)) << c.body;
    }
    // A half-filled pair or values of the wrong kind are read quietly; the warning is kept for
    // files that can't be read at all.
    EXPECT_EQ(logged, "");
}

TEST_F(SettingsTest, AnUnreadableFileIsKeptAsideAndGivesTheDefaultsAndOneWarning) {
    // These fail at different depths: no contents, no property list, a binary one cut off after
    // its signature and two bytes, an array where a dictionary is needed, and XML that ends too
    // soon. The last ones are refused for their nesting or size. The padded one names fr and de,
    // so getting es and en shows that it was not used.
    const QByteArray files[] = {QByteArray(), QByteArray("garbage"), QByteArray("bplist00\x01\x02"),
                                QByteArray("<plist><array/></plist>"),
                                QByteArray("<plist><dict><key>SourceLanguage</key>"),
                                deeplyNestedPlist(),
                                // Far more than a pair of languages can take.
                                sharedReferencePlist("SourceLanguage"),
                                paddedPlist("<key>SourceLanguage</key><string>fr</string>"
                                            "<key>TargetLanguage</key><string>de</string>",
                                            20000)};
    for (const QByteArray& contents : files) {
        SCOPED_TRACE(contents.left(60).toStdString());
        // Starts each round with an empty folder, so that exactly one file can be found kept
        // aside.
        QDir(documents.path()).removeRecursively();
        QDir().mkpath(documents.path());
        writeDocument("settings.plist", contents);
        logged.clear();
        restartInstance<Settings>();
        EXPECT_EQ(instance<Settings>().sourceLanguageId(), "es");
        EXPECT_EQ(instance<Settings>().targetLanguageId(), "en");
        EXPECT_EQ(std::count(logged.begin(), logged.end(), '\n'), 1) << logged;
        EXPECT_EQ(logged.rfind("Warning", 0), 0u) << logged;
        const QStringList aside = keptAside(documents.path(), "settings");
        ASSERT_EQ(aside.size(), 1);
        // The warning has to name the file kept aside, which is how the person can find the old
        // contents.
        EXPECT_NE(logged.find(aside[0].toStdString()), std::string::npos) << logged;
        EXPECT_EQ(readDocument(aside[0]), contents);
        // The unreadable file was moved, not copied, and the defaults are not written in its
        // place. The name stays free until the next persist().
        EXPECT_FALSE(QFile::exists(Settings::persistPath()));
    }
}

TEST_F(SettingsTest, PersistAndReloadButUnsavedChangesAreLost) {
    Settings& settings = instance<Settings>();
    settings.setSourceLanguageId("fr");
    settings.setTargetLanguageId("de");
    settings.persist();
    // Changed after the save and so held in memory only. The restart drops it, and "de" comes back
    // from the file.
    settings.setTargetLanguageId("it");
    restartInstance<Settings>();
    EXPECT_EQ(instance<Settings>().sourceLanguageId(), "fr");
    EXPECT_EQ(instance<Settings>().targetLanguageId(), "de");
}

// A saved file replaces the old one whole, yet keeps the permissions the person gave it (a
// settings file made owner-only stays so); a new one gets what new files get.
TEST_F(SettingsTest, ASavedFileKeepsThePermissionsOfTheOneItReplaces) {
    // The mask can be read only by setting it, so it is set to 0 and put back at once. It belongs
    // to the whole process.
    const mode_t mask = ::umask(0);
    ::umask(mask);
    // -1 stands for having no file to replace; the others are the permissions given to the old
    // file.
    for (const int mode : {-1, 0600, 0640, 0604, 0664}) {
        SCOPED_TRACE(mode);
        // The file of the round before would pass its permissions on, so each round starts without
        // one.
        QFile::remove(Settings::persistPath());
        if (mode >= 0) {
            instance<Settings>().persist();
            // chmod ignores the mask, so the old file gets exactly this mode, even one such as
            // 0664 that a mask of 022 would not give a new file.
            ASSERT_EQ(::chmod(QFile::encodeName(Settings::persistPath()).constData(), mode), 0);
        }
        Settings& settings = instance<Settings>();
        settings.setSourceLanguageId(mode == 0600 ? "fr" : "de");
        ASSERT_TRUE(settings.persist());
        struct stat status {};
        ASSERT_EQ(::stat(QFile::encodeName(Settings::persistPath()).constData(), &status), 0);
        // 07777 drops the file type from st_mode and keeps the permission bits. A new file gets
        // 0666 less the mask: with 022 that is 0644.
        EXPECT_EQ(status.st_mode & 07777, mode >= 0 ? mode_t(mode) : (0666 & ~mask));
    }
}

TEST_F(SettingsTest, SwapTwiceRestoresThePair) {
    Settings& settings = instance<Settings>();
    settings.swapSourceAndTarget();
    EXPECT_EQ(settings.sourceLanguageId(), "en");
    EXPECT_EQ(settings.targetLanguageId(), "es");
    settings.swapSourceAndTarget();
    EXPECT_EQ(settings.sourceLanguageId(), "es");
    EXPECT_EQ(settings.targetLanguageId(), "en");
    EXPECT_FALSE(QFile::exists(Settings::persistPath())); // swapping does not save
}

TEST_F(SettingsTest, Catalogue) {
    Settings& settings = instance<Settings>();
    const QStringList& ids = settings.getAvailableLanguageIds();
    ASSERT_EQ(ids.size(), 49);
    EXPECT_EQ(ids.first(), "af");
    EXPECT_EQ(ids.last(), "vi");
    // Hebrew is listed under its older code "iw"; the newer "he" is unknown here.
    EXPECT_EQ(ids.indexOf("iw"), 19);
    EXPECT_EQ(ids.indexOf("he"), -1);
    // Comparing addresses shows that both calls return the same list, not an equal copy.
    EXPECT_EQ(&settings.getAvailableLanguageIds(), &ids); // built once
    int recognizable = 0;
    QSet<QString> codes;
    for (const Language& language : Settings::languages()) {
        // A null ocrLanguage means there is no related language to fall back to. With 32 of 49
        // set, 17 languages can't be read without their own data.
        if (language.ocrLanguage) {
            ++recognizable;
            codes.insert(QString::fromLatin1(language.ocrLanguage));
        }
    }
    // Without their own data, 32 languages fall back to one of six; every language but Tagalog
    // has data of its own (Tagalog's is Filipino's, its standard form).
    EXPECT_EQ(recognizable, 32);
    EXPECT_EQ(codes, (QSet<QString>{"eng", "spa", "nld", "fra", "deu", "ita"}));
    QSet<QString> ownCodes;
    for (const Language& language : Settings::languages()) {
        // Checked before use and fatal, so that the message names the language with no code.
        ASSERT_NE(language.ownOcrLanguage, nullptr) << language.languageId;
        ownCodes.insert(QString::fromLatin1(language.ownOcrLanguage));
    }
    // 49 different codes for 49 languages: no two share their own data.
    EXPECT_EQ(ownCodes.size(), 49);
    // The catalogue reads with exactly the codes of the one list the build and the scripts read.
    const QStringList listed = Settings::ocrLanguageCodes();
    // Compared as sets, so order doesn't matter. The union takes in the fallback codes as well as
    // each language's own.
    EXPECT_EQ(QSet<QString>(listed.begin(), listed.end()), ownCodes | codes);

    struct Lookup {
        const char* id;
        int index;
        const char* ocr;
        const char* name;
    };
    // An unknown id gets index 0, the same as "af". Only the null code and name tell the two
    // apart, so a caller can't use the index to test whether an id exists.
    const Lookup lookups[] = {
        {"af", 0, "afr", "Afrikaans"},
        {"xx", 0, nullptr, nullptr},
        {"EN", 0, nullptr, nullptr}, // ids are case-sensitive
        {"tl", 44, "fil", "Tagalog"},
        {"ja", 25, "jpn", "Japanese"},
        {"zh-TW", 7, "chi_tra", "Chinese (traditional)"},
        {"nl", 11, "nld", "Dutch"},
        {"pt", 35, "por", "Portuguese"},
        {"iw", 19, "heb", "Hebrew"},
        {"vi", 48, "vie", "Vietnamese"},
    };
    for (const Lookup& l : lookups) {
        const QString id = QString::fromUtf8(l.id);
        EXPECT_EQ(settings.languageIndexFromId(id), l.index) << l.id;
        // Checked apart from the value, because a null QString equals an empty one and the
        // comparison below would accept either.
        EXPECT_EQ(settings.tesseractLanguageFromId(id).isNull(), l.ocr == nullptr) << l.id;
        EXPECT_EQ(settings.tesseractLanguageFromId(id), QString::fromUtf8(l.ocr)) << l.id;
        EXPECT_EQ(settings.languageDisplayNameFromId(id).isNull(), l.name == nullptr) << l.id;
        EXPECT_EQ(settings.languageDisplayNameFromId(id), QString::fromUtf8(l.name)) << l.id;
    }
}

// A language whose own data is not installed (a package that only recommends it, a link into a
// data package that is gone) is read as before: with a related language's data, or not at all.
TEST_F(SettingsTest, ALanguageWithoutItsOwnDataFallsBack) {
    QTemporaryDir resources;
    // The variable is read by the whole process, so the old value is put back at the end.
    // Otherwise later tests would look in a folder that is gone by then.
    const QByteArray oldResources = qgetenv("TRALUCENT_RESOURCES");
    qputenv("TRALUCENT_RESOURCES", resources.path().toUtf8());
    // Empty files are enough, as only their presence matters here. ASSERT_TRUE needs a function
    // without a result and leaves only this lambda when it fails.
    const auto install = [&](const char* code) {
        for (const char* type : {".unicharset", ".traineddata"}) {
            QFile file(resources.filePath(QString::fromUtf8(code) + type));
            ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        }
    };
    install("spa");
    install("eng");
    install("cat");
    // Portuguese: our character set, and a link to data that is not there.
    install("por");
    // The real file goes first, because QFile::link doesn't replace an existing name. What remains
    // is a link whose target doesn't exist, and that must count as not installed.
    QFile::remove(resources.filePath("por.traineddata"));
    ASSERT_TRUE(QFile::link(resources.filePath("missing/por.traineddata"),
                            resources.filePath("por.traineddata")));
    // Russian: data but not our character set.
    QFile(resources.filePath("rus.traineddata")).open(QIODevice::WriteOnly);

    // Catalan and Spanish have both files and use their own data. Portuguese falls back to Spanish
    // and Albanian to English. Russian and Japanese have no fallback and give null. Dutch gives
    // nld although nothing is installed for it, so a fallback code is returned without asking for
    // its data.
    const std::pair<const char*, const char*> cases[] = {
        {"ca", "cat"},   {"es", "spa"},   {"pt", "spa"}, {"sq", "eng"},
        {"ru", nullptr}, {"ja", nullptr}, {"nl", "nld"}};
    Settings& settings = instance<Settings>();
    for (const auto& [id, code] : cases)
        EXPECT_EQ(settings.tesseractLanguageFromId(QString::fromUtf8(id)), QString::fromUtf8(code))
            << id;
    // Both files are needed: por lacks the data behind its link and rus lacks the character set.
    EXPECT_TRUE(Settings::hasOcrData("cat"));
    EXPECT_FALSE(Settings::hasOcrData("por"));
    EXPECT_FALSE(Settings::hasOcrData("rus"));
    qputenv("TRALUCENT_RESOURCES", oldResources);
}

TEST_F(SettingsTest, StripLanguageQualifier) {
    // The qualifier goes together with the space before it. "A(b)" has no such space and stays
    // whole.
    const std::pair<const char*, const char*> cases[] = {
        {"Chinese (traditional)", "Chinese"},
        {"Chinese (simplified)", "Chinese"},
        {"English", "English"},
        {"A(b)", "A(b)"},
        {"", ""},
    };
    for (const auto& [name, stripped] : cases)
        EXPECT_EQ(Settings::stripLanguageQualifier(name), stripped) << name;
}

TEST_F(SettingsTest, FlagsFallBackToTheGenericOne) {
    QTemporaryDir resources;
    const QByteArray oldResources = qgetenv("TRALUCENT_RESOURCES");
    qputenv("TRALUCENT_RESOURCES", resources.path().toUtf8());
    // The width marks which file an image came from: 16 for zh, 20 for the generic flag.
    const auto makeFlag = [&](const char* name, int width) {
        QImage flag(width, 11, QImage::Format_RGB32);
        flag.fill(Qt::red);
        ASSERT_TRUE(flag.save(resources.filePath(QString::fromUtf8(name) + ".png")));
    };
    EXPECT_EQ(Settings::imageForLanguageId("fr"), nullptr); // no flag at all
    makeFlag("zh", 16);
    makeFlag("generic", 20);
    // -1 stands for no image, so a missing flag fails the comparison instead of dereferencing
    // null.
    const auto width = [](const char* id) {
        const auto image = Settings::imageForLanguageId(QString::fromUtf8(id));
        return image ? image->size().width() : -1;
    };
    // There is no zh-TW.png here, so the flag comes from zh.png.
    EXPECT_EQ(width("zh-TW"), 16);
    EXPECT_EQ(width("zh"), 16);
    // The same id gave null above, before the files were made. The failed lookup was not
    // remembered.
    EXPECT_EQ(width("fr"), 20);
    EXPECT_EQ(width("xx"), 20);
    // An id that would lead out of the folder as a path gets the generic flag, like an unknown
    // one.
    EXPECT_EQ(width("../zh"), 20);
    qputenv("TRALUCENT_RESOURCES", oldResources);
}

TEST_F(SettingsTest, PythonPlistlibReadsWhatWeWriteAndWeReadWhatItWrites) {
    Settings& settings = instance<Settings>();
    settings.setSourceLanguageId("zh-TW");
    settings.setTargetLanguageId("iw");
    settings.persist();
    const QByteArray seen = runPython("import plistlib, sys\n"
                                      "with open(sys.argv[1], 'rb') as f: data = f.read()\n"
                                      "assert data.startswith(b'<?xml'), data[:20]\n"
                                      "d = plistlib.loads(data, fmt=plistlib.FMT_XML)\n"
                                      "print(sorted(d.items()))\n",
                                      {Settings::persistPath()});
    EXPECT_EQ(seen.trimmed(), "[('SourceLanguage', 'zh-TW'), ('TargetLanguage', 'iw')]");

    runPython("import plistlib, sys\n"
              "with open(sys.argv[1], 'wb') as f:\n"
              "    plistlib.dump({'SourceLanguage': 'de', 'TargetLanguage': 'fr'}, f)\n",
              {Settings::persistPath()});
    // The living instance still holds zh-TW and iw. Only a new one reads what Python wrote.
    restartInstance<Settings>();
    EXPECT_EQ(instance<Settings>().sourceLanguageId(), "de");
    EXPECT_EQ(instance<Settings>().targetLanguageId(), "fr");
}

TEST_F(SettingsTest, AnAbsentIdIsLeftOutOfTheFile) {
    Settings& settings = instance<Settings>();
    settings.setSourceLanguageId(QString());
    settings.persist();
    const auto stored = PropertyList::readDictionary(Settings::persistPath());
    ASSERT_TRUE(stored);
    // A null id leaves its key out instead of writing an empty text. Such a file reads back as the
    // target with an empty source, as in StoredPairsAndTheirDefaults.
    EXPECT_EQ(stored->keys(), QStringList{"TargetLanguage"});
}

// A save replaces the file with a new one: the person's own permissions on it stay, whatever
// the process's mask would give a new file.
TEST_F(SettingsTest, ASavedFileKeepsThePermissionsItHad) {
    Settings& settings = instance<Settings>();
    ASSERT_TRUE(settings.persist());
    const QByteArray path = QFile::encodeName(Settings::persistPath());
    for (const mode_t mode : {mode_t(0600), mode_t(0640), mode_t(0604), mode_t(0664)}) {
        // Printed in octal, so a failure names 600 and not 384.
        SCOPED_TRACE(testing::Message() << std::oct << mode);
        ASSERT_EQ(::chmod(path.constData(), mode), 0);
        // Switches the target so that each save has something new to write: en becomes de, then
        // fr, de and fr.
        settings.setTargetLanguageId(settings.targetLanguageId() == "de" ? "fr" : "de");
        ASSERT_TRUE(settings.persist());
        struct stat status {};
        ASSERT_EQ(::stat(path.constData(), &status), 0);
        EXPECT_EQ(status.st_mode & 07777, mode);
    }
}

} // namespace
