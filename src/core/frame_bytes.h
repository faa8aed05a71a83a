// SPDX-License-Identifier: MIT
#pragma once

// What the readers of frame formats share: the few blocks of a file that are read, numbers of
// either byte order, and the verdicts they give. Inside the frame check only.

#include "core/frame_check.h"

#include <QtGlobal>
#include <array>
#include <cstdint>
#include <cstring>
#include <vector>

namespace core::frame_check {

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
    static constexpr qsizetype kHeadSize = 4096;
    static constexpr qsizetype kTailSize = 4096;
    // The most the head grows to for a header larger than kHeadSize.
    static constexpr qsizetype kLargestHead = qsizetype(1) << 24;

    FrameBytes(int fd, qint64 size) : m_fd(fd), m_size(size) {}

    qint64 size() const { return m_size; }
    int error() const { return m_error; }
    int reads() const { return m_reads; }
    // A hash of every block read from the file and where it lay (with traits only): equal for
    // equal files.
    quint64 fingerprint() const { return m_hash; }
    // Where the readers leave what the header says (none when the caller does not ask).
    FrameTraits *traits = nullptr;
    // Whether every structure is followed to its end (--check=full).
    bool full = false;

    // Reads the first min(size, kHeadSize) bytes.
    ReadOutcome loadHead() { return growHead(kHeadSize); }
    // Makes the head hold the first min(size, length) bytes (length up to kLargestHead).
    ReadOutcome growHead(qsizetype length);
    const uchar *head() const { return m_grown.empty() ? m_inline.data() : m_grown.data(); }
    qsizetype headLength() const { return m_headLength; }

    // Reads the last min(size, kTailSize) bytes, from the head where it holds them.
    ReadOutcome loadTail();
    const uchar *tail() const { return m_tail; }
    qsizetype tailLength() const { return m_tailLength; }
    qint64 tailOffset() const { return m_size - m_tailLength; }

    // Copies length bytes at offset to out: from the head or the tail where they hold them,
    // else with one pread.
    ReadOutcome read(qint64 offset, void *out, qsizetype length);

  private:
    ReadOutcome readFile(qint64 offset, uchar *out, qsizetype length);
    void mix(qint64 offset, const uchar *bytes, qsizetype length);

    int m_fd;
    qint64 m_size;
    int m_error = 0;
    int m_reads = 0;
    quint64 m_hash = 0xcbf29ce484222325ULL;
    std::array<uchar, kHeadSize> m_inline;
    std::vector<uchar> m_grown;
    qsizetype m_headLength = 0;
    std::array<uchar, kTailSize> m_tailBlock;
    const uchar *m_tail = nullptr;
    qsizetype m_tailLength = 0;
};

inline quint16 le16(const uchar *p)
{
    return quint16(p[0] | (p[1] << 8));
}
inline quint32 le32(const uchar *p)
{
    return quint32(p[0]) | (quint32(p[1]) << 8) | (quint32(p[2]) << 16) | (quint32(p[3]) << 24);
}
inline quint64 le64(const uchar *p)
{
    return quint64(le32(p)) | (quint64(le32(p + 4)) << 32);
}
inline quint16 be16(const uchar *p)
{
    return quint16((p[0] << 8) | p[1]);
}
inline quint32 be32(const uchar *p)
{
    return (quint32(p[0]) << 24) | (quint32(p[1]) << 16) | (quint32(p[2]) << 8) | quint32(p[3]);
}
inline quint64 be64(const uchar *p)
{
    return (quint64(be32(p)) << 32) | quint64(be32(p + 4));
}

// Numbers of the byte order a file declares.
struct ByteOrder
{
    bool little = true;
    quint16 u16(const uchar *p) const { return little ? le16(p) : be16(p); }
    quint32 u32(const uchar *p) const { return little ? le32(p) : be32(p); }
    quint64 u64(const uchar *p) const { return little ? le64(p) : be64(p); }
};

FrameVerdict truncatedVerdict(const QString &detail);
FrameVerdict corruptVerdict(const QString &detail);
FrameVerdict unreadableVerdict(int err);
// The verdict for a read that did not give its bytes: what was being read, for the detail.
FrameVerdict readVerdict(const FrameBytes &bytes, ReadOutcome outcome, const char *what);

// Where the run of zero bytes that ends at `end` begins (end itself when the byte before it is
// not 0), found with a few reads of the file; -1 when a read fails.
qint64 zerosFrom(FrameBytes &bytes, qint64 end);
// The detail of a file whose bytes are zeros from `from` on.
QString zerosDetail(qint64 from);

// The readers of each format, on a file of at least one byte.
FrameVerdict checkExr(FrameBytes &bytes);
FrameVerdict checkPng(FrameBytes &bytes);
FrameVerdict checkJpeg(FrameBytes &bytes);
FrameVerdict checkTiff(FrameBytes &bytes);
FrameVerdict checkDpx(FrameBytes &bytes);

} // namespace core::frame_check
