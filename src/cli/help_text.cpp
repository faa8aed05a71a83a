// SPDX-License-Identifier: MIT
#include "cli/help_text.h"

#include "cli/texts.h"

#include <algorithm>

namespace cli {
namespace {

// Builds the command's help as one UTF-8 string measured in terminal columns rather than bytes.
// The usage line comes first, then the description, then the options and the argument as
// two-column entries. Every width rests on one decoder, which feeds both the measuring of names
// and the wrapping of text, so the two agree on how far a character reaches. The name column must
// be settled from the options before an entry is written, since padding and wrap width both derive
// from it.
constexpr int kLineWidth = 79;

bool isWide(char32_t c)
{
    // Half-width katakana (U+FF61 to U+FF9F) fall between the full-width ranges and so count as
    // one column.
    return (c >= 0x1100 && c <= 0x115F) || (c >= 0x2E80 && c <= 0xA4CF && c != 0x303F) ||
           (c >= 0xAC00 && c <= 0xD7A3) || (c >= 0xF900 && c <= 0xFAFF) ||
           (c >= 0xFE30 && c <= 0xFE4F) || (c >= 0xFF00 && c <= 0xFF60) ||
           (c >= 0xFFE0 && c <= 0xFFE6) || (c >= 0x20000 && c <= 0x3FFFD);
}

// The character at i, and how many bytes it takes; a byte that starts no character of UTF-8
// stands for itself.
char32_t characterAt(std::string_view text, std::size_t i, std::size_t &length)
{
    // The caller keeps i below text.size(); length is always set to at least 1, so loops that
    // advance by it end.
    const auto lead = static_cast<unsigned char>(text[i]);
    // 0x80 to 0xC1 are continuation bytes or leads of overlong forms, and nothing from 0xF5 up
    // starts a character, so these count as single bytes.
    length = lead < 0xC2 ? 1 : lead < 0xE0 ? 2 : lead < 0xF0 ? 3 : lead < 0xF5 ? 4 : 1;
    if (i + length > text.size())
        length = 1;
    if (length == 1)
        return lead;
    // The shift leaves the lead's payload bits: 0x1F, 0x0F or 0x07 for 2, 3 or 4 bytes. E3 81 82
    // gives 3, then 0xC1, then 0x3042.
    char32_t c = lead & (0x7F >> length);
    for (std::size_t k = 1; k < length; ++k) {
        const auto next = static_cast<unsigned char>(text[i + k]);
        // Only the lead is consumed on a broken sequence, so the byte that broke it is read afresh
        // as a possible start.
        if ((next & 0xC0) != 0x80) {
            length = 1;
            return lead;
        }
        c = (c << 6) | (next & 0x3F);
    }
    return c;
}

// Closing punctuation, which never starts a line.
bool isClosing(char32_t c)
{
    // Each mark here is also wide by isWide, which wrapped tests first.
    return std::u32string_view(U"、。，．）」』】〕・ー").find(c) != std::u32string_view::npos;
}

std::string_view trimmed(std::string_view text)
{
    const auto blank = [](char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\r'; };
    while (!text.empty() && blank(text.front()))
        text.remove_prefix(1);
    while (!text.empty() && blank(text.back()))
        text.remove_suffix(1);
    return text;
}

// The parts are views into text, which must outlive them. An empty text gives one empty part, and
// by must not be empty, or the search would not advance.
std::vector<std::string_view> split(std::string_view text, std::string_view by)
{
    std::vector<std::string_view> parts;
    for (std::size_t at = 0;;) {
        const std::size_t next = text.find(by, at);
        if (next == std::string_view::npos) {
            parts.push_back(text.substr(at));
            return parts;
        }
        parts.push_back(text.substr(at, next - at));
        at = next + by.size();
    }
}

// The text broken into lines of at most width columns: at blanks, and between wide characters,
// which need none.
std::vector<std::string> wrapped(std::string_view text, int width)
{
    std::vector<std::string> lines;
    std::string line;
    int used = 0;
    std::string word;
    int wordWidth = 0;
    // Moves the pending word onto the line, first closing the line if the word does not fit. A
    // word wider than the whole width is not cut: it gets a line to itself.
    auto flushWord = [&] {
        if (word.empty())
            return;
        const bool needsBlank = !line.empty() && line.back() != ' ';
        if (used + wordWidth + (needsBlank ? 1 : 0) > width && !line.empty()) {
            lines.emplace_back(trimmed(line));
            line.clear();
            used = 0;
        }
        line += word;
        used += wordWidth;
        word.clear();
        wordWidth = 0;
    };
    for (std::size_t i = 0; i < text.size();) {
        std::size_t length = 1;
        const char32_t c = characterAt(text, i, length);
        const std::string_view unit = text.substr(i, length);
        i += length;
        if (c == U' ') {
            flushWord();
            // Blanks at the start of a line are dropped, so a break leaves no indent behind.
            if (!line.empty()) {
                if (used + 1 > width) {
                    lines.emplace_back(trimmed(line));
                    line.clear();
                    used = 0;
                } else {
                    line += ' ';
                    ++used;
                }
            }
        } else if (isWide(c) && isClosing(c)) {
            // Closing punctuation never starts a line: it hangs at the end of the one before.
            flushWord();
            line += unit;
            // No width check here: a mark may run two columns past the limit.
            used += 2;
        } else if (isWide(c)) {
            flushWord();
            // A wide character is a word of its own, which is what allows a break on either side
            // of it.
            word = unit;
            wordWidth = 2;
            flushWord();
        } else {
            word += unit;
            ++wordWidth;
        }
    }
    flushWord();
    if (!trimmed(line).empty())
        lines.emplace_back(trimmed(line));
    return lines;
}

std::string optionText(const CommandLineOption &option)
{
    std::string text;
    for (const std::string &name : option.names()) {
        if (!text.empty())
            text += ", ";
        text += (name.size() == 1 ? "-" : "--") + name;
    }
    if (option.takesValue())
        text += " <" + option.valueName() + '>';
    return text;
}

// One entry: its name in the first column, its help beside it, wrapped.
void addEntry(std::string &out, std::string_view name, std::string_view help, int column)
{
    std::string line = "  " + std::string(name);
    int used = 2 + displayWidth(name);
    // Needs two blanks between name and help: with column 34 a name of 30 columns shares the line,
    // one of 31 stands alone above its help.
    if (used + 2 > column) {
        out += line + '\n';
        line.clear();
        used = 0;
    }
    const std::vector<std::string> lines = wrapped(help, kLineWidth - column);
    // Runs once even for an empty help, or a name still waiting in line would be lost.
    for (std::size_t i = 0; i < lines.size() || i == 0; ++i) {
        // Pads by columns used, not bytes: after a 10-column name and column 20 that is 8 blanks,
        // and 20 on the following lines.
        line += std::string(std::size_t(std::max(column - used, 0)), ' ');
        if (i < lines.size())
            line += lines[i];
        out += line + '\n';
        line.clear();
        used = 0;
    }
}

} // namespace

int displayWidth(std::string_view text)
{
    int width = 0;
    for (std::size_t i = 0; i < text.size();) {
        std::size_t length = 1;
        const char32_t c = characterAt(text, i, length);
        i += length;
        width += isWide(c) ? 2 : 1;
    }
    return width;
}

std::string helpText(std::string_view program, std::string_view description,
                     const std::vector<CommandLineOption> &options, std::string_view argument,
                     std::string_view argumentHelp, std::string_view argumentSyntax)
{
    // The parser's own words for the parts.
    std::string out = tr("Usage: %1")
                          .arg(std::string(program) + ' ' + tr("[options]").str() + ' ' +
                               std::string(argumentSyntax))
                          .str() +
                      '\n';
    // Paragraphs apart by an empty line; a line that starts with blanks (an example) as it is.
    const std::vector<std::string_view> paragraphs = split(description, "\n\n");
    for (std::size_t p = 0; p < paragraphs.size(); ++p) {
        if (p > 0)
            out += '\n';
        for (const std::string_view source : split(paragraphs[p], "\n")) {
            if (!source.empty() && source.front() == ' ') {
                out += std::string(source) + '\n';
                continue;
            }
            for (const std::string &line : wrapped(source, kLineWidth))
                out += line + '\n';
        }
    }
    int column = 0;
    for (const CommandLineOption &option : options)
        column = std::max(column, 2 + displayWidth(optionText(option)) + 2);
    // The cap keeps one long option from squeezing all help texts; at 34 they still have 45
    // columns.
    column = std::min(column, 34);
    out += '\n' + tr("Options:").str() + '\n';
    for (const CommandLineOption &option : options)
        addEntry(out, optionText(option), option.description(), column);
    out += '\n' + tr("Arguments:").str() + '\n';
    addEntry(out, argument, argumentHelp, column);
    return out;
}

} // namespace cli
