#include "ocr/Tesseract.h"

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

const QString kBlacklist = QStringLiteral("\u00a4\u00b7\u2014");

Image textImage(const QString& text, int width = 700, int height = 120) {
    TestPages::ensureGuiApplication();
    QImage image(width, height, QImage::Format_RGB32);
    image.fill(Qt::white);
    QPainter painter(&image);
    QFont font(QStringLiteral("DejaVu Sans"));
    font.setPixelSize(std::min(40, height / 2));
    painter.setFont(font);
    painter.setPen(Qt::black);
    painter.drawText(image.rect().adjusted(20, 0, -20, 0), Qt::AlignVCenter | Qt::AlignLeft, text);
    return Image(image);
}

// A bilevel bitmap of the picture (dark pixels are ink).
std::vector<uint8_t> bilevel(const QImage& image, int* bytesPerLine) {
    *bytesPerLine = (image.width() + 7) / 8;
    std::vector<uint8_t> bits(static_cast<size_t>(*bytesPerLine) * image.height(), 0);
    for (int y = 0; y < image.height(); ++y) {
        for (int x = 0; x < image.width(); ++x) {
            if (qGray(image.pixel(x, y)) >= 128)
                bits[y * *bytesPerLine + x / 8] |= 0x80 >> (x % 8);
        }
    }
    return bits;
}

class Recognition : public testing::Test {
protected:
    void SetUp() override {
        Tesseract::terminate();
        Log::setHandler([this](std::string_view text) { m_log.append(text); });
    }
    void TearDown() override {
        Tesseract::terminate();
        Log::setHandler({});
    }
    std::vector<std::string> logLines() const {
        std::vector<std::string> lines;
        size_t start = 0;
        for (size_t end; (end = m_log.find('\n', start)) != std::string::npos; start = end + 1)
            lines.push_back(m_log.substr(start, end - start));
        return lines;
    }
    std::string m_log;
};

TEST_F(Recognition, SameLanguageTwiceInitialisesOnce) {
    const auto before = TesseractProbe::counts();
    Tesseract::init(QStringLiteral("eng"));
    EXPECT_FALSE(TesseractProbe::engineReady()) << "the engine starts at the first recognition";
    const auto first = Tesseract::recognizeStringFromImage(textImage("Hello world"), 1);
    ASSERT_TRUE(first);
    EXPECT_TRUE(first->contains(QStringLiteral("Hello world"))) << first->toStdString();
    Tesseract::init(QStringLiteral("eng"));
    const auto second = Tesseract::recognizeStringFromImage(textImage("Good morning"), 1);
    ASSERT_TRUE(second);
    EXPECT_TRUE(second->contains(QStringLiteral("Good morning"))) << second->toStdString();
    const auto after = TesseractProbe::counts();
    EXPECT_EQ(after.initialisations - before.initialisations, 1);
    EXPECT_EQ(after.classifierClears - before.classifierClears, 1);
    EXPECT_EQ(after.ends, before.ends);
    EXPECT_EQ(TesseractProbe::engineLanguage(), "eng");
    EXPECT_EQ(QString::fromStdString(TesseractProbe::engineVariable("tessedit_char_blacklist")),
              kBlacklist);
}

TEST_F(Recognition, SwitchingLanguageEndsTheEngine) {
    Tesseract::init(QStringLiteral("eng"));
    ASSERT_TRUE(Tesseract::recognizeStringFromImage(textImage("one"), 1));
    const auto before = TesseractProbe::counts();
    Tesseract::init(QStringLiteral("spa"));
    EXPECT_EQ(TesseractProbe::counts().ends - before.ends, 1);
    EXPECT_FALSE(TesseractProbe::engineReady());
    ASSERT_NE(TesseractProbe::dataPath(), nullptr);
    EXPECT_TRUE(QString::fromLocal8Bit(TesseractProbe::dataPath()).endsWith("/spa.unicharset"));
    EXPECT_EQ(Tesseract::currentLanguage(), QStringLiteral("spa"));
    const auto text = Tesseract::recognizeStringFromImage(textImage("la casa grande"), 1);
    ASSERT_TRUE(text);
    EXPECT_TRUE(text->contains(QStringLiteral("la casa grande"))) << text->toStdString();
    EXPECT_EQ(TesseractProbe::counts().initialisations - before.initialisations, 1);
    EXPECT_EQ(TesseractProbe::engineLanguage(), "spa");
    EXPECT_EQ(QString::fromStdString(TesseractProbe::engineVariable("tessedit_char_blacklist")),
              kBlacklist);
}

TEST_F(Recognition, NullOrEmptyLanguageStartsEnglish) {
    const QString path =
        Paths::pathForResource(QStringLiteral("spa"), QStringLiteral("unicharset"));
    ASSERT_FALSE(path.isEmpty());
    const QImage image = textImage("Plain words").pixels();
    int bytesPerLine = 0;
    const std::vector<uint8_t> bits = bilevel(image, &bytesPerLine);
    for (const char* language : {static_cast<const char*>(nullptr), ""}) {
        TesseractStart(QFile::encodeName(path).constData());
        char* text =
            TessRecognize(language, bits.data(), image.width(), image.height(), bytesPerLine);
        ASSERT_NE(text, nullptr);
        EXPECT_NE(std::string(text).find("Plain words"), std::string::npos) << text;
        TessFreeText(text);
        EXPECT_EQ(TesseractProbe::engineLanguage(), "eng");
        TesseractEnd();
        EXPECT_FALSE(TesseractProbe::engineReady());
        EXPECT_EQ(TesseractProbe::dataPath(), nullptr);
    }
}

// Printed words above a band of speckle: the engine's lines come with a confidence per word, and
// the words survive the noise guard while what it drops is only speckle it doubted.
TEST_F(Recognition, LinesComeWithWordConfidencesAndTheWordsSurviveTheGuard) {
    QImage image = textImage("Plain words", 700, 240).pixels();
    uint32_t state = 12345;
    for (int y = 150; y < 230; y += 3) {
        for (int x = 10; x < 690; x += 3) {
            state = state * 1664525u + 1013904223u;
            if ((state >> 24) % 5 == 0)
                image.setPixel(x, y, qRgb(0, 0, 0));
        }
    }
    int bytesPerLine = 0;
    const std::vector<uint8_t> bits = bilevel(image, &bytesPerLine);
    TesseractStart(QFile::encodeName(
                       Paths::pathForResource(QStringLiteral("eng"), QStringLiteral("unicharset")))
                       .constData());
    char* text = TessRecognize("eng", bits.data(), image.width(), image.height(), bytesPerLine);
    ASSERT_NE(text, nullptr);
    const QString raw = QString::fromUtf8(text);
    TessFreeText(text);
    const std::vector<RecognizedLine> lines = TessRecognizedLines();
    ASSERT_FALSE(lines.empty());
    bool found = false;
    for (const RecognizedLine& line : lines) {
        EXPECT_FALSE(line.wordConfidences.empty()) << line.text;
        for (float confidence : line.wordConfidences) {
            EXPECT_GE(confidence, 0.0f);
            EXPECT_LE(confidence, 100.0f);
        }
        EXPECT_TRUE(raw.contains(QString::fromUtf8(line.text))) << line.text;
        if (line.text == "Plain words") {
            found = true;
            EXPECT_FALSE(
                GarbageLines::isNoise(QStringLiteral("Plain words"), line.wordConfidences));
        }
    }
    EXPECT_TRUE(found) << raw.toStdString();
    const QString kept = GarbageLines::withoutNoise(raw, lines);
    EXPECT_TRUE(kept.contains(QStringLiteral("Plain words"))) << kept.toStdString();
    TesseractEnd();
}

TEST_F(Recognition, TinyImagesGiveNone) {
    Tesseract::init(QStringLiteral("eng"));
    for (const QSize size : {QSize(9, 200), QSize(200, 9)}) {
        m_log.clear();
        EXPECT_FALSE(
            Tesseract::recognizeStringFromImage(textImage("x", size.width(), size.height()), 1));
        const auto lines = logLines();
        ASSERT_EQ(lines.size(), 2u) << m_log;
        EXPECT_EQ(lines[0].rfind("Auto-leveled image in ", 0), 0u);
        EXPECT_EQ(lines[1].rfind("Binarized image using Chow-Kaneko algorithm in ", 0), 0u);
    }
    EXPECT_FALSE(Tesseract::recognizeStringFromImage(Image(QImage()), 1));
}

TEST_F(Recognition, FlagsDecideTheAutoLevelStep) {
    Tesseract::init(QStringLiteral("eng"));
    const QRegularExpression timing(
        QStringLiteral("^(Auto-leveled image|Binarized image using Chow-Kaneko algorithm|Image "
                       "recognized) in [0-9]+\\.[0-9]{2} seconds$"));
    for (const unsigned flags : {1u, 0u, 2u, 3u}) {
        m_log.clear();
        ASSERT_TRUE(Tesseract::recognizeStringFromImage(textImage("Seven days"), flags));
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
    Tesseract::init(QStringLiteral("eng"));
    const auto text = Tesseract::recognizeStringFromImage(
        textImage(QStringLiteral("price \u00a4 5 \u00b7 tea \u2014 cake \u2014 milk"), 900), 1);
    ASSERT_TRUE(text);
    EXPECT_TRUE(text->contains(QStringLiteral("tea"))) << text->toStdString();
    for (const QChar c : kBlacklist)
        EXPECT_FALSE(text->contains(c)) << text->toStdString();
}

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
    const Image page = textImage("Several words on one line to read", 900);
    Tesseract::init(QStringLiteral("eng"));
    const int before = threadCount();
    ASSERT_TRUE(Tesseract::recognizeStringFromImage(page, 1));
    ASSERT_TRUE(Tesseract::recognizeStringFromImage(page, 1));
    EXPECT_EQ(threadCount(), before);
}

TEST_F(Recognition, TerminateWithoutLanguageDoesNothing) {
    const auto before = TesseractProbe::counts();
    Tesseract::terminate();
    Tesseract::terminate();
    EXPECT_EQ(TesseractProbe::counts().ends, before.ends);
    EXPECT_FALSE(Tesseract::currentLanguage());
}

TEST_F(Recognition, EndWithoutEngineReleasesTheDataPath) {
    const auto before = TesseractProbe::counts();
    TesseractStart("/nowhere/eng.unicharset");
    ASSERT_NE(TesseractProbe::dataPath(), nullptr);
    EXPECT_STREQ(TesseractProbe::dataPath(), "/nowhere/eng.unicharset");
    TesseractEnd();
    EXPECT_EQ(TesseractProbe::dataPath(), nullptr);
    EXPECT_EQ(TesseractProbe::counts().ends, before.ends);
}

TEST_F(Recognition, MissingCharacterSetFileWarnsOnceAndGivesNone) {
    Tesseract::init(QStringLiteral("xyz"));
    const auto lines = logLines();
    ASSERT_EQ(lines.size(), 1u) << m_log;
    EXPECT_EQ(lines[0].rfind("Warning", 0), 0u);
    EXPECT_NE(lines[0].find("xyz.unicharset"), std::string::npos) << lines[0];
    EXPECT_EQ(TesseractProbe::dataPath(), nullptr);
    EXPECT_FALSE(Tesseract::recognizeStringFromImage(textImage("Hello"), 1));
    EXPECT_EQ(Tesseract::currentLanguage(), QStringLiteral("xyz"));
}

TEST_F(Recognition, MissingEngineDataGivesNoneWithAWarning) {
    QTemporaryDir resources;
    ASSERT_TRUE(resources.isValid());
    ASSERT_TRUE(QFile::copy(Paths::pathForResource("eng", "unicharset"),
                            resources.filePath("eng.unicharset")));
    const QByteArray saved = qgetenv("TRALUCENT_RESOURCES");
    qputenv("TRALUCENT_RESOURCES", QFile::encodeName(resources.path()));
    Tesseract::init(QStringLiteral("eng"));
    qputenv("TRALUCENT_RESOURCES", saved);
    EXPECT_FALSE(Tesseract::recognizeStringFromImage(textImage("Hello"), 1));
    EXPECT_NE(m_log.find("Warning"), std::string::npos) << m_log;
    EXPECT_FALSE(TesseractProbe::engineReady());
}

} // namespace
