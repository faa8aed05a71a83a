// SPDX-License-Identifier: MIT
#include "cli/qt_arguments.h"

#include "core/code_page.h"
#include "engine/failure.h"

#include <algorithm>

namespace cli {

QString argumentText(QByteArrayView bytes)
{
    const core::CodePage &page = core::CodePage::system();
    // Most names are ASCII, which a character set that holds it as itself needs no converting.
    if (page.isAsciiCompatible() &&
        std::all_of(bytes.begin(), bytes.end(), [](char c) { return uchar(c) < 0x80; }))
        return QString::fromLatin1(bytes);
    try {
        return page.decode(bytes);
    } catch (const engine::Failure &) {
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
            } catch (const engine::Failure &) {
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

std::optional<engine::TileName> tileNameOf(const QString &pattern, int hashWidth)
{
    return tileNameOf(std::string_view(argumentBytes(pattern).toStdString()), hashWidth);
}

} // namespace cli
