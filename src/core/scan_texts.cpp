// SPDX-License-Identifier: MIT
#include "core/scan_texts.h"

#include "core/code_page.h"
#include "core/qt_bytes.h"
#include "engine/failure.h"
#include "engine/file_presence.h"

namespace core {

// Puts window texts into code page bytes before asking the engine about a folder or a series
// number. The scan keeps its last three encoded parts beside their texts, so repeated tests with
// unchanged texts encode nothing.
bool folderExists(QStringView folder)
{
    if (folder.contains(QChar(u'\0')))
        return false;
    QByteArray bytes;
    try {
        bytes = CodePage::system().encode(folder);
    } catch (const engine::Failure &) {
        return false;
    }
    return engine::folderExists(stdView(bytes));
}

bool ScanTexts::test(const QString &folder, const QString &prefix, const QString &suffix)
{
    // m_known sends the first call through, as empty texts would equal the fresh members.
    if (!m_known || folder != m_folderText || prefix != m_prefixText || suffix != m_suffixText) {
        const CodePage &page = CodePage::system();
        m_folder = stdBytes(page.encode(folder));
        m_prefix = stdBytes(page.encode(prefix));
        m_suffix = stdBytes(page.encode(suffix));
        m_folderText = folder;
        m_prefixText = prefix;
        m_suffixText = suffix;
        m_known = true;
    }
    return m_scan.test(m_folder, m_prefix, m_suffix);
}

} // namespace core
