// SPDX-License-Identifier: MIT
#include "frame_ops.h"

#include <cstdint>
#include <vector>

namespace pymorvent {
namespace {

// Frames that lie outside the ranges, in ascending order: count frames from first at a step.
struct Loose
{
    std::int64_t first;
    std::int64_t step;
    std::int64_t count;
};

void appendPart(QByteArray &out, std::int64_t first, std::int64_t last, std::int64_t step)
{
    if (!out.isEmpty())
        out += ',';
    out += QByteArray::number(first);
    if (last != first) {
        out += '-' + QByteArray::number(last);
        if (step != 1)
            out += 'x' + QByteArray::number(step);
    }
}

// The loose frames written from the lowest: three or more at one step as first-lastxN, else
// one frame. A run of the same step is taken whole, so that this costs what the runs cost.
void appendSteps(QByteArray &out, const std::vector<Loose> &items)
{
    struct At
    {
        size_t item = 0;
        std::int64_t k = 0;
    };
    const auto frame = [&](At a) { return items[a.item].first + a.k * items[a.item].step; };
    const auto next = [&](At a) {
        if (a.k + 1 < items[a.item].count)
            return At{a.item, a.k + 1};
        return At{a.item + 1, 0};
    };
    At at;
    while (at.item < items.size()) {
        const std::int64_t x = frame(at);
        const At second = next(at);
        if (second.item >= items.size()) {
            appendPart(out, x, x, 1);
            break;
        }
        const std::int64_t by = frame(second) - x;
        std::int64_t last = frame(second), count = 2;
        At end = second;
        for (;;) {
            const Loose &item = items[end.item];
            if (item.step == by && end.k < item.count - 1) {
                count += item.count - 1 - end.k;
                end.k = item.count - 1;
                last = frame(end);
            }
            const At more = next(end);
            if (more.item >= items.size() || frame(more) - last != by)
                break;
            last = frame(more);
            ++count;
            end = more;
        }
        if (count >= 3) {
            appendPart(out, x, last, by);
            at = next(end);
        } else {
            appendPart(out, x, x, 1);
            at = second;
        }
    }
}

} // namespace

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

namespace pymorvent {

QByteArray canonicalCompactText(const core::FrameSet &set)
{
    // Ranges of consecutive frames, and the inner frames of a run at a step above 1, which
    // have no neighbour one apart.
    struct Piece
    {
        bool consecutive;
        std::int64_t first;
        std::int64_t last;
        std::int64_t step;
    };
    std::vector<Piece> pieces;
    const auto add = [&](std::int64_t first, std::int64_t last) {
        if (!pieces.empty() && pieces.back().consecutive && pieces.back().last + 1 == first)
            pieces.back().last = last;
        else
            pieces.push_back(Piece{true, first, last, 1});
    };
    for (const core::FrameSet::Run &r : set.runs()) {
        if (r.step == 1 || r.first == r.last) {
            add(r.first, r.last);
            continue;
        }
        add(r.first, r.first);
        if (std::int64_t(r.last) - r.first > r.step)
            pieces.push_back(Piece{false, std::int64_t(r.first) + r.step,
                                   std::int64_t(r.last) - r.step, r.step});
        add(r.last, r.last);
    }
    QByteArray out;
    std::vector<Loose> loose;
    for (const Piece &p : pieces) {
        if (p.consecutive && p.last - p.first >= 2) {
            appendSteps(out, loose);
            loose.clear();
            appendPart(out, p.first, p.last, 1);
        } else if (p.consecutive) {
            for (std::int64_t n = p.first; n <= p.last; ++n)
                loose.push_back(Loose{n, 1, 1});
        } else {
            loose.push_back(Loose{p.first, p.step, (p.last - p.first) / p.step + 1});
        }
    }
    appendSteps(out, loose);
    return out;
}

} // namespace pymorvent
