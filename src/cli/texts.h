// SPDX-License-Identifier: MIT
#pragma once

// The messages of morvent-scan in the user's language: Japanese when the locale asks for it
// (LC_ALL, else LC_MESSAGES, else LANG, as gettext reads them), the English source otherwise.
// UTF-8 throughout; the numbered places are filled with engine::Text::arg.
#include "engine/text.h"

#include <string>
#include <string_view>

namespace cli {

// The message whose English source is given. The disambiguation tells two equal sources of
// different meaning apart; n, when given, stands for %n (a count) in the message.
engine::Text tr(const char *source, const char *disambiguation = nullptr, long long n = -1);

// The text that shows an argument or a name to the user: its bytes decoded in the locale's
// character set, a byte that is no character shown as the program shows it elsewhere.
std::string shownText(std::string_view bytes);

} // namespace cli
