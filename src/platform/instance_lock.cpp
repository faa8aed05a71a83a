// SPDX-License-Identifier: MIT
#include "platform/instance_lock.h"

#include "engine/failure.h"
#include "engine/folder.h"

#include <QString>

#include <algorithm>
#include <cerrno>
#include <cstddef>
#include <cstring>
#include <fcntl.h>
#include <sys/file.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <thread>
#include <unistd.h>
#include <utility>

namespace platform {
namespace {

// A descriptor, closed when it goes out of scope unless kept for the process's life.
using Descriptor = engine::UniqueFd;

bool isPrivateFolder(const QByteArray &path, uid_t uid)
{
    struct stat st;
    return ::lstat(path.constData(), &st) == 0 && S_ISDIR(st.st_mode) && st.st_uid == uid &&
           (st.st_mode & 0777) == 0700;
}

// A folder in a shared place: made private when missing; one that another user made, or a
// link, is not used, so it can neither lock the user out nor hand the lock to someone else.
bool isOrMakesPrivateFolder(const QByteArray &path, uid_t uid)
{
    if (::mkdir(path.constData(), 0700) == 0)
        ::chmod(path.constData(), 0700); // whatever the umask; nobody else can rename it yet
    else if (errno != EEXIST)
        return false;
    return isPrivateFolder(path, uid);
}

InstanceLock::Result lockFileInto(const QByteArray &path, uid_t uid, Descriptor &held)
{
    // flock, not QLockFile: the lock must die with the process, however it ends.
    Descriptor fd(
        ::open(path.constData(), O_RDWR | O_CREAT | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC, 0600));
    if (!fd.isValid())
        engine::raiseFailure(engine::PathAccessError);
    struct stat st;
    if (::fstat(fd.get(), &st) != 0 || !S_ISREG(st.st_mode) || st.st_uid != uid)
        engine::raiseFailure(engine::PathAccessError);
    int rc;
    do {
        rc = ::flock(fd.get(), LOCK_EX | LOCK_NB);
    } while (rc != 0 && errno == EINTR);
    if (rc != 0) {
        if (errno == EWOULDBLOCK)
            return InstanceLock::Result::HeldByAnother;
        engine::raiseFailure(engine::PathAccessError);
    }
    held = std::move(fd);
    return InstanceLock::Result::Acquired;
}

struct SocketAddress
{
    sockaddr_un address{};
    socklen_t length = 0;

    // An abstract name: no file, gone with the last descriptor, and not in any folder that
    // another user could prepare.
    explicit SocketAddress(const QByteArray &name)
    {
        address.sun_family = AF_UNIX;
        const size_t n = std::min(size_t(name.size()), sizeof address.sun_path - 1);
        std::memcpy(address.sun_path + 1, name.constData(), n);
        length = socklen_t(offsetof(sockaddr_un, sun_path) + 1 + n);
    }
    const sockaddr *get() const { return reinterpret_cast<const sockaddr *>(&address); }
};

enum class Holder { Nobody, SameUser, OtherUser };

// Who listens on the name: the identity the kernel recorded when the holder began to listen.
Holder holderOf(const SocketAddress &name, uid_t uid)
{
    const Descriptor fd(::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC | SOCK_NONBLOCK, 0));
    if (!fd.isValid())
        return Holder::OtherUser;
    if (::connect(fd.get(), name.get(), name.length) != 0) {
        // Refused: bound but not listening, or just let go. Any other answer (a full queue)
        // cannot show who holds it.
        return errno == ECONNREFUSED ? Holder::Nobody : Holder::OtherUser;
    }
    ucred peer{};
    socklen_t size = sizeof peer;
    if (::getsockopt(fd.get(), SOL_SOCKET, SO_PEERCRED, &peer, &size) != 0)
        return Holder::OtherUser;
    return peer.uid == uid ? Holder::SameUser : Holder::OtherUser;
}

// Copies that check the name connect to it: take their connections off the queue, so that it
// never fills and leaves the next copy unable to see who holds the name.
void answerChecks(int listening)
{
    std::thread([listening] {
        for (;;) {
            const int fd = ::accept4(listening, nullptr, nullptr, SOCK_CLOEXEC);
            if (fd >= 0) {
                ::close(fd);
            } else if (errno == EMFILE || errno == ENFILE || errno == ENOBUFS || errno == ENOMEM) {
                ::usleep(100000);
            } else if (errno != EINTR && errno != ECONNABORTED && errno != EPROTO) {
                return;
            }
        }
    }).detach();
}

// Either held, or answered by another copy of the user, or, when no name can be had (no
// sockets here, or other users hold them all), Acquired with nothing held: the copy runs.
InstanceLock::Result bindSocketInto(const InstanceLock::Places &places, Descriptor &held)
{
    QByteArray base = places.socketName + '-' + QByteArray::number(uint(places.uid));
    if (!places.display.isEmpty())
        base += '-' + places.display;
    for (int attempt = 0; attempt < InstanceLock::kSocketNames; ++attempt) {
        const SocketAddress name(attempt == 0 ? base : base + '-' + QByteArray::number(attempt));
        // A name bound but not yet listening may be another copy that is just starting.
        for (int round = 0; round < 20; ++round) {
            Descriptor fd(::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0));
            if (!fd.isValid())
                return InstanceLock::Result::Acquired;
            if (::bind(fd.get(), name.get(), name.length) == 0) {
                if (::listen(fd.get(), SOMAXCONN) != 0)
                    return InstanceLock::Result::Acquired;
                held = std::move(fd);
                return InstanceLock::Result::Acquired;
            }
            if (errno != EADDRINUSE)
                return InstanceLock::Result::Acquired;
            const Holder holder = holderOf(name, places.uid);
            if (holder == Holder::SameUser)
                return InstanceLock::Result::HeldByAnother;
            if (holder == Holder::OtherUser)
                break;
            ::usleep(5000);
        }
    }
    return InstanceLock::Result::Acquired;
}

} // namespace

QByteArray InstanceLock::sessionOf(const QByteArray &platformName, const QByteArray &x11Display,
                                   const QByteArray &waylandDisplay)
{
    QByteArray session;
    if (platformName == "xcb") {
        // [host]:number[.screen]: the screens of one display are one session.
        const qsizetype colon = x11Display.lastIndexOf(':');
        if (colon < 0)
            return QByteArray();
        QByteArray host = x11Display.left(colon);
        if (host == "unix")
            host.clear();
        QByteArray number = x11Display.mid(colon + 1);
        if (const qsizetype dot = number.indexOf('.'); dot >= 0)
            number.truncate(dot);
        session = 'x' + host + '_' + number;
    } else if (platformName.startsWith("wayland")) {
        session = waylandDisplay.isEmpty() ? QByteArray("wayland-0") : waylandDisplay;
    } else {
        // No display (offscreen, minimal): one lock for every such copy of the user's.
        return QByteArray();
    }
    for (char &c : session) {
        const bool kept = (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') ||
                          (c >= '0' && c <= '9') || c == '.' || c == '_' || c == '-';
        if (!kept)
            c = '_';
    }
    return session;
}

QByteArray InstanceLock::lockFile(const Places &places)
{
    const QByteArray uid = QByteArray::number(uint(places.uid));
    const QByteArray name = places.display.isEmpty() ? QByteArray("morvent.lock")
                                                     : "morvent-" + places.display + ".lock";
    const QByteArray runUser = places.runUser + '/' + uid;
    if (isPrivateFolder(runUser, places.uid))
        return runUser + '/' + name;
    const QByteArray tmp = places.tmp + "/morvent-" + uid;
    if (isOrMakesPrivateFolder(tmp, places.uid))
        return tmp + '/' + name;
    return QByteArray();
}

InstanceLock::Result InstanceLock::acquire(const Places &places)
{
    // Both, so that the guard holds across copies that see different folders (one made the
    // folder in /tmp after another found it planted) and across copies that see different
    // sockets (other network namespaces).
    Descriptor file;
    if (const QByteArray path = lockFile(places); !path.isEmpty()) {
        if (lockFileInto(path, places.uid, file) == Result::HeldByAnother)
            return Result::HeldByAnother;
    }
    Descriptor socket;
    if (bindSocketInto(places, socket) == Result::HeldByAnother)
        return Result::HeldByAnother;
    file.release();
    if (socket.isValid())
        answerChecks(socket.release());
    return Result::Acquired;
}

} // namespace platform
