// SPDX-License-Identifier: MIT
#include "core/code_page.h"

#include "engine/failure.h"

#include <string_view>

namespace core {
namespace {

// Whether the text holds a surrogate without its partner, which no character set holds.
bool hasLoneSurrogate(QStringView text)
{
    for (qsizetype i = 0; i < text.size(); ++i) {
        // A high surrogate followed by a low one is a whole character, so both are stepped over.
        // The size test keeps a high surrogate at the very end from reading past the text.
        if (text[i].isHighSurrogate() && i + 1 < text.size() && text[i + 1].isLowSurrogate())
            ++i;
        else if (text[i].isSurrogate())
            return true;
    }
    return false;
}

// The view owns nothing, so the bytes must outlive it; encode() keeps its UTF-8 in a local for
// this.
std::string_view viewOf(QByteArrayView bytes)
{
    return std::string_view(bytes.data(), size_t(bytes.size()));
}

} // namespace

// m_own is declared before m_page, so the page exists when the reference is bound to it.
CodePage::CodePage(const QByteArray &name)
    : m_own(std::make_unique<engine::CodePage>(viewOf(name))), m_page(*m_own)
{}

QByteArray CodePage::encode(QStringView text) const
{
    if (text.isEmpty())
        return QByteArray();
    // Tested before toUtf8(), which would put a replacement character in place of the lone
    // surrogate and hide it.
    if (hasLoneSurrogate(text))
        engine::raiseFailure(engine::InvalidArgument);
    const QByteArray utf8 = text.toUtf8();
    const std::string bytes = m_page.encode(viewOf(utf8));
    return QByteArray(bytes.data(), qsizetype(bytes.size()));
}

QString CodePage::decode(QByteArrayView bytes) const
{
    if (bytes.isEmpty())
        return QString();
    const std::string text = m_page.decode(viewOf(bytes));
    return QString::fromUtf8(text.data(), qsizetype(text.size()));
}

qsizetype CodePage::wholeCharacterPrefix(QByteArrayView bytes, qsizetype maxLength) const
{
    return qsizetype(m_page.wholeCharacterPrefix(viewOf(bytes), std::ptrdiff_t(maxLength)));
}

QByteArray CodePage::systemName()
{
    const std::string name = engine::CodePage::systemName();
    return QByteArray(name.data(), qsizetype(name.size()));
}

const CodePage &CodePage::system()
{
    // Built on the first call and shared by later ones.
    static const CodePage page(engine::CodePage::system());
    return page;
}

} // namespace core
