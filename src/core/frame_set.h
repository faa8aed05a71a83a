// SPDX-License-Identifier: MIT
#pragma once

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

    bool isEmpty() const { return m_runs.empty(); }
    qint64 size() const { return m_size; }
    std::int32_t first() const { return m_runs.front().first; }
    std::int32_t last() const { return m_runs.back().last; }
    const std::vector<Run> &runs() const { return m_runs; }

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

    std::vector<Run> m_runs;
    qint64 m_size = 0;
};

} // namespace core
