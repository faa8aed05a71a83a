// SPDX-License-Identifier: MIT
#pragma once

#include <QList>
#include <QString>
#include <utility>

namespace platform {
class TwipsObject;
}

namespace mdlCommon {

// Reads a value of the settings file into value (spaces at both ends removed; empty when the
// file, the section or the key does not exist). On failure value is left as it was.
bool fncGetIniString(const QString &file, const QString &section, const QString &key,
                     QString &value);

// Stores a value in the settings file. When it cannot be stored, the write-failure record is
// left pending (if nothing else is) and the result is false.
bool fncSetIniString(const QString &file, const QString &section, const QString &key,
                     const QString &value);

// Stores several values of one section in the settings file in one write: all of them, or none
// when one cannot be stored. Then the record is the one fncSetIniString leaves, and the result
// is false.
bool fncSetIniStrings(const QString &file, const QString &section,
                      const QList<std::pair<QString, QString>> &keysAndValues);

// Centres window in container: Top, then Left, each half the difference of the sizes, unrounded.
bool fncObjCentering(platform::TwipsObject &container, platform::TwipsObject &window);

} // namespace mdlCommon
