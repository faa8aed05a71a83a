// SPDX-License-Identifier: MIT
#include "cli/output.h"

#include "cli/arguments.h"
#include "cli/scan_command.h"
#include "cli/scan_request.h"
#include "core/conversions.h"

#include <QFile>
#include <atomic>
#include <cerrno>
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
    if (!m_failed && !m_buffer.isEmpty()) {
        try {
            flush();
        } catch (const OutputError &) {
        }
    }
}

void Output::flush()
{
    const char *at = m_buffer.constData();
    qsizetype left = m_buffer.size();
    while (left > 0) {
        const ssize_t written = ::write(m_fd, at, size_t(left));
        if (written < 0 && errno == EINTR)
            continue;
        // EPIPE comes here, not as SIGPIPE, since the program ignores that signal: a reader
        // that went away ends the answer as any failed write does.
        if (written <= 0) {
            m_failed = true;
            m_buffer.resize(0);
            throw OutputError{written < 0 ? errno : EIO};
        }
        at += written;
        left -= written;
    }
    m_buffer.resize(0);
}

Progress::Progress(qint64 total, std::function<void(const QString &)> draw)
    : m_total(total), m_draw(std::move(draw))
{
    m_clock.start();
}

Progress::~Progress()
{
    if (m_drew)
        m_draw(QString());
}

void Progress::update(qint64 tested, qint64 missing)
{
    if (!m_draw || m_clock.elapsed() - m_drawnAt < 100)
        return;
    m_drawnAt = m_clock.elapsed();
    const double seconds = double(m_clock.nsecsElapsed()) / 1e9;
    const double rate = seconds > 0 ? double(tested) / seconds : 0;
    const qint64 left = rate > 0 ? qint64(double(m_total - tested) / rate) : 0;
    m_draw(MorventScan::tr("tested %1 / %2, missing %3, %4 a second, %5:%6 left")
               .arg(core::groupedNumber(tested), core::groupedNumber(m_total),
                    core::groupedNumber(missing), core::groupedNumber(qint64(rate)))
               .arg(left / 60)
               .arg(left % 60, 2, 10, QLatin1Char('0')));
    m_drew = true;
}

} // namespace cli

namespace cli {

namespace {

std::atomic<qint64> g_asOfNs{0};

// Sets the modification time of a regular file open at fd to the answer's time, if any.
void stampAnswer(int fd)
{
    const qint64 ns = g_asOfNs.load();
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
int ownDescriptor(const QByteArray &path)
{
    if (path == "/dev/stdout")
        return STDOUT_FILENO;
    if (path == "/dev/stderr")
        return STDERR_FILENO;
    for (const char *prefix : {"/dev/fd/", "/proc/self/fd/"}) {
        if (!path.startsWith(prefix))
            continue;
        bool ok = false;
        const int fd = path.mid(qsizetype(std::strlen(prefix))).toInt(&ok);
        return ok && fd >= 0 && ::fcntl(fd, F_GETFD) >= 0 ? fd : -1;
    }
    return -1;
}

// The path with its symbolic links followed, as far as they lead: the name the file will have
// once replaced. A link to a name that is not there yet leads to that name.
QByteArray followLinks(QByteArray path)
{
    for (int hops = 0; hops < 40; ++hops) {
        struct stat st;
        if (::lstat(path.constData(), &st) != 0 || !S_ISLNK(st.st_mode))
            return path;
        QByteArray target(qsizetype(PATH_MAX), Qt::Uninitialized);
        const ssize_t n = ::readlink(path.constData(), target.data(), size_t(target.size()));
        if (n < 0 || n >= target.size())
            return path;
        target.resize(n);
        if (!target.startsWith('/')) {
            const qsizetype slash = path.lastIndexOf('/');
            target.prepend(path.left(slash + 1));
        }
        path = target;
    }
    throw OutputError{ELOOP};
}

} // namespace

void answerHoldsAsOf(qint64 ns)
{
    g_asOfNs = ns;
}

qint64 wallClockNs()
{
    timespec t;
    ::clock_gettime(CLOCK_REALTIME, &t);
    return qint64(t.tv_sec) * 1'000'000'000 + t.tv_nsec;
}

OutputFile::OutputFile(const QString &path) : m_path(QFile::encodeName(path))
{
    if (const int own = ownDescriptor(m_path); own >= 0) {
        m_fd = own;
        m_ownFd = false;
        return;
    }
    struct stat st;
    if (::stat(m_path.constData(), &st) == 0) {
        if (S_ISDIR(st.st_mode))
            throw OutputError{EISDIR};
        if (!S_ISREG(st.st_mode)) {
            // A device or a FIFO takes the answer as it comes; its reader waits on this name.
            m_fd = ::open(m_path.constData(), O_WRONLY | O_CLOEXEC | O_NOCTTY);
            if (m_fd < 0)
                throw OutputError{errno};
            return;
        }
        m_existed = true;
        m_was = st;
    }
    m_path = followLinks(m_path);
    const qsizetype slash = m_path.lastIndexOf('/');
    m_temporary = m_path.left(slash + 1) + '.' + m_path.mid(slash + 1) + ".partial-XXXXXX";
    m_fd = ::mkostemp(m_temporary.data(), O_CLOEXEC);
    if (m_fd < 0)
        throw OutputError{errno};
}

OutputFile::~OutputFile()
{
    if (m_fd >= 0 && m_ownFd) {
        ::close(m_fd);
        if (!m_temporary.isEmpty())
            ::unlink(m_temporary.constData());
    }
}

void OutputFile::commit()
{
    if (m_temporary.isEmpty()) {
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
    if (::close(fd) != 0 || !ok || ::rename(m_temporary.constData(), m_path.constData()) != 0) {
        const int failure = ok ? errno : err;
        ::unlink(m_temporary.constData());
        throw OutputError{failure};
    }
}

int runWithOutputFile(const QString &path, const Console &console,
                      const std::function<int(const Console &)> &command,
                      bool answeredDespiteFailures)
{
    answerHoldsAsOf(0);
    if (path.isEmpty()) {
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
        console.error(messageOf(QStringLiteral("morvent-scan: %1: ").arg(path) +
                                MorventScan::tr("cannot write the answer: %1")
                                    .arg(QString::fromLocal8Bit(std::strerror(e.systemError)))));
        return OutputFailure;
    }
}

} // namespace cli
