// SPDX-License-Identifier: MIT
#pragma once

#include <charconv>
#include <cstdint>
#include <string>

namespace engine {

// The frame list of a series of numbers, as render managers and print dialogs take it: the
// numbers without leading zeros, a run of three or more consecutive numbers as "first-last",
// everything else separated by ",": 5,100-104,777,1999 (a run of two is 7,8). Numbers are
// taken in the order given; a run is a stretch where each is one more than the one before.
// Out is the string of bytes written to: std::string, or any other with += of a char and
// append(bytes, length).
template <typename Out> class BasicFrameList
{
  public:
    // Appends the text of each finished part to out, so a long list can be written out as it
    // grows; finish() adds the last run.
    explicit BasicFrameList(Out &out) : m_out(out) {}

    void add(std::int32_t number)
    {
        if (m_open && number == m_last + 1) {
            m_last = number;
            return;
        }
        flushRun();
        m_first = m_last = number;
        m_open = true;
    }

    // Each number from first to last at step, as add() would take them.
    void addRun(std::int32_t first, std::int32_t last, std::int32_t step = 1)
    {
        if (step != 1) {
            for (std::int64_t n = first; n <= last; n += step)
                add(std::int32_t(n));
            return;
        }
        add(first);
        m_last = last;
    }

    void finish() { flushRun(); }

  private:
    void flushRun()
    {
        if (!m_open)
            return;
        m_open = false;
        if (m_any)
            m_out += ',';
        m_any = true;
        number(m_first);
        if (m_last != m_first) {
            m_out += m_last - m_first >= 2 ? '-' : ',';
            number(m_last);
        }
    }

    void number(std::int64_t n)
    {
        char digits[24];
        const char *end = std::to_chars(digits, digits + sizeof digits, n).ptr;
        m_out.append(digits, end - digits);
    }

    Out &m_out;
    std::int64_t m_first = 0;
    std::int64_t m_last = 0;
    bool m_open = false;
    bool m_any = false;
};

using FrameList = BasicFrameList<std::string>;

} // namespace engine
