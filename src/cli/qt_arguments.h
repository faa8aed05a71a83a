// SPDX-License-Identifier: MIT
#pragma once

// The arguments as Qt's texts, for the callers that build them so (the Python module, tests):
// the command line itself takes them as bytes.

#include "cli/arguments.h"

#include <QByteArray>
#include <QByteArrayView>
#include <QString>
#include <QStringList>
#include <QStringView>
#include <string>
#include <vector>

namespace cli {

// File names are bytes, and an argument need not be text in the system's character set (a
// Latin-1 name from an old archive, Shift-JIS from a Windows share). An argument becomes text
// losslessly: each byte that is not part of a character of the character set stands as the
// lone surrogate U+DC00 + the byte, and comes back as that byte.
QString argumentText(QByteArrayView bytes);
// The bytes of such a text; fails as the code page does for text it cannot hold.
QByteArray argumentBytes(QStringView text);
// A message written in Qt text, as UTF-8: an escaped byte is shown as no character.
std::string messageOf(const QString &text);
// The bytes of each, as the parser reads them.
std::vector<std::string> argumentBytes(const QStringList &texts);

// tileNameOf of the pattern's text.
std::optional<engine::TileName> tileNameOf(const QString &pattern, int hashWidth = 1);

// Whether the character stands for a byte that was not a character.
inline bool isEscapedByte(QChar c)
{
    return c.unicode() >= 0xDC80 && c.unicode() <= 0xDCFF;
}

} // namespace cli
