// SPDX-License-Identifier: MIT
#include "cli/output.h"

#include "cli/arguments.h"
#include "cli/scan_command.h"
#include "cli/scan_request.h"
#include "cli/texts.h"
#include "engine/conversions.h"

#include <atomic>
#include <cctype>
#include <cerrno>
#include <charconv>
#include <climits>
#include <cstring>
#include <ctime>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>
#include <utility>

namespace cli {

bool OutputError::readerGone() const
{
    return systemError == EPIPE;
}

Output::~Output()
{
    // What was not written by now is lost either way; the caller flushes to learn of failures.
    if (!m_failed && !m_buffer.empty()) {
        try {
            flush();
        } catch (const OutputError &) {
        }
    }
}

void Output::flush()
{
    const char *at = m_buffer.data();
    std::size_t left = m_buffer.size();
    while (left > 0) {
        const ssize_t written = ::write(m_fd, at, left);
        if (written < 0 && errno == EINTR)
            continue;
        // EPIPE comes here, not as SIGPIPE, since the program ignores that signal: a reader
        // that went away ends the answer as any failed write does.
        if (written <= 0) {
            m_failed = true;
            m_buffer.clear();
            throw OutputError{written < 0 ? errno : EIO};
        }
        at += written;
        left -= std::size_t(written);
    }
    m_buffer.clear();
}

Progress::Progress(std::int64_t total, std::function<void(const std::string &)> draw)
    : m_total(total), m_draw(std::move(draw)), m_start(std::chrono::steady_clock::now()),
      m_drawnAt(m_start - std::chrono::seconds(1))
{}

Progress::~Progress()
{
    if (m_drew)
        m_draw(std::string());
}

void Progress::update(std::int64_t tested, std::int64_t missing)
{
    const auto now = std::chrono::steady_clock::now();
    if (!m_draw || now - m_drawnAt < std::chrono::milliseconds(100))
        return;
    m_drawnAt = now;
    const double seconds = std::chrono::duration<double>(now - m_start).count();
    const double rate = seconds > 0 ? double(tested) / seconds : 0;
    const std::int64_t left = rate > 0 ? std::int64_t(double(m_total - tested) / rate) : 0;
    const auto grouped = [](std::int64_t n) { return engine::groupedNumber(n); };
    const std::int64_t secondsLeft = left % 60;
    const std::string twoDigits =
        (secondsLeft >= 0 && secondsLeft < 10 ? "0" : "") + std::to_string(secondsLeft);
    m_draw(tr("tested %1 / %2, missing %3, %4 a second, %5:%6 left")
               .arg(grouped(tested), grouped(m_total), grouped(missing))
               .arg(grouped(std::int64_t(rate)))
               .arg(left / 60)
               .arg(twoDigits)
               .str());
    m_drew = true;
}

} // namespace cli

namespace cli {

namespace {

std::atomic<std::int64_t> g_asOfNs{0};

// Sets the modification time of a regular file open at fd to the answer's time, if any.
void stampAnswer(int fd)
{
    const std::int64_t ns = g_asOfNs.load();
    struct stat st;
    if (ns <= 0 || ::fstat(fd, &st) != 0 || !S_ISREG(st.st_mode))
        return;
    const timespec times[2] = {{0, UTIME_OMIT},
                               {time_t(ns / 1'000'000'000), long(ns % 1'000'000'000)}};
    (void)::futimens(fd, times);
}

// The descriptor a name stands for when it names one of the program's own (/dev/stdout,
// /dev/fd/1, /proc/self/fd/1), as shells read these names; -1 for any other name. Opening such
// a name anew would start a file the shell opened for appending from its beginning.
int ownDescriptor(const std::string &path)
{
    if (path == "/dev/stdout")
        return STDOUT_FILENO;
    if (path == "/dev/stderr")
        return STDERR_FILENO;
    for (const std::string_view prefix : {"/dev/fd/", "/proc/self/fd/"}) {
        if (path.compare(0, prefix.size(), prefix) != 0)
            continue;
        // The number as a whole, in decimal, blanks around it allowed.
        std::string_view digits = std::string_view(path).substr(prefix.size());
        while (!digits.empty() && std::isspace(static_cast<unsigned char>(digits.front())))
            digits.remove_prefix(1);
        while (!digits.empty() && std::isspace(static_cast<unsigned char>(digits.back())))
            digits.remove_suffix(1);
        if (!digits.empty() && digits.front() == '+')
            digits.remove_prefix(1);
        int fd = -1;
        const char *end = digits.data() + digits.size();
        const auto [at, error] = std::from_chars(digits.data(), end, fd);
        const bool ok = !digits.empty() && error == std::errc() && at == end;
        return ok && fd >= 0 && ::fcntl(fd, F_GETFD) >= 0 ? fd : -1;
    }
    return -1;
}

// The path with its symbolic links followed, as far as they lead: the name the file will have
// once replaced. A link to a name that is not there yet leads to that name.
std::string followLinks(std::string path)
{
    for (int hops = 0; hops < 40; ++hops) {
        struct stat st;
        if (::lstat(path.c_str(), &st) != 0 || !S_ISLNK(st.st_mode))
            return path;
        std::string target(std::size_t(PATH_MAX), '\0');
        const ssize_t n = ::readlink(path.c_str(), target.data(), target.size());
        if (n < 0 || std::size_t(n) >= target.size())
            return path;
        target.resize(std::size_t(n));
        if (target.empty() || target.front() != '/') {
            const std::size_t slash = path.rfind('/');
            target.insert(0, path, 0, slash == std::string::npos ? 0 : slash + 1);
        }
        path = std::move(target);
    }
    throw OutputError{ELOOP};
}

} // namespace

void answerHoldsAsOf(std::int64_t ns)
{
    g_asOfNs = ns;
}

std::int64_t wallClockNs()
{
    timespec t;
    ::clock_gettime(CLOCK_REALTIME, &t);
    return std::int64_t(t.tv_sec) * 1'000'000'000 + t.tv_nsec;
}

OutputFile::OutputFile(const std::string &path) : m_path(path)
{
    if (const int own = ownDescriptor(m_path); own >= 0) {
        m_fd = own;
        m_ownFd = false;
        return;
    }
    struct stat st;
    if (::stat(m_path.c_str(), &st) == 0) {
        if (S_ISDIR(st.st_mode))
            throw OutputError{EISDIR};
        if (!S_ISREG(st.st_mode)) {
            // A device or a FIFO takes the answer as it comes; its reader waits on this name.
            m_fd = ::open(m_path.c_str(), O_WRONLY | O_CLOEXEC | O_NOCTTY);
            if (m_fd < 0)
                throw OutputError{errno};
            return;
        }
        m_existed = true;
        m_was = st;
    }
    m_path = followLinks(m_path);
    const std::size_t slash = m_path.rfind('/');
    const std::size_t name = slash == std::string::npos ? 0 : slash + 1;
    m_temporary = m_path.substr(0, name) + '.' + m_path.substr(name) + ".partial-XXXXXX";
    m_fd = ::mkostemp(m_temporary.data(), O_CLOEXEC);
    if (m_fd < 0)
        throw OutputError{errno};
}

OutputFile::~OutputFile()
{
    if (m_fd >= 0 && m_ownFd) {
        ::close(m_fd);
        if (!m_temporary.empty())
            ::unlink(m_temporary.c_str());
    }
}

void OutputFile::commit()
{
    if (m_temporary.empty()) {
        // Written into directly: what a close reports (a full disk on a share) is a failure too.
        const int fd = std::exchange(m_fd, -1);
        stampAnswer(fd);
        if (m_ownFd && ::close(fd) != 0)
            throw OutputError{errno};
        return;
    }
    const int fd = std::exchange(m_fd, -1);
    bool ok = true;
    if (m_existed) {
        // The file replaced keeps who owns it, where the program may say so (root may; a user
        // may give a group of theirs), and then its mode, which a change of owner would clear.
        if (::fchown(fd, m_was.st_uid, m_was.st_gid) != 0)
            (void)::fchown(fd, uid_t(-1), m_was.st_gid);
        ok = ::fchmod(fd, m_was.st_mode & 07777) == 0;
    } else {
        // Another user's umask, not the temporary file's 0600, decides who may read the answer.
        const mode_t mask = ::umask(0);
        ::umask(mask);
        ok = ::fchmod(fd, 0666 & ~mask) == 0;
    }
    ok = ok && ::fsync(fd) == 0;
    const int err = errno;
    stampAnswer(fd);
    if (::close(fd) != 0 || !ok || ::rename(m_temporary.c_str(), m_path.c_str()) != 0) {
        const int failure = ok ? errno : err;
        ::unlink(m_temporary.c_str());
        throw OutputError{failure};
    }
}

int runWithOutputFile(const std::string &path, const Console &console,
                      const std::function<int(const Console &)> &command,
                      bool answeredDespiteFailures)
{
    answerHoldsAsOf(0);
    if (path.empty()) {
        const int status = command(console);
        // The standard output redirected to a file (> earlier.jsonl) is the answer's file too.
        if (status == NothingMissing || status == SomethingMissing ||
            (answeredDespiteFailures && status == QueryFailure))
            stampAnswer(console.out);
        return status;
    }
    try {
        OutputFile file(path);
        Console toFile = console;
        toFile.out = file.fd();
        const int status = command(toFile);
        if (status == NothingMissing || status == SomethingMissing ||
            (answeredDespiteFailures && status == QueryFailure))
            file.commit();
        return status;
    } catch (const OutputError &e) {
        console.error(
            "morvent-scan: " + shownText(path) + ": " +
            tr("cannot write the answer: %1").arg(shownText(std::strerror(e.systemError))).str());
        return OutputFailure;
    }
}

} // namespace cli
