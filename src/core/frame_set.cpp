#include "core/frame_set.h"

namespace core {

FrameSet FrameSet::range(std::int32_t first, std::int32_t last)
{
    FrameSet set;
    if (first <= last) {
        set.m_runs.push_back(Run{first, last, 1});
        set.m_size = qint64(last) - first + 1;
    }
    return set;
}

} // namespace core
