// SPDX-License-Identifier: MIT
#pragma once

// The options of morvent-scan, in the order of its help: one list for the parser and the help.
#include "cli/scan_request.h"

#include <QCommandLineOption>
#include <QList>
#include <QString>

namespace cli::scan_options {

// Every option of the command but --help and --version, which the parser makes.
struct Options
{
    QCommandLineOption front{QStringLiteral("front"), MorventScan::tr("Text before the number."),
                             MorventScan::tr("TEXT")};
    QCommandLineOption start{QStringLiteral("start"),
                             MorventScan::tr("First number (any 32-bit number). A --pattern "
                                             "without --start, --end and --frames tests from "
                                             "the first to the last file of the series found in "
                                             "the folder."),
                             QStringLiteral("N")};
    QCommandLineOption end{QStringLiteral("end"),
                           MorventScan::tr("Last number (any 32-bit number)."),
                           QStringLiteral("N")};
    QCommandLineOption figure{
        QStringLiteral("figure"),
        MorventScan::tr("Digits of the number, with leading zeros (1 to 10)."),
        QStringLiteral("N")};
    QCommandLineOption rear{QStringLiteral("rear"), MorventScan::tr("Text after the number."),
                            MorventScan::tr("TEXT")};
    QCommandLineOption pattern{
        QStringLiteral("pattern"),
        MorventScan::tr(
            "FRONT, FIGURE and REAR in one, with a padding token for the digits: "
            "scan_####.jpg, scan_@@@@.jpg, scan_%04d.jpg, scan_$F4.jpg (scan_%d.jpg, scan_$F.jpg: "
            "no padding). A texture's tile token names its tiles: tex.<UDIM>.exr (also $UDIM, "
            "%(UDIM)d: tex.1001.exr), tex.<UVTILE>.exr (tex.u1_v1.exr), Mudbox's "
            "tex_u<U>_v<V>.exr (from 1), ZBrush's tex_u<u>_v<v>.exr (from 0), "
            "tex.<UDIM>.####.exr (with frames)."),
        MorventScan::tr("TEXT")};
    QCommandLineOption hashWidth{
        QStringLiteral("hash-width"),
        MorventScan::tr("The digits each # of --pattern stands for: 1 (the default: f_####.exr "
                        "is 4 digits) or 4, as fileseq and Katana read it (f_#.exr is 4 digits). "
                        "Default: $MORVENT_HASH_WIDTH, else 1."),
        QStringLiteral("N")};
    QCommandLineOption tiles{
        QStringLiteral("tiles"),
        MorventScan::tr("The tiles a texture's --pattern must have (its tile token: <UDIM>, "
                        "%(UDIM)d, $UDIM, <UVTILE>, %(UVTILE)d, <U> and <V>, %(U)d and %(V)d, <u> "
                        "and <v>): UDIM numbers and "
                        "ranges (1001-1004,1011), or tiles as the names write them (u1_v1; "
                        "u0_v0 for <u> and <v>). Default: the tiles of its other maps "
                        "(tex_normal.1001.exr beside tex_diffuse.<UDIM>.exr), else those found: "
                        "no tile is missing then."),
        QStringLiteral("LIST")};
    QCommandLineOption views{
        QStringLiteral("views"),
        MorventScan::tr("The views of a --pattern with a view token, as Nuke and RV write them "
                        "(%V: the view, left; %v: its first letter, l), each a series of its "
                        "own: left,right. Default: the views found."),
        QStringLiteral("LIST")};
    QCommandLineOption frames{
        QStringLiteral("frames"),
        MorventScan::tr("The frames to test instead of START to END, as render managers write "
                        "them: 1-100x2, 1,5,10-20, -10--1, 100-1; 1-100y2 (the frames x2 "
                        "skips), 1-100:8 (every frame, staggered), 100-1x-3."),
        QStringLiteral("LIST")};
    QCommandLineOption settings{
        QStringLiteral("settings"),
        MorventScan::tr(
            "Take every value not given here from the INPUT section of this settings file "
            "(Morvent.ini)."),
        MorventScan::tr("FILE")};
    QCommandLineOption format{
        QStringLiteral("format"),
        MorventScan::tr(
            "names (one missing name a line), ranges (one run of missing numbers a line), "
            "frames (5,100-104,777), json or count; without a pattern, table (the default), "
            "json, frames, names or count."),
        MorventScan::tr("FORMAT"), QStringLiteral("names")};
    QCommandLineOption nul{
        QStringList{QStringLiteral("0"), QStringLiteral("null")},
        MorventScan::tr("End names with NUL instead of a line end, for xargs -0.")};
    QCommandLineOption minSize{QStringLiteral("min-size"),
                               MorventScan::tr("A file smaller than this counts as missing."),
                               MorventScan::tr("BYTES"), QStringLiteral("0")};
    QCommandLineOption check{
        QStringLiteral("check"),
        MorventScan::tr("Judge every present frame too: a frame that is empty, truncated, "
                        "corrupt (EXR, PNG, JPEG, TIFF, DPX read by their structure), small, "
                        "stale, unreadable, a mismatch (its resolution, channels, pixel type or "
                        "compression not the series') or a duplicate (a copy of the frame "
                        "before it) is bad. The bad frames are listed with their reason, and "
                        "frames, names, ranges and count give the missing and the bad frames: "
                        "the frames to render again (exit 1 when there is any). --check=full "
                        "reads more, for what only a full read shows: every OpenEXR chunk's "
                        "leader, every PNG checksum, every JPEG marker after the scan.")};
    QCommandLineOption smallRatio{
        QStringLiteral("small-ratio"),
        MorventScan::tr("With --check: a frame under R times the median size of the frames "
                        "around it is small, unless the series leads into it, as into a fade "
                        "(0 <= R < 1, 0 for no size rule; default 0.25)."),
        QStringLiteral("R"), QStringLiteral("0.25")};
    QCommandLineOption newerThan{
        QStringLiteral("newer-than"),
        MorventScan::tr("With --check: a frame modified before WHEN is stale. WHEN is a time "
                        "(2026-12-20T14:00, local time, or @SECONDS since 1970) or a file whose "
                        "modification time is taken (a render's job file)."),
        MorventScan::tr("WHEN")};
    QCommandLineOption strategy{
        QStringLiteral("strategy"),
        MorventScan::tr("stat (one query a name), snapshot (read the folder once) or auto."),
        MorventScan::tr("HOW"), QStringLiteral("auto")};
    QCommandLineOption fromList{
        QStringLiteral("from-list"),
        MorventScan::tr(
            "Without a pattern: group the names or paths of the file LIST (- for the standard "
            "input), one a line (with -0, NUL-separated), into series by the rule "
            "of a folder's, without reading the disk."),
        QStringLiteral("LIST")};
    QCommandLineOption recursive{
        QStringList{QStringLiteral("r"), QStringLiteral("recursive")},
        MorventScan::tr("Without a pattern: find the series in every sub-folder too (hidden "
                        "folders and links to folders are not entered).")};
    QCommandLineOption singles{
        QStringLiteral("singles"),
        MorventScan::tr("Without a pattern: list the names that belong to no series too.")};
    QCommandLineOption threads{
        QStringLiteral("threads"),
        MorventScan::tr("Folders read at once by --recursive (1 to 64; default 16)."),
        QStringLiteral("N"), QStringLiteral("16")};
    QCommandLineOption since{
        QStringLiteral("since"),
        MorventScan::tr("With -r and --format json: take the folders that have not changed "
                        "since the walk that wrote FILE from it, and read only the others."),
        MorventScan::tr("FILE")};
    QCommandLineOption plan{
        QStringLiteral("plan"),
        MorventScan::tr("With -r: walk only the shard of this plan (written by \"morvent-scan "
                        "plan\") that --shard or the job array's task number names."),
        MorventScan::tr("FILE")};
    QCommandLineOption shard{QStringLiteral("shard"),
                             MorventScan::tr("The shard of --plan to walk (from 0)."),
                             QStringLiteral("K")};
    QCommandLineOption shardFrom{
        QStringLiteral("shard-from"),
        MorventScan::tr("The variable that holds the shard's number, when --shard is not "
                        "given (default: SLURM_ARRAY_TASK_ID, else JOB_COMPLETION_INDEX)."),
        MorventScan::tr("VAR")};
    QCommandLineOption output{
        QStringList{QStringLiteral("o"), QStringLiteral("output")},
        MorventScan::tr("Write the answer to FILE, put in place only once it is complete."),
        MorventScan::tr("OUTPUT")};
    QCommandLineOption fullPath{
        QStringLiteral("full-path"),
        MorventScan::tr("Print each name with its folder, for tools that need a path.")};
    QCommandLineOption watch{
        QStringLiteral("watch"),
        MorventScan::tr("Keep the series open after the first check and wait until no frame is "
                        "missing (exit 0). A frame counts once it is written and closed or moved "
                        "into place; names prints each as it arrives, json one event a line. "
                        "When --timeout runs out, or on SIGINT or SIGTERM, the frames still "
                        "missing are reported (exit 1). Needs the frames to wait for: --start "
                        "or --end, --frames or --settings.")};
    QCommandLineOption existing{
        QStringLiteral("existing"),
        MorventScan::tr("With --watch: print the frames already there (with --check, the sound "
                        "ones) first, as if they had just arrived, so that a pipe gets every "
                        "frame of the series once.")};
    QCommandLineOption timeout{
        QStringLiteral("timeout"),
        MorventScan::tr("With --watch: stop waiting after DURATION (90s, 20m, 2h, 1h30m; default: "
                        "no limit)."),
        MorventScan::tr("DURATION")};
    QCommandLineOption settle{
        QStringLiteral("settle"),
        MorventScan::tr("With --watch: a frame counts once its size and time have not changed "
                        "for SECONDS (for renderers that write in place over a network)."),
        MorventScan::tr("SECONDS")};
    QCommandLineOption interval{
        QStringLiteral("interval"),
        MorventScan::tr("With --watch: how often the folder's path is looked at, and on a network "
                        "or FUSE share, which does not report other machines' writes, the missing "
                        "frames asked for: every SECONDS (default 3)."),
        MorventScan::tr("SECONDS"), QStringLiteral("3")};
    QCommandLineOption poll{
        QStringLiteral("poll"),
        MorventScan::tr("With --watch: poll every --interval even where the folder could be "
                        "watched.")};
    QCommandLineOption verbose{
        QStringLiteral("verbose"),
        MorventScan::tr("Say on standard error how the names were asked: the folder read once, "
                        "or one query a name, and how many of those were kept in flight; with "
                        "--watch, whether the folder is watched or polled.")};
    QString argument = MorventScan::tr("FOLDER");
    QString argumentHelp = MorventScan::tr("The folder (default: the settings file's, else the "
                                           "current folder). Without a pattern, every series of "
                                           "each FOLDER is found.");
    QString argumentSyntax = MorventScan::tr("[FOLDER...]");

    // One list for the parser and the help, in the help's order.
    QList<QCommandLineOption> listed() const
    {
        return {front,     start,    end,     frames,     figure,    rear,     pattern,
                hashWidth, tiles,    views,   settings,   format,    output,   nul,
                fullPath,  minSize,  check,   smallRatio, newerThan, strategy, fromList,
                recursive, singles,  threads, since,      plan,      shard,    shardFrom,
                watch,     existing, timeout, settle,     interval,  poll,     verbose};
    }
};

} // namespace cli::scan_options
