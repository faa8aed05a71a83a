// SPDX-License-Identifier: MIT
#pragma once

namespace cli {

struct Console;
struct ScanRequest;

// morvent-scan without a pattern: every numbered series of each folder (and, with
// --recursive, of every sub-folder), with its gaps.
int runDiscovery(const ScanRequest &request, const Console &console);

} // namespace cli
