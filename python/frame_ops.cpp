// SPDX-License-Identifier: MIT
#include "frame_ops.h"

#include <cstdint>
#include <string>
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

void appendPart(std::string &out, std::int64_t first, std::int64_t last, std::int64_t step)
{
    if (!out.empty())
        out += ',';
    out += std::to_string(first);
    if (last != first) {
        out += '-' + std::to_string(last);
        if (step != 1)
            out += 'x' + std::to_string(step);
    }
}

// The loose frames written from the lowest: three or more at one step as first-lastxN, else
// one frame. A run of the same step is taken whole, so that this costs what the runs cost.
void appendSteps(std::string &out, const std::vector<Loose> &items)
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

std::string runsText(const engine::FrameSet &set)
{
    std::string out;
    for (const engine::FrameSet::Run &r : set.runs()) {
        if (!out.empty())
            out += ',';
        out += std::to_string(r.first);
        if (r.last != r.first)
            out += '-' + std::to_string(r.last);
        if (r.last != r.first && r.step != 1)
            out += 'x' + std::to_string(r.step);
    }
    return out;
}

} // namespace pymorvent

namespace pymorvent {

std::string canonicalCompactText(const engine::FrameSet &set)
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
    for (const engine::FrameSet::Run &r : set.runs()) {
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
    std::string out;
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
