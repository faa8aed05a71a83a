// SPDX-License-Identifier: MIT
#include "engine/frame_bytes.h"

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <unistd.h>

namespace engine::frame_check {

ReadOutcome FrameBytes::readFile(std::int64_t offset, unsigned char *out, std::int64_t length)
{
    if (offset < 0 || length < 0 || offset > m_size || length > m_size - offset)
        return ReadOutcome::Short;
    ++m_reads;
    std::int64_t done = 0;
    while (done < length) {
        const ssize_t got = ::pread(m_fd, out + done, size_t(length - done), offset + done);
        if (got < 0) {
            if (errno == EINTR)
                continue;
            m_error = errno;
            return ReadOutcome::Failed;
        }
        // The file grew shorter since its size was taken (or is shorter than a read of a
        // file of unknown size asked for).
        if (got == 0) {
            m_ranShort = true;
            return ReadOutcome::Short;
        }
        done += got;
    }
    if (traits)
        mix(offset, out, length);
    return ReadOutcome::Ok;
}

void FrameBytes::mix(std::int64_t offset, const unsigned char *bytes, std::int64_t length)
{
    // What was read and where, for telling files apart, not for security. The words go into
    // four sums of products of their halves, each word salted by where it lies: four chains
    // that do not wait for each other, folded in at the end.
    constexpr std::uint64_t kOdd = 0x9e3779b97f4a7c15ULL;
    const auto step = [](std::uint64_t &hash, std::uint64_t word) {
        hash = (hash ^ word) * kOdd;
        hash ^= hash >> 29;
    };
    std::uint64_t sum0 = 0, sum1 = 0, sum2 = 0, sum3 = 0;
    std::uint64_t salt = kOdd;
    const auto add = [](std::uint64_t &sum, const unsigned char *at, std::uint64_t salt) {
        std::uint64_t word;
        std::memcpy(&word, at, 8);
        const std::uint64_t salted = word ^ salt;
        sum += std::uint64_t(std::uint32_t(salted)) * std::uint32_t(salted >> 32) + word;
    };
    std::int64_t at = 0;
    for (; at + 32 <= length; at += 32, salt += kOdd) {
        add(sum0, bytes + at, salt);
        add(sum1, bytes + at + 8, salt + 1);
        add(sum2, bytes + at + 16, salt + 2);
        add(sum3, bytes + at + 24, salt + 3);
    }
    const std::uint64_t sums[4] = {sum0, sum1, sum2, sum3};
    step(m_hash, std::uint64_t(offset));
    for (const std::uint64_t sum : sums)
        step(m_hash, sum);
    for (; at + 8 <= length; at += 8) {
        std::uint64_t word;
        std::memcpy(&word, bytes + at, 8);
        step(m_hash, word);
    }
    std::uint64_t rest = 0;
    std::memcpy(&rest, bytes + at, size_t(length - at));
    step(m_hash, rest ^ std::uint64_t(length));
}

bool FrameBytes::settleEnd(std::int64_t end, bool counted)
{
    constexpr std::int64_t kGlance = 32;
    if (!m_provisional || end <= 0 || end >= kUnknownSize)
        return false;
    const std::int64_t from = std::max<std::int64_t>(0, end - kGlance);
    const std::int64_t length = end - from;
    ++m_reads;
    ssize_t got;
    do {
        got = ::pread(m_fd, m_tailBlock.data(), size_t(length + 1), from);
    } while (got < 0 && errno == EINTR);
    if (got != length)
        return false;
    m_size = end;
    m_provisional = false;
    m_tail = m_tailBlock.data();
    m_tailLength = length;
    // The glance is read from the file, and counted, only where the head does not hold it.
    if (traits && counted && end > m_headLength)
        mix(from, m_tail, length);
    return true;
}

ReadOutcome FrameBytes::growHead(std::int64_t length)
{
    length = std::int64_t(std::min<std::int64_t>(std::min(length, kLargestHead), m_size));
    if (length <= m_headLength)
        return ReadOutcome::Ok;
    unsigned char *buffer = m_inline.data();
    if (length > kHeadSize) {
        if (m_grown.empty())
            m_grown.assign(m_inline.begin(), m_inline.begin() + m_headLength);
        m_grown.resize(size_t(length));
        buffer = m_grown.data();
    }
    const ReadOutcome outcome =
        readFile(m_headLength, buffer + m_headLength, length - m_headLength);
    if (outcome == ReadOutcome::Ok)
        m_headLength = length;
    return outcome;
}

ReadOutcome FrameBytes::loadTail()
{
    if (m_tail)
        return ReadOutcome::Ok;
    const std::int64_t length = std::int64_t(std::min<std::int64_t>(kTailSize, m_size));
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

ReadOutcome FrameBytes::read(std::int64_t offset, void *out, std::int64_t length)
{
    if (offset < 0 || length < 0 || offset > m_size || length > m_size - offset)
        return ReadOutcome::Short;
    if (offset + length <= m_headLength) {
        std::memcpy(out, head() + offset, size_t(length));
        return ReadOutcome::Ok;
    }
    if (m_tail && offset >= tailOffset()) {
        std::memcpy(out, m_tail + (offset - tailOffset()), size_t(length));
        return ReadOutcome::Ok;
    }
    return readFile(offset, static_cast<unsigned char *>(out), length);
}

namespace {

constexpr std::int64_t kZeroBlock = 4096;

// Whether the bytes from `from` to `end` (at most kZeroBlock) are all zeros; where its last
// non-zero byte ends in nonZeroEnd otherwise.
ReadOutcome zeroBlock(FrameBytes &bytes, std::int64_t from, std::int64_t end, bool &zero,
                      std::int64_t &nonZeroEnd)
{
    std::array<unsigned char, kZeroBlock> block;
    const ReadOutcome outcome = bytes.read(from, block.data(), std::int64_t(end - from));
    if (outcome != ReadOutcome::Ok)
        return outcome;
    zero = true;
    for (std::int64_t at = end; at > from; --at) {
        if (block[size_t(at - from - 1)] != 0) {
            zero = false;
            nonZeroEnd = at;
            break;
        }
    }
    return ReadOutcome::Ok;
}

} // namespace

std::int64_t zerosFrom(FrameBytes &bytes, std::int64_t end)
{
    // Most ends are no zeros: a few bytes tell.
    {
        constexpr std::int64_t kGlance = 32;
        unsigned char glance[kGlance];
        const std::int64_t from = std::max<std::int64_t>(0, end - kGlance);
        const ReadOutcome outcome = bytes.read(from, glance, std::int64_t(end - from));
        if (outcome != ReadOutcome::Ok)
            return -1;
        for (std::int64_t at = end; at > from; --at) {
            if (glance[at - from - 1] != 0)
                return at;
        }
    }
    // The byte before lo is not 0 (or lo is 0); the bytes from hi to end are 0. Blocks ever
    // farther back until one holds a byte that is not 0, then halved between: the zeros are
    // taken to be one run.
    std::int64_t lo = 0;
    std::int64_t hi = end;
    std::int64_t step = 0;
    bool gallop = true;
    while (hi > lo) {
        std::int64_t probe = hi;
        if (hi - lo > kZeroBlock)
            probe =
                gallop ? std::max(lo + kZeroBlock, hi - step) : lo + (hi - lo) / 2 + kZeroBlock / 2;
        const std::int64_t from = std::max(lo, probe - kZeroBlock);
        bool zero = false;
        std::int64_t nonZeroEnd = probe;
        if (zeroBlock(bytes, from, probe, zero, nonZeroEnd) != ReadOutcome::Ok)
            return -1;
        if (zero) {
            hi = from;
            step = step == 0 ? kZeroBlock : 2 * step;
            continue;
        }
        if (probe == hi)
            return nonZeroEnd;
        lo = nonZeroEnd;
        gallop = false;
    }
    return hi;
}

std::string zerosDetail(std::int64_t from)
{
    return Text("zeros from byte %1").arg(from);
}

FrameVerdict truncatedVerdict(const std::string &detail)
{
    return {FrameFault::Truncated, detail, 0};
}

FrameVerdict corruptVerdict(const std::string &detail)
{
    return {FrameFault::Corrupt, detail, 0};
}

FrameVerdict unreadableVerdict(int err)
{
    char buffer[256];
    // The GNU strerror_r, safe in any thread.
    const char *reason = ::strerror_r(err, buffer, sizeof buffer);
    return {FrameFault::Unreadable, std::string(reason), err};
}

FrameVerdict readVerdict(const FrameBytes &bytes, ReadOutcome outcome, const char *what)
{
    if (outcome == ReadOutcome::Failed)
        return unreadableVerdict(bytes.error());
    return truncatedVerdict(
        Text("ends at byte %1, inside the %2").arg(bytes.size()).arg(std::string_view(what)));
}

} // namespace engine::frame_check
