// SPDX-License-Identifier: MIT
#pragma once

class QCoreApplication;

namespace core {

// Installs Qt's own texts in Japanese (Debian's qtbase_ja and qt_ja); under them the program's
// Japanese for the few Qt texts that those leave in English (the file dialogs' file types); and
// over them the Qt texts the program writes otherwise (the file dialogs' フォルダ where those say
// ディレクトリ, the command line's help and errors).
void installJapaneseQtTexts(QCoreApplication &app);

} // namespace core
