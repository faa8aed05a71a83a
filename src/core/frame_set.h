// SPDX-License-Identifier: MIT
#pragma once

// The engine's frame set (engine/frame_set.h) under the name core's callers know, and a frame
// set read from a text of Qt.

#include "engine/frame_set.h"

#include <QString>
#include <QStringView>
#include <optional>

namespace core {

using engine::FrameSet;

// FrameSet::parse of the text; the part that is not one, as it stands between its commas in
// the text, in badPart.
std::optional<FrameSet> parseFrameSet(QStringView text, QString *badPart = nullptr);

} // namespace core
