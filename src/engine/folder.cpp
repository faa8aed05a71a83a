// SPDX-License-Identifier: MIT
#include "engine/folder.h"

#include <cerrno>
#include <cstring>
#include <dirent.h>
#include <fcntl.h>
#include <memory>
#include <sched.h>
#include <sys/stat.h>
#include <unistd.h>

namespace engine {

// Wraps the system calls behind the folder readers: opening a folder, fetching raw batches of its
// entries, and telling whether an entry counts. entryCounts decides from d_type where it can and
// otherwise passes the outcome of a stat to answerOfQuery, so present, absent and failed are told
// apart by one rule. These asserts hold EntryRecord to the layout of dirent64, because the readers
// cast the bytes of a batch straight to it.
static_assert(offsetof(detail::EntryRecord, name) == offsetof(struct dirent64, d_name));
static_assert(offsetof(detail::EntryRecord, length) == offsetof(struct dirent64, d_reclen));
static_assert(offsetof(detail::EntryRecord, type) == offsetof(struct dirent64, d_type));

int openFolder(const char *folder)
{
    return ::open(folderPath(folder), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
}

static std::string reasonOf(int err)
{
    char buffer[256];
    // The GNU strerror_r, safe in any thread.
    return ::strerror_r(err, buffer, sizeof buffer);
}

QueryFailure::QueryFailure(int err) : m_systemError(err), m_reason(reasonOf(err)) {}

std::string workingFolder()
{
    // The buffer doubles while getcwd reports ERANGE. The string is then cut at the NUL: "/tmp"
    // must come back with length 4, not 256.
    std::string path(256, '\0');
    while (::getcwd(path.data(), path.size()) == nullptr) {
        if (errno != ERANGE)
            return std::string();
        path.resize(path.size() * 2);
    }
    path.resize(std::strlen(path.c_str()));
    return path;
}

bool isMissing(int err)
{
    // A dangling link, or one that leads round in a circle, names nothing that exists.
    return err == ENOENT || err == ENOTDIR || err == ELOOP;
}

bool answerOfQuery(int err, unsigned fileType, std::int64_t size, std::int64_t minSize)
{
    if (err == 0)
        return S_ISREG(fileType) && size >= minSize;
    if (isMissing(err))
        return false;
    throw QueryFailure(err);
}

bool entryCounts(int folderFd, const char *name, unsigned char type, std::int64_t minSize)
{
    if (isHiddenName(name) || (type != DT_REG && type != DT_LNK && type != DT_UNKNOWN))
        return false;
    // With no least size to meet, d_type alone settles a regular file and saves the stat. Links
    // and unknown types go on to fstatat, whose flags of 0 follow a link to its target.
    if (type == DT_REG && minSize <= 0)
        return true;
    struct stat st;
    if (::fstatat(folderFd, name, &st, 0) != 0)
        return answerOfQuery(errno, 0, 0, minSize);
    return answerOfQuery(0, st.st_mode, st.st_size, minSize);
}

namespace detail {

bool severalCpus()
{
    cpu_set_t cpus;
    CPU_ZERO(&cpus);
    if (::sched_getaffinity(0, sizeof cpus, &cpus) != 0)
        return true;
    return CPU_COUNT(&cpus) > 1;
}

long readEntryBatch(int fd, char *buffer, size_t bufferSize)
{
    const ssize_t got = ::getdents64(fd, buffer, bufferSize);
    return got < 0 ? -long(errno) : long(got);
}

char *entryBuffer()
{
    // Not zeroed: the kernel writes what is read.
    struct Buffer
    {
        char *data = static_cast<char *>(::operator new(kEntryBufferSize));
        Buffer() = default;
        Buffer(const Buffer &) = delete;
        Buffer &operator=(const Buffer &) = delete;
        ~Buffer() { ::operator delete(data); }
    };
    // Each thread has one buffer, freed when the thread ends. Reading a second folder from within
    // an entry callback on the same thread would overwrite the batch still being walked.
    thread_local const Buffer buffer;
    return buffer.data;
}

} // namespace detail
} // namespace engine
