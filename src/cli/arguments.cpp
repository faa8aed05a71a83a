// SPDX-License-Identifier: MIT
#include "cli/arguments.h"

#include "core/code_page.h"
#include "core/failure.h"

namespace cli {

QString argumentText(QByteArrayView bytes)
{
    const core::CodePage &page = core::CodePage::system();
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
    while (i < text.size()) {
        if (isEscapedByte(text[i])) {
            bytes += char(text[i].unicode() - 0xDC00);
            ++i;
            continue;
        }
        qsizetype j = i;
        while (j < text.size() && !isEscapedByte(text[j]))
            ++j;
        bytes += page.encode(text.sliced(i, j - i));
        i = j;
    }
    return bytes;
}

} // namespace cli
