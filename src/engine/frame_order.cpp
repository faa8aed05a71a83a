// SPDX-License-Identifier: MIT
#include "engine/frame_set.h"

#include <algorithm>
#include <cstdlib>
#include <limits>

namespace engine {

// Turns a frame set back into the sequence its written parts ask for, and into text. orderIndex()
// walks the parts as written, leaves out frames an earlier part already gave, and joins the rest
// into runs that may count down. The result is kept in m_order, where order(), at() and
// peerRangeText() read it. A set without written parts has its ascending runs as its order. A
// staggered part that spans too many frames leaves the set without an order, which those three
// must allow for.
struct FrameSet::OrderIndex
{
    // Empty when a ':' part spans more than kMaxStaggerOrder frames; starts is then empty too, so
    // this must be tested first.
    std::optional<std::vector<Run>> runs;
    // Where each run starts in the order.
    std::vector<std::int64_t> starts;
};

namespace {

// last must lie on the step from first. A run down counts the same way: 10 to 4 at -3 gives -6 /
// -3 + 1 = 3.
std::int64_t countOf(const FrameSet::Run &r)
{
    return (std::int64_t(r.last) - r.first) / r.step + 1;
}

// Runs of frames in a given order; a run's step may be negative.
class OrderRuns
{
  public:
    void add(std::int32_t n) { addRun(FrameSet::Run{n, n, 1}); }
    void addRun(FrameSet::Run run)
    {
        if (!m_runs.empty()) {
            FrameSet::Run &last = m_runs.back();
            const std::int64_t gap = std::int64_t(run.first) - last.last;
            const bool lastSingle = last.first == last.last;
            const bool runSingle = run.first == run.last;
            // A lone number has no step of its own yet and takes the gap, so 1, 5, 9 becomes one
            // run at step 4. A gap beyond 32 bits could not be stored as a step and starts a new
            // run.
            if (gap != 0 && std::abs(gap) <= std::numeric_limits<std::int32_t>::max() &&
                (lastSingle || last.step == gap) && (runSingle || run.step == gap)) {
                last.step = std::int32_t(gap);
                last.last = run.last;
                return;
            }
        }
        if (run.first == run.last)
            run.step = 1;
        m_runs.push_back(run);
    }
    std::vector<FrameSet::Run> take() { return std::move(m_runs); }

  private:
    std::vector<FrameSet::Run> m_runs;
};

// The peers' writing of a frame range back: frames at one step from the first of a run, a run
// of two at a step above 1 as two frames.
class CompactText
{
  public:
    void add(std::int64_t n)
    {
        if (m_count == 0) {
            m_start = m_last = n;
            m_count = 1;
            return;
        }
        // -1 means the step is not known yet; the second number of a run sets it.
        if (m_stride < 0)
            m_stride = std::abs(n - m_start);
        const std::int64_t stride = std::abs(n - m_last);
        if (stride == m_stride) {
            ++m_count;
        } else if (m_count == 2 && m_stride != 1) {
            // Two numbers at a wide step are no run: the first goes out alone and the second pairs
            // up with n, so m_count stays 2. With 1, 5 pending, a 7 writes "1" and leaves 5 and 7
            // at step 2.
            part(m_start, m_start, 1);
            m_start = m_last;
            m_stride = stride;
        } else {
            part(m_start, m_last, m_stride);
            m_stride = -1;
            m_start = n;
            m_count = 1;
        }
        m_last = n;
    }
    // Each frame of the run, the rest at once as soon as the run goes on at its own step.
    void addRun(const FrameSet::Run &r)
    {
        const std::int64_t count = countOf(r);
        for (std::int64_t j = 0; j < count; ++j) {
            add(std::int64_t(r.first) + j * r.step);
            if (j > 0 && m_stride == std::abs(std::int64_t(r.step))) {
                // For 1-100 the loop adds 1 and 2, then counts the other 98 here.
                m_count += count - 1 - j;
                m_last = r.last;
                return;
            }
        }
    }
    std::string finish()
    {
        if (m_count == 2 && m_stride != 1) {
            part(m_start, m_start, 1);
            part(m_last, m_last, 1);
        } else if (m_count > 0) {
            part(m_start, m_last, m_stride);
        }
        return m_out;
    }

  private:
    void part(std::int64_t first, std::int64_t last, std::int64_t stride)
    {
        if (!m_out.empty())
            m_out += ',';
        m_out += std::to_string(first);
        // A lone number may still have the unset stride of -1, which must not reach the text.
        if (last == first)
            return;
        m_out += '-' + std::to_string(last);
        if (stride != 1)
            m_out += 'x' + std::to_string(stride);
    }

    std::string m_out;
    std::int64_t m_start = 0, m_last = 0, m_stride = -1;
    std::int64_t m_count = 0;
};

// Every frame of from..to, by steps from step down to 1, each once, into out unless seen has it.
bool addStagger(const FrameSet::Part &p, const FrameSet &seen, OrderRuns &out)
{
    const std::int64_t span = std::abs(std::int64_t(p.to) - p.from) + 1;
    if (span > FrameSet::kMaxStaggerOrder)
        return false;
    const std::int64_t direction = p.to >= p.from ? 1 : -1;
    std::vector<bool> sent(size_t(span), false);
    // A step wider than the span would only reach the first frame, so the passes start at span at
    // most. 1-10 with step 4 gives 1, 5, 9, then 4, 7, 10 at step 3, 3 at step 2, and 2, 6, 8 at
    // step 1.
    for (std::int64_t k = std::min<std::int64_t>(std::abs(std::int64_t(p.step)), span); k >= 1;
         --k) {
        for (std::int64_t i = 0; i < span; i += k) {
            if (sent[size_t(i)])
                continue;
            sent[size_t(i)] = true;
            const auto n = std::int32_t(p.from + direction * i);
            if (!seen.contains(n))
                out.add(n);
        }
    }
    return true;
}

} // namespace

const FrameSet::OrderIndex *FrameSet::orderIndex() const
{
    if (m_order)
        return m_order.get();
    auto index = std::make_shared<OrderIndex>();
    if (m_written.empty()) {
        index->runs = m_runs;
    } else {
        OrderRuns out;
        FrameSet seen;
        bool kept = true;
        for (const Part &p : m_written) {
            const FrameSet frames = ofPart(p);
            if (p.kind == ':') {
                kept = kept && addStagger(p, seen, out);
            } else {
                // Any other part goes one way: its new frames, up or down.
                std::vector<Run> fresh = frames.difference(seen).m_runs;
                if (p.from > p.to) {
                    // difference() gives ascending runs, so both their sequence and each run are
                    // turned round: 1 to 10 at 3 becomes 10 to 1 at -3.
                    std::reverse(fresh.begin(), fresh.end());
                    for (Run &r : fresh)
                        r = Run{r.last, r.first, -r.step};
                }
                for (const Run &r : fresh)
                    out.addRun(r);
            }
            // A frame keeps the place of its first mention: 1-10x3,1-4 is ordered 1, 4, 7, 10, 2,
            // 3.
            seen = seen.unite(frames);
        }
        if (kept)
            index->runs = out.take();
    }
    if (index->runs) {
        std::int64_t at = 0;
        index->starts.reserve(index->runs->size());
        for (const Run &r : *index->runs) {
            index->starts.push_back(at);
            at += countOf(r);
        }
    }
    // Kept for the next question: a set is not changed once made.
    m_order = std::move(index);
    return m_order.get();
}

std::optional<std::vector<FrameSet::Run>> FrameSet::order() const
{
    return orderIndex()->runs;
}

std::optional<std::int32_t> FrameSet::at(std::int64_t index) const
{
    const OrderIndex *o = orderIndex();
    if (!o->runs || index < 0 || index >= m_size)
        return std::nullopt;
    const auto after = std::upper_bound(o->starts.begin(), o->starts.end(), index);
    // starts begins with 0 and index is not negative, so a run always stands before after. With
    // starts 0 and 4, index 5 is the second frame of the second run.
    const size_t run = size_t(after - o->starts.begin()) - 1;
    const Run &r = (*o->runs)[run];
    return std::int32_t(std::int64_t(r.first) + (index - o->starts[run]) * r.step);
}

std::string FrameSet::peerRangeText() const
{
    CompactText out;
    const OrderIndex *o = orderIndex();
    // Without an order, the ascending runs are written instead.
    for (const Run &r : o->runs ? *o->runs : m_runs)
        out.addRun(r);
    return out.finish();
}

std::string FrameSet::writtenText() const
{
    std::string out;
    for (const Part &p : m_written) {
        if (!out.empty())
            out += ',';
        out += std::to_string(p.from);
        // A part with a step keeps its range even when both ends are equal, as in 5-5x2, since
        // parse() takes a step only after a range.
        if (p.to != p.from || p.kind != 0)
            out += '-' + std::to_string(p.to);
        if (p.kind != 0)
            out += p.kind + std::to_string(p.step);
    }
    return out;
}

} // namespace engine
