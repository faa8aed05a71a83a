// SPDX-License-Identifier: MIT
#pragma once

#include <QString>

namespace mdlCommon {

// Where the program keeps Morvent.ini: beside the program, in the program's folder, unless the
// user cannot write that folder or it lies in /usr (an installed program); then in the user's
// configuration folder, $XDG_CONFIG_HOME/morvent/Morvent.ini ($HOME/.config when
// XDG_CONFIG_HOME is not set or not an absolute path). The file has the same format in both.
QString settingsFileFor(const QString &programFolder);

// Whether the settings file is the one in the user's configuration folder (an installed
// program's), not one beside the program.
bool isInConfigFolder(const QString &settingsFile);

// The user's configuration folder, as the XDG base directory rules give it.
QString configHome();

// Makes the folder of a settings file in the user's configuration folder when it is missing,
// and any of its missing parents, each 0700; false when one cannot be made. A folder beside the
// program is never made.
bool makeSettingsFolder(const QString &settingsFile);

} // namespace mdlCommon
