// SPDX-License-Identifier: MIT
#include "cli/arguments.h"

#include "cli/json.h"
#include "cli/scan_request.h"
#include "cli/texts.h"

#include "engine/failure.h"

#include <algorithm>
#include <vector>

namespace cli {
namespace {

constexpr int kWidestFigure = 10; // the widest 32-bit number

// The padding tokens of a pattern, as compositing tools write them: "####" and "@@@@" (one a
// digit), "%04d" and "%d", "$F4" and "$F". The last token stands for the digits.
struct Token
{
    // Half-open byte range in the UTF-8 text: in "a.####.exr" the token has begin 2, end 6 and
    // figure 4.
    std::size_t begin = 0;
    std::size_t end = 0;
    // For '#' this is the count of characters; the callers multiply it by hashWidth.
    int figure = 0;
    // One of '#', '@', '%' or '$', whichever starts the token.
    char kind = 0;
};

// The number of the ASCII digits, 0 when it does not fit an int.
int widthOf(std::string_view digits)
{
    // Wider than int, so the step that passes the limit can still be computed and caught. The 0
    // returned then falls below 1, which the callers' range check refuses.
    long long width = 0;
    for (const char c : digits) {
        width = width * 10 + (c - '0');
        if (width > 0x7fffffff)
            return 0;
    }
    return int(width);
}

bool isDigit(char c)
{
    return c >= '0' && c <= '9';
}

// The tokens of the pattern's text (UTF-8: no byte of a character is ASCII).
std::vector<Token> tokensOf(std::string_view pattern)
{
    // Each match moves i to the token's end, so the tokens come out in order and never overlap.
    // The callers rely on that when they take back() as the last one.
    std::vector<Token> tokens;
    for (std::size_t i = 0; i < pattern.size();) {
        const char c = pattern[i];
        if (c == '#' || c == '@') {
            std::size_t j = i;
            while (j < pattern.size() && pattern[j] == c)
                ++j;
            // A run holds one character only: "##@@" gives two tokens, not one of four.
            tokens.push_back(Token{i, j, int(j - i), c});
            i = j;
            continue;
        }
        if (c == '%') {
            std::size_t j = i + 1;
            const bool zero = j < pattern.size() && pattern[j] == '0';
            if (zero)
                ++j;
            std::size_t digits = j;
            while (digits < pattern.size() && isDigit(pattern[digits]))
                ++digits;
            // A leading zero and a width must come together or not at all. "%d" has neither and
            // "%04d" has both (zero, then the width 4), while "%4d" and "%0d" fail the comparison
            // and stay plain text.
            if (digits < pattern.size() && pattern[digits] == 'd' && (zero == (digits > j))) {
                const int width = digits > j ? widthOf(pattern.substr(j, digits - j)) : 1;
                tokens.push_back(Token{i, digits + 1, width, '%'});
                i = digits + 1;
                continue;
            }
        }
        if (c == '$' && i + 1 < pattern.size() && pattern[i + 1] == 'F') {
            std::size_t j = i + 2;
            while (j < pattern.size() && isDigit(pattern[j]))
                ++j;
            // The width starts after "$F": "$F4" gives 4, and a bare "$F" gives 1.
            const int width = j > i + 2 ? widthOf(pattern.substr(i + 2, j - i - 2)) : 1;
            tokens.push_back(Token{i, j, width, '$'});
            i = j;
            continue;
        }
        ++i;
    }
    return tokens;
}

// The bytes of a part of the pattern's text; fails as the code page does.
std::string bytesOfPart(std::string_view text, std::string_view shown, const char *what)
{
    // Turns the engine's failure into a UsageError that names the part at fault, so the user sees
    // which piece of the pattern could not be written.
    try {
        return nameBytes(text);
    } catch (const engine::Failure &) {
        throw UsageError{
            tr("%1: the system's character set cannot hold \"%2\"").arg(what, shown).str()};
    }
}

} // namespace

PatternParts patternParts(std::string_view given, int hashWidth)
{
    const std::string pattern = nameText(given);
    const std::vector<Token> tokens = tokensOf(pattern);
    if (tokens.empty())
        throw UsageError{tr("--pattern: \"%1\" has no padding token for the digits "
                            "(####, @@@@, %04d, %d, $F4 or $F)")
                             .arg(shownText(given))
                             .str()};
    // Several tokens of one kind are allowed: in "v##.####" the last gives the digits and "v##."
    // stays literal in FRONT. "v##.%04d" is refused.
    for (const Token &t : tokens) {
        if (t.kind != tokens.back().kind)
            throw UsageError{tr("--pattern: \"%1\" mixes two kinds of padding token")
                                 .arg(shownText(given))
                                 .str()};
    }
    const Token &t = tokens.back();
    // Only '#' is scaled. With hashWidth 4, "##" asks for 8 digits and passes, "###" asks for 12
    // and is refused, and "%04d" stays at 4.
    const int figure = t.kind == '#' ? t.figure * hashWidth : t.figure;
    if (figure < 1 || figure > kWidestFigure)
        throw UsageError{tr("--pattern must pad to from 1 to %1 digits, not %2")
                             .arg(kWidestFigure)
                             .arg(figure)
                             .str()};
    const std::string_view text(pattern);
    return PatternParts{bytesOfPart(text.substr(0, t.begin), text.substr(0, t.begin), "--front"),
                        figure, bytesOfPart(text.substr(t.end), text.substr(t.end), "--rear"),
                        t.kind == '#' && figure == 1};
}

namespace {

// A tile token at the pattern's position, and its length; 0 when none stands there.
std::size_t tileTokenAt(std::string_view pattern, std::size_t i,
                        std::vector<engine::TileName::Kind> &kinds)
{
    using Kind = engine::TileName::Kind;
    // The kinds stand in the order in which tileNameOf adds them to the name.
    struct Known
    {
        std::string_view text;
        std::vector<Kind> kinds;
    };
    // <UVTILE> is u<U>_v<V>: its text stands between its kinds, written by the caller.
    static const Known known[] = {{"<UDIM>", {Kind::Udim}},
                                  {"<udim>", {Kind::Udim}},
                                  {"%(UDIM)d", {Kind::Udim}},
                                  {"$UDIM", {Kind::Udim}},
                                  {"<UVTILE>", {Kind::Text, Kind::U1, Kind::Text, Kind::V1}},
                                  {"<uvtile>", {Kind::Text, Kind::U1, Kind::Text, Kind::V1}},
                                  {"%(UVTILE)d", {Kind::Text, Kind::U1, Kind::Text, Kind::V1}},
                                  {"%(U)d", {Kind::U1}},
                                  {"%(V)d", {Kind::V1}},
                                  {"<U>", {Kind::U1}},
                                  {"<V>", {Kind::V1}},
                                  {"<u>", {Kind::U0}},
                                  {"<v>", {Kind::V0}}};
    // No text in the table is the start of another, so at most one entry can match and their order
    // does not matter. A new entry that begins like a longer one would have to follow it.
    for (const Known &k : known) {
        if (pattern.substr(i).starts_with(k.text)) {
            kinds = k.kinds;
            return k.text.size();
        }
    }
    return 0;
}

} // namespace

std::optional<engine::TileName> tileNameOf(std::string_view given, int hashWidth)
{
    using Kind = engine::TileName::Kind;
    const std::string pattern = nameText(given);
    // A pattern without a tile token is read as it always was, its errors included.
    bool any = false;
    // This pass only asks whether a tile token exists, so that nothing can throw for a pattern
    // without one.
    for (std::size_t i = 0; i < pattern.size() && !any; ++i) {
        std::vector<Kind> kinds;
        any = tileTokenAt(pattern, i, kinds) > 0;
    }
    if (!any)
        return std::nullopt;
    // Only the last padding token becomes the frame. Earlier ones are copied as text, and unlike
    // in patternParts their kinds may differ.
    std::vector<Token> frames = tokensOf(pattern);
    // With hashWidth 1, "a.<UDIM>.####.exr" is built as the text "a.", a Udim token, the text ".",
    // a Frame token of 4 digits and the text ".exr".
    engine::TileName name;
    std::string text;
    // Literal bytes gather in text until a token or the end is reached. They must be flushed
    // before the token is added, or the name's parts would come out of order.
    const auto flush = [&] {
        if (text.empty())
            return;
        name.addText(bytesOfPart(text, shownText(given), "--pattern"));
        text.clear();
    };
    // Counts of the tile tokens by role, judged together once the whole pattern is read.
    int udims = 0, u = 0, v = 0, fromZero = 0, fromOne = 0;
    const Token *frame = frames.empty() ? nullptr : &frames.back();
    for (std::size_t i = 0; i < pattern.size();) {
        std::vector<Kind> kinds;
        const std::size_t length = tileTokenAt(pattern, i, kinds);
        if (length > 0) {
            flush();
            for (size_t k = 0; k < kinds.size(); ++k) {
                if (kinds[k] == Kind::Text) {
                    // The two Text places of a UVTILE entry are at 0 and 2, so they become "u" and
                    // "_v" around the U1 and V1 tokens.
                    name.addText(k == 0 ? "u" : "_v");
                    continue;
                }
                name.addToken(kinds[k]);
                udims += kinds[k] == Kind::Udim;
                u += kinds[k] == Kind::U1 || kinds[k] == Kind::U0;
                v += kinds[k] == Kind::V1 || kinds[k] == Kind::V0;
                fromZero += kinds[k] == Kind::U0 || kinds[k] == Kind::V0;
                fromOne += kinds[k] == Kind::U1 || kinds[k] == Kind::V1;
            }
            i += length;
            continue;
        }
        // frame points into frames, which must not change while this loop runs.
        if (frame && i == frame->begin) {
            flush();
            const int figure = frame->kind == '#' ? frame->figure * hashWidth : frame->figure;
            if (figure < 1 || figure > kWidestFigure)
                throw UsageError{tr("--pattern must pad to from 1 to %1 digits, not %2")
                                     .arg(kWidestFigure)
                                     .arg(figure)
                                     .str()};
            name.addToken(Kind::Frame, figure);
            i = frame->end;
            continue;
        }
        text += pattern[i++];
    }
    flush();
    if (udims == 0 && u == 0 && v == 0)
        return std::nullopt;
    // U and V must come as one pair with the same base, or a single UDIM must stand alone.
    // "<UVTILE>" counts u 1, v 1 and fromOne 2, and passes. "<U>" alone fails on u != v, "<U>_<v>"
    // mixes the bases, and "<UDIM>_<UDIM>" has udims 2.
    if (udims > 1 || (udims == 1 && (u > 0 || v > 0)) || u > 1 || v > 1 || u != v ||
        (fromZero > 0 && fromOne > 0))
        throw UsageError{tr("--pattern: \"%1\" names its tile more than one way: "
                            "give <UDIM>, <UVTILE>, <U> and <V>, or <u> and <v>")
                             .arg(shownText(given))
                             .str()};
    return name;
}

} // namespace cli
