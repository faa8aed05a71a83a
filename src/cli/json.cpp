// SPDX-License-Identifier: MIT
#include "cli/json.h"

#include "cli/arguments.h"
#include "core/code_page.h"
#include "core/failure.h"

#include <cstdio>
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

// Where the value of a top-level field of a JSON object starts and ends: the object as this
// program writes it (no blanks), a string's quotes included. Empty when the key is not there.
QByteArrayView jsonField(QByteArrayView line, QByteArrayView key)
{
    int depth = 0;
    bool inString = false;
    for (qsizetype i = 0; i < line.size(); ++i) {
        const char c = line[i];
        if (inString) {
            if (c == '\\')
                ++i;
            else if (c == '"')
                inString = false;
            continue;
        }
        if (c == '{' || c == '[') {
            ++depth;
        } else if (c == '}' || c == ']') {
            --depth;
        } else if (c == '"') {
            // A key of the object itself: "key":
            if (depth == 1 && line.sliced(i + 1).startsWith(key) &&
                line.size() > i + key.size() + 2 && line[i + key.size() + 1] == '"' &&
                line[i + key.size() + 2] == ':') {
                const qsizetype begin = i + key.size() + 3;
                qsizetype end = begin;
                int inner = 0;
                bool quoted = false;
                for (; end < line.size(); ++end) {
                    const char v = line[end];
                    if (quoted) {
                        if (v == '\\')
                            ++end;
                        else if (v == '"' && (quoted = false, inner == 0))
                            return line.sliced(begin, end + 1 - begin);
                        continue;
                    }
                    if (v == '"')
                        quoted = true;
                    else if (v == '{' || v == '[')
                        ++inner;
                    else if (v == '}' || v == ']') {
                        if (inner == 0)
                            break;
                        if (--inner == 0 && (line[begin] == '[' || line[begin] == '{'))
                            return line.sliced(begin, end + 1 - begin);
                    } else if (v == ',' && inner == 0)
                        break;
                }
                return line.sliced(begin, end - begin);
            }
            inString = true;
        }
    }
    return {};
}

static int hexValue(char c)
{
    if (c >= '0' && c <= '9')
        return c - '0';
    if (c >= 'a' && c <= 'f')
        return c - 'a' + 10;
    if (c >= 'A' && c <= 'F')
        return c - 'A' + 10;
    return -1;
}

// A JSON string (quotes included) as the text it holds; lone surrogates kept, so that a byte
// that was no character comes back as that byte through argumentBytes.
bool jsonText(QByteArrayView raw, QString &out)
{
    if (raw.size() < 2 || raw.front() != '"' || raw.back() != '"')
        return false;
    out.clear();
    QByteArray plain;
    auto flush = [&] {
        out += QString::fromUtf8(plain);
        plain.clear();
    };
    for (qsizetype i = 1; i + 1 < raw.size(); ++i) {
        const char c = raw[i];
        if (c != '\\') {
            plain += c;
            continue;
        }
        const char e = raw[++i];
        switch (e) {
        case 'n':
            plain += '\n';
            break;
        case 't':
            plain += '\t';
            break;
        case 'r':
            plain += '\r';
            break;
        case 'b':
            plain += '\b';
            break;
        case 'f':
            plain += '\f';
            break;
        case 'u': {
            if (i + 4 >= raw.size())
                return false;
            int value = 0;
            for (int k = 1; k <= 4; ++k) {
                const int h = hexValue(raw[i + k]);
                if (h < 0)
                    return false;
                value = value * 16 + h;
            }
            i += 4;
            flush();
            out += QChar(char16_t(value));
            break;
        }
        default:
            plain += e;
        }
    }
    flush();
    return true;
}

// The bytes a JSON string of a name or folder stands for.
bool jsonBytes(QByteArrayView raw, QByteArray &out)
{
    if (!raw.contains('\\') && core::CodePage::system().isUtf8()) {
        out = raw.sliced(1, raw.size() - 2).toByteArray();
        return raw.size() >= 2;
    }
    QString text;
    if (!jsonText(raw, text))
        return false;
    try {
        out = argumentBytes(text);
    } catch (const core::Failure &) {
        return false;
    }
    return true;
}

// The strings of a JSON array of strings.
bool jsonByteStrings(QByteArrayView raw, std::vector<QByteArray> &out)
{
    if (raw.size() < 2 || raw.front() != '[' || raw.back() != ']')
        return false;
    for (qsizetype i = 1; i + 1 < raw.size();) {
        if (raw[i] == ',') {
            ++i;
            continue;
        }
        qsizetype end = i + 1;
        while (end < raw.size() && raw[end] != '"')
            end += raw[end] == '\\' ? 2 : 1;
        QByteArray bytes;
        if (!jsonBytes(raw.sliced(i, end + 1 - i), bytes))
            return false;
        out.push_back(std::move(bytes));
        i = end + 1;
    }
    return true;
}

qint64 jsonNumber(QByteArrayView raw, bool *ok)
{
    return raw.toByteArray().toLongLong(ok);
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

} // namespace cli
