// SPDX-License-Identifier: MIT
#include "core/code_page.h"

#include "core/failure.h"

#include <cerrno>
#include <clocale>
#include <langinfo.h>
#include <vector>

namespace core {
namespace {

// iconv_open reports failure as (iconv_t)-1.
bool isOpen(iconv_t cd)
{
    return cd != reinterpret_cast<iconv_t>(-1); // NOLINT(performance-no-int-to-ptr)
}

bool isUtf8Name(const QByteArray &name)
{
    const QByteArray upper = name.toUpper();
    return upper == "UTF-8" || upper == "UTF8";
}

void resetState(iconv_t cd)
{
    iconv(cd, nullptr, nullptr, nullptr, nullptr);
}

} // namespace

CodePage::CodePage(const QByteArray &name)
    : m_utf8(isUtf8Name(name)), m_toBytes(iconv_open(name.constData(), "UTF-16LE")),
      m_fromBytes(iconv_open("UTF-16LE", name.constData()))
{
    QString ascii;
    for (char16_t c = 1; c < 0x80; ++c)
        ascii += QChar(c);
    try {
        const QByteArray bytes = encode(ascii);
        m_asciiCompatible = bytes.size() == ascii.size();
        for (qsizetype i = 0; m_asciiCompatible && i < bytes.size(); ++i)
            m_asciiCompatible = uchar(bytes[i]) == ascii[i].unicode();
    } catch (const Failure &) {
        m_asciiCompatible = false;
    }
}

CodePage::~CodePage()
{
    if (isOpen(m_toBytes))
        iconv_close(m_toBytes);
    if (isOpen(m_fromBytes))
        iconv_close(m_fromBytes);
}

QByteArray CodePage::encode(QStringView text) const
{
    if (text.isEmpty())
        return QByteArray();
    if (!isOpen(m_toBytes))
        raiseFailure(InvalidArgument);
    resetState(m_toBytes);
    // No character set here needs more than four bytes for one UTF-16 unit.
    QByteArray out(text.size() * 4 + 8, Qt::Uninitialized);
    char *in = reinterpret_cast<char *>(const_cast<QChar *>(text.data()));
    size_t inLeft = size_t(text.size()) * 2;
    char *outPtr = out.data();
    size_t outLeft = size_t(out.size());
    if (iconv(m_toBytes, &in, &inLeft, &outPtr, &outLeft) == size_t(-1) ||
        iconv(m_toBytes, nullptr, nullptr, &outPtr, &outLeft) == size_t(-1))
        raiseFailure(InvalidArgument);
    out.truncate(outPtr - out.data());
    return out;
}

QString CodePage::decode(QByteArrayView bytes) const
{
    if (bytes.isEmpty())
        return QString();
    if (!isOpen(m_fromBytes))
        raiseFailure(InvalidArgument);
    resetState(m_fromBytes);
    QString out(bytes.size() + 4, Qt::Uninitialized);
    char *in = const_cast<char *>(bytes.data());
    size_t inLeft = size_t(bytes.size());
    char *outPtr = reinterpret_cast<char *>(out.data());
    size_t outLeft = size_t(out.size()) * 2;
    if (iconv(m_fromBytes, &in, &inLeft, &outPtr, &outLeft) == size_t(-1))
        raiseFailure(InvalidArgument);
    out.truncate((outPtr - reinterpret_cast<char *>(out.data())) / 2);
    return out;
}

qsizetype CodePage::wholeCharacterPrefix(QByteArrayView bytes, qsizetype maxLength) const
{
    qsizetype n = qMin(bytes.size(), maxLength);
    if (n == bytes.size() || !isOpen(m_fromBytes))
        return n;
    std::vector<char> scratch(size_t(n) * 4 + 8);
    while (n > 0) {
        resetState(m_fromBytes);
        char *in = const_cast<char *>(bytes.data());
        size_t inLeft = size_t(n);
        char *outPtr = scratch.data();
        size_t outLeft = scratch.size();
        if (iconv(m_fromBytes, &in, &inLeft, &outPtr, &outLeft) != size_t(-1))
            return n;
        if (errno != EINVAL)
            return n; // invalid bytes: the decode of the value reports them
        // The last character is cut: leave it out and try again.
        n = in - bytes.data();
    }
    return 0;
}

QByteArray CodePage::systemName()
{
    std::setlocale(LC_CTYPE, "");
    QByteArray name = nl_langinfo(CODESET);
    const QByteArray upper = name.toUpper();
    if (upper.isEmpty() || upper == "ANSI_X3.4-1968" || upper == "ASCII")
        return "UTF-8";
    if (upper == "SHIFT_JIS" || upper == "SJIS" || upper == "SHIFT-JIS")
        return "CP932";
    return name;
}

const CodePage &CodePage::system()
{
    static const CodePage page(systemName());
    return page;
}

} // namespace core
