// SPDX-License-Identifier: MIT
#include "cli/help_text.h"

#include <QCoreApplication>
#include <QStringList>

namespace cli {
namespace {

constexpr int kLineWidth = 79;

bool isWide(char32_t c)
{
    return (c >= 0x1100 && c <= 0x115F) || (c >= 0x2E80 && c <= 0xA4CF && c != 0x303F) ||
           (c >= 0xAC00 && c <= 0xD7A3) || (c >= 0xF900 && c <= 0xFAFF) ||
           (c >= 0xFE30 && c <= 0xFE4F) || (c >= 0xFF00 && c <= 0xFF60) ||
           (c >= 0xFFE0 && c <= 0xFFE6) || (c >= 0x20000 && c <= 0x3FFFD);
}

// The text broken into lines of at most width columns: at blanks, and between wide characters,
// which need none.
QStringList wrapped(const QString &text, int width)
{
    QStringList lines;
    QString line;
    int used = 0;
    QString word;
    int wordWidth = 0;
    auto flushWord = [&] {
        if (word.isEmpty())
            return;
        const bool needsBlank = !line.isEmpty() && !line.endsWith(u' ');
        if (used + wordWidth + (needsBlank ? 1 : 0) > width && !line.isEmpty()) {
            lines << line.trimmed();
            line.clear();
            used = 0;
        }
        line += word;
        used += wordWidth;
        word.clear();
        wordWidth = 0;
    };
    for (qsizetype i = 0; i < text.size(); ++i) {
        const char32_t c = text[i].isHighSurrogate() && i + 1 < text.size()
                               ? QChar::surrogateToUcs4(text[i], text[i + 1])
                               : text[i].unicode();
        const QString unit = c > 0xFFFF ? text.mid(i++, 2) : QString(text[i]);
        if (c == u' ') {
            flushWord();
            if (!line.isEmpty()) {
                if (used + 1 > width) {
                    lines << line.trimmed();
                    line.clear();
                    used = 0;
                } else {
                    line += u' ';
                    ++used;
                }
            }
        } else if (isWide(c) && QStringView(u"、。，．）」』】〕・ー").contains(QChar(c))) {
            // Closing punctuation never starts a line: it hangs at the end of the one before.
            flushWord();
            line += unit;
            used += 2;
        } else if (isWide(c)) {
            flushWord();
            word = unit;
            wordWidth = 2;
            flushWord();
        } else {
            word += unit;
            ++wordWidth;
        }
    }
    flushWord();
    if (!line.trimmed().isEmpty())
        lines << line.trimmed();
    return lines;
}

QString optionText(const QCommandLineOption &option)
{
    QStringList names;
    for (const QString &name : option.names())
        names << (name.size() == 1 ? u"-" : u"--") + name;
    QString text = names.join(QStringLiteral(", "));
    if (!option.valueName().isEmpty())
        text += QStringLiteral(" <") + option.valueName() + u'>';
    return text;
}

// One entry: its name in the first column, its help beside it, wrapped.
void addEntry(QString &out, const QString &name, const QString &help, int column)
{
    QString line = QStringLiteral("  ") + name;
    int used = 2 + displayWidth(name);
    if (used + 2 > column) {
        out += line + u'\n';
        line.clear();
        used = 0;
    }
    const QStringList lines = wrapped(help, kLineWidth - column);
    for (qsizetype i = 0; i < lines.size() || i == 0; ++i) {
        line += QString(column - used, u' ') + lines.value(i);
        out += line + u'\n';
        line.clear();
        used = 0;
    }
}

} // namespace

int displayWidth(QStringView text)
{
    int width = 0;
    for (qsizetype i = 0; i < text.size(); ++i) {
        char32_t c = text[i].unicode();
        if (text[i].isHighSurrogate() && i + 1 < text.size()) {
            c = QChar::surrogateToUcs4(text[i], text[i + 1]);
            ++i;
        }
        width += isWide(c) ? 2 : 1;
    }
    return width;
}

int displayWidth(std::string_view utf8)
{
    int width = 0;
    for (size_t i = 0; i < utf8.size();) {
        const unsigned char lead = static_cast<unsigned char>(utf8[i]);
        const size_t length = lead < 0xC0 ? 1 : lead < 0xE0 ? 2 : lead < 0xF0 ? 3 : 4;
        char32_t c = length == 1 ? lead : lead & (0x3F >> (length - 1));
        for (size_t k = 1; k < length && i + k < utf8.size(); ++k)
            c = (c << 6) | (static_cast<unsigned char>(utf8[i + k]) & 0x3F);
        width += isWide(c) ? 2 : 1;
        i += length;
    }
    return width;
}

QString helpText(const QString &description, const QList<QCommandLineOption> &options,
                 const QString &argument, const QString &argumentHelp,
                 const QString &argumentSyntax)
{
    // Qt's own words for the parts, in Qt's own translations.
    auto qt = [](const char *text) {
        return QCoreApplication::translate("QCommandLineParser", text);
    };
    QString out = qt("Usage: %1")
                      .arg(QCoreApplication::applicationName() + u' ' + qt("[options]") + u' ' +
                           argumentSyntax) +
                  u'\n';
    // Paragraphs apart by an empty line; a line that starts with blanks (an example) as it is.
    const QStringList paragraphs = description.split(QStringLiteral("\n\n"));
    for (qsizetype p = 0; p < paragraphs.size(); ++p) {
        if (p > 0)
            out += u'\n';
        for (const QString &source : paragraphs[p].split(u'\n')) {
            if (source.startsWith(u' ')) {
                out += source + u'\n';
                continue;
            }
            for (const QString &line : wrapped(source, kLineWidth))
                out += line + u'\n';
        }
    }
    int column = 0;
    for (const QCommandLineOption &option : options)
        column = qMax(column, 2 + displayWidth(optionText(option)) + 2);
    column = qMin(column, 34);
    out += u'\n' + qt("Options:") + u'\n';
    for (const QCommandLineOption &option : options)
        addEntry(out, optionText(option), option.description(), column);
    out += u'\n' + qt("Arguments:") + u'\n';
    addEntry(out, argument, argumentHelp, column);
    return out;
}

} // namespace cli
