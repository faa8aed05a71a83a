#pragma once

#include <QString>
#include <cstdint>

namespace platform {

// The application's title and version, fixed at build time.
QString appTitle();
constexpr std::int16_t appMajor = 1;
constexpr std::int16_t appMinor = 0;
constexpr std::int16_t appRevision = 1;

// "Ver." major "." minor "." revision.
QString versionText();

// The maker's three lines of the version dialog (build-time settings).
QString makerCopyright();
QString makerWeb();
QString makerMail();

} // namespace platform
