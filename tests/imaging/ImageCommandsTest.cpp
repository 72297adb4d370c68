/*
 * Runs the tralucent program as a separate process on small generated pictures and checks its exit
 * code, its messages and the files it leaves. The usual path is to draw a picture, save it in the
 * fixture's temporary directory, start the program through runTralucent and parse the output with
 * readNetpbm. Two table-driven suites cover commands that succeed and calls that must be refused;
 * single tests cover grey output, JPEG orientation, standard output and verbosity. Inputs have to
 * be completely written to disk before the program starts, because nothing is shared with it in
 * memory.
 */
#include <QBuffer>
#include <QByteArray>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QImage>
#include <QImageWriter>
#include <QProcess>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <sys/stat.h>
#include <sys/types.h>

namespace {

// exitCode stays -1 unless the program ended by itself, so a timeout or a crash can't pass for
// success.
struct Outcome {
    int exitCode = -1;
    QByteArray standardError;
};

// TRALUCENT_EXECUTABLE must expand to a string literal, because QStringLiteral accepts nothing
// else.
Outcome runTralucent(const QStringList& arguments) {
    QProcess process;
    process.start(QStringLiteral(TRALUCENT_EXECUTABLE), arguments);
    // Also false when the program could not be started. The caller then gets exit code -1 and no
    // text, which fails the error tests too, since they look for a message.
    if (!process.waitForFinished(30'000)) {
        process.kill();
        // Waits for the killed process to be gone before the QProcess is destroyed.
        process.waitForFinished();
        return {};
    }
    // exitCode() means nothing after a crash, hence the check of exitStatus() first.
    return {process.exitStatus() == QProcess::NormalExit ? process.exitCode() : -1,
            process.readAllStandardError()};
}

// Dark 4 x 4 marks every 16 pixels on light paper; 44 wide so that rows end mid-byte.
QImage page(int width = 44, int height = 36) {
    QImage image(width, height, QImage::Format_RGB32);
    for (int y = 0; y < height; ++y) {
        for (int x = 0; x < width; ++x) {
            const bool mark = x % 16 < 4 && y % 16 < 4;
            // Paper brightens to the right: 200 at x = 4, 210 at x = 43 in the default size.
            // Widths up to 224 keep v within 255.
            const int v = mark ? 40 : 200 + x / 4;
            // Blue is 20 lower than red and green, which gives the paper its yellowish tint.
            image.setPixel(x, y, qRgb(v, v, v - 20));
        }
    }
    return image;
}

// Must keep the same formula as page(), since the bitmap check compares the program's output with
// it. For example (19, 35) is a mark, as both remainders are 3, while (20, 35) is paper.
bool isMark(int x, int y) {
    return x % 16 < 4 && y % 16 < 4;
}

// Width, height and the pixel bytes of a binary PBM or PPM.
struct Netpbm {
    QByteArray magic;
    int width = 0;
    int height = 0;
    QByteArray pixels;
};

// Expects the magic, then "width height" on a line of its own, with no comment lines between. An
// unopenable file or a malformed size line gives an empty result, so the callers' checks of size
// or magic fail.
Netpbm readNetpbm(const QString& path) {
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return {};
    Netpbm result;
    result.magic = file.readLine().trimmed();
    const QList<QByteArray> size = file.readLine().trimmed().split(' ');
    if (size.size() != 2)
        return {};
    result.width = size[0].toInt();
    result.height = size[1].toInt();
    // A P4 file has no such line; reading one there would swallow pixel bytes up to the next byte
    // that happens to equal a newline.
    if (result.magic == "P6")
        file.readLine(); // maximum value
    result.pixels = file.readAll();
    return result;
}

// GoogleTest builds a new fixture for each test, so every test and every table row gets its own
// directory, removed with the fixture.
class ImageCommands : public ::testing::Test {
protected:
    QString path(const QString& name) const { return m_directory.filePath(name); }
    QTemporaryDir m_directory;
};

struct SuccessCase {
    const char* name;
    const char* command;
    const char* input; // file name; its suffix picks the format
    const char* option;
    // Also picks the output suffix and the kind of check: "P4" is compared bit by bit, anything
    // else as three bytes per pixel.
    const char* magic;
};

class ImageCommandsSuccess : public ImageCommands,
                             public ::testing::WithParamInterface<SuccessCase> {};

TEST_P(ImageCommandsSuccess, WritesTheResult) {
    const SuccessCase& c = GetParam();
    const QString input = path(QLatin1String(c.input));
    QImage picture = page();
    if (QString(c.input).endsWith(QLatin1String(".pgm")))
        picture = picture.convertToFormat(QImage::Format_Grayscale8);
    ASSERT_TRUE(picture.save(input));
    const bool bitmap = QByteArray(c.magic) == "P4";
    const QString output = path(bitmap ? QStringLiteral("out.pbm") : QStringLiteral("out.ppm"));
    QStringList arguments{QLatin1String(c.command), input, output};
    // Tests the first character, so that an empty option is left out instead of being passed as an
    // empty argument.
    if (*c.option)
        arguments.append(QLatin1String(c.option));

    const Outcome outcome = runTralucent(arguments);
    // Stops here on failure and shows the program's own message, rather than going on to a file
    // that may not exist.
    ASSERT_EQ(outcome.exitCode, 0) << outcome.standardError.constData();
    const Netpbm result = readNetpbm(output);
    EXPECT_EQ(result.magic, QByteArray(c.magic));
    EXPECT_EQ(result.width, 44);
    EXPECT_EQ(result.height, 36);
    if (bitmap) {
        // 6 bytes per row; 1 is black: the marks, and never the 4 padding bits.
        ASSERT_EQ(result.pixels.size(), 6 * 36);
        for (int y = 0; y < 36; ++y) {
            // Byte 5 holds x = 40 to 43 in its upper four bits; the lower four lie beyond the 44
            // pixels.
            EXPECT_EQ(uint8_t(result.pixels[y * 6 + 5]) & 0x0f, 0) << y;
            for (int x = 0; x < 44; ++x) {
                // The leftmost pixel is the highest bit: x = 3 is byte 0 shifted by 4, x = 43 is
                // byte 5 shifted by 4.
                const int black = (uint8_t(result.pixels[y * 6 + x / 8]) >> (7 - x % 8)) & 1;
                EXPECT_EQ(black, isMark(x, y) ? 1 : 0) << x << "," << y;
            }
        }
    } else {
        ASSERT_EQ(result.pixels.size(), 44 * 36 * 3);
        // Both stretch: the marks (40) darker, the brightest paper (210) lighter.
        EXPECT_LT(uint8_t(result.pixels[0]), 20);
        // The last pixel, (43, 35), is paper: its row crosses marks, but 43 % 16 is 11. The first
        // pixel, (0, 0), is a mark. The casts matter because char may be signed, and 250 would
        // then compare as -6.
        const qsizetype last = result.pixels.size() - 3;
        EXPECT_GT(uint8_t(result.pixels[last]), 240);
    }
}

// The name of each case becomes part of the test name, so it must be unique and use only letters,
// digits and underscores.
INSTANTIATE_TEST_SUITE_P(
    Cases, ImageCommandsSuccess,
    ::testing::Values(SuccessCase{"binarize_png", "binarize", "in.png", "", "P4"},
                      SuccessCase{"binarize_ppm_levelled", "binarize", "in.ppm", "--autolevel",
                                  "P4"},
                      SuccessCase{"otsu_pgm", "otsu", "in.pgm", "", "P4"},
                      SuccessCase{"autolevel_png", "autolevel", "in.png", "", "P6"},
                      SuccessCase{"beautify_ppm", "beautify", "in.ppm", "", "P6"}),
    [](const auto& info) { return std::string(info.param.name); });

// The three channels follow different patterns, so equal bytes in the output can't simply come
// from the input.
TEST_F(ImageCommands, BeautifyWritesGrey) {
    QImage colour(30, 20, QImage::Format_RGB32);
    for (int y = 0; y < 20; ++y) {
        for (int x = 0; x < 30; ++x)
            colour.setPixel(x, y, qRgb(x * 8, 250 - y * 10, (x * y) % 256));
    }
    ASSERT_TRUE(colour.save(path(QStringLiteral("in.png"))));
    const Outcome outcome =
        runTralucent({QStringLiteral("beautify"), path(QStringLiteral("in.png")),
                      path(QStringLiteral("out.ppm"))});
    ASSERT_EQ(outcome.exitCode, 0);
    const Netpbm result = readNetpbm(path(QStringLiteral("out.ppm")));
    ASSERT_EQ(result.pixels.size(), 30 * 20 * 3);
    for (qsizetype i = 0; i < result.pixels.size(); i += 3) {
        EXPECT_EQ(result.pixels[i], result.pixels[i + 1]);
        EXPECT_EQ(result.pixels[i], result.pixels[i + 2]);
    }
}

TEST_F(ImageCommands, JpegIsDrawnUpright) {
    // Stored 30 x 20 with a red left edge, tagged to be shown turned a quarter turn clockwise:
    // upright it is 20 x 30 with the red edge on top.
    QImage stored(30, 20, QImage::Format_RGB32);
    stored.fill(qRgb(240, 240, 240));
    for (int y = 0; y < 20; ++y) {
        for (int x = 0; x < 6; ++x)
            stored.setPixel(x, y, qRgb(250, 0, 0));
    }
    QImageWriter writer(path(QStringLiteral("in.jpg")), "jpeg");
    // JPEG is lossy; high quality keeps the colours close enough for the limits below.
    writer.setQuality(95);
    // Records the orientation in the file's metadata; the stored pixels stay 30 x 20.
    writer.setTransformation(QImageIOHandler::TransformationRotate90);
    ASSERT_TRUE(writer.write(stored));
    const Outcome outcome =
        runTralucent({QStringLiteral("autolevel"), path(QStringLiteral("in.jpg")),
                      path(QStringLiteral("out.ppm"))});
    ASSERT_EQ(outcome.exitCode, 0) << outcome.standardError.constData();
    const Netpbm result = readNetpbm(path(QStringLiteral("out.ppm")));
    EXPECT_EQ(result.width, 20);
    EXPECT_EQ(result.height, 30);
    ASSERT_EQ(result.pixels.size(), 20 * 30 * 3);
    // Top middle red, bottom middle light.
    const int top = (1 * 20 + 10) * 3;
    // Rows 1 and 28 keep clear of the border between red and light, which falls after row 5 once
    // upright, where compression may blur the colours. Green tells the two apart, being 0 in the
    // red and 240 in the light part.
    const int bottom = (28 * 20 + 10) * 3;
    EXPECT_GT(uint8_t(result.pixels[top]), 200);
    EXPECT_LT(uint8_t(result.pixels[top + 1]), 60);
    EXPECT_GT(uint8_t(result.pixels[bottom + 1]), 200);
}

// The file written by a normal run is the reference, so both spellings must give the same bytes
// with nothing added. QProcess is used directly because runTralucent doesn't return standard
// output.
TEST_F(ImageCommands, DashAndDevStdoutWriteToStandardOutput) {
    ASSERT_TRUE(page().save(path(QStringLiteral("page.png"))));
    const Outcome toFile = runTralucent(
        {"binarize", path(QStringLiteral("page.png")), path(QStringLiteral("out.pbm"))});
    ASSERT_EQ(toFile.exitCode, 0) << toFile.standardError.constData();
    QFile written(path(QStringLiteral("out.pbm")));
    ASSERT_TRUE(written.open(QIODevice::ReadOnly));
    const QByteArray expected = written.readAll();
    // Standard output is a pipe here, so /dev/stdout has to be accepted although a named fifo is
    // refused as output in the error cases.
    for (const char* output : {"-", "/dev/stdout"}) {
        QProcess process;
        process.start(QStringLiteral(TRALUCENT_EXECUTABLE),
                      {"binarize", path(QStringLiteral("page.png")), QString::fromLatin1(output)});
        ASSERT_TRUE(process.waitForFinished(30'000));
        EXPECT_EQ(process.exitCode(), 0) << output << process.readAllStandardError().constData();
        EXPECT_EQ(process.readAllStandardOutput(), expected) << output;
    }
}

// The binarizer's notes (here on a picture without any contrast) only when asked for.
TEST_F(ImageCommands, BinarizerDiagnosticsOnlyWhenVerbose) {
    QImage flat(64, 64, QImage::Format_RGB32);
    flat.fill(qRgb(128, 128, 128));
    ASSERT_TRUE(flat.save(path(QStringLiteral("flat.png"))));
    const QString in = path(QStringLiteral("flat.png"));
    const QString out = path(QStringLiteral("flat.pbm"));
    struct Case {
        QStringList arguments;
        bool verbose;
    };
    // The switch is tried in its short and long form, and both before the command and after the
    // file names.
    for (const Case& c :
         {Case{{"binarize", in, out}, false}, Case{{"-v", "binarize", in, out}, true},
          Case{{"binarize", in, out, "--verbose"}, true},
          Case{{"--verbose", "binarize", in, out}, true}}) {
        const Outcome outcome = runTralucent(c.arguments);
        EXPECT_EQ(outcome.exitCode, 0) << outcome.standardError.constData();
        // Compares two booleans, so the note must appear when asked for and must be absent
        // otherwise.
        EXPECT_EQ(outcome.standardError.contains("channel #0 disabled - too few good points\n"),
                  c.verbose)
            << c.arguments.join(' ').toStdString() << ": " << outcome.standardError.constData();
        if (!c.verbose)
            EXPECT_EQ(outcome.standardError, "");
        EXPECT_TRUE(QFileInfo(out).size() > 0);
    }
}

struct ErrorCase {
    const char* name;
    QStringList arguments; // IN and OUT stand for the paths
    const char* message;   // part of the one line on standard error
};

class ImageCommandsError : public ImageCommands, public ::testing::WithParamInterface<ErrorCase> {};

// Every case gets the same set of files, whether it uses them or not, so a single expected listing
// serves them all.
TEST_P(ImageCommandsError, OneLineNoOutput) {
    const ErrorCase& c = GetParam();
    ASSERT_TRUE(page().save(path(QStringLiteral("page.png"))));
    QFile text(path(QStringLiteral("notes.png")));
    ASSERT_TRUE(text.open(QIODevice::WriteOnly));
    text.write("not a picture\n");
    // Flushes the text to disk; the object itself lives until the end of the test.
    text.close();
    // Opening for writing creates the file, and the temporary QFile closes it at once with nothing
    // in it.
    QFile(path(QStringLiteral("empty.png"))).open(QIODevice::WriteOnly);
    for (const char* format : {"png", "jpg"}) {
        QByteArray whole;
        QBuffer buffer(&whole);
        buffer.open(QIODevice::WriteOnly);
        ASSERT_TRUE(page(400, 300).save(&buffer, format));
        QFile cut(path(QStringLiteral("cut.") + QLatin1String(format)));
        ASSERT_TRUE(cut.open(QIODevice::WriteOnly));
        // Half of a real picture must be reported as cut short, unlike notes.png and empty.png,
        // which are not readable at all. The file is closed at the end of each pass, before the
        // program runs.
        cut.write(whole.left(whole.size() / 2));
    }
    // Outputs that must never be replaced by a regular file.
    ASSERT_EQ(::mkfifo(QFile::encodeName(path(QStringLiteral("fifo"))).constData(), 0600), 0);
    ASSERT_TRUE(QFile::link(path(QStringLiteral("fifo")), path(QStringLiteral("link-to-fifo"))));
    ASSERT_TRUE(QDir(m_directory.path()).mkdir(QStringLiteral("folder")));
    ASSERT_TRUE(
        QFile::link(path(QStringLiteral("page.png")), path(QStringLiteral("link-to-page"))));

    QStringList arguments;
    // A leading @ marks a name inside the test directory: "@missing/out.ppm" becomes a path in a
    // folder that doesn't exist. Commands and options pass unchanged.
    for (const QString& argument : c.arguments) {
        if (argument.startsWith(u'@'))
            arguments.append(path(argument.mid(1)));
        else
            arguments.append(argument);
    }
    const Outcome outcome = runTralucent(arguments);
    EXPECT_NE(outcome.exitCode, 0);
    EXPECT_TRUE(outcome.standardError.startsWith("tralucent: "))
        << outcome.standardError.constData();
    EXPECT_EQ(outcome.standardError.count('\n'), 1) << outcome.standardError.constData();
    EXPECT_TRUE(outcome.standardError.contains(c.message)) << outcome.standardError.constData();
    // Nothing written, not even a partial or temporary file.
    const QStringList left = QDir(m_directory.path()).entryList(QDir::Files);
    // Sorted by name, so a file added to the set-up belongs here at its sorted place. The fifo and
    // the folder don't count as files for QDir::Files and are checked separately below.
    EXPECT_EQ(left, (QStringList{QStringLiteral("cut.jpg"), QStringLiteral("cut.png"),
                                 QStringLiteral("empty.png"), QStringLiteral("link-to-fifo"),
                                 QStringLiteral("link-to-page"), QStringLiteral("notes.png"),
                                 QStringLiteral("page.png")}));
    struct stat status {};
    // lstat looks at the entry itself; stat would follow link-to-fifo and report the fifo behind
    // it, hiding whether the link had been replaced.
    ASSERT_EQ(::lstat(QFile::encodeName(path(QStringLiteral("fifo"))).constData(), &status), 0);
    EXPECT_TRUE(S_ISFIFO(status.st_mode));
    ASSERT_EQ(::lstat(QFile::encodeName(path(QStringLiteral("link-to-fifo"))).constData(), &status),
              0);
    EXPECT_TRUE(S_ISLNK(status.st_mode));
    EXPECT_TRUE(QFileInfo(path(QStringLiteral("folder"))).isDir());
    // The input must keep its pixels, above all in the cases that name it, directly or through a
    // link, as the output.
    EXPECT_EQ(QImage(path(QStringLiteral("page.png"))),
              page().convertToFormat(QImage::Format_RGB32));
}

// Each message is matched as a part of the line, so it should be specific enough to tell one
// refusal from another. The --autolevel case uses otsu because binarize accepts that option, as
// binarize_ppm_levelled shows.
INSTANTIATE_TEST_SUITE_P(
    Cases, ImageCommandsError,
    ::testing::Values(
        ErrorCase{"missing_input", {"binarize", "@nothing.png", "@out.pbm"}, "no such file"},
        ErrorCase{"not_an_image", {"otsu", "@notes.png", "@out.pbm"}, "not a readable"},
        ErrorCase{"empty_file", {"beautify", "@empty.png", "@out.ppm"}, "not a readable"},
        ErrorCase{
            "unwritable_output", {"autolevel", "@page.png", "@missing/out.ppm"}, "cannot write"},
        ErrorCase{"unknown_option",
                  {"binarize", "@page.png", "@out.pbm", "--fast"},
                  "unknown option --fast"},
        ErrorCase{"autolevel_only_for_binarize",
                  {"otsu", "@page.png", "@out.pbm", "--autolevel"},
                  "unknown option"},
        ErrorCase{"missing_output", {"binarize", "@page.png"}, "expected IN OUT.pbm"},
        ErrorCase{"output_is_the_input", {"beautify", "@page.png", "@page.png"}, "the input file"},
        ErrorCase{"output_links_to_the_input",
                  {"autolevel", "@page.png", "@link-to-page"},
                  "the input file"},
        ErrorCase{"output_is_a_fifo", {"binarize", "@page.png", "@fifo"}, "not a regular file"},
        ErrorCase{
            "output_links_to_a_fifo", {"otsu", "@page.png", "@link-to-fifo"}, "not a regular file"},
        ErrorCase{"truncated_png", {"binarize", "@cut.png", "@out.pbm"}, "cut short (truncated)"},
        ErrorCase{"truncated_jpeg", {"binarize", "@cut.jpg", "@out.pbm"}, "cut short (truncated)"},
        ErrorCase{"output_is_a_folder", {"otsu", "@page.png", "@folder"}, "not a regular file"}),
    [](const auto& info) { return std::string(info.param.name); });

} // namespace
