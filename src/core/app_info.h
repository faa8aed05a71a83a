// SPDX-License-Identifier: MIT
#pragma once

#include "morvent_config.h"

#include <QString>
#include <cstdint>

namespace core {

// The application's title and version, fixed at build time.
QString appTitle();
constexpr std::int16_t appMajor = MORVENT_VERSION_MAJOR;
constexpr std::int16_t appMinor = MORVENT_VERSION_MINOR;
constexpr std::int16_t appRevision = MORVENT_VERSION_PATCH;

// "Ver." major "." minor "." revision.
QString versionText();

} // namespace core
