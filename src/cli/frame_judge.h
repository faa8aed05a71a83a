// SPDX-License-Identifier: MIT
#pragma once

// --check: the present frames of a series judged, many files at once, since on a share each
// file costs round trips.

#include "engine/frame_check.h"
#include "engine/frame_set.h"

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace cli {

// What --check asks for.
struct CheckRequest
{
    bool enabled = false;
    double smallRatio = engine::kDefaultSmallRatio;
    // A frame modified before this (nanoseconds since the epoch) is stale.
    std::optional<std::int64_t> newerThanNs;
    // --check=full: every structure followed to its end.
    bool full = false;
};

// A present frame: its number and its name (bytes) as it is opened from the folder. A query
// that found it with an error other than "missing" gives its errno: the frame is unreadable.
struct FrameToJudge
{
    std::int32_t frame = 0;
    std::string name;
    int error = 0;
};

// A frame found bad, with its one reason: its name as bytes, the detail as UTF-8 text.
struct BadFrame
{
    std::int32_t frame = 0;
    std::string name;
    engine::FrameFault fault = engine::FrameFault::None;
    std::string detail;
    // For Unreadable: the errno.
    int systemError = 0;
};

// Judges the frames (in the order of their numbers) of one series in the folder (the bytes as
// the names are joined to it, or as a path; empty: the working folder): each by its size, time
// and structure, and the series for its small frames. Gives the bad ones in frame order.
std::vector<BadFrame> judgeFrames(const std::string &folder,
                                  const std::vector<FrameToJudge> &frames,
                                  const CheckRequest &check);

// The frames of one series, and the folder they are opened from.
struct SeriesToJudge
{
    std::string folder;
    std::vector<FrameToJudge> frames;
};

// The same for many series at once (the series of a tree): the files of all of them kept in
// flight together. The bad frames of each, in the order of the series.
std::vector<std::vector<BadFrame>> judgeSeries(const std::vector<SeriesToJudge> &series,
                                               const CheckRequest &check);

// The reason a frame is bad as a person reads it, in the user's language ("empty", 空); JSON
// keeps engine::faultName. UTF-8.
std::string faultWord(engine::FrameFault fault);

// The bad frames with their reasons as a person reads them: 12 truncated, 40 empty (12 途切れ、
// 40 空), at most about width columns, the rest counted (", … (+3)"); width < 0: all of them.
// UTF-8.
std::string badFramesText(const std::vector<BadFrame> &bad, std::ptrdiff_t width = -1);

// One file judged alone, by its size, time and structure (not whether it is small): the name
// relative to the open folder folderFd, or a path with AT_FDCWD.
engine::FrameVerdict judgeFile(int folderFd, const std::string &name, const CheckRequest &check);

// The bad frames as the JSON array of "bad": [{"frame":12,"name":"…","why":"…","detail":"…"}].
std::string jsonBad(const std::vector<BadFrame> &bad);

// The frames to render again: the missing and the bad ones.
engine::FrameSet framesToRender(const engine::FrameSet &missing, const std::vector<BadFrame> &bad);

// The numbers of the bad frames.
engine::FrameSet framesOf(const std::vector<BadFrame> &bad);

// Reads a --newer-than value: a date-time in local time (2026-12-20T14:00, "2026-12-20
// 14:00:00"), @ and seconds since the epoch, or a file whose modification time it takes. The
// value is the argument's bytes. Gives nothing, with the reason (UTF-8) in why, for a value
// that is none of these.
std::optional<std::int64_t> newerThanOf(std::string_view value, std::string *why);

} // namespace cli
