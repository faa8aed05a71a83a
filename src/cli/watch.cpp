// SPDX-License-Identifier: MIT
#include "cli/watch.h"

#include "cli/arguments.h"
#include "cli/output.h"
#include "cli/scan_command.h"
#include "cli/scan_request.h"
#include "cli/writers.h"
#include "core/conversions.h"
#include "core/frame_list.h"
#include "core/series_scan.h"

#include <algorithm>
#include <bit>
#include <cerrno>
#include <chrono>
#include <climits>
#include <cmath>
#include <csignal>
#include <cstring>
#include <deque>
#include <fcntl.h>
#include <iterator>
#include <poll.h>
#include <sys/inotify.h>
#include <sys/stat.h>
#include <sys/vfs.h>
#include <unistd.h>
#include <unordered_map>

namespace cli {

std::optional<qint64> parseDuration(QStringView text)
{
    const QStringView t = text.trimmed();
    if (t.isEmpty())
        return std::nullopt;
    double seconds = 0;
    qsizetype i = 0;
    int parts = 0;
    while (i < t.size()) {
        const qsizetype begin = i;
        while (i < t.size() && ((t[i] >= u'0' && t[i] <= u'9') || t[i] == u'.'))
            ++i;
        bool ok = false;
        const double value = t.sliced(begin, i - begin).toDouble(&ok);
        if (i == begin || !ok)
            return std::nullopt;
        double unit = 1;
        if (i == t.size()) {
            // A bare number is seconds, and only stands alone: "1h30" is no length of time.
            if (parts > 0)
                return std::nullopt;
        } else {
            switch (t[i].unicode()) {
            case u's':
                break;
            case u'm':
                unit = 60;
                break;
            case u'h':
                unit = 3600;
                break;
            case u'd':
                unit = 86400;
                break;
            default:
                return std::nullopt;
            }
            ++i;
        }
        seconds += value * unit;
        ++parts;
    }
    constexpr double kLongest = 1e12; // some 30,000 years, far inside 64 bits of milliseconds
    if (!(seconds <= kLongest))
        return std::nullopt;
    return qint64(std::llround(seconds * 1000));
}

namespace {

using Clock = std::chrono::steady_clock;

// The frames of the series, each at its place (0 for the first, in ascending order), and which
// of them are missing: one bit a frame.
class MissingFrames
{
  public:
    explicit MissingFrames(const core::FrameSet &frames) : m_runs(frames.runs())
    {
        qint64 base = 0;
        for (const core::FrameSet::Run &r : m_runs) {
            m_bases.push_back(base);
            base += (qint64(r.last) - r.first) / r.step + 1;
        }
        m_size = base;
        m_bits.assign(size_t((m_size + 63) / 64), 0);
    }

    qint64 size() const { return m_size; }
    qint64 count() const { return m_count; }

    // The place of frame n, or -1 when n is none of the frames.
    qint64 placeOf(std::int32_t n) const
    {
        const auto after = std::upper_bound(
            m_runs.begin(), m_runs.end(), n,
            [](std::int32_t v, const core::FrameSet::Run &r) { return v < r.first; });
        if (after == m_runs.begin())
            return -1;
        const core::FrameSet::Run &r = *(after - 1);
        const qint64 offset = qint64(n) - r.first;
        if (n > r.last || offset % r.step != 0)
            return -1;
        return m_bases[size_t(after - 1 - m_runs.begin())] + offset / r.step;
    }
    // Of a place of the set (placeOf() not -1).
    bool isMissing(qint64 place) const
    {
        const auto p = quint64(place);
        return (m_bits[p / 64] >> (p % 64)) & 1;
    }
    void setMissing(qint64 place, bool missing)
    {
        if (missing == isMissing(place))
            return;
        const auto p = quint64(place);
        m_bits[p / 64] ^= quint64(1) << (p % 64);
        m_count += missing ? 1 : -1;
    }

    // Calls f(n) for each missing frame, in ascending order.
    template <typename F> void forEachMissing(F &&f) const
    {
        size_t run = 0;
        for (size_t w = 0; w < m_bits.size(); ++w) {
            for (quint64 word = m_bits[w]; word != 0; word &= word - 1) {
                const qint64 place = qint64(w) * 64 + std::countr_zero(word);
                while (run + 1 < m_runs.size() && m_bases[run + 1] <= place)
                    ++run;
                const core::FrameSet::Run &r = m_runs[run];
                f(std::int32_t(qint64(r.first) + (place - m_bases[run]) * r.step));
            }
        }
    }

  private:
    std::vector<core::FrameSet::Run> m_runs;
    std::vector<qint64> m_bases;
    std::vector<quint64> m_bits;
    qint64 m_size = 0;
    qint64 m_count = 0;
};

// SIGINT and SIGTERM, while an object of this lives, only wake the wait: each writes a byte to
// a pipe that the wait polls. The handlers before are put back when it goes.
class StopSignals
{
  public:
    StopSignals()
    {
        if (::pipe2(m_pipe, O_CLOEXEC | O_NONBLOCK) != 0)
            return;
        s_writeEnd = m_pipe[1];
        struct sigaction action = {};
        action.sa_handler = &StopSignals::caught;
        sigemptyset(&action.sa_mask);
        for (size_t i = 0; i < std::size(kSignals); ++i)
            ::sigaction(kSignals[i], &action, &m_before[i]);
        m_installed = true;
    }
    ~StopSignals()
    {
        if (m_installed) {
            for (size_t i = 0; i < std::size(kSignals); ++i)
                ::sigaction(kSignals[i], &m_before[i], nullptr);
            s_writeEnd = -1;
        }
        for (int fd : m_pipe) {
            if (fd >= 0)
                ::close(fd);
        }
    }
    StopSignals(const StopSignals &) = delete;
    StopSignals &operator=(const StopSignals &) = delete;

    // Readable once a signal came; -1 when the pipe could not be made.
    int fd() const { return m_pipe[0]; }

  private:
    static void caught(int)
    {
        const int saved = errno;
        const char byte = 1;
        if (s_writeEnd >= 0 && ::write(s_writeEnd, &byte, 1) < 0) {
            // The pipe is full: a wake-up is waiting already.
        }
        errno = saved;
    }

    static constexpr int kSignals[] = {SIGINT, SIGTERM};
    static inline volatile std::sig_atomic_t s_writeEnd = -1;
    int m_pipe[2] = {-1, -1};
    struct sigaction m_before[std::size(kSignals)] = {};
    bool m_installed = false;
};

// A file descriptor, closed when this goes.
class Descriptor
{
  public:
    explicit Descriptor(int fd = -1) : m_fd(fd) {}
    ~Descriptor()
    {
        if (m_fd >= 0)
            ::close(m_fd);
    }
    Descriptor(const Descriptor &) = delete;
    Descriptor &operator=(const Descriptor &) = delete;
    int get() const { return m_fd; }
    void reset(int fd)
    {
        if (m_fd >= 0)
            ::close(m_fd);
        m_fd = fd;
    }

  private:
    int m_fd;
};

// The file systems that do not report every change to inotify: a share written by other
// machines only tells of this machine's own writes, and a FUSE file system of none it did not
// pass on itself.
const char *unwatchableFileSystem(const QByteArray &folder)
{
    struct statfs fs;
    if (::statfs(folder.isEmpty() ? "." : folder.constData(), &fs) != 0)
        return nullptr;
    static constexpr std::pair<unsigned long, const char *> kShares[] = {
        {0x6969, "NFS"},        {0x517B, "SMB"},          {0xFF534D42, "CIFS"},
        {0xFE534D42, "SMB2"},   {0x65735546, "FUSE"},     {0x01021997, "9P"},
        {0x00C36400, "Ceph"},   {0x5346414F, "AFS"},      {0x6B414653, "AFS"},
        {0x73757245, "Coda"},   {0x564C, "NCP"},          {0x47504653, "GPFS"},
        {0x0BD00BD0, "Lustre"}, {0x20030528, "OrangeFS"}, {0x786F4256, "vboxsf"},
        {0x01161970, "GFS2"},   {0x7461636F, "OCFS2"},    {0x013111A8, "IBRIX"},
        {0x61636673, "ACFS"},   {0xAAD7AAEA, "PanFS"}};
    for (const auto &[type, name] : kShares) {
        if (static_cast<unsigned long>(fs.f_type) == type)
            return name;
    }
    return nullptr;
}

QString secondsText(qint64 ms)
{
    return MorventScan::tr("%1 s").arg(QString::number(double(ms) / 1000.0, 'g', 6));
}

enum class Ending { Complete, TimedOut, Stopped };

// One wait: the state of every frame, the way changes are learnt of, and what is written.
class Watch
{
  public:
    Watch(const ScanRequest &request, const Console &console);
    ~Watch();
    Watch(const Watch &) = delete;
    Watch &operator=(const Watch &) = delete;

    int run();

  private:
    struct Look
    {
        bool counts = false;
        qint64 size = 0;
        qint64 mtimeNs = 0;
    };
    // A frame that is there but has not yet been unchanged for the settle time.
    struct Candidate
    {
        qint64 size = 0;
        qint64 mtimeNs = 0;
        Clock::time_point due;
        // There at the first check and not changed since: it counts without a word.
        bool initial = false;
    };

    QueryError failure(int systemError) const;
    QueryError failure(const core::Failure &f) const;
    void startWatching();
    Ending wait(Clock::time_point started);
    int finish(Ending ending);

    // Asks the file system as a scan does; present(n) and missing(n) for each frame of the set,
    // in ascending order.
    template <typename Present, typename Missing>
    void ask(const core::FrameSet &frames, Present &&present, Missing &&missing);
    void checkAll();
    void askForTheMissing();
    Look look(std::int32_t n);
    void consider(std::int32_t n, qint64 place);
    void settleLater(std::int32_t n, const Look &l, bool initial);
    void settleDue(Clock::time_point now);
    void arrived(std::int32_t n, qint64 place);
    void gone(std::int32_t n, qint64 place);
    void readEvents();
    void event(quint32 mask, QByteArrayView name);
    [[noreturn]] void folderVanished(quint32 mask);

    void say(const QString &message);
    void showLine(bool now);
    void clearLine();
    void flush();

    const ScanRequest &m_request;
    const Console &m_console;
    Output m_out;
    MissingFrames m_missing;
    core::NameBuilder m_names;
    // The folder the entries are in (FOLDER and any folders of FRONT), and the parts of an
    // entry's name.
    QByteArray m_folder;
    QString m_folderText;
    QByteArray m_entryPrefix;
    Descriptor m_inotify;
    bool m_polling = false;
    QString m_how;
    // Whether the last full check has been the last word: polls ask only for the missing.
    bool m_checkedAll = false;
    std::unordered_map<std::int32_t, Candidate> m_candidates;
    // Every settle time runs as long, so the times fall due in the order they were set.
    std::deque<std::pair<Clock::time_point, std::int32_t>> m_due;
    std::optional<std::int32_t> m_lastArrived;
    // From the first check to the last word: a signal then ends the wait, not the program.
    std::optional<StopSignals> m_stop;
    bool m_outIsTerminal = false;
    bool m_lineShown = false;
    bool m_linePending = false;
    Clock::time_point m_lineDrawnAt;
};

Watch::Watch(const ScanRequest &request, const Console &console)
    : m_request(request), m_console(console), m_out(console.out), m_missing(request.series.frames)
{
    const core::Series &s = request.series;
    m_names.setParts(s.folder, s.prefix, s.suffix, s.figure);
    const qsizetype slash = s.prefix.lastIndexOf('/');
    m_folder = s.folder + s.prefix.left(slash + 1);
    m_entryPrefix = s.prefix.mid(slash + 1);
    m_folderText = slash < 0
                       ? request.folder
                       : argumentText(m_folder.endsWith('/') ? m_folder.chopped(1) : m_folder);
    m_outIsTerminal = ::isatty(console.out) == 1;
}

Watch::~Watch()
{
    clearLine();
}

QueryError Watch::failure(int systemError) const
{
    return QueryError{QStringLiteral("%1: %2").arg(
        m_folderText, QString::fromLocal8Bit(std::strerror(systemError)))};
}

QueryError Watch::failure(const core::Failure &f) const
{
    if (f.systemError() != 0)
        return failure(f.systemError());
    return QueryError{QStringLiteral("%1: %2").arg(m_folderText, f.description())};
}

template <typename Present, typename Missing>
void Watch::ask(const core::FrameSet &frames, Present &&present, Missing &&missing)
{
    // The engine hands over the missing names; the frames between them are present.
    class Sink : public core::ScanSink
    {
      public:
        Sink(const core::FrameSet &frames, Present &present, Missing &missing)
            : m_cursor(frames), m_present(present), m_missing(missing)
        {}
        void missing(std::int32_t n, QByteArrayView) override
        {
            presentUpTo(n);
            m_missing(n);
            m_cursor.advance();
        }
        void presentUpTo(std::int64_t n)
        {
            while (!m_cursor.atEnd() && m_cursor.number() < n) {
                m_present(m_cursor.number());
                m_cursor.advance();
            }
        }

      private:
        core::FrameSet::Cursor m_cursor;
        Present &m_present;
        Missing &m_missing;
    };
    core::Series series = m_request.series;
    series.frames = frames;
    Sink sink(series.frames, present, missing);
    try {
        core::checkFolder(series.folder);
        if (m_folder != series.folder)
            core::checkFolder(m_folder);
        const std::unique_ptr<core::Presence> presence =
            core::presenceFor(series, m_request.strategy);
        core::SeriesScan scan(series.frames, series.figure, *presence);
        scan.run(series, sink);
    } catch (const core::Failure &f) {
        throw failure(f);
    }
    sink.presentUpTo(std::int64_t(INT_MAX) + 1);
}

void Watch::checkAll()
{
    // Frames that came are considered, frames that went are missing again.
    ask(
        m_request.series.frames,
        [this](std::int32_t n) {
            const qint64 place = m_missing.placeOf(n);
            if (m_missing.isMissing(place) && !m_candidates.contains(n))
                consider(n, place);
        },
        [this](std::int32_t n) {
            const qint64 place = m_missing.placeOf(n);
            m_candidates.erase(n);
            if (!m_missing.isMissing(place))
                gone(n, place);
        });
    m_checkedAll = true;
}

void Watch::askForTheMissing()
{
    QByteArray list;
    core::FrameList frames(list);
    m_missing.forEachMissing([&](std::int32_t n) {
        if (!m_candidates.contains(n))
            frames.add(n);
    });
    frames.finish();
    if (list.isEmpty()) {
        try {
            core::checkFolder(m_folder);
        } catch (const core::Failure &f) {
            throw failure(f);
        }
        return;
    }
    const std::optional<core::FrameSet> set = core::FrameSet::parse(QString::fromLatin1(list));
    ask(
        *set,
        [this](std::int32_t n) {
            m_checkedAll = false;
            const qint64 place = m_missing.placeOf(n);
            if (m_request.settleMs > 0)
                consider(n, place);
            else
                arrived(n, place);
        },
        [](std::int32_t) {});
}

Watch::Look Watch::look(std::int32_t n)
{
    const char *path = m_names.build(n);
    Look l;
    if (m_names.entryName().startsWith('.'))
        return l;
    struct stat st;
    if (::stat(path, &st) != 0) {
        const int err = errno;
        // A dangling link, or one that leads round in a circle, names nothing that exists.
        if (err == ENOENT || err == ENOTDIR || err == ELOOP)
            return l;
        throw failure(err);
    }
    l.counts = S_ISREG(st.st_mode) && qint64(st.st_size) >= m_request.series.minSize;
    l.size = qint64(st.st_size);
    l.mtimeNs = qint64(st.st_mtim.tv_sec) * 1000000000 + st.st_mtim.tv_nsec;
    return l;
}

void Watch::consider(std::int32_t n, qint64 place)
{
    const Look l = look(n);
    if (!l.counts) {
        // Rewritten smaller than --min-size, or gone again already.
        m_candidates.erase(n);
        if (!m_missing.isMissing(place))
            gone(n, place);
        return;
    }
    if (!m_missing.isMissing(place))
        return;
    if (m_request.settleMs > 0)
        settleLater(n, l, false);
    else
        arrived(n, place);
}

void Watch::settleLater(std::int32_t n, const Look &l, bool initial)
{
    const auto [it, added] = m_candidates.try_emplace(n);
    Candidate &c = it->second;
    if (!added && c.size == l.size && c.mtimeNs == l.mtimeNs)
        return;
    c.initial = added && initial;
    c.size = l.size;
    c.mtimeNs = l.mtimeNs;
    c.due = Clock::now() + std::chrono::milliseconds(m_request.settleMs);
    m_due.emplace_back(c.due, n);
}

void Watch::settleDue(Clock::time_point now)
{
    while (!m_due.empty() && m_due.front().first <= now) {
        const auto [due, n] = m_due.front();
        m_due.pop_front();
        const auto it = m_candidates.find(n);
        if (it == m_candidates.end() || it->second.due != due)
            continue; // set again since, or no longer waited for
        const Look l = look(n);
        Candidate &c = it->second;
        if (!l.counts) {
            m_candidates.erase(it);
            continue;
        }
        if (l.size != c.size || l.mtimeNs != c.mtimeNs) {
            c.initial = false;
            c.size = l.size;
            c.mtimeNs = l.mtimeNs;
            c.due = now + std::chrono::milliseconds(m_request.settleMs);
            m_due.emplace_back(c.due, n);
            continue;
        }
        const bool quiet = c.initial;
        m_candidates.erase(it);
        const qint64 place = m_missing.placeOf(n);
        if (quiet) {
            m_missing.setMissing(place, false);
            showLine(false);
        } else {
            arrived(n, place);
        }
    }
}

void Watch::arrived(std::int32_t n, qint64 place)
{
    m_missing.setMissing(place, false);
    m_names.build(n);
    const QByteArrayView name = m_names.name();
    m_lastArrived = n;
    switch (m_request.format) {
    case Format::Names:
        m_out.write(name);
        m_out.write(m_request.nul ? '\0' : '\n');
        break;
    case Format::Json:
        m_out.write("{\"event\":\"arrived\",\"frame\":" + QByteArray::number(n) +
                    ",\"name\":" + jsonString(argumentText(name)) + "}\n");
        break;
    default:
        break;
    }
    showLine(false);
}

void Watch::gone(std::int32_t n, qint64 place)
{
    m_missing.setMissing(place, true);
    m_names.build(n);
    const QString name = argumentText(m_names.name());
    if (m_request.format == Format::Json)
        m_out.write("{\"event\":\"gone\",\"frame\":" + QByteArray::number(n) +
                    ",\"name\":" + jsonString(name) + "}\n");
    else
        say(MorventScan::tr("%1 was removed: it is missing again").arg(name));
    showLine(false);
}

void Watch::readEvents()
{
    alignas(struct inotify_event) char buffer[64 * 1024];
    const ssize_t got = ::read(m_inotify.get(), buffer, sizeof buffer);
    if (got < 0) {
        if (errno == EINTR || errno == EAGAIN)
            return;
        throw failure(errno);
    }
    for (ssize_t at = 0; at + ssize_t(sizeof(struct inotify_event)) <= got;) {
        struct inotify_event e;
        std::memcpy(&e, buffer + at, sizeof e);
        const char *name = buffer + at + sizeof e;
        at += ssize_t(sizeof e + e.len);
        event(e.mask, e.len > 0 ? QByteArrayView(name, qsizetype(::strnlen(name, e.len)))
                                : QByteArrayView());
    }
}

void Watch::event(quint32 mask, QByteArrayView name)
{
    if (mask & IN_Q_OVERFLOW) {
        // Events were lost: what the folder holds now is asked for again.
        checkAll();
        return;
    }
    if (mask & (IN_DELETE_SELF | IN_MOVE_SELF | IN_UNMOUNT | IN_IGNORED))
        folderVanished(mask);
    std::int32_t n = 0;
    if (name.isEmpty() || name.startsWith('.') ||
        !core::FolderSnapshot::numberOf(name, m_entryPrefix, m_request.series.suffix,
                                        m_request.series.figure, n))
        return;
    const qint64 place = m_missing.placeOf(n);
    if (place < 0)
        return;
    if (mask & (IN_DELETE | IN_MOVED_FROM)) {
        m_candidates.erase(n);
        if (!m_missing.isMissing(place))
            gone(n, place);
        return;
    }
    if (mask & IN_CREATE) {
        // A file being created is not complete until it is closed; a link made to one is.
        if (!m_missing.isMissing(place))
            return;
        m_names.build(n);
        struct stat st;
        if (::lstat(m_names.path().data(), &st) != 0 ||
            !(S_ISLNK(st.st_mode) || (S_ISREG(st.st_mode) && st.st_nlink > 1)))
            return;
    }
    consider(n, place);
}

void Watch::folderVanished(quint32 mask)
{
    try {
        core::checkFolder(m_folder);
    } catch (const core::Failure &f) {
        throw failure(f);
    }
    throw QueryError{QStringLiteral("%1: %2").arg(
        m_folderText, mask & IN_UNMOUNT
                          ? MorventScan::tr("the file system was unmounted")
                          : MorventScan::tr("the folder was moved away while it was watched"))};
}

void Watch::startWatching()
{
    const qint64 interval = m_request.intervalMs;
    if (m_request.poll) {
        m_polling = true;
        m_how = MorventScan::tr("polling %1 every %2, as --poll asks")
                    .arg(m_folderText, secondsText(interval));
        return;
    }
    if (const char *share = unwatchableFileSystem(m_folder)) {
        m_polling = true;
        m_how = MorventScan::tr(
                    "polling %1 every %2: %3 does not report the changes other machines make")
                    .arg(m_folderText, secondsText(interval), QLatin1String(share));
        return;
    }
    m_inotify.reset(::inotify_init1(IN_NONBLOCK | IN_CLOEXEC));
    int err = errno;
    if (m_inotify.get() >= 0) {
        constexpr quint32 kEvents = IN_CLOSE_WRITE | IN_MOVED_TO | IN_CREATE | IN_DELETE |
                                    IN_MOVED_FROM | IN_DELETE_SELF | IN_MOVE_SELF | IN_ONLYDIR |
                                    IN_EXCL_UNLINK;
        if (::inotify_add_watch(m_inotify.get(), m_folder.isEmpty() ? "." : m_folder.constData(),
                                kEvents) >= 0) {
            m_how = MorventScan::tr("watching %1: the file system reports each change (inotify)")
                        .arg(m_folderText);
            return;
        }
        err = errno;
        m_inotify.reset(-1);
    }
    // No more watches or instances left for this user, or a folder that may not be read.
    m_polling = true;
    m_how =
        MorventScan::tr("polling %1 every %2: the folder cannot be watched: %3")
            .arg(m_folderText, secondsText(interval), QString::fromLocal8Bit(std::strerror(err)));
}

int Watch::run()
{
    const Clock::time_point started = Clock::now();
    m_stop.emplace();
    try {
        core::checkFolder(m_request.series.folder);
        if (m_folder != m_request.series.folder)
            core::checkFolder(m_folder);
    } catch (const core::Failure &f) {
        throw failure(f);
    }
    // Watched before the first check, so that nothing written meanwhile is missed.
    startWatching();
    ask(
        m_request.series.frames,
        [this](std::int32_t n) {
            if (m_request.settleMs > 0) {
                const qint64 place = m_missing.placeOf(n);
                m_missing.setMissing(place, true);
                const Look l = look(n);
                if (l.counts)
                    settleLater(n, l, true);
            }
        },
        [this](std::int32_t n) { m_missing.setMissing(m_missing.placeOf(n), true); });
    m_checkedAll = true;
    if (m_request.verbose)
        m_console.error(QStringLiteral("morvent-scan: ") + m_how);
    return finish(wait(started));
}

Ending Watch::wait(Clock::time_point started)
{
    std::optional<Clock::time_point> deadline;
    if (m_request.timeoutMs >= 0)
        deadline = started + std::chrono::milliseconds(m_request.timeoutMs);
    const std::chrono::milliseconds interval(m_request.intervalMs);
    Clock::time_point nextPoll = Clock::now() + interval;
    // A reader of the answer that goes away (the end of a pipe closed) ends the wait.
    struct stat outStat;
    const bool outIsPipe = ::fstat(m_console.out, &outStat) == 0 && S_ISFIFO(outStat.st_mode);
    // A wake-up costs more than the work for a frame: while frames keep coming, their events
    // gather for a moment after each read and are taken together. The first after a quiet
    // spell is taken at once.
    constexpr std::chrono::milliseconds kGather(10);
    Clock::time_point gatherUntil;
    if (m_missing.count() > 0)
        showLine(true);
    for (;;) {
        flush();
        if (m_missing.count() == 0) {
            if (!m_polling || m_checkedAll)
                return Ending::Complete;
            // A share is asked only for the missing, so the whole series is looked at once more
            // before the wait says that nothing is missing.
            checkAll();
            continue;
        }
        Clock::time_point now = Clock::now();
        if (deadline && now >= *deadline)
            return Ending::TimedOut;
        std::optional<Clock::time_point> wake = deadline;
        auto wakeBy = [&wake](Clock::time_point t) {
            if (!wake || t < *wake)
                wake = t;
        };
        if (m_polling)
            wakeBy(nextPoll);
        if (!m_due.empty())
            wakeBy(m_due.front().first);
        if (m_linePending)
            wakeBy(m_lineDrawnAt + std::chrono::milliseconds(100));
        const bool gathering = now < gatherUntil;
        if (gathering)
            wakeBy(gatherUntil);
        int timeout = -1;
        if (wake) {
            const auto left = std::chrono::ceil<std::chrono::milliseconds>(*wake - now).count();
            timeout = int(std::clamp<decltype(left)>(left, 0, INT_MAX));
        }
        struct pollfd fds[3] = {};
        nfds_t count = 0;
        fds[count++] = {m_stop->fd(), POLLIN, 0};
        const nfds_t outAt = count;
        fds[count++] = {outIsPipe ? m_console.out : -1, 0, 0};
        const nfds_t inotifyAt = count;
        fds[count++] = {gathering ? -1 : m_inotify.get(), POLLIN, 0};
        if (::poll(fds, count, timeout) < 0) {
            if (errno == EINTR)
                continue;
            throw failure(errno);
        }
        if (fds[0].revents & POLLIN)
            return Ending::Stopped;
        if (fds[outAt].revents & (POLLERR | POLLHUP))
            throw OutputError{EPIPE};
        if (fds[inotifyAt].revents & POLLIN) {
            readEvents();
            gatherUntil = Clock::now() + kGather;
        }
        now = Clock::now();
        if (m_polling && now >= nextPoll) {
            // Every interval from the start of the last poll, or at once after one that took
            // longer: a slow share is asked as often as it can answer, never more.
            askForTheMissing();
            nextPoll = std::max(now + interval, Clock::now());
        }
        settleDue(now);
        if (m_linePending && now >= m_lineDrawnAt + std::chrono::milliseconds(100))
            showLine(true);
    }
}

int Watch::finish(Ending ending)
{
    // A second signal ends the program at once, should the last look take long.
    m_stop.reset();
    // A share's answer is only as good as the last full look at it.
    if (ending != Ending::Complete && m_polling && !m_checkedAll)
        checkAll();
    clearLine();
    const qint64 missing = m_missing.count();
    if (m_request.format == Format::Names) {
        flush();
        if (missing > 0) {
            QByteArray list;
            core::FrameList frames(list);
            m_missing.forEachMissing([&](std::int32_t n) { frames.add(n); });
            frames.finish();
            const QString count = core::groupedNumber(missing);
            const QString total = core::groupedNumber(m_missing.size());
            say(ending == Ending::Stopped
                    ? MorventScan::tr("the wait was stopped: %1 of %2 frames are still missing: %3")
                          .arg(count, total, QString::fromLatin1(list))
                    : MorventScan::tr("the wait timed out: %1 of %2 frames are still missing: %3")
                          .arg(count, total, QString::fromLatin1(list)));
        }
    } else {
        const std::unique_ptr<Writer> writer = makeWriter(m_request, m_out);
        writer->begin();
        m_missing.forEachMissing([&](std::int32_t n) {
            m_names.build(n);
            writer->missing(n, m_names.name());
        });
        writer->finish(m_missing.size(), missing);
    }
    m_out.flush();
    return missing > 0 ? SomethingMissing : NothingMissing;
}

void Watch::say(const QString &message)
{
    const bool shown = m_lineShown;
    clearLine();
    m_console.error(QStringLiteral("morvent-scan: ") + message);
    if (shown)
        showLine(true);
}

void Watch::showLine(bool now)
{
    if (!m_console.progress)
        return;
    const Clock::time_point t = Clock::now();
    if (!now && m_lineShown && t - m_lineDrawnAt < std::chrono::milliseconds(100)) {
        m_linePending = true;
        return;
    }
    const QString missing = core::groupedNumber(m_missing.count());
    const QString total = core::groupedNumber(m_missing.size());
    if (m_lastArrived) {
        m_names.build(*m_lastArrived);
        m_console.progress(MorventScan::tr("waiting: %1 of %2 missing … last %3")
                               .arg(missing, total, argumentText(m_names.name())));
    } else {
        m_console.progress(MorventScan::tr("waiting: %1 of %2 missing …").arg(missing, total));
    }
    m_lineShown = true;
    m_linePending = false;
    m_lineDrawnAt = t;
}

void Watch::clearLine()
{
    if (m_lineShown)
        m_console.progress(QString());
    m_lineShown = false;
    m_linePending = false;
}

void Watch::flush()
{
    if (m_out.buffer().isEmpty())
        return;
    // The answer and the line share a terminal: the line steps aside while the answer is
    // written.
    const bool shown = m_lineShown && m_outIsTerminal;
    if (shown)
        clearLine();
    m_out.flush();
    if (shown)
        showLine(true);
}

} // namespace

int runWatch(const ScanRequest &request, const Console &console)
{
    Watch watch(request, console);
    return watch.run();
}

} // namespace cli
