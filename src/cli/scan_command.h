// SPDX-License-Identifier: MIT
#pragma once

#include <functional>
#include <string>
#include <vector>

namespace cli {

struct ParsedArguments;

// Where the command writes: the answer to a file descriptor, each line of a message and the
// progress line through callbacks, in UTF-8 (no progress line when that one is empty). A note is a
// line for a person at a terminal, such as which frames were chosen when none were given; none when
// that callback is empty.
struct Console
{
    int out = 1;
    std::function<void(const std::string &)> error;
    std::function<void(const std::string &)> progress;
    std::function<void(const std::string &)> note;
};

// Runs the command and tells of what ended it otherwise than with an answer: a usage error
// (exit 2), a folder that could not be queried (3), an answer that could not be written (4; no
// word when the reader simply went away), a failure of the runtime (2).
int reportingFailures(const Console &console, const std::function<int()> &command);

// What the arguments asked for, carried out: the text shown, the usage error told, or the scan
// run and its answer written. Gives the exit status.
int carryOut(const ParsedArguments &parsed, const Console &console);

// The whole command: reads the arguments (the program's name first) and carries them out.
int runScan(const std::vector<std::string> &arguments, const Console &console);

} // namespace cli
