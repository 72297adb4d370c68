#pragma once

#include <QByteArray>
#include <QString>

// Reading a stored file whole without trusting what the name points at: a FIFO, a device or a
// link to one is refused without blocking, and no more than the limit is ever read, whatever
// the file claims its size to be.
namespace RegularFile {

enum class Result { Read, Missing, Refused };

// Whether a symbolic link at the path itself is followed or refused.
enum class Links { Follow, Refuse };

// The file's contents when it is a regular file of at most `limit` bytes; Missing when there is
// no such file; Refused with `error` saying why otherwise.
Result read(const QString& path, qint64 limit, QByteArray* contents, QString* error,
            Links links = Links::Follow);

} // namespace RegularFile
