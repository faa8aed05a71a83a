// SPDX-License-Identifier: MIT
#pragma once

#include <functional>
#include <string>
#include <string_view>
#include <vector>

namespace cli {

struct Console;
struct ScanRequest;

// The request of one view of a pattern with %V or %v: its names, and the bytes they are asked
// with.
ScanRequest requestForView(const ScanRequest &request, std::string_view view);
// The bytes with each view token written for the view: %V as the view, %v as its first letter.
std::string textForView(std::string_view text, std::string_view view);

// The views of a pattern with %V or %v that are there: the names (%V) or letters (%v) that
// stand for the token in the folder's names, sorted. Throws QueryError.
std::vector<std::string> viewsFound(const ScanRequest &request);

// A pattern with a view token: each view's series scanned by scanOne, one after the other, over
// the same frames (of no range given, the first to the last frame of every view), and written
// as one answer: names and ranges as they come, frames a line a view (its pattern, a tab and
// its frames), json an object a view with its "view", count the missing of every view. Gives
// the exit status.
int runViewScan(const ScanRequest &request, const Console &console,
                const std::function<int(const ScanRequest &, const Console &)> &scanOne);

} // namespace cli
