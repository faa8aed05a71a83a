// SPDX-License-Identifier: MIT
#include "engine/in_flight.h"

#include "engine/file_presence.h"
#include "engine/in_flight_carrier.h"

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <climits>
#include <cstring>
#include <fcntl.h>
#include <sys/stat.h>
#include <utility>

namespace engine {

// Answers, number by number, whether the file of each number in a series is there, either with one
// query at a time or from queries sent ahead. present() picks the way: askNow() asks relative to a
// folder held open, while fromFlight() takes the oldest entry of the ring that topUp() fills.
// Timings fed to m_control move the scan between the two. A slot goes from m_free to the carrier
// and the ring, and back to m_free once it is both retired and landed. Numbers should come in
// ascending order, since the cursors never step back, and partsChanged() must precede numbers
// built from new parts.
QueriesInFlight::QueriesInFlight(const FrameSet &frames, std::int64_t minSize)
    : QueriesInFlight(frames, minSize, Options())
{}

// Both cursors point into m_frames, the object's own copy, so the caller's set need not outlive
// the scan.
QueriesInFlight::QueriesInFlight(const FrameSet &frames, std::int64_t minSize, Options options)
    : m_frames(frames), m_next(m_frames), m_issue(m_frames), m_minSize(minSize), m_options(options),
      m_direct(minSize), m_control(m_options.depth, kMostInFlight)
{}

QueriesInFlight::~QueriesInFlight()
{
    // Queries in flight point to paths in m_slots, so the carrier goes while the slots still
    // stand.
    m_carrier.reset();
}

void QueriesInFlight::holdFolder(std::string_view folder)
{
    if (m_folderFd.isValid() && folder == std::string_view(m_folder))
        return;
    m_folderFd.reset();
    m_folder = std::string(folder);
    // O_PATH needs no read permission on the folder. If the open fails, m_folderFd stays invalid
    // and askNow() leaves the question to m_direct.
    UniqueFd fd(::open(folderPath(m_folder), O_PATH | O_DIRECTORY | O_CLOEXEC));
    struct stat st;
    if (!fd.isValid() || ::fstat(fd.get(), &st) != 0)
        return;
    m_folderFd = std::move(fd);
    m_folderDevice = std::uint64_t(st.st_dev);
    m_folderInode = std::uint64_t(st.st_ino);
}

bool QueriesInFlight::folderStillOurs()
{
    // The folder the path names now: the one held open, another one put in its place (opened
    // instead), or none.
    struct stat st;
    if (::stat(folderPath(m_folder), &st) != 0 || !S_ISDIR(st.st_mode))
        return false;
    if (std::uint64_t(st.st_dev) != m_folderDevice || std::uint64_t(st.st_ino) != m_folderInode) {
        const std::string folder = m_folder;
        // Closed first, or holdFolder() would see the same name already open and return early.
        m_folderFd.reset();
        holdFolder(folder);
    }
    return m_folderFd.isValid();
}

QueriesInFlight::Carrier &QueriesInFlight::carrier()
{
    if (!m_carrier) {
        // Room for a full flight of names that went stale beside a full flight of new ones.
        const int slotCount = 2 * kMostInFlight;
        if (m_options.engine != FlightEngine::Threads && ringAllowed())
            m_carrier = flight::openRing(slotCount);
        if (!m_carrier)
            m_carrier = flight::makeThreads();
        // Sized once, before the first send(): the carrier holds pointers into the slots' paths,
        // which a later reallocation could move.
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
    r.deepest = m_control.deepest();
    if (m_carrier)
        r.engine = m_carrier->name();
    else
        r.engine =
            m_options.engine != FlightEngine::Threads && ringAllowed() ? "io_uring" : "threads";
    return r;
}

void QueriesInFlight::partsChanged(const NameBuilder &names)
{
    (void)names; // built for a number only when that number is asked
    m_partsJudged = false;
    m_foundSequence = 0;
    // Retiring makes the old queries stale, so their late landings cannot raise m_foundSequence,
    // just set to 0, for the new parts.
    dropAll();
    if (m_options.adaptive && m_flying)
        goOneAtATime();
    m_control.forgetTimes();
}

void QueriesInFlight::judgeParts(const NameBuilder &names)
{
    m_partsJudged = true;
    const std::string_view entry = names.entryName();
    m_canLookAhead =
        !entry.empty() && !isHiddenName(entry) && !names.hasNul() && !names.entryHasWildcards();
    // With a slash after the number, as in shot.0001/main.exr, each number has its own folder, so
    // no single one can be held open.
    m_oneFolder = names.suffix().find('/') == std::string_view::npos;
    m_lastMissing = false;
    m_missingInARow = 0;
    if (m_canLookAhead) {
        m_ahead = names;
        m_entryAt = names.path().size() - names.entryName().size();
        if (m_oneFolder)
            holdFolder(names.entryFolder());
        else
            m_folderFd.reset();
    }
}

bool QueriesInFlight::askNow(std::int32_t n, const NameBuilder &names)
{
    m_folderConfirmed = false;
    const std::string_view path = names.path();
    // The entry's name alone could be found where the whole path is too long for the kernel, so
    // such a path is asked whole.
    if (!m_canLookAhead || !m_folderFd.isValid() || path.size() >= PATH_MAX)
        return m_direct.present(n, names);
    struct stat st;
    if (::fstatat(m_folderFd.get(), path.data() + m_entryAt, &st, 0) == 0) {
        m_lastMissing = false;
        return presenceOfQuery(0, unsigned(st.st_mode & S_IFMT), std::int64_t(st.st_size),
                               m_minSize);
    }
    const int err = errno;
    // Any other failure as the path itself fails.
    if (!isMissing(err))
        return m_direct.present(n, names);
    // A missing name begins a run of them, or has gone on for long: the folder is looked at, so
    // that one put in the place of the one held open is asked instead.
    if (!m_lastMissing || ++m_missingInARow >= 1024) {
        m_missingInARow = 0;
        // folderStillOurs() also returns true after opening a replacement; a changed inode tells
        // that n must be asked again there.
        const std::uint64_t held = m_folderInode;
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
    micros = flight::Control::microsSince(start);
    return answer;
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
        // A number outside the series, or below one already passed, leaves the cursor where it is
        // and is asked alone.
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

// The first eight queries are timed, then one in 32. From the third sample on, a median above 20
// microseconds starts the flight: 15, 40 and 25 give 25, so the next number goes through
// fromFlight().
bool QueriesInFlight::oneAtATime(std::int32_t n, const NameBuilder &names)
{
    ++m_oneAtATimeCount;
    if (!m_control.timesThisOne())
        return askNow(n, names);
    double micros = 0;
    const bool answer = askTimed(n, names, micros);
    if (m_control.timedAlone(micros))
        goInFlight();
    return answer;
}

void QueriesInFlight::goInFlight()
{
    // On failure m_canLookAhead stays false until judgeParts() runs for new parts, so the carrier
    // is not tried again for every number.
    if (!carrier().reserve(m_control.depth())) {
        // Nothing to carry them: one at a time it stays.
        m_canLookAhead = false;
        return;
    }
    m_flying = true;
    m_control.tookOff();
}

void QueriesInFlight::goOneAtATime()
{
    dropAll();
    m_flying = false;
    // Old slow samples would otherwise send the scan straight back into flight.
    m_control.forgetTimes();
}

bool QueriesInFlight::fromFlight(std::int32_t n, const NameBuilder &names)
{
    // The numbers below n are not asked any more.
    while (m_count > 0 && m_slots[size_t(m_order[m_head])].number < n)
        retireFront();
    // Sending restarts at n itself, so this must come before m_next advances.
    if (m_count == 0)
        m_issue = m_next;
    m_next.advance();
    // Sent in batches, so that a flight costs a few system calls, not one a name.
    const int depth = m_control.depth();
    // At depth 64 the ring is refilled once it is down to 56, eight names a batch; at depth 8 or
    // less, whenever one is gone.
    if (m_count == 0 || m_count + size_t(std::max(1, depth / 8)) <= size_t(depth))
        topUp();
    if (m_count == 0 || m_slots[size_t(m_order[m_head])].number != n) {
        ++m_oneAtATimeCount;
        return askNow(n, names);
    }
    if (m_options.adaptive && m_control.probesThisOne())
        return probe(n, names);
    const int index = m_order[m_head];
    Slot &front = m_slots[size_t(index)];
    const bool starved = front.flying;
    if (starved) {
        m_carrier->push();
        while (front.flying)
            collectLanded(true);
    }
    // Read out before retireFront() hands the slot back for reuse.
    const int err = front.err;
    const unsigned fileType = front.fileType;
    const std::int64_t size = front.size;
    const bool samePath = std::string_view(front.path) == names.path();
    m_takenSequence = front.sequence;
    retireFront();
    ++m_inFlightCount;
    growWhenStarved(starved);
    // The answer counts only for the very path asked now; a cancelled query has no answer at all.
    if (!samePath || err == flight::kCancelled ||
        (err != 0 && !isMissing(err) && m_carrier->asksAgain()))
        return askNow(n, names);
    return presenceOfQuery(err, fileType, size, m_minSize);
}

// The query sent ahead for n is given up. Three probes with a median below 10 microseconds end the
// flight: 4, 30 and 6 give 6.
bool QueriesInFlight::probe(std::int32_t n, const NameBuilder &names)
{
    // Whether one query alone is still slow: else one at a time is faster.
    retireFront();
    double micros = 0;
    const bool answer = askTimed(n, names, micros);
    ++m_oneAtATimeCount;
    if (m_control.probed(micros))
        goOneAtATime();
    return answer;
}

void QueriesInFlight::growWhenStarved(bool starved)
{
    // After every 32 answers taken, eight or more that kept the scan waiting double the depth, say
    // 16 to 32, but only if the carrier has room.
    const int wanted = m_control.depthWanted(starved);
    if (wanted > 0 && m_carrier->reserve(wanted))
        m_control.grewTo(wanted);
}

void QueriesInFlight::topUp()
{
    bool sent = false;
    while (m_count < size_t(m_control.depth()) && !m_free.empty() && !m_issue.atEnd()) {
        const int index = m_free.back();
        m_free.pop_back();
        Slot &slot = m_slots[size_t(index)];
        slot.number = m_issue.number();
        // Counts from 1, so that 0 can mean no query.
        slot.sequence = ++m_sequence;
        slot.flying = true;
        slot.landed = false;
        slot.stale = false;
        m_ahead.build(slot.number);
        const std::string_view path = m_ahead.path();
        // A copy, since m_ahead is rebuilt for the next name while this query still needs its
        // path.
        slot.path.resize(path.size());
        std::memcpy(slot.path.data(), path.data(), size_t(path.size()));
        // With 128 places, head 126 and count 3, the index goes to place 1.
        m_order[(m_head + m_count) % m_order.size()] = index;
        ++m_count;
        m_carrier->send(index, slot.path.c_str());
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
    // A slot still flying must not be reused, as its path is in use; landed() frees it later.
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
    // Cancelled queries land at once and are collected without waiting. Those already started keep
    // their slots as stale ones.
    m_carrier->cancelWaiting();
    collectLanded(false);
}

void QueriesInFlight::collectLanded(bool wait)
{
    m_landings.clear();
    m_carrier->collect(wait, m_landings);
    for (const Landing &l : m_landings)
        landed(l);
}

void QueriesInFlight::landed(const Landing &l)
{
    Slot &slot = m_slots[size_t(l.index)];
    slot.flying = false;
    if (slot.stale) {
        slot.stale = false;
        m_free.push_back(l.index);
        return;
    }
    slot.landed = true;
    slot.err = l.err;
    slot.fileType = l.fileType;
    slot.size = l.size;
    // Landings come in any order: if query 7 lands before 5, this stays at 7.
    if (l.err == 0)
        m_foundSequence = std::max(m_foundSequence, slot.sequence);
}

// True when a query sent after the one that answered n found an entry: taken 12, found 15. This
// needs one folder for all numbers, and false means only that nothing shows it yet.
bool QueriesInFlight::folderSeenSince(std::int32_t n)
{
    (void)n; // the number last answered: m_takenSequence is its query
    if (m_folderConfirmed)
        return true;
    if (!m_flying || !m_oneFolder || m_takenSequence == 0 || !m_carrier)
        return false;
    collectLanded(false);
    return m_foundSequence > m_takenSequence;
}

} // namespace engine
