// SPDX-License-Identifier: MIT
#pragma once

class QCoreApplication;

namespace core {

// Installs Qt's own texts in Japanese (Debian's qtbase_ja and qt_ja), and under them the
// program's Japanese for the few Qt texts that those leave in English (the command line's help
// options, the file dialogs' file types).
void installJapaneseQtTexts(QCoreApplication &app);

} // namespace core
