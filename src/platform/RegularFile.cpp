/*
 * Opens a path once, checks the opened file and reads it into a buffer that grows only up to the
 * limit plus one byte. The type and size checks use the descriptor rather than the path, so they
 * hold for the very file that is read, even if the name is pointed elsewhere meanwhile.
 */
#include "platform/RegularFile.h"

#include "platform/HugePages.h"

#include <QFile>

#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace RegularFile {

Result read(const QString& path, qint64 limit, QByteArray* contents, QString* error, Links links) {
    // Cleared first and filled only on success, so after Missing or Refused the caller holds no
    // partial data.
    contents->clear();
    const auto refuse = [error](const QString& why) {
        if (error)
            *error = why;
        return Result::Refused;
    };
    // Non-blocking, so that opening a FIFO without a writer returns at once.
    const int descriptor =
        ::open(QFile::encodeName(path).constData(), O_RDONLY | O_NONBLOCK | O_NOCTTY | O_CLOEXEC |
                                                        (links == Links::Refuse ? O_NOFOLLOW : 0));
    if (descriptor < 0) {
        if (errno == ENOENT)
            return Result::Missing;
        // With Links::Follow the same error means too many links in the path, and it gets the
        // system's own text below.
        if (errno == ELOOP && links == Links::Refuse)
            return refuse(QStringLiteral("a symbolic link, which is not followed"));
        return refuse(QString::fromLocal8Bit(std::strerror(errno)));
    }
    // Closes the descriptor on every return from here on.
    struct Closer {
        int descriptor;
        ~Closer() { ::close(descriptor); }
    } closer{descriptor};
    struct stat status {};
    if (::fstat(descriptor, &status) != 0)
        return refuse(QString::fromLocal8Bit(std::strerror(errno)));
    if (!S_ISREG(status.st_mode))
        return refuse(QStringLiteral("not a regular file"));
    if (status.st_size > limit)
        return refuse(QStringLiteral("the file is too large"));
    // The size may change while reading: read until the end, but never past the limit.
    QByteArray data(static_cast<qsizetype>(status.st_size) + 1, Qt::Uninitialized);
    HugePages::prefer(data.data(), static_cast<std::size_t>(data.size()));
    qint64 total = 0;
    for (;;) {
        // The buffer starts one byte larger than the reported size, so an unchanged file reaches
        // its end without growing it. A full buffer means more may follow: with a reported size of
        // 0 it goes from 1 byte to 4098, or to limit + 1 if that is less. Filling that last extra
        // byte proves the file too large.
        if (total == data.size()) {
            if (total > limit)
                return refuse(QStringLiteral("the file is too large"));
            data.resize(static_cast<qsizetype>(std::min<qint64>(limit + 1, total * 2 + 4096)));
        }
        const ssize_t count =
            ::read(descriptor, data.data() + total, static_cast<size_t>(data.size() - total));
        if (count < 0) {
            // A signal interrupted the read before any data came; nothing is lost by trying again.
            if (errno == EINTR)
                continue;
            return refuse(QString::fromLocal8Bit(std::strerror(errno)));
        }
        if (count == 0)
            break;
        total += count;
    }
    if (total > limit)
        return refuse(QStringLiteral("the file is too large"));
    data.truncate(static_cast<qsizetype>(total));
    *contents = std::move(data);
    return Result::Read;
}

} // namespace RegularFile
