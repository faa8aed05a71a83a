// SPDX-License-Identifier: MIT
// A folder seen through FUSE as through a network share: every lookup, attribute query,
// directory read, file open and file read of BACKING answers at MOUNTPOINT after MICROSECONDS,
// as many at once as are asked, and nothing is cached by the kernel, so that every query of a
// name and every read of a file's bytes pays the delay.
//
//   fuse_latency BACKING MOUNTPOINT MICROSECONDS
//
// Prints "ready" once mounted; unmounts on SIGTERM, SIGINT, SIGHUP, and when its parent dies.
// Read-only; names are looked up in BACKING as they are.
#define FUSE_USE_VERSION 312
#include <fuse3/fuse_lowlevel.h>

#include <cerrno>
#include <chrono>
#include <condition_variable>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <deque>
#include <dirent.h>
#include <fcntl.h>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <sys/mount.h>
#include <sys/prctl.h>
#include <sys/stat.h>
#include <sys/uio.h>
#include <thread>
#include <unistd.h>
#include <unordered_map>
#include <vector>

namespace {

using Clock = std::chrono::steady_clock;

int g_backing = -1;
std::chrono::microseconds g_delay{1000};

// The inodes the kernel knows: the backing file's own number, and its path in BACKING.
std::unordered_map<fuse_ino_t, std::string> g_paths{{FUSE_ROOT_ID, "."}};

// Replies in the order they are due; the delay is the same for all, so that order is the order
// the requests came in.
class Replier
{
  public:
    Replier() : m_thread([this] { run(); }) {}
    ~Replier()
    {
        {
            const std::lock_guard<std::mutex> hold(m_lock);
            m_stop = true;
        }
        m_wake.notify_one();
        m_thread.join();
    }
    void later(std::function<void()> reply)
    {
        {
            const std::lock_guard<std::mutex> hold(m_lock);
            m_due.push_back({Clock::now() + g_delay, std::move(reply)});
        }
        m_wake.notify_one();
    }

  private:
    void run()
    {
        // Wake on time, not up to 50 us late.
        prctl(PR_SET_TIMERSLACK, 1UL);
        std::unique_lock<std::mutex> hold(m_lock);
        for (;;) {
            m_wake.wait(hold, [this] { return m_stop || !m_due.empty(); });
            if (m_stop)
                return;
            const Clock::time_point when = m_due.front().first;
            if (Clock::now() < when) {
                m_wake.wait_until(hold, when);
                continue;
            }
            std::function<void()> reply = std::move(m_due.front().second);
            m_due.pop_front();
            hold.unlock();
            reply();
            hold.lock();
        }
    }

    std::mutex m_lock;
    std::condition_variable m_wake;
    std::deque<std::pair<Clock::time_point, std::function<void()>>> m_due;
    bool m_stop = false;
    std::thread m_thread;
};

Replier *g_replier = nullptr;

const std::string *pathOf(fuse_ino_t ino)
{
    const auto it = g_paths.find(ino);
    return it == g_paths.end() ? nullptr : &it->second;
}

void onInit(void *, fuse_conn_info *conn)
{
    // Plain directory reads.
    conn->want &= ~FUSE_CAP_READDIRPLUS;
}

// The kernel's channel, written through here so that the answer to its first request, INIT,
// asks for lookups of one folder at once, as a share answers them: libfuse 3.14 leaves that
// flag out of its answer, and the kernel then takes one lookup of a folder at a time.
bool g_initAnswered = false;

ssize_t writeToKernel(int fd, iovec *iov, int count, void *)
{
    constexpr uint32_t kParallelDirops = 1u << 18;
    if (!g_initAnswered && count >= 2 && iov[1].iov_len >= 16) {
        g_initAnswered = true;
        uint32_t flags;
        std::memcpy(&flags, static_cast<char *>(iov[1].iov_base) + 12, sizeof flags);
        flags |= kParallelDirops;
        std::memcpy(static_cast<char *>(iov[1].iov_base) + 12, &flags, sizeof flags);
    }
    return ::writev(fd, iov, count);
}

ssize_t readFromKernel(int fd, void *buffer, size_t size, void *)
{
    return ::read(fd, buffer, size);
}

void onLookup(fuse_req_t req, fuse_ino_t parent, const char *name)
{
    const std::string *folder = pathOf(parent);
    if (!folder) {
        g_replier->later([req] { fuse_reply_err(req, ENOENT); });
        return;
    }
    const std::string path = *folder + "/" + name;
    struct stat st;
    if (::fstatat(g_backing, path.c_str(), &st, AT_SYMLINK_NOFOLLOW) != 0) {
        const int err = errno;
        g_replier->later([req, err] { fuse_reply_err(req, err); });
        return;
    }
    fuse_entry_param entry = {};
    entry.ino = st.st_ino == FUSE_ROOT_ID ? 0 : st.st_ino;
    if (entry.ino == 0) {
        g_replier->later([req] { fuse_reply_err(req, EIO); });
        return;
    }
    g_paths[entry.ino] = path;
    entry.attr = st;
    entry.attr.st_ino = entry.ino;
    entry.attr_timeout = 0;
    entry.entry_timeout = 0;
    g_replier->later([req, entry] { fuse_reply_entry(req, &entry); });
}

void onGetattr(fuse_req_t req, fuse_ino_t ino, fuse_file_info *)
{
    const std::string *path = pathOf(ino);
    struct stat st;
    if (!path || ::fstatat(g_backing, path->c_str(), &st, AT_SYMLINK_NOFOLLOW) != 0) {
        const int err = path ? errno : ENOENT;
        g_replier->later([req, err] { fuse_reply_err(req, err); });
        return;
    }
    st.st_ino = ino;
    g_replier->later([req, st] { fuse_reply_attr(req, &st, 0); });
}

void onReadlink(fuse_req_t req, fuse_ino_t ino)
{
    const std::string *path = pathOf(ino);
    char target[4096];
    const ssize_t n = path ? ::readlinkat(g_backing, path->c_str(), target, sizeof target - 1) : -1;
    if (n < 0) {
        const int err = path ? errno : ENOENT;
        g_replier->later([req, err] { fuse_reply_err(req, err); });
        return;
    }
    std::string link(target, size_t(n));
    g_replier->later([req, link] { fuse_reply_readlink(req, link.c_str()); });
}

void onOpendir(fuse_req_t req, fuse_ino_t ino, fuse_file_info *fi)
{
    const std::string *path = pathOf(ino);
    const int fd = path ? ::openat(g_backing, path->c_str(), O_RDONLY | O_DIRECTORY) : -1;
    DIR *dir = fd >= 0 ? ::fdopendir(fd) : nullptr;
    if (!dir) {
        fuse_reply_err(req, path ? errno : ENOENT);
        return;
    }
    fi->fh = reinterpret_cast<uint64_t>(dir);
    fuse_reply_open(req, fi);
}

void onReaddir(fuse_req_t req, fuse_ino_t, size_t size, off_t offset, fuse_file_info *fi)
{
    DIR *dir = reinterpret_cast<DIR *>(fi->fh);
    if (offset != ::telldir(dir))
        ::seekdir(dir, offset);
    std::vector<char> buffer(size);
    size_t used = 0;
    for (;;) {
        const long before = ::telldir(dir);
        errno = 0;
        const dirent *e = ::readdir(dir);
        if (!e)
            break;
        struct stat st = {};
        st.st_ino = e->d_ino;
        st.st_mode = mode_t(DTTOIF(e->d_type));
        const size_t need = fuse_add_direntry(req, buffer.data() + used, size - used, e->d_name,
                                              &st, ::telldir(dir));
        if (need > size - used) {
            ::seekdir(dir, before);
            break;
        }
        used += need;
    }
    buffer.resize(used);
    g_replier->later([req, buffer] { fuse_reply_buf(req, buffer.data(), buffer.size()); });
}

void onReleasedir(fuse_req_t req, fuse_ino_t, fuse_file_info *fi)
{
    ::closedir(reinterpret_cast<DIR *>(fi->fh));
    fuse_reply_err(req, 0);
}

// A file's bytes are read as asked, never from the kernel's cache (direct I/O): each read of
// the file is a round trip, as a share's uncached read is.
void onOpen(fuse_req_t req, fuse_ino_t ino, fuse_file_info *fi)
{
    const std::string *path = pathOf(ino);
    const int fd = path ? ::openat(g_backing, path->c_str(), O_RDONLY | O_CLOEXEC) : -1;
    if (fd < 0) {
        const int err = path ? errno : ENOENT;
        g_replier->later([req, err] { fuse_reply_err(req, err); });
        return;
    }
    fi->fh = uint64_t(fd);
    fi->direct_io = 1;
    fi->keep_cache = 0;
    const fuse_file_info opened = *fi;
    g_replier->later([req, opened] { fuse_reply_open(req, &opened); });
}

void onRead(fuse_req_t req, fuse_ino_t, size_t size, off_t offset, fuse_file_info *fi)
{
    std::vector<char> buffer(size);
    const ssize_t n = ::pread(int(fi->fh), buffer.data(), size, offset);
    if (n < 0) {
        const int err = errno;
        g_replier->later([req, err] { fuse_reply_err(req, err); });
        return;
    }
    buffer.resize(size_t(n));
    g_replier->later([req, buffer] { fuse_reply_buf(req, buffer.data(), buffer.size()); });
}

void onRelease(fuse_req_t req, fuse_ino_t, fuse_file_info *fi)
{
    ::close(int(fi->fh));
    fuse_reply_err(req, 0);
}

void onForget(fuse_req_t req, fuse_ino_t, uint64_t)
{
    fuse_reply_none(req);
}

void onForgetMulti(fuse_req_t req, size_t, fuse_forget_data *)
{
    fuse_reply_none(req);
}

} // namespace

int main(int argc, char **argv)
{
    if (argc != 4) {
        std::fprintf(stderr, "usage: fuse_latency BACKING MOUNTPOINT MICROSECONDS\n");
        return 2;
    }
    // Gone with the benchmark, however it ends.
    prctl(PR_SET_PDEATHSIG, SIGTERM);
    if (getppid() == 1)
        return 1;
    g_backing = ::open(argv[1], O_PATH | O_DIRECTORY);
    if (g_backing < 0) {
        std::perror(argv[1]);
        return 1;
    }
    g_delay = std::chrono::microseconds(std::atol(argv[3]));

    fuse_lowlevel_ops ops = {};
    ops.init = onInit;
    ops.lookup = onLookup;
    ops.getattr = onGetattr;
    ops.readlink = onReadlink;
    ops.opendir = onOpendir;
    ops.readdir = onReaddir;
    ops.releasedir = onReleasedir;
    ops.open = onOpen;
    ops.read = onRead;
    ops.release = onRelease;
    ops.forget = onForget;
    ops.forget_multi = onForgetMulti;

    char program[] = "fuse_latency";
    char options[] = "-oro,fsname=fuse_latency,subtype=latency";
    char *args[] = {program, options};
    fuse_args fargs = FUSE_ARGS_INIT(2, args);
    auto replier = std::make_unique<Replier>();
    g_replier = replier.get();
    fuse_session *se = fuse_session_new(&fargs, &ops, sizeof ops, nullptr);
    if (!se)
        return 1;
    // Mounted here rather than by libfuse, so that its channel can be written as above.
    const int channel = ::open("/dev/fuse", O_RDWR | O_CLOEXEC);
    const std::string mountOptions = "fd=" + std::to_string(channel) +
                                     ",rootmode=40000,user_id=" + std::to_string(getuid()) +
                                     ",group_id=" + std::to_string(getgid());
    if (channel < 0 || ::mount("fuse_latency", argv[2], "fuse.latency",
                               MS_NOSUID | MS_NODEV | MS_RDONLY, mountOptions.c_str()) != 0) {
        std::perror("mount");
        fuse_session_destroy(se);
        return 1;
    }
    fuse_custom_io io = {};
    io.writev = writeToKernel;
    io.read = readFromKernel;
    int status = 1;
    if (fuse_session_custom_io(se, &io, channel) == 0 && fuse_set_signal_handlers(se) == 0) {
        std::printf("ready\n");
        std::fflush(stdout);
        status = fuse_session_loop(se) < 0 ? 1 : 0;
        fuse_remove_signal_handlers(se);
    }
    ::umount2(argv[2], MNT_DETACH);
    // The replies still due go before the session they are for.
    replier.reset();
    fuse_session_destroy(se);
    return status;
}
