/*
 * Returns the fixed title and maker texts and builds the version text, where 1, 0 and 1 give
 * "Ver.1.0.1"; QStringLiteral needs the MORVENT_ macros to be string literals.
 */
#include "platform/app_info.h"

namespace platform {

QString appTitle()
{
    return QStringLiteral("モルベント");
}

QString versionText()
{
    return QStringLiteral("Ver.%1.%2.%3").arg(appMajor).arg(appMinor).arg(appRevision);
}

QString makerCopyright()
{
    return QStringLiteral(MORVENT_COPYRIGHT);
}

QString makerWeb()
{
    return QStringLiteral(MORVENT_WEB);
}

QString makerMail()
{
    return QStringLiteral(MORVENT_MAIL);
}

} // namespace platform
