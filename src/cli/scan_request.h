// SPDX-License-Identifier: MIT
#pragma once

#include "cli/frame_judge.h"
#include "core/series_scan.h"
#include "engine/tile_name.h"

#include <QString>
#include <QStringList>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace cli {

enum ExitStatus {
    NothingMissing = 0,
    SomethingMissing = 1,
    UsageFailure = 2,
    QueryFailure = 3,
    OutputFailure = 4,
};

// The program's messages as Qt text, for the code that still writes them so: cli::tr's.
struct MorventScan
{
    static QString tr(const char *source, const char *disambiguation = nullptr, int n = -1);
};

// A usage error: the message names the bad argument.
struct UsageError
{
    std::string message; // UTF-8
};

// The folder could not be queried.
struct QueryError
{
    std::string message; // UTF-8
};

enum class Format { Names, Ranges, Frames, Json, Count, Table };

// What the command line asks for: the series, as texts for messages and as the bytes the
// file system is asked with, and how the answer is written.
struct ScanRequest
{
    QString folder;
    // START and END as given (startGiven, endGiven), else these; the numbers tested are those
    // of the series.
    std::int32_t start = 0;
    std::int32_t end = 9999;
    // The digits of each "#" of --pattern, and whether the pattern's digits were one "#" as one.
    int hashWidth = 1;
    bool loneHash = false;
    // The --frames text that gave the numbers to test (empty for START to END).
    QString framesText;
    // The series as the file system is asked for it: the bytes of the folder, of FRONT and REAR,
    // the digits (FIGURE) and the numbers to test.
    core::Series series = defaultSeries();
    // FRONT and REAR as texts, for messages: the series' bytes decoded.
    QString front() const;
    QString rear() const;
    // The names asked for when none are given: Test_####.txt.
    static core::Series defaultSeries();
    // A pattern with a texture's tile token: its names, and the tiles expected (--tiles; of a
    // pattern without a frame, --frames too), which none given leaves to the texture's other
    // maps.
    std::optional<engine::TileName> tiles;
    core::FrameSet expectedTiles;
    bool tilesGiven = false;
    // A pattern with a stereo view token (%V: the view's name, %v: its first letter): each
    // view a series of its own, of those given (--views) or else found.
    bool viewToken = false;
    QStringList views;
    // With no pattern given, the series are found in each folder.
    bool discover = false;
    QStringList folders;
    bool recursive = false;
    bool singles = false;
    // Discovery over the names of this file ("-": the standard input) instead of folders.
    QString fromList;
    int threads = 16;
    // -r from an earlier walk's JSON lines, and one shard of a plan (shard -1: none).
    QString since;
    QString plan;
    int shard = -1;
    // The answer goes to this file, put in place once complete (empty: the standard output).
    QString outputFile;
    bool startGiven = false;
    bool endGiven = false;
    // No --start, --end, --frames or --settings: the range is that of the series present, which
    // the scan puts into series.frames; START and END stay as given.
    bool rangeFromFiles = false;
    Format format = Format::Names;
    core::Strategy strategy = core::Strategy::Auto;
    bool nul = false;
    // Names printed with their folder.
    bool fullPath = false;
    // --watch: the series followed until no frame is missing. Times in milliseconds; no
    // timeout when negative.
    bool watch = false;
    // SIGINT and SIGTERM end the wait (not where the caller takes them itself).
    bool stopOnSignals = true;
    qint64 timeoutMs = -1;
    qint64 settleMs = 0;
    qint64 intervalMs = 3000;
    bool poll = false;
    // --existing: the frames there at the first check are printed first, as arrivals.
    bool existing = false;
    bool verbose = false;
    // --check: the present frames judged too; the bad ones are rendered again.
    CheckRequest check;
};

// What the arguments ask for: a scan, a text to show (the help, the version), or nothing but a
// usage error.
struct ParsedArguments
{
    enum class Action { Scan, Show, Error };
    Action action = Action::Scan;
    // With Scan.
    ScanRequest request;
    // With Show, the text for the standard output; with Error, the message (UTF-8).
    std::string text;
    // With Error: whether the message ends with the hint to --help (not for a settings file
    // that cannot be read).
    bool hint = true;
};

// Reads the arguments (the program's name first). Never ends the program.
ParsedArguments parseArguments(const std::vector<std::string> &given);

} // namespace cli
