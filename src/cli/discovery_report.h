// SPDX-License-Identifier: MIT
#pragma once

// The answer of discovery: the series of the folders read (or of a list's names), written as
// the request's format asks, with their gaps and, with --check, their bad frames.

#include "cli/frame_judge.h"
#include "cli/output.h"
#include "engine/frame_set.h"
#include "engine/series_finder.h"

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace cli {

struct Console;
struct FolderAnswer;
struct ScanRequest;

class DiscoveryReport
{
  public:
    // withFolder: each series' pattern and names are written joined to its folder.
    DiscoveryReport(const ScanRequest &request, const Console &console, bool withFolder);

    // Writes the answers (and the table's heading and totals on a terminal). Gives the exit
    // status.
    int write(const std::vector<FolderAnswer> &answers);
    void writeLine(std::string_view line);
    void flush() { m_out.flush(); }
    int status() const;

  private:
    // One series of a folder as discovery reports it.
    struct Row
    {
        std::string pattern;    // with the folder, as printed
        engine::FrameSet range; // tested
        engine::FrameSet missing;
        const engine::FoundSeries *series;
        // With --check: the bad frames among those present, and the frames to render again.
        std::vector<BadFrame> bad;
        engine::FrameSet again;
    };

    std::vector<Row> rows(const FolderAnswer &a);
    void judge(const std::vector<FolderAnswer> &answers, std::vector<std::vector<Row>> &rowsOf);
    void writeHeader();
    void writeTotals();
    void writeFolder(const FolderAnswer &a, const std::vector<Row> &rows);
    std::string tableLine(const Row &r) const;
    std::string jsonLine(const FolderAnswer &a, const Row &r) const;
    void writeNames(const FolderAnswer &a, const std::vector<Row> &rows);
    void writeSingles(const FolderAnswer &a);

    const ScanRequest &m_request;
    const Console &m_console;
    Output m_out;
    const bool m_withFolder;
    const bool m_header;
    const std::string m_options; // the walk's options, as its folder records give them
    int m_patternWidth = 0, m_spanWidth = 0;
    bool m_gaps = false, m_failed = false, m_anyRead = false;
    std::int64_t m_missing = 0, m_present = 0, m_series = 0, m_bad = 0;
};

} // namespace cli
