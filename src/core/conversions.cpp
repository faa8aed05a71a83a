// SPDX-License-Identifier: MIT
#include "core/conversions.h"

#include "engine/name_builder.h"

#include <QByteArray>
#include <string>
#include <string_view>

namespace core {

// Carries Qt's texts to the engine's conversions and the results back. Numbers are parsed from a
// UTF-8 copy, held in a local so that the view given to the engine stays valid during the call.
std::int16_t toInt16(QStringView text)
{
    const QByteArray utf8 = text.toUtf8();
    return engine::toInt16(std::string_view(utf8.constData(), size_t(utf8.size())));
}

std::int32_t toInt32(QStringView text)
{
    const QByteArray utf8 = text.toUtf8();
    return engine::toInt32(std::string_view(utf8.constData(), size_t(utf8.size())));
}

void appendNumber(QString &out, std::int32_t number, qsizetype patternLength)
{
    engine::NameBuilder::appendNumber(out, number, int(patternLength));
}

QString groupedNumber(qint64 number)
{
    return QString::fromStdString(engine::groupedNumber(number));
}

} // namespace core
