// SPDX-License-Identifier: MIT
#pragma once

// The values of a settings file named on the command line (--settings), read as the window
// reads its own: section and key names match ignoring ASCII case; blanks around names, "=" and
// values are ignored; a value in matching double or single quotes comes back without them; the
// first matching section and the first matching key in it win; a line without "=" is not a key.

#include <optional>
#include <string>
#include <string_view>

namespace cli {

// The value of the key, as bytes: cut at a NUL, spaces at both ends removed unless it stood in
// quotes; empty when the file, the section or the key does not exist. Nothing when the value is
// not text in the system's character set.
std::optional<std::string> settingValue(const std::string &file, std::string_view section,
                                        std::string_view key);

} // namespace cli
