// SPDX-License-Identifier: MIT
#include "engine/tile_name.h"

#include "engine/name_builder.h"
#include "engine/paths.h"

#include <charconv>
#include <limits>

namespace engine {
namespace {

// Builds and reads the file names of a texture's tiles from a list of parts: literal text, tile
// tokens, a frame number and a word. Writing goes through the parts once, splitting the tile into
// u and v. Reading recurses over the same parts, backtracking on how many characters each token
// takes, and gathers what it read in an array of slots shared by the whole attempt. A second
// pattern derived from the first has its map word replaced by a token, so that it matches the
// names of the other maps and can tell their words.
bool isDigit(char c)
{
    return c >= '0' && c <= '9';
}

bool isWordChar(char c)
{
    return isDigit(c) || (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z');
}

// Where each value of a match goes.
enum Slot { TileSlot, USlot, VSlot, FrameSlot, WordAt, WordSize, Slots };

// The number written as the names write it: a tile's u, v and UDIM without padding.
std::string plain(std::int64_t n)
{
    return std::to_string(n);
}

// The digits as a number, as far as 64 bits hold it.
std::optional<std::int64_t> valueOf(std::string_view digits)
{
    std::int64_t value = 0;
    const char *end = digits.data() + digits.size();
    const auto [at, err] = std::from_chars(digits.data(), end, value);
    // Digits left over, an empty text and a number too big for 64 bits all give nothing. A leading
    // '-' is read, so callers that want no sign check for it themselves.
    if (err != std::errc() || at != end)
        return std::nullopt;
    return value;
}

// The text without the blanks (space, \t, \n, \v, \f, \r) at either end.
std::string_view trimmed(std::string_view text)
{
    const auto blank = [](char c) { return c == ' ' || (c >= '\t' && c <= '\r'); };
    while (!text.empty() && blank(text.front()))
        text.remove_prefix(1);
    while (!text.empty() && blank(text.back()))
        text.remove_suffix(1);
    return text;
}

} // namespace

void TileName::addText(std::string_view text)
{
    if (text.empty())
        return;
    // Texts added one after another become one part, so the text before a token is whole when
    // siblings() looks for its last word.
    if (!m_parts.empty() && m_parts.back().kind == Kind::Text) {
        m_parts.back().text += text;
        return;
    }
    m_parts.push_back(Part{Kind::Text, std::string(text), 0});
}

void TileName::addToken(Kind kind, int figure)
{
    m_parts.push_back(Part{kind, {}, figure});
}

bool TileName::hasFrame() const
{
    for (const Part &p : m_parts) {
        if (p.kind == Kind::Frame)
            return true;
    }
    return false;
}

bool TileName::fromZero() const
{
    for (const Part &p : m_parts) {
        if (p.kind == Kind::U0 || p.kind == Kind::V0)
            return true;
    }
    return false;
}

bool TileName::asUv() const
{
    for (const Part &p : m_parts) {
        if (p.kind == Kind::U0 || p.kind == Kind::V0 || p.kind == Kind::U1 || p.kind == Kind::V1)
            return true;
    }
    return false;
}

std::string TileName::name(std::int32_t tile, std::int32_t frame) const
{
    std::string out;
    // Both count from 0: tile 1012 is 11 past the first, so u is 1 and v is 1. It is written 2 and
    // 2 by U1 and V1, 1 and 1 by U0 and V0.
    const int u = udimU(tile), v = udimV(tile);
    for (const Part &p : m_parts) {
        switch (p.kind) {
        case Kind::Text:
            out += p.text;
            break;
        case Kind::Udim:
            out += plain(tile);
            break;
        case Kind::U1:
            out += plain(u + 1);
            break;
        case Kind::V1:
            out += plain(v + 1);
            break;
        case Kind::U0:
            out += plain(u);
            break;
        case Kind::V0:
            out += plain(v);
            break;
        case Kind::Frame:
            NameBuilder::appendNumber(out, frame, p.figure);
            break;
        case Kind::Word:
            out += m_word;
            break;
        }
    }
    return out;
}

std::string TileName::tileText(std::int32_t tile) const
{
    if (!asUv())
        return plain(tile);
    const int base = fromZero() ? 0 : 1;
    return 'u' + plain(udimU(tile) + base) + "_v" + plain(udimV(tile) + base);
}

// Matches the parts from this one on against the rest of the name, which must be used up exactly.
// A token tries its longest reading first and gives back one character at a time until the parts
// after it match. Failed tries may leave their values in the slots, so these count only when the
// whole match succeeds.
bool TileName::matchFrom(size_t part, std::string_view rest, std::int64_t *values) const
{
    if (part == m_parts.size())
        return rest.empty();
    const Part &p = m_parts[part];
    if (p.kind == Kind::Text) {
        return rest.starts_with(std::string_view(p.text)) &&
               matchFrom(part + 1, rest.substr(p.text.size()), values);
    }
    if (p.kind == Kind::Word) {
        size_t n = 0;
        while (n < rest.size() && isWordChar(rest[n]))
            ++n;
        // With "color2." left and the text "2." next, the word first takes color2, fails, and then
        // settles for color. At least one character has to remain.
        for (; n > 0; --n) {
            values[WordSize] = std::int64_t(n);
            if (matchFrom(part + 1, rest.substr(n), values))
                return true;
        }
        return false;
    }
    const bool sign = p.kind == Kind::Frame && rest.starts_with('-');
    size_t n = sign ? 1 : 0;
    // Twelve characters, a sign included, always fit 64 bits, and the limit bounds the number of
    // tries on a long run of digits.
    while (n < rest.size() && isDigit(rest[n]) && n < 12)
        ++n;
    for (; n > (sign ? 1u : 0u); --n) {
        const std::string_view digits = rest.substr(0, n);
        const std::optional<std::int64_t> read = valueOf(digits);
        if (!read)
            continue;
        const std::int64_t value = *read;
        std::string written;
        switch (p.kind) {
        case Kind::Frame:
            // Checked before the number is narrowed to 32 bits, where a larger one would turn into
            // another frame. A shorter reading may still fit.
            if (value < std::numeric_limits<std::int32_t>::min() ||
                value > std::numeric_limits<std::int32_t>::max())
                continue;
            NameBuilder::appendNumber(written, std::int32_t(value), p.figure);
            break;
        default:
            written = plain(value);
            break;
        }
        // Read back only as the names write it: no other padding, no sign.
        if (written != digits)
            continue;
        switch (p.kind) {
        case Kind::Udim:
            if (!isUdim(value))
                continue;
            values[TileSlot] = value;
            break;
        case Kind::U1:
        case Kind::U0: {
            // The slots hold u and v counted from 0 whichever way the names count, so match() can
            // join them without knowing the kind. A 0 read for U1 becomes -1 and is refused.
            const std::int64_t u = p.kind == Kind::U1 ? value - 1 : value;
            if (u < 0 || u > 9)
                continue;
            values[USlot] = u;
            break;
        }
        case Kind::V1:
        case Kind::V0: {
            const std::int64_t v = p.kind == Kind::V1 ? value - 1 : value;
            // The highest v is 99999, which keeps the joined tile at or below kLastUdim.
            if (v < 0 || v > udimV(kLastUdim))
                continue;
            values[VSlot] = v;
            break;
        }
        default:
            values[FrameSlot] = value;
            break;
        }
        if (matchFrom(part + 1, rest.substr(n), values))
            return true;
    }
    return false;
}

bool TileName::match(std::string_view name, std::int32_t &tile, std::int32_t &frame) const
{
    // The -1 marks a u or v that was not read. Tile and frame start at 0, which is what the caller
    // gets when the names have no such part.
    std::int64_t values[Slots] = {0, -1, -1, 0, 0, 0};
    if (!matchFrom(0, name, values))
        return false;
    if (asUv()) {
        // Names that hold only one of u and v do not tell the tile.
        if (values[USlot] < 0 || values[VSlot] < 0)
            return false;
        values[TileSlot] = udimOf(int(values[USlot]), int(values[VSlot]));
    }
    tile = std::int32_t(values[TileSlot]);
    frame = std::int32_t(values[FrameSlot]);
    return true;
}

// Splits the text before the first token into what precedes its last word, the word, and what
// follows it. In tex_diffuse.<UDIM>.exr that text is "tex_diffuse.", which becomes "tex_", a Word
// part and ".". An underscore ends a word, so of tex_base_color only color is replaced.
std::optional<TileName> TileName::siblings() const
{
    // The text before the first token of the tile, and its last word there.
    size_t at = 0;
    while (at < m_parts.size() && m_parts[at].kind == Kind::Text)
        ++at;
    // The names start with a token or have none, so there is no text to take the word from.
    if (at == 0 || at == m_parts.size())
        return std::nullopt;
    const std::string &before = m_parts[at - 1].text;
    // Only the last path component counts, so a folder's name is never taken for a word. Without a
    // slash, npos + 1 wraps to 0, the start of the text.
    const std::ptrdiff_t entry = std::ptrdiff_t(before.rfind('/') + 1);
    std::ptrdiff_t end = std::ptrdiff_t(before.size());
    while (end > entry && !isWordChar(before[end - 1]))
        --end;
    std::ptrdiff_t begin = end;
    while (begin > entry && isWordChar(before[begin - 1]))
        --begin;
    // A word of the texture's own name stands before the map's.
    bool named = false;
    for (std::ptrdiff_t i = entry; i < begin; ++i)
        named = named || isWordChar(before[i]);
    // For textures/diffuse.<UDIM>.exr nothing stands between the slash and diffuse, so there are
    // no siblings.
    if (begin == end || !named)
        return std::nullopt;
    TileName other;
    for (size_t i = 0; i < m_parts.size(); ++i) {
        if (i + 1 != at) {
            other.m_parts.push_back(m_parts[i]);
            continue;
        }
        other.addText(std::string_view(before).substr(0, size_t(begin)));
        other.addToken(Kind::Word);
        other.addText(std::string_view(before).substr(size_t(end)));
    }
    // The word is kept so that name() and pattern() of the result still write this map's own
    // names.
    other.m_word = before.substr(size_t(begin), size_t(end - begin));
    return other;
}

std::string TileName::wordOf(std::string_view name) const
{
    std::int64_t values[Slots] = {0, -1, -1, 0, 0, 0};
    // The word's place: the length of the text before it.
    size_t at = 0;
    for (const Part &p : m_parts) {
        if (p.kind == Kind::Word)
            break;
        // Tokens add nothing here, as their text is empty. The sum is the word's place because
        // siblings() puts only text before the Word part.
        at += p.text.size();
    }
    if (!matchFrom(0, name, values))
        return {};
    // Without a Word part the size is still 0 and the result is empty.
    return std::string(name.substr(at, size_t(values[WordSize])));
}

std::string TileName::pattern() const
{
    std::string out;
    for (const Part &p : m_parts) {
        switch (p.kind) {
        case Kind::Text:
            out += p.text;
            break;
        case Kind::Udim:
            out += "<UDIM>";
            break;
        case Kind::U1:
            out += "<U>";
            break;
        case Kind::V1:
            out += "<V>";
            break;
        case Kind::U0:
            out += "<u>";
            break;
        case Kind::V0:
            out += "<v>";
            break;
        case Kind::Frame:
            out.append(size_t(patternHashes(p.figure)), '#');
            break;
        case Kind::Word:
            out += m_word;
            break;
        }
    }
    return out;
}

std::optional<std::int32_t> tileOfText(std::string_view text, bool fromZero)
{
    const std::string_view t = trimmed(text);
    if (t.starts_with('u') || t.starts_with('U')) {
        const size_t sep = t.find('_');
        // There must be at least one character between u and the '_', and one after the v. The
        // length is tested before t[sep + 1] is read.
        if (sep == std::string_view::npos || sep < 2 || sep + 2 >= t.size() ||
            (t[sep + 1] != 'v' && t[sep + 1] != 'V'))
            return std::nullopt;
        const int base = fromZero ? 0 : 1;
        // valueOf() would accept a '-', so each character is checked first. Leading zeros pass:
        // u01_v1 is read like u1_v1, though match() would refuse it in a name.
        for (const std::string_view digits : {t.substr(1, sep - 1), t.substr(sep + 2)}) {
            for (const char c : digits) {
                if (!isDigit(c))
                    return std::nullopt;
            }
        }
        const std::optional<std::int64_t> readU = valueOf(t.substr(1, sep - 1));
        const std::optional<std::int64_t> readV = valueOf(t.substr(sep + 2));
        if (!readU || !readV)
            return std::nullopt;
        // u2_v2 is tile 1012 when counted from 1 and tile 1023 when counted from 0.
        const std::int64_t u = *readU - base, v = *readV - base;
        if (u < 0 || u > 9 || v < 0 || v > udimV(kLastUdim))
            return std::nullopt;
        return udimOf(int(u), int(v));
    }
    for (const char c : t) {
        if (!isDigit(c))
            return std::nullopt;
    }
    // An empty text passes the loop above and is turned away here, as it has no number to read.
    const std::optional<std::int64_t> n = valueOf(t);
    if (!n || !isUdim(*n))
        return std::nullopt;
    return std::int32_t(*n);
}

} // namespace engine
