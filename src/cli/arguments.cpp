// SPDX-License-Identifier: MIT
#include "cli/arguments.h"

#include "cli/scan_request.h"

#include "core/code_page.h"
#include "core/failure.h"

#include <QCommandLineParser>
#include <algorithm>
#include <vector>

namespace cli {
namespace {

constexpr int kWidestFigure = 10; // the widest 32-bit number

// The padding tokens of a pattern, as compositing tools write them: "####" and "@@@@" (one a
// digit), "%04d" and "%d", "$F4" and "$F". The last token stands for the digits.
struct Token
{
    qsizetype begin = -1;
    qsizetype end = -1;
    int figure = 0;
    char kind = 0;
};

std::vector<Token> tokensOf(const QString &pattern)
{
    std::vector<Token> tokens;
    for (qsizetype i = 0; i < pattern.size();) {
        const QChar c = pattern[i];
        if (c == u'#' || c == u'@') {
            qsizetype j = i;
            while (j < pattern.size() && pattern[j] == c)
                ++j;
            tokens.push_back(Token{i, j, int(j - i), char(c.unicode())});
            i = j;
            continue;
        }
        if (c == u'%') {
            qsizetype j = i + 1;
            const bool zero = j < pattern.size() && pattern[j] == u'0';
            if (zero)
                ++j;
            qsizetype digits = j;
            while (digits < pattern.size() && pattern[digits].isDigit() &&
                   pattern[digits].unicode() < 0x80)
                ++digits;
            if (digits < pattern.size() && pattern[digits] == u'd' && (zero == (digits > j))) {
                const int width = digits > j ? pattern.mid(j, digits - j).toInt() : 1;
                tokens.push_back(Token{i, digits + 1, width, '%'});
                i = digits + 1;
                continue;
            }
        }
        if (c == u'$' && i + 1 < pattern.size() && pattern[i + 1] == u'F') {
            qsizetype j = i + 2;
            while (j < pattern.size() && pattern[j] >= u'0' && pattern[j] <= u'9')
                ++j;
            const int width = j > i + 2 ? pattern.mid(i + 2, j - i - 2).toInt() : 1;
            tokens.push_back(Token{i, j, width, '$'});
            i = j;
            continue;
        }
        ++i;
    }
    return tokens;
}

} // namespace

PatternParts patternParts(const QString &pattern, int hashWidth)
{
    const std::vector<Token> tokens = tokensOf(pattern);
    if (tokens.empty())
        throw UsageError{
            messageOf(MorventScan::tr("--pattern: \"%1\" has no padding token for the digits "
                                      "(####, @@@@, %04d, %d, $F4 or $F)")
                          .arg(pattern))};
    for (const Token &t : tokens) {
        if (t.kind != tokens.back().kind)
            throw UsageError{
                messageOf(MorventScan::tr("--pattern: \"%1\" mixes two kinds of padding token")
                              .arg(pattern))};
    }
    const Token &t = tokens.back();
    const int figure = t.kind == '#' ? t.figure * hashWidth : t.figure;
    if (figure < 1 || figure > kWidestFigure)
        throw UsageError{
            messageOf(MorventScan::tr("--pattern must pad to from 1 to %1 digits, not %2")
                          .arg(kWidestFigure)
                          .arg(figure))};
    return PatternParts{pattern.left(t.begin), figure, pattern.mid(t.end),
                        t.kind == '#' && figure == 1};
}

namespace {

// A tile token at the pattern's position, and its length; 0 when none stands there.
qsizetype tileTokenAt(const QString &pattern, qsizetype i,
                      std::vector<engine::TileName::Kind> &kinds)
{
    using Kind = engine::TileName::Kind;
    struct Known
    {
        const char16_t *text;
        std::vector<Kind> kinds;
    };
    // <UVTILE> is u<U>_v<V>: its text stands between its kinds, written by the caller.
    static const Known known[] = {{u"<UDIM>", {Kind::Udim}},
                                  {u"<udim>", {Kind::Udim}},
                                  {u"%(UDIM)d", {Kind::Udim}},
                                  {u"$UDIM", {Kind::Udim}},
                                  {u"<UVTILE>", {Kind::Text, Kind::U1, Kind::Text, Kind::V1}},
                                  {u"<uvtile>", {Kind::Text, Kind::U1, Kind::Text, Kind::V1}},
                                  {u"%(UVTILE)d", {Kind::Text, Kind::U1, Kind::Text, Kind::V1}},
                                  {u"%(U)d", {Kind::U1}},
                                  {u"%(V)d", {Kind::V1}},
                                  {u"<U>", {Kind::U1}},
                                  {u"<V>", {Kind::V1}},
                                  {u"<u>", {Kind::U0}},
                                  {u"<v>", {Kind::V0}}};
    for (const Known &k : known) {
        const QString text = QString::fromUtf16(k.text);
        if (QStringView(pattern).sliced(i).startsWith(text)) {
            kinds = k.kinds;
            return text.size();
        }
    }
    return 0;
}

} // namespace

std::optional<engine::TileName> tileNameOf(const QString &pattern, int hashWidth)
{
    using Kind = engine::TileName::Kind;
    // A pattern without a tile token is read as it always was, its errors included.
    bool any = false;
    for (qsizetype i = 0; i < pattern.size() && !any; ++i) {
        std::vector<Kind> kinds;
        any = tileTokenAt(pattern, i, kinds) > 0;
    }
    if (!any)
        return std::nullopt;
    std::vector<Token> frames = tokensOf(pattern);
    engine::TileName name;
    QString text;
    const auto flush = [&] {
        if (text.isEmpty())
            return;
        try {
            name.addText(argumentBytes(text).toStdString());
        } catch (const core::Failure &) {
            throw UsageError{
                messageOf(MorventScan::tr("%1: the system's character set cannot hold \"%2\"")
                              .arg(QStringLiteral("--pattern"), pattern))};
        }
        text.clear();
    };
    int udims = 0, u = 0, v = 0, fromZero = 0, fromOne = 0;
    const Token *frame = frames.empty() ? nullptr : &frames.back();
    for (qsizetype i = 0; i < pattern.size();) {
        std::vector<Kind> kinds;
        const qsizetype length = tileTokenAt(pattern, i, kinds);
        if (length > 0) {
            flush();
            for (size_t k = 0; k < kinds.size(); ++k) {
                if (kinds[k] == Kind::Text) {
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
        if (frame && i == frame->begin) {
            flush();
            const int figure = frame->kind == '#' ? frame->figure * hashWidth : frame->figure;
            if (figure < 1 || figure > kWidestFigure)
                throw UsageError{
                    messageOf(MorventScan::tr("--pattern must pad to from 1 to %1 digits, not %2")
                                  .arg(kWidestFigure)
                                  .arg(figure))};
            name.addToken(Kind::Frame, figure);
            i = frame->end;
            continue;
        }
        text += pattern[i++];
    }
    flush();
    if (udims == 0 && u == 0 && v == 0)
        return std::nullopt;
    if (udims > 1 || (udims == 1 && (u > 0 || v > 0)) || u > 1 || v > 1 || u != v ||
        (fromZero > 0 && fromOne > 0))
        throw UsageError{
            messageOf(MorventScan::tr("--pattern: \"%1\" names its tile more than one way: "
                                      "give <UDIM>, <UVTILE>, <U> and <V>, or <u> and <v>")
                          .arg(pattern))};
    return name;
}

QString argumentText(QByteArrayView bytes)
{
    const core::CodePage &page = core::CodePage::system();
    // Most names are ASCII, which a character set that holds it as itself needs no converting.
    if (page.isAsciiCompatible() &&
        std::all_of(bytes.begin(), bytes.end(), [](char c) { return uchar(c) < 0x80; }))
        return QString::fromLatin1(bytes);
    try {
        return page.decode(bytes);
    } catch (const core::Failure &) {
    }
    QString text;
    qsizetype i = 0;
    while (i < bytes.size()) {
        bool taken = false;
        for (qsizetype length = 1; length <= 4 && i + length <= bytes.size() && !taken; ++length) {
            try {
                const QString one = page.decode(bytes.sliced(i, length));
                text += one;
                i += length;
                taken = true;
            } catch (const core::Failure &) {
            }
        }
        if (!taken)
            text += QChar(char16_t(0xDC00 + uchar(bytes[i++])));
    }
    return text;
}

QByteArray argumentBytes(QStringView text)
{
    const core::CodePage &page = core::CodePage::system();
    QByteArray bytes;
    qsizetype i = 0;
    // The second half of a pair is a character's, not an escaped byte.
    auto escapedAt = [&](qsizetype k) {
        return isEscapedByte(text[k]) && !(k > 0 && text[k - 1].isHighSurrogate());
    };
    while (i < text.size()) {
        if (escapedAt(i)) {
            bytes += char(text[i].unicode() - 0xDC00);
            ++i;
            continue;
        }
        qsizetype j = i;
        while (j < text.size() && !escapedAt(j))
            ++j;
        bytes += page.encode(text.sliced(i, j - i));
        i = j;
    }
    return bytes;
}

std::string messageOf(const QString &text)
{
    return text.toLocal8Bit().toStdString();
}

std::vector<std::string> argumentBytes(const QStringList &texts)
{
    std::vector<std::string> out;
    out.reserve(std::size_t(texts.size()));
    for (const QString &t : texts)
        out.push_back(argumentBytes(t).toStdString());
    return out;
}

QString parseErrorText(const QCommandLineParser &parser, const QStringList &arguments)
{
    const QStringList unknown = parser.unknownOptionNames();
    // Qt names an unknown option without its dashes; the message names it as typed.
    const char *source = unknown.size() == 1 ? "Unknown option '%1'." : "Unknown options: %1.";
    const QString own = MorventScan::tr(source, "an option as it was typed");
    if (unknown.isEmpty() || own == QLatin1String(source))
        return parser.errorText();
    QStringList typed;
    for (const QString &name : unknown) {
        const QString asLong = QStringLiteral("--") + name;
        const bool wasLong =
            name.size() > 1 ||
            std::any_of(arguments.cbegin(), arguments.cend(), [&](const QString &a) {
                return a == asLong || a.startsWith(asLong + u'=');
            });
        typed << (wasLong ? asLong : u'-' + name);
    }
    return own.arg(typed.join(MorventScan::tr(", ", "between the items of a list")));
}

} // namespace cli
