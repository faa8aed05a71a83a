// SPDX-License-Identifier: MIT
// PNG, JPEG and DPX, read by hand: the chain of chunks or segments in the head, the end marker
// in the tail; DPX by the file size its header gives.
#include "core/frame_bytes.h"

#include <algorithm>

namespace core::frame_check {
namespace {

// Whether the head starts with magic, as far as the file goes: Short when the file is only a
// beginning of it.
ReadOutcome startsWith(const FrameBytes &bytes, const uchar *magic, qsizetype length, bool &same)
{
    // A file shorter than the magic is compared only as far as it goes. Three bytes 0x89 P N
    // against the eight of PNG give same true and Short, so the caller can tell a cut file from
    // one of another kind.
    const qsizetype known = std::min(bytes.headLength(), length);
    same = std::memcmp(bytes.head(), magic, size_t(known)) == 0;
    return known < length ? ReadOutcome::Short : ReadOutcome::Ok;
}

// The last place in the tail, at or after from, where the bytes of marker begin; -1 for none.
qint64 lastInTail(const FrameBytes &bytes, const uchar *marker, qsizetype length, qint64 from)
{
    // The search never leaves the bytes the tail holds, whatever from asks for.
    const qint64 start = std::max(from, bytes.tailOffset());
    // It runs backwards from the last place where the whole marker fits, so the first match is the
    // last one in the file, and bytes appended after the marker do no harm. A file shorter than
    // the marker starts below zero and finds nothing.
    for (qint64 at = bytes.size() - length; at >= start; --at) {
        if (std::memcmp(bytes.tail() + (at - bytes.tailOffset()), marker, size_t(length)) == 0)
            return at;
    }
    return -1;
}

bool isChunkType(const uchar *type)
{
    return std::all_of(type, type + 4,
                       [](uchar c) { return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z'); });
}

QString typeText(const uchar *type)
{
    // checkPng asks for this text only after isChunkType has passed, so the four bytes are ASCII
    // letters and fit a message as they are.
    return QString::fromLatin1(reinterpret_cast<const char *>(type), 4);
}

} // namespace

// Walks the chunk chain as far as the head reaches. If IEND is met there, the file is sound; if
// the head runs out first, the tail must hold IEND. The checksums are not computed.
FrameVerdict checkPng(FrameBytes &bytes)
{
    if (const ReadOutcome outcome = bytes.loadHead(); outcome != ReadOutcome::Ok)
        return readVerdict(bytes, outcome, "signature");
    static const uchar signature[8] = {0x89, 'P', 'N', 'G', '\r', '\n', 0x1a, '\n'};
    bool same = false;
    const ReadOutcome whole = startsWith(bytes, signature, 8, same);
    // Asked before the length: a short file with wrong bytes is another kind of file, not a cut
    // PNG.
    if (!same)
        return corruptVerdict(QStringLiteral("not a PNG file"));
    // The signature and the length and type of the first chunk, 16 bytes, must be there before the
    // chain can be followed.
    if (whole != ReadOutcome::Ok || bytes.size() < 8 + 8)
        return readVerdict(bytes, ReadOutcome::Short, "signature");
    // The chunks that the head holds: each a length, a type, the data and a checksum.
    const uchar *head = bytes.head();
    // Only the eight bytes of length and type need lie in the head; the data of a chunk may reach
    // far past it.
    for (qint64 at = 8; at + 8 <= bytes.headLength();) {
        const quint32 length = be32(head + at);
        const uchar *type = head + at + 4;
        // PNG keeps lengths within 31 bits and types to letters. Anything else means that the
        // chain has lost its place.
        if (!isChunkType(type) || length > 0x7fffffffU)
            return corruptVerdict(QStringLiteral("no chunk at byte %1").arg(at));
        if (at == 8 && (std::memcmp(type, "IHDR", 4) != 0 || length != 13))
            return corruptVerdict(QStringLiteral("no IHDR chunk first"));
        // The 12 are the length, type and checksum fields, which the length does not count: IHDR
        // at byte 8 with 13 bytes of data ends at 33. The sum is 64-bit, so a large length cannot
        // wrap.
        const qint64 next = at + 12 + qint64(length);
        if (next > bytes.size())
            return truncatedVerdict(QStringLiteral("ends at byte %1, the %2 chunk at byte %3 ends "
                                                   "at byte %4")
                                        .arg(bytes.size())
                                        .arg(typeText(type))
                                        .arg(at)
                                        .arg(next));
        // Whatever follows IEND is not looked at.
        if (std::memcmp(type, "IEND", 4) == 0)
            return {};
        at = next;
    }
    if (const ReadOutcome outcome = bytes.loadTail(); outcome != ReadOutcome::Ok)
        return readVerdict(bytes, outcome, "end");
    // IEND has no data, so the whole chunk is a fixed run of bytes and can be searched for without
    // knowing where it starts.
    static const uchar end[12] = {0, 0, 0, 0, 'I', 'E', 'N', 'D', 0xae, 0x42, 0x60, 0x82};
    if (lastInTail(bytes, end, 12, 8) < 0)
        return truncatedVerdict(
            QStringLiteral("ends at byte %1 without its IEND chunk").arg(bytes.size()));
    return {};
}

// The JPEG segments before the scan, from the head and, past it, a few more reads; then the
// end marker in the tail.
FrameVerdict checkJpeg(FrameBytes &bytes)
{
    if (const ReadOutcome outcome = bytes.loadHead(); outcome != ReadOutcome::Ok)
        return readVerdict(bytes, outcome, "start");
    static const uchar start[3] = {0xff, 0xd8, 0xff};
    bool same = false;
    // Short with matching bytes is a cut file; differing bytes are corrupt at any length.
    if (startsWith(bytes, start, 3, same) != ReadOutcome::Ok || !same)
        return same ? readVerdict(bytes, ReadOutcome::Short, "start")
                    : corruptVerdict(QStringLiteral("not a JPEG file"));
    // Limits the reads for a file with a long row of segments before its scan. When they are used
    // up, scan stays -1 and the end marker alone decides.
    constexpr int kReadsPastHead = 8;
    // Past the two bytes of the start marker. The third byte compared above is already the first
    // of the next marker.
    qint64 at = 2;
    qint64 scan = -1;
    for (int past = 0; scan < 0;) {
        uchar segment[4];
        // Only a segment header that is not wholly in the head counts as a read; the ninth such
        // header ends the walk.
        if (at + 4 > bytes.headLength() && ++past > kReadsPastHead)
            break;
        if (const ReadOutcome outcome = bytes.read(at, segment, 4); outcome != ReadOutcome::Ok)
            return readVerdict(bytes, outcome, "segment headers");
        const uchar marker = segment[1];
        if (segment[0] != 0xff)
            return corruptVerdict(QStringLiteral("no marker at byte %1").arg(at));
        // Any number of 0xff bytes may fill the space before a marker, so the walk moves on by one
        // byte and takes the second 0xff as the possible start.
        if (marker == 0xff) {
            ++at;
            continue;
        }
        if (marker == 0xd9 || marker == 0xd8 || marker == 0x00)
            return corruptVerdict(QStringLiteral("the marker %1 before the image at byte %2")
                                      .arg(marker, 2, 16, QLatin1Char('0'))
                                      .arg(at));
        // TEM and the restart markers stand alone: no length follows, and reading one would take
        // the next marker for it.
        if (marker == 0x01 || (marker >= 0xd0 && marker <= 0xd7)) {
            at += 2;
            continue;
        }
        // The length counts its own two bytes but not the marker, so less than 2 is impossible,
        // and a segment at byte 2 of length 16 ends at 20.
        const quint16 length = be16(segment + 2);
        if (length < 2)
            return corruptVerdict(
                QStringLiteral("a segment of length %1 at byte %2").arg(length).arg(at));
        const qint64 next = at + 2 + length;
        if (next > bytes.size())
            return truncatedVerdict(QStringLiteral("ends at byte %1, the segment at byte %2 ends "
                                                   "at byte %3")
                                        .arg(bytes.size())
                                        .arg(at)
                                        .arg(next));
        // The start of scan: compressed data follows its header, with no more lengths to follow,
        // so the loop ends here.
        if (marker == 0xda)
            scan = next;
        at = next;
    }
    if (const ReadOutcome outcome = bytes.loadTail(); outcome != ReadOutcome::Ok)
        return readVerdict(bytes, outcome, "end");
    static const uchar end[2] = {0xff, 0xd9};
    // Searching from the scan on keeps the end marker of a thumbnail embedded in an earlier
    // segment from passing for the file's own. With no scan found, the search starts after the
    // start marker.
    if (lastInTail(bytes, end, 2, std::max<qint64>(scan, 2)) < 0)
        return truncatedVerdict(
            QStringLiteral("ends at byte %1 without its EOI marker").arg(bytes.size()));
    return {};
}

FrameVerdict checkDpx(FrameBytes &bytes)
{
    if (const ReadOutcome outcome = bytes.loadHead(); outcome != ReadOutcome::Ok)
        return readVerdict(bytes, outcome, "header");
    static const uchar big[4] = {'S', 'D', 'P', 'X'};
    static const uchar little[4] = {'X', 'P', 'D', 'S'};
    bool isBig = false;
    bool isLittle = false;
    // The outcomes are not needed: a file that is only a beginning of either magic passes here and
    // is reported as short by the header length below.
    startsWith(bytes, big, 4, isBig);
    startsWith(bytes, little, 4, isLittle);
    if (!isBig && !isLittle)
        return corruptVerdict(QStringLiteral("not a DPX file"));
    // The generic file header: the magic, the offset of the image data, the version, the size
    // of the whole file.
    constexpr qsizetype kGenericHeader = 768;
    if (bytes.headLength() < kGenericHeader)
        return readVerdict(bytes, ReadOutcome::Short, "header");
    // The magic is written in the file's own byte order, so the spelling that matched tells how to
    // read the numbers.
    const ByteOrder order{isLittle};
    const uchar *head = bytes.head();
    constexpr quint32 kUndefined = 0xffffffffU;
    const quint32 dataAt = order.u32(head + 4);
    const quint32 fileSize = order.u32(head + 16);
    if (dataAt < kGenericHeader)
        return corruptVerdict(
            QStringLiteral("image data at byte %1, inside the header").arg(dataAt));
    // Zero and all ones both count as no size given; then only the start of the image data can be
    // compared with the file.
    if (fileSize != 0 && fileSize != kUndefined) {
        if (dataAt != kUndefined && fileSize < dataAt)
            return corruptVerdict(QStringLiteral("a file size of %1 bytes, before its image data "
                                                 "at byte %2")
                                      .arg(fileSize)
                                      .arg(dataAt));
        // Only a file shorter than its header says is at fault; a longer one passes.
        if (qint64(fileSize) > bytes.size())
            return truncatedVerdict(QStringLiteral("ends at byte %1, the header gives %2 bytes")
                                        .arg(bytes.size())
                                        .arg(fileSize));
    } else if (dataAt != kUndefined && qint64(dataAt) >= bytes.size()) {
        // Data starting exactly at the file's end is cut as well, since not one byte of it is
        // there.
        return truncatedVerdict(QStringLiteral("ends at byte %1, before its image data at byte %2")
                                    .arg(bytes.size())
                                    .arg(dataAt));
    }
    return {};
}

} // namespace core::frame_check
