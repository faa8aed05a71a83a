// SPDX-License-Identifier: MIT
#pragma once

#include "cli/command_line.h"

#include <string>
#include <string_view>
#include <vector>

namespace cli {

// The columns a UTF-8 text takes on a terminal: a wide character (CJK, full-width forms) takes
// two.
int displayWidth(std::string_view text);

// The help of the command, laid out by display width, so that full-width texts line up and wrap
// within a terminal's 80 columns as ASCII ones do. The description's paragraphs stand apart by an
// empty line ("\n\n"); a line of it that starts with a blank (an example) is never wrapped.
// UTF-8 throughout.
std::string helpText(std::string_view program, std::string_view description,
                     const std::vector<CommandLineOption> &options, std::string_view argument,
                     std::string_view argumentHelp, std::string_view argumentSyntax);

} // namespace cli
