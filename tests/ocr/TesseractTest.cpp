/*
 * Runs the OCR engine on text drawn in memory and checks both its readings and its life cycle:
 * when it starts, what ends it and what missing data does. Most tests set a language on an
 * OcrEngine, have it read an image, and then look at the counters of the TesseractEngine inside
 * it. The fixture gathers the log in a string, from which several tests tell the steps that ran.
 * Others drive a TesseractEngine directly: data path first, then a bilevel bitmap, and the
 * returned text is given back through freeText.
 */
#include "ocr/OcrEngine.h"

#include "TestPages.h"
#include "ocr/GarbageLines.h"
#include "ocr/TesseractInterface.h"
#include "platform/Log.h"
#include "platform/Paths.h"

#include <QDir>
#include <QFile>
#include <QPainter>
#include <QRegularExpression>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

// Compared as a whole with the engine's variable, so the order of the characters counts too.
const QString kBlacklist = QStringLiteral("\u00a4\u00b7\u2014");

Image textImage(const QString& text, int width = 700, int height = 120) {
    // Drawing text with Qt needs a QGuiApplication, so each caller gets one here.
    TestPages::ensureGuiApplication();
    QImage image(width, height, QImage::Format_RGB32);
    image.fill(Qt::white);
    QPainter painter(&image);
    QFont font(QStringLiteral("DejaVu Sans"));
    // Letters shrink with a low image: a height of 120 gives 40 pixels, a height of 9 gives 4.
    // Heights below 2 would give 0, which is no valid font size.
    font.setPixelSize(std::min(40, height / 2));
    painter.setFont(font);
    painter.setPen(Qt::black);
    painter.drawText(image.rect().adjusted(20, 0, -20, 0), Qt::AlignVCenter | Qt::AlignLeft, text);
    return Image(image);
}

// A bilevel bitmap of the picture (dark pixels are ink).
std::vector<uint8_t> bilevel(const QImage& image, int* bytesPerLine) {
    *bytesPerLine = (image.width() + 7) / 8;
    // Rows are padded to whole bytes: 700 pixels take 88 bytes, and the last 4 bits of each row
    // stay 0. All bits start as ink.
    std::vector<uint8_t> bits(static_cast<size_t>(*bytesPerLine) * image.height(), 0);
    for (int y = 0; y < image.height(); ++y) {
        for (int x = 0; x < image.width(); ++x) {
            // A light pixel sets its bit, with the leftmost pixel in the highest bit: x = 10 sets
            // 0x20 in the row's second byte.
            if (qGray(image.pixel(x, y)) >= 128)
                bits[y * *bytesPerLine + x / 8] |= 0x80 >> (x % 8);
        }
    }
    return bits;
}

class Recognition : public testing::Test {
protected:
    void SetUp() override {
        // The handler holds a pointer to this fixture, so TearDown has to replace it before the
        // fixture is destroyed.
        Log::setHandler([this](std::string_view text) { m_log.append(text); });
    }
    void TearDown() override {
        // Ended while the handler is still in place, so messages from the ending land in m_log.
        m_engine.end();
        Log::setHandler({});
    }
    // What the language's engine has done.
    const TesseractEngine& probe() const { return m_engine.recognitionEngine(); }
    std::vector<std::string> logLines() const {
        std::vector<std::string> lines;
        size_t start = 0;
        // A line counts only once its line break has come; text after the last break is left out,
        // so "a\nb" gives just "a".
        for (size_t end; (end = m_log.find('\n', start)) != std::string::npos; start = end + 1)
            lines.push_back(m_log.substr(start, end - start));
        return lines;
    }
    std::string m_log;
    OcrEngine m_engine;
};

TEST_F(Recognition, SameLanguageTwiceInitialisesOnce) {
    // Counters are compared as differences from here, so the test does not rely on them starting
    // at zero.
    const auto before = probe().counts();
    m_engine.setLanguage(QStringLiteral("eng"));
    EXPECT_FALSE(probe().ready()) << "the engine starts at the first recognition";
    const auto first = m_engine.recognizeImage(textImage("Hello world"), 1);
    ASSERT_TRUE(first);
    EXPECT_TRUE(first->contains(QStringLiteral("Hello world"))) << first->toStdString();
    m_engine.setLanguage(QStringLiteral("eng"));
    const auto second = m_engine.recognizeImage(textImage("Good morning"), 1);
    ASSERT_TRUE(second);
    EXPECT_TRUE(second->contains(QStringLiteral("Good morning"))) << second->toStdString();
    const auto after = probe().counts();
    EXPECT_EQ(after.initialisations - before.initialisations, 1);
    // Two readings make one start and one clearing: the first starts the engine, the second reuses
    // it and only clears what its classifier had learned.
    EXPECT_EQ(after.classifierClears - before.classifierClears, 1);
    EXPECT_EQ(after.ends, before.ends);
    EXPECT_EQ(probe().language(), "eng");
    EXPECT_EQ(QString::fromStdString(probe().variable("tessedit_char_blacklist")), kBlacklist);
}

TEST_F(Recognition, SwitchingLanguageEndsTheEngine) {
    m_engine.setLanguage(QStringLiteral("eng"));
    ASSERT_TRUE(m_engine.recognizeImage(textImage("one"), 1));
    const auto before = probe().counts();
    // The change ends the old engine at once, but the new one starts only with the next reading;
    // until then ready() is false and only the data path has moved on.
    m_engine.setLanguage(QStringLiteral("spa"));
    EXPECT_EQ(probe().counts().ends - before.ends, 1);
    EXPECT_FALSE(probe().ready());
    ASSERT_NE(probe().dataPath(), nullptr);
    EXPECT_TRUE(QString::fromLocal8Bit(probe().dataPath()).endsWith("/spa.unicharset"));
    EXPECT_EQ(m_engine.language(), QStringLiteral("spa"));
    const auto text = m_engine.recognizeImage(textImage("la casa grande"), 1);
    ASSERT_TRUE(text);
    EXPECT_TRUE(text->contains(QStringLiteral("la casa grande"))) << text->toStdString();
    EXPECT_EQ(probe().counts().initialisations - before.initialisations, 1);
    EXPECT_EQ(probe().language(), "spa");
    EXPECT_EQ(QString::fromStdString(probe().variable("tessedit_char_blacklist")), kBlacklist);
}

// Each engine object holds its own language and engine: two of them read two languages side by
// side, and ending one leaves the other as it was.
TEST_F(Recognition, TwoEnginesKeepTheirOwnLanguages) {
    OcrEngine spanish;
    m_engine.setLanguage(QStringLiteral("eng"));
    spanish.setLanguage(QStringLiteral("spa"));
    // The second round asks each engine again after the other has read, which would show any state
    // the two shared. It also accounts for the single classifier clearing expected of each.
    for (int round = 0; round < 2; ++round) {
        const auto english = m_engine.recognizeImage(textImage("Good morning"), 1);
        ASSERT_TRUE(english);
        EXPECT_TRUE(english->contains(QStringLiteral("Good morning"))) << english->toStdString();
        const auto other = spanish.recognizeImage(textImage("la casa grande"), 1);
        ASSERT_TRUE(other);
        EXPECT_TRUE(other->contains(QStringLiteral("la casa grande"))) << other->toStdString();
    }
    EXPECT_EQ(probe().language(), "eng");
    EXPECT_EQ(spanish.recognitionEngine().language(), "spa");
    for (const TesseractEngine* engine : {&probe(), &spanish.recognitionEngine()}) {
        EXPECT_EQ(engine->counts().initialisations, 1);
        EXPECT_EQ(engine->counts().classifierClears, 1);
        EXPECT_EQ(engine->counts().ends, 0);
    }
    spanish.end();
    EXPECT_FALSE(spanish.recognitionEngine().ready());
    EXPECT_FALSE(spanish.language());
    EXPECT_TRUE(probe().ready());
    EXPECT_EQ(m_engine.language(), QStringLiteral("eng"));
    // Another English reading after the Spanish engine has ended must work without a new start, as
    // the count below confirms.
    EXPECT_TRUE(m_engine.recognizeImage(textImage("Hello"), 1));
    EXPECT_EQ(probe().counts().initialisations, 1);
}

// The orientation engine serves every language: a change of language leaves it loaded, and only
// ending the whole engine ends it.
TEST_F(Recognition, ChangingLanguageKeepsTheOrientationEngine) {
    const QImage grey = textImage("Several words on one line to read", 900)
                            .pixels()
                            .convertToFormat(QImage::Format_Grayscale8);
    EXPECT_FALSE(m_engine.layoutEngine().ready());
    m_engine.setLanguage(QStringLiteral("eng"));
    ASSERT_TRUE(m_engine.recognizeImage(textImage("one"), 1));
    // Called only to load the orientation engine, which neither setting a language nor reading has
    // done; the orientation found is not checked.
    m_engine.detectOrientation(grey);
    ASSERT_TRUE(m_engine.layoutEngine().ready()) << m_log;
    m_engine.setLanguage(QStringLiteral("spa"));
    // The one end counted is that of the English engine, ended by the change to Spanish.
    EXPECT_EQ(probe().counts().ends, 1);
    EXPECT_TRUE(m_engine.layoutEngine().ready());
    m_engine.end();
    EXPECT_FALSE(m_engine.layoutEngine().ready());
    EXPECT_FALSE(m_engine.language());
}

TEST_F(Recognition, NullOrEmptyLanguageStartsEnglish) {
    // The path names the Spanish file on purpose: the engine must still report "eng", which shows
    // that the fallback comes from the language argument and not from the path.
    const QString path =
        Paths::pathForResource(QStringLiteral("spa"), QStringLiteral("unicharset"));
    ASSERT_FALSE(path.isEmpty());
    const QImage image = textImage("Plain words").pixels();
    int bytesPerLine = 0;
    const std::vector<uint8_t> bits = bilevel(image, &bytesPerLine);
    TesseractEngine engine;
    for (const char* language : {static_cast<const char*>(nullptr), ""}) {
        // Set anew in each round, because end() drops the path.
        engine.setDataPath(QFile::encodeName(path).constData());
        char* text =
            engine.recognize(language, bits.data(), image.width(), image.height(), bytesPerLine);
        ASSERT_NE(text, nullptr);
        EXPECT_NE(std::string(text).find("Plain words"), std::string::npos) << text;
        TesseractEngine::freeText(text);
        EXPECT_EQ(engine.language(), "eng");
        engine.end();
        EXPECT_FALSE(engine.ready());
        EXPECT_EQ(engine.dataPath(), nullptr);
    }
}

// Printed words above a band of speckle: the engine's lines come with a confidence per word, and
// the words survive the noise guard while what it drops is only speckle it doubted.
TEST_F(Recognition, LinesComeWithWordConfidencesAndTheWordsSurviveTheGuard) {
    // The words sit around y = 120, the middle of the 240 pixels, and so clear of the speckle that
    // starts at 150.
    QImage image = textImage("Plain words", 700, 240).pixels();
    uint32_t state = 12345;
    for (int y = 150; y < 230; y += 3) {
        for (int x = 10; x < 690; x += 3) {
            // A linear congruential step from a fixed seed, so the speckle is the same on every
            // run. The unsigned product wraps at 32 bits, which is well defined.
            state = state * 1664525u + 1013904223u;
            // Uses the top byte, since the low bits of such a generator repeat quickly. Of its 256
            // values 52 divide by 5, so about one grid point in five turns black.
            if ((state >> 24) % 5 == 0)
                image.setPixel(x, y, qRgb(0, 0, 0));
        }
    }
    int bytesPerLine = 0;
    const std::vector<uint8_t> bits = bilevel(image, &bytesPerLine);
    TesseractEngine engine;
    engine.setDataPath(QFile::encodeName(Paths::pathForResource(QStringLiteral("eng"),
                                                                QStringLiteral("unicharset")))
                           .constData());
    char* text = engine.recognize("eng", bits.data(), image.width(), image.height(), bytesPerLine);
    ASSERT_NE(text, nullptr);
    // The QString takes its own copy, so raw stays valid after the engine's text is freed.
    const QString raw = QString::fromUtf8(text);
    TesseractEngine::freeText(text);
    const std::vector<RecognizedLine> lines = engine.recognizedLines();
    ASSERT_FALSE(lines.empty());
    bool found = false;
    for (const RecognizedLine& line : lines) {
        EXPECT_FALSE(line.wordConfidences.empty()) << line.text;
        for (float confidence : line.wordConfidences) {
            EXPECT_GE(confidence, 0.0f);
            EXPECT_LE(confidence, 100.0f);
        }
        EXPECT_TRUE(raw.contains(QString::fromUtf8(line.text))) << line.text;
        // Needs a line of exactly these words: with speckle joined to it, found would stay false
        // and the test would fail.
        if (line.text == "Plain words") {
            found = true;
            EXPECT_FALSE(
                GarbageLines::isNoise(QStringLiteral("Plain words"), line.wordConfidences));
        }
    }
    EXPECT_TRUE(found) << raw.toStdString();
    const QString kept = GarbageLines::withoutNoise(raw, lines);
    EXPECT_TRUE(kept.contains(QStringLiteral("Plain words"))) << kept.toStdString();
}

TEST_F(Recognition, TinyImagesGiveNone) {
    m_engine.setLanguage(QStringLiteral("eng"));
    for (const QSize size : {QSize(9, 200), QSize(200, 9)}) {
        // The log starts afresh for each size, as the line count below is for one reading only.
        m_log.clear();
        EXPECT_FALSE(m_engine.recognizeImage(textImage("x", size.width(), size.height()), 1));
        const auto lines = logLines();
        // Two lines mean that levelling and binarizing ran but no recognition followed: nine
        // pixels in either direction are too few to read.
        ASSERT_EQ(lines.size(), 2u) << m_log;
        // Searching backwards from position 0 can match only at the start, so this asks whether
        // the line begins with the words.
        EXPECT_EQ(lines[0].rfind("Auto-leveled image in ", 0), 0u);
        EXPECT_EQ(lines[1].rfind("Binarized image using Chow-Kaneko algorithm in ", 0), 0u);
    }
    // A null image must give no text either, rather than fail.
    EXPECT_FALSE(m_engine.recognizeImage(Image(QImage()), 1));
}

TEST_F(Recognition, FlagsDecideTheAutoLevelStep) {
    m_engine.setLanguage(QStringLiteral("eng"));
    // Matches a whole line such as "Image recognized in 0.42 seconds", with exactly two decimals.
    const QRegularExpression timing(
        QStringLiteral("^(Auto-leveled image|Binarized image using Chow-Kaneko algorithm|Image "
                       "recognized) in [0-9]+\\.[0-9]{2} seconds$"));
    // Only the lowest bit decides: 1 and 3 level the image and log three lines, 0 and 2 skip the
    // step and log two. The second bit must change neither.
    for (const unsigned flags : {1u, 0u, 2u, 3u}) {
        m_log.clear();
        ASSERT_TRUE(m_engine.recognizeImage(textImage("Seven days"), flags));
        const auto lines = logLines();
        const bool autoLevel = flags & 1;
        ASSERT_EQ(lines.size(), autoLevel ? 3u : 2u) << "flags " << flags << ": " << m_log;
        for (const std::string& line : lines)
            EXPECT_TRUE(timing.match(QString::fromStdString(line)).hasMatch()) << line;
        EXPECT_EQ(lines[0].rfind("Auto-leveled", 0) == 0, autoLevel) << "flags " << flags;
        EXPECT_EQ(lines.back().rfind("Image recognized in ", 0), 0u);
    }
}

TEST_F(Recognition, TheBlacklistedCharactersNeverCome) {
    m_engine.setLanguage(QStringLiteral("eng"));
    const auto text = m_engine.recognizeImage(
        textImage(QStringLiteral("price \u00a4 5 \u00b7 tea \u2014 cake \u2014 milk"), 900), 1);
    ASSERT_TRUE(text);
    // Shows that the line was really read; an empty text would pass the loop below without proving
    // anything.
    EXPECT_TRUE(text->contains(QStringLiteral("tea"))) << text->toStdString();
    for (const QChar c : kBlacklist)
        EXPECT_FALSE(text->contains(c)) << text->toStdString();
}

// Linux lists one directory per thread of the process under /proc/self/task, so their number is
// the thread count.
int threadCount() {
    return static_cast<int>(QDir(QStringLiteral("/proc/self/task"))
                                .entryList(QDir::Dirs | QDir::NoDotAndDotDot)
                                .size());
}

// The engine's OpenMP threads were several times slower than one thread (bench/ocr), so unless
// the user sets an OpenMP variable the engine starts no threads of its own.
TEST_F(Recognition, TheEngineRunsOnTheCallingThread) {
    for (const char* variable : {"OMP_THREAD_LIMIT", "OMP_NUM_THREADS", "OMP_MAX_ACTIVE_LEVELS"}) {
        if (qEnvironmentVariableIsSet(variable))
            GTEST_SKIP() << variable << " is set";
    }
    // Drawn before the threads are counted, so threads that Qt starts for the application are not
    // laid to the engine.
    const Image page = textImage("Several words on one line to read", 900);
    m_engine.setLanguage(QStringLiteral("eng"));
    const int before = threadCount();
    // The first reading also starts the engine, the second runs on the loaded one; neither may
    // leave more threads behind.
    ASSERT_TRUE(m_engine.recognizeImage(page, 1));
    ASSERT_TRUE(m_engine.recognizeImage(page, 1));
    EXPECT_EQ(threadCount(), before);
}

TEST_F(Recognition, EndWithoutLanguageDoesNothing) {
    const auto before = probe().counts();
    // Ending twice with nothing started must be harmless and must not count as an end.
    m_engine.end();
    m_engine.end();
    EXPECT_EQ(probe().counts().ends, before.ends);
    EXPECT_FALSE(m_engine.language());
}

TEST_F(Recognition, EndWithoutEngineReleasesTheDataPath) {
    TesseractEngine engine;
    // The file does not exist: setting the path only stores it, and nothing is opened before a
    // recognition.
    engine.setDataPath("/nowhere/eng.unicharset");
    ASSERT_NE(engine.dataPath(), nullptr);
    EXPECT_STREQ(engine.dataPath(), "/nowhere/eng.unicharset");
    engine.end();
    EXPECT_EQ(engine.dataPath(), nullptr);
    // Only the ending of a started engine is counted; releasing a path alone is not.
    EXPECT_EQ(engine.counts().ends, 0);
}

TEST_F(Recognition, MissingCharacterSetFileWarnsOnceAndGivesNone) {
    // The warning comes from setting the language, before any reading, and must be the only line
    // logged.
    m_engine.setLanguage(QStringLiteral("xyz"));
    const auto lines = logLines();
    ASSERT_EQ(lines.size(), 1u) << m_log;
    EXPECT_EQ(lines[0].rfind("Warning", 0), 0u);
    EXPECT_NE(lines[0].find("xyz.unicharset"), std::string::npos) << lines[0];
    EXPECT_EQ(probe().dataPath(), nullptr);
    EXPECT_FALSE(m_engine.recognizeImage(textImage("Hello"), 1));
    // The language is remembered even though its file was not found, so language() alone does not
    // tell whether a reading can succeed.
    EXPECT_EQ(m_engine.language(), QStringLiteral("xyz"));
}

TEST_F(Recognition, MissingEngineDataGivesNoneWithAWarning) {
    // The folder is removed when this object goes out of scope, so it has to live until the
    // reading below is over.
    QTemporaryDir resources;
    ASSERT_TRUE(resources.isValid());
    // Only the character set file is copied: setLanguage finds what it looks for, and the failure
    // comes later, when the engine starts without its data.
    ASSERT_TRUE(QFile::copy(Paths::pathForResource("eng", "unicharset"),
                            resources.filePath("eng.unicharset")));
    const QByteArray saved = qgetenv("TRALUCENT_RESOURCES");
    // The variable points at the temporary folder only while the language is set. The reading
    // after it must still fail, so the folder has to be settled by setLanguage and not looked up
    // again.
    qputenv("TRALUCENT_RESOURCES", QFile::encodeName(resources.path()));
    m_engine.setLanguage(QStringLiteral("eng"));
    qputenv("TRALUCENT_RESOURCES", saved);
    EXPECT_FALSE(m_engine.recognizeImage(textImage("Hello"), 1));
    EXPECT_NE(m_log.find("Warning"), std::string::npos) << m_log;
    EXPECT_FALSE(probe().ready());
}

} // namespace
