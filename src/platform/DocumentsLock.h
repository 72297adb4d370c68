#pragma once

#include <QString>

// One running Tralucent per Documents folder: an advisory lock on the file "tralucent.lock" in
// the folder, held by the process until it ends (the system lets go of it when a process dies,
// so a crash leaves no stale lock). Everything that writes the folder's stores does so under
// it, so no two processes ever replace each other's files. Main thread only.
namespace DocumentsLock {

// Takes the lock of the current Documents folder for this process, or confirms that it holds
// it already. False, with `error`, when another process holds it or the lock file cannot be
// made. A lock on another folder (tests change folders) is let go first.
bool acquire(QString* error = nullptr);
// The same; `heldElsewhere` says whether it failed because another process holds the lock
// (rather than because the folder cannot be written).
bool acquire(QString* error, bool* heldElsewhere);

// Whether this process holds the lock of the current Documents folder.
bool isHeld();

// Lets go of the lock.
void release();

// The lock file's path in the current Documents folder.
QString lockPath();

} // namespace DocumentsLock
