// SPDX-License-Identifier: MIT
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace engine {

// The numbers of a series: runs of numbers, each from its first to its last in steps, held in
// ascending order without overlaps, so that every number is tested once and in order.
class FrameSet
{
  public:
    struct Run
    {
        std::int32_t first;
        std::int32_t last;
        std::int32_t step;
    };

    // One part of a frame set as it was written, from one number to another (either way round):
    // every frame at a step ('x', and a lone frame or a plain range at step 1), the frames the
    // step skips ('y'), or every frame, by steps that shrink from the step to 1 (':').
    struct Part
    {
        std::int32_t from;
        std::int32_t to;
        std::int32_t step;
        char kind;
    };

    FrameSet() = default;
    // first to last; empty when first is above last.
    static FrameSet range(std::int32_t first, std::int32_t last);
    // A frame set as render managers write it: single frames, ranges "a-b" (either way round),
    // steps "a-bxN", the frames a step skips "a-byN", every frame staggered "a-b:N", negative
    // frames ("-10--1", "-5-5") and steps of a range that counts down ("10-1x-3"), separated by
    // ","; each frame once. The text is UTF-8; blanks (Unicode's white space) may stand around
    // each part and between its numbers and signs. Fails with std::nullopt, giving the part
    // that is not one of these, as written between its commas, in badPart (a view into text).
    static std::optional<FrameSet> parse(std::string_view text,
                                         std::string_view *badPart = nullptr);

    // The frames of one part as written.
    static FrameSet ofPart(const Part &part);

    // The numbers given, in any order, duplicates allowed.
    static FrameSet fromNumbers(std::vector<std::int32_t> numbers);
    // Numbers already in ascending order, each once: read where they are, not copied.
    static FrameSet fromSortedNumbers(const std::int32_t *numbers, size_t count);
    // Runs given in ascending order, each after the one before; a run of one number has step 1.
    static FrameSet fromRuns(const std::vector<Run> &runs);

    bool isEmpty() const { return m_runs.empty(); }
    std::int64_t size() const { return m_size; }
    std::int32_t first() const { return m_runs.front().first; }
    std::int32_t last() const { return m_runs.back().last; }
    const std::vector<Run> &runs() const { return m_runs; }
    bool contains(std::int32_t n) const;

    // The numbers of either, of this but not the other, of both. Run by run: a set of two
    // billion numbers costs what its runs cost, whatever the operation.
    FrameSet unite(const FrameSet &other) const;
    FrameSet difference(const FrameSet &other) const;
    FrameSet intersect(const FrameSet &other) const;
    // The same numbers.
    bool operator==(const FrameSet &other) const;
    bool operator!=(const FrameSet &other) const { return !(*this == other); }

    // The frame list of the numbers, as FrameList writes it: 5,17-20,33.
    std::string text() const;

    // The parts the set was read from, in the order written; none for a set that was not read
    // from text or that an operation made.
    const std::vector<Part> &written() const { return m_written; }
    // The parts as they were written, without blanks: "1-100:8,200".
    std::string writtenText() const;
    // The frames in the order they were written, each where it first comes: a range counts from
    // the number written first, a stagger goes by its steps from the largest down to 1 (fileseq's
    // order: 1-100:8 is 1,9,..,97, then 8,15,.., and 98 last). A run's step is negative where it
    // counts down. Without parts, the ascending runs. std::nullopt for a stagger of more than
    // kMaxStaggerOrder frames, whose order is not kept.
    std::optional<std::vector<Run>> order() const;
    static constexpr std::int64_t kMaxStaggerOrder = 100'000'000;
    // The frame at index in that order (from 0); std::nullopt beyond it or when order() has none.
    std::optional<std::int32_t> at(std::int64_t index) const;
    // The frames in that order as the peers write a frame range back (Python's frange): runs of
    // one step as "first-last" or "first-lastxN", taken greedily from the first frame, a pair
    // at a step above 1 as two frames: 1-9x2,10-4x3,20; two consecutive frames are 7-8. It
    // follows the written order, so equal sets written differently may differ here. The text
    // that is one for equal sets, as the command line lists frames (7,8; 1,3,5-7 where this
    // gives 1-5x2,6-7), is Python's str() of a set, pymorvent::canonicalCompactText.
    std::string peerRangeText() const;

    // Walks the numbers in ascending order.
    class Cursor
    {
      public:
        explicit Cursor(const FrameSet &set) : m_runs(&set.m_runs) { rewind(); }
        bool atEnd() const { return m_run == m_runs->size(); }
        // The number under the cursor; only when not at the end.
        std::int32_t number() const { return m_number; }
        void advance()
        {
            const Run &run = (*m_runs)[m_run];
            if (std::int64_t(m_number) + run.step <= run.last) {
                m_number += run.step;
                return;
            }
            if (++m_run < m_runs->size())
                m_number = (*m_runs)[m_run].first;
        }

      private:
        void rewind()
        {
            m_run = 0;
            if (!m_runs->empty())
                m_number = m_runs->front().first;
        }

        const std::vector<Run> *m_runs;
        size_t m_run = 0;
        std::int32_t m_number = 0;
    };

  private:
    // Sorts the runs and joins those that overlap, so that the cursor sees each number once.
    void normalize();
    // The numbers that are in the sets a and b as keep(in a, in b) says.
    template <typename Keep>
    static FrameSet combine(const std::vector<Run> &a, const std::vector<Run> &b, Keep keep);
    void append(Run run);
    void countSize();

    struct OrderIndex;
    const OrderIndex *orderIndex() const;

    std::vector<Run> m_runs;
    std::int64_t m_size = 0;
    std::vector<Part> m_written;
    // The written order and where each of its runs starts, made when first asked for.
    mutable std::shared_ptr<const OrderIndex> m_order;
};

} // namespace engine
