#include "app/CommandSupport.h"

#include "image/Image.h"
#include "image/ImageUtils.h"
#include "platform/AtomicFile.h"

#include <QFile>

#include <cstdio>
#include <sys/stat.h>

namespace CommandSupport {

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
        struct stat input {};
        if (::stat(QFile::encodeName(inputPath).constData(), &input) == 0 &&
            input.st_dev == output.st_dev && input.st_ino == output.st_ino)
            return refuse(QStringLiteral("it is the input file"));
    }
    return writeFileAtomically(path, contents, error);
}

bool takeRotation(const QStringList& arguments, qsizetype* index, QList<bool>* turns,
                  QString* error) {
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
    for (const bool clockwise : turns)
        photo = ImageUtils::rotateImage(*photo, clockwise);
    return photo;
}

} // namespace CommandSupport
