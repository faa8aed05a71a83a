// SPDX-License-Identifier: MIT
#include "engine/frame_number.h"

#include <cstring>
#include <limits>

namespace engine {
namespace {

int code(char c)
{
    return static_cast<unsigned char>(c);
}

int code(char16_t c)
{
    return c;
}

bool isDigit(int c)
{
    return c >= '0' && c <= '9';
}

bool isLetter(int c)
{
    return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z');
}

template <typename View> bool digitsEndingAt(View name, std::int64_t end, NameNumber &out);

template <typename View> bool numberIn(View name, NameNumber &out)
{
    auto at = [&name](std::int64_t i) { return code(name[i]); };
    const std::int64_t size = name.size();
    std::int64_t end = size;
    // The extension, when it is one: it holds a letter, and digits stand before it.
    std::int64_t dot = size;
    while (dot > 0 && at(dot - 1) != '.')
        --dot;
    if (dot > 0) {
        bool letter = false;
        for (std::int64_t i = dot; i < size && !letter; ++i)
            letter = isLetter(at(i));
        std::int64_t before = dot - 1;
        while (before > 0 && !isDigit(at(before - 1)))
            --before;
        if (letter && before > 0)
            end = before;
    }
    while (end > 0 && !isDigit(at(end - 1)))
        --end;
    return digitsEndingAt(name, end, out);
}

// The run of digits that ends at end, read as a frame number.
template <typename View> bool digitsEndingAt(View name, std::int64_t end, NameNumber &out)
{
    auto at = [&name](std::int64_t i) { return code(name[i]); };
    if (end == 0)
        return false;
    std::int64_t begin = end;
    while (begin > 0 && isDigit(at(begin - 1)))
        --begin;
    const std::int64_t digits = end - begin;
    if (digits > 10)
        return false;
    std::int64_t value = 0;
    for (std::int64_t i = begin; i < end; ++i)
        value = value * 10 + (at(i) - '0');
    std::int64_t prefixSize = begin;
    if (value != 0 && begin > 0 && at(begin - 1) == '-' &&
        (begin == 1 || at(begin - 2) == '.' || at(begin - 2) == '_')) {
        value = -value;
        prefixSize = begin - 1;
    }
    if (value < std::numeric_limits<std::int32_t>::min() ||
        value > std::numeric_limits<std::int32_t>::max())
        return false;
    out.prefixSize = prefixSize;
    out.digitsAt = begin;
    out.digits = digits;
    out.value = std::int32_t(value);
    out.padded = digits > 1 && at(begin) == '0';
    return true;
}

// As digitsEndingAt on bytes, eight at a time: the run of digits ending at end found in one
// word (the byte before end the word's highest), read by multiplying pairs, fours and eights.
// Runs of eight digits or more, or names too short for a word, go the way of one byte at a
// time.
bool bytesEndingAt(std::string_view name, std::int64_t end, NameNumber &out)
{
    if (end < 8)
        return digitsEndingAt(name, end, out);
    const char *p = name.data();
    std::uint64_t w;
    std::memcpy(&w, p + end - 8, 8);
    // A nibble set in the high half of a byte: no digit there.
    const std::uint64_t highs = 0xF0F0F0F0F0F0F0F0ull;
    const std::uint64_t other =
        ((w ^ 0x3030303030303030ull) | ((w & 0x0F0F0F0F0F0F0F0Full) + 0x0606060606060606ull)) &
        highs;
    if (other == 0)
        return digitsEndingAt(name, end, out);
    const int digits = __builtin_clzll(other) / 8;
    if (digits == 0)
        return digitsEndingAt(name, end, out);
    // The digits with zeros before them, in the order they are written.
    const std::uint64_t mine = ~std::uint64_t(0) << (8 * (8 - digits));
    std::uint64_t v = ((w & mine) | (0x3030303030303030ull & ~mine)) & 0x0F0F0F0F0F0F0F0Full;
    v = (v * 2561) >> 8;
    v = ((v & 0x00FF00FF00FF00FFull) * 6553601) >> 16;
    std::int64_t value = std::int64_t(((v & 0x0000FFFF0000FFFFull) * 42949672960001ull) >> 32);
    const std::int64_t begin = end - digits;
    std::int64_t prefixSize = begin;
    if (value != 0 && p[begin - 1] == '-' &&
        (begin == 1 || p[begin - 2] == '.' || p[begin - 2] == '_')) {
        value = -value;
        prefixSize = begin - 1;
    }
    out.prefixSize = prefixSize;
    out.digitsAt = begin;
    out.digits = digits;
    out.value = std::int32_t(value);
    out.padded = digits > 1 && p[begin] == '0';
    return true;
}

} // namespace

bool numberOfName(std::string_view name, NameNumber &out)
{
    // As numberIn, on bytes, and the extension looked at only when digits stand before it.
    // Discovery asks this of every name of a folder.
    const char *p = name.data();
    const std::int64_t size = std::int64_t(name.size());
    std::int64_t end = size;
    std::int64_t dot = size;
    while (dot > 0 && p[dot - 1] != '.')
        --dot;
    if (dot > 0) {
        std::int64_t before = dot - 1;
        while (before > 0 && !isDigit(code(p[before - 1])))
            --before;
        if (before > 0) {
            for (std::int64_t i = dot; i < size; ++i) {
                if (isLetter(code(p[i]))) {
                    end = before;
                    break;
                }
            }
        }
    }
    while (end > 0 && !isDigit(code(p[end - 1])))
        --end;
    return bytesEndingAt(name, end, out);
}

bool numberOfName(std::u16string_view name, NameNumber &out)
{
    return numberIn(name, out);
}

bool numberBefore(std::string_view name, const NameNumber &last, NameNumber &out)
{
    std::int64_t end = last.prefixSize;
    while (end > 0 && !isDigit(code(name[end - 1])))
        --end;
    return bytesEndingAt(name, end, out);
}

} // namespace engine
