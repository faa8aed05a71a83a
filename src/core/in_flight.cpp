// SPDX-License-Identifier: MIT
#include "core/in_flight.h"

#include "core/failure.h"
#include "core/file_presence.h"

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <climits>
#include <condition_variable>
#include <csignal>
#include <cstring>
#include <deque>
#include <fcntl.h>
#include <liburing.h>
#include <mutex>
#include <pthread.h>
#include <sys/stat.h>
#include <thread>

namespace core {
namespace {

// A query slower than this, one at a time, is worth keeping others in flight beside it; one
// faster than the second while others are in flight is not. Between the two, the way in use
// stays.
constexpr double kSlowMicros = 20;
constexpr double kFastMicros = 10;
// One query in this many is timed while asking one at a time; while in flight, one in this
// many is asked alone and timed (more often at first, to leave a wrong guess soon).
constexpr int kSampleEvery = 32;
constexpr int kSamplesKept = 8;
constexpr int kFirstProbeEvery = 64;
constexpr int kProbeEvery = 1024;
constexpr int kProbesKept = 3;
// A query given up before it started.
constexpr int kCancelled = -1;

using Landing = QueriesInFlight::Landing;

[[noreturn]] void carrierFailed(int err)
{
    throw Failure(PathAccessError, describeFailure(PathAccessError), err);
}

} // namespace

// Carries the queries: send() queues one, push() starts what was queued, collect() hands back
// what has landed, in any order. Only the thread that scans calls these.
class QueriesInFlight::Carrier
{
  public:
    Carrier() = default;
    virtual ~Carrier() = default;
    Carrier(const Carrier &) = delete;
    Carrier &operator=(const Carrier &) = delete;

    virtual const char *name() const = 0;
    // Whether an answer other than "missing" is to be asked again with stat(2), so that the
    // failure is stat's own.
    virtual bool asksAgain() const = 0;
    // Makes room for depth queries at once; false when not even one can be carried.
    virtual bool reserve(int depth)
    {
        Q_UNUSED(depth);
        return true;
    }
    // The path stays as it is until its query has landed.
    virtual void send(int index, const char *path) = 0;
    virtual void push() = 0;
    // With wait, waits for at least one query to land; something must be in flight then.
    virtual void collect(bool wait, std::vector<Landing> &out) = 0;
    // Gives up the queries not started yet: they land at once, cancelled.
    virtual void cancelWaiting() {}
};

namespace {

// io_uring's statx: the kernel carries the queries, follows links as stat(2) does, and writes
// each answer into the slot's own buffer.
class RingCarrier final : public QueriesInFlight::Carrier
{
  public:
    static std::unique_ptr<RingCarrier> open(int entries)
    {
        std::unique_ptr<RingCarrier> carrier(new RingCarrier(entries));
        if (io_uring_queue_init(unsigned(entries), &carrier->m_ring, 0) != 0)
            return nullptr;
        carrier->m_open = true;
        // The kernel's threads that carry the queries are as many as the first ring of the
        // thread asked for, and no more than four a processor: as many as there are queries.
        unsigned workers[2] = {unsigned(entries), unsigned(entries)};
        io_uring_register_iowq_max_workers(&carrier->m_ring, workers);
        return carrier;
    }

    ~RingCarrier() override
    {
        if (!m_open)
            return;
        // The kernel writes into m_answers until each query has landed.
        while (m_outstanding > 0) {
            io_uring_cqe *cqe = nullptr;
            const int r = io_uring_wait_cqe(&m_ring, &cqe);
            if (r == -EINTR)
                continue;
            if (r != 0)
                break;
            io_uring_cqe_seen(&m_ring, cqe);
            --m_outstanding;
        }
        io_uring_queue_exit(&m_ring);
    }

    const char *name() const override { return "io_uring"; }
    bool asksAgain() const override { return true; }

    void send(int index, const char *path) override
    {
        io_uring_sqe *sqe = io_uring_get_sqe(&m_ring);
        if (!sqe) {
            push();
            sqe = io_uring_get_sqe(&m_ring);
            if (!sqe)
                carrierFailed(EBUSY);
        }
        io_uring_prep_statx(sqe, AT_FDCWD, path, 0, STATX_TYPE | STATX_SIZE,
                            &m_answers[size_t(index)]);
        io_uring_sqe_set_data64(sqe, quint64(index));
        ++m_prepared;
    }

    void push() override
    {
        while (m_prepared > 0) {
            const int r = io_uring_submit(&m_ring);
            if (r == -EINTR || r == -EAGAIN)
                continue;
            if (r <= 0)
                carrierFailed(r < 0 ? -r : EIO);
            m_outstanding += r;
            m_prepared -= r;
        }
    }

    void collect(bool wait, std::vector<Landing> &out) override
    {
        io_uring_cqe *cqe = nullptr;
        while (wait && m_outstanding > 0) {
            const int r = io_uring_wait_cqe(&m_ring, &cqe);
            if (r == 0)
                break;
            // A signal: its handler has run; the scan's next pump sees what it noted.
            if (r != -EINTR)
                carrierFailed(-r);
        }
        unsigned head;
        unsigned seen = 0;
        io_uring_for_each_cqe(&m_ring, head, cqe)
        {
            const auto index = int(io_uring_cqe_get_data64(cqe));
            const struct statx &answer = m_answers[size_t(index)];
            if (cqe->res < 0)
                out.push_back({index, -cqe->res, 0, 0});
            else
                out.push_back(
                    {index, 0, unsigned(answer.stx_mode & S_IFMT), qint64(answer.stx_size)});
            ++seen;
        }
        io_uring_cq_advance(&m_ring, seen);
        m_outstanding -= int(seen);
    }

  private:
    explicit RingCarrier(int entries) : m_answers(size_t(entries)) {}

    io_uring m_ring = {};
    bool m_open = false;
    std::vector<struct statx> m_answers;
    int m_prepared = 0;
    int m_outstanding = 0;
};

// A few threads, each asking stat(2) for one path at a time.
class ThreadCarrier final : public QueriesInFlight::Carrier
{
  public:
    ThreadCarrier() = default;
    ~ThreadCarrier() override
    {
        {
            const std::lock_guard<std::mutex> hold(m_lock);
            m_stop = true;
            m_jobs.clear();
        }
        m_work.notify_all();
        // Each finishes the query it is in, if any.
        for (std::thread &t : m_threads)
            t.join();
    }

    const char *name() const override { return "threads"; }
    bool asksAgain() const override { return false; }

    bool reserve(int depth) override
    {
        // The program's signals go to the thread that scans, as without these threads.
        sigset_t all, before;
        sigfillset(&all);
        pthread_sigmask(SIG_SETMASK, &all, &before);
        try {
            while (m_threads.size() < size_t(depth))
                m_threads.emplace_back([this] { serve(); });
        } catch (const std::system_error &) {
            // As many as the system gives.
        }
        pthread_sigmask(SIG_SETMASK, &before, nullptr);
        return !m_threads.empty();
    }

    void send(int index, const char *path) override { m_queued.push_back({index, path}); }

    void push() override
    {
        if (m_queued.empty())
            return;
        {
            const std::lock_guard<std::mutex> hold(m_lock);
            m_jobs.insert(m_jobs.end(), m_queued.begin(), m_queued.end());
        }
        if (m_queued.size() == 1)
            m_work.notify_one();
        else
            m_work.notify_all();
        m_queued.clear();
    }

    void collect(bool wait, std::vector<Landing> &out) override
    {
        std::unique_lock<std::mutex> hold(m_lock);
        if (wait) {
            m_waiting = true;
            m_done.wait(hold, [this] { return !m_landed.empty(); });
            m_waiting = false;
        }
        out.insert(out.end(), m_landed.begin(), m_landed.end());
        m_landed.clear();
    }

    void cancelWaiting() override
    {
        const std::lock_guard<std::mutex> hold(m_lock);
        for (const Job &job : m_jobs)
            m_landed.push_back({job.index, kCancelled, 0, 0});
        for (const Job &job : m_queued)
            m_landed.push_back({job.index, kCancelled, 0, 0});
        m_jobs.clear();
        m_queued.clear();
    }

  private:
    struct Job
    {
        int index;
        const char *path;
    };

    void serve()
    {
        std::unique_lock<std::mutex> hold(m_lock);
        for (;;) {
            m_work.wait(hold, [this] { return m_stop || !m_jobs.empty(); });
            if (m_stop)
                return;
            const Job job = m_jobs.front();
            m_jobs.pop_front();
            hold.unlock();
            struct stat st;
            Landing landing{job.index, 0, 0, 0};
            if (::stat(job.path, &st) == 0) {
                landing.fileType = unsigned(st.st_mode & S_IFMT);
                landing.size = qint64(st.st_size);
            } else {
                landing.err = errno;
            }
            hold.lock();
            m_landed.push_back(landing);
            if (m_waiting)
                m_done.notify_one();
        }
    }

    std::mutex m_lock;
    std::condition_variable m_work;
    std::condition_variable m_done;
    std::deque<Job> m_jobs;
    std::vector<Landing> m_landed;
    std::vector<Job> m_queued;
    std::vector<std::thread> m_threads;
    bool m_stop = false;
    bool m_waiting = false;
};

double microsSince(std::chrono::steady_clock::time_point start)
{
    return std::chrono::duration<double, std::micro>(std::chrono::steady_clock::now() - start)
        .count();
}

// Keeps the latest kept samples.
void keep(std::vector<double> &samples, double sample, size_t kept)
{
    if (samples.size() == kept)
        samples.erase(samples.begin());
    samples.push_back(sample);
}

} // namespace

bool QueriesInFlight::ringAllowed()
{
    static const bool allowed = [] {
        io_uring ring;
        if (io_uring_queue_init(2, &ring, 0) != 0)
            return false;
        bool ok = false;
        io_uring_probe *probe = io_uring_get_probe_ring(&ring);
        if (probe && io_uring_opcode_supported(probe, IORING_OP_STATX)) {
            struct statx answer = {};
            io_uring_sqe *sqe = io_uring_get_sqe(&ring);
            io_uring_prep_statx(sqe, AT_FDCWD, "/", 0, STATX_TYPE, &answer);
            if (io_uring_submit(&ring) == 1) {
                io_uring_cqe *cqe = nullptr;
                int r;
                do
                    r = io_uring_wait_cqe(&ring, &cqe);
                while (r == -EINTR);
                if (r == 0) {
                    ok = cqe->res == 0 && S_ISDIR(answer.stx_mode);
                    io_uring_cqe_seen(&ring, cqe);
                }
            }
        }
        if (probe)
            io_uring_free_probe(probe);
        io_uring_queue_exit(&ring);
        return ok;
    }();
    return allowed;
}

QueriesInFlight::QueriesInFlight(const FrameSet &frames, qint64 minSize)
    : QueriesInFlight(frames, minSize, Options())
{}

QueriesInFlight::QueriesInFlight(const FrameSet &frames, qint64 minSize, Options options)
    : m_frames(frames), m_next(m_frames), m_issue(m_frames), m_minSize(minSize), m_options(options),
      m_direct(minSize)
{
    if (m_options.depth > 0)
        m_depth = qBound(1, m_options.depth, kMostInFlight);
}

QueriesInFlight::~QueriesInFlight()
{
    m_carrier.reset();
    closeFolder();
}

void QueriesInFlight::openFolder(QByteArrayView folder)
{
    if (m_folderFd >= 0 && folder == QByteArrayView(m_folder))
        return;
    closeFolder();
    m_folder = folder.toByteArray();
    const int fd =
        ::open(m_folder.isEmpty() ? "." : m_folder.constData(), O_PATH | O_DIRECTORY | O_CLOEXEC);
    struct stat st;
    if (fd < 0)
        return;
    if (::fstat(fd, &st) != 0) {
        ::close(fd);
        return;
    }
    m_folderFd = fd;
    m_folderDevice = quint64(st.st_dev);
    m_folderInode = quint64(st.st_ino);
}

void QueriesInFlight::closeFolder()
{
    if (m_folderFd >= 0)
        ::close(m_folderFd);
    m_folderFd = -1;
}

bool QueriesInFlight::folderStillOurs()
{
    // The folder the path names now: the one held open, another one put in its place (opened
    // instead), or none.
    struct stat st;
    if (::stat(m_folder.isEmpty() ? "." : m_folder.constData(), &st) != 0 || !S_ISDIR(st.st_mode))
        return false;
    if (quint64(st.st_dev) != m_folderDevice || quint64(st.st_ino) != m_folderInode) {
        const QByteArray folder = m_folder;
        closeFolder();
        openFolder(folder);
    }
    return m_folderFd >= 0;
}

QueriesInFlight::Carrier &QueriesInFlight::carrier()
{
    if (!m_carrier) {
        // Room for a full flight of names that went stale beside a full flight of new ones.
        const int slotCount = 2 * kMostInFlight;
        if (m_options.engine != FlightEngine::Threads && ringAllowed())
            m_carrier = RingCarrier::open(slotCount);
        if (!m_carrier)
            m_carrier = std::make_unique<ThreadCarrier>();
        m_slots.resize(size_t(slotCount));
        m_order.resize(size_t(slotCount));
        for (int i = slotCount - 1; i >= 0; --i)
            m_free.push_back(i);
    }
    return *m_carrier;
}

QueriesInFlight::Report QueriesInFlight::report() const
{
    Report r;
    r.oneAtATime = m_oneAtATimeCount;
    r.inFlight = m_inFlightCount;
    r.deepest = m_deepest;
    if (m_carrier)
        r.engine = m_carrier->name();
    else
        r.engine =
            m_options.engine != FlightEngine::Threads && ringAllowed() ? "io_uring" : "threads";
    return r;
}

void QueriesInFlight::partsChanged(const NameBuilder &names)
{
    Q_UNUSED(names); // built for a number only when that number is asked
    m_partsJudged = false;
    m_foundSequence = 0;
    dropAll();
    if (m_options.adaptive && m_flying)
        goOneAtATime();
    m_samples.clear();
    m_untilSample = 0;
}

void QueriesInFlight::judgeParts(const NameBuilder &names)
{
    m_partsJudged = true;
    const QByteArrayView entry = names.entryName();
    m_canLookAhead =
        !entry.isEmpty() && !entry.startsWith('.') && !names.hasNul() && !names.entryHasWildcards();
    m_oneFolder = !names.suffix().contains('/');
    m_lastMissing = false;
    m_missingInARow = 0;
    if (m_canLookAhead) {
        m_ahead = names;
        m_entryAt = names.path().size() - names.entryName().size();
        if (m_oneFolder)
            openFolder(names.entryFolder());
        else
            closeFolder();
    }
}

bool QueriesInFlight::askNow(std::int32_t n, const NameBuilder &names)
{
    m_folderConfirmed = false;
    const QByteArrayView path = names.path();
    if (!m_canLookAhead || m_folderFd < 0 || path.size() >= PATH_MAX)
        return m_direct.present(n, names);
    struct stat st;
    if (::fstatat(m_folderFd, path.data() + m_entryAt, &st, 0) == 0) {
        m_lastMissing = false;
        return answerOfQuery(0, unsigned(st.st_mode & S_IFMT), qint64(st.st_size), m_minSize);
    }
    const int err = errno;
    // Any other failure as the path itself fails.
    if (!isMissing(err))
        return m_direct.present(n, names);
    // A missing name begins a run of them, or has gone on for long: the folder is looked at, so
    // that one put in the place of the one held open is asked instead.
    if (!m_lastMissing || ++m_missingInARow >= 1024) {
        m_missingInARow = 0;
        const quint64 held = m_folderInode;
        if (!folderStillOurs())
            return m_direct.present(n, names);
        m_folderConfirmed = true;
        if (m_folderInode != held)
            return askNow(n, names);
    }
    m_lastMissing = true;
    return false;
}

bool QueriesInFlight::askTimed(std::int32_t n, const NameBuilder &names, double &micros)
{
    const auto start = std::chrono::steady_clock::now();
    const bool answer = askNow(n, names);
    micros = microsSince(start);
    return answer;
}

double QueriesInFlight::medianOf(const std::vector<double> &samples)
{
    std::vector<double> sorted = samples;
    std::sort(sorted.begin(), sorted.end());
    return sorted[sorted.size() / 2];
}

bool QueriesInFlight::present(std::int32_t n, const NameBuilder &names)
{
    if (!m_partsJudged)
        judgeParts(names);
    m_takenSequence = 0;
    m_folderConfirmed = false;
    while (!m_next.atEnd() && m_next.number() < n)
        m_next.advance();
    const bool inSeries = !m_next.atEnd() && m_next.number() == n;
    if (!m_canLookAhead || !inSeries) {
        if (inSeries)
            m_next.advance();
        ++m_oneAtATimeCount;
        return askNow(n, names);
    }
    if (!m_options.adaptive && !m_flying)
        goInFlight();
    if (m_flying)
        return fromFlight(n, names);
    m_next.advance();
    return oneAtATime(n, names);
}

bool QueriesInFlight::oneAtATime(std::int32_t n, const NameBuilder &names)
{
    ++m_oneAtATimeCount;
    if (m_untilSample > 0) {
        --m_untilSample;
        return askNow(n, names);
    }
    double micros = 0;
    const bool answer = askTimed(n, names, micros);
    keep(m_samples, micros, kSamplesKept);
    m_untilSample = m_samples.size() < size_t(kSamplesKept) ? 0 : kSampleEvery - 1;
    if (m_samples.size() >= 3 && medianOf(m_samples) > kSlowMicros)
        goInFlight();
    return answer;
}

void QueriesInFlight::goInFlight()
{
    if (!carrier().reserve(m_depth)) {
        // Nothing to carry them: one at a time it stays.
        m_canLookAhead = false;
        return;
    }
    m_flying = true;
    m_deepest = std::max(m_deepest, m_depth);
    m_probes.clear();
    m_untilProbe = kFirstProbeEvery;
}

void QueriesInFlight::goOneAtATime()
{
    dropAll();
    m_flying = false;
    m_samples.clear();
    m_untilSample = 0;
}

bool QueriesInFlight::fromFlight(std::int32_t n, const NameBuilder &names)
{
    // The numbers below n are not asked any more.
    while (m_count > 0 && m_slots[size_t(m_order[m_head])].number < n)
        retireFront();
    if (m_count == 0)
        m_issue = m_next;
    m_next.advance();
    // Sent in batches, so that a flight costs a few system calls, not one a name.
    if (m_count == 0 || m_count + size_t(std::max(1, m_depth / 8)) <= size_t(m_depth))
        topUp();
    if (m_count == 0 || m_slots[size_t(m_order[m_head])].number != n) {
        ++m_oneAtATimeCount;
        return askNow(n, names);
    }
    if (m_options.adaptive && --m_untilProbe <= 0) {
        // Whether one query alone is still slow: else one at a time is faster.
        retireFront();
        double micros = 0;
        const bool answer = askTimed(n, names, micros);
        keep(m_probes, micros, kProbesKept);
        m_untilProbe = m_probes.size() < size_t(kProbesKept) ? kFirstProbeEvery : kProbeEvery;
        ++m_oneAtATimeCount;
        if (m_probes.size() == size_t(kProbesKept) && medianOf(m_probes) < kFastMicros)
            goOneAtATime();
        return answer;
    }
    const int index = m_order[m_head];
    Slot &front = m_slots[size_t(index)];
    const bool starved = front.flying;
    if (starved) {
        m_carrier->push();
        while (front.flying)
            collectLanded(true);
    }
    const int err = front.err;
    const unsigned fileType = front.fileType;
    const qint64 size = front.size;
    const bool samePath = QByteArrayView(front.path) == names.path();
    m_takenSequence = front.sequence;
    retireFront();
    ++m_inFlightCount;
    growWhenStarved(starved);
    if (!samePath || err == kCancelled || (err != 0 && !isMissing(err) && m_carrier->asksAgain()))
        return askNow(n, names);
    return answerOfQuery(err, fileType, size, m_minSize);
}

void QueriesInFlight::growWhenStarved(bool starved)
{
    if (m_options.depth > 0)
        return;
    // Answers that keep the scan waiting: more of them at once.
    m_starved += starved ? 1 : 0;
    if (++m_taken < 32)
        return;
    if (m_starved >= 8 && m_depth < kMostInFlight &&
        m_carrier->reserve(std::min(m_depth * 2, kMostInFlight))) {
        m_depth = std::min(m_depth * 2, kMostInFlight);
        m_deepest = std::max(m_deepest, m_depth);
    }
    m_taken = 0;
    m_starved = 0;
}

void QueriesInFlight::topUp()
{
    bool sent = false;
    while (m_count < size_t(m_depth) && !m_free.empty() && !m_issue.atEnd()) {
        const int index = m_free.back();
        m_free.pop_back();
        Slot &slot = m_slots[size_t(index)];
        slot.number = m_issue.number();
        slot.sequence = ++m_sequence;
        slot.flying = true;
        slot.landed = false;
        slot.stale = false;
        m_ahead.build(slot.number);
        const QByteArrayView path = m_ahead.path();
        slot.path.resize(path.size());
        std::memcpy(slot.path.data(), path.data(), size_t(path.size()));
        m_order[(m_head + m_count) % m_order.size()] = index;
        ++m_count;
        m_carrier->send(index, slot.path.constData());
        m_issue.advance();
        sent = true;
    }
    if (sent)
        m_carrier->push();
}

void QueriesInFlight::retireFront()
{
    const int index = m_order[m_head];
    m_head = (m_head + 1) % m_order.size();
    --m_count;
    Slot &slot = m_slots[size_t(index)];
    slot.landed = false;
    if (slot.flying)
        slot.stale = true;
    else
        m_free.push_back(index);
}

void QueriesInFlight::dropAll()
{
    if (!m_carrier)
        return;
    while (m_count > 0)
        retireFront();
    m_carrier->cancelWaiting();
    collectLanded(false);
}

void QueriesInFlight::collectLanded(bool wait)
{
    m_landings.clear();
    m_carrier->collect(wait, m_landings);
    for (const Landing &l : m_landings)
        landed(l.index, l.err, l.fileType, l.size);
}

void QueriesInFlight::landed(int index, int err, unsigned fileType, qint64 size)
{
    Slot &slot = m_slots[size_t(index)];
    slot.flying = false;
    if (slot.stale) {
        slot.stale = false;
        m_free.push_back(index);
        return;
    }
    slot.landed = true;
    slot.err = err;
    slot.fileType = fileType;
    slot.size = size;
    if (err == 0)
        m_foundSequence = std::max(m_foundSequence, slot.sequence);
}

bool QueriesInFlight::folderSeenSince(std::int32_t n)
{
    Q_UNUSED(n); // the number last answered: m_takenSequence is its query
    if (m_folderConfirmed)
        return true;
    if (!m_flying || !m_oneFolder || m_takenSequence == 0 || !m_carrier)
        return false;
    collectLanded(false);
    return m_foundSequence > m_takenSequence;
}

} // namespace core
