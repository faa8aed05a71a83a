// SPDX-License-Identifier: MIT
#include "frame_ops.h"

namespace pymorvent {

QByteArray runsText(const core::FrameSet &set)
{
    QByteArray out;
    for (const core::FrameSet::Run &r : set.runs()) {
        if (!out.isEmpty())
            out += ',';
        out += QByteArray::number(r.first);
        if (r.last != r.first)
            out += '-' + QByteArray::number(r.last);
        if (r.last != r.first && r.step != 1)
            out += 'x' + QByteArray::number(r.step);
    }
    return out;
}

} // namespace pymorvent
