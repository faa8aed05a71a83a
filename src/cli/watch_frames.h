// SPDX-License-Identifier: MIT
#pragma once

// The state of every frame of a watch: which are missing, which are there but still settling,
// and which were just made and wait to be told apart from a file still being written.

#include "engine/frame_set.h"

#include <bit>
#include <chrono>
#include <cstdint>
#include <deque>
#include <unordered_map>
#include <vector>

namespace cli::watch {

using Clock = std::chrono::steady_clock;

// The frames of the series, each at its place (0 for the first, in ascending order), and which
// of them are missing: one bit a frame.
class MissingFrames
{
  public:
    explicit MissingFrames(const engine::FrameSet &frames);

    std::int64_t size() const { return m_size; }
    std::int64_t count() const { return m_count; }

    // The place of frame n, or -1 when n is none of the frames.
    std::int64_t placeOf(std::int32_t n) const;
    // Of a place of the set (placeOf() not -1).
    bool isMissing(std::int64_t place) const
    {
        const auto p = std::uint64_t(place);
        return (m_bits[p / 64] >> (p % 64)) & 1;
    }
    void setMissing(std::int64_t place, bool missing)
    {
        if (missing == isMissing(place))
            return;
        const auto p = std::uint64_t(place);
        m_bits[p / 64] ^= std::uint64_t(1) << (p % 64);
        m_count += missing ? 1 : -1;
    }

    // Calls f(n) for each missing frame, in ascending order.
    template <typename F> void forEachMissing(F &&f) const
    {
        size_t run = 0;
        for (size_t w = 0; w < m_bits.size(); ++w) {
            for (std::uint64_t word = m_bits[w]; word != 0; word &= word - 1) {
                const std::int64_t place = std::int64_t(w) * 64 + std::countr_zero(word);
                while (run + 1 < m_runs.size() && m_bases[run + 1] <= place)
                    ++run;
                const engine::FrameSet::Run &r = m_runs[run];
                f(std::int32_t(std::int64_t(r.first) + (place - m_bases[run]) * r.step));
            }
        }
    }

  private:
    std::vector<engine::FrameSet::Run> m_runs;
    std::vector<std::int64_t> m_bases;
    std::vector<std::uint64_t> m_bits;
    std::int64_t m_size = 0;
    std::int64_t m_count = 0;
};

// What a look at a frame's file found.
struct Look
{
    bool counts = false;
    std::int64_t size = 0;
    std::int64_t mtimeNs = 0;
};

// The frames that are there but have not yet been unchanged for the settle time, and the frames
// just made (a name created) that wait a moment for the open that tells a file being written
// from one linked into place complete.
class SettlingFrames
{
  public:
    explicit SettlingFrames(std::int64_t settleMs) : m_settle(settleMs) {}

    bool contains(std::int32_t n) const { return m_candidates.contains(n); }
    void forget(std::int32_t n) { m_candidates.erase(n); }
    // Waits for frame n to stay as l finds it for the settle time; initial: there at the first
    // check, so that it counts without a word.
    void settleLater(std::int32_t n, const Look &l, bool initial, Clock::time_point now);

    // The earliest time a settling frame falls due, when any does.
    bool nextDue(Clock::time_point &at) const;
    // The next frame whose settle time has run out by now, or false when none has.
    bool takeDue(Clock::time_point now, std::int32_t &n);
    enum class Verdict {
        // It no longer counts: no longer waited for.
        Gone,
        // It changed: waited for again.
        Changed,
        // Settled; quiet when it was there at the first check.
        Settled,
        SettledQuiet,
    };
    // The verdict on frame n, taken by takeDue, now that l finds it so.
    Verdict judge(std::int32_t n, const Look &l, Clock::time_point now);

    // Frame n was created: a look falls due a moment later unless it is opened meanwhile (a
    // file made to be written is opened at once; one linked into place is not).
    void created(std::int32_t n, Clock::time_point now);
    // Frame n, created, was opened: it is looked at once every open is closed (a reader's) or
    // once it is closed written.
    void opened(std::int32_t n);
    // Frame n, created, was closed without a write: true when no open is left, so that it is
    // to be looked at now.
    bool closedUnwritten(std::int32_t n);
    // Frame n was closed written or went away: no longer waits for a look.
    void noLongerCreated(std::int32_t n);
    bool anyCreated() const { return !m_created.empty(); }
    // The earliest time a frame created and not opened falls due, when any does.
    bool nextCreatedDue(Clock::time_point &at) const;
    // The next frame created that was not opened by now, or false.
    bool takeCreated(Clock::time_point now, std::int32_t &n);

  private:
    struct Candidate
    {
        std::int64_t size = 0;
        std::int64_t mtimeNs = 0;
        Clock::time_point due;
        // There at the first check and not changed since: it counts without a word.
        bool initial = false;
    };

    std::chrono::milliseconds m_settle;
    std::unordered_map<std::int32_t, Candidate> m_candidates;
    // Every settle time runs as long, so the times fall due in the order they were set.
    std::deque<std::pair<Clock::time_point, std::int32_t>> m_due;
    struct Created
    {
        Clock::time_point due;
        std::int32_t number;
        // The opens of the name not closed yet; whether it has been opened at all.
        int opens = 0;
        bool wasOpened = false;
    };
    // The frames created and not yet closed written, in the order they were made (a few).
    std::vector<Created> m_created;
};

} // namespace cli::watch
