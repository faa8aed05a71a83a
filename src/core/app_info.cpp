// SPDX-License-Identifier: MIT
#include "core/app_info.h"

namespace core {

// Gives the title and the version text; 1, 2 and 3 make "Ver.1.2.3".
QString appTitle()
{
    return QStringLiteral("モルベント");
}

QString versionText()
{
    return QStringLiteral("Ver.%1.%2.%3").arg(appMajor).arg(appMinor).arg(appRevision);
}

} // namespace core
