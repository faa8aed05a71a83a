// SPDX-License-Identifier: MIT
#pragma once

// The options of morvent-scan, in the order of its help: one list for the parser and the help.
#include "cli/command_line.h"
#include "cli/texts.h"

#include <string>
#include <vector>

namespace cli::scan_options {

// Every option of the command but --help and --version, which the parser makes.
struct Options
{
    // Leaving out this option, --figure, --rear, --pattern and --settings together is what puts
    // the command in discovery mode, so giving it, even with an empty text, means one named
    // series.
    CommandLineOption front{"front", tr("Text before the number."), tr("TEXT")};
    // No default value is declared: when it is left out, the settings file's START is looked up,
    // and failing that the request keeps its initial start.
    CommandLineOption start{"start",
                            tr("First number (any 32-bit number). A --pattern "
                               "without --start, --end and --frames tests from "
                               "the first to the last file of the series found in "
                               "the folder."),
                            "N"};
    CommandLineOption end{"end", tr("Last number (any 32-bit number)."), "N"};
    // The bounds are enforced in readNames and not by the parser: 0 and 11 are both usage errors,
    // whether they come from here or from the settings file's FIGURE.
    CommandLineOption figure{"figure", tr("Digits of the number, with leading zeros (1 to 10)."),
                             "N"};
    CommandLineOption rear{"rear", tr("Text after the number."), tr("TEXT")};
    // It replaces --front, --figure and --rear, and giving any of them beside it is a usage error.
    // A tile token in it sends the request through readTiles instead of the split into front,
    // digits and rear.
    CommandLineOption pattern{
        "pattern",
        tr("FRONT, FIGURE and REAR in one, with a padding token for the digits: "
           "scan_####.jpg, scan_@@@@.jpg, scan_%04d.jpg, scan_$F4.jpg (scan_%d.jpg, scan_$F.jpg: "
           "no padding). A texture's tile token names its tiles: tex.<UDIM>.exr (also $UDIM, "
           "%(UDIM)d: tex.1001.exr), tex.<UVTILE>.exr (tex.u1_v1.exr), Mudbox's "
           "tex_u<U>_v<V>.exr (from 1), ZBrush's tex_u<u>_v<v>.exr (from 0), "
           "tex.<UDIM>.####.exr (with frames)."),
        tr("TEXT")};
    // No default value stands here: when neither the option nor the variable gives any text,
    // readNames leaves the request's own width as it is.
    CommandLineOption hashWidth{
        "hash-width",
        tr("The digits each # of --pattern stands for: 1 (the default: f_####.exr "
           "is 4 digits) or 4, as fileseq and Katana read it (f_#.exr is 4 digits). "
           "Default: $MORVENT_HASH_WIDTH, else 1."),
        "N"};
    // In a pattern with a tile token but no frame, --frames is read as the tile list too, so the
    // two exclude each other there. With both tokens in the pattern they can be given together.
    CommandLineOption tiles{
        "tiles",
        tr("The tiles a texture's --pattern must have (its tile token: <UDIM>, "
           "%(UDIM)d, $UDIM, <UVTILE>, %(UVTILE)d, <U> and <V>, %(U)d and %(V)d, <u> "
           "and <v>): UDIM numbers and "
           "ranges (1001-1004,1011), or tiles as the names write them (u1_v1; "
           "u0_v0 for <u> and <v>). Default: the tiles of its other maps "
           "(tex_normal.1001.exr beside tex_diffuse.<UDIM>.exr), else those found: "
           "no tile is missing then."),
        "LIST"};
    // The order of the list is kept and a repeated view is dropped: left,right,left asks for left
    // and right.
    CommandLineOption views{
        "views",
        tr("The views of a --pattern with a view token, as Nuke and RV write them "
           "(%V: the view, left; %v: its first letter, l), each a series of its "
           "own: left,right. Default: the views found."),
        "LIST"};
    // It excludes --start and --end, and when it is given the START and END of the settings file
    // are not read.
    CommandLineOption frames{
        "frames",
        tr("The frames to test instead of START to END, as render managers write "
           "them: 1-100x2, 1,5,10-20, -10--1, 100-1; 1-100y2 (the frames x2 "
           "skips), 1-100:8 (every frame, staggered), 100-1x-3."),
        "LIST"};
    // The keys looked up are FRONT, FIGURE, REAR, START, END and FOLDER. A --pattern keeps the
    // first three from being read, and --frames keeps START and END from being read.
    CommandLineOption settings{
        "settings",
        tr("Take every value not given here from the INPUT section of this settings file "
           "(Morvent.ini)."),
        tr("FILE")};
    // The default declared here is the one for a pattern. In discovery mode readOutput tests
    // whether the option was given and takes table instead, so the two defaults must be kept in
    // step with the help text.
    CommandLineOption format{
        "format",
        tr("names (one missing name a line), ranges (one run of missing numbers a line), "
           "frames (5,100-104,777), json or count; without a pattern, table (the default), "
           "json, frames, names or count."),
        tr("FORMAT"), "names"};
    // The short name comes first and the long one last; messages that use lastName rely on that
    // order in options with two names.
    CommandLineOption nul{std::vector<std::string>{"0", "null"},
                          tr("End names with NUL instead of a line end, for xargs -0.")};
    CommandLineOption minSize{"min-size", tr("A file smaller than this counts as missing."),
                              tr("BYTES"), "0"};
    // To the parser this is a plain switch without a value. parseArguments rewrites --check=quick
    // and --check=full to --check beforehand and keeps the depth aside.
    CommandLineOption check{
        "check", tr("Judge every present frame too: a frame that is empty, truncated, "
                    "corrupt (EXR, PNG, JPEG, TIFF, DPX read by their structure), small, "
                    "stale, unreadable, a mismatch (its resolution, channels, pixel type or "
                    "compression not the series') or a duplicate (a copy of the frame "
                    "before it) is bad. The bad frames are listed with their reason, and "
                    "frames, names, ranges and count give the missing and the bad frames: "
                    "the frames to render again (exit 1 when there is any). --check=full "
                    "reads more, for what only a full read shows: every OpenEXR chunk's "
                    "leader, every PNG checksum, every JPEG marker after the scan.")};
    // The default is text that goes through the same range test as a given value, so it must stay
    // at or above 0 and below 1.
    CommandLineOption smallRatio{
        "small-ratio",
        tr("With --check: a frame under R times the median size of the frames "
           "around it is small, unless the series leads into it, as into a fade "
           "(0 <= R < 1, 0 for no size rule; default 0.25)."),
        "R", "0.25"};
    CommandLineOption newerThan{
        "newer-than",
        tr("With --check: a frame modified before WHEN is stale. WHEN is a time "
           "(2026-12-20T14:00, local time, or @SECONDS since 1970) or a file whose "
           "modification time is taken (a render's job file)."),
        tr("WHEN")};
    CommandLineOption strategy{
        "strategy", tr("stat (one query a name), snapshot (read the folder once) or auto."),
        tr("HOW"), "auto"};
    // The names come from the list alone, so a FOLDER or -r beside it is refused.
    CommandLineOption fromList{
        "from-list",
        tr("Without a pattern: group the names or paths of the file LIST (- for the standard "
           "input), one a line (with -0, NUL-separated), into series by the rule "
           "of a folder's, without reading the disk."),
        "LIST"};
    // --since, --plan, --shard and --shard-from are refused without this option.
    CommandLineOption recursive{
        std::vector<std::string>{"r", "recursive"},
        tr("Without a pattern: find the series in every sub-folder too (hidden "
           "folders and links to folders are not entered).")};
    CommandLineOption singles{
        "singles", tr("Without a pattern: list the names that belong to no series too.")};
    // The value is parsed and tested on each scan request, even one that walks no tree, so the
    // default must itself lie in 1 to 64.
    CommandLineOption threads{
        "threads", tr("Folders read at once by --recursive (1 to 64; default 16)."), "N", "16"};
    // It is refused beside --check, since a frame rewritten in place does not change its folder
    // and would be taken over unjudged.
    CommandLineOption since{"since",
                            tr("With -r and --format json: take the folders that have not changed "
                               "since the walk that wrote FILE from it, and read only the others."),
                            tr("FILE")};
    CommandLineOption plan{
        "plan",
        tr("With -r: walk only the shard of this plan (written by \"morvent-scan "
           "plan\") that --shard or the job array's task number names."),
        tr("FILE")};
    CommandLineOption shard{"shard", tr("The shard of --plan to walk (from 0)."), "K"};
    // When this is given, its variable is the sole one asked; the two default names are then not
    // tried.
    CommandLineOption shardFrom{
        "shard-from",
        tr("The variable that holds the shard's number, when --shard is not "
           "given (default: SLURM_ARRAY_TASK_ID, else JOB_COMPLETION_INDEX)."),
        tr("VAR")};
    CommandLineOption output{std::vector<std::string>{"o", "output"},
                             tr("Write the answer to FILE, put in place only once it is complete."),
                             tr("OUTPUT")};
    CommandLineOption fullPath{"full-path",
                               tr("Print each name with its folder, for tools that need a path.")};
    CommandLineOption watch{
        "watch", tr("Keep the series open after the first check and wait until no frame is "
                    "missing (exit 0). A frame counts once it is written and closed or moved "
                    "into place; names prints each as it arrives, json one event a line. "
                    "When --timeout runs out, or on SIGINT or SIGTERM, the frames still "
                    "missing are reported (exit 1). Needs the frames to wait for: --start "
                    "or --end, --frames or --settings.")};
    CommandLineOption existing{
        "existing", tr("With --watch: print the frames already there (with --check, the sound "
                       "ones) first, as if they had just arrived, so that a pipe gets every "
                       "frame of the series once.")};
    // Without it the request keeps its initial timeout; the text is parsed just when --watch and
    // this option are both given.
    CommandLineOption timeout{
        "timeout",
        tr("With --watch: stop waiting after DURATION (90s, 20m, 2h, 1h30m; default: "
           "no limit)."),
        tr("DURATION")};
    CommandLineOption settle{
        "settle",
        tr("With --watch: a frame counts once its size and time have not changed "
           "for SECONDS (for renderers that write in place over a network)."),
        tr("SECONDS")};
    // Unlike --timeout and --settle it has a default, which is parsed like a given value whenever
    // --watch is on; 0 is refused.
    CommandLineOption interval{
        "interval",
        tr("With --watch: how often the folder's path is looked at, and on a network "
           "or FUSE share, which does not report other machines' writes, the missing "
           "frames asked for: every SECONDS (default 3)."),
        tr("SECONDS"), "3"};
    CommandLineOption poll{"poll",
                           tr("With --watch: poll every --interval even where the folder could be "
                              "watched.")};
    CommandLineOption verbose{
        "verbose", tr("Say on standard error how the names were asked: the folder read once, "
                      "or one query a name, and how many of those were kept in flight; with "
                      "--watch, whether the folder is watched or polled.")};
    // The three argument texts serve the help alone: helpOf hands them to helpText, while the
    // parser is given the options.
    std::string argument = tr("FOLDER");
    std::string argumentHelp = tr("The folder (default: the settings file's, else the "
                                  "current folder). Without a pattern, every series of "
                                  "each FOLDER is found.");
    std::string argumentSyntax = tr("[FOLDER...]");

    // One list for the parser and the help, in the help's order.
    std::vector<CommandLineOption> listed() const
    {
        // A new option must be added here as well as declared above, or the parser is never told
        // of it and the help leaves it out. The order differs from that of the declarations:
        // frames, for one, follows end here.
        return {front,     start,    end,     frames,     figure,    rear,     pattern,
                hashWidth, tiles,    views,   settings,   format,    output,   nul,
                fullPath,  minSize,  check,   smallRatio, newerThan, strategy, fromList,
                recursive, singles,  threads, since,      plan,      shard,    shardFrom,
                watch,     existing, timeout, settle,     interval,  poll,     verbose};
    }
};

} // namespace cli::scan_options
