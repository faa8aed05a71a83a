#pragma once

#include <QString>

namespace platform {

// The folder with one trailing separator: none is added when it already ends in one ("/").
inline QString withTrailingSeparator(const QString &folder)
{
    return folder.endsWith(u'/') ? folder : folder + u'/';
}

} // namespace platform
