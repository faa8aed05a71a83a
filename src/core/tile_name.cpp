// SPDX-License-Identifier: MIT
#include "core/tile_name.h"

#include "engine/name_builder.h"
#include "engine/paths.h"

#include <QString>

#include <limits>

namespace core {
namespace {

// Writes and reads the names of texture tiles by a list of parts: fixed text, the tile as UDIM or
// as u and v, a frame, or a free word. addText() and addToken() build the list in the order of the
// name. name() and pattern() walk it to write, while match() and wordOf() read through
// matchFrom(), which tries shorter pieces when the rest does not fit. siblings() derives a second
// list in which one word is free, to match the names that differ only there.
bool isDigit(char c)
{
    return c >= '0' && c <= '9';
}

// ASCII only, and '_' is not among them, so "wall_color" is two words.
bool isWordChar(char c)
{
    return isDigit(c) || (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z');
}

// Where each value of a match goes.
enum Slot { TileSlot, USlot, VSlot, FrameSlot, WordAt, WordSize, Slots };

// The number written as the names write it: a tile's u, v and UDIM without padding.
QByteArray plain(std::int64_t n)
{
    return QByteArray::number(n);
}

} // namespace

// Neighbouring texts are joined, so siblings() finds all the text before the first token in one
// part.
void TileName::addText(QByteArrayView text)
{
    if (text.isEmpty())
        return;
    if (!m_parts.empty() && m_parts.back().kind == Kind::Text) {
        m_parts.back().text += text;
        return;
    }
    m_parts.push_back(Part{Kind::Text, text.toByteArray(), 0});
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

QByteArray TileName::name(std::int32_t tile, std::int32_t frame) const
{
    QByteArray out;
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
            engine::NameBuilder::appendNumber(out, frame, p.figure);
            break;
        case Kind::Word:
            out += m_word;
            break;
        }
    }
    return out;
}

// Tile 1012 reads "1012", "u2_v2" when counted from one or "u1_v1" from zero.
QByteArray TileName::tileText(std::int32_t tile) const
{
    if (!asUv())
        return plain(tile);
    const int base = fromZero() ? 0 : 1;
    return 'u' + plain(udimU(tile) + base) + "_v" + plain(udimV(tile) + base);
}

// True when the parts from this one on use up the rest exactly. Failed tries leave their numbers
// in values, so these mean something only after true.
bool TileName::matchFrom(size_t part, QByteArrayView rest, std::int64_t *values) const
{
    if (part == m_parts.size())
        return rest.isEmpty();
    const Part &p = m_parts[part];
    if (p.kind == Kind::Text) {
        return rest.startsWith(QByteArrayView(p.text)) &&
               matchFrom(part + 1, rest.sliced(p.text.size()), values);
    }
    if (p.kind == Kind::Word) {
        qsizetype n = 0;
        while (n < rest.size() && isWordChar(rest[n]))
            ++n;
        // The longest word first, then shorter ones, but never an empty one.
        for (; n > 0; --n) {
            values[WordSize] = n;
            if (matchFrom(part + 1, rest.sliced(n), values))
                return true;
        }
        return false;
    }
    const bool sign = p.kind == Kind::Frame && rest.startsWith('-');
    qsizetype n = sign ? 1 : 0;
    // Twelve characters are enough for any 32-bit number, which takes at most 11 with its sign,
    // and they cannot overflow toLongLong().
    while (n < rest.size() && isDigit(rest[n]) && n < 12)
        ++n;
    // Digits are given back one by one for the next part: with a UDIM followed by the text
    // "0.tif", "10010.tif" fails with five digits and fits with four.
    for (; n > (sign ? 1 : 0); --n) {
        const QByteArrayView digits = rest.first(n);
        bool ok = false;
        const qint64 value = digits.toLongLong(&ok);
        if (!ok)
            continue;
        QByteArray written;
        switch (p.kind) {
        case Kind::Frame:
            // Checked before the cast below, which would otherwise turn a larger number into
            // another frame.
            if (value < std::numeric_limits<std::int32_t>::min() ||
                value > std::numeric_limits<std::int32_t>::max())
                continue;
            // With figure 4, "0012" is written back the same and accepted; "012" comes back as
            // "0012" and is refused.
            engine::NameBuilder::appendNumber(written, std::int32_t(value), p.figure);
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
            const qint64 u = p.kind == Kind::U1 ? value - 1 : value;
            if (u < 0 || u > 9)
                continue;
            values[USlot] = u;
            break;
        }
        case Kind::V1:
        case Kind::V0: {
            const qint64 v = p.kind == Kind::V1 ? value - 1 : value;
            if (v < 0 || v > udimV(kLastUdim))
                continue;
            values[VSlot] = v;
            break;
        }
        default:
            values[FrameSlot] = value;
            break;
        }
        if (matchFrom(part + 1, rest.sliced(n), values))
            return true;
    }
    return false;
}

bool TileName::match(QByteArrayView name, std::int32_t &tile, std::int32_t &frame) const
{
    // Minus one marks u and v as not read. Tile and frame come out as 0 when no part gives them.
    std::int64_t values[Slots] = {0, -1, -1, 0, 0, 0};
    if (!matchFrom(0, name, values))
        return false;
    if (asUv()) {
        // One of u and v alone names no tile; tile and frame are left untouched.
        if (values[USlot] < 0 || values[VSlot] < 0)
            return false;
        values[TileSlot] = udimOf(int(values[USlot]), int(values[VSlot]));
    }
    tile = std::int32_t(values[TileSlot]);
    frame = std::int32_t(values[FrameSlot]);
    return true;
}

std::optional<TileName> TileName::siblings() const
{
    // The text before the first token of the tile, and its last word there.
    size_t at = 0;
    while (at < m_parts.size() && m_parts[at].kind == Kind::Text)
        ++at;
    // A name that starts with a token, or has none, offers no word to free.
    if (at == 0 || at == m_parts.size())
        return std::nullopt;
    const QByteArray &before = m_parts[at - 1].text;
    // The search stays behind the last slash, so a folder's name is never taken for the word.
    const qsizetype entry = before.lastIndexOf('/') + 1;
    qsizetype end = before.size();
    while (end > entry && !isWordChar(before[end - 1]))
        --end;
    qsizetype begin = end;
    while (begin > entry && isWordChar(before[begin - 1]))
        --begin;
    // A word of the texture's own name stands before the map's.
    bool named = false;
    for (qsizetype i = entry; i < begin; ++i)
        named = named || isWordChar(before[i]);
    // "tex/wall_color_" frees "color", as "wall" stands before it. With "color_" alone nothing
    // would tie the siblings to one texture.
    if (begin == end || !named)
        return std::nullopt;
    TileName other;
    for (size_t i = 0; i < m_parts.size(); ++i) {
        if (i + 1 != at) {
            other.m_parts.push_back(m_parts[i]);
            continue;
        }
        // The text is split around the word: "wall_color_" becomes "wall_", the free word and "_".
        // An empty piece adds no part.
        other.addText(QByteArrayView(before).first(begin));
        other.addToken(Kind::Word);
        other.addText(QByteArrayView(before).sliced(end));
    }
    // The own word is kept, so name() and pattern() of the result still write the original name.
    other.m_word = before.mid(begin, end - begin);
    return other;
}

QByteArray TileName::wordOf(QByteArrayView name) const
{
    std::int64_t values[Slots] = {0, -1, -1, 0, 0, 0};
    // The word's place: the length of the text before it.
    qsizetype at = 0;
    for (const Part &p : m_parts) {
        if (p.kind == Kind::Word)
            break;
        // Adding up the text sizes gives the place only because siblings() puts nothing but text
        // before the word; a number there would have no fixed length.
        at += p.text.size();
    }
    if (!matchFrom(0, name, values))
        return {};
    return name.sliced(at, qsizetype(values[WordSize])).toByteArray();
}

// Capital letters stand for counting from one, small ones for counting from zero.
QByteArray TileName::pattern() const
{
    QByteArray out;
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
            out += QByteArray(engine::patternHashes(p.figure), '#');
            break;
        case Kind::Word:
            out += m_word;
            break;
        }
    }
    return out;
}

// Reads a tile as tileText() writes it, in either case of the letters and with blanks around it:
// "U2_v1" counted from one is u 1, v 0, so 1002.
std::optional<std::int32_t> tileOfText(QByteArrayView text, bool fromZero)
{
    const QByteArrayView t = text.trimmed();
    if (t.startsWith('u') || t.startsWith('U')) {
        const qsizetype sep = t.indexOf('_');
        // At least one character must stand between u and '_' and after v.
        if (sep < 2 || sep + 2 >= t.size() || (t[sep + 1] != 'v' && t[sep + 1] != 'V'))
            return std::nullopt;
        bool okU = false, okV = false;
        const int base = fromZero ? 0 : 1;
        const qint64 u = t.sliced(1, sep - 1).toLongLong(&okU) - base;
        const qint64 v = t.sliced(sep + 2).toLongLong(&okV) - base;
        for (const QByteArrayView digits : {t.sliced(1, sep - 1), t.sliced(sep + 2)}) {
            for (const char c : digits) {
                // toLongLong() would also take a sign, so "u+1_v1" is refused here.
                if (!isDigit(c))
                    return std::nullopt;
            }
        }
        if (!okU || !okV || u < 0 || u > 9 || v < 0 || v > udimV(kLastUdim))
            return std::nullopt;
        return udimOf(int(u), int(v));
    }
    for (const char c : t) {
        if (!isDigit(c))
            return std::nullopt;
    }
    bool ok = false;
    const qint64 n = t.toLongLong(&ok);
    // An empty text passes the loop above and is refused here, as it converts to no number.
    if (!ok || !isUdim(n))
        return std::nullopt;
    return std::int32_t(n);
}

} // namespace core
