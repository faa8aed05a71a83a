// SPDX-License-Identifier: MIT
#include "core/name_rule.h"

#include "core/conversions.h"
#include "core/failure.h"
#include "core/frame_number.h"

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
    NameNumber n;
    if (!numberOfName(QStringView(name), n))
        return false;
    prefix = name.left(n.prefixSize);
    digits = int(n.digits);
    suffix = name.mid(n.suffixAt());
    return true;
}

} // namespace core
