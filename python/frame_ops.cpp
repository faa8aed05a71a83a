// SPDX-License-Identifier: MIT
#include "frame_ops.h"

#include <QString>
#include <algorithm>
#include <limits>
#include <numeric>
#include <optional>

namespace pymorvent {
namespace {

using Run = core::FrameSet::Run;

// The runs joined as they come in ascending order: a run that continues the one before
// (the same step, its next number first) lengthens it.
void put(std::vector<Run> &out, Run r)
{
    if (r.first == r.last)
        r.step = 1;
    if (!out.empty()) {
        Run &p = out.back();
        const bool single = p.first == p.last;
        const std::int32_t step = r.first == r.last && !single ? p.step : r.step;
        if ((single || p.step == step) && std::int64_t(p.last) + step == r.first) {
            p.step = step;
            p.last = r.last;
            return;
        }
    }
    out.push_back(r);
}

// The numbers of the run from lo to hi, with the run's own step even for one number: a run of
// step 1 spans the whole stretch.
std::optional<Run> within(const Run &r, std::int64_t lo, std::int64_t hi)
{
    const std::int64_t f = r.first, s = r.step;
    const std::int64_t a = lo <= f ? f : f + (lo - f + s - 1) / s * s;
    const std::int64_t b = r.last <= hi ? std::int64_t(r.last) : f + (hi - f) / s * s;
    if (a > b)
        return std::nullopt;
    return Run{std::int32_t(a), std::int32_t(b), std::int32_t(s)};
}

bool holds(const Run &r, std::int64_t n)
{
    return n >= r.first && n <= r.last && (n - r.first) % r.step == 0;
}

bool sameNumbers(const Run &x, const Run &y)
{
    return x.step == y.step && ((std::int64_t(x.first) - y.first) % x.step) == 0;
}

enum class Op { Unite, Intersect, Subtract };

// The numbers two runs of other steps share: every lcm of the steps from the first they share.
void commonNumbers(std::vector<Run> &out, const Run &x, const Run &y)
{
    const std::int64_t a = x.step, b = y.step;
    const std::int64_t g = std::gcd(a, b);
    const std::int64_t step = a / g * b;
    const std::int64_t end = qMin(x.last, y.last);
    // The first shared number is one of the first b / g of x.
    for (std::int64_t n = x.first, k = 0; k < b / g && n <= end; ++k, n += a) {
        if (holds(y, n)) {
            const std::int64_t last = n + (end - n) / step * step;
            if (step > std::numeric_limits<std::int32_t>::max()) {
                // Two numbers at most, too far apart for a step.
                put(out, Run{std::int32_t(n), std::int32_t(n), 1});
                if (last != n)
                    put(out, Run{std::int32_t(last), std::int32_t(last), 1});
            } else if (last == n)
                put(out, Run{std::int32_t(n), std::int32_t(n), 1});
            else
                put(out, Run{std::int32_t(n), std::int32_t(last), std::int32_t(step)});
            return;
        }
    }
}

// Numbers of x (and, to unite, of y) one by one: for runs of two steps that interleave.
void oneByOne(std::vector<Run> &out, const Run &x, const std::optional<Run> &y, Op op)
{
    std::vector<std::int32_t> numbers;
    for (std::int64_t n = x.first; n <= x.last; n += x.step) {
        const bool inY = y && holds(*y, n);
        if (op == Op::Unite || (op == Op::Intersect) == inY)
            numbers.push_back(std::int32_t(n));
    }
    if (op == Op::Unite && y) {
        for (std::int64_t n = y->first; n <= y->last; n += y->step)
            numbers.push_back(std::int32_t(n));
        std::sort(numbers.begin(), numbers.end());
        numbers.erase(std::unique(numbers.begin(), numbers.end()), numbers.end());
    }
    for (std::int32_t n : numbers)
        put(out, Run{n, n, 1});
}

// One stretch from lo to hi over which each set is one run or none.
void combine(std::vector<Run> &out, const std::optional<Run> &x, const std::optional<Run> &y,
             std::int64_t lo, std::int64_t hi, Op op)
{
    switch (op) {
    case Op::Unite:
        if (!x || !y) {
            if (x || y)
                put(out, x ? *x : *y);
        } else if (x->step == 1 || y->step == 1) {
            put(out, Run{std::int32_t(lo), std::int32_t(hi), 1});
        } else if (sameNumbers(*x, *y)) {
            put(out, *x);
        } else if (x->step == 2 && y->step == 2) {
            // The odd and the even numbers: all of them.
            put(out, Run{qMin(x->first, y->first), qMax(x->last, y->last), 1});
        } else {
            oneByOne(out, *x, y, op);
        }
        return;
    case Op::Intersect:
        if (!x || !y)
            return;
        if (x->step == 1 || y->step == 1) {
            put(out, x->step == 1 ? *y : *x);
        } else if (x->step == y->step) {
            if (sameNumbers(*x, *y))
                put(out, *x);
        } else {
            commonNumbers(out, *x, *y);
        }
        return;
    case Op::Subtract:
        if (!x)
            return;
        if (!y) {
            put(out, *x);
        } else if (y->step == 1) {
            // Every number of the stretch goes.
        } else if (x->step == y->step) {
            if (!sameNumbers(*x, *y))
                put(out, *x);
        } else if (x->step == 1 && y->step == 2) {
            // Every other number: the other half.
            const std::int64_t a = y->first == lo ? lo + 1 : lo;
            const std::int64_t b = y->last == hi ? hi - 1 : hi;
            if (a <= b)
                put(out, Run{std::int32_t(a), std::int32_t(b), a == b ? 1 : 2});
        } else if (x->step == 1) {
            // The stretches between the numbers of y.
            std::int64_t from = lo;
            for (std::int64_t n = y->first; n <= y->last; n += y->step) {
                if (from < n)
                    put(out, Run{std::int32_t(from), std::int32_t(n - 1), 1});
                from = n + 1;
            }
            if (from <= hi)
                put(out, Run{std::int32_t(from), std::int32_t(hi), 1});
        } else {
            oneByOne(out, *x, y, op);
        }
        return;
    }
}

core::FrameSet apply(const core::FrameSet &a, const core::FrameSet &b, Op op)
{
    const std::vector<Run> &ra = a.runs();
    const std::vector<Run> &rb = b.runs();
    // Where a run of either set begins or ends: between two of these, each set is one run or
    // none, and that run spans the whole stretch.
    std::vector<std::int64_t> edges;
    edges.reserve(2 * (ra.size() + rb.size()));
    for (const std::vector<Run> *runs : {&ra, &rb}) {
        for (const Run &r : *runs) {
            edges.push_back(r.first);
            edges.push_back(std::int64_t(r.last) + 1);
        }
    }
    std::sort(edges.begin(), edges.end());
    edges.erase(std::unique(edges.begin(), edges.end()), edges.end());
    std::vector<Run> out;
    size_t ia = 0, ib = 0;
    for (size_t e = 0; e + 1 < edges.size(); ++e) {
        const std::int64_t lo = edges[e], hi = edges[e + 1] - 1;
        auto active = [&](const std::vector<Run> &runs, size_t &i) -> std::optional<Run> {
            while (i < runs.size() && runs[i].last < lo)
                ++i;
            if (i < runs.size() && runs[i].first <= lo)
                return within(runs[i], lo, hi);
            return std::nullopt;
        };
        const std::optional<Run> x = active(ra, ia);
        const std::optional<Run> y = active(rb, ib);
        combine(out, x, y, lo, hi, op);
    }
    return fromRuns(out);
}

void appendRun(QByteArray &text, std::int64_t first, std::int64_t last)
{
    if (!text.isEmpty())
        text += ',';
    text += QByteArray::number(first);
    if (last == first)
        return;
    text += last == first + 1 ? ',' : '-';
    text += QByteArray::number(last);
}

} // namespace

core::FrameSet fromRuns(const std::vector<Run> &runs)
{
    if (runs.empty())
        return {};
    QByteArray text;
    for (const Run &r : runs) {
        if (!text.isEmpty())
            text += ',';
        text += QByteArray::number(r.first);
        if (r.last != r.first) {
            text += '-' + QByteArray::number(r.last);
            if (r.step != 1)
                text += 'x' + QByteArray::number(r.step);
        }
    }
    return *core::FrameSet::parse(QString::fromLatin1(text));
}

core::FrameSet fromNumbers(std::vector<std::int32_t> numbers)
{
    std::sort(numbers.begin(), numbers.end());
    numbers.erase(std::unique(numbers.begin(), numbers.end()), numbers.end());
    std::vector<Run> runs;
    // Each stretch of one step, as long as it goes; two numbers alone are no stretch.
    for (size_t i = 0; i < numbers.size();) {
        size_t j = i + 1;
        if (j < numbers.size()) {
            const std::int64_t step = std::int64_t(numbers[j]) - numbers[i];
            while (j + 1 < numbers.size() && std::int64_t(numbers[j + 1]) - numbers[j] == step)
                ++j;
            if (step == 1 || j - i >= 2) {
                runs.push_back(Run{numbers[i], numbers[j], std::int32_t(step)});
                i = j + 1;
                continue;
            }
        }
        runs.push_back(Run{numbers[i], numbers[i], 1});
        ++i;
    }
    return fromRuns(runs);
}

bool contains(const core::FrameSet &set, std::int32_t n)
{
    const std::vector<Run> &runs = set.runs();
    auto it = std::upper_bound(runs.begin(), runs.end(), n,
                               [](std::int32_t v, const Run &r) { return v < r.first; });
    return it != runs.begin() && holds(*std::prev(it), n);
}

core::FrameSet unite(const core::FrameSet &a, const core::FrameSet &b)
{
    return apply(a, b, Op::Unite);
}

core::FrameSet difference(const core::FrameSet &a, const core::FrameSet &b)
{
    return apply(a, b, Op::Subtract);
}

core::FrameSet intersect(const core::FrameSet &a, const core::FrameSet &b)
{
    return apply(a, b, Op::Intersect);
}

bool sameFrames(const core::FrameSet &a, const core::FrameSet &b)
{
    return a.size() == b.size() && difference(a, b).isEmpty();
}

QByteArray text(const core::FrameSet &set)
{
    // Stretches of consecutive numbers, as the frame list writes them.
    QByteArray out;
    bool open = false;
    std::int64_t first = 0, last = 0;
    auto add = [&](std::int64_t lo, std::int64_t hi) {
        if (open && last + 1 == lo) {
            last = hi;
            return;
        }
        if (open)
            appendRun(out, first, last);
        first = lo;
        last = hi;
        open = true;
    };
    for (const Run &r : set.runs()) {
        if (r.step == 1) {
            add(r.first, r.last);
            continue;
        }
        for (std::int64_t n = r.first; n <= r.last; n += r.step)
            add(n, n);
    }
    if (open)
        appendRun(out, first, last);
    return out;
}

QByteArray runsText(const core::FrameSet &set)
{
    QByteArray out;
    for (const Run &r : set.runs()) {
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
