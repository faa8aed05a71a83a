#pragma once

#include <QStringView>

namespace core {

// Whether a normal file matches the path. The path is split at its last separator; the folder
// part is taken literally. A name without '*' or '?' is one stat call; with them the folder is
// read once and each entry matched ('*' any run of characters, '?' one character). Only regular
// files, or links to them, whose names do not start with '.' count. A folder or name that does
// not exist finds nothing; any other failure of the query is BadFileName or PathAccessError.
bool presenceTest(QStringView path);

// Wildcard match of one name: '*' any run of characters, '?' exactly one character (a
// surrogate pair is one character); everything else literal, compared exactly.
bool wildcardMatch(QStringView pattern, QStringView name);

} // namespace core
