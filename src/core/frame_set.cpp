// SPDX-License-Identifier: MIT
#include "core/frame_set.h"

#include <QByteArray>
#include <QStringList>
#include <algorithm>
#include <string_view>

namespace core {

std::optional<FrameSet> parseFrameSet(QStringView text, QString *badPart)
{
    const QByteArray utf8 = text.toUtf8();
    std::string_view bad;
    std::optional<FrameSet> set =
        FrameSet::parse(std::string_view(utf8.constData(), size_t(utf8.size())), &bad);
    if (!set && badPart) {
        // The part of the text itself, whatever UTF-8 could not hold of it: the commas count.
        const auto index = std::count(utf8.constData(), bad.data(), ',');
        *badPart = text.toString().split(u',').at(qsizetype(index));
    }
    return set;
}

} // namespace core
