/*
 * Holds an exclusive flock on a file in the Documents folder through one descriptor kept for the
 * whole process. The descriptor is stored with the path it was opened for, so a change of folder
 * shows up as a lock no longer held, and taking the new one closes the old first.
 */
#include "platform/DocumentsLock.h"

#include "platform/Paths.h"

#include <QDir>
#include <QFile>

#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <sys/file.h>
#include <unistd.h>

namespace DocumentsLock {

namespace {

struct Held {
    int descriptor = -1;
    QString path;
};

Held& held() {
    static Held state;
    return state;
}

} // namespace

QString lockPath() {
    return QDir(Paths::documentsDirectory()).filePath(QStringLiteral("tralucent.lock"));
}

bool isHeld() {
    return held().descriptor >= 0 && held().path == lockPath();
}

bool acquire(QString* error) {
    bool heldElsewhere = false;
    return acquire(error, &heldElsewhere);
}

bool acquire(QString* error, bool* heldElsewhere) {
    *heldElsewhere = false;
    if (isHeld())
        return true;
    // The old lock goes before the new one is tried, so a failure below leaves the process with
    // none.
    release();
    const auto fail = [error](const QString& why) {
        if (error)
            *error = why;
        return false;
    };
    QString why;
    if (!Paths::makeDocumentsDirectory(&why))
        return fail(why);
    const QString path = lockPath();
    // O_CLOEXEC keeps programs started from here from inheriting the descriptor, which would keep
    // the lock alive.
    const int descriptor = ::open(QFile::encodeName(path).constData(),
                                  O_RDWR | O_CREAT | O_NOFOLLOW | O_CLOEXEC, 0600);
    if (descriptor < 0)
        return fail(QStringLiteral("the lock file %1 cannot be opened (%2)")
                        .arg(path, QString::fromLocal8Bit(std::strerror(errno))));
    if (::flock(descriptor, LOCK_EX | LOCK_NB) != 0) {
        // Saved at once because close may change errno.
        const int reason = errno;
        ::close(descriptor);
        *heldElsewhere = reason == EWOULDBLOCK;
        if (reason == EWOULDBLOCK)
            return fail(QStringLiteral("another Tralucent is using the folder %1")
                            .arg(Paths::documentsDirectory()));
        return fail(QStringLiteral("the lock file %1 cannot be locked (%2)")
                        .arg(path, QString::fromLocal8Bit(std::strerror(reason))));
    }
    held() = Held{descriptor, path};
    return true;
}

// Closing the descriptor drops the lock; the file itself stays for the next run.
void release() {
    if (held().descriptor >= 0)
        ::close(held().descriptor);
    held() = Held{};
}

} // namespace DocumentsLock
