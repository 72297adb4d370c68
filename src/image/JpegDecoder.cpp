#include "image/JpegDecoder.h"

#include <QtEndian>

// clang-format off
#include <cstdio> // jpeglib.h needs FILE declared first
#include <jpeglib.h>
// clang-format on

#include <csetjmp>
#include <cstring>

namespace {

using JpegDecoder::Failure;

struct ErrorManager {
    jpeg_error_mgr base;
    std::jmp_buf jump;
    bool tooManyScans = false;
};

// libjpeg's default error handler ends the process; ours returns to decode(), which gives up.
[[noreturn]] void leave(j_common_ptr info) {
    std::longjmp(reinterpret_cast<ErrorManager*>(info->err)->jump, 1);
}

// libjpeg calls its progress monitor while it reads each scan: past the limit, decode() gives
// up before the remaining scans cost a pass each.
void limitScans(j_common_ptr info) {
    if (reinterpret_cast<j_decompress_ptr>(info)->input_scan_number <= JpegDecoder::maximumScans)
        return;
    auto* errors = reinterpret_cast<ErrorManager*>(info->err);
    errors->tooManyScans = true;
    std::longjmp(errors->jump, 1);
}

// Warnings (damaged data that the decoder works around) are not printed.
void quiet(j_common_ptr) {}

// libjpeg writes the filler byte as 0xff, which is what RGB32 asks for.
constexpr J_COLOR_SPACE rgb32Layout = Q_BYTE_ORDER == Q_LITTLE_ENDIAN ? JCS_EXT_BGRX : JCS_EXT_XRGB;

// The rows and columns of the output inside `region`, reduced; `whole` is the reduced picture.
QRect reducedRegion(const QRect& region, int reduction, const QSize& whole) {
    if (region.isNull())
        return QRect(QPoint(), whole);
    const auto down = [reduction](int v) { return v / reduction; };
    const auto up = [reduction](int v) { return (v + reduction - 1) / reduction; };
    const QRect clipped =
        region.intersected(QRect(0, 0, whole.width() * reduction, whole.height() * reduction));
    if (clipped.isEmpty())
        return {};
    return QRect(QPoint(down(clipped.left()), down(clipped.top())),
                 QPoint(up(clipped.right() + 1) - 1, up(clipped.bottom() + 1) - 1))
        .intersected(QRect(QPoint(), whole));
}

// The two phases below run between setjmp and their return: no object with a destructor may
// live in them, since a decoder error jumps out. The caller owns every buffer.

// Reads the header and sets the output up; the output's size is then known.
Failure readHeader(jpeg_decompress_struct* info, ErrorManager* errors, const QByteArray& data,
                   int reduction) {
    if (setjmp(errors->jump))
        return Failure::Damaged;
    jpeg_mem_src(info, reinterpret_cast<const unsigned char*>(data.constData()),
                 static_cast<unsigned long>(data.size()));
    if (jpeg_read_header(info, TRUE) != JPEG_HEADER_OK)
        return Failure::Damaged;
    if (info->jpeg_color_space != JCS_YCbCr && info->jpeg_color_space != JCS_GRAYSCALE &&
        info->jpeg_color_space != JCS_RGB)
        return Failure::Unsupported;
    info->out_color_space = rgb32Layout;
    info->scale_num = 1;
    info->scale_denom = static_cast<unsigned>(reduction);
    info->dct_method = JDCT_ISLOW;
    jpeg_calc_output_dimensions(info);
    return Failure::None;
}

// The mean of two pixels per channel, rounded down, four channels at once.
inline quint32 mean(quint32 a, quint32 b) {
    return (a & b) + (((a ^ b) & 0xfefefefeu) >> 1);
}

// Row `row` / 2 of the halved picture from rows `row` - 1 and `row` of the full one.
void halveRows(const QImage& full, int row, QImage* halved) {
    const auto* above = reinterpret_cast<const quint32*>(full.constScanLine(row - 1));
    const auto* below = reinterpret_cast<const quint32*>(full.constScanLine(row));
    auto* out = reinterpret_cast<quint32*>(halved->scanLine(row / 2));
    for (int x = 0; x < halved->width(); ++x)
        out[x] = mean(mean(above[2 * x], below[2 * x]), mean(above[2 * x + 1], below[2 * x + 1]));
}

// Decodes the rows of `wanted` into `out` (and `halved`, when not null); `scratch` holds one
// output row of the whole width.
bool readRows(jpeg_decompress_struct* info, ErrorManager* errors, const QRect& wanted, QImage* out,
              QImage* halved, uchar* scratch) {
    if (setjmp(errors->jump))
        return false;
    jpeg_start_decompress(info);
    // Columns are cut to whole blocks around the wanted ones; rows above are skipped without
    // being converted, rows below are never decoded.
    JDIMENSION left = JDIMENSION(wanted.x());
    JDIMENSION width = JDIMENSION(wanted.width());
    if (width < info->output_width)
        jpeg_crop_scanline(info, &left, &width);
    const size_t skip = 4 * size_t(wanted.x() - int(left));
    const bool direct = skip == 0 && int(width) == wanted.width();
    const JDIMENSION top = JDIMENSION(wanted.y());
    if (top > 0 && jpeg_skip_scanlines(info, top) != top)
        return false;
    for (int row = 0; row < wanted.height(); ++row) {
        JSAMPROW line = direct ? out->scanLine(row) : scratch;
        if (jpeg_read_scanlines(info, &line, 1) != 1)
            return false;
        if (!direct)
            std::memcpy(out->scanLine(row), scratch + skip, 4 * size_t(wanted.width()));
        if (halved && row % 2 == 1 && row / 2 < halved->height())
            halveRows(*out, row, halved);
    }
    jpeg_abort_decompress(info);
    return true;
}

} // namespace

QImage JpegDecoder::decode(const QByteArray& data, int reduction, const QRect& region,
                           QImage* halved, Failure* failure) {
    Failure why = Failure::None;
    const auto answer = [&why, failure, halved](QImage image) {
        if (failure)
            *failure = why;
        if (halved && image.isNull())
            *halved = QImage();
        return image;
    };
    if (reduction != 1 && reduction != 2 && reduction != 4 && reduction != 8) {
        why = Failure::Unsupported;
        return answer({});
    }
    jpeg_decompress_struct info;
    ErrorManager errors;
    info.err = jpeg_std_error(&errors.base);
    errors.base.error_exit = leave;
    errors.base.output_message = quiet;
    jpeg_create_decompress(&info);
    jpeg_progress_mgr progress{};
    progress.progress_monitor = limitScans;
    info.progress = &progress;
    QImage out;
    why = readHeader(&info, &errors, data, reduction);
    if (why == Failure::None) {
        const QRect wanted = reducedRegion(region, reduction,
                                           QSize(int(info.output_width), int(info.output_height)));
        QImage scratch(int(info.output_width), 1, QImage::Format_RGB32);
        if (!wanted.isEmpty() && !scratch.isNull())
            out = QImage(wanted.size(), QImage::Format_RGB32);
        QImage half;
        if (halved && !out.isNull())
            half = QImage(out.width() / 2, out.height() / 2, QImage::Format_RGB32);
        if (!out.isNull() && !readRows(&info, &errors, wanted, &out,
                                       half.isNull() ? nullptr : &half, scratch.bits())) {
            out = QImage();
            why = errors.tooManyScans ? Failure::TooManyScans : Failure::Damaged;
        }
        if (halved)
            *halved = out.isNull() ? QImage() : half;
    }
    jpeg_destroy_decompress(&info);
    return answer(std::move(out));
}
