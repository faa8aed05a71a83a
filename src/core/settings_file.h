#pragma once

#include <QString>

namespace core {

// A value of a settings file as the program reads it: through a 255-byte buffer in the code
// page, spaces at both ends removed; empty when the file, the section or the key does not
// exist. Fails with InvalidArgument when the code page cannot hold a name or the value.
QString readSettingValue(const QString &file, const QString &section, const QString &key);

} // namespace core
