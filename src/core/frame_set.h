// SPDX-License-Identifier: MIT
#pragma once

#include <QByteArray>
#include <QString>
#include <QStringView>
#include <QtGlobal>
#include <cstdint>
#include <optional>
#include <vector>

namespace core {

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

    FrameSet() = default;
    // first to last; empty when first is above last.
    static FrameSet range(std::int32_t first, std::int32_t last);
    // A frame set as render managers write it: single frames, ranges "a-b" (either way round),
    // steps "a-bxN", negative frames ("-10--1", "-5-5"), separated by ","; each frame once.
    // Fails, giving the part that is not one of these in badPart, with std::nullopt.
    static std::optional<FrameSet> parse(QStringView text, QString *badPart = nullptr);

    // The numbers given, in any order, duplicates allowed.
    static FrameSet fromNumbers(std::vector<std::int32_t> numbers);
    // Runs given in ascending order, each after the one before; a run of one number has step 1.
    static FrameSet fromRuns(const std::vector<Run> &runs);

    bool isEmpty() const { return m_runs.empty(); }
    qint64 size() const { return m_size; }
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
    QByteArray text() const;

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

    std::vector<Run> m_runs;
    qint64 m_size = 0;
};

} // namespace core
