// SPDX-License-Identifier: MIT
#include "engine/frame_set.h"

#include "engine/frame_list.h"

#include <algorithm>
#include <cstdlib>
#include <limits>
#include <utility>

namespace engine {
namespace {

// The length of the white space character (of Unicode's White_Space, as UTF-8) that begins at
// text[i]; 0 for anything else.
std::size_t spaceAt(std::string_view text, std::size_t i)
{
    const auto byte = [&](std::size_t k) {
        return i + k < text.size() ? static_cast<unsigned char>(text[i + k]) : 0U;
    };
    const unsigned c = byte(0);
    if (c == ' ' || (c >= 0x09 && c <= 0x0d))
        return 1;
    if (c == 0xc2 && (byte(1) == 0x85 || byte(1) == 0xa0))
        return 2; // U+0085, U+00A0
    if (c == 0xe1 && byte(1) == 0x9a && byte(2) == 0x80)
        return 3; // U+1680
    if (c == 0xe2 && byte(1) == 0x80 &&
        ((byte(2) >= 0x80 && byte(2) <= 0x8a) || byte(2) == 0xa8 || byte(2) == 0xa9 ||
         byte(2) == 0xaf))
        return 3; // U+2000 to U+200A, U+2028, U+2029, U+202F
    if (c == 0xe2 && byte(1) == 0x81 && byte(2) == 0x9f)
        return 3; // U+205F
    if (c == 0xe3 && byte(1) == 0x80 && byte(2) == 0x80)
        return 3; // U+3000
    return 0;
}

// The length of the white space character that ends at text[end - 1]; 0 for anything else.
std::size_t spaceBefore(std::string_view text, std::size_t end)
{
    for (std::size_t length = 1; length <= 3 && length <= end; ++length) {
        if (spaceAt(text, end - length) == length)
            return length;
    }
    return 0;
}

std::string_view trimmed(std::string_view text)
{
    while (const std::size_t n = spaceAt(text, 0))
        text.remove_prefix(n);
    while (const std::size_t n = spaceBefore(text, text.size()))
        text.remove_suffix(n);
    return text;
}

// A whole 32-bit number with an optional leading '-': the rest of the text must be digits.
bool numberAt(std::string_view text, std::size_t &i, std::int32_t &out)
{
    const std::size_t begin = i;
    const bool negative = i < text.size() && text[i] == '-';
    if (negative)
        ++i;
    std::int64_t value = 0;
    const std::size_t digitsAt = i;
    while (i < text.size() && text[i] >= '0' && text[i] <= '9') {
        value = value * 10 + (text[i] - '0');
        if (value > (std::int64_t(1) << 31)) {
            i = begin;
            return false;
        }
        ++i;
    }
    if (i == digitsAt) {
        i = begin;
        return false;
    }
    if (negative)
        value = -value;
    if (value > std::numeric_limits<std::int32_t>::max()) {
        i = begin;
        return false;
    }
    out = std::int32_t(value);
    return true;
}

std::int64_t countOf(const FrameSet::Run &r)
{
    return (std::int64_t(r.last) - r.first) / r.step + 1;
}

} // namespace

FrameSet FrameSet::range(std::int32_t first, std::int32_t last)
{
    FrameSet set;
    if (first <= last) {
        set.m_runs.push_back(Run{first, last, 1});
        set.m_size = std::int64_t(last) - first + 1;
    }
    return set;
}

FrameSet FrameSet::ofPart(const Part &part)
{
    const std::int32_t a = part.from, b = part.to;
    const std::int64_t step = part.kind == 0 ? 1 : std::abs(std::int64_t(part.step));
    if (part.kind == ':')
        return range(std::min(a, b), std::max(a, b));
    Run run{std::min(a, b), std::max(a, b), std::int32_t(step)};
    // Counted from the first number written: a, a - step, ... down to b, or up.
    if (a > b)
        run.first = std::int32_t(std::int64_t(a) - (std::int64_t(a) - b) / step * step);
    else
        run.last = std::int32_t(std::int64_t(a) + (std::int64_t(b) - a) / step * step);
    FrameSet onStep = fromRuns({run});
    if (part.kind == 'y')
        return range(std::min(a, b), std::max(a, b)).difference(onStep);
    return onStep;
}

std::optional<FrameSet> FrameSet::parse(std::string_view text, std::string_view *badPart)
{
    FrameSet set;
    for (std::size_t from = 0;;) {
        std::size_t comma = text.find(',', from);
        if (comma == std::string_view::npos)
            comma = text.size();
        const std::string_view part = text.substr(from, comma - from);
        const std::string_view p = trimmed(part);
        std::size_t i = 0;
        // Blanks may stand between the numbers and the signs, as gofileseq takes " 1 - 10x2 ".
        auto blanks = [&] {
            while (const std::size_t n = spaceAt(p, i))
                i += n;
        };
        Part written{0, 0, 1, 0};
        bool ok = numberAt(p, i, written.from);
        written.to = written.from;
        blanks();
        if (ok && i < p.size()) {
            ok = p[i] == '-';
            ++i;
            blanks();
            ok = ok && numberAt(p, i, written.to);
            blanks();
            if (ok && i < p.size()) {
                const char kind = p[i];
                ++i;
                blanks();
                ok = (kind == 'x' || kind == 'y' || kind == ':') && numberAt(p, i, written.step) &&
                     written.step != 0 &&
                     written.step != std::numeric_limits<std::int32_t>::min() &&
                     // A negative step only where the range counts down, as the peers take it.
                     (written.step > 0 || written.from >= written.to);
                written.kind = kind;
            }
            ok = ok && i == p.size();
        }
        if (!ok) {
            if (badPart)
                *badPart = part;
            return std::nullopt;
        }
        for (const Run &r : ofPart(written).m_runs)
            set.m_runs.push_back(r);
        set.m_written.push_back(written);
        if (comma == text.size())
            break;
        from = comma + 1;
    }
    set.normalize();
    return set;
}

void FrameSet::append(Run run)
{
    if (run.first == run.last)
        run.step = 1;
    m_size += countOf(run);
    if (!m_runs.empty()) {
        // The numbers go on at the same step: one run. Two single numbers make a run only when
        // they are neighbours, so that lone frames stay lone frames.
        Run &last = m_runs.back();
        const std::int64_t gap = std::int64_t(run.first) - last.last;
        const bool lastSingle = last.first == last.last;
        const bool runSingle = run.first == run.last;
        const std::int64_t lastStep = lastSingle ? gap : last.step;
        const std::int64_t runStep = runSingle ? gap : run.step;
        if (lastStep == gap && runStep == gap && (gap == 1 || !(lastSingle && runSingle))) {
            last.last = run.last;
            last.step = std::int32_t(gap);
            return;
        }
    }
    m_runs.push_back(run);
}

FrameSet FrameSet::fromRuns(const std::vector<Run> &runs)
{
    FrameSet set;
    for (const Run &r : runs)
        set.append(r);
    return set;
}

FrameSet FrameSet::fromNumbers(std::vector<std::int32_t> numbers)
{
    if (!std::is_sorted(numbers.begin(), numbers.end()))
        std::sort(numbers.begin(), numbers.end());
    numbers.erase(std::unique(numbers.begin(), numbers.end()), numbers.end());
    return fromSortedNumbers(numbers.data(), numbers.size());
}

FrameSet FrameSet::fromSortedNumbers(const std::int32_t *numbers, size_t count)
{
    FrameSet set;
    for (size_t i = 0; i < count;) {
        // Three or more numbers at one step are a run of that step.
        if (i + 2 < count) {
            const std::int64_t step = std::int64_t(numbers[i + 1]) - numbers[i];
            if (step <= std::numeric_limits<std::int32_t>::max() &&
                std::int64_t(numbers[i + 2]) - numbers[i + 1] == step) {
                size_t j = i + 2;
                while (j + 1 < count && std::int64_t(numbers[j + 1]) - numbers[j] == step)
                    ++j;
                set.append(Run{numbers[i], numbers[j], std::int32_t(step)});
                i = j + 1;
                continue;
            }
        }
        set.append(Run{numbers[i], numbers[i], 1});
        ++i;
    }
    return set;
}

bool FrameSet::contains(std::int32_t n) const
{
    const auto after = std::upper_bound(m_runs.begin(), m_runs.end(), n,
                                        [](std::int32_t v, const Run &r) { return v < r.first; });
    if (after == m_runs.begin())
        return false;
    const Run &r = *(after - 1);
    return n <= r.last && (std::int64_t(n) - r.first) % r.step == 0;
}

namespace {

// Whether n is a number of the run.
bool onRun(const FrameSet::Run *r, std::int64_t n)
{
    return r && (n - r->first) % r->step == 0;
}

std::int64_t lcmOf(std::int64_t a, std::int64_t b)
{
    std::int64_t x = a, y = b;
    while (y != 0)
        x = std::exchange(y, x % y);
    return a / x * b;
}

} // namespace

template <typename Keep>
FrameSet FrameSet::combine(const std::vector<Run> &a, const std::vector<Run> &b, Keep keep)
{
    // The spans of one set never overlap, so at most one run of each is under any number: the
    // number line falls into pieces where the same runs (or none) lie, and within a piece the
    // numbers kept repeat with the steps' common multiple.
    std::vector<std::int64_t> bounds;
    bounds.reserve(2 * (a.size() + b.size()));
    for (const std::vector<Run> *runs : {&a, &b}) {
        for (const Run &r : *runs) {
            bounds.push_back(r.first);
            bounds.push_back(std::int64_t(r.last) + 1);
        }
    }
    std::sort(bounds.begin(), bounds.end());
    bounds.erase(std::unique(bounds.begin(), bounds.end()), bounds.end());
    FrameSet out;
    size_t ia = 0, ib = 0;
    for (size_t k = 0; k + 1 < bounds.size(); ++k) {
        const std::int64_t lo = bounds[k], hi = bounds[k + 1]; // [lo, hi)
        while (ia < a.size() && a[ia].last < lo)
            ++ia;
        while (ib < b.size() && b[ib].last < lo)
            ++ib;
        const Run *ra = ia < a.size() && a[ia].first <= lo ? &a[ia] : nullptr;
        const Run *rb = ib < b.size() && b[ib].first <= lo ? &b[ib] : nullptr;
        if (!ra && !rb)
            continue;
        auto kept = [&](std::int64_t n) { return keep(onRun(ra, n), onRun(rb, n)); };
        const std::int64_t period = lcmOf(ra ? ra->step : 1, rb ? rb->step : 1);
        if (period > (1 << 20)) {
            // Steps too far apart to repeat soon: the numbers of the runs one by one.
            auto firstOn = [&](const Run *r) {
                if (!r)
                    return hi;
                const std::int64_t n = r->first + (lo - r->first + r->step - 1) / r->step * r->step;
                return n < hi ? n : hi;
            };
            std::int64_t na = firstOn(ra), nb = firstOn(rb);
            while (na < hi || nb < hi) {
                const std::int64_t n = std::min(na, nb);
                if (kept(n))
                    out.append(Run{std::int32_t(n), std::int32_t(n), 1});
                if (na == n)
                    na = na + ra->step < hi ? na + ra->step : hi;
                if (nb == n)
                    nb = nb + rb->step < hi ? nb + rb->step : hi;
            }
            continue;
        }
        std::vector<std::int64_t> offsets;
        for (std::int64_t d = 0; d < std::min(period, hi - lo); ++d) {
            if (kept(lo + d))
                offsets.push_back(d);
        }
        if (offsets.empty())
            continue;
        const std::int64_t step = offsets.size() > 1 ? offsets[1] - offsets[0] : period;
        bool oneStep = true;
        for (size_t i = 1; i < offsets.size() && oneStep; ++i)
            oneStep = offsets[i] - offsets[i - 1] == step;
        // Within one period the kept numbers form one class of a step that divides it.
        oneStep = oneStep && period % step == 0 && std::int64_t(offsets.size()) == period / step;
        if (hi - lo <= period || oneStep) {
            if (hi - lo > period || (offsets.size() > 1 && oneStep)) {
                const std::int64_t first = lo + offsets[0];
                const std::int64_t last = first + (hi - 1 - first) / step * step;
                out.append(Run{std::int32_t(first), std::int32_t(last), std::int32_t(step)});
            } else {
                for (std::int64_t d : offsets)
                    out.append(Run{std::int32_t(lo + d), std::int32_t(lo + d), 1});
            }
            continue;
        }
        // A pattern of several classes: each period in turn.
        for (std::int64_t base = lo; base < hi; base += period) {
            for (std::int64_t d : offsets) {
                if (base + d < hi)
                    out.append(Run{std::int32_t(base + d), std::int32_t(base + d), 1});
            }
        }
    }
    return out;
}

FrameSet FrameSet::unite(const FrameSet &other) const
{
    return combine(m_runs, other.m_runs, [](bool x, bool y) { return x || y; });
}

FrameSet FrameSet::difference(const FrameSet &other) const
{
    return combine(m_runs, other.m_runs, [](bool x, bool y) { return x && !y; });
}

FrameSet FrameSet::intersect(const FrameSet &other) const
{
    return combine(m_runs, other.m_runs, [](bool x, bool y) { return x && y; });
}

bool FrameSet::operator==(const FrameSet &other) const
{
    return m_size == other.m_size && difference(other).isEmpty();
}

std::string FrameSet::text() const
{
    std::string out;
    FrameList list(out);
    for (const Run &r : m_runs)
        list.addRun(r.first, r.last, r.step);
    list.finish();
    return out;
}

void FrameSet::normalize()
{
    std::sort(m_runs.begin(), m_runs.end(), [](const Run &x, const Run &y) {
        return x.first < y.first || (x.first == y.first && x.last < y.last);
    });
    std::vector<Run> runs = std::move(m_runs);
    m_runs = {};
    m_size = 0;
    for (size_t i = 0; i < runs.size();) {
        // A group of runs whose spans overlap, joined run by run; groups follow each other.
        size_t j = i + 1;
        std::int32_t groupLast = runs[i].last;
        while (j < runs.size() && runs[j].first <= groupLast) {
            groupLast = std::max(groupLast, runs[j].last);
            ++j;
        }
        FrameSet group = fromRuns({runs[i]});
        for (size_t k = i + 1; k < j; ++k)
            group = group.unite(fromRuns({runs[k]}));
        for (const Run &r : group.m_runs)
            append(r);
        i = j;
    }
}

} // namespace engine
