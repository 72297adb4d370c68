#pragma once

#include <QByteArray>
#include <QList>
#include <QString>
#include <QStringList>

#include <memory>
#include <optional>

class Image;

// Small pieces that several commands share.
namespace CommandSupport {

// The most bytes a text is read from standard input: as much as one argument may hold (the
// system's 32 pages, MAX_ARG_STRLEN), so that a text piped in is held to the limit of one given
// as an argument.
constexpr qint64 largestInputText = 32 * 4096;

// Standard input whole; none, with `error`, when it cannot be read or holds more than
// `largestInputText` bytes, which is found as soon as they have arrived, before any more is read.
std::optional<QByteArray> readStandardInput(QString* error);

// Writes the whole file atomically: on failure nothing is left behind and `error` says why.
bool writeFileAtomically(const QString& path, const QByteArray& contents, QString* error);

// Writes a command's result: "-" and /dev/stdout go to standard output; any other path is
// replaced atomically as a regular file. Refused (with `error`): the input file itself, and a
// path that names a device, FIFO, folder or anything else that is not a regular file, since
// replacing it would destroy it.
bool writeOutput(const QString& path, const QByteArray& contents, const QString& inputPath,
                 QString* error);

// Takes the value of "--rotate" at `arguments[*index]` (moving `*index` past it) into `turns`:
// true for "cw", false for "ccw". False, with `error`, for any other value or none.
bool takeRotation(const QStringList& arguments, qsizetype* index, QList<bool>* turns,
                  QString* error);

// The photo at `path` as it is displayed (its orientation tag applied), then turned by `turns` in
// order (true: clockwise); none, with `error`, when it cannot be read.
std::shared_ptr<Image> readTurnedPhoto(const QString& path, const QList<bool>& turns,
                                       QString* error);

} // namespace CommandSupport
