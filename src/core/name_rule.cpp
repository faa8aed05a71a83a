// SPDX-License-Identifier: MIT
#include "core/name_rule.h"

#include "core/conversions.h"
#include "core/failure.h"

QString zeroPattern(std::int16_t n)
{
    QString pattern;
    if (n > 0)
        pattern.reserve(n);
    for (int counter = 1; counter <= n; ++counter) {
        pattern += u'0';
        if (counter == 32767)
            core::raiseFailure(core::Overflow);
    }
    return pattern;
}

QString buildName(const QString &prefix, std::int32_t number, const QString &pattern,
                  const QString &suffix)
{
    QString name;
    name.reserve(prefix.size() + qMax<qsizetype>(pattern.size(), 11) + 1 + suffix.size());
    name += prefix;
    core::appendNumber(name, number, pattern.size());
    name += suffix;
    return name;
}

namespace core {

bool patternOfName(const QString &name, QString &prefix, int &digits, QString &suffix)
{
    const qsizetype dot = name.lastIndexOf(u'.');
    qsizetype end = dot > 0 ? dot : name.size();
    auto isDigit = [&](qsizetype i) { return name[i] >= u'0' && name[i] <= u'9'; };
    while (end > 0 && !isDigit(end - 1))
        --end;
    if (end == 0)
        return false;
    qsizetype begin = end;
    while (begin > 0 && isDigit(begin - 1))
        --begin;
    prefix = name.left(begin);
    digits = int(end - begin);
    suffix = name.mid(end);
    return true;
}

} // namespace core
