// SPDX-License-Identifier: MIT
#pragma once

// What a watch writes: each frame that arrives or goes (names, or JSON events), the live line
// on a terminal, its messages, and the last answer when the wait ends.

#include "cli/frame_judge.h"
#include "cli/output.h"
#include "cli/watch_frames.h"
#include "engine/name_builder.h"

#include <QString>
#include <cstdint>
#include <optional>

namespace cli {
struct Console;
struct ScanRequest;
} // namespace cli

namespace cli::watch {

enum class Ending { Complete, TimedOut, Stopped };

class Reporter
{
  public:
    Reporter(const ScanRequest &request, const Console &console, const MissingFrames &missing);
    ~Reporter();
    Reporter(const Reporter &) = delete;
    Reporter &operator=(const Reporter &) = delete;

    // Frame n came (it is no longer missing), or went (it is missing again).
    void arrived(std::int32_t n);
    void gone(std::int32_t n);
    // Frame n, there, is being written again in place: it is missing until it is closed.
    void writing(std::int32_t n);
    // With --check: frame n is there but bad; it is waited on until it is replaced.
    void bad(const BadFrame &b);
    // The count of missing frames changed without a word.
    void counted() { showLine(false); }
    // A message on stderr, the line stepping aside.
    void say(const QString &message);

    // Draws the live line: now, or at most ten times a second.
    void showLine(bool now);
    // When a line held back is to be drawn, if one is.
    bool lineDue(Clock::time_point &at) const;
    void clearLine();
    // Writes what the answer holds so far.
    void flush();

    // The last answer: the frames still missing, and with --check the bad ones (missing too,
    // in the count), which the formats of frames to render again give with them and JSON
    // apart. The exit status.
    int finish(Ending ending, const std::vector<BadFrame> &bad = {});

  private:
    const ScanRequest &m_request;
    const Console &m_console;
    const MissingFrames &m_missing;
    Output m_out;
    engine::NameBuilder m_names;
    std::optional<std::int32_t> m_lastArrived;
    bool m_outIsTerminal = false;
    bool m_lineShown = false;
    bool m_linePending = false;
    Clock::time_point m_lineDrawnAt;
};

} // namespace cli::watch
