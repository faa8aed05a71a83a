// SPDX-License-Identifier: MIT
#pragma once

#include <chrono>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <string>
#include <string_view>
#include <sys/stat.h>

namespace cli {

// Output could not be written (a full disk, a closed pipe): never mistaken for an answer.
struct OutputError
{
    int systemError;
    // The reader of a pipe went away (head -1): it wants no more, and no word of it.
    bool readerGone() const;
};

// Buffered output to a file descriptor, written as the answer grows. A write that fails throws
// OutputError, so a full disk is told apart from "something is missing".
class Output
{
  public:
    explicit Output(int fd) : m_fd(fd) {}
    ~Output();
    Output(const Output &) = delete;
    Output &operator=(const Output &) = delete;

    void write(std::string_view bytes)
    {
        m_buffer.append(bytes);
        flushWhenFull();
    }
    void write(char c) { m_buffer += c; }
    // Writes what is buffered; throws OutputError when it cannot.
    void flush();
    // For writers that build text in place; flushed when large.
    std::string &buffer() { return m_buffer; }
    void flushWhenFull()
    {
        if (m_buffer.size() >= kFlushAt)
            flush();
    }

  private:
    static constexpr std::size_t kFlushAt = 1 << 16;
    int m_fd;
    std::string m_buffer;
    bool m_failed = false;
};

// A one-line progress display, redrawn at most ten times a second, for a terminal's stderr.
class Progress
{
  public:
    // draw gets the line to show, or the empty text to clear it.
    Progress(std::int64_t total, std::function<void(const std::string &)> draw);
    ~Progress();
    Progress(const Progress &) = delete;
    Progress &operator=(const Progress &) = delete;

    void update(std::int64_t tested, std::int64_t missing);

  private:
    std::int64_t m_total;
    std::function<void(const std::string &)> m_draw;
    bool m_drew = false;
    std::chrono::steady_clock::time_point m_start;
    std::chrono::steady_clock::time_point m_drawnAt;
};

} // namespace cli

namespace cli {

struct Console;

// An answer written to a file as a whole or not at all: to a temporary name beside it, renamed
// into place once complete, so that a task killed half way leaves nothing that looks finished.
// A symbolic link is followed: the file it names is replaced, in its own folder, and keeps its
// mode (and its owner and group where the program may set them). What is not a regular file (a
// device, a FIFO, a terminal, /dev/stdout or /proc/self/fd/N) is written into as it stands,
// never replaced.
class OutputFile
{
  public:
    // Throws OutputError when the target cannot be opened or the temporary file made.
    explicit OutputFile(const std::string &path);
    ~OutputFile();
    OutputFile(const OutputFile &) = delete;
    OutputFile &operator=(const OutputFile &) = delete;

    int fd() const { return m_fd; }
    // Puts the file in place (or, written into directly, makes sure it was written). Throws
    // OutputError.
    void commit();

  private:
    std::string m_path;      // the file replaced: the target, its links followed
    std::string m_temporary; // empty when the target is written into directly
    int m_fd = -1;
    bool m_ownFd = true; // false: one of the program's own descriptors (/dev/stdout)
    bool m_existed = false;
    struct stat m_was = {};
};

// The time the answer being written holds as of (nanoseconds since the epoch): the file it goes
// to gets it as its modification time, once written, so that a later walk knows which folders
// may have changed unseen since. For a tree's walk, when it began; for a merge, the earliest of
// its shards'. Unset (0) at the start of each command.
void answerHoldsAsOf(std::int64_t ns);
std::int64_t wallClockNs();

// Runs the command with its answer going to the file (the standard output when empty): the
// file is put in place only when the command ends with an answer (exit 0 or 1, and 3 too
// where some folders failed and the others were answered).
int runWithOutputFile(const std::string &path, const Console &console,
                      const std::function<int(const Console &)> &command,
                      bool answeredDespiteFailures = false);

} // namespace cli
