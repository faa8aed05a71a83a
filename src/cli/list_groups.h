// SPDX-License-Identifier: MIT
#pragma once

#include "cli/tree_walk.h"

#include <string_view>
#include <vector>

namespace cli {

// Groups names or paths, one each between separators (a line end, or NUL), into the series of
// each folder by the rule discovery reads a folder with, without asking the disk: a path's
// folder is what stands before its last '/' ("." for a bare name). The folders come in the
// order of their first name; empty entries are skipped, a '\r' before a line end dropped.
std::vector<FolderAnswer> groupList(std::string_view list, char separator, bool singles);

} // namespace cli
