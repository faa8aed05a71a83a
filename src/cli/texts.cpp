// SPDX-License-Identifier: MIT
#include "cli/texts.h"

#include "cli/arguments.h"

#include <QCoreApplication>
#include <QString>

namespace cli {

engine::Text tr(const char *source, const char *disambiguation, long long n)
{
    return engine::Text(
        QCoreApplication::translate("MorventScan", source, disambiguation, int(n)).toStdString());
}

std::string shownText(std::string_view bytes)
{
    return argumentText(QByteArrayView(bytes.data(), qsizetype(bytes.size()))).toStdString();
}

} // namespace cli
