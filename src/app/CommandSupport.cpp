/*
 * Gives commands their shared input and output steps: reading text from standard input, writing
 * results, and loading a photo with its requested turns. Each function that can fail reports it
 * through its return value and leaves the wording in `error`, for the caller to use. Only the two
 * writing functions accept a null `error`; the others need a valid one.
 */
#include "app/CommandSupport.h"

#include "image/Image.h"
#include "image/ImageUtils.h"
#include "platform/AtomicFile.h"

#include <QFile>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <sys/stat.h>
#include <unistd.h>

namespace CommandSupport {

// The buffer is one byte larger than the limit, so a full one proves the input too long: 131072
// bytes pass, and the 131073rd ends the loop and is refused.
std::optional<QByteArray> readStandardInput(QString* error) {
    QByteArray text(largestInputText + 1, Qt::Uninitialized);
    qsizetype total = 0;
    while (total < text.size()) {
        const ssize_t count =
            ::read(STDIN_FILENO, text.data() + total, size_t(text.size() - total));
        if (count < 0 && errno == EINTR)
            continue;
        if (count < 0) {
            *error = QStringLiteral("cannot read standard input: %1")
                         .arg(QString::fromLocal8Bit(std::strerror(errno)));
            return std::nullopt;
        }
        if (count == 0)
            break;
        total += count;
    }
    if (total > largestInputText) {
        *error = QStringLiteral("standard input holds more than %1 KiB, more than one text may")
                     .arg(largestInputText / 1024);
        return std::nullopt;
    }
    text.truncate(total);
    return text;
}

bool writeFileAtomically(const QString& path, const QByteArray& contents, QString* error) {
    QString why;
    if (!AtomicFile::write(path, contents, &why)) {
        if (error)
            *error = QStringLiteral("cannot write %1: %2").arg(path, why);
        return false;
    }
    return true;
}

bool writeOutput(const QString& path, const QByteArray& contents, const QString& inputPath,
                 QString* error) {
    const auto refuse = [&](const QString& why) {
        if (error)
            *error = QStringLiteral("cannot write %1: %2").arg(path, why);
        return false;
    };
    // Comes before the file checks, which would refuse /dev/stdout when it is a pipe or terminal.
    // The flush makes write errors show here that buffering would otherwise hide.
    if (path == QLatin1String("-") || path == QLatin1String("/dev/stdout")) {
        if (std::fwrite(contents.constData(), 1, size_t(contents.size()), stdout) !=
                size_t(contents.size()) ||
            std::fflush(stdout) != 0)
            return refuse(QStringLiteral("standard output is closed or full"));
        return true;
    }
    struct stat output {};
    if (::stat(QFile::encodeName(path).constData(), &output) == 0) {
        if (!S_ISREG(output.st_mode))
            return refuse(QStringLiteral("not a regular file"));
        // Device and inode are compared, not names, so `a.png` and `./a.png`, a symbolic link or a
        // hard link all count as the same file.
        struct stat input {};
        if (::stat(QFile::encodeName(inputPath).constData(), &input) == 0 &&
            input.st_dev == output.st_dev && input.st_ino == output.st_ino)
            return refuse(QStringLiteral("it is the input file"));
    }
    return writeFileAtomically(path, contents, error);
}

bool takeRotation(const QStringList& arguments, qsizetype* index, QList<bool>* turns,
                  QString* error) {
    // The index moves only when a value follows: with `--rotate` last, it stays put and the empty
    // value is refused below.
    const QString value = *index + 1 < arguments.size() ? arguments[++*index] : QString();
    if (value != u"cw" && value != u"ccw") {
        *error = QStringLiteral("--rotate takes cw or ccw");
        return false;
    }
    turns->append(value == u"cw");
    return true;
}

std::shared_ptr<Image> readTurnedPhoto(const QString& path, const QList<bool>& turns,
                                       QString* error) {
    QString why;
    std::shared_ptr<Image> photo = Image::fromFile(path, &why);
    if (!photo) {
        *error = QStringLiteral("cannot read the photo %1: %2").arg(path, why);
        return nullptr;
    }
    // Each turn is applied to the result of the one before; an empty list returns the photo as
    // read.
    for (const bool clockwise : turns)
        photo = ImageUtils::rotateImage(*photo, clockwise);
    return photo;
}

} // namespace CommandSupport
