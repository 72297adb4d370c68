// `tralucent recognize` and `tralucent postprocess` as a user runs them.

#include "../support/ProgramRun.h"
#include "PhotoScenes.h"
#include "ProgressiveJpeg.h"
#include "RealPages.h"
#include "TestPages.h"
#include "TextPhotos.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QFont>
#include <QImage>
#include <QPainter>
#include <QProcess>
#include <QTemporaryDir>
#include <QTransform>

#include <gtest/gtest.h>

#include <memory>

namespace {

using Result = ProgramRun;

// Runs the built program once and hands back its exit code, standard output and standard error.
// TRALUCENT_EXECUTABLE has to be defined as a string literal, since it goes through
// QStringLiteral; without an input argument the program gets empty standard input.
Result run(const QStringList& arguments, const QByteArray& input = QByteArray()) {
    return runProgram(QStringLiteral(TRALUCENT_EXECUTABLE), arguments, input);
}

// The pictures are drawn once for the whole suite and shared by its tests, which only read them. A
// test that needs a picture of its own writes it into the same folder under a new name, as
// 48mp.jpg and receipt.jpg are, so that the tests can run in any order.
class Commands : public testing::Test {
protected:
    static void SetUpTestSuite() {
        // Qt needs a GUI application before it can load fonts and draw text, so this has to come
        // before the first picture.
        TestPages::ensureGuiApplication();
        // Test processes may run side by side: each draws its pictures into its own folder.
        QDir().mkpath(QStringLiteral(TEST_PAGES_DIR));
        // QTemporaryDir puts unique letters in place of the XXXXXX but does not create missing
        // parent folders, hence the mkpath before it.
        s_folder = std::make_unique<QTemporaryDir>(QStringLiteral(TEST_PAGES_DIR "/run-XXXXXX"));
        ASSERT_TRUE(s_folder->isValid());
        writeScreenSizedPicture();
        writeFramePhotos();
        for (const auto& page : TestPages::pages()) {
            if (page.name == u"sideways") {
                QFile file(path("sideways.jpg"));
                ASSERT_TRUE(file.open(QIODevice::WriteOnly));
                // The encoded bytes are kept in memory because two files come from them: the whole
                // photo and its cut copy.
                const QByteArray jpeg = TestPages::jpegFile(page);
                file.write(jpeg);
                QFile cut(path("cut.jpg"));
                ASSERT_TRUE(cut.open(QIODevice::WriteOnly));
                // Keeps the first 60 % of the bytes, so 100000 bytes would leave 60000. The start
                // of the file is intact and only the picture data ends early, which
                // RecognizeRejectsBadInput expects to be reported as "cut short".
                cut.write(jpeg.left(jpeg.size() * 6 / 10));
                QFile scans(path("scans.jpg"));
                ASSERT_TRUE(scans.open(QIODevice::WriteOnly));
                // Asks for 20000 scans, far above the 500 that the program's refusal names, so a
                // moderate change of that limit leaves the test valid.
                scans.write(ProgressiveJpeg::ofScans(TestPages::render(page), 20000));
            } else if (page.name == u"tinted") {
                // Stored and shown turned, without any orientation tag: --rotate puts it right.
                const QImage turned = TestPages::render(page).transformed(QTransform().rotate(-90));
                ASSERT_TRUE(turned.save(path("turned.png")));
                // Kept as the reference text against which RecognizeTurnsAndUsesTheLanguage
                // measures its reading of turned.png.
                s_german = page.text;
            }
        }
    }
    // A picture the size of the screen, with a few words in its upper part.
    static void writeScreenSizedPicture() {
        // The size matters: RecognizeUpsamplesASmallSelectionOfAScreenSizedPicture relies on a
        // picture this small being scaled up.
        QImage screen(320, 480, QImage::Format_RGB32);
        screen.fill(Qt::white);
        QPainter painter(&screen);
        QFont font(QStringLiteral("DejaVu Serif"));
        font.setPixelSize(20);
        painter.setFont(font);
        painter.setPen(Qt::black);
        // The words stay within rows 10 to 139, so the selection "0,0,320,150" used by several
        // tests holds them completely.
        painter.drawText(QRect(10, 10, 300, 130), Qt::AlignCenter | Qt::TextWordWrap,
                         QStringLiteral("Open every day from nine to five"));
        painter.end();
        ASSERT_TRUE(screen.save(path("screen.png")));
    }
    // Four lines of text turned a quarter turn clockwise, and a photo without text.
    static void writeFramePhotos() {
        TextPhotos::Plan plan;
        plan.size = QSize(2000, 1500);
        plan.turned = 1;
        plan.lines = 4;
        plan.seed = 5;
        const TextPhotos::Photo photo = TextPhotos::render(plan);
        ASSERT_TRUE(photo.image.save(path("text-turned.png")));
        // The block is in pixels of the picture as stored, still turned;
        // FrameProposesTheTextAndTheTurn maps it to the upright picture before comparing.
        s_turnedBlock = photo.block;
        // Everything else in the plan stays the same, so the two photos are planned with the same
        // size, turn and seed and differ only in their number of lines.
        plan.lines = 0;
        ASSERT_TRUE(TextPhotos::render(plan).image.save(path("no-text.png")));
        // Twelve-megapixel photos of nothing: a noisy gradient and an empty table.
        for (const RealPages::Kind kind :
             {RealPages::Kind::NoisyGradient, RealPages::Kind::EmptyTable}) {
            const QImage nothing = RealPages::render({kind, QSize(4000, 3000), 0, 29}).image;
            // The file name comes from kindName, and RecognizeSaysWhenThereIsNoText opens these
            // files as noisy-gradient.jpg and empty-table.jpg: a renamed kind needs its new name
            // there too.
            ASSERT_TRUE(nothing.save(path(qPrintable(RealPages::kindName(kind) + ".jpg"))));
        }
    }
    // Destroying the QTemporaryDir deletes the folder with the pictures in it, those added by
    // single tests included.
    static void TearDownTestSuite() { s_folder.reset(); }
    static QString folder() { return s_folder->path(); }
    static QString path(const char* name) { return QDir(folder()).filePath(name); }
    // These are static because googletest makes a new fixture object for each test, while
    // SetUpTestSuite runs once, without an object, and has to leave its results somewhere.
    static inline QString s_german;
    static inline QRect s_turnedBlock;
    static inline std::unique_ptr<QTemporaryDir> s_folder;
};

TEST_F(Commands, PostprocessCleansStandardInput) {
    // Covers four repairs at once: the outer white space goes, "ls" becomes "Is", "0K" becomes
    // "OK" and "lt" becomes "it". The last stays in lower case although it follows a question
    // mark.
    const Result english = run({"postprocess", "eng"}, "  ls it 0K? lt is.\n");
    EXPECT_EQ(english.exitCode, 0) << english.err.toStdString();
    EXPECT_EQ(english.out, QStringLiteral("Is it OK? it is."));
    const Result spanish = run({"postprocess", "spa"}, "EI perro de Ia casa\u2014");
    EXPECT_EQ(spanish.out, QStringLiteral("El perro de la casa\u2014"));
    EXPECT_EQ(run({"postprocess", "eng"}, "").out, QString());
}

TEST_F(Commands, PostprocessRejectsBadInput) {
    // In order: no code, one code too many, bytes that are not UTF-8 (0xff and 0xfe never occur in
    // it) and a code that does not exist. Each must leave standard output empty, so that a caller
    // never takes an error for a result.
    for (const auto& [arguments, input] : std::vector<std::pair<QStringList, QByteArray>>{
             {{"postprocess"}, "text"},
             {{"postprocess", "eng", "spa"}, "text"},
             {{"postprocess", "eng"}, "bad \xff\xfe bytes"},
             {{"postprocess", "xyz"}, "text"}}) {
        const Result result = run(arguments, input);
        EXPECT_NE(result.exitCode, 0) << arguments.join(' ').toStdString();
        EXPECT_TRUE(result.err.startsWith("tralucent: ")) << result.err.toStdString();
        EXPECT_TRUE(result.out.isEmpty());
    }
    // Checks only the start of the list, which is in alphabetical order: a new code that sorts
    // before "est" has to be added here.
    EXPECT_TRUE(run({"postprocess", "xyz"}, "text")
                    .err.contains("unknown OCR code \"xyz\"; the codes are afr, ara, bel, bul, "
                                  "cat, ces, chi_sim, chi_tra, dan, deu, ell, eng, est"));
}

// Where a language's own OCR data is not installed (the package only recommends it), its photos
// are read with the data it falls back to, or not at all, and the command says why.
TEST_F(Commands, RecognizeSaysWhenALanguagesOwnDataIsMissing) {
    // Stands in for the real resource folder: it links to each entry there except the Portuguese
    // and Japanese data, so both look uninstalled while the installed files stay untouched.
    QTemporaryDir resources;
    const QDir real(qEnvironmentVariable("TRALUCENT_RESOURCES"));
    for (const QFileInfo& file : real.entryInfoList(QDir::AllEntries | QDir::NoDotAndDotDot)) {
        // The complete base name is all that stands before the last dot, so a file is left out
        // whatever its suffix is.
        if (file.completeBaseName() != u"por" && file.completeBaseName() != u"jpn")
            ASSERT_TRUE(QFile::link(file.absoluteFilePath(), resources.filePath(file.fileName())));
    }
    const QByteArray old = qgetenv("TRALUCENT_RESOURCES");
    // The setting reaches the program through the environment, so the four runs have to stand
    // between this line and the one that puts the old value back. The links are made earlier: a
    // failed assertion there returns before anything has changed.
    qputenv("TRALUCENT_RESOURCES", resources.path().toUtf8());
    const QString photo = path("screen.png");
    // An OCR code asks for exactly that data, so its absence is an error. A language id may be
    // served by other data: Portuguese falls back to spa in the next run, while Japanese has
    // nothing to fall back to.
    const Result own = run({"recognize", photo, "--ocr", "por"});
    const Result fallback = run({"recognize", photo, "--language", "pt", "--rect", "0,0,320,150"});
    const Result none = run({"recognize", photo, "--language", "ja"});
    const Result help = run({"recognize", "--help"});
    qputenv("TRALUCENT_RESOURCES", old);

    EXPECT_EQ(own.exitCode, 1);
    EXPECT_EQ(own.err, "tralucent: the OCR data of \"por\" is not installed (Debian package "
                       "tesseract-ocr-por)\n");
    EXPECT_EQ(fallback.exitCode, 0) << fallback.err.toStdString();
    EXPECT_TRUE(fallback.out.contains("every day")) << fallback.out.toStdString();
    EXPECT_EQ(none.exitCode, 1);
    EXPECT_EQ(none.err, "tralucent: Japanese (ja) cannot be recognized from photos\n");
    // The help follows what is installed: Portuguese is listed with the code it falls back to, and
    // Japanese is not listed at all.
    EXPECT_TRUE(help.out.contains("  pt\n      Portuguese, OCR code spa\n"));
    EXPECT_FALSE(help.out.contains("  ja\n"));
}

// Standard input is held to what one argument may hold (128 KiB), refused as soon as more has
// come, never read whole first: an endless stream ends as a refusal, not an exhausted memory.
TEST_F(Commands, PostprocessReadsStandardInputUpToTheLimitOfAnArgument) {
    const qsizetype limit = 128 * 1024;
    struct Case {
        qsizetype bytes;
        bool read;
    };
    // Tests both sides of the limit, 131071 and 131072 bytes accepted and 131073 refused, then 64
    // MiB (64 << 20 = 67108864 bytes) for an input far beyond it.
    for (const Case& c : {Case{limit - 1, true}, Case{limit, true}, Case{limit + 1, false},
                          Case{qsizetype(64) << 20, false}}) {
        SCOPED_TRACE(c.bytes);
        const Result result = run({"postprocess", "eng"}, QByteArray(c.bytes, 'a'));
        if (c.read) {
            EXPECT_EQ(result.exitCode, 0) << result.err.toStdString();
            // A single long word of the letter a offers nothing to trim or repair, so the output
            // has to be as long as the input; a shorter one would mean that text was lost on the
            // way.
            EXPECT_EQ(result.out.size(), c.bytes);
        } else {
            EXPECT_EQ(result.exitCode, 1);
            EXPECT_EQ(result.err, "tralucent: standard input holds more than 128 KiB, more than "
                                  "one text may\n");
            EXPECT_TRUE(result.out.isEmpty());
        }
    }
}

TEST_F(Commands, RecognizeReadsASidewaysPhotoUpright) {
    // No --rotate is given, so the words can only be read if the program turns the photo upright
    // by itself.
    const Result result = run({"recognize", path("sideways.jpg"), "--rect", "0,0,1400,600"});
    ASSERT_EQ(result.exitCode, 0) << result.err.toStdString();
    EXPECT_TRUE(result.out.contains("Keep this door closed")) << result.out.toStdString();
    EXPECT_EQ(result.err, "") << "only the result, by default";
}

// The engine's timings only when asked for, wherever the option stands before "--".
TEST_F(Commands, RecognizeTellsItsTimingsOnlyWhenVerbose) {
    const QString photo = path("screen.png");
    // The option stands before the command, directly after it and at the very end; all three have
    // to work alike.
    for (const QStringList& arguments :
         {QStringList{"-v", "recognize", photo, "--rect", "0,0,320,150"},
          QStringList{"recognize", "--verbose", photo, "--rect", "0,0,320,150"},
          QStringList{"recognize", photo, "--rect", "0,0,320,150", "-v"}}) {
        const Result result = run(arguments);
        ASSERT_EQ(result.exitCode, 0) << result.err.toStdString();
        EXPECT_TRUE(result.out.contains("every day")) << result.out.toStdString();
        for (const char* line : {"Auto-leveled image in ",
                                 "Binarized image using Chow-Kaneko "
                                 "algorithm in ",
                                 "Image recognized in "})
            EXPECT_TRUE(result.err.contains(line)) << arguments.join(' ').toStdString();
        // That prefix marks the program's own error messages, so the timings must come without it.
        EXPECT_FALSE(result.err.contains("tralucent:")) << result.err.toStdString();
    }
}

// Each command's help names what it takes and how it ends.
TEST_F(Commands, EachCommandsHelpListsItsIdsCodesAndExitCodes) {
    struct Case {
        const char* command;
        QStringList mentions;
    };
    // The mentions are what one command's help must hold beyond the common parts, line breaks and
    // indentation included. An empty list means that only the common parts are checked.
    for (const Case& c :
         {Case{"translate",
               {"Language ids:", "  zh-TW\n      Chinese (traditional)", "  2\n",
                "  3\n      no translation"}},
          Case{"recognize",
               {"OCR codes:", "  deu\n      German",
                "  de\n      German, OCR code "
                "deu"}},
          Case{"postprocess", {"OCR codes:", "  nld\n      Dutch"}},
          Case{"binarize", {"  1\n      bad arguments"}}, Case{"otsu", {}}, Case{"autolevel", {}},
          Case{"beautify", {}}, Case{"archive", {}}, Case{"--screenshots", {}}}) {
        SCOPED_TRACE(c.command);
        const Result result = run({c.command, "--help"});
        EXPECT_EQ(result.exitCode, 0);
        EXPECT_TRUE(result.out.startsWith(QStringLiteral("Usage: tralucent ") + c.command));
        // Adds to each case what all commands share: the list of exit codes, with at least 0 and
        // 1, and the verbose option.
        for (const QString& mention :
             c.mentions + QStringList{"Exit codes:\n  0\n", "  1\n", "-v, --verbose"})
            EXPECT_TRUE(result.out.contains(mention)) << mention.toStdString();
        EXPECT_EQ(result.err, "");
    }
    const Result unknown = run({"frobnicate"});
    EXPECT_EQ(unknown.exitCode, 1);
    EXPECT_EQ(unknown.err,
              "tralucent: unknown command 'frobnicate'; tralucent --help lists them\n");
}

TEST_F(Commands, RecognizeTurnsAndUsesTheLanguage) {
    // Repeated turns add up: one counterclockwise and two clockwise leave one clockwise quarter
    // turn, which undoes the turn by -90 degrees that SetUpTestSuite gave the picture.
    const Result result = run({"recognize", path("turned.png"), "--rotate", "ccw", "--rotate", "cw",
                               "--rotate", "cw", "--language", "de"});
    ASSERT_EQ(result.exitCode, 0) << result.err.toStdString();
    EXPECT_LE(TestPages::characterErrorRate(s_german, result.out), 0.15)
        << result.out.toStdString();
}

// A screen-sized picture is scaled up to 2.33 times the shorter side of the rectangle.
TEST_F(Commands, RecognizeUpsamplesASmallSelectionOfAScreenSizedPicture) {
    const Result result = run({"recognize", "-v", path("screen.png"), "--rect", "0,0,320,150"});
    ASSERT_EQ(result.exitCode, 0) << result.err.toStdString();
    // Both sides are multiplied by 2.33 and lose their fraction: 320 * 2.33 = 745.6 gives 745, and
    // 150 * 2.33 = 349.5 gives 349.
    EXPECT_TRUE(result.err.contains("Upsampling image to 745.00 by 349.00\n"))
        << result.err.toStdString();
    EXPECT_TRUE(result.out.contains("every day")) << result.out.toStdString();
    // The same rectangle on a larger photo is not scaled up: the size of the whole picture
    // decides, not only that of the selection.
    const Result larger = run({"recognize", "-v", path("sideways.jpg"), "--rect", "0,0,320,150"});
    EXPECT_FALSE(larger.err.contains("Upsampling")) << larger.err.toStdString();
}

TEST_F(Commands, RecognizeReadsAFortyEightMegapixelPhoto) {
    QImage photo(8000, 6000, QImage::Format_RGB32);
    photo.fill(QColor(235, 230, 220));
    QPainter painter(&photo);
    QFont font(QStringLiteral("DejaVu Sans"));
    font.setPixelSize(320);
    painter.setFont(font);
    painter.setPen(QColor(30, 30, 30));
    painter.drawText(QRect(400, 2000, 7200, 2000), Qt::AlignCenter | Qt::TextWordWrap,
                     QStringLiteral("Open every day from nine to five"));
    painter.end();
    ASSERT_TRUE(photo.save(path("48mp.jpg"), "JPEG", 85));
    // Frees the pixels, 8000 * 6000 * 4 = 192 million bytes, before the program needs memory of
    // its own for the same photo. The painter has to be ended by then, as it must not outlive the
    // image it draws on.
    photo = QImage();
    const Result result = run({"recognize", path("48mp.jpg"), "--rect", "0,2000,8000,2000"});
    ASSERT_EQ(result.exitCode, 0) << result.err.toStdString();
    EXPECT_TRUE(result.out.contains("every day")) << result.out.toStdString();
}

TEST_F(Commands, RecognizeReadsTheSmallPrintOfALongReceiptLarger) {
    // The same text is drawn on the receipt and serves afterwards as the reference for the error
    // rate.
    const QString text = PhotoScenes::receiptText(QStringLiteral("eng"), 90);
    const PhotoScenes::Scene scene{PhotoScenes::Kind::LongReceipt, QStringLiteral("eng"), text,
                                   QSize(1500, 2000), 2};
    ASSERT_TRUE(PhotoScenes::render(scene).save(path("receipt.jpg"), "JPEG", 90));
    const Result result = run({"recognize", "-v", path("receipt.jpg")});
    ASSERT_EQ(result.exitCode, 0) << result.err.toStdString();
    // The size in this message is that of the scene above, so the two have to be changed together.
    EXPECT_TRUE(result.err.contains("pixels high: read at 1500 by 2000\n"))
        << result.err.toStdString();
    EXPECT_LT(TestPages::characterErrorRate(text, result.out), 0.1) << result.out.toStdString();
}

TEST_F(Commands, RecognizeRejectsBadInput) {
    const QString photo = path("sideways.jpg");
    // Each case pairs the arguments with a piece of text that the error must contain, mostly the
    // offending value or option, so that the user can see what to correct. The code "../eng" must
    // be refused as unknown, not taken as a path.
    const std::vector<std::pair<QStringList, QString>> cases = {
        {{"recognize"}, "PHOTO"},
        {{"recognize", path("missing.jpg")}, "missing.jpg"},
        {{"recognize", photo, "--language", "xx"}, "unknown language id \"xx\""},
        {{"recognize", photo, "--language"}, "--language"},
        {{"recognize", photo, "--ocr", "eng", "--language", "en"}, "only one"},
        {{"recognize", photo, "--rect", "1,2,3"}, "1,2,3"},
        {{"recognize", photo, "--rect", "0,0,-5,10"}, "0,0,-5,10"},
        {{"recognize", photo, "--rect", "5000,5000,10,10"}, "outside"},
        {{"recognize", photo, "--rotate", "left"}, "cw or ccw"},
        {{"recognize", photo, "--ocr", "../eng"}, "unknown OCR code \"../eng\""},
        {{"recognize", photo, "extra"}, "extra"},
        {{"recognize", photo, "--ocr", "xyz"},
         "unknown OCR code \"xyz\"; the codes are afr, ara, bel, bul, cat, ces, chi_sim"},
        {{"recognize", path("cut.jpg")}, "cut short"},
        {{"recognize", path("scans.jpg")},
         "the picture is damaged: a progressive JPEG of more than 500 scans"},
    };
    for (const auto& [arguments, mention] : cases) {
        const Result result = run(arguments);
        EXPECT_NE(result.exitCode, 0) << arguments.join(' ').toStdString();
        EXPECT_TRUE(result.err.startsWith("tralucent: ")) << result.err.toStdString();
        // The message has to be a single line ended by a line break, with no usage text or library
        // warnings around it.
        EXPECT_EQ(result.err.count(u'\n'), 1) << "one line: " << result.err.toStdString();
        EXPECT_TRUE(result.err.contains(mention)) << result.err.toStdString();
        EXPECT_TRUE(result.out.isEmpty()) << result.out.toStdString();
    }
}

} // namespace

namespace {

// Reads "x,y,width,height", so "10,20,300,400" gives a rectangle at 10,20 that is 300 wide and 400
// high. Any other number of parts gives a null rectangle, which contains nothing and so fails the
// check in the test below.
QRect parseFrame(const QString& line) {
    const QStringList parts = line.split(u',');
    if (parts.size() != 4)
        return {};
    return QRect(parts[0].toInt(), parts[1].toInt(), parts[2].toInt(), parts[3].toInt());
}

} // namespace

// The frame is in pixels of the photo turned as proposed; the second line is that turn.
TEST_F(Commands, FrameProposesTheTextAndTheTurn) {
    const QSize size(2000, 1500);
    // The plain rotation would move the picture to negative coordinates; trueMatrix adds the shift
    // back to the origin. A point x,y of the 2000 by 1500 photo lands at y,2000-x, so a block at
    // 100,200 of 50 by 300 becomes one at 200,1850 of 300 by 50.
    const QTransform counterClockwise =
        QImage::trueMatrix(QTransform().rotate(-90), size.width(), size.height());
    const QRect upright = counterClockwise.mapRect(QRectF(s_turnedBlock)).toRect();

    const Result proposed = run({"frame", path("text-turned.png")});
    ASSERT_EQ(proposed.exitCode, 0) << proposed.err.toStdString();
    const QStringList lines = proposed.out.split(u'\n', Qt::SkipEmptyParts);
    ASSERT_EQ(lines.size(), 2) << proposed.out.toStdString();
    // The frame may be larger than the text, but it must not cut any of it off.
    EXPECT_TRUE(parseFrame(lines[0]).contains(upright)) << lines[0].toStdString();
    EXPECT_EQ(lines[1], QStringLiteral("rotate ccw"));

    // Turned by hand already: nothing more to turn, the same frame.
    const Result turned = run({"frame", path("text-turned.png"), "--rotate", "ccw"});
    ASSERT_EQ(turned.exitCode, 0) << turned.err.toStdString();
    EXPECT_EQ(turned.out.split(u'\n', Qt::SkipEmptyParts), QStringList{lines[0]});
}

TEST_F(Commands, FrameSaysWhenThereIsNoText) {
    const Result result = run({"frame", path("no-text.png")});
    // Code 3 tells a photo without text from bad input, for which FrameRejectsBadInput demands
    // exactly 1.
    EXPECT_EQ(result.exitCode, 3);
    EXPECT_TRUE(result.out.isEmpty()) << result.out.toStdString();
    EXPECT_TRUE(result.err.startsWith("tralucent: no text found in ")) << result.err.toStdString();
}

// Nothing shaped like letters: said as the crop screen says it, not read into noise.
TEST_F(Commands, RecognizeSaysWhenThereIsNoText) {
    for (const char* name : {"noisy-gradient.jpg", "empty-table.jpg"}) {
        SCOPED_TRACE(name);
        const Result result = run({"recognize", path(name)});
        EXPECT_EQ(result.exitCode, 3);
        EXPECT_TRUE(result.out.isEmpty()) << result.out.toStdString();
        EXPECT_EQ(result.err.trimmed(), "tralucent: No text found in the selected area.");
    }
}

TEST_F(Commands, FrameRejectsBadInput) {
    const QString photo = path("text-turned.png");
    // A --rotate without a value gets the same hint as one with a wrong value, and --rect is
    // refused because frame does not take it.
    const std::vector<std::pair<QStringList, QString>> cases = {
        {{"frame"}, "PHOTO"},
        {{"frame", path("missing.png")}, "missing.png"},
        {{"frame", photo, "--rotate", "left"}, "cw or ccw"},
        {{"frame", photo, "--rotate"}, "cw or ccw"},
        {{"frame", photo, "--rect", "0,0,5,5"}, "--rect"},
        {{"frame", photo, photo}, "unexpected argument"},
    };
    for (const auto& [arguments, message] : cases) {
        const Result result = run(arguments);
        EXPECT_EQ(result.exitCode, 1) << arguments.join(' ').toStdString();
        EXPECT_TRUE(result.err.startsWith("tralucent: ")) << result.err.toStdString();
        EXPECT_TRUE(result.err.contains(message)) << result.err.toStdString();
        EXPECT_TRUE(result.out.isEmpty());
    }
}
