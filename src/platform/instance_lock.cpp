#include "platform/instance_lock.h"

#include "core/failure.h"

#include <cerrno>
#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

namespace platform {
namespace {

bool isPrivateFolder(const QByteArray &path, uid_t uid)
{
    struct stat st;
    return ::lstat(path.constData(), &st) == 0 && S_ISDIR(st.st_mode) && st.st_uid == uid &&
           (st.st_mode & 077) == 0;
}

// A folder in a shared place: made private when missing; one that another user made, or a
// link, is not used, so it cannot lock the user out.
bool isOrMakesPrivateFolder(const QByteArray &path, uid_t uid)
{
    if (::mkdir(path.constData(), 0700) != 0 && errno != EEXIST)
        return false;
    return isPrivateFolder(path, uid);
}

bool isOwnFolder(const QByteArray &path, uid_t uid)
{
    struct stat st;
    return !path.isEmpty() && ::stat(path.constData(), &st) == 0 && S_ISDIR(st.st_mode) &&
           st.st_uid == uid;
}

} // namespace

QByteArray InstanceLock::lockFile(const Places &places)
{
    const QByteArray uid = QByteArray::number(uint(places.uid));
    if (places.runtimeDir.startsWith('/') && isPrivateFolder(places.runtimeDir, places.uid))
        return places.runtimeDir + "/morvent.lock";
    const QByteArray runUser = places.runUser + '/' + uid;
    if (isPrivateFolder(runUser, places.uid))
        return runUser + "/morvent.lock";
    const QByteArray tmp = places.tmp + "/morvent-" + uid;
    if (isOrMakesPrivateFolder(tmp, places.uid))
        return tmp + "/morvent.lock";
    if (isOwnFolder(places.home, places.uid))
        return places.home + "/.morvent.lock";
    return QByteArray();
}

InstanceLock::Result InstanceLock::acquire(const QByteArray &path)
{
    if (path.isEmpty())
        return Result::Acquired;
    // flock, not QLockFile: the lock must die with the process, however it ends.
    const int fd =
        ::open(path.constData(), O_RDWR | O_CREAT | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC, 0600);
    if (fd < 0)
        core::raiseFailure(core::PathAccessError);
    struct stat st;
    if (fstat(fd, &st) != 0 || !S_ISREG(st.st_mode) || st.st_uid != getuid()) {
        ::close(fd);
        core::raiseFailure(core::PathAccessError);
    }
    int rc;
    do {
        rc = flock(fd, LOCK_EX | LOCK_NB);
    } while (rc != 0 && errno == EINTR);
    if (rc != 0) {
        const int err = errno;
        ::close(fd);
        if (err == EWOULDBLOCK)
            return Result::HeldByAnother;
        core::raiseFailure(core::PathAccessError);
    }
    // The descriptor stays open, and the lock held, until the process ends.
    return Result::Acquired;
}

} // namespace platform
