// SPDX-License-Identifier: MIT
#include "cli/watch_frames.h"

#include <algorithm>

namespace cli::watch {

namespace {

// How long a name just created waits for its open: the open follows the creation within the
// same system call, so a moment is plenty.
constexpr std::chrono::milliseconds kOpenFollows(10);

} // namespace

// Lays the runs end to end: m_bases[i] is the number of frames before run i. A run from 1 to 10 by
// 3 holds (10 - 1) / 3 + 1 = 4 frames, so the next run starts at place 4. The bits start at 0: no
// frame is missing until setMissing() says so.
MissingFrames::MissingFrames(const engine::FrameSet &frames) : m_runs(frames.runs())
{
    std::int64_t base = 0;
    for (const engine::FrameSet::Run &r : m_runs) {
        m_bases.push_back(base);
        base += (std::int64_t(r.last) - r.first) / r.step + 1;
    }
    m_size = base;
    m_bits.assign(size_t((m_size + 63) / 64), 0);
}

std::int64_t MissingFrames::placeOf(std::int32_t n) const
{
    // Only the run before the first one that starts after n can hold it, which needs the runs
    // ascending and not interleaved. In a run from 1 to 10 by 3, 7 has offset 6 and lies 2 places
    // in; 8 has offset 7, off the step, and gives -1.
    const auto after = std::upper_bound(
        m_runs.begin(), m_runs.end(), n,
        [](std::int32_t v, const engine::FrameSet::Run &r) { return v < r.first; });
    if (after == m_runs.begin())
        return -1;
    const engine::FrameSet::Run &r = *(after - 1);
    const std::int64_t offset = std::int64_t(n) - r.first;
    if (n > r.last || offset % r.step != 0)
        return -1;
    return m_bases[size_t(after - 1 - m_runs.begin())] + offset / r.step;
}

void SettlingFrames::settleLater(std::int32_t n, const Look &l, bool initial, Clock::time_point now)
{
    const auto [it, added] = m_candidates.try_emplace(n);
    Candidate &c = it->second;
    // The same look again leaves the due time running; only a change starts it afresh.
    if (!added && c.size == l.size && c.mtimeNs == l.mtimeNs)
        return;
    c.initial = added && initial;
    c.size = l.size;
    c.mtimeNs = l.mtimeNs;
    c.due = now + m_settle;
    // An older entry for n stays queued; its time no longer matches the candidate's, so takeDue()
    // drops it.
    m_due.emplace_back(c.due, n);
}

bool SettlingFrames::nextDue(Clock::time_point &at) const
{
    if (m_due.empty())
        return false;
    // This may be an entry set again since, so a caller can wake at this time and find takeDue()
    // false.
    at = m_due.front().first;
    return true;
}

bool SettlingFrames::takeDue(Clock::time_point now, std::int32_t &n)
{
    while (!m_due.empty() && m_due.front().first <= now) {
        const auto [due, number] = m_due.front();
        m_due.pop_front();
        const auto it = m_candidates.find(number);
        if (it == m_candidates.end() || it->second.due != due)
            continue; // set again since, or no longer waited for
        // The candidate stays in the map: judge() looks it up without a check, then erases it or
        // queues it again.
        n = number;
        return true;
    }
    return false;
}

SettlingFrames::Verdict SettlingFrames::judge(std::int32_t n, const Look &l, Clock::time_point now)
{
    const auto it = m_candidates.find(n);
    Candidate &c = it->second;
    if (!l.counts) {
        m_candidates.erase(it);
        return Verdict::Gone;
    }
    if (l.size != c.size || l.mtimeNs != c.mtimeNs) {
        c.initial = false;
        c.size = l.size;
        c.mtimeNs = l.mtimeNs;
        c.due = now + m_settle;
        m_due.emplace_back(c.due, n);
        return Verdict::Changed;
    }
    // Read before the erase, which destroys the element c refers to.
    const bool quiet = c.initial;
    m_candidates.erase(it);
    return quiet ? Verdict::SettledQuiet : Verdict::Settled;
}

void SettlingFrames::created(std::int32_t n, Clock::time_point now)
{
    // Keeps one entry a number, so a name made again starts with no opens and a new due time.
    noLongerCreated(n);
    m_created.push_back({now + kOpenFollows, n});
}

void SettlingFrames::opened(std::int32_t n)
{
    for (Created &c : m_created) {
        if (c.number == n) {
            ++c.opens;
            c.wasOpened = true;
        }
    }
}

bool SettlingFrames::closedUnwritten(std::int32_t n)
{
    const auto it = std::find_if(m_created.begin(), m_created.end(),
                                 [n](const Created &c) { return c.number == n; });
    // With two opens, the first close leaves 1 and returns false, the second reaches 0 and ends
    // the wait. A close with no open counted changes nothing.
    if (it == m_created.end() || it->opens == 0 || --it->opens > 0)
        return false;
    m_created.erase(it);
    return true;
}

void SettlingFrames::noLongerCreated(std::int32_t n)
{
    std::erase_if(m_created, [n](const Created &c) { return c.number == n; });
}

bool SettlingFrames::nextCreatedDue(Clock::time_point &at) const
{
    bool any = false;
    for (const Created &c : m_created) {
        // An opened frame waits for its close, not for a time.
        if (!c.wasOpened && (!any || c.due < at)) {
            at = c.due;
            any = true;
        }
    }
    return any;
}

bool SettlingFrames::takeCreated(Clock::time_point now, std::int32_t &n)
{
    const auto it = std::find_if(m_created.begin(), m_created.end(),
                                 [now](const Created &c) { return !c.wasOpened && c.due <= now; });
    if (it == m_created.end())
        return false;
    n = it->number;
    m_created.erase(it);
    return true;
}

} // namespace cli::watch
