// SPDX-License-Identifier: MIT
#pragma once

#include "cli/frame_judge.h"
#include "core/series_scan.h"
#include "engine/folder.h"
#include "engine/frame_check.h"
#include "engine/frame_set.h"

#include <atomic>
#include <chrono>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace cli {

struct Console;
struct ScanRequest;

// A length of time as a user writes it: "90", "90s", "20m", "2h", "1d", "1h30m", "2.5" (a bare
// number is seconds). The milliseconds, or nothing when the text is no length of time.
std::optional<std::int64_t> parseDuration(std::string_view text);

// --watch: checks the series once, then follows it until no frame is missing (exit 0), or the
// timeout runs out or SIGINT/SIGTERM comes (the frames still missing written, exit 1). Frames
// that arrive or go away are written as they do. Throws QueryError when the folder fails or
// vanishes, OutputError when the answer cannot be written.
int runWatch(const ScanRequest &request, const Console &console);

} // namespace cli

namespace cli::watch {

using Clock = std::chrono::steady_clock;

// What a watch waits for, and how.
struct Request
{
    // The series: the bytes of its folder and of its names' parts, the frames waited for, the
    // smallest size that counts.
    core::Series series;
    // The folder as messages name it.
    std::string folderText;
    core::Strategy strategy = core::Strategy::Auto;
    // Times in milliseconds; no timeout when negative.
    std::int64_t timeoutMs = -1;
    std::int64_t settleMs = 0;
    std::int64_t intervalMs = 3000;
    // A poll every interval whatever the file system.
    bool poll = false;
    // The frames there at the first check are told of first, as arrivals.
    bool existing = false;
    // SIGINT and SIGTERM end the wait (not where the caller takes them itself).
    bool stopOnSignals = true;
    // With --check: the frames there judged too; a bad one is waited on.
    CheckRequest check;
};

// The watch the command line's request asks for.
Request requestOf(const ScanRequest &request);

enum class Ending { Complete, TimedOut, Stopped };

// How many frames of the series are missing, of how many.
struct Count
{
    std::int64_t missing = 0;
    std::int64_t total = 0;
};

// A frame that came, went, or is being written again: its number and its name (the bytes of
// its path from the series' folder), and the count as it stands after it.
struct FrameEvent
{
    std::int32_t frame = 0;
    std::string name;
    Count count;
};

// With --check: a frame there but bad (missing until it is written again).
struct BadEvent
{
    std::int32_t frame = 0;
    std::string name;
    engine::FrameFault fault = engine::FrameFault::None;
    std::string detail;
    // For Unreadable: the errno.
    int systemError = 0;
    Count count;
};

// The end of the wait: what ended it, the frames still missing (the bad ones among them), and
// the bad ones in frame order.
struct DoneEvent
{
    Ending ending = Ending::Complete;
    engine::FrameSet missing;
    std::vector<BadEvent> bad;
    Count count;
};

// What a watch tells as it goes, called on the thread that runs it, in the order things happen.
// A callback may throw: the wait ends with its exception.
class Listener
{
  public:
    virtual ~Listener() = default;

    // The first check is done and the wait begins (only when something is missing).
    virtual void waiting(const Count &count) { (void)count; }
    // Frame n came (it is no longer missing), went (it is missing again), or is being written
    // again in place (missing until it is closed).
    virtual void arrived(const FrameEvent &frame) = 0;
    virtual void gone(const FrameEvent &frame) = 0;
    virtual void writing(const FrameEvent &frame) = 0;
    virtual void bad(const BadEvent &frame) = 0;
    // The count of missing frames changed without a word of its own.
    virtual void progress(const Count &count) { (void)count; }
    // How the changes are learnt of (inotify, a poll), once they are.
    virtual void note(const std::string &how) { (void)how; }
    // The last event.
    virtual void done(const DoneEvent &done) = 0;

    // The wait is about to sleep: what was told can be written out.
    virtual void caughtUp() {}
    // A time at which the listener wants due() called, if it wants one.
    virtual bool dueAt(Clock::time_point &at) const
    {
        (void)at;
        return false;
    }
    virtual void due(Clock::time_point now) { (void)now; }
    // A descriptor whose hang-up (the reader of a pipe gone) ends the wait through readerGone(),
    // which may throw; -1 for none.
    virtual int readerFd() const { return -1; }
    virtual void readerGone() {}
};

// Ends a watch from any thread: once stop() is called the wait ends as a timeout does (the
// frames still missing told in done()).
class StopToken
{
  public:
    StopToken();
    void stop() noexcept;
    bool stopped() const { return m_stopped.load(); }
    // Readable once stopped; -1 when it could not be made (stop() then only sets the flag).
    int fd() const { return m_read.get(); }

  private:
    engine::UniqueFd m_read;
    engine::UniqueFd m_write;
    std::atomic<bool> m_stopped{false};
};

// The failure that ends a watch: the folder cannot be read, is gone, or its file system went.
struct Failure
{
    std::string message;
};

// Runs the watch of request.series: events go to listener, stop (may be null) ends it. Throws
// Failure, or what a callback threw.
void run(const Request &request, Listener &listener, const StopToken *stop = nullptr);

} // namespace cli::watch
