// SPDX-License-Identifier: MIT
#pragma once

// The engine's bytes and UTF-8 texts (std::string, std::string_view) beside Qt's.

#include "engine/failure.h"

#include <QByteArray>
#include <QByteArrayView>
#include <QString>
#include <string>
#include <string_view>

namespace core {

inline std::string_view stdView(QByteArrayView bytes)
{
    return std::string_view(bytes.data(), size_t(bytes.size()));
}

inline std::string stdBytes(QByteArrayView bytes)
{
    return std::string(bytes.data(), size_t(bytes.size()));
}

inline QByteArray qBytes(std::string_view bytes)
{
    return QByteArray(bytes.data(), qsizetype(bytes.size()));
}

// A UTF-8 text of the engine as Qt's text.
inline QString qText(std::string_view utf8)
{
    return QString::fromUtf8(utf8.data(), qsizetype(utf8.size()));
}

// The description of a failure as the window shows it.
inline QString descriptionOf(const engine::Failure &failure)
{
    return qText(failure.description());
}

} // namespace core
