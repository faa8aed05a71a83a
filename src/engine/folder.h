// SPDX-License-Identifier: MIT
#pragma once

// What every reader of a folder shares: an owned descriptor, the working folder for an empty
// path, one reading of the entries with getdents64, and the one rule of which entries count.

#include <condition_variable>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <deque>
#include <exception>
#include <memory>
#include <mutex>
#include <string>
#include <string_view>
#include <thread>
#include <type_traits>
#include <unistd.h>
#include <utility>

namespace engine {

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
    void reset(int fd = -1)
    {
        if (m_fd >= 0)
            ::close(m_fd);
        m_fd = fd;
    }
    // Gives the descriptor up without closing it.
    int release() { return std::exchange(m_fd, -1); }

  private:
    int m_fd = -1;
};

// The path to hand the system for a folder given as bytes: the empty text is the working
// folder ("."). Bytes is any string of NUL-terminated bytes with size() and data(), such as
// std::string; the pointer lives as long as folder.
template <typename Bytes> const char *folderPath(const Bytes &folder)
{
    return folder.size() == 0 ? "." : folder.data();
}
inline const char *folderPath(const char *folder)
{
    return folder[0] == 0 ? "." : folder;
}

// Opens the folder (as folderPath gives it) for reading its entries; -1 with errno on failure.
int openFolder(const char *folder);
template <typename Bytes> int openFolder(const Bytes &folder)
{
    return openFolder(folderPath(folder));
}

// A query of the file system that failed for a reason other than the name naming nothing: its
// errno, and the system's reason as UTF-8 text.
class QueryFailure : public std::exception
{
  public:
    explicit QueryFailure(int err);
    int systemError() const { return m_systemError; }
    const char *what() const noexcept override { return m_reason.c_str(); }

  private:
    int m_systemError;
    std::string m_reason;
};

// The working folder's path, as bytes; empty when it cannot be asked.
std::string workingFolder();

// Whether a query's errno means that the name names nothing: no such entry, a dangling link,
// a link that leads round in a circle.
bool isMissing(int err);

// The answer of the presence test from the outcome of its query: err 0 with the entry's file
// type (st_mode) and size, or the query's errno. A regular file of at least minSize bytes is
// there; a name that names nothing is not; any other failure throws QueryFailure.
bool answerOfQuery(int err, unsigned fileType, std::int64_t size, std::int64_t minSize = 0);

// Whether an entry of a folder counts as a frame that is there: not hidden, a regular file or
// a link to one, of at least minSize bytes. type is the entry's d_type; the file is asked (in
// the folder folderFd) only when that does not tell. Fails as answerOfQuery does.
bool entryCounts(int folderFd, const char *name, unsigned char type, std::int64_t minSize);

// Whether a name is hidden: it starts with '.'.
inline bool isHiddenName(std::string_view name)
{
    return !name.empty() && name.front() == '.';
}
// The same for any other string of bytes with size() and data().
template <typename Bytes>
auto isHiddenName(const Bytes &name) -> decltype(name.size(), name.data(), bool())
{
    return isHiddenName(std::string_view(name.data(), std::size_t(name.size())));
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
// The length of the record's name. The kernel pads each record with NULs to a multiple of
// eight bytes after the name's own NUL, so that NUL is in the last eight bytes of the record:
// one word is looked at, not the whole name.
inline size_t nameLength(const EntryRecord *e)
{
    constexpr size_t nameAt = offsetof(EntryRecord, name);
    const size_t room = size_t(e->length) - nameAt;
    if (room > 8 && e->name[room - 9] == 0)
        return std::strlen(e->name); // padded otherwise: never seen, but cheap to allow
    // The record's last eight bytes; those before the name (room < 8) count as no NUL.
    std::uint64_t w;
    std::memcpy(&w, e->name + room - 8, 8);
    if (room < 8)
        w |= (std::uint64_t(1) << (8 * (8 - room))) - 1;
    const std::uint64_t zeros = (w - 0x0101010101010101ull) & ~w & 0x8080808080808080ull;
    return room - 8 + size_t(__builtin_ctzll(zeros)) / 8;
}
constexpr size_t kEntryBufferSize = size_t(1) << 20;
// The buffer of this thread for readEntries: kEntryBufferSize bytes, allocated once.
char *entryBuffer();
// Whether this thread may run on more than one CPU.
bool severalCpus();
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

// As readEntries, for a reader whose work on each entry costs about what reading it costs: a
// large folder's entries are handed to entry(name, size, d_type) (or entry(name, d_type)) on a
// second thread while the next batch is read, so the reading waits on the kernel alone. entry()
// is called in order, never twice at once; afterBatch() on the calling thread. What entry()
// throws is thrown here.
template <typename Entry, typename AfterBatch>
int readEntriesAhead(int fd, Entry &&entry, AfterBatch &&afterBatch)
{
    char *first = detail::entryBuffer();
    const long firstGot = detail::readEntryBatch(fd, first, detail::kEntryBufferSize);
    if (firstGot <= 0)
        return firstGot < 0 ? int(-firstGot) : 0;
    bool stopped = false;
    auto handle = [&](const char *batch, long got) {
        for (long at = 0; at < got && !stopped;) {
            const auto *e = reinterpret_cast<const detail::EntryRecord *>(batch + at);
            at += e->length;
            const char *name = e->name;
            if (name[0] == '.' && (name[1] == 0 || (name[1] == '.' && name[2] == 0)))
                continue;
            if constexpr (std::is_invocable_v<Entry &, const char *, size_t, unsigned char>)
                stopped = !entry(name, detail::nameLength(e), e->type);
            else
                stopped = !entry(name, e->type);
        }
    };
    if (firstGot < long(detail::kEntryBufferSize / 2) || !detail::severalCpus()) {
        // A small folder: most likely read whole already. On one CPU a second thread would
        // only take turns with this one, at the cost of its buffers and switches.
        for (long got = firstGot;;) {
            handle(first, got);
            if (stopped || !afterBatch())
                return 0;
            got = detail::readEntryBatch(fd, first, detail::kEntryBufferSize);
            if (got <= 0)
                return got < 0 ? int(-got) : 0;
        }
    }
    struct Slot
    {
        char *data;
        long size; // 0: the end
    };
    std::unique_ptr<char[]> spare[2] = {
        std::unique_ptr<char[]>(new char[detail::kEntryBufferSize]),
        std::unique_ptr<char[]>(new char[detail::kEntryBufferSize])};
    std::mutex lock;
    std::condition_variable changed;
    std::deque<Slot> full{Slot{first, firstGot}};
    std::deque<char *> free{spare[0].get(), spare[1].get()};
    std::exception_ptr failure;
    bool gaveUp = false;
    std::thread worker([&] {
        for (;;) {
            Slot slot;
            {
                std::unique_lock<std::mutex> held(lock);
                changed.wait(held, [&] { return !full.empty(); });
                slot = full.front();
                full.pop_front();
            }
            if (slot.size == 0)
                return;
            bool stop = false;
            try {
                handle(slot.data, slot.size);
                stop = stopped;
            } catch (...) {
                failure = std::current_exception();
                stop = true;
            }
            std::lock_guard<std::mutex> held(lock);
            free.push_back(slot.data);
            gaveUp = gaveUp || stop;
            changed.notify_all();
        }
    });
    int err = 0;
    for (;;) {
        char *buffer = nullptr;
        {
            std::unique_lock<std::mutex> held(lock);
            changed.wait(held, [&] { return !free.empty() || gaveUp; });
            if (gaveUp)
                break;
            buffer = free.front();
            free.pop_front();
        }
        const long got = detail::readEntryBatch(fd, buffer, detail::kEntryBufferSize);
        if (got < 0)
            err = int(-got);
        if (got <= 0)
            break;
        {
            std::lock_guard<std::mutex> held(lock);
            full.push_back(Slot{buffer, got});
            changed.notify_all();
        }
        if (!afterBatch())
            break;
    }
    {
        std::lock_guard<std::mutex> held(lock);
        full.push_back(Slot{nullptr, 0});
        changed.notify_all();
    }
    worker.join();
    if (failure)
        std::rethrow_exception(failure);
    return err;
}

} // namespace engine
