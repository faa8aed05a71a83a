// SPDX-License-Identifier: MIT
#pragma once

// The messages of morvent-scan in the user's language: Japanese when the locale asks for it,
// the English source otherwise. The locale is the first of LC_ALL, LC_MESSAGES and LANG that is
// set; unless it is C or POSIX, the first language of LANGUAGE, when it names one, comes before
// it. UTF-8 throughout; the numbered places are filled with engine::Text::arg.
#include "engine/text.h"

#include <string>
#include <string_view>

namespace cli {

// The message whose English source is given. The disambiguation tells two equal sources of
// different meaning apart; n, when given, stands for %n (a count) in the message.
engine::Text tr(const char *source, const char *disambiguation = nullptr, long long n = -1);

// The language of the messages, as the environment chose it when the first one was asked for,
// or as set here (by a test, by a caller that speaks for the user).
enum class Language { English, Japanese };
Language language();
void useLanguage(Language language);

// The language that the variables LC_ALL, LC_MESSAGES, LANG and LANGUAGE choose (empty: not
// set).
Language languageFor(std::string_view lcAll, std::string_view lcMessages, std::string_view lang,
                     std::string_view languages);

// Whether the locale name (ja_JP.UTF-8, ja, jpn) is of Japanese.
bool namesJapanese(std::string_view localeName);

// The text that shows an argument or a name to the user, in UTF-8: its bytes decoded in the
// locale's character set, each byte that is no character shown as U+FFFD.
std::string shownText(std::string_view bytes);

} // namespace cli
