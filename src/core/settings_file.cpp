// SPDX-License-Identifier: MIT
#include "core/settings_file.h"

#include "core/code_page.h"
#include "core/profile_file.h"

#include <utility>

namespace core {
namespace {

constexpr qsizetype kValueBufferSize = 255;

QString trimSpaces(const QString &text)
{
    qsizetype b = 0, e = text.size();
    while (b < e && text[b] == u' ')
        ++b;
    while (e > b && text[e - 1] == u' ')
        --e;
    return text.mid(b, e - b);
}

} // namespace

SettingFailure::SettingFailure(QString file, QString section, QString key)
    : Failure(InvalidArgument, describeFailure(InvalidArgument)), m_file(std::move(file)),
      m_section(std::move(section)), m_key(std::move(key))
{}

QString readSettingValue(const QString &file, const QString &section, const QString &key,
                         ProfileOwner owner)
{
    const CodePage &page = CodePage::system();
    QByteArray buffer(kValueBufferSize, '\0');
    QString text;
    try {
        getPrivateProfileString(page.encode(section), page.encode(key), QByteArrayView(),
                                buffer.data(), kValueBufferSize, page.encode(file), owner);
        text = page.decode(buffer);
    } catch (const Failure &f) {
        if (f.number() != InvalidArgument)
            throw;
        throw SettingFailure(file, section, key);
    }
    const qsizetype nul = text.indexOf(QChar(u'\0'));
    if (nul >= 0)
        text.truncate(nul);
    return trimSpaces(text);
}

} // namespace core
