// SPDX-License-Identifier: MIT
// The lengths of time of --timeout, --settle and --interval.
#include "cli/watch.h"

#include <cmath>

namespace cli {

std::optional<qint64> parseDuration(QStringView text)
{
    const QStringView t = text.trimmed();
    if (t.isEmpty())
        return std::nullopt;
    double seconds = 0;
    qsizetype i = 0;
    int parts = 0;
    while (i < t.size()) {
        const qsizetype begin = i;
        while (i < t.size() && ((t[i] >= u'0' && t[i] <= u'9') || t[i] == u'.'))
            ++i;
        bool ok = false;
        const double value = t.sliced(begin, i - begin).toDouble(&ok);
        if (i == begin || !ok)
            return std::nullopt;
        double unit = 1;
        if (i == t.size()) {
            // A bare number is seconds, and only stands alone: "1h30" is no length of time.
            if (parts > 0)
                return std::nullopt;
        } else {
            switch (t[i].unicode()) {
            case u's':
                break;
            case u'm':
                unit = 60;
                break;
            case u'h':
                unit = 3600;
                break;
            case u'd':
                unit = 86400;
                break;
            default:
                return std::nullopt;
            }
            ++i;
        }
        seconds += value * unit;
        ++parts;
    }
    constexpr double kLongest = 1e12; // some 30,000 years, far inside 64 bits of milliseconds
    if (!(seconds <= kLongest))
        return std::nullopt;
    return qint64(std::llround(seconds * 1000));
}

} // namespace cli
