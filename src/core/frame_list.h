// SPDX-License-Identifier: MIT
#pragma once

#include <QByteArray>
#include <cstdint>

namespace core {

// The frame list of a series of numbers, as render managers and print dialogs take it: the
// numbers without leading zeros, a run of three or more consecutive numbers as "first-last",
// everything else separated by ",": 5,100-104,777,1999 (a run of two is 7,8). Numbers are
// taken in the order given; a run is a stretch where each is one more than the one before.
class FrameList
{
  public:
    // Appends the text of each finished part to out, so a long list can be written out as it
    // grows; finish() adds the last run.
    explicit FrameList(QByteArray &out) : m_out(out) {}
    void add(std::int32_t number);
    // Each number from first to last at step, as add() would take them.
    void addRun(std::int32_t first, std::int32_t last, std::int32_t step = 1);
    void finish();

  private:
    void flushRun();

    QByteArray &m_out;
    std::int64_t m_first = 0;
    std::int64_t m_last = 0;
    bool m_open = false;
    bool m_any = false;
};

} // namespace core
