// SPDX-License-Identifier: MIT
#pragma once

#include <QByteArray>
#include <sys/types.h>

namespace platform {

// The single-instance lock of a user on a display (one desktop session). Where it lives follows
// from the user's identity alone, never from the environment, so every copy of one user finds
// the same folder; only the lock's name carries the display, so a copy on another display (a
// second login, ssh -X) is no second copy. Nothing another user plants in a shared place can
// lock the user out or split the guard. Held until the process ends, so a crashed or killed copy
// leaves no stale lock.
class InstanceLock
{
  public:
    enum class Result { Acquired, HeldByAnother };

    // Where the lock can live.
    struct Places
    {
        uid_t uid = 0;
        QByteArray runUser = "/run/user";  // holds the user's runtime folder, named by the uid
        QByteArray tmp = "/tmp";           // the temporary folder all users share
        QByteArray socketName = "morvent"; // the start of the abstract socket's names
        // The display the window opens on, as sessionOf() gives it; empty: none.
        QByteArray display;
    };

    // The session a window opens on, as a name for the lock: "x<host>_<number>" for an X
    // display (":0" and ":0.0" are one display; "unix" is the local host), "wayland-0" and
    // the like for a Wayland socket, empty for a platform without a display (offscreen). Only
    // letters, digits, '.', '_' and '-' are kept; anything else becomes '_'.
    static QByteArray sessionOf(const QByteArray &platformName, const QByteArray &x11Display,
                                const QByteArray &waylandDisplay);

    // Attempts at an abstract socket name before the copy runs without one: <socketName>-<uid>
    // (with -<display> for a display), then the same with -1 and on, each used only when another
    // user holds the one before.
    static constexpr int kSocketNames = 16;

    // userPlaces() of this process's user.
    static Places systemPlaces();

    // morvent.lock (morvent-<display>.lock for a display) in <runUser>/<uid> when that is a
    // folder of the user's own, not a link, of mode 0700; else in <tmp>/morvent-<uid> under the
    // same checks, made when missing. Empty when neither can be had.
    static QByteArray lockFile(const Places &places);

    // Takes the user's lock for the rest of the process's life: the flock on lockFile(), and a
    // listening abstract socket that nobody but a copy of the same user can take from it, which
    // also guards copies that find no lock file. HeldByAnother when another copy of the user
    // holds either; nothing is kept then. A lock file that is a link, not a regular file, owned
    // by another user or that cannot be opened is PathAccessError.
    static Result acquire(const Places &places);
};

// The user's places. The build links them with the program: the program the machine's own
// (/run/user, /tmp, socket names of its own); the programs that tests start folders and socket
// names that the test hands them, so no test takes or meets the user's real lock.
InstanceLock::Places userPlaces(uid_t uid);

} // namespace platform
