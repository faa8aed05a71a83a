// SPDX-License-Identifier: MIT
#pragma once

// What the readers of frame formats share: the few blocks of a file that are read, numbers of
// either byte order, and the verdicts they give. Inside the frame check only.

#include "engine/frame_check.h"
#include "engine/text.h"

#include <array>
#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

namespace engine::frame_check {

// Who reads an OpenEXR header: the quick reader where it takes the header and OpenEXRCore
// where it does not, or one of them alone (for the tests that compare them).
enum class ExrHeaderReader { Either, Quick, Core };

enum class ReadOutcome {
    Ok,
    // The file ends before the bytes asked for.
    Short,
    // The system's read failed: FrameBytes::error().
    Failed,
};

// The file of one check: its head and its tail held once read, anything else read on demand
// with one pread. Nothing past the size given is read.
class FrameBytes
{
  public:
    static constexpr std::int64_t kHeadSize = 4096;
    static constexpr std::int64_t kTailSize = 4096;
    // The most the head grows to for a header larger than kHeadSize.
    static constexpr std::int64_t kLargestHead = std::int64_t(1) << 24;

    FrameBytes(int fd, std::int64_t size) : m_fd(fd), m_size(size) {}
    // A file whose size is not known yet: taken to be as large as any read asks until
    // settleEnd learns where it ends. A read that runs short is remembered (ranShort).
    static constexpr std::int64_t kUnknownSize = std::int64_t(1) << 60;
    explicit FrameBytes(int fd) : m_fd(fd), m_size(kUnknownSize), m_provisional(true) {}

    std::int64_t size() const { return m_size; }
    bool provisional() const { return m_provisional; }
    bool ranShort() const { return m_ranShort; }
    // For a file of unknown size that should end at `end`: reads its last bytes (up to 32,
    // the glance that zerosFrom takes first, kept as the tail) and one past them. True, the
    // size now known to be end, when the file ends there; the read is part of the
    // fingerprint where `counted`, as the glance's own read would be.
    bool settleEnd(std::int64_t end, bool counted);
    int error() const { return m_error; }
    int reads() const { return m_reads; }
    // A hash of every block read from the file and where it lay (with traits only): equal for
    // equal files.
    std::uint64_t fingerprint() const { return m_hash; }
    // Where the readers leave what the header says (none when the caller does not ask).
    FrameTraits *traits = nullptr;
    // Whether every structure is followed to its end (--check=full).
    bool full = false;
    // Who reads an OpenEXR header.
    ExrHeaderReader exrReader = ExrHeaderReader::Either;

    // Reads the first min(size, kHeadSize) bytes.
    ReadOutcome loadHead() { return growHead(kHeadSize); }
    // Makes the head hold the first min(size, length) bytes (length up to kLargestHead).
    ReadOutcome growHead(std::int64_t length);
    const unsigned char *head() const { return m_grown.empty() ? m_inline.data() : m_grown.data(); }
    std::int64_t headLength() const { return m_headLength; }

    // Reads the last min(size, kTailSize) bytes, from the head where it holds them.
    ReadOutcome loadTail();
    const unsigned char *tail() const { return m_tail; }
    std::int64_t tailLength() const { return m_tailLength; }
    std::int64_t tailOffset() const { return m_size - m_tailLength; }

    // Copies length bytes at offset to out: from the head or the tail where they hold them,
    // else with one pread.
    ReadOutcome read(std::int64_t offset, void *out, std::int64_t length);

  private:
    ReadOutcome readFile(std::int64_t offset, unsigned char *out, std::int64_t length);
    void mix(std::int64_t offset, const unsigned char *bytes, std::int64_t length);

    int m_fd;
    std::int64_t m_size;
    int m_error = 0;
    int m_reads = 0;
    std::uint64_t m_hash = 0xcbf29ce484222325ULL;
    std::array<unsigned char, kHeadSize> m_inline;
    std::vector<unsigned char> m_grown;
    std::int64_t m_headLength = 0;
    std::array<unsigned char, kTailSize> m_tailBlock;
    const unsigned char *m_tail = nullptr;
    std::int64_t m_tailLength = 0;
    bool m_provisional = false;
    bool m_ranShort = false;
};

inline std::uint16_t le16(const unsigned char *p)
{
    return std::uint16_t(p[0] | (p[1] << 8));
}
inline std::uint32_t le32(const unsigned char *p)
{
    return std::uint32_t(p[0]) | (std::uint32_t(p[1]) << 8) | (std::uint32_t(p[2]) << 16) |
           (std::uint32_t(p[3]) << 24);
}
inline std::uint64_t le64(const unsigned char *p)
{
    return std::uint64_t(le32(p)) | (std::uint64_t(le32(p + 4)) << 32);
}
inline std::uint16_t be16(const unsigned char *p)
{
    return std::uint16_t((p[0] << 8) | p[1]);
}
inline std::uint32_t be32(const unsigned char *p)
{
    return (std::uint32_t(p[0]) << 24) | (std::uint32_t(p[1]) << 16) | (std::uint32_t(p[2]) << 8) |
           std::uint32_t(p[3]);
}
inline std::uint64_t be64(const unsigned char *p)
{
    return (std::uint64_t(be32(p)) << 32) | std::uint64_t(be32(p + 4));
}

// Numbers of the byte order a file declares.
struct ByteOrder
{
    bool little = true;
    std::uint16_t u16(const unsigned char *p) const { return little ? le16(p) : be16(p); }
    std::uint32_t u32(const unsigned char *p) const { return little ? le32(p) : be32(p); }
    std::uint64_t u64(const unsigned char *p) const { return little ? le64(p) : be64(p); }
};

FrameVerdict truncatedVerdict(const std::string &detail);
FrameVerdict corruptVerdict(const std::string &detail);
FrameVerdict unreadableVerdict(int err);
// The verdict for a read that did not give its bytes: what was being read, for the detail.
FrameVerdict readVerdict(const FrameBytes &bytes, ReadOutcome outcome, const char *what);

// Where the run of zero bytes that ends at `end` begins (end itself when the byte before it is
// not 0), found with a few reads of the file; -1 when a read fails.
std::int64_t zerosFrom(FrameBytes &bytes, std::int64_t end);
// The detail of a file whose bytes are zeros from `from` on.
std::string zerosDetail(std::int64_t from);

// The readers of each format, on a file of at least one byte.
FrameVerdict checkExr(FrameBytes &bytes);
FrameVerdict checkPng(FrameBytes &bytes);
FrameVerdict checkJpeg(FrameBytes &bytes);
FrameVerdict checkTiff(FrameBytes &bytes);
FrameVerdict checkDpx(FrameBytes &bytes);

// What the headers of the OpenEXR file in bytes tell, as the given reader reads them, as text:
// each part's shape and the first part's traits, or the verdict ("corrupt: …"); "declined"
// where the quick reader alone was asked and did not take them. Equal texts of the two
// readers mean equal verdicts.
std::string exrHeaderText(FrameBytes &bytes, ExrHeaderReader reader);

} // namespace engine::frame_check
