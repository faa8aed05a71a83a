#pragma once

#include <QStringView>

namespace core {

// Whether a normal file matches the path. The path is split at its last separator; the folder
// part is taken literally. A name without '*' or '?' is one stat call; with them the folder is
// read once and each entry matched ('*' any run of characters, '?' one character). Only regular
// files, or links to them, whose names do not start with '.' count. A folder or name that does
// not exist finds nothing; any other failure of the query is BadFileName or PathAccessError.
bool presenceTest(QStringView path);

// Whether the folder exists: a folder, or a link to one. The empty text is the working folder.
// A folder that cannot be looked at (a parent not searchable) counts as existing, so that the
// query that follows reports why; a text the code page cannot hold does not exist.
bool folderExists(QStringView folder);

// Wildcard match of one name: '*' any run of characters, '?' exactly one character (a
// surrogate pair is one character); everything else literal, compared exactly.
bool wildcardMatch(QStringView pattern, QStringView name);

} // namespace core
