// SPDX-License-Identifier: MIT
#pragma once

// The presence test of one path, as the window asks it name by name: what the engine's
// strategies must all agree with.
#include "core/code_page.h"
#include "core/qt_bytes.h"
#include "engine/failure.h"
#include "engine/file_presence.h"

#include "core/scan_texts.h"

#include <QStringView>

namespace core {

// Whether a normal file matches the path. The path is split at its last separator; the folder
// part is taken literally. A name without '*' or '?' is one stat call; with them the folder is
// read once and each entry matched ('*' any run of characters, '?' one character). Only regular
// files, or links to them, whose names do not start with '.' count. A folder or name that does
// not exist finds nothing; any other failure of the query is BadFileName or PathAccessError.
// A file smaller than minSize bytes counts as missing.
inline bool presenceTest(QStringView path, qint64 minSize = 0)
{
    const qsizetype slash = path.lastIndexOf(u'/');
    const QStringView name = slash < 0 ? path : path.mid(slash + 1);
    if (name.isEmpty() || name.startsWith(u'.'))
        return false;
    if (path.contains(QChar(u'\0')))
        engine::raiseFailure(engine::BadFileName);

    const CodePage &page = CodePage::system();
    if (!hasWildcards(name))
        return engine::statPresent(page.encode(path).constData(), minSize);
    const QByteArray folder = page.encode(path.left(slash + 1));
    return engine::wildcardPresent(stdBytes(folder), stdView(page.encode(name)), minSize);
}

} // namespace core
