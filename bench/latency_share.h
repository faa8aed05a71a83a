// SPDX-License-Identifier: MIT
// What the benchmarks share: a folder of their own under the build tree, seen through
// fuse_latency as through a network share; the bare C loop that is the floor; the median of
// alternating runs; and a way out on SIGINT, SIGTERM and SIGHUP that leaves no mount and no
// folder behind.
#pragma once

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <climits>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <ftw.h>
#include <string>
#include <sys/mount.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>
#include <vector>

namespace bench {

inline volatile std::sig_atomic_t g_stop = 0;

inline void onStop(int)
{
    g_stop = 1;
}

// A signal sets g_stop and interrupts what waits, so that the benchmark unwinds through the
// destructors below.
inline void stopOnSignals()
{
    struct sigaction action = {};
    action.sa_handler = onStop;
    sigemptyset(&action.sa_mask);
    for (int signal : {SIGINT, SIGTERM, SIGHUP})
        ::sigaction(signal, &action, nullptr);
}

inline double now()
{
    return std::chrono::duration<double>(std::chrono::steady_clock::now().time_since_epoch())
        .count();
}

inline double median(std::vector<double> v)
{
    if (v.empty())
        return 0;
    std::sort(v.begin(), v.end());
    return v.size() % 2 ? v[v.size() / 2] : (v[v.size() / 2 - 1] + v[v.size() / 2]) / 2;
}

// The build tree: the folder above the benchmark's own.
inline std::string buildFolder();

// The folder of the program's own executable.
inline std::string programFolder()
{
    char path[4096];
    const ssize_t n = ::readlink("/proc/self/exe", path, sizeof path - 1);
    if (n <= 0)
        return ".";
    std::string p(path, size_t(n));
    return p.substr(0, p.rfind('/'));
}

inline std::string buildFolder()
{
    char path[PATH_MAX];
    const std::string above = programFolder() + "/..";
    return ::realpath(above.c_str(), path) ? std::string(path) : above;
}

// A folder made under parent, removed with everything in it when this goes.
class OwnFolder
{
  public:
    OwnFolder(const std::string &parent, const char *name)
    {
        std::string pattern = parent + "/" + name + "-XXXXXX";
        std::vector<char> buffer(pattern.begin(), pattern.end());
        buffer.push_back('\0');
        if (::mkdtemp(buffer.data()))
            m_path = buffer.data();
    }
    ~OwnFolder()
    {
        if (!m_path.empty())
            remove(m_path);
    }
    // Removes path with everything in it, never going past a mount.
    static void remove(const std::string &path)
    {
        ::nftw(
            path.c_str(),
            [](const char *p, const struct stat *, int, FTW *) { return ::remove(p); }, 64,
            FTW_DEPTH | FTW_PHYS | FTW_MOUNT);
    }
    OwnFolder(const OwnFolder &) = delete;
    OwnFolder &operator=(const OwnFolder &) = delete;
    bool ok() const { return !m_path.empty(); }
    // With its separator.
    std::string path() const { return m_path + "/"; }

  private:
    std::string m_path;
};

// Files named folder + front + n (figure digits) + rear for each n from first to last that
// present(n) says.
template <typename Present>
void makeFiles(const std::string &folder, const char *front, int first, int last, int figure,
               const char *rear, Present present)
{
    char path[4096];
    for (int n = first; n <= last && !g_stop; ++n) {
        if (!present(n))
            continue;
        std::snprintf(path, sizeof path, "%s%s%0*d%s", folder.c_str(), front, figure, n, rear);
        const int fd = ::open(path, O_WRONLY | O_CREAT | O_TRUNC, 0644);
        if (fd >= 0)
            ::close(fd);
    }
}

// The floor: snprintf and stat(2) for each name, one after the other. Seconds, and the names
// missing in missing.
inline double bareLoop(const std::string &folder, const char *front, int first, int last,
                       int figure, const char *rear, long *missing = nullptr)
{
    char path[4096];
    struct stat st;
    long gaps = 0;
    const double start = now();
    for (int n = first; n <= last; ++n) {
        std::snprintf(path, sizeof path, "%s%s%0*d%s", folder.c_str(), front, figure, n, rear);
        if (::stat(path, &st) != 0 || !S_ISREG(st.st_mode))
            ++gaps;
    }
    const double seconds = now() - start;
    if (missing)
        *missing = gaps;
    return seconds;
}

// backing/ seen at share/ with micros added to every lookup, attribute query and directory
// read, both in a folder of its own under parent; unmounted and removed when this goes. Needs
// fuse_latency beside the benchmark, /dev/fuse and the right to mount.
class LatencyShare
{
  public:
    LatencyShare(const std::string &parent, int micros)
        : m_folder(parent, micros >= 1000 ? "share-1ms" : "share")
    {
        if (!m_folder.ok())
            return;
        m_backing = m_folder.path() + "backing/";
        m_share = m_folder.path() + "share/";
        if (::mkdir(m_backing.c_str(), 0755) != 0 || ::mkdir(m_share.c_str(), 0755) != 0)
            return;
        const std::string program = programFolder() + "/fuse_latency";
        int fds[2];
        if (::pipe(fds) != 0)
            return;
        m_server = ::fork();
        if (m_server == 0) {
            ::dup2(fds[1], 1);
            ::close(fds[0]);
            const std::string delay = std::to_string(micros);
            ::execl(program.c_str(), program.c_str(), m_backing.c_str(), m_share.c_str(),
                    delay.c_str(), static_cast<char *>(nullptr));
            ::_exit(127);
        }
        ::close(fds[1]);
        char ready[16] = {};
        ssize_t n;
        do
            n = ::read(fds[0], ready, sizeof ready - 1);
        while (n < 0 && errno == EINTR && !g_stop);
        ::close(fds[0]);
        m_mounted = n > 0 && std::strncmp(ready, "ready", 5) == 0;
    }
    ~LatencyShare()
    {
        if (m_server > 0) {
            ::kill(m_server, SIGTERM);
            int status;
            while (::waitpid(m_server, &status, 0) < 0 && errno == EINTR) {
            }
        }
        // Whatever became of the server, nothing stays mounted.
        if (!m_share.empty())
            ::umount2(m_share.c_str(), MNT_DETACH);
    }
    LatencyShare(const LatencyShare &) = delete;
    LatencyShare &operator=(const LatencyShare &) = delete;

    bool ok() const { return m_mounted; }
    // Both with their separator.
    const std::string &backing() const { return m_backing; }
    const std::string &share() const { return m_share; }

  private:
    OwnFolder m_folder;
    std::string m_backing, m_share;
    pid_t m_server = -1;
    bool m_mounted = false;
};

} // namespace bench
