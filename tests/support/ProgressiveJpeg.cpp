#include "ProgressiveJpeg.h"

// clang-format off
#include <cstdio> // jpeglib.h needs FILE declared first
#include <jpeglib.h>
// clang-format on

#include <algorithm>
#include <cstdlib>

namespace ProgressiveJpeg {

namespace {

QByteArray threeScans(const QImage& picture) {
    const QImage grey = picture.convertToFormat(QImage::Format_Grayscale8);
    jpeg_compress_struct info;
    jpeg_error_mgr errors;
    info.err = jpeg_std_error(&errors);
    jpeg_create_compress(&info);
    unsigned char* out = nullptr;
    unsigned long size = 0;
    jpeg_mem_dest(&info, &out, &size);
    info.image_width = JDIMENSION(grey.width());
    info.image_height = JDIMENSION(grey.height());
    info.input_components = 1;
    info.in_color_space = JCS_GRAYSCALE;
    jpeg_set_defaults(&info);
    jpeg_set_quality(&info, 90, TRUE);
    // Components in scan, their indexes, first and last coefficient, bit positions.
    static const jpeg_scan_info script[] = {
        {1, {0, 0, 0, 0}, 0, 0, 0, 0},
        {1, {0, 0, 0, 0}, 1, 62, 0, 0},
        {1, {0, 0, 0, 0}, 63, 63, 0, 0},
    };
    info.scan_info = script;
    info.num_scans = 3;
    jpeg_start_compress(&info, TRUE);
    while (info.next_scanline < info.image_height) {
        auto row = const_cast<JSAMPROW>(grey.constScanLine(int(info.next_scanline)));
        jpeg_write_scanlines(&info, &row, 1);
    }
    jpeg_finish_compress(&info);
    jpeg_destroy_compress(&info);
    QByteArray data(reinterpret_cast<const char*>(out), qsizetype(size));
    std::free(out);
    return data;
}

} // namespace

QByteArray ofScans(const QImage& picture, int scans) {
    QByteArray data = threeScans(picture);
    // Entropy-coded data never holds 0xFF 0xDA (a coded 0xFF is followed by a zero): the last
    // one starts the last scan, which runs to the end-of-image marker.
    const qsizetype last = data.lastIndexOf("\xff\xda");
    const qsizetype end = data.size() - 2;
    const QByteArray scan = data.mid(last, end - last);
    QByteArray repeats;
    repeats.reserve(scan.size() * qsizetype(std::max(scans - 3, 0)));
    for (int i = 3; i < scans; ++i)
        repeats += scan;
    data.insert(end, repeats);
    return data;
}

} // namespace ProgressiveJpeg
