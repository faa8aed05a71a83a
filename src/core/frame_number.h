// SPDX-License-Identifier: MIT
#pragma once

// The engine's rule of where a name holds its frame number (engine/frame_number.h), for the
// names of Qt: bytes as QByteArrayView, text as QStringView.

#include "engine/frame_number.h"

#include <QByteArrayView>
#include <QStringView>
#include <string_view>

namespace core {

using engine::NameNumber;

inline bool numberOfName(QByteArrayView name, NameNumber &out)
{
    return engine::numberOfName(std::string_view(name.data(), size_t(name.size())), out);
}

inline bool numberOfName(QStringView name, NameNumber &out)
{
    return engine::numberOfName(std::u16string_view(name.utf16(), size_t(name.size())), out);
}

inline bool numberBefore(QByteArrayView name, const NameNumber &last, NameNumber &out)
{
    return engine::numberBefore(std::string_view(name.data(), size_t(name.size())), last, out);
}

} // namespace core
