// SPDX-License-Identifier: MIT
// The cursor an X display shows at the pointer, read from outside the program that set it.
#pragma once

#include <cstdint>

namespace bench {

class CursorWatch
{
  public:
    // display: as in $DISPLAY.
    explicit CursorWatch(const char *display);
    ~CursorWatch();
    CursorWatch(const CursorWatch &) = delete;
    CursorWatch &operator=(const CursorWatch &) = delete;

    bool ok() const { return m_display != nullptr; }
    // Tells one cursor image from another: its size, hot spot and pixels.
    std::uint64_t signature();

  private:
    void *m_display = nullptr;
};

} // namespace bench
