#pragma once

#include <QByteArray>

namespace platform {

// The per-user single-instance lock: flock on $XDG_RUNTIME_DIR/morvent.lock, or on
// /tmp/morvent-<uid>.lock where that variable is unset. Held until the process ends, so a
// crashed or killed copy leaves no stale lock.
class InstanceLock
{
  public:
    enum class Result { Acquired, HeldByAnother };

    // The path of the lock file for this user and environment.
    static QByteArray lockPath();

    // Takes the lock for the rest of the process's life. A lock file that is a link, not a
    // regular file, or owned by another user, or that cannot be opened, is PathAccessError.
    static Result acquire(const QByteArray &path);
};

} // namespace platform
