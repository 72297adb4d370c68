// The image routines on files: `binarize`, `otsu`, `autolevel` and `beautify` show what the OCR
// engine and the correction screen get from a picture.

#include "app/CommandLine.h"
#include "app/CommandSupport.h"
#include "image/Image.h"
#include "imaging/ImageRoutines.h"
#include "imaging/LevelledBinarization.h"

#include <QFileInfo>
#include <QImage>
#include <QPainter>

#include <cstdlib>
#include <cstring>
#include <memory>
#include <optional>
#include <vector>

namespace {

// An RGBX buffer as the routines take it: red, green, blue, filler; stride exactly 4 x W.
struct RgbxPicture {
    int32_t width = 0;
    int32_t height = 0;
    // Holds width * height * 4 bytes, the rows one after another from the top. runOperation keeps
    // a raw pointer into it, so it must not be resized while a routine works.
    std::vector<uint8_t> pixels;
};

// The first file given is the input and the second the output, wherever the option stood between
// them.
struct Arguments {
    QString input;
    QString output;
    // Stays false for a command that does not take the option, since parse then refuses it.
    bool autoLevel = false;
};

// IN OUT, plus --autolevel where the command takes it; an error message otherwise.
std::optional<Arguments> parse(const QStringList& arguments, bool takesAutoLevel, const char* usage,
                               QString* error) {
    Arguments parsed;
    QStringList files;
    for (const QString& argument : arguments) {
        if (takesAutoLevel && argument == QLatin1String("--autolevel")) {
            parsed.autoLevel = true;
        } else if (argument.startsWith(u'-') && argument.size() > 1) {
            *error = QStringLiteral("unknown option %1").arg(argument);
            return std::nullopt;
        } else {
            // A lone "-" passes the length test above and counts as a file, because it stands for
            // standard output.
            files.append(argument);
        }
    }
    // Counted after the loop, so an unknown option is reported ahead of a wrong number of files.
    if (files.size() != 2) {
        *error = QStringLiteral("expected %1").arg(QLatin1String(usage));
        return std::nullopt;
    }
    parsed.input = files[0];
    parsed.output = files[1];
    return parsed;
}

// The picture drawn upright (EXIF orientation applied) over white into an RGBX buffer.
std::optional<RgbxPicture> readPicture(const QString& path, QString* error) {
    QString why;
    const std::shared_ptr<Image> image = Image::fromFile(path, &why);
    // A file that cannot be loaded and a picture without pixels both end as an empty QImage here;
    // the message below tells them apart by whether image is set.
    const QImage upright = image ? image->upright() : QImage();
    if (upright.isNull() || upright.width() < 1 || upright.height() < 1) {
        *error = QStringLiteral("cannot read %1: %2")
                     .arg(path, image ? QStringLiteral("the picture has no pixels") : why);
        return std::nullopt;
    }
    // This format keeps its bytes in the order red, green, blue, filler on every machine. A new
    // QImage is uninitialized, so white goes in first, and transparent parts of the picture then
    // blend into white.
    QImage canvas(upright.size(), QImage::Format_RGBX8888);
    canvas.fill(Qt::white);
    {
        // The block ends the painter before the canvas is read, so that all drawing is finished by
        // then.
        QPainter painter(&canvas);
        painter.drawImage(0, 0, upright);
    }
    RgbxPicture picture;
    picture.width = canvas.width();
    picture.height = canvas.height();
    // Worked out in size_t, because the byte count of a very large picture can go beyond the range
    // of int32_t.
    const size_t rowBytes = size_t(picture.width) * 4;
    picture.pixels.resize(rowBytes * size_t(picture.height));
    // Copied row by row, so the buffer is packed to 4 * width bytes per row whatever stride the
    // QImage has.
    for (int32_t y = 0; y < picture.height; ++y)
        std::memcpy(&picture.pixels[size_t(y) * rowBytes], canvas.constScanLine(y), rowBytes);
    return picture;
}

// A routine's bitmap as a binary PBM; PBM's 1 is black, our 1 is background.
QByteArray pbm(const uint8_t* bitmap, int32_t bytesPerLine, int32_t width, int32_t height) {
    QByteArray data =
        QByteArray("P4\n") + QByteArray::number(width) + ' ' + QByteArray::number(height) + '\n';
    const qsizetype header = data.size();
    // PBM rows are rounded up to whole bytes: width 10 gives (10 + 7) / 8 = 2. The routine's own
    // rows may be longer, which is why bytesPerLine is kept apart and used only to step through
    // the source.
    const int32_t rowBytes = (width + 7) / 8;
    // Keeps the used bits of a row's last byte, counted from the left. Width 10 leaves 2 bits, so
    // the shift is 6 and the mask 0xc0. For width 16 the outer % 8 turns a shift of 8 into 0, and
    // the mask stays 0xff.
    const uint8_t lastByteMask = uint8_t(0xff << ((8 - width % 8) % 8));
    data.resize(header + qsizetype(rowBytes) * height);
    for (int32_t y = 0; y < height; ++y) {
        const uint8_t* row = bitmap + size_t(y) * size_t(bytesPerLine);
        char* out = data.data() + header + qsizetype(y) * rowBytes;
        // The inner cast drops the upper bits that integer promotion sets when a byte is inverted.
        for (int32_t i = 0; i < rowBytes; ++i)
            out[i] = char(uint8_t(~row[i]));
        // Inverting also flips the padding bits beyond the right edge, so they are cleared
        // afterwards; clearing them first would let them come back as 1. The index needs a width
        // of at least 1, which readPicture makes sure of.
        out[rowBytes - 1] = char(uint8_t(out[rowBytes - 1]) & lastByteMask);
    }
    return data;
}

// Red, green and blue as a binary PPM.
QByteArray ppm(const RgbxPicture& picture) {
    // The 255 is the highest sample value, which makes each sample one byte.
    QByteArray data = QByteArray("P6\n") + QByteArray::number(picture.width) + ' ' +
                      QByteArray::number(picture.height) + "\n255\n";
    const qsizetype header = data.size();
    const size_t count = size_t(picture.width) * size_t(picture.height);
    data.resize(header + qsizetype(count) * 3);
    char* out = data.data() + header;
    // The source moves by 4 bytes and the target by 3, which drops the filler: a 2 x 1 picture has
    // 8 bytes in the buffer and 6 after the header.
    for (size_t i = 0; i < count; ++i) {
        out[i * 3] = char(picture.pixels[i * 4]);
        out[i * 3 + 1] = char(picture.pixels[i * 4 + 1]);
        out[i * 3 + 2] = char(picture.pixels[i * 4 + 2]);
    }
    return data;
}

// The first two end in a bitmap written as PBM, the last two in changed pixels written as PPM.
enum class Operation { ChowKaneko, Otsu, AutoLevel, Beautify };

// The common body of the four commands. Writing comes last, so bad arguments or an unreadable
// picture end the command before the output path is touched.
int runOperation(Operation operation, const QStringList& arguments, const char* usage) {
    QString error;
    const std::optional<Arguments> parsed =
        parse(arguments, operation == Operation::ChowKaneko, usage, &error);
    if (!parsed)
        return CommandLine::fail(error);
    std::optional<RgbxPicture> picture = readPicture(parsed->input, &error);
    if (!picture)
        return CommandLine::fail(error);

    QByteArray contents;
    // Points into picture, so what a routine changes in place is what ppm reads later.
    uint8_t* pixels = picture->pixels.data();
    switch (operation) {
    case Operation::ChowKaneko:
    case Operation::Otsu: {
        int32_t bytesPerLine = 0;
        uint8_t* bits = nullptr;
        if (operation == Operation::ChowKaneko && parsed->autoLevel) {
            // The stretch goes through the binarizer without rewriting the pixels.
            imaging::LevelledBinarization levelled(pixels, picture->width, picture->height);
            // The binarizer object ends with this block while the bitmap is still used below, so
            // the bitmap must not belong to that object.
            bits = levelled.binarize(&bytesPerLine);
        } else if (operation == Operation::ChowKaneko) {
            bits = BinarizeImageChowKaneko(pixels, picture->width, picture->height, &bytesPerLine,
                                           nullptr);
        } else {
            if (parsed->autoLevel) {
                ChannelLevels levels;
                AutoLevelImage(pixels, picture->width, picture->height, &levels);
            }
            bits = BinarizeImageOtsu(pixels, picture->width, picture->height, &bytesPerLine);
        }
        // All branches leave a C-allocated buffer in bits, so it has to go back through free and
        // not delete. Taking it over before pbm runs releases it on every way out.
        std::unique_ptr<uint8_t, decltype(&std::free)> bitmap(bits, &std::free);
        contents = pbm(bitmap.get(), bytesPerLine, picture->width, picture->height);
        break;
    }
    case Operation::AutoLevel: {
        ChannelLevels levels;
        AutoLevelImage(pixels, picture->width, picture->height, &levels);
        // The stretch was done in place, so the picture itself is the result.
        contents = ppm(*picture);
        break;
    }
    case Operation::Beautify:
        BeautifyImageForDisplay(pixels, picture->width, picture->height);
        contents = ppm(*picture);
        break;
    }
    // The input path goes along because writing over the picture just read is refused.
    if (!CommandSupport::writeOutput(parsed->output, contents, parsed->input, &error))
        return CommandLine::fail(error);
    return 0;
}

QString imageDetails() {
    return QStringLiteral(
        "Input: PNG, JPEG (turned upright by its EXIF orientation), PPM or PGM, up "
        "to 100 megapixels. Output: a path, or - for standard output.\n\n"
        "Exit codes:\n"
        "  0\n      the result was written\n"
        "  1\n      bad arguments, an unreadable, truncated or too large "
        "picture, or an output that cannot be written or is refused (the input "
        "itself, a device, a FIFO, a folder)\n\n");
}

// Each usage text serves twice, in the command's help and in parse's message "expected ...", so
// the two cannot drift apart.
constexpr const char* kBinarizeUsage = "IN OUT.pbm [--autolevel]";
constexpr const char* kOtsuUsage = "IN OUT.pbm";
constexpr const char* kAutoLevelUsage = "IN OUT.ppm";
constexpr const char* kBeautifyUsage = "IN OUT.ppm";

// The lambda only adds the operation and its usage text. It captures nothing, so it can stand
// where other commands pass a plain function.
const CommandRegistration binarize{
    Command{"binarize", kBinarizeUsage,
            "adaptive (Chow-Kaneko) binarization as the OCR engine sees it, written as a PBM; "
            "--autolevel stretches the levels first",
            Command::Needs::Core,
            [](const QStringList& arguments) {
                return runOperation(Operation::ChowKaneko, arguments, kBinarizeUsage);
            },
            &imageDetails}};

// Here --autolevel is reported as an unknown option, since runOperation lets parse take it for
// ChowKaneko alone.
const CommandRegistration otsu{
    Command{"otsu", kOtsuUsage, "global Otsu binarization, written as a PBM", Command::Needs::Core,
            [](const QStringList& arguments) {
                return runOperation(Operation::Otsu, arguments, kOtsuUsage);
            },
            &imageDetails}};

const CommandRegistration autoLevel{
    Command{"autolevel", kAutoLevelUsage, "per-channel level stretch, written as a PPM",
            Command::Needs::Core,
            [](const QStringList& arguments) {
                return runOperation(Operation::AutoLevel, arguments, kAutoLevelUsage);
            },
            &imageDetails}};

// The grey copy still goes out with three samples per pixel, through the same ppm as the colour
// result of autolevel.
const CommandRegistration beautify{
    Command{"beautify", kBeautifyUsage, "grey contrast-stretched display copy, written as a PPM",
            Command::Needs::Core,
            [](const QStringList& arguments) {
                return runOperation(Operation::Beautify, arguments, kBeautifyUsage);
            },
            &imageDetails}};

} // namespace
