/*
 * Judges whether a file is a PNG picture of acceptable size by its first 24 bytes, without
 * decoding it. `inspect` opens the file, checks its kind and size and reads just those bytes,
 * while `read` fetches the whole contents and applies the same header check to them. Both report
 * through `RegularFile::Result` and put the reason for a refusal in `why`, which must not be null.
 */
#include "model/StoredPicture.h"

#include <QByteArrayView>
#include <QFile>

#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace StoredPicture {

namespace {

// The signature and the IHDR chunk's length, type, width and height.
constexpr qsizetype headerSize = 24;

// The bytes 00 00 00 0D give 13. Each goes through `quint8` first, since a signed char above 0x7F
// would spread its sign over the higher bits. The caller makes sure that `at + 3` is inside.
quint32 bigEndian32(QByteArrayView bytes, qsizetype at) {
    return quint32(quint8(bytes[at])) << 24 | quint32(quint8(bytes[at + 1])) << 16 |
           quint32(quint8(bytes[at + 2])) << 8 | quint32(quint8(bytes[at + 3]));
}

// Why the file starting with `head` is no picture of ours; empty when it is one.
QString refusalOfHead(QByteArrayView head) {
    // The length is tested first because the later tests read up to byte 15 and the sizes up to
    // byte 23. An IHDR chunk holds 13 bytes of data.
    if (head.size() < headerSize || !head.startsWith("\x89PNG\r\n\x1A\n") ||
        bigEndian32(head, 8) != 13 || head.sliced(12, 4) != "IHDR")
        return QStringLiteral("not a PNG image");
    const quint32 width = bigEndian32(head, 16);
    const quint32 height = bigEndian32(head, 20);
    // PNG allows sides of 1 to 0x7FFFFFFF; within that range the 64-bit product cannot overflow.
    if (width == 0 || height == 0 || width > 0x7FFFFFFF || height > 0x7FFFFFFF ||
        qint64(width) * qint64(height) > Image::maximumPixels)
        return QStringLiteral("a PNG image of %1 x %2 pixels, more than a picture has")
            .arg(width)
            .arg(height);
    return {};
}

} // namespace

RegularFile::Result inspect(const QString& path, qint64* bytes, QString* why) {
    // O_NONBLOCK keeps the open from waiting on a named pipe, and O_NOFOLLOW makes a link fail
    // with ELOOP. It covers only the last part of the path, not links among the parent folders.
    const int descriptor = ::open(QFile::encodeName(path).constData(),
                                  O_RDONLY | O_NONBLOCK | O_NOCTTY | O_NOFOLLOW | O_CLOEXEC);
    if (descriptor < 0) {
        if (errno == ENOENT)
            return RegularFile::Result::Missing;
        *why = errno == ELOOP ? QStringLiteral("a symbolic link, which is not followed")
                              : QString::fromLocal8Bit(std::strerror(errno));
        return RegularFile::Result::Refused;
    }
    struct Closer {
        int descriptor;
        ~Closer() { ::close(descriptor); }
    } closer{descriptor};
    struct stat status {};
    // Asked of the open descriptor, not the path, so the checks and the read below concern one and
    // the same file.
    if (::fstat(descriptor, &status) != 0) {
        *why = QString::fromLocal8Bit(std::strerror(errno));
        return RegularFile::Result::Refused;
    }
    if (!S_ISREG(status.st_mode)) {
        *why = QStringLiteral("not a regular file");
        return RegularFile::Result::Refused;
    }
    if (status.st_size > largestFile) {
        *why = QStringLiteral("%1 MB, larger than any picture").arg(status.st_size >> 20);
        return RegularFile::Result::Refused;
    }
    char head[headerSize];
    // A failed or short read leaves fewer than 24 bytes, which `refusalOfHead` turns down as no
    // PNG image.
    const ssize_t count = ::pread(descriptor, head, sizeof head, 0);
    *why = refusalOfHead(QByteArrayView(head, count > 0 ? count : 0));
    if (!why->isEmpty())
        return RegularFile::Result::Refused;
    *bytes = status.st_size;
    return RegularFile::Result::Read;
}

RegularFile::Result read(const QString& path, QByteArray* contents, QString* why) {
    const RegularFile::Result result =
        RegularFile::read(path, largestFile, contents, why, RegularFile::Links::Refuse);
    if (result != RegularFile::Result::Read)
        return result;
    // Checked again on what was read: the file may have changed since it was looked at.
    *why = refusalOfHead(*contents);
    if (!why->isEmpty()) {
        // Emptied so that a refusal never hands over the refused bytes.
        contents->clear();
        return RegularFile::Result::Refused;
    }
    return result;
}

} // namespace StoredPicture
