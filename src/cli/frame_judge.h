// SPDX-License-Identifier: MIT
#pragma once

// --check: the present frames of a series judged, many files at once, since on a share each
// file costs round trips.

#include "cli/json.h"
#include "core/frame_set.h"
#include "engine/frame_check.h"

#include <QByteArray>
#include <QString>
#include <cstdint>
#include <optional>
#include <vector>

namespace cli {

// What --check asks for.
struct CheckRequest
{
    bool enabled = false;
    double smallRatio = engine::kDefaultSmallRatio;
    // A frame modified before this (nanoseconds since the epoch) is stale.
    std::optional<qint64> newerThanNs;
    // --check=full: every structure followed to its end.
    bool full = false;
};

// A present frame: its number and its name as it is opened from the folder. A query that
// found it with an error other than "missing" gives its errno: the frame is unreadable.
struct FrameToJudge
{
    std::int32_t frame = 0;
    QByteArray name;
    int error = 0;
};

// A frame found bad, with its one reason.
struct BadFrame
{
    std::int32_t frame = 0;
    QByteArray name;
    engine::FrameFault fault = engine::FrameFault::None;
    QString detail;
    // For Unreadable: the errno.
    int systemError = 0;
};

// Judges the frames (in the order of their numbers) of one series in the folder (the bytes as
// the names are joined to it, or as a path; empty: the working folder): each by its size, time
// and structure, and the series for its small frames. Gives the bad ones in frame order.
std::vector<BadFrame> judgeFrames(const QByteArray &folder, const std::vector<FrameToJudge> &frames,
                                  const CheckRequest &check);

// The frames of one series, and the folder they are opened from.
struct SeriesToJudge
{
    QByteArray folder;
    std::vector<FrameToJudge> frames;
};

// The same for many series at once (the series of a tree): the files of all of them kept in
// flight together. The bad frames of each, in the order of the series.
std::vector<std::vector<BadFrame>> judgeSeries(const std::vector<SeriesToJudge> &series,
                                               const CheckRequest &check);

// The reason a frame is bad as a person reads it, in the user's language ("empty", 空); JSON
// keeps engine::faultName.
QString faultWord(engine::FrameFault fault);

// The bad frames with their reasons as a person reads them: 12 truncated, 40 empty (12 途切れ、
// 40 空), at most about width columns, the rest counted (", … (+3)"); width < 0: all of them.
QString badFramesText(const std::vector<BadFrame> &bad, qsizetype width = -1);

// One file judged alone, by its size, time and structure (not whether it is small): the name
// relative to the open folder folderFd, or a path with AT_FDCWD.
engine::FrameVerdict judgeFile(int folderFd, const QByteArray &name, const CheckRequest &check);

// The bad frames as the JSON array of "bad": [{"frame":12,"name":"…","why":"…","detail":"…"}].
QByteArray jsonBad(const std::vector<BadFrame> &bad);

// The frames to render again: the missing and the bad ones.
core::FrameSet framesToRender(const core::FrameSet &missing, const std::vector<BadFrame> &bad);

// The numbers of the bad frames.
core::FrameSet framesOf(const std::vector<BadFrame> &bad);

// Reads a --newer-than value: a date-time in local time (2026-12-20T14:00, "2026-12-20
// 14:00:00"), @ and seconds since the epoch, or a file whose modification time it takes.
// Gives nothing, with the reason in why, for a value that is none of these.
std::optional<qint64> newerThanOf(const QString &text, QString *why);

} // namespace cli
