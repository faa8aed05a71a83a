// SPDX-License-Identifier: MIT
#include "common/settings_place.h"

#include "core/paths.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QStringList>
#include <cerrno>
#include <sys/stat.h>
#include <unistd.h>

namespace mdlCommon {
namespace {

const QString kFileName = QStringLiteral("Morvent.ini");

bool isInUsr(const QString &folder)
{
    const QString clean = QDir::cleanPath(folder);
    return clean == u"/usr" || clean.startsWith(u"/usr/");
}

// A folder that is not there, or is no folder, keeps the program's place: a save then fails
// and says so, as it always has.
bool cannotWrite(const QString &folder)
{
    const QFileInfo info(folder);
    return info.isDir() && ::access(QFile::encodeName(folder).constData(), W_OK) != 0;
}

QString configFile()
{
    return configHome() + QStringLiteral("/morvent/") + kFileName;
}

} // namespace

QString configHome()
{
    const QString configured = qEnvironmentVariable("XDG_CONFIG_HOME");
    if (QDir::isAbsolutePath(configured))
        return QDir::cleanPath(configured);
    return QDir::cleanPath(QDir::homePath() + QStringLiteral("/.config"));
}

QString settingsFileFor(const QString &programFolder)
{
    // /usr belongs to the package manager: nothing is written there at run time, not even by
    // root, who may write it.
    if (isInUsr(programFolder) || cannotWrite(programFolder))
        return configFile();
    return core::withTrailingSeparator(programFolder) + kFileName;
}

bool isInConfigFolder(const QString &settingsFile)
{
    return settingsFile == configFile();
}

bool makeSettingsFolder(const QString &settingsFile)
{
    if (settingsFile != configFile())
        return true;
    QStringList missing;
    for (QString folder = QFileInfo(settingsFile).path(); !QFileInfo::exists(folder);
         folder = QFileInfo(folder).path())
        missing.prepend(folder);
    for (const QString &folder : std::as_const(missing)) {
        if (::mkdir(QFile::encodeName(folder).constData(), 0700) != 0 && errno != EEXIST)
            return false;
    }
    return QFileInfo(QFileInfo(settingsFile).path()).isDir();
}

} // namespace mdlCommon
