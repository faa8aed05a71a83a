#include "platform/instance_lock.h"

#include "core/failure.h"

#include <cerrno>
#include <cstdlib>
#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

namespace platform {

QByteArray InstanceLock::lockPath()
{
    const char *runtimeDir = std::getenv("XDG_RUNTIME_DIR");
    if (runtimeDir && *runtimeDir)
        return QByteArray(runtimeDir) + "/morvent.lock";
    return "/tmp/morvent-" + QByteArray::number(uint(getuid())) + ".lock";
}

InstanceLock::Result InstanceLock::acquire(const QByteArray &path)
{
    const int fd = ::open(path.constData(), O_RDWR | O_CREAT | O_NOFOLLOW | O_CLOEXEC, 0600);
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
