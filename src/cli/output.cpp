// SPDX-License-Identifier: MIT
#include "cli/output.h"

#include "cli/scan_command.h"
#include "cli/scan_request.h"
#include "core/conversions.h"

#include <QFile>
#include <cerrno>
#include <cstring>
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

OutputFile::OutputFile(const QString &path) : m_path(QFile::encodeName(path))
{
    const qsizetype slash = m_path.lastIndexOf('/');
    m_temporary = m_path.left(slash + 1) + '.' + m_path.mid(slash + 1) + ".partial-XXXXXX";
    m_fd = ::mkostemp(m_temporary.data(), O_CLOEXEC);
    if (m_fd < 0)
        throw OutputError{errno};
}

OutputFile::~OutputFile()
{
    if (m_fd >= 0) {
        ::close(m_fd);
        ::unlink(m_temporary.constData());
    }
}

void OutputFile::commit()
{
    const int fd = std::exchange(m_fd, -1);
    // Another user's umask, not the temporary file's 0600, decides who may read the answer.
    const mode_t mask = ::umask(0);
    ::umask(mask);
    const bool ok = ::fchmod(fd, 0666 & ~mask) == 0 && ::fsync(fd) == 0;
    const int err = errno;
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
    if (path.isEmpty())
        return command(console);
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
        console.error(QStringLiteral("morvent-scan: %1: ").arg(path) +
                      MorventScan::tr("cannot write the answer: %1")
                          .arg(QString::fromLocal8Bit(std::strerror(e.systemError))));
        return OutputFailure;
    }
}

} // namespace cli
