// SPDX-License-Identifier: MIT
#pragma once

// The engine's scan (engine/series_scan.h) asked with the window's texts: the parts of the
// names as Qt's texts, written in the code page.

#include "engine/series_scan.h"

#include <QString>
#include <QStringView>
#include <string>

namespace core {

// engine::folderExists of the folder's text: a text the code page cannot hold does not exist.
bool folderExists(QStringView folder);

// Whether the text holds '*' or '?'.
inline bool hasWildcards(QStringView text)
{
    return text.contains(u'*') || text.contains(u'?');
}

// Tests the scan's numbers with the parts given as texts, encoded only when one of them
// changes.
class ScanTexts
{
  public:
    explicit ScanTexts(engine::SeriesScan &scan) : m_scan(scan) {}

    // SeriesScan::test with the folder (as it is joined to the name), prefix and suffix as
    // they stand now, written in the code page.
    bool test(const QString &folder, const QString &prefix, const QString &suffix);

  private:
    engine::SeriesScan &m_scan;
    bool m_known = false;
    QString m_folderText, m_prefixText, m_suffixText;
    std::string m_folder, m_prefix, m_suffix;
};

} // namespace core
