// SPDX-License-Identifier: MIT
#pragma once

#include <QString>
#include <QStringList>
#include <functional>

namespace cli {

// Where the command writes: the answer to a file descriptor, each line of a message and the
// progress line through callbacks (no progress line when that one is empty).
struct Console
{
    int out = 1;
    std::function<void(const QString &)> error;
    std::function<void(const QString &)> progress;
};

// The whole command: reads the arguments (the program's name first), scans, writes the
// answer, and gives the exit status.
int runScan(const QStringList &arguments, const Console &console);

} // namespace cli
