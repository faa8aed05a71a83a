// SPDX-License-Identifier: MIT
#pragma once

#include <QCommandLineOption>
#include <QList>
#include <QString>
#include <string_view>

namespace cli {

// The columns a text takes on a terminal: a wide character (CJK, full-width forms) takes two.
int displayWidth(QStringView text);
// The same of UTF-8 text.
int displayWidth(std::string_view utf8);

// The help of the command, laid out by display width, so that full-width texts line up and wrap
// within a terminal's 80 columns as ASCII ones do. The description's paragraphs stand apart by an
// empty line ("\n\n"); a line of it that starts with a blank (an example) is never wrapped.
QString helpText(const QString &description, const QList<QCommandLineOption> &options,
                 const QString &argument, const QString &argumentHelp,
                 const QString &argumentSyntax);

} // namespace cli
