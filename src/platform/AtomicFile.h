#pragma once

#include <QByteArray>
#include <QString>

// Replacing a stored file as a whole. The bytes go to a temporary file beside it ("NAME.Ab12Cd"),
// every write is checked, the file is flushed to the disk (fsync) and its size checked, and only
// then does it take the old file's place. Buffered writers may report success for a write the
// disk refused (a full disk); nothing here is taken on trust.
namespace AtomicFile {

// False, with `error` giving the system's reason ("No space left on device"), when anything
// fails: the old file is then untouched and no temporary file is left. A link at `path` is
// replaced, never followed. A new file gets the permissions 0666 less the process's mask; a
// replaced one keeps its own.
bool write(const QString& path, const QByteArray& contents, QString* error = nullptr);

} // namespace AtomicFile
