// SPDX-License-Identifier: MIT
#include "cli/json.h"

#include "cli/arguments.h"
#include "engine/code_page.h"
#include "engine/failure.h"

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <simdjson.h>
#include <string>
#include <utility>

namespace cli {

namespace {

// The length of the character of UTF-8 that starts at p (before end), 0 when none starts there:
// a byte that begins no character, a character cut short, an overlong form, a surrogate or a
// number past U+10FFFF, as a strict decoder refuses them all.
std::size_t utf8Length(const unsigned char *p, const unsigned char *end)
{
    const std::ptrdiff_t room = end - p;
    const unsigned c = p[0];
    auto follows = [&](std::ptrdiff_t k, unsigned low = 0x80, unsigned high = 0xBF) {
        return k < room && p[k] >= low && p[k] <= high;
    };
    if (c < 0x80)
        return 1;
    if (c >= 0xC2 && c <= 0xDF)
        return follows(1) ? 2 : 0;
    if (c >= 0xE0 && c <= 0xEF) {
        const unsigned low = c == 0xE0 ? 0xA0 : 0x80, high = c == 0xED ? 0x9F : 0xBF;
        return follows(1, low, high) && follows(2) ? 3 : 0;
    }
    if (c >= 0xF0 && c <= 0xF4) {
        const unsigned low = c == 0xF0 ? 0x90 : 0x80, high = c == 0xF4 ? 0x8F : 0xBF;
        return follows(1, low, high) && follows(2) && follows(3) ? 4 : 0;
    }
    return 0;
}

// The UTF-8 form of a code point of up to 16 bits (a lone surrogate included).
void appendUtf8(std::string &out, char32_t c)
{
    if (c < 0x80) {
        out += char(c);
    } else if (c < 0x800) {
        out += char(0xC0 | (c >> 6));
        out += char(0x80 | (c & 0x3F));
    } else if (c < 0x10000) {
        out += char(0xE0 | (c >> 12));
        out += char(0x80 | ((c >> 6) & 0x3F));
        out += char(0x80 | (c & 0x3F));
    } else {
        out += char(0xF0 | (c >> 18));
        out += char(0x80 | ((c >> 12) & 0x3F));
        out += char(0x80 | ((c >> 6) & 0x3F));
        out += char(0x80 | (c & 0x3F));
    }
}

// The lone surrogate at p in UTF-8's three bytes (ED A0 80 to ED BF BF), 0 when none is there.
char32_t surrogateAt(const unsigned char *p, const unsigned char *end)
{
    if (end - p < 3 || p[0] != 0xED || p[1] < 0xA0 || p[1] > 0xBF || p[2] < 0x80 || p[2] > 0xBF)
        return 0;
    return 0xD000 | (char32_t(p[1] & 0x3F) << 6) | char32_t(p[2] & 0x3F);
}

void appendEscape(std::string &out, unsigned value)
{
    char escaped[16];
    std::snprintf(escaped, sizeof escaped, "\\u%04x", value);
    out += escaped;
}

// The text of bytes in a character set other than UTF-8: each run that decodes whole as is,
// else character by character, a byte that begins none as its lone surrogate.
std::string textInPage(const engine::CodePage &page, std::string_view bytes)
{
    if (page.isAsciiCompatible() &&
        std::all_of(bytes.begin(), bytes.end(), [](char c) { return (unsigned char)c < 0x80; }))
        return std::string(bytes);
    try {
        return page.decode(bytes);
    } catch (const engine::Failure &) {
    }
    std::string text;
    std::size_t i = 0;
    while (i < bytes.size()) {
        bool taken = false;
        for (std::size_t length = 1; length <= 4 && i + length <= bytes.size() && !taken;
             ++length) {
            try {
                text += page.decode(bytes.substr(i, length));
                i += length;
                taken = true;
            } catch (const engine::Failure &) {
            }
        }
        if (!taken)
            appendUtf8(text, 0xDC00 + (unsigned char)bytes[i++]);
    }
    return text;
}

} // namespace

namespace {

// The JSON string of UTF-8 text; surrogates: whether a lone surrogate in UTF-8's three bytes
// stands for itself (a text's escaped byte) or, as in a name's bytes, is three bytes that are
// no character.
std::string jsonStringOf(std::string_view text, bool surrogates)
{
    std::string out;
    out.reserve(text.size() + 2);
    out += '"';
    const auto *p = reinterpret_cast<const unsigned char *>(text.data());
    const auto *end = p + text.size();
    while (p < end) {
        const unsigned c = *p;
        if (c >= 0x20 && c < 0x80 && c != '"' && c != '\\') {
            out += char(c);
            ++p;
        } else if (c == '"' || c == '\\') {
            out += '\\';
            out += char(c);
            ++p;
        } else if (c < 0x20) {
            appendEscape(out, c);
            ++p;
        } else if (const char32_t s = surrogates ? surrogateAt(p, end) : 0) {
            appendEscape(out, unsigned(s));
            p += 3;
        } else if (const std::size_t n = utf8Length(p, end)) {
            out.append(reinterpret_cast<const char *>(p), n);
            p += n;
        } else {
            // A byte that is no character of UTF-8: as a name's byte that is none.
            appendEscape(out, 0xDC00 + c);
            ++p;
        }
    }
    out += '"';
    return out;
}

} // namespace

std::string jsonString(std::string_view text)
{
    return jsonStringOf(text, true);
}

std::string nameText(std::string_view bytes)
{
    if (const engine::CodePage &page = engine::CodePage::system(); !page.isUtf8())
        return textInPage(page, bytes);
    std::string out;
    out.reserve(bytes.size());
    const auto *p = reinterpret_cast<const unsigned char *>(bytes.data());
    const auto *end = p + bytes.size();
    while (p < end) {
        if (const std::size_t n = utf8Length(p, end)) {
            out.append(reinterpret_cast<const char *>(p), n);
            p += n;
        } else {
            appendUtf8(out, 0xDC00 + *p++);
        }
    }
    return out;
}

std::string nameBytes(std::string_view text)
{
    const engine::CodePage &page = engine::CodePage::system();
    std::string bytes;
    const auto *p = reinterpret_cast<const unsigned char *>(text.data());
    const auto *end = p + text.size();
    while (p < end) {
        const auto *run = p;
        char32_t s = 0;
        while (p < end && !((s = surrogateAt(p, end)) >= 0xDC80 && s <= 0xDCFF))
            p += surrogateAt(p, end) ? 3 : 1;
        if (p > run) {
            const std::string_view part(reinterpret_cast<const char *>(run), std::size_t(p - run));
            bytes += page.isUtf8() ? std::string(part) : page.encode(part);
        }
        if (p < end) {
            bytes += char(s - 0xDC00);
            p += 3;
        }
    }
    return bytes;
}

std::string jsonName(std::string_view bytes)
{
    // In UTF-8 a name's bytes are its text, and a byte that is no character is written as one.
    return engine::CodePage::system().isUtf8() ? jsonStringOf(bytes, false)
                                               : jsonString(nameText(bytes));
}

void JsonObject::key(const char *key)
{
    m_text += m_text.empty() ? "{\"" : ",\"";
    m_text += key;
    m_text += "\":";
}

JsonObject &JsonObject::number(const char *k, std::int64_t value)
{
    key(k);
    m_text += std::to_string(value);
    return *this;
}

JsonObject &JsonObject::boolean(const char *k, bool value)
{
    key(k);
    m_text += value ? "true" : "false";
    return *this;
}

JsonObject &JsonObject::string(const char *k, std::string_view text)
{
    key(k);
    m_text += jsonString(text);
    return *this;
}

JsonObject &JsonObject::name(const char *k, std::string_view bytes)
{
    key(k);
    m_text += jsonName(bytes);
    return *this;
}

JsonObject &JsonObject::raw(const char *k, std::string_view json)
{
    key(k);
    m_text += json;
    return *this;
}

std::string JsonObject::take()
{
    std::string text = std::exchange(m_text, std::string());
    if (text.empty())
        text = "{";
    return text + '}';
}

std::string jsonRuns(const engine::FrameSet &missing)
{
    std::string out = "[";
    auto add = [&](std::int64_t first, std::int64_t last) {
        if (out.size() > 1)
            out += ',';
        out += '[' + std::to_string(first) + ',' + std::to_string(last) + ']';
    };
    for (const engine::FrameSet::Run &r : missing.runs()) {
        if (r.step == 1) {
            add(r.first, r.last);
            continue;
        }
        for (std::int64_t n = r.first; n <= r.last; n += r.step)
            add(n, n);
    }
    return out + ']';
}

std::string jsonNames(const std::vector<std::string> &names)
{
    std::string out = "[";
    for (const std::string &name : names) {
        if (out.size() > 1)
            out += ',';
        out += jsonName(name);
    }
    return out + ']';
}

std::string seriesJsonHead(const SeriesJsonHead &h)
{
    JsonObject o;
    o.number("schema", kJsonSchema)
        .string("type", "series")
        .name("folder", h.folder)
        .name("pattern", h.pattern)
        .name("front", h.front)
        .number("figure", h.figure)
        .name("rear", h.rear);
    if (h.ranged)
        o.number("start", h.start).number("end", h.end);
    if (h.spanned)
        o.number("first", h.first).number("last", h.last);
    std::string text = o.raw("runs", {}).take();
    text.pop_back(); // the runs follow
    return text;
}

std::string seriesJsonTail(const SeriesJsonTail &t)
{
    JsonObject o;
    o.string("frames", t.frames)
        .number("tested", t.tested)
        .number("present", t.tested - t.missing)
        .number("missing", t.missing);
    if (!t.bad.empty())
        o.raw("bad", t.bad);
    if (t.paddingKnown)
        o.boolean("mixed_padding", t.mixedPadding);
    if (!t.tiles.empty())
        o.raw("tiles", t.tiles);
    std::string text = o.take();
    text[0] = ','; // the fields go on after the runs
    return text;
}

static_assert(kJsonPadding >= std::size_t(simdjson::SIMDJSON_PADDING));

namespace {

constexpr char16_t kFirstEscapedByte = 0xDC80, kLastEscapedByte = 0xDCFF;

int hexValue(char c)
{
    if (c >= '0' && c <= '9')
        return c - '0';
    if (c >= 'a' && c <= 'f')
        return c - 'a' + 10;
    if (c >= 'A' && c <= 'F')
        return c - 'A' + 10;
    return -1;
}

// The value of the four hex digits at p, -1 when they are none.
int hex4(const char *p, const char *end)
{
    if (end - p < 4)
        return -1;
    int value = 0;
    for (int k = 0; k < 4; ++k) {
        const int h = hexValue(p[k]);
        if (h < 0)
            return -1;
        value = value * 16 + h;
    }
    return value;
}

// The UTF-8 of the character that the high surrogate `high` pairs into with `low`.
std::string utf8OfPair(char16_t high, char16_t low)
{
    const char32_t c = 0x10000 + ((char32_t(high) - 0xD800) << 10) + (char32_t(low) - 0xDC00);
    return {char(0xF0 | (c >> 18)), char(0x80 | ((c >> 12) & 0x3F)), char(0x80 | ((c >> 6) & 0x3F)),
            char(0x80 | (c & 0x3F))};
}

// Walks the escapes of the line: calls each(at, value) for every \uXXXX, with the value of the
// escape before it when that was one too (else -1).
template <typename Each> void forEachUnicodeEscape(std::string_view line, Each each)
{
    int before = -1;
    for (size_t i = 0; i < line.size();) {
        if (line[i] != '\\') {
            before = -1;
            ++i;
            continue;
        }
        if (i + 1 < line.size() && line[i + 1] == 'u') {
            const int value = hex4(line.data() + i + 2, line.data() + line.size());
            if (value >= 0) {
                each(i, value, before);
                before = value;
                i += 6;
                continue;
            }
        }
        before = -1;
        i += 2;
    }
}

bool isEscapedByteValue(int value)
{
    return value >= kFirstEscapedByte && value <= kLastEscapedByte;
}

bool isHighSurrogateValue(int value)
{
    return value >= 0xD800 && value <= 0xDBFF;
}

} // namespace

struct JsonLine::State
{
    simdjson::dom::parser parser;
    simdjson::dom::element root;
    simdjson::dom::object object;
    bool isObject = false;
    simdjson::error_code error = simdjson::SUCCESS;
    // The high surrogate put before each lone \udcXX of the line; 0 when there was none.
    char16_t marker = 0;
    std::string rewritten;

    // The line with each lone escape of a byte made a pair with a high surrogate whose pairs
    // with \udc80…\udcff the line holds nowhere else; false when it has none.
    bool rewrite(std::string_view line)
    {
        bool lone = false;
        forEachUnicodeEscape(line, [&](size_t, int value, int before) {
            lone = lone || (isEscapedByteValue(value) && !isHighSurrogateValue(before));
        });
        if (!lone)
            return false;
        for (char16_t high = 0xDBFF; high >= 0xD800; --high) {
            // Taken when none of its pairs is in the line, written out or as escapes.
            const std::string low = utf8OfPair(high, kFirstEscapedByte);
            const std::string top = utf8OfPair(high, kLastEscapedByte);
            if (line.find(low.substr(0, 3)) != std::string_view::npos ||
                line.find(top.substr(0, 3)) != std::string_view::npos)
                continue;
            bool taken = false;
            forEachUnicodeEscape(line, [&](size_t, int value, int before) {
                taken = taken || (isEscapedByteValue(value) && before == high);
            });
            if (taken)
                continue;
            char escape[8];
            std::snprintf(escape, sizeof escape, "\\u%04x", unsigned(high));
            rewritten.clear();
            size_t copied = 0;
            forEachUnicodeEscape(line, [&](size_t at, int value, int before) {
                if (!isEscapedByteValue(value) || isHighSurrogateValue(before))
                    return;
                rewritten.append(line.substr(copied, at - copied));
                rewritten.append(escape);
                copied = at;
            });
            rewritten.append(line.substr(copied));
            marker = high;
            return true;
        }
        return false;
    }

    bool field(const char *key, simdjson::dom::element &out) const
    {
        return isObject && !object.at_key(key).get(out);
    }

    // A string of the line as text: each character that the marker makes with an escaped byte
    // taken back to the escaped byte alone, a lone surrogate in UTF-8's three bytes.
    std::string textOf(std::string_view utf8) const
    {
        if (marker == 0)
            return std::string(utf8);
        std::string text;
        text.reserve(utf8.size());
        const auto *p = reinterpret_cast<const unsigned char *>(utf8.data());
        const auto *end = p + utf8.size();
        while (p < end) {
            if (*p >= 0xF0 && end - p >= 4) {
                const char32_t c = (char32_t(p[0] & 0x07) << 18) | (char32_t(p[1] & 0x3F) << 12) |
                                   (char32_t(p[2] & 0x3F) << 6) | char32_t(p[3] & 0x3F);
                const char32_t high = 0xD800 + ((c - 0x10000) >> 10);
                const char32_t low = 0xDC00 + ((c - 0x10000) & 0x3FF);
                if (c >= 0x10000 && high == marker && isEscapedByteValue(int(low))) {
                    appendUtf8(text, low);
                    p += 4;
                    continue;
                }
            }
            text += char(*p++);
        }
        return text;
    }

    bool bytesOf(std::string_view utf8, std::string &out) const
    {
        const bool utf8Page = engine::CodePage::system().isUtf8();
        if (marker == 0 && utf8Page) {
            // The parser has checked that it is UTF-8: the bytes are the name's.
            out.assign(utf8);
            return true;
        }
        const std::string text = textOf(utf8);
        if (utf8Page) {
            // Each escaped byte back as itself; the rest is UTF-8 as the parser checked it.
            out.clear();
            const auto *p = reinterpret_cast<const unsigned char *>(text.data());
            const auto *end = p + text.size();
            while (p < end) {
                const char32_t s = surrogateAt(p, end);
                if (s != 0 && !isEscapedByteValue(int(s)))
                    return false;
                if (s != 0) {
                    out += char(s - 0xDC00);
                    p += 3;
                } else {
                    out += char(*p++);
                }
            }
            return true;
        }
        try {
            out = nameBytes(text);
        } catch (const engine::Failure &) {
            return false;
        }
        return true;
    }
};

JsonLine::JsonLine() : d(std::make_unique<State>()) {}

JsonLine::~JsonLine() = default;

bool JsonLine::parse(std::string_view text, bool padded)
{
    d->isObject = false;
    d->marker = 0;
    const bool rewritten = std::memchr(text.data(), '\\', text.size()) && d->rewrite(text);
    if (rewritten)
        d->error = d->parser.parse(d->rewritten.data(), d->rewritten.size(), true).get(d->root);
    else
        d->error = d->parser.parse(text.data(), text.size(), !padded).get(d->root);
    if (d->error)
        return false;
    d->isObject = !d->root.get_object().get(d->object);
    return true;
}

std::string JsonLine::error() const
{
    return simdjson::error_message(d->error);
}

bool JsonLine::isObject() const
{
    return d->isObject;
}

bool JsonLine::has(const char *key) const
{
    simdjson::dom::element e;
    return d->field(key, e);
}

bool JsonLine::rawString(const char *key, std::string_view &out) const
{
    simdjson::dom::element e;
    return d->field(key, e) && !e.get_string().get(out);
}

bool JsonLine::text(const char *key, std::string &out) const
{
    std::string_view s;
    if (!rawString(key, s))
        return false;
    out = d->textOf(s);
    return true;
}

bool JsonLine::bytes(const char *key, std::string &out) const
{
    std::string_view s;
    return rawString(key, s) && d->bytesOf(s, out);
}

bool JsonLine::byteStrings(const char *key, std::vector<std::string> &out) const
{
    simdjson::dom::element e;
    simdjson::dom::array array;
    if (!d->field(key, e) || e.get_array().get(array))
        return false;
    for (simdjson::dom::element item : array) {
        std::string_view s;
        std::string bytes;
        if (item.get_string().get(s) || !d->bytesOf(s, bytes))
            return false;
        out.push_back(std::move(bytes));
    }
    return true;
}

std::optional<std::int64_t> JsonLine::number(const char *key) const
{
    simdjson::dom::element e;
    int64_t value = 0;
    if (!d->field(key, e) || e.get_int64().get(value))
        return std::nullopt;
    return std::int64_t(value);
}

} // namespace cli
