// SPDX-License-Identifier: MIT
#pragma once

#include <QByteArray>
#include <QByteArrayView>
#include <QString>
#include <QStringList>
#include <QStringView>
#include <optional>
#include <string>
#include <vector>

#include "engine/tile_name.h"

class QCommandLineParser;

namespace cli {

// The program's messages as Qt text, for the code that still writes them so: cli::tr's.
struct MorventScan
{
    static QString tr(const char *source, const char *disambiguation = nullptr, int n = -1);
};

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

// FRONT, FIGURE and REAR of a --pattern, as compositing tools write it: the last padding token
// ("####", "@@@@", "%04d", "%d", "$F4", "$F") stands for the digits. Each "#" is hashWidth
// digits: 1 here, 4 as fileseq and Katana read it. Throws UsageError.
struct PatternParts
{
    QString front;
    int figure = 1;
    QString rear;
    // The digits were one "#" read as one digit.
    bool loneHash = false;
};
PatternParts patternParts(const QString &pattern, int hashWidth = 1);

// The names of a --pattern that holds a texture's tile: <UDIM>, %(UDIM)d or $UDIM (its UDIM
// number), <UVTILE> or %(UVTILE)d (u1_v1, as Mari and Houdini write it), <U> and <V> or %(U)d
// and %(V)d (u and v from 1, as Mudbox writes _u1_v1) or <u> and <v> (from 0, as ZBrush
// writes _u0_v0); a padding token,
// when there is one, stands for a frame. Nothing when the pattern holds no tile token. Throws
// UsageError.
std::optional<engine::TileName> tileNameOf(const QString &pattern, int hashWidth = 1);

// What went wrong when parser could not read arguments: Qt's own text, except that the unknown
// options are named as they were typed (--bogus, -x) where the program's catalogue says so.
QString parseErrorText(const QCommandLineParser &parser, const QStringList &arguments);

// Whether the character stands for a byte that was not a character.
inline bool isEscapedByte(QChar c)
{
    return c.unicode() >= 0xDC80 && c.unicode() <= 0xDCFF;
}

} // namespace cli
