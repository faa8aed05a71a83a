// SPDX-License-Identifier: MIT
#include "core/series_finder.h"

#include "core/failure.h"
#include "core/file_presence.h"
#include "core/folder.h"

#include <QHashFunctions>
#include <algorithm>
#include <cerrno>
#include <cstring>
#include <dirent.h>
#include <fcntl.h>
#include <limits>
#include <sys/stat.h>
#include <unistd.h>

namespace core {

QByteArray FoundSeries::pattern() const
{
    return prefix + QByteArray(qMax(figure, 1), '#') + suffix;
}

FrameSet FoundSeries::frames() const
{
    return FrameSet::fromNumbers(numbers);
}

FrameSet FoundSeries::missingIn(const FrameSet &range) const
{
    return (range.isEmpty() ? FrameSet::range(first(), last()) : range).difference(frames());
}

namespace {

bool unfinished(QByteArrayView name)
{
    return name.endsWith('~') || name.endsWith(".tmp") || name.endsWith(".temp") ||
           name.endsWith(".part") || name.endsWith(".partial");
}

size_t keyHash(QByteArrayView prefix, QByteArrayView suffix)
{
    return qHash(prefix, 0) * 31 + qHash(suffix, 1);
}

} // namespace

SeriesFinder::Group &SeriesFinder::groupOf(QByteArrayView prefix, QByteArrayView suffix)
{
    // Names of one series mostly come together: the group of the name before is tried first.
    if (m_last != size_t(-1)) {
        Group &g = m_groups[m_last];
        if (g.prefix == prefix && g.suffix == suffix)
            return g;
    }
    if (m_buckets.size() < m_groups.size() * 2 + 16) {
        m_buckets.assign(m_buckets.size() * 2 + 64, size_t(-1));
        for (size_t i = 0; i < m_groups.size(); ++i) {
            size_t b = keyHash(m_groups[i].prefix, m_groups[i].suffix) % m_buckets.size();
            while (m_buckets[b] != size_t(-1))
                b = (b + 1) % m_buckets.size();
            m_buckets[b] = i;
        }
    }
    size_t b = keyHash(prefix, suffix) % m_buckets.size();
    while (m_buckets[b] != size_t(-1)) {
        Group &g = m_groups[m_buckets[b]];
        if (g.prefix == prefix && g.suffix == suffix) {
            m_last = m_buckets[b];
            return g;
        }
        b = (b + 1) % m_buckets.size();
    }
    m_buckets[b] = m_groups.size();
    m_last = m_groups.size();
    m_groups.push_back(Group{prefix.toByteArray(), suffix.toByteArray(), {}, {}});
    return m_groups.back();
}

void SeriesFinder::add(QByteArrayView name)
{
    NameNumber n;
    if (unfinished(name) || !numberOfName(name, n)) {
        if (m_keepSingles)
            m_singles.push_back(name.toByteArray());
        return;
    }
    Group &g = groupOf(name.first(n.prefixSize), name.sliced(n.digitsAt + n.digits));
    if (g.entries.empty() && m_keepSingles)
        g.firstName = name.toByteArray();
    g.entries.push_back(Entry{n.value, std::uint8_t(n.digits), n.padded});
}

std::vector<FoundSeries> SeriesFinder::take()
{
    std::vector<FoundSeries> found;
    for (Group &g : m_groups) {
        // The widths the names are padded to; a name not padded belongs to the widest of them
        // that it fills (f_10000 beside f_0001). Names narrower than every padding (f_1 beside
        // f_0001) are a series of their own, written without padding.
        std::vector<int> widths;
        int narrowest = 10;
        for (const Entry &e : g.entries) {
            if (e.padded)
                widths.push_back(e.digits);
        }
        std::sort(widths.begin(), widths.end());
        widths.erase(std::unique(widths.begin(), widths.end()), widths.end());
        const int least = widths.empty() ? 11 : widths.front();
        for (const Entry &e : g.entries) {
            if (!e.padded && e.digits < least)
                narrowest = qMin(narrowest, int(e.digits));
        }
        const bool unpadded = narrowest < 10 || widths.empty();
        // The series of unpadded names, when there is one, comes last.
        std::vector<FoundSeries> series(widths.size() + (unpadded ? 1 : 0));
        for (size_t i = 0; i < series.size(); ++i) {
            series[i].prefix = g.prefix;
            series[i].suffix = g.suffix;
            series[i].figure = i < widths.size() ? widths[i] : qMin(narrowest, 10);
            series[i].mixedPadding = series.size() > 1;
        }
        for (const Entry &e : g.entries) {
            size_t at = widths.size();
            if (e.padded) {
                at = size_t(std::lower_bound(widths.begin(), widths.end(), int(e.digits)) -
                            widths.begin());
            } else if (e.digits >= least) {
                const auto fits = std::upper_bound(widths.begin(), widths.end(), int(e.digits));
                at = size_t(fits - widths.begin() - 1);
            }
            series[at].numbers.push_back(e.value);
        }
        for (FoundSeries &s : series) {
            std::sort(s.numbers.begin(), s.numbers.end());
            s.numbers.erase(std::unique(s.numbers.begin(), s.numbers.end()), s.numbers.end());
            if (s.numbers.size() >= 2) {
                found.push_back(std::move(s));
            } else if (m_keepSingles && !s.numbers.empty()) {
                QByteArray digits;
                QByteArray number = QByteArray::number(qAbs(qint64(s.numbers.front())));
                if (number.size() < s.figure)
                    digits = QByteArray(s.figure - number.size(), '0');
                m_singles.push_back(s.prefix + (s.numbers.front() < 0 ? "-" : "") + digits +
                                    number + s.suffix);
            }
        }
        g.entries = {};
    }
    std::sort(found.begin(), found.end(), [](const FoundSeries &a, const FoundSeries &b) {
        if (a.numbers.size() != b.numbers.size())
            return a.numbers.size() > b.numbers.size();
        return a.pattern() < b.pattern();
    });
    std::sort(m_singles.begin(), m_singles.end());
    m_groups.clear();
    m_buckets.clear();
    m_last = size_t(-1);
    return found;
}

std::vector<FoundSeries> findSeries(const QByteArray &folder, qint64 minSize,
                                    std::vector<QByteArray> *singles, QDeadlineTimer deadline,
                                    bool *complete, std::vector<QByteArray> *subfolders)
{
    if (complete)
        *complete = true;
    const UniqueFd fd(openFolder(folder));
    if (!fd.isValid())
        raiseQueryFailure(errno);
    SeriesFinder finder;
    finder.keepSingles(singles != nullptr);
    const int err = readEntries(
        fd.get(),
        [&](const char *name, unsigned char type) {
            if (name[0] == '.')
                return true;
            if (subfolders && type == DT_UNKNOWN) {
                // The file system does not say: look without following a link.
                struct stat st;
                if (::fstatat(fd.get(), name, &st, AT_SYMLINK_NOFOLLOW) == 0)
                    type = S_ISDIR(st.st_mode)   ? (unsigned char)DT_DIR
                           : S_ISLNK(st.st_mode) ? (unsigned char)DT_LNK
                                                 : type;
            }
            if (type == DT_DIR && subfolders) {
                subfolders->emplace_back(name);
                return true;
            }
            if (entryCounts(fd.get(), name, type, minSize))
                finder.add(QByteArrayView(name, qsizetype(std::strlen(name))));
            return true;
        },
        [&] {
            if (!deadline.hasExpired())
                return true;
            if (complete)
                *complete = false;
            return false;
        });
    if (err != 0)
        raiseQueryFailure(err);
    std::vector<FoundSeries> found = finder.take();
    if (singles)
        *singles = finder.singles();
    return found;
}

} // namespace core
