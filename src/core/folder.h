// SPDX-License-Identifier: MIT
#pragma once

// What every reader of a folder shares: an owned descriptor, the working folder for an empty
// path, one reading of the entries with getdents64, and the one rule of which entries count.

#include <QByteArray>
#include <QByteArrayView>
#include <QtGlobal>
#include <cstdint>
#include <utility>

namespace core {

// A file descriptor, closed when this goes.
class UniqueFd
{
  public:
    UniqueFd() = default;
    explicit UniqueFd(int fd) : m_fd(fd) {}
    ~UniqueFd() { reset(); }
    UniqueFd(UniqueFd &&other) noexcept : m_fd(std::exchange(other.m_fd, -1)) {}
    UniqueFd &operator=(UniqueFd &&other) noexcept
    {
        if (this != &other)
            reset(std::exchange(other.m_fd, -1));
        return *this;
    }
    UniqueFd(const UniqueFd &) = delete;
    UniqueFd &operator=(const UniqueFd &) = delete;

    int get() const { return m_fd; }
    bool isValid() const { return m_fd >= 0; }
    // Closes what is held and holds fd instead.
    void reset(int fd = -1);
    // Gives the descriptor up without closing it.
    int release() { return std::exchange(m_fd, -1); }

  private:
    int m_fd = -1;
};

// The path to hand the system for a folder given as bytes: the empty text is the working
// folder ("."). The pointer lives as long as folder.
inline const char *folderPath(const QByteArray &folder)
{
    return folder.isEmpty() ? "." : folder.constData();
}

// Opens the folder (as folderPath gives it) for reading its entries; -1 with errno on failure.
int openFolder(const QByteArray &folder);

// Whether an entry of a folder counts as a frame that is there: not hidden, a regular file or
// a link to one, of at least minSize bytes. type is the entry's d_type; the file is asked (in
// the folder folderFd) only when that does not tell. Fails as the presence test does.
bool entryCounts(int folderFd, const char *name, unsigned char type, qint64 minSize);

// Whether a name is hidden: it starts with '.'.
inline bool isHiddenName(QByteArrayView name)
{
    return !name.isEmpty() && name.front() == '.';
}

// Reads the entries of the open folder fd in large batches and calls entry(name, d_type) for
// each but "." and ".."; name is NUL-terminated. entry returns false to stop the reading.
// afterBatch() runs after each batch and returns false to stop too (a deadline). Returns 0, or
// the errno of the reading that failed.
template <typename Entry, typename AfterBatch>
int readEntries(int fd, Entry &&entry, AfterBatch &&afterBatch);
template <typename Entry> int readEntries(int fd, Entry &&entry)
{
    return readEntries(fd, std::forward<Entry>(entry), [] { return true; });
}

namespace detail {
// One batch of entries, of bufferSize bytes at most: the bytes read, 0 at the end, -errno.
long readEntryBatch(int fd, char *buffer, size_t bufferSize);
struct EntryRecord
{
    std::uint64_t inode;
    std::int64_t offset;
    unsigned short length;
    unsigned char type;
    char name[1];
};
constexpr size_t kEntryBufferSize = size_t(1) << 20;
// The buffer of this thread for readEntries: kEntryBufferSize bytes, allocated once.
char *entryBuffer();
} // namespace detail

template <typename Entry, typename AfterBatch>
int readEntries(int fd, Entry &&entry, AfterBatch &&afterBatch)
{
    // One large read at a time: a folder of a million names is a few hundred system calls.
    char *buffer = detail::entryBuffer();
    for (;;) {
        const long got = detail::readEntryBatch(fd, buffer, detail::kEntryBufferSize);
        if (got < 0)
            return int(-got);
        if (got == 0)
            return 0;
        for (long at = 0; at < got;) {
            const auto *e = reinterpret_cast<const detail::EntryRecord *>(buffer + at);
            at += e->length;
            const char *name = e->name;
            if (name[0] == '.' && (name[1] == 0 || (name[1] == '.' && name[2] == 0)))
                continue;
            if (!entry(name, e->type))
                return 0;
        }
        if (!afterBatch())
            return 0;
    }
}

} // namespace core
