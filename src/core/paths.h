// SPDX-License-Identifier: MIT
#pragma once

// The engine's rules of paths and pattern texts (engine/paths.h) for Qt's strings: bytes of
// the code page, and the texts of messages.

#include "engine/paths.h"

#include <QByteArray>
#include <QByteArrayView>
#include <QString>
#include <string_view>

namespace core {

// The folder with one trailing separator: none is added when it already ends in one ("/").
inline QString withTrailingSeparator(const QString &folder)
{
    return folder.endsWith(u'/') ? folder : folder + u'/';
}

// engine::joinPath of bytes.
inline QByteArray joinPath(const QByteArray &folder, QByteArrayView name)
{
    QByteArray out;
    out.reserve(folder.size() + 1 + name.size());
    out += folder;
    if (engine::separatorAfter(std::string_view(folder.constData(), size_t(folder.size()))))
        out += '/';
    out += name;
    return out;
}

// The folder without the '/'s at its end ("/" stays), as bytes or as a text.
inline QByteArray withoutTrailingSlashes(const QByteArray &path)
{
    return path.left(qsizetype(engine::sizeWithoutTrailingSlashes(path)));
}
inline QString withoutTrailingSlashes(const QString &path)
{
    return path.left(qsizetype(engine::sizeWithoutTrailingSlashes(path)));
}

// engine::patternText of bytes, and of the texts that messages show.
inline QByteArray patternText(const QByteArray &prefix, int figure, const QByteArray &suffix)
{
    return prefix + QByteArray(engine::patternHashes(figure), '#') + suffix;
}
inline QString patternText(const QString &prefix, int figure, const QString &suffix)
{
    return prefix + QString(engine::patternHashes(figure), u'#') + suffix;
}

} // namespace core
