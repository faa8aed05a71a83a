// SPDX-License-Identifier: MIT
#include "core/frame_list.h"

namespace core {

void FrameList::add(std::int32_t number)
{
    // A number that follows the last one only lengthens the open run; nothing is written until the
    // run ends.
    if (m_open && number == m_last + 1) {
        m_last = number;
        return;
    }
    flushRun();
    m_first = m_last = number;
    m_open = true;
}

void FrameList::addRun(std::int32_t first, std::int32_t last, std::int32_t step)
{
    if (step != 1) {
        // Counts in 64 bits, so that stepping past the largest 32-bit number ends the loop.
        for (std::int64_t n = first; n <= last; n += step)
            add(std::int32_t(n));
        return;
    }
    add(first);
    m_last = last;
}

void FrameList::finish()
{
    flushRun();
}

void FrameList::flushRun()
{
    if (!m_open)
        return;
    m_open = false;
    if (m_any)
        m_out += ',';
    m_any = true;
    m_out += QByteArray::number(m_first);
    if (m_last != m_first) {
        // Two numbers become 4,5 and three become 4-6.
        m_out += m_last - m_first >= 2 ? '-' : ',';
        m_out += QByteArray::number(m_last);
    }
}

} // namespace core
