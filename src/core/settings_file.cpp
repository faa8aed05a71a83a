// SPDX-License-Identifier: MIT
#include "core/settings_file.h"

#include "core/code_page.h"
#include "core/profile_file.h"

#include <utility>

namespace core {
namespace {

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
    : engine::Failure(engine::InvalidArgument, engine::describeFailure(engine::InvalidArgument)),
      m_file(std::move(file)), m_section(std::move(section)), m_key(std::move(key))
{}

QString readSettingValue(const QString &file, const QString &section, const QString &key,
                         ProfileOwner owner)
{
    const CodePage &page = CodePage::system();
    std::optional<ProfileValue> stored;
    QString text;
    try {
        stored = readProfileValue(page.encode(section), page.encode(key), page.encode(file), owner);
        if (!stored)
            return QString();
        text = page.decode(stored->value);
    } catch (const engine::Failure &f) {
        if (f.number() != engine::InvalidArgument)
            throw;
        throw SettingFailure(file, section, key);
    }
    const qsizetype nul = text.indexOf(QChar(u'\0'));
    if (nul >= 0)
        text.truncate(nul);
    // A quoted value is what stands between its quotes, spaces and all: the writer quotes a
    // value exactly when the reader would change it otherwise.
    return stored->quoted ? text : trimSpaces(text);
}

} // namespace core
