#include "app/CommandSupport.h"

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

} // namespace CommandSupport
