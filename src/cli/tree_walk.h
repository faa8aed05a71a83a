// SPDX-License-Identifier: MIT
#pragma once

#include "engine/series_finder.h"

#include <atomic>
#include <cstdint>
#include <functional>
#include <set>
#include <string>
#include <unordered_map>
#include <vector>

namespace cli {

// What one folder holds, as a walk found it.
struct FolderAnswer
{
    std::string path; // as given or found, with no '/' at the end (but "/")
    std::vector<engine::FoundSeries> series;
    std::vector<std::string> singles;
    std::int64_t numberedSingles = 0;    // names of no series that hold a number
    std::vector<std::string> subfolders; // names
    std::int64_t entries = 0;
    // The folder's change time, in nanoseconds.
    std::int64_t changedNs = 0;
    int error = 0;
    // Taken from an earlier walk, for a folder that has not changed since: the lines it wrote.
    bool reused = false;
    std::vector<std::string> lines;
};

// A folder to read, and whether its sub-folders are walked too.
struct WalkRoot
{
    std::string path;
    bool recursive = true;
};

// What an earlier walk wrote of one folder.
struct EarlierFolder
{
    std::int64_t changedNs = 0;
    std::int64_t entries = 0;
    std::vector<std::string> subfolders;
    std::vector<std::string> lines; // its series and singles, as written
};
struct EarlierWalk
{
    std::unordered_map<std::string, EarlierFolder> folders;
    // The time its answer holds as of: its file's modification time, which the walk that wrote
    // it set to when it began, before any of its readings (and a merge to the earliest of its
    // shards'). A folder changed shortly before its reading may have changed again within the
    // same tick of the file system's clock, which leaves the time as it was (a second on ext3,
    // many NAS exports and ext4 with small inodes): a folder changed within two seconds of this
    // time is read again.
    std::int64_t writtenNs = 0;
    // The options of the walk that wrote it that shape its answers (walkOptionsText()), each
    // as its folder records give them.
    std::set<std::string> options;
};

struct WalkOptions
{
    std::int64_t minSize = 0;
    bool singles = false;
    int threads = 16;
    // The names of the sub-folders of every folder read, walked or not, and its change time
    // (for its record).
    bool listSubfolders = false;
    // Folders that have not changed since this walk are taken from it, not read.
    const EarlierWalk *earlier = nullptr;
    // Set by another thread to end the walk early: no folder is taken up after it.
    const std::atomic<bool> *stop = nullptr;
    // Called now and then with the folders read and the series found.
    std::function<void(std::int64_t folders, std::int64_t series)> progress;
};

// The path of a sub-folder of folder.
std::string subfolderPath(std::string_view folder, std::string_view name);

// Reads the folders and, for each recursive root, its sub-folders (hidden ones and links to
// folders are not entered), on a few threads: on a network share a walk waits on round
// trips, not on the processor. The answers come back sorted by path, however the reads finish.
std::vector<FolderAnswer> walk(const std::vector<WalkRoot> &roots, const WalkOptions &options);

} // namespace cli
