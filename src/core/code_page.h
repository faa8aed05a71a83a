// SPDX-License-Identifier: MIT
#pragma once

#include <QByteArray>
#include <QByteArrayView>
#include <QString>
#include <QStringView>

#include <iconv.h>

namespace core {

// Converts between the program's text and the bytes of one character set, through iconv.
// Text the character set cannot hold, and bytes that are not valid in it, fail with
// InvalidArgument: nothing is ever replaced by '?'.
class CodePage
{
  public:
    explicit CodePage(const QByteArray &name);
    ~CodePage();
    CodePage(const CodePage &) = delete;
    CodePage &operator=(const CodePage &) = delete;

    bool isUtf8() const { return m_utf8; }
    // Whether every ASCII character is written as its own byte.
    bool isAsciiCompatible() const { return m_asciiCompatible; }

    QByteArray encode(QStringView text) const;
    QString decode(QByteArrayView bytes) const;

    // The length of the longest start of bytes that holds whole characters only and is at most
    // maxLength long. A character that does not fit whole is left out.
    qsizetype wholeCharacterPrefix(QByteArrayView bytes, qsizetype maxLength) const;

    // The character set of the locale; the plain C/POSIX locale counts as UTF-8, and a
    // Shift-JIS locale uses CP932.
    static const CodePage &system();
    static QByteArray systemName();

  private:
    bool m_utf8;
    bool m_asciiCompatible = false;
    iconv_t m_toBytes;
    iconv_t m_fromBytes;
};

} // namespace core
