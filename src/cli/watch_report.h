// SPDX-License-Identifier: MIT
#pragma once

// What a watch writes on the command line: each frame that arrives or goes (names, or JSON
// events), the live line on a terminal, its messages, and the last answer when the wait ends.

#include "cli/frame_judge.h"
#include "cli/output.h"
#include "cli/watch.h"
#include "engine/name_builder.h"

#include <cstdint>
#include <optional>
#include <string>

namespace cli {
struct Console;
struct ScanRequest;
} // namespace cli

namespace cli::watch {

class Reporter : public Listener
{
  public:
    Reporter(const ScanRequest &request, const Console &console);
    ~Reporter() override;
    Reporter(const Reporter &) = delete;
    Reporter &operator=(const Reporter &) = delete;

    void waiting(const Count &count) override;
    void arrived(const FrameEvent &frame) override;
    void gone(const FrameEvent &frame) override;
    void writing(const FrameEvent &frame) override;
    // With --check: a bad frame, waited on until it is replaced.
    void bad(const BadEvent &b) override;
    void progress(const Count &count) override;
    // With --verbose, on stderr.
    void note(const std::string &how) override;
    // The last answer: the frames still missing, and with --check the bad ones (missing too,
    // in the count), which the formats of frames to render again give with them and JSON
    // apart.
    void done(const DoneEvent &done) override;

    // Writes what the answer holds so far.
    void caughtUp() override;
    // When a line held back is to be drawn, if one is; drawn when due.
    bool dueAt(Clock::time_point &at) const override;
    void due(Clock::time_point now) override;
    // The standard output when it is a pipe: a reader that goes away ends the wait.
    int readerFd() const override;
    void readerGone() override;

    // The exit status, once done.
    int status() const { return m_status; }

  private:
    // A message on stderr, the line stepping aside.
    void say(const std::string &message);
    // Draws the live line: now, or at most ten times a second.
    void showLine(bool now);
    void clearLine();
    void flush();

    const ScanRequest &m_request;
    const Console &m_console;
    Output m_out;
    engine::NameBuilder m_names;
    Count m_count;
    std::optional<std::string> m_lastArrived;
    bool m_outIsTerminal = false;
    bool m_outIsPipe = false;
    bool m_lineShown = false;
    bool m_linePending = false;
    Clock::time_point m_lineDrawnAt;
    int m_status = 0;
};

} // namespace cli::watch
