// SPDX-License-Identifier: MIT
#include "cli/json.h"

#include "cli/arguments.h"
#include "core/code_page.h"
#include "engine/failure.h"

#include <cstdio>
#include <cstring>
#include <simdjson.h>
#include <string>
#include <utility>

namespace cli {

QByteArray jsonString(const QString &text)
{
    // A byte that was no character is written as the escape of its lone surrogate (\udcXX),
    // so the text stays valid UTF-8 and a reader that decodes with surrogate escapes gets the
    // byte back.
    QByteArray out = "\"";
    char escaped[8];
    for (qsizetype i = 0; i < text.size(); ++i) {
        const QChar c = text[i];
        const bool lone = c.isSurrogate() && !(c.isHighSurrogate() && i + 1 < text.size() &&
                                               text[i + 1].isLowSurrogate());
        if (isEscapedByte(c) || lone || c.unicode() < 0x20) {
            std::snprintf(escaped, sizeof escaped, "\\u%04x", unsigned(c.unicode()));
            out += escaped;
        } else if (c == u'"' || c == u'\\') {
            out += '\\';
            out += char(c.unicode());
        } else if (c.isHighSurrogate()) {
            out += QStringView(text).sliced(i, 2).toUtf8();
            ++i;
        } else {
            out += QStringView(&c, 1).toUtf8();
        }
    }
    return out + '"';
}

void JsonObject::key(const char *key)
{
    m_text += m_text.isEmpty() ? "{\"" : ",\"";
    m_text += key;
    m_text += "\":";
}

JsonObject &JsonObject::number(const char *k, qint64 value)
{
    key(k);
    m_text += QByteArray::number(value);
    return *this;
}

JsonObject &JsonObject::boolean(const char *k, bool value)
{
    key(k);
    m_text += value ? "true" : "false";
    return *this;
}

JsonObject &JsonObject::string(const char *k, const QString &text)
{
    key(k);
    m_text += jsonString(text);
    return *this;
}

JsonObject &JsonObject::raw(const char *k, QByteArrayView json)
{
    key(k);
    m_text += json;
    return *this;
}

QByteArray JsonObject::take()
{
    QByteArray text = std::exchange(m_text, QByteArray());
    if (text.isEmpty())
        text = "{";
    return text + '}';
}

QByteArray jsonRuns(const core::FrameSet &missing)
{
    QByteArray out = "[";
    auto add = [&](std::int64_t first, std::int64_t last) {
        if (out.size() > 1)
            out += ',';
        out += '[' + QByteArray::number(first) + ',' + QByteArray::number(last) + ']';
    };
    for (const core::FrameSet::Run &r : missing.runs()) {
        if (r.step == 1) {
            add(r.first, r.last);
            continue;
        }
        for (std::int64_t n = r.first; n <= r.last; n += r.step)
            add(n, n);
    }
    return out + ']';
}

QByteArray jsonNames(const std::vector<QByteArray> &names)
{
    QByteArray out = "[";
    for (const QByteArray &name : names) {
        if (out.size() > 1)
            out += ',';
        out += jsonString(argumentText(name));
    }
    return out + ']';
}

QByteArray seriesJsonHead(const SeriesJsonHead &h)
{
    JsonObject o;
    o.number("schema", kJsonSchema)
        .string("type", QStringLiteral("series"))
        .string("folder", h.folder)
        .string("pattern", h.pattern)
        .string("front", h.front)
        .number("figure", h.figure)
        .string("rear", h.rear);
    if (h.ranged)
        o.number("start", h.start).number("end", h.end);
    if (h.spanned)
        o.number("first", h.first).number("last", h.last);
    QByteArray text = o.raw("runs", {}).take();
    text.chop(1); // the runs follow
    return text;
}

QByteArray seriesJsonTail(const SeriesJsonTail &t)
{
    JsonObject o;
    o.string("frames", QString::fromLatin1(t.frames))
        .number("tested", t.tested)
        .number("present", t.tested - t.missing)
        .number("missing", t.missing);
    if (!t.bad.isEmpty())
        o.raw("bad", t.bad);
    if (t.paddingKnown)
        o.boolean("mixed_padding", t.mixedPadding);
    if (!t.tiles.isEmpty())
        o.raw("tiles", t.tiles);
    QByteArray text = o.take();
    text[0] = ','; // the fields go on after the runs
    return text;
}

static_assert(kJsonPadding >= qsizetype(simdjson::SIMDJSON_PADDING));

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

    // A string of the line as text: each marker before an escaped byte taken away again.
    QString textOf(std::string_view utf8) const
    {
        QString text = QString::fromUtf8(utf8.data(), qsizetype(utf8.size()));
        if (marker == 0)
            return text;
        qsizetype kept = 0;
        for (qsizetype i = 0; i < text.size(); ++i) {
            if (text[i].unicode() == marker && i + 1 < text.size() &&
                isEscapedByteValue(text[i + 1].unicode()))
                continue;
            text[kept++] = text[i];
        }
        text.truncate(kept);
        return text;
    }

    bool bytesOf(std::string_view utf8, QByteArray &out) const
    {
        if (marker == 0 && core::CodePage::system().isUtf8()) {
            // The parser has checked that it is UTF-8: the bytes are the name's.
            out = QByteArray(utf8.data(), qsizetype(utf8.size()));
            return true;
        }
        try {
            out = argumentBytes(textOf(utf8));
        } catch (const engine::Failure &) {
            return false;
        }
        return true;
    }
};

JsonLine::JsonLine() : d(std::make_unique<State>()) {}

JsonLine::~JsonLine() = default;

bool JsonLine::parse(QByteArrayView line, bool padded)
{
    d->isObject = false;
    d->marker = 0;
    const std::string_view text(line.data(), size_t(line.size()));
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

QString JsonLine::error() const
{
    return QString::fromLatin1(simdjson::error_message(d->error));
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

bool JsonLine::text(const char *key, QString &out) const
{
    std::string_view s;
    if (!rawString(key, s))
        return false;
    out = d->textOf(s);
    return true;
}

bool JsonLine::bytes(const char *key, QByteArray &out) const
{
    std::string_view s;
    return rawString(key, s) && d->bytesOf(s, out);
}

bool JsonLine::byteStrings(const char *key, std::vector<QByteArray> &out) const
{
    simdjson::dom::element e;
    simdjson::dom::array array;
    if (!d->field(key, e) || e.get_array().get(array))
        return false;
    for (simdjson::dom::element item : array) {
        std::string_view s;
        QByteArray bytes;
        if (item.get_string().get(s) || !d->bytesOf(s, bytes))
            return false;
        out.push_back(std::move(bytes));
    }
    return true;
}

std::optional<qint64> JsonLine::number(const char *key) const
{
    simdjson::dom::element e;
    int64_t value = 0;
    if (!d->field(key, e) || e.get_int64().get(value))
        return std::nullopt;
    return qint64(value);
}

} // namespace cli
