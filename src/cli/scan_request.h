// SPDX-License-Identifier: MIT
#pragma once

#include "cli/frame_judge.h"
#include "engine/series_scan.h"
#include "engine/tile_name.h"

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

// What the command line asks for: the series as the bytes the file system is asked with, and
// how the answer is written. Folders, files and views are the bytes of the arguments; messages
// show them through shownText.
struct ScanRequest
{
    // FOLDER as given (the working folder when none was).
    std::string folder;
    // START and END as given (startGiven, endGiven), else these; the numbers tested are those
    // of the series.
    std::int32_t start = 0;
    std::int32_t end = 9999;
    // The digits of each "#" of --pattern, and whether the pattern's digits were one "#" as one.
    int hashWidth = 1;
    bool loneHash = false;
    // The --frames text that gave the numbers to test (empty for START to END).
    std::string framesText;
    // The series as the file system is asked for it: the bytes of the folder, of FRONT and REAR,
    // the digits (FIGURE) and the numbers to test.
    engine::Series series = defaultSeries();
    // The names asked for when none are given: Test_####.txt.
    static engine::Series defaultSeries();
    // A pattern with a texture's tile token: its names, and the tiles expected (--tiles; of a
    // pattern without a frame, --frames too), which none given leaves to the texture's other
    // maps.
    std::optional<engine::TileName> tiles;
    engine::FrameSet expectedTiles;
    bool tilesGiven = false;
    // A pattern with a stereo view token (%V: the view's name, %v: its first letter): each
    // view a series of its own, of those given (--views) or else found.
    bool viewToken = false;
    std::vector<std::string> views;
    // With no pattern given, the series are found in each folder.
    bool discover = false;
    std::vector<std::string> folders;
    bool recursive = false;
    bool singles = false;
    // Discovery over the names of this file ("-": the standard input) instead of folders.
    std::string fromList;
    int threads = 16;
    // -r from an earlier walk's JSON lines, and one shard of a plan (shard -1: none).
    std::string since;
    std::string plan;
    int shard = -1;
    // The answer goes to this file, put in place once complete (empty: the standard output).
    std::string outputFile;
    bool startGiven = false;
    bool endGiven = false;
    // No --start, --end, --frames or --settings: the range is that of the series present, which
    // the scan puts into series.frames; START and END stay as given.
    bool rangeFromFiles = false;
    Format format = Format::Names;
    engine::Strategy strategy = engine::Strategy::Auto;
    bool nul = false;
    // Names printed with their folder.
    bool fullPath = false;
    // --watch: the series followed until no frame is missing. Times in milliseconds; no
    // timeout when negative.
    bool watch = false;
    // SIGINT and SIGTERM end the wait (not where the caller takes them itself).
    bool stopOnSignals = true;
    std::int64_t timeoutMs = -1;
    std::int64_t settleMs = 0;
    std::int64_t intervalMs = 3000;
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
