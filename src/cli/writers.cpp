// SPDX-License-Identifier: MIT
#include "cli/writers.h"

#include "cli/arguments.h"
#include "cli/json.h"
#include "cli/output.h"
#include "engine/folder.h"
#include "engine/frame_list.h"
#include "engine/paths.h"

#include <climits>
#include <cstdio>
#include <string>
#include <string_view>
#include <unistd.h>

namespace cli {

// Turns the missing numbers of a scan into output text, in the form the request's format selects.
// makeWriter() picks the writer, which is then driven through missing() in ascending order and
// closed by finish(). Ranges and JSON share a collector that holds one open run and passes it on
// only when a gap or finish() ends it, so without finish() the last run is lost. Progress is
// dropped while no receiver is set.
void Writer::progress(std::int64_t tested, std::int64_t missing)
{
    if (m_progress)
        m_progress->update(tested, missing);
}

namespace {

// One missing name a line (or ended with NUL).
class NamesWriter : public Writer
{
  public:
    NamesWriter(Output &out, char separator, std::string folder)
        : Writer(out), m_separator(separator), m_folder(std::move(folder))
    {}
    void missing(std::int32_t, std::string_view name) override
    {
        m_out.write(m_folder);
        m_out.write(name);
        m_out.write(m_separator);
    }
    // Nothing is held back: missing() has already written each name with its separator.
    void finish(std::int64_t, std::int64_t) override {}

  private:
    char m_separator;
    std::string m_folder; // empty unless the names are printed with it
};

// Runs of consecutive missing numbers, given to ran() as each ends.
class RunWriter : public Writer
{
  public:
    using Writer::Writer;
    void missing(std::int32_t n, std::string_view name) override
    {
        // Compared in 64 bits, since m_last + 1 would overflow at the largest std::int32_t. With
        // 5, 6, 9: 5 opens a run, 6 extends it, and 9 is not 7, so 5 to 6 is ended and 9 opens the
        // next.
        if (!m_open || std::int64_t(n) != std::int64_t(m_last) + 1) {
            endRun();
            m_open = true;
            m_first = n;
            // Copied, because the run outlives this call and a view does not keep its bytes alive.
            m_firstName.assign(name);
        }
        m_last = n;
        m_lastName.assign(name);
    }

  protected:
    // Does nothing when no run is open, so finish() can call it even if no number was missing.
    void endRun()
    {
        if (m_open)
            ran(m_first, m_last, m_firstName, m_lastName);
        m_open = false;
    }
    virtual void ran(std::int32_t first, std::int32_t last, const std::string &firstName,
                     const std::string &lastName) = 0;

  private:
    bool m_open = false;
    std::int32_t m_first = 0;
    std::int32_t m_last = 0;
    std::string m_firstName;
    std::string m_lastName;
};

// scan_0100.jpg..scan_0104.jpg, one run a line.
class RangesWriter : public RunWriter
{
  public:
    RangesWriter(Output &out, char separator, std::string folder)
        : RunWriter(out), m_separator(separator), m_folder(std::move(folder))
    {}
    void finish(std::int64_t, std::int64_t) override { endRun(); }

  private:
    void ran(std::int32_t first, std::int32_t last, const std::string &firstName,
             const std::string &lastName) override
    {
        m_out.write(m_folder);
        m_out.write(firstName);
        // A run of one number is written as a single name; otherwise the folder is repeated, so
        // that both ends carry it.
        if (last != first) {
            m_out.write("..");
            m_out.write(m_folder);
            m_out.write(lastName);
        }
        m_out.write(m_separator);
    }

    char m_separator;
    std::string m_folder;
};

// The series and its missing runs as one JSON object, of the fields discovery writes too.
class JsonWriter : public RunWriter
{
  public:
    JsonWriter(Output &out, const ScanRequest &request)
        : RunWriter(out), m_request(request), m_frames(m_framesText)
    {}
    void begin() override
    {
        const ScanRequest &r = m_request;
        // The folder as given; the working folder, when none was, as ".".
        const std::string &given = r.folder;
        const std::string_view front(r.series.prefix.data(), std::size_t(r.series.prefix.size()));
        const std::string_view rear(r.series.suffix.data(), std::size_t(r.series.suffix.size()));
        SeriesJsonHead h;
        h.folder = r.folders.empty() && given == engine::workingFolder() ? std::string(".") : given;
        h.pattern = engine::patternText(front, r.series.figure, rear);
        h.front = front;
        h.figure = r.series.figure;
        h.rear = rear;
        h.ranged = true;
        // The ends come from the frame set when there is one, else from the requested range.
        h.start = r.series.frames.isEmpty() ? r.start : r.series.frames.first();
        h.end = r.series.frames.isEmpty() ? r.end : r.series.frames.last();
        // The array of runs is left open here: ran() fills it and finish() closes it.
        m_out.write(seriesJsonHead(h) + '[');
    }
    void missing(std::int32_t n, std::string_view name) override
    {
        // Runs are written as they end, while the same numbers gather in m_framesText, which is
        // only written with the tail.
        RunWriter::missing(n, name);
        m_frames.add(n);
    }
    void bad(const std::vector<BadFrame> &bad) override { m_bad = jsonBad(bad); }
    void finish(std::int64_t tested, std::int64_t missing) override
    {
        // The last run has to go out before the bracket that closes the array, and the frame list
        // must be finished before its text is copied into the tail.
        endRun();
        m_frames.finish();
        SeriesJsonTail t;
        t.frames = m_framesText;
        t.tested = tested;
        t.missing = missing;
        t.bad = m_bad;
        m_out.write(']' + seriesJsonTail(t) + '\n');
    }

  private:
    void ran(std::int32_t first, std::int32_t last, const std::string &,
             const std::string &) override
    {
        // The numbers 3, 4, 9 give [3,4],[9,9]: a single number is a run with equal ends.
        m_out.write((m_firstRun ? "[" : ",[") + std::to_string(first) + ',' + std::to_string(last) +
                    ']');
        m_firstRun = false;
    }

    // Held by reference and read in begin(), so the request must still exist then.
    const ScanRequest &m_request;
    std::string m_bad; // with --check, as the judge writes it
    bool m_firstRun = true;
    // Must stay declared before m_frames, which is constructed on it: members are initialised in
    // declaration order.
    std::string m_framesText;
    engine::FrameList m_frames;
};

// 5,17-20,33: the frame list, written out as it grows.
class FramesWriter : public Writer
{
  public:
    explicit FramesWriter(Output &out) : Writer(out), m_frames(out.buffer()) {}
    void missing(std::int32_t n, std::string_view) override
    {
        m_frames.add(n);
        // m_frames appends straight to the output's buffer, not through write(), so flushing is
        // offered after each number.
        m_out.flushWhenFull();
    }
    void finish(std::int64_t, std::int64_t) override
    {
        m_frames.finish();
        m_out.write('\n');
    }

  private:
    engine::FrameList m_frames;
};

// How many are missing.
class CountWriter : public Writer
{
  public:
    using Writer::Writer;
    // Names are ignored; the total arrives with finish().
    void missing(std::int32_t, std::string_view) override {}
    void finish(std::int64_t, std::int64_t missing) override
    {
        m_out.write(std::to_string(missing) + '\n');
    }
};

} // namespace

std::unique_ptr<Writer> makeWriter(const ScanRequest &request, Output &out)
{
    const char separator = request.nul ? '\0' : '\n';
    // Left empty unless full paths are asked for, so the writers can put it before each name
    // without a test.
    const std::string folder = request.fullPath ? request.series.folder : std::string();
    switch (request.format) {
    case Format::Names:
        return std::make_unique<NamesWriter>(out, separator, folder);
    case Format::Ranges:
        return std::make_unique<RangesWriter>(out, separator, folder);
    case Format::Frames:
        return std::make_unique<FramesWriter>(out);
    case Format::Json:
        return std::make_unique<JsonWriter>(out, request);
    case Format::Count:
    case Format::Table:
        return std::make_unique<CountWriter>(out);
    }
    // Reached only when format holds a value none of the cases names; the caller then gets a null
    // pointer.
    return nullptr;
}

} // namespace cli
