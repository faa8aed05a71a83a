#pragma once

#include <QByteArray>
#include <sys/types.h>

namespace platform {

// The per-user single-instance lock: flock on morvent.lock in a folder that follows from the
// user's identity, so every copy of one user finds the same lock whatever its environment says.
// Held until the process ends, so a crashed or killed copy leaves no stale lock.
class InstanceLock
{
  public:
    enum class Result { Acquired, HeldByAnother };

    // Where to look for the lock's folder.
    struct Places
    {
        QByteArray runtimeDir; // XDG_RUNTIME_DIR as set, or empty
        uid_t uid = 0;
        QByteArray runUser = "/run/user"; // holds the user's runtime folder, named by the uid
        QByteArray tmp = "/tmp";
        QByteArray home; // the user's home folder from the password database
    };

    // This process's places: its XDG_RUNTIME_DIR, and userPlaces() of its user.
    static Places systemPlaces();

    // morvent.lock in the first of these that is a folder of the user's own, not a link, that
    // nobody else may enter: XDG_RUNTIME_DIR when absolute, <runUser>/<uid>, <tmp>/morvent-<uid>
    // (made when missing); else .morvent.lock in the user's home folder, when the user's own.
    // Empty when there is none.
    static QByteArray lockFile(const Places &places);

    // The lock file for this user.
    static QByteArray lockPath();

    // Takes the lock for the rest of the process's life. A lock file that is a link, not a
    // regular file, owned by another user, or that cannot be opened is PathAccessError. With
    // no path there is no place to lock: the copy runs.
    static Result acquire(const QByteArray &path);
};

// The user's places apart from the runtime folder: the uid, and the folders that hold the lock
// when XDG_RUNTIME_DIR does not. The build links them with the runtime: the program the
// machine's own (/run/user, /tmp, the home folder from the password database); the probe that
// process tests start folders that the test hands it, so no test takes the user's real lock.
InstanceLock::Places userPlaces(uid_t uid);

} // namespace platform
