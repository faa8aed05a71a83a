// SPDX-License-Identifier: MIT
#include "core/frame_set.h"

#include <QStringList>
#include <algorithm>
#include <limits>

namespace core {
namespace {

// A whole 32-bit number with an optional leading '-': the rest of the text must be digits.
bool numberAt(QStringView text, qsizetype &i, std::int32_t &out)
{
    const qsizetype begin = i;
    const bool negative = i < text.size() && text[i] == u'-';
    if (negative)
        ++i;
    std::int64_t value = 0;
    const qsizetype digitsAt = i;
    while (i < text.size() && text[i] >= u'0' && text[i] <= u'9') {
        value = value * 10 + (text[i].unicode() - u'0');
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

qint64 countOf(const FrameSet::Run &r)
{
    return (qint64(r.last) - r.first) / r.step + 1;
}

} // namespace

FrameSet FrameSet::range(std::int32_t first, std::int32_t last)
{
    FrameSet set;
    if (first <= last) {
        set.m_runs.push_back(Run{first, last, 1});
        set.m_size = qint64(last) - first + 1;
    }
    return set;
}

std::optional<FrameSet> FrameSet::parse(QStringView text, QString *badPart)
{
    FrameSet set;
    const QStringList parts = text.toString().split(u',');
    for (const QString &part : parts) {
        const QStringView p = QStringView(part).trimmed();
        qsizetype i = 0;
        std::int32_t a = 0, b = 0, step = 1;
        bool ok = numberAt(p, i, a);
        b = a;
        if (ok && i < p.size()) {
            ok = p[i] == u'-' && numberAt(p, ++i, b);
            if (ok && i < p.size()) {
                ok = p[i] == u'x' && numberAt(p, ++i, step) && step > 0;
            }
            ok = ok && i == p.size();
        }
        if (!ok) {
            if (badPart)
                *badPart = part;
            return std::nullopt;
        }
        Run run{qMin(a, b), qMax(a, b), step};
        // Counted down from the first number written: the frames are a, a - step, ... down to b.
        if (a > b)
            run.first = std::int32_t(qint64(a) - (qint64(a) - b) / step * step);
        else
            run.last = std::int32_t(qint64(a) + (qint64(b) - a) / step * step);
        if (run.first == run.last)
            run.step = 1;
        set.m_runs.push_back(run);
    }
    set.normalize();
    return set;
}

void FrameSet::normalize()
{
    std::sort(m_runs.begin(), m_runs.end(), [](const Run &x, const Run &y) {
        return x.first < y.first || (x.first == y.first && x.last < y.last);
    });
    std::vector<Run> out;
    for (size_t i = 0; i < m_runs.size();) {
        // A group of runs whose spans overlap.
        size_t j = i + 1;
        std::int32_t groupLast = m_runs[i].last;
        bool allSteps1 = m_runs[i].step == 1;
        while (j < m_runs.size() && m_runs[j].first <= groupLast) {
            groupLast = qMax(groupLast, m_runs[j].last);
            allSteps1 = allSteps1 && m_runs[j].step == 1;
            ++j;
        }
        if (j == i + 1) {
            out.push_back(m_runs[i]);
        } else if (allSteps1) {
            out.push_back(Run{m_runs[i].first, groupLast, 1});
        } else {
            // Runs with steps that interleave: their numbers one by one.
            std::vector<std::int32_t> numbers;
            for (size_t k = i; k < j; ++k) {
                const Run &r = m_runs[k];
                for (qint64 n = r.first; n <= r.last; n += r.step)
                    numbers.push_back(std::int32_t(n));
            }
            std::sort(numbers.begin(), numbers.end());
            numbers.erase(std::unique(numbers.begin(), numbers.end()), numbers.end());
            for (std::int32_t n : numbers) {
                if (!out.empty() && out.back().step == 1 && qint64(out.back().last) + 1 == n &&
                    out.back().last >= m_runs[i].first)
                    out.back().last = n;
                else
                    out.push_back(Run{n, n, 1});
            }
        }
        i = j;
    }
    // Neighbouring runs of single steps that touch become one.
    std::vector<Run> joined;
    for (const Run &r : out) {
        if (!joined.empty() && joined.back().step == 1 && r.step == 1 &&
            qint64(joined.back().last) + 1 >= r.first)
            joined.back().last = qMax(joined.back().last, r.last);
        else
            joined.push_back(r);
    }
    m_runs = std::move(joined);
    m_size = 0;
    for (const Run &r : m_runs)
        m_size += countOf(r);
}

} // namespace core
