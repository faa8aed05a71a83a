// SPDX-License-Identifier: MIT
#pragma once

#include <QString>

namespace core {

// The folder with one trailing separator: none is added when it already ends in one ("/").
inline QString withTrailingSeparator(const QString &folder)
{
    return folder.endsWith(u'/') ? folder : folder + u'/';
}

} // namespace core
