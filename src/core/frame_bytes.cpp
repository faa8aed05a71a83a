// SPDX-License-Identifier: MIT
#include "core/frame_bytes.h"

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <unistd.h>

namespace core::frame_check {

// Gives the format readers their view of one file: a head and a tail block kept in memory, other
// ranges fetched on demand, and helpers that find trailing zeros and word the verdicts. Requests
// go through read, which copies from the head or the tail where it can and otherwise falls to
// readFile, the one place that calls pread. readFile also counts the reads, keeps the errno and,
// when traits are asked for, feeds each completed block to the hash. So the hash depends on the
// order and the extent of the reads, and changing either changes the fingerprint.
ReadOutcome FrameBytes::readFile(qint64 offset, uchar *out, qsizetype length)
{
    // Subtracting from m_size instead of adding offset and length keeps a huge offset from a
    // header from overflowing.
    if (offset < 0 || length < 0 || offset > m_size || length > m_size - offset)
        return ReadOutcome::Short;
    ++m_reads;
    qsizetype done = 0;
    while (done < length) {
        // pread may give fewer bytes than asked, so the loop goes on from done until the whole
        // range is there.
        const ssize_t got = ::pread(m_fd, out + done, size_t(length - done), offset + done);
        if (got < 0) {
            if (errno == EINTR)
                continue;
            m_error = errno;
            return ReadOutcome::Failed;
        }
        // The file grew shorter since its size was taken.
        if (got == 0)
            return ReadOutcome::Short;
        done += got;
    }
    // Only a range read whole is hashed; a short or failed one leaves the hash as it was.
    if (traits)
        mix(offset, out, length);
    return ReadOutcome::Ok;
}

void FrameBytes::mix(qint64 offset, const uchar *bytes, qsizetype length)
{
    // A word at a time: what was read and where, for telling files apart, not for security.
    const auto step = [this](quint64 word) {
        m_hash = (m_hash ^ word) * 0x9e3779b97f4a7c15ULL;
        m_hash ^= m_hash >> 29;
    };
    step(quint64(offset));
    qsizetype at = 0;
    for (; at + 8 <= length; at += 8) {
        quint64 word;
        std::memcpy(&word, bytes + at, 8);
        step(word);
    }
    // The zero to seven bytes left over are padded with zeros. Mixing in the length keeps a block
    // apart from the same block with a few more zero bytes.
    quint64 rest = 0;
    std::memcpy(&rest, bytes + at, size_t(length - at));
    step(rest ^ quint64(length));
}

ReadOutcome FrameBytes::growHead(qsizetype length)
{
    // Capped by the file's size too, so a small file gives a shorter head and still Ok; callers
    // must look at headLength().
    length = qsizetype(std::min<qint64>(std::min(length, kLargestHead), m_size));
    if (length <= m_headLength)
        return ReadOutcome::Ok;
    uchar *buffer = m_inline.data();
    if (length > kHeadSize) {
        // The bytes already read move to the larger buffer, so only the rest is fetched: from 4096
        // to 10000, 5904 bytes at offset 4096.
        if (m_grown.empty())
            m_grown.assign(m_inline.begin(), m_inline.begin() + m_headLength);
        m_grown.resize(size_t(length));
        buffer = m_grown.data();
    }
    const ReadOutcome outcome =
        readFile(m_headLength, buffer + m_headLength, length - m_headLength);
    // Raised only after a complete read, so headLength() never covers bytes that did not arrive.
    if (outcome == ReadOutcome::Ok)
        m_headLength = length;
    return outcome;
}

ReadOutcome FrameBytes::loadTail()
{
    if (m_tail)
        return ReadOutcome::Ok;
    const qsizetype length = qsizetype(std::min<qint64>(kTailSize, m_size));
    // The head holds the whole file, so the tail is a pointer into it and costs no read: of 5000
    // bytes it starts at 904. The pointer stays good because growHead has nothing left to grow to.
    if (m_size <= m_headLength) {
        m_tail = head() + (m_size - length);
        m_tailLength = length;
        return ReadOutcome::Ok;
    }
    const ReadOutcome outcome = readFile(m_size - length, m_tailBlock.data(), length);
    if (outcome == ReadOutcome::Ok) {
        m_tail = m_tailBlock.data();
        m_tailLength = length;
    }
    return outcome;
}

ReadOutcome FrameBytes::read(qint64 offset, void *out, qsizetype length)
{
    if (offset < 0 || length < 0 || offset > m_size || length > m_size - offset)
        return ReadOutcome::Short;
    if (offset + length <= m_headLength) {
        std::memcpy(out, head() + offset, size_t(length));
        return ReadOutcome::Ok;
    }
    // The range is known to end within the file, so starting inside the tail is enough to lie
    // wholly in it.
    if (m_tail && offset >= tailOffset()) {
        std::memcpy(out, m_tail + (offset - tailOffset()), size_t(length));
        return ReadOutcome::Ok;
    }
    return readFile(offset, static_cast<uchar *>(out), length);
}

namespace {

constexpr qsizetype kZeroBlock = 4096;

// Whether the bytes from `from` to `end` (at most kZeroBlock) are all zeros; where its last
// non-zero byte ends in nonZeroEnd otherwise.
ReadOutcome zeroBlock(FrameBytes &bytes, qint64 from, qint64 end, bool &zero, qint64 &nonZeroEnd)
{
    std::array<uchar, kZeroBlock> block;
    const ReadOutcome outcome = bytes.read(from, block.data(), qsizetype(end - from));
    if (outcome != ReadOutcome::Ok)
        return outcome;
    zero = true;
    // Scanned from the back, so the first hit is the last non-zero byte, and at is the position
    // just after it.
    for (qint64 at = end; at > from; --at) {
        if (block[size_t(at - from - 1)] != 0) {
            zero = false;
            nonZeroEnd = at;
            break;
        }
    }
    return ReadOutcome::Ok;
}

} // namespace

qint64 zerosFrom(FrameBytes &bytes, qint64 end)
{
    // Most ends are no zeros: a few bytes tell.
    {
        constexpr qint64 kGlance = 32;
        uchar glance[kGlance];
        const qint64 from = std::max<qint64>(0, end - kGlance);
        const ReadOutcome outcome = bytes.read(from, glance, qsizetype(end - from));
        if (outcome != ReadOutcome::Ok)
            return -1;
        for (qint64 at = end; at > from; --at) {
            if (glance[at - from - 1] != 0)
                return at;
        }
    }
    // The byte before lo is not 0 (or lo is 0); the bytes from hi to end are 0. Blocks ever
    // farther back until one holds a byte that is not 0, then halved between: the zeros are
    // taken to be one run.
    qint64 lo = 0;
    qint64 hi = end;
    qint64 step = 0;
    bool gallop = true;
    // Each round either lowers hi to a block of zeros or raises lo past a non-zero byte, so the
    // range shrinks until they meet.
    while (hi > lo) {
        qint64 probe = hi;
        // With step 0 the first probe ends at hi itself; later ones leave gaps of 4096, 8192,
        // 16384 bytes and so on. When halving, the block lies around the middle of the range, and
        // its end stays below hi because the range is larger than one block.
        if (hi - lo > kZeroBlock)
            probe =
                gallop ? std::max(lo + kZeroBlock, hi - step) : lo + (hi - lo) / 2 + kZeroBlock / 2;
        const qint64 from = std::max(lo, probe - kZeroBlock);
        bool zero = false;
        qint64 nonZeroEnd = probe;
        if (zeroBlock(bytes, from, probe, zero, nonZeroEnd) != ReadOutcome::Ok)
            return -1;
        if (zero) {
            hi = from;
            step = step == 0 ? kZeroBlock : 2 * step;
            continue;
        }
        // The block touches the known zeros, so its last non-zero byte is the exact border.
        // Otherwise a gap lies between them and the search goes on there.
        if (probe == hi)
            return nonZeroEnd;
        lo = nonZeroEnd;
        gallop = false;
    }
    return hi;
}

QString zerosDetail(qint64 from)
{
    return QStringLiteral("zeros from byte %1").arg(from);
}

FrameVerdict truncatedVerdict(const QString &detail)
{
    return {FrameFault::Truncated, detail, 0};
}

FrameVerdict corruptVerdict(const QString &detail)
{
    return {FrameFault::Corrupt, detail, 0};
}

FrameVerdict unreadableVerdict(int err)
{
    // The GNU form may return a text of its own and leave this buffer unused, so the returned
    // pointer is what gets read.
    char buffer[256];
    // The GNU strerror_r, safe in any thread.
    const char *reason = ::strerror_r(err, buffer, sizeof buffer);
    return {FrameFault::Unreadable, QString::fromLocal8Bit(reason), err};
}

// For outcomes other than Ok: whatever is not Failed is worded as a truncation.
FrameVerdict readVerdict(const FrameBytes &bytes, ReadOutcome outcome, const char *what)
{
    if (outcome == ReadOutcome::Failed)
        return unreadableVerdict(bytes.error());
    return truncatedVerdict(QStringLiteral("ends at byte %1, inside the %2")
                                .arg(bytes.size())
                                .arg(QLatin1StringView(what)));
}

} // namespace core::frame_check
