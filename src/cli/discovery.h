// SPDX-License-Identifier: MIT
#pragma once

namespace cli {

struct Console;
struct ScanRequest;

// morvent-scan without a pattern: every numbered series of each folder (and, with
// --recursive, of every sub-folder), with its gaps; or of the names of a list (--from-list).
// The answer is written by DiscoveryReport (discovery_report.h).
int runDiscovery(const ScanRequest &request, const Console &console);

} // namespace cli
