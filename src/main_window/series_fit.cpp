// SPDX-License-Identifier: MIT
#include "main_window/series_fit.h"

#include "core/code_page.h"
#include "core/failure.h"
#include "engine/series_finder.h"
#include "main_window/field_limits.h"

#include <cstdint>

using namespace fieldLimits;

// Judges whether a series fits the window's fields and turns code page bytes into text. A decoding
// failure arrives as an exception, which becomes false in one place and a fallback text in
// another. The first reason found is returned, and an empty one means that everything fits.
bool isText(QByteArrayView bytes)
{
    try {
        core::CodePage::system().decode(bytes);
        return true;
    } catch (const core::Failure &) {
        return false;
    }
}

QString shownText(QByteArrayView bytes)
{
    const core::CodePage &page = core::CodePage::system();
    try {
        return page.decode(bytes);
    } catch (const core::Failure &) {
    }
    if (page.isUtf8())
        return QString::fromUtf8(bytes);
    QString shown;
    // Goes byte by byte: 41 80 42 shows as A, the mark, B. One unreadable byte therefore costs
    // every non-ASCII character in the name.
    for (char c : bytes)
        shown += uchar(c) < 0x80 ? QChar(char16_t(uchar(c))) : QChar(u'\uFFFD');
    return shown;
}

QString whyFieldsCannotHold(std::int32_t number, int digits)
{
    if (number < kNumberLow)
        return QStringLiteral("負の番号は扱えません");
    if (number > kNumberHigh)
        return QStringLiteral("番号が") + QString::number(kNumberHigh) +
               QStringLiteral("を超えます");
    if (digits > kFigureHigh)
        return QStringLiteral("桁数が") + QString::number(kFigureHigh) +
               QStringLiteral("を超えます");
    return QString();
}

QString whyFieldsCannotHold(const engine::FoundSeries &series)
{
    if (!isText(series.prefix) || !isText(series.suffix))
        return QStringLiteral("名前をシステムの文字コードで表せません");
    QString why = whyFieldsCannotHold(series.first(), series.figure);
    // The last number can pass the upper limit although the first is within it.
    if (why.isEmpty())
        why = whyFieldsCannotHold(series.last(), series.figure);
    return why;
}
