/*
 * Replaces a file by writing a new one beside it and renaming that over the target, so a reader
 * finds either the old contents or the new. Once the temporary file is open, the first error
 * number is kept in one variable. The steps after it run only while that is zero, and a failure
 * ends in one place that removes the temporary file.
 */
#include "platform/AtomicFile.h"

#include <QFile>
#include <QFileInfo>
#include <QRandomGenerator>

#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace AtomicFile {

namespace {

QString reason(int number) {
    return QString::fromLocal8Bit(std::strerror(number));
}

// Six letters and digits, as the stale-file cleanup expects of a save's temporary file.
QByteArray temporarySuffix() {
    static constexpr char letters[] =
        "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789";
    // The array's size counts its closing null, so one is taken off to draw only from the 62
    // letters and digits.
    QByteArray suffix(7, '.');
    for (int at = 1; at < 7; ++at)
        suffix[at] = letters[QRandomGenerator::global()->bounded(int(sizeof letters) - 1)];
    return suffix;
}

// A write may take fewer bytes than asked, so the loop goes on from what was taken. A count of
// zero is reported as a full disk, since retrying it could go on forever.
bool writeAll(int descriptor, const char* bytes, qint64 size, int* failure) {
    qint64 written = 0;
    while (written < size) {
        const ssize_t count =
            ::write(descriptor, bytes + written,
                    static_cast<size_t>(std::min<qint64>(size - written, 1 << 30)));
        if (count < 0) {
            if (errno == EINTR)
                continue;
            *failure = errno;
            return false;
        }
        if (count == 0) {
            *failure = ENOSPC;
            return false;
        }
        written += count;
    }
    return true;
}

} // namespace

bool write(const QString& path, const QByteArray& contents, QString* error) {
    const auto fail = [error](const QString& why) {
        if (error)
            *error = why;
        return false;
    };
    const QByteArray target = QFile::encodeName(path);
    int descriptor = -1;
    QByteArray temporary;
    // O_EXCL makes open fail on a name already in use, so no existing file is overwritten; only
    // that error earns another random name.
    for (int attempt = 0; attempt < 100 && descriptor < 0; ++attempt) {
        temporary = target + temporarySuffix();
        descriptor = ::open(temporary.constData(),
                            O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0666);
        if (descriptor < 0 && errno != EEXIST)
            return fail(reason(errno));
    }
    if (descriptor < 0)
        return fail(reason(EEXIST));
    int failure = 0;
    struct stat old {};
    struct stat written {};
    // lstat looks at a link itself, so a link's mode is not copied.
    if (::lstat(target.constData(), &old) == 0 && S_ISREG(old.st_mode) &&
        ::fchmod(descriptor, old.st_mode & 07777) != 0)
        failure = errno;
    if (!failure)
        writeAll(descriptor, contents.constData(), contents.size(), &failure);
    if (!failure && ::fsync(descriptor) != 0)
        failure = errno;
    if (!failure && ::fstat(descriptor, &written) != 0)
        failure = errno;
    if (!failure && written.st_size != contents.size())
        failure = EIO;
    if (::close(descriptor) != 0 && !failure)
        failure = errno;
    if (!failure && ::rename(temporary.constData(), target.constData()) != 0)
        failure = errno;
    if (failure) {
        ::unlink(temporary.constData());
        return fail(reason(failure));
    }
    // The new name itself reaches the disk with the folder.
    const QByteArray folder = QFile::encodeName(QFileInfo(path).absolutePath());
    // The new file is already in place here, so a folder that cannot be opened does not turn the
    // result into a failure.
    const int directory = ::open(folder.constData(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (directory >= 0) {
        ::fsync(directory);
        ::close(directory);
    }
    return true;
}

} // namespace AtomicFile
