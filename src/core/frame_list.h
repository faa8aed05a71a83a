// SPDX-License-Identifier: MIT
#pragma once

// The engine's frame list (engine/frame_list.h), written into a QByteArray.

#include "engine/frame_list.h"

#include <QByteArray>

namespace core {

using FrameList = engine::BasicFrameList<QByteArray>;

} // namespace core
