// SPDX-License-Identifier: MIT
#include "cli/watch_report.h"

#include "cli/arguments.h"
#include "cli/json.h"
#include "cli/scan_command.h"
#include "cli/scan_request.h"
#include "cli/texts.h"
#include "cli/writers.h"
#include "engine/conversions.h"
#include "engine/frame_list.h"

#include <sys/stat.h>
#include <unistd.h>

namespace cli::watch {

namespace {

// Turns the events of a watch into names or JSON on the output, messages on the error stream and a
// live line of counts. An event stores its counts first, so that any redraw shows them, then
// writes its text and asks for the line. Redraws closer together than this interval are held back
// and marked pending, for the wait loop to pick up through dueAt() and due(). Messages, and
// answers that share the terminal, take the line away first and draw it again after. What is
// written gathers in m_out until caughtUp() or done() flushes it; done() also sets the exit
// status.
constexpr std::chrono::milliseconds kLineEvery(100);

std::string grouped(std::int64_t number)
{
    return engine::groupedNumber(number);
}

// Keeps the order of the events, which done() needs when it walks the result beside the missing
// frames.
std::vector<BadFrame> badFrames(const std::vector<BadEvent> &bad)
{
    std::vector<BadFrame> frames;
    frames.reserve(bad.size());
    for (const BadEvent &b : bad)
        frames.push_back(BadFrame{b.frame, b.name, b.fault, b.detail, b.systemError});
    return frames;
}

std::string event(const char *what, const FrameEvent &f)
{
    JsonObject o;
    o.string("event", what).number("frame", f.frame).name("name", f.name);
    return o.take() + '\n';
}

} // namespace

// Request and console are kept by reference and must outlive the reporter. The parts of the name
// are set once here, so done() needs only a number to build each missing name.
Reporter::Reporter(const ScanRequest &request, const Console &console)
    : m_request(request), m_console(console), m_out(console.out)
{
    const engine::Series &s = request.series;
    m_names.setParts(s.folder, s.prefix, s.suffix, s.figure);
    m_outIsTerminal = ::isatty(console.out) == 1;
    struct stat st;
    // If fstat() fails this stays false, and readerFd() gives -1 as for an output that is no pipe.
    m_outIsPipe = ::fstat(console.out, &st) == 0 && S_ISFIFO(st.st_mode);
}

Reporter::~Reporter()
{
    // Also takes the line away when an exception, such as the one from readerGone(), ends the
    // watch before done().
    clearLine();
}

void Reporter::waiting(const Count &count)
{
    m_count = count;
    showLine(true);
}

void Reporter::arrived(const FrameEvent &f)
{
    m_count = f.count;
    // Kept for every format, since the live line shows it even where nothing is written until
    // done().
    m_lastArrived = f.name;
    switch (m_request.format) {
    case Format::Names:
        m_out.write(f.name);
        m_out.write(m_request.nul ? '\0' : '\n');
        break;
    case Format::Json:
        m_out.write(event("arrived", f));
        break;
    default:
        break;
    }
    showLine(false);
}

void Reporter::gone(const FrameEvent &f)
{
    m_count = f.count;
    if (m_request.format == Format::Json)
        m_out.write(event("gone", f));
    else
        say(tr("%1 was removed: it is missing again").arg(shownText(f.name)));
    showLine(false);
}

void Reporter::writing(const FrameEvent &f)
{
    m_count = f.count;
    if (m_request.format == Format::Json)
        m_out.write(event("writing", f));
    else
        say(tr("%1 is being written again: waiting for it to be closed").arg(shownText(f.name)));
    showLine(false);
}

void Reporter::bad(const BadEvent &b)
{
    m_count = b.count;
    if (m_request.format == Format::Json) {
        JsonObject o;
        o.string("event", "bad")
            .number("frame", b.frame)
            .name("name", b.name)
            .string("why", engine::faultName(b.fault))
            .string("detail", b.detail);
        m_out.write(o.take() + '\n');
    } else {
        say(tr("%1 is bad (%2: %3): waiting for it to be written again")
                .arg(shownText(b.name), faultWord(b.fault), b.detail));
    }
    showLine(false);
}

void Reporter::progress(const Count &count)
{
    m_count = count;
    showLine(false);
}

void Reporter::note(const std::string &how)
{
    if (m_request.verbose)
        m_console.error("morvent-scan: " + how);
}

void Reporter::say(const std::string &message)
{
    // Saved first because clearLine() resets it. The redraw skips the interval, or the line would
    // stay away until a later event.
    const bool shown = m_lineShown;
    clearLine();
    m_console.error("morvent-scan: " + message);
    if (shown)
        showLine(true);
}

void Reporter::showLine(bool now)
{
    // Without a progress function m_lineShown is never set, which is what lets clearLine() call it
    // unchecked.
    if (!m_console.progress)
        return;
    const Clock::time_point t = Clock::now();
    // With a line drawn at 0 ms, an event at 40 ms only marks it pending; dueAt() then gives 100
    // ms, and due() draws the counts as they stand by then.
    if (!now && m_lineShown && t - m_lineDrawnAt < kLineEvery) {
        m_linePending = true;
        return;
    }
    const std::string missing = grouped(m_count.missing);
    const std::string total = grouped(m_count.total);
    if (m_lastArrived) {
        m_console.progress(tr("waiting: %1 of %2 missing … last %3")
                               .arg(missing, total, shownText(*m_lastArrived)));
    } else {
        m_console.progress(tr("waiting: %1 of %2 missing …").arg(missing, total));
    }
    m_lineShown = true;
    m_linePending = false;
    m_lineDrawnAt = t;
}

bool Reporter::dueAt(Clock::time_point &at) const
{
    if (!m_linePending)
        return false;
    at = m_lineDrawnAt + kLineEvery;
    return true;
}

void Reporter::due(Clock::time_point)
{
    showLine(true);
}

int Reporter::readerFd() const
{
    return m_outIsPipe ? m_console.out : -1;
}

void Reporter::readerGone()
{
    // Leaves the wait as an exception with the same error that a write to a pipe without readers
    // gives.
    throw OutputError{EPIPE};
}

void Reporter::clearLine()
{
    if (m_lineShown)
        m_console.progress(std::string());
    m_lineShown = false;
    // A redraw held back is dropped too; callers that still want the line draw it anew from
    // m_count.
    m_linePending = false;
}

void Reporter::caughtUp()
{
    flush();
}

void Reporter::flush()
{
    // Nothing to write, so the line is not taken away and redrawn for no reason.
    if (m_out.buffer().empty())
        return;
    // The answer and the line share a terminal: the line steps aside while the answer is
    // written.
    const bool shown = m_lineShown && m_outIsTerminal;
    if (shown)
        clearLine();
    m_out.flush();
    if (shown)
        showLine(true);
}

void Reporter::done(const DoneEvent &d)
{
    // With the line gone, neither flush() nor say() brings it back below.
    clearLine();
    m_count = d.count;
    const std::int64_t missing = d.count.missing;
    if (m_request.format == Format::Names) {
        // The arrived names go out before the messages about the missing ones, which go to the
        // error stream and keep the output to names alone.
        flush();
        if (missing > 0) {
            std::string list;
            engine::BasicFrameList<std::string> frames(list);
            for (engine::FrameSet::Cursor c(d.missing); !c.atEnd(); c.advance())
                frames.add(c.number());
            frames.finish();
            const std::string count = grouped(missing);
            const std::string total = grouped(d.count.total);
            say(d.ending == Ending::Stopped
                    ? tr("the wait was stopped: %1 of %2 frames are still missing: %3")
                          .arg(count, total, list)
                    : tr("the wait timed out: %1 of %2 frames are still missing: %3")
                          .arg(count, total, list));
            if (!d.bad.empty())
                say(tr("of them bad: %1").arg(badFramesText(badFrames(d.bad))));
        }
    } else {
        const std::unique_ptr<Writer> writer = makeWriter(m_request, m_out);
        writer->begin();
        // JSON counts the missing apart from the bad; the others give both, to render again.
        const bool apart = m_request.format == Format::Json;
        const std::vector<BadFrame> bad = badFrames(d.bad);
        // One pass over two lists, both needed in ascending order of frame. With 3, 5 and 8
        // missing and 5 bad, JSON gets 3 and 8 as missing, and finish() is told 3 - 1 = 2; the
        // other formats get all three and the count 3.
        size_t next = 0;
        for (engine::FrameSet::Cursor c(d.missing); !c.atEnd(); c.advance()) {
            const std::int32_t n = c.number();
            while (next < bad.size() && bad[next].frame < n)
                ++next;
            if (apart && next < bad.size() && bad[next].frame == n)
                continue;
            m_names.build(n);
            writer->missing(n, m_names.name());
        }
        if (m_request.check.enabled)
            writer->bad(bad);
        writer->finish(d.count.total, apart ? missing - std::int64_t(bad.size()) : missing);
    }
    m_out.flush();
    // Only the count decides: a wait that was stopped or timed out gives the same status, and a
    // bad frame counts as missing.
    m_status = missing > 0 ? SomethingMissing : NothingMissing;
}

} // namespace cli::watch
