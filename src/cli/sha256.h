// SPDX-License-Identifier: MIT
#pragma once

// SHA-256 (FIPS 180-4), for names that are stored: the name of a plan in its shards' answers.

#include <array>
#include <cstdint>
#include <string>
#include <string_view>

namespace cli {

class Sha256
{
  public:
    Sha256();
    void add(std::string_view bytes);
    // The digest of everything added; the hash takes nothing more after.
    std::array<std::uint8_t, 32> result();
    // The digest in lowercase hexadecimal, 64 digits.
    std::string hexResult();

  private:
    void block(const std::uint8_t *p);

    std::array<std::uint32_t, 8> m_state;
    std::array<std::uint8_t, 64> m_buffer = {};
    std::size_t m_buffered = 0;
    std::uint64_t m_length = 0; // bytes added
};

} // namespace cli
