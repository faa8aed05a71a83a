// SPDX-License-Identifier: MIT
#pragma once

#include <QStringView>
#include <QtGlobal>
#include <optional>

namespace cli {

struct Console;
struct ScanRequest;

// A length of time as a user writes it: "90", "90s", "20m", "2h", "1d", "1h30m", "2.5" (a bare
// number is seconds). The milliseconds, or nothing when the text is no length of time.
std::optional<qint64> parseDuration(QStringView text);

// --watch: checks the series once, then follows it until no frame is missing (exit 0), or the
// timeout runs out or SIGINT/SIGTERM comes (the frames still missing written, exit 1). Frames
// that arrive or go away are written as they do. Throws QueryError when the folder fails or
// vanishes, OutputError when the answer cannot be written.
int runWatch(const ScanRequest &request, const Console &console);

} // namespace cli
