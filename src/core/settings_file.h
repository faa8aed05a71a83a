// SPDX-License-Identifier: MIT
#pragma once

#include "core/profile_file.h"
#include "engine/failure.h"

#include <QString>

namespace core {

// A value of a settings file that cannot be read as text: its bytes are not valid in the code
// page, or the code page cannot hold the file's name, the section's or the key's. It is the
// runtime's InvalidArgument, with its standard description; file(), section() and key() say
// which value it was, for a caller that names it.
class SettingFailure : public engine::Failure
{
  public:
    SettingFailure(QString file, QString section, QString key);
    const QString &file() const { return m_file; }
    const QString &section() const { return m_section; }
    const QString &key() const { return m_key; }

  private:
    QString m_file;
    QString m_section;
    QString m_key;
};

// A value of a settings file as the program reads it: the whole value in the code page, spaces
// at both ends removed unless it stands in quotes; empty when the file, the section or the key
// does not exist. Fails with SettingFailure when the code page cannot hold a name or the value.
QString readSettingValue(const QString &file, const QString &section, const QString &key,
                         ProfileOwner owner = ProfileOwner::Own);

} // namespace core
