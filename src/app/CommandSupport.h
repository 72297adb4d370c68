#pragma once

#include <QByteArray>
#include <QString>

// Small pieces that several commands share.
namespace CommandSupport {

// Writes the whole file atomically: on failure nothing is left behind and `error` says why.
bool writeFileAtomically(const QString& path, const QByteArray& contents, QString* error);

// Writes a command's result: "-" and /dev/stdout go to standard output; any other path is
// replaced atomically as a regular file. Refused (with `error`): the input file itself, and a
// path that names a device, FIFO, folder or anything else that is not a regular file, since
// replacing it would destroy it.
bool writeOutput(const QString& path, const QByteArray& contents, const QString& inputPath,
                 QString* error);

} // namespace CommandSupport
