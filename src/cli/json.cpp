// SPDX-License-Identifier: MIT
#include "cli/json.h"

#include "cli/arguments.h"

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

} // namespace cli
