// SPDX-License-Identifier: MIT
#pragma once

// Whether a frame that is there is also sound: judged by its size, its time and its own
// structure (OpenEXR, PNG, JPEG, TIFF, DPX), with a few small reads a file and never the whole
// of it. Every call works on its own data only: any number of threads may judge at once.

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace engine {

// Why a frame is bad; None for a sound one.
enum class FrameFault {
    None,
    // 0 bytes.
    Empty,
    // The file ends before the data that its own header promises.
    Truncated,
    // The header cannot be read as the format that the extension names, or points where no
    // data can be.
    Corrupt,
    // Much smaller than the frames around it (judged over the series: smallFrames).
    Small,
    // Modified before the time the caller gave.
    Stale,
    // Opening or reading the file failed.
    Unreadable,
    // Its picture (resolution, display window, channels, pixel type, compression) is not that
    // of the rest of its series (judged over the series: mismatchedFrames).
    Mismatch,
    // A copy, byte for byte, of the frame before it (judged over the series).
    Duplicate,
};

// The word for a fault, as the reports print it: "empty", "truncated", "corrupt", "small",
// "stale", "unreadable", "mismatch", "duplicate"; "" for None.
const char *faultName(FrameFault fault);

// The formats whose structure is read; Other gets the size and time checks only.
enum class FrameFormat { Other, Exr, Png, Jpeg, Tiff, Dpx };

// The format an extension names, with or without its leading '.', in any case: exr; png;
// jpg, jpeg, jpe; tif, tiff; dpx. Anything else is Other.
FrameFormat formatOfExtension(std::string_view extension);

// What the caller already knows of the file, from the query that found it.
struct FrameStat
{
    std::int64_t size = 0;
    // The modification time, in nanoseconds since the epoch.
    std::int64_t mtimeNs = 0;
};

struct FrameCheckOptions
{
    // A frame modified before this (nanoseconds since the epoch) is stale; none when unset.
    std::optional<std::int64_t> newerThanNs;
    // Every structure followed to its end, at the cost of reading more: every OpenEXR chunk's
    // leader, every PNG chunk's checksum, every JPEG marker after the first scan.
    bool full = false;
};

// What the header of a frame says of its picture, for comparing the frames of a series, and a
// fingerprint of what was read of it, for finding copies. The texts are UTF-8, empty where the
// format does not say (or the frame was not read far enough).
struct FrameTraits
{
    // The data window, as "2048×1080", with its origin where it is not 0,0 ("2048×1080 at
    // 10,20"); for the formats without one, the picture's size.
    std::string resolution;
    // The display window where it differs from the data window (OpenEXR).
    std::string display;
    // The channels, as "A,B,G,R", and their pixel types, as "half" or "half,float" (OpenEXR).
    std::string channels;
    std::string pixelType;
    // The compression method, as "zip" (OpenEXR).
    std::string compression;
    // Equal for files whose size and every block read (the head, the offset table, the end of
    // the last chunk, the tail) are equal; 0 when nothing was read.
    std::uint64_t fingerprint = 0;
};

// The judgement of one frame.
struct FrameVerdict
{
    FrameFault fault = FrameFault::None;
    // A short plain English text on what was found ("ends at byte 1200, chunk 3 ends at byte
    // 4096"), UTF-8, empty for a sound frame. For Unreadable it is the system's reason, as the
    // C library words it.
    std::string detail;
    // For Unreadable: the errno of the call that failed.
    int systemError = 0;

    bool sound() const { return fault == FrameFault::None; }
};

// Judges the file name (NUL-terminated, relative to the open folder folderFd, or a path with
// AT_FDCWD) as a frame of the given format. With stat, the file is taken to be of that size and
// time (what the caller's query saw): an empty one is never opened, nothing past the size is
// read. Without it the opened file is asked. A file of any other size is opened, whatever its
// format, so that one that cannot be opened is found. Checks in this order: empty, unreadable, the
// structure (truncated, corrupt), stale; the first that fails is the verdict. Reads at most a
// few small blocks: the head, the tail or an index, the last chunk's head.
FrameVerdict checkFrame(int folderFd, const char *name, FrameFormat format,
                        const FrameCheckOptions &options = {},
                        const std::optional<FrameStat> &stat = std::nullopt);

// The same for an open file (not closed here) of the given size and time. With traits, fills
// in what the header says of the picture and the fingerprint. Never throws: a frame that needs
// more memory than the system gives is unreadable (ENOMEM); no frame takes more than 64 MB.
FrameVerdict checkOpenFrame(int fd, FrameFormat format, const FrameStat &stat,
                            const FrameCheckOptions &options = {}, FrameTraits *traits = nullptr);

// The same for an open file whose size and time are not known: they are asked of the file
// (an fstat) only where the reads do not tell them. A sound single-part OpenEXR frame of the
// quick check (no --newer-than) tells its size by ending where its last chunk ends; any other
// frame is judged as checkOpenFrame judges it with the size asked. size is the file's size, -1
// when it could not be learned. The verdict, the traits and the size are those checkOpenFrame
// gives with the size and time asked.
FrameVerdict checkOpenFrameOfUnknownSize(int fd, FrameFormat format,
                                         const FrameCheckOptions &options, FrameTraits *traits,
                                         std::int64_t &size);

constexpr double kDefaultSmallRatio = 0.25;

// A frame that smallFrames found: its index into the sizes, and the median it fell under.
struct SmallFrame
{
    std::int64_t index = 0;
    std::int64_t median = 0;
};

// The series' own rule: which of the present frames of one series, given by their sizes in
// the order of their numbers, are small: under ratio times the median size of the frames
// around each (up to 10 before and 10 after it, not itself; of an even count the lower
// middle size). A run of such frames is judged whole, and is none of it small when the series
// leads into it: a neighbour of the run not 1/ratio times the size of the run's frame beside
// it (a fade), or a run of two frames or more that begins or ends the series (a fade in or out,
// a pass empty for part of the shot). A single black frame, or a run that drops from its
// neighbours on both sides, is small. A series of fewer than 5 frames has none, and a ratio of
// 0 finds none. In the order of the sizes. Give it the sizes of all present frames, bad ones
// too; a frame bad for another reason keeps it.
std::vector<SmallFrame> smallFrames(const std::vector<std::int64_t> &sizes,
                                    double ratio = kDefaultSmallRatio);

// A frame that mismatchedFrames found: its index into the traits, and what differs.
struct MismatchedFrame
{
    std::int64_t index = 0;
    std::string detail;
};

// The series' own picture: for each of resolution, display window, channels, pixel type and
// compression, the value that more than half of the frames that give it share; a frame that
// gives another is a mismatch, by the first that differs, with a detail such as "1920×1080
// where the series is 2048×1080". A value is judged among 3 frames or more that give it. In
// the order of the traits.
std::vector<MismatchedFrame> mismatchedFrames(const std::vector<FrameTraits> &traits);

// Whether the two open files hold the same bytes, both of the given size, read in blocks;
// false when a read fails.
bool sameBytes(int fdA, int fdB, std::int64_t size);

// The detail text for a small frame: "12000 bytes, the median of the frames around it is
// 480000".
std::string smallDetail(std::int64_t size, std::int64_t median);

} // namespace engine
