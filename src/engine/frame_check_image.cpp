// SPDX-License-Identifier: MIT
// PNG, JPEG and DPX, read by hand: the chain of chunks or segments in the head, the end marker
// in the tail; DPX by the file size its header gives.
#include "engine/frame_bytes.h"

#include <algorithm>
#include <array>
#include <cstdio>
#include <vector>

namespace engine::frame_check {
namespace {

// Whether the head starts with magic, as far as the file goes: Short when the file is only a
// beginning of it.
ReadOutcome startsWith(const FrameBytes &bytes, const unsigned char *magic, std::int64_t length,
                       bool &same)
{
    // The comparison covers just the bytes the head has: three matching bytes of an eight-byte
    // magic give same as true with Short, and so does an empty file, since comparing nothing
    // succeeds. Callers need same to tell a foreign file from one cut off early.
    const std::int64_t known = std::min(bytes.headLength(), length);
    same = std::memcmp(bytes.head(), magic, size_t(known)) == 0;
    return known < length ? ReadOutcome::Short : ReadOutcome::Ok;
}

// The last place in the tail, at or after from, where the bytes of marker begin; -1 for none.
std::int64_t lastInTail(const FrameBytes &bytes, const unsigned char *marker, std::int64_t length,
                        std::int64_t from)
{
    const std::int64_t start = std::max(from, bytes.tailOffset());
    // Walks back from the last place where the whole marker still fits, so the first match is the
    // last one in the file. If the range is shorter than the marker, the loop does not run and the
    // result is -1. tailOffset is taken off because the tail buffer begins at that byte of the
    // file.
    for (std::int64_t at = bytes.size() - length; at >= start; --at) {
        if (std::memcmp(bytes.tail() + (at - bytes.tailOffset()), marker, size_t(length)) == 0)
            return at;
    }
    return -1;
}

// Tested by ASCII ranges, so the locale has no say. In checkPng this shows that the chain has lost
// its place: a wrong length lands in the middle of data, where four letters in a row are unlikely.
bool isChunkType(const unsigned char *type)
{
    return std::all_of(type, type + 4, [](unsigned char c) {
        return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z');
    });
}

// The type has no terminating null in the file, so its length must be given.
std::string typeText(const unsigned char *type)
{
    return std::string(reinterpret_cast<const char *>(type), 4);
}

// IHDR's fields: a size, and a bit depth that its colour type has, compression and filter
// method 0, interlace 0 or 1.
FrameVerdict checkHeader(const unsigned char *data, FrameTraits *traits)
{
    // The caller must have all 13 bytes of IHDR data in memory; nothing here checks how many there
    // are.
    const std::uint32_t width = be32(data);
    const std::uint32_t height = be32(data + 4);
    const int depth = data[8];
    const int colour = data[9];
    // PNG keeps its four-byte integers within 31 bits, so a set top bit is refused just as a zero
    // is.
    if (width == 0 || height == 0 || width > 0x7fffffffU || height > 0x7fffffffU)
        return corruptVerdict(Text("a picture of %1×%2 pixels").arg(width).arg(height));
    bool depthOk = false;
    switch (colour) {
    case 0:
        depthOk = depth == 1 || depth == 2 || depth == 4 || depth == 8 || depth == 16;
        break;
    // Palette indexes stop at 8 bits, so 16 is missing here although greyscale has it.
    case 3:
        depthOk = depth == 1 || depth == 2 || depth == 4 || depth == 8;
        break;
    case 2:
    case 4:
    case 6:
        depthOk = depth == 8 || depth == 16;
        break;
    default:
        return corruptVerdict(Text("the colour type %1").arg(colour));
    }
    if (!depthOk)
        return corruptVerdict(
            Text("a bit depth of %1 for the colour type %2").arg(depth).arg(colour));
    if (data[10] != 0 || data[11] != 0)
        return corruptVerdict(
            Text("the compression method %1, filter method %2").arg(data[10]).arg(data[11]));
    if (data[12] > 1)
        return corruptVerdict(Text("the interlace method %1").arg(data[12]));
    // Set once all fields have passed, so a refused header leaves no resolution behind. traits may
    // be null when the caller does not want it.
    if (traits)
        traits->resolution = Text("%1×%2").arg(width).arg(height);
    return {};
}

// Advances a running CRC-32 without the inversions at either end. That lets checkCrc feed one
// block after another; it starts from all ones and inverts the result itself.
std::uint32_t crcOf(std::uint32_t crc, const unsigned char *data, std::int64_t length)
{
    // Built once, at the first call, and shared by later ones. Entry n is what eight single-bit
    // steps make of the byte n, low bit first, so the loop below handles a byte with one lookup.
    static const auto table = [] {
        std::array<std::uint32_t, 256> t{};
        for (std::uint32_t n = 0; n < 256; ++n) {
            std::uint32_t c = n;
            for (int k = 0; k < 8; ++k)
                c = (c & 1) ? 0xedb88320U ^ (c >> 1) : c >> 1;
            t[n] = c;
        }
        return t;
    }();
    for (std::int64_t i = 0; i < length; ++i)
        crc = table[(crc ^ data[i]) & 0xff] ^ (crc >> 8);
    return crc;
}

// The checksum of the chunk whose type is at `at` and whose data is length bytes, read in
// blocks.
FrameVerdict checkCrc(FrameBytes &bytes, std::int64_t at, std::uint32_t length)
{
    // Memory stays at 64 KiB or less however long the chunk claims to be; an IHDR needs just 13 +
    // 4 = 17 bytes.
    constexpr std::int64_t kBlock = 1 << 16;
    std::vector<unsigned char> block(
        size_t(std::min<std::int64_t>(kBlock, std::int64_t(length) + 4)));
    std::uint32_t crc = 0xffffffffU;
    // The checksum covers type and data but not the length field. For the IHDR at byte 8, at is 12
    // and to is 29, so bytes 12 to 28 are summed and the stored value is read from 29.
    for (std::int64_t from = at, to = at + 4 + std::int64_t(length); from < to;) {
        const std::int64_t n =
            std::int64_t(std::min<std::int64_t>(std::int64_t(block.size()), to - from));
        if (const ReadOutcome outcome = bytes.read(from, block.data(), n);
            outcome != ReadOutcome::Ok)
            return readVerdict(bytes, outcome, "chunks");
        crc = crcOf(crc, block.data(), n);
        from += n;
    }
    unsigned char stored[4];
    if (const ReadOutcome outcome = bytes.read(at + 4 + std::int64_t(length), stored, 4);
        outcome != ReadOutcome::Ok)
        return readVerdict(bytes, outcome, "chunks");
    // The exclusive or is the closing inversion of CRC-32; without it no intact chunk would match.
    if ((crc ^ 0xffffffffU) != be32(stored))
        return corruptVerdict(Text("the %1 chunk at byte %2 fails its checksum")
                                  .arg(typeText(block.data()))
                                  .arg(at - 4));
    return {};
}

} // namespace

// The chain of chunks followed to IEND: the head holds the first ones; past it each chunk's
// length and type are read, with the chunks that follow it in the same small read.
FrameVerdict checkPng(FrameBytes &bytes)
{
    if (const ReadOutcome outcome = bytes.loadHead(); outcome != ReadOutcome::Ok)
        return readVerdict(bytes, outcome, "signature");
    static const unsigned char signature[8] = {0x89, 'P', 'N', 'G', '\r', '\n', 0x1a, '\n'};
    bool same = false;
    const ReadOutcome whole = startsWith(bytes, signature, 8, same);
    // Judged before whole, so that a short file with wrong bytes is called foreign, and one with
    // the right bytes so far is called cut off.
    if (!same)
        return corruptVerdict(Text("not a PNG file"));
    // Past the signature, the length and type of a first chunk are needed: 16 bytes at least.
    if (whole != ReadOutcome::Ok || bytes.size() < 8 + 8)
        return readVerdict(bytes, ReadOutcome::Short, "signature");
    // Files with many small chunks would otherwise cost a read for each; one window serves as many
    // neighbouring chunk heads as fit in 4096 bytes.
    constexpr std::int64_t kWindow = 4096;
    std::array<unsigned char, kWindow> window;
    std::int64_t windowAt = 0;
    std::int64_t windowLength = 0;
    bool pictures = false;
    for (std::int64_t at = 8;;) {
        // The first chunk also needs its 13 data bytes, for checkHeader; later ones need just
        // length and type.
        const std::int64_t need = at == 8 ? 8 + 13 : 8;
        // A chain that ends exactly at the end of the file also lands here, because a sound one
        // leaves the loop at IEND.
        if (at + 8 > bytes.size())
            return truncatedVerdict(
                Text("ends at byte %1 without its IEND chunk").arg(bytes.size()));
        // Points into the head or the window, whichever holds all the bytes needed. It must not be
        // kept past this round, since a later read overwrites the window.
        const unsigned char *chunk = nullptr;
        if (at + need <= bytes.headLength()) {
            chunk = bytes.head() + at;
        } else if (at >= windowAt && at + need <= windowAt + windowLength) {
            chunk = window.data() + (at - windowAt);
        } else {
            // The window starts at this chunk and is cut at the end of the file. At least 8 bytes
            // remain, as tested above, so length and type are there.
            windowAt = at;
            windowLength = std::int64_t(std::min<std::int64_t>(kWindow, bytes.size() - at));
            if (const ReadOutcome outcome = bytes.read(at, window.data(), windowLength);
                outcome != ReadOutcome::Ok)
                return readVerdict(bytes, outcome, "chunks");
            chunk = window.data();
        }
        const std::uint32_t length = be32(chunk);
        const unsigned char *type = chunk + 4;
        if (!isChunkType(type) || length > 0x7fffffffU)
            return corruptVerdict(Text("no chunk at byte %1").arg(at));
        const bool header = std::memcmp(type, "IHDR", 4) == 0;
        if (at == 8 && (!header || length != 13))
            return corruptVerdict(Text("no IHDR chunk first"));
        if (at == 8 && at + need <= bytes.size()) {
            if (FrameVerdict v = checkHeader(chunk + 8, bytes.traits); !v.sound())
                return v;
        } else if (header) {
            return corruptVerdict(Text("a second IHDR chunk at byte %1").arg(at));
        }
        // Length, type and checksum take 12 bytes besides the data: an IHDR at byte 8 gives 8 + 12
        // + 13 = 33. The sum is 64-bit, so a length near 2^31 cannot wrap it.
        const std::int64_t next = at + 12 + std::int64_t(length);
        if (next > bytes.size())
            return truncatedVerdict(Text("ends at byte %1, the %2 chunk at byte %3 ends "
                                         "at byte %4")
                                        .arg(bytes.size())
                                        .arg(typeText(type))
                                        .arg(at)
                                        .arg(next));
        // Comes after the test of next, so the chunk and its stored checksum are known to lie
        // inside the file. The sum begins at the type, hence at + 4.
        if (bytes.full) {
            if (FrameVerdict v = checkCrc(bytes, at + 4, length); !v.sound())
                return v;
        }
        // Presence is enough; the compressed picture data is not unpacked.
        if (std::memcmp(type, "IDAT", 4) == 0)
            pictures = true;
        // Ends the walk, so bytes that follow IEND are not looked at.
        if (std::memcmp(type, "IEND", 4) == 0)
            return pictures ? FrameVerdict{} : corruptVerdict(Text("no IDAT chunk before IEND"));
        // next is at least 12 beyond at, even for an empty chunk, so the loop must come to an end.
        at = next;
    }
}

namespace {

bool isFrameMarker(unsigned char marker)
{
    // SOF0 to SOF15 but DHT (C4), JPG (C8) and DAC (CC); SOF55 of JPEG-LS.
    return (marker >= 0xc0 && marker <= 0xcf && marker != 0xc4 && marker != 0xc8 &&
            marker != 0xcc) ||
           marker == 0xf7;
}

// The markers that may stand before the first scan: the frame header, tables (DHT, DAC, DQT,
// DRI, JPEG-LS's LSE), DHP and EXP, APPn and COM.
bool allowedBeforeScan(unsigned char marker)
{
    return isFrameMarker(marker) || marker == 0xc4 || marker == 0xcc || marker == 0xdb ||
           marker == 0xdd || marker == 0xde || marker == 0xdf ||
           (marker >= 0xe0 && marker <= 0xef) || marker == 0xf8 || marker == 0xfe;
}

// Two hex digits and the null fill the array exactly; a byte cannot print wider than that.
std::string markerText(unsigned char marker)
{
    char text[3];
    std::snprintf(text, sizeof text, "%02x", unsigned(marker));
    return text;
}

// Everything after the first scan's header, to EOI: the entropy-coded data with its stuffed
// bytes and restart markers in order, and the segments between scans.
FrameVerdict checkAfterScan(FrameBytes &bytes, std::int64_t at)
{
    constexpr std::int64_t kBlock = 1 << 16;
    // The added 1 keeps the buffer from being empty when the scan header ends right at the end of
    // the file.
    std::vector<unsigned char> block(size_t(std::min<std::int64_t>(kBlock, bytes.size() - at + 1)));
    std::int64_t blockAt = -1;
    std::int64_t blockLength = 0;
    // Gives one byte of the file, loading a new block that starts at the wanted byte when it lies
    // outside the held one. The starting values, -1 and 0, describe an empty block, so the first
    // call reads. Short means the end of the file; other outcomes come from the read.
    const auto byteAt = [&](std::int64_t where, unsigned char &out) {
        if (where >= bytes.size())
            return ReadOutcome::Short;
        if (where < blockAt || where >= blockAt + blockLength) {
            blockAt = where;
            blockLength = std::int64_t(
                std::min<std::int64_t>(std::int64_t(block.size()), bytes.size() - where));
            if (const ReadOutcome o = bytes.read(where, block.data(), blockLength);
                o != ReadOutcome::Ok)
                return o;
        }
        out = block[size_t(where - blockAt)];
        return ReadOutcome::Ok;
    };
    // The number, 0 to 7, of the restart marker expected next.
    int restart = 0;
    for (;;) {
        unsigned char c = 0;
        if (const ReadOutcome o = byteAt(at, c); o != ReadOutcome::Ok)
            return o == ReadOutcome::Short
                       ? truncatedVerdict(
                             Text("ends at byte %1 without its EOI marker").arg(bytes.size()))
                       : readVerdict(bytes, o, "scan");
        if (c != 0xff) {
            ++at;
            continue;
        }
        unsigned char marker = 0;
        std::int64_t markerAt = at + 1;
        ReadOutcome o = byteAt(markerAt, marker);
        // A marker may be preceded by extra ff fill bytes. They are skipped until markerAt stands
        // on the code itself; its own ff is at markerAt - 1.
        while (o == ReadOutcome::Ok && marker == 0xff)
            o = byteAt(++markerAt, marker);
        if (o != ReadOutcome::Ok)
            return o == ReadOutcome::Short
                       ? truncatedVerdict(
                             Text("ends at byte %1 without its EOI marker").arg(bytes.size()))
                       : readVerdict(bytes, o, "scan");
        // ff 00 is how the entropy-coded data writes a plain ff byte, so it is data and not a
        // marker.
        if (marker == 0x00) {
            at = markerAt + 1;
            continue;
        }
        if (marker >= 0xd0 && marker <= 0xd7) {
            // Restart markers count d0 to d7 and begin again: after d7, restart is (7 + 1) % 8 = 0
            // and d0 is due. Another number means that part of the scan is lost or out of place.
            if (marker - 0xd0 != restart)
                return corruptVerdict(
                    Text("the restart marker %1 at byte %2, where %3 "
                         "comes")
                        .arg(markerText(marker))
                        .arg(markerAt - 1)
                        .arg(markerText(static_cast<unsigned char>(0xd0 + restart))));
            restart = (restart + 1) % 8;
            at = markerAt + 1;
            continue;
        }
        if (marker == 0xd9)
            return {};
        // Between scans may stand another scan header (da), the line count (dc) and the tables. A
        // frame header passes allowedBeforeScan but is refused here, as it belongs before the
        // first scan.
        const bool segment = marker == 0xda || marker == 0xdc || allowedBeforeScan(marker);
        if (!segment || isFrameMarker(marker))
            return corruptVerdict(Text("the marker %1 in the image at byte %2")
                                      .arg(markerText(marker))
                                      .arg(markerAt - 1));
        unsigned char high = 0;
        unsigned char low = 0;
        if ((o = byteAt(markerAt + 1, high)) != ReadOutcome::Ok ||
            (o = byteAt(markerAt + 2, low)) != ReadOutcome::Ok)
            return o == ReadOutcome::Short
                       ? truncatedVerdict(
                             Text("ends at byte %1 without its EOI marker").arg(bytes.size()))
                       : readVerdict(bytes, o, "scan");
        // The length counts its own two bytes, so less than 2 is impossible.
        const int length = (high << 8) | low;
        if (length < 2)
            return corruptVerdict(
                Text("a segment of length %1 at byte %2").arg(length).arg(markerAt - 1));
        // Each scan numbers its restart markers from d0 again.
        if (marker == 0xda)
            restart = 0;
        // With the code at byte 1001 and a length of 12, the segment fills bytes 1002 to 1013 and
        // the walk goes on at 1014. A length that leads past the end is caught by the next byteAt
        // as Short.
        at = markerAt + 1 + length;
    }
}

} // namespace

// The JPEG segments before the scan, from the head and, past it, a few more reads: only those
// that may stand there, a frame header among them; then the end marker in the tail, or with
// --check=full every marker to it.
FrameVerdict checkJpeg(FrameBytes &bytes)
{
    if (const ReadOutcome outcome = bytes.loadHead(); outcome != ReadOutcome::Ok)
        return readVerdict(bytes, outcome, "start");
    static const unsigned char start[3] = {0xff, 0xd8, 0xff};
    bool same = false;
    // The third byte, ff, already belongs to the first segment's marker, which is why the walk
    // starts at byte 2.
    if (startsWith(bytes, start, 3, same) != ReadOutcome::Ok || !same)
        return same ? readVerdict(bytes, ReadOutcome::Short, "start")
                    : corruptVerdict(Text("not a JPEG file"));
    constexpr int kReadsPastHead = 8;
    std::int64_t at = 2;
    std::int64_t scan = -1;
    bool framed = false;
    for (int past = 0; scan < 0;) {
        // Nine bytes reach as far as a frame header's width: marker 2, length 2, sample precision
        // 1, height 2, width 2.
        unsigned char segment[9];
        // Bounds the cost for files with long metadata. When the allowance is used up, scan is
        // still -1 and the end marker in the tail decides.
        if (at + 9 > bytes.headLength() && ++past > kReadsPastHead)
            break;
        // Near the end fewer than nine bytes may be left; four are enough for marker and length.
        const std::int64_t want = std::int64_t(std::min<std::int64_t>(9, bytes.size() - at));
        if (want < 4)
            return readVerdict(bytes, ReadOutcome::Short, "segment headers");
        if (const ReadOutcome outcome = bytes.read(at, segment, want); outcome != ReadOutcome::Ok)
            return readVerdict(bytes, outcome, "segment headers");
        const unsigned char marker = segment[1];
        if (segment[0] != 0xff)
            return corruptVerdict(Text("no marker at byte %1").arg(at));
        // A fill byte: moving on by one makes the second ff the start of the marker.
        if (marker == 0xff) {
            ++at;
            continue;
        }
        if (marker != 0xda && !allowedBeforeScan(marker))
            return corruptVerdict(
                Text("the marker %1 before the image at byte %2").arg(markerText(marker)).arg(at));
        const std::uint16_t length = be16(segment + 2);
        if (length < 2)
            return corruptVerdict(Text("a segment of length %1 at byte %2").arg(length).arg(at));
        // The two marker bytes are not in the length: a segment at byte 2 of length 16 ends at 2 +
        // 2 + 16 = 20.
        const std::int64_t next = at + 2 + length;
        if (next > bytes.size())
            return truncatedVerdict(Text("ends at byte %1, the segment at byte %2 ends "
                                         "at byte %3")
                                        .arg(bytes.size())
                                        .arg(at)
                                        .arg(next));
        if (isFrameMarker(marker)) {
            if (framed)
                return corruptVerdict(Text("a second frame header at byte %1").arg(at));
            // Length, precision, height, width and the component count take 8 bytes, the least a
            // frame header can have.
            if (length < 8 || want < 9)
                return corruptVerdict(
                    Text("a frame header of length %1 at byte %2").arg(length).arg(at));
            framed = true;
            const std::uint16_t height = be16(segment + 5);
            const std::uint16_t width = be16(segment + 7);
            // Just the width is refused at 0. JPEG allows a height of 0, with the line count given
            // after the first scan by a DNL segment.
            if (width == 0)
                return corruptVerdict(Text("a picture 0 pixels wide"));
            if (bytes.traits)
                bytes.traits->resolution = Text("%1×%2").arg(width).arg(height);
        }
        if (marker == 0xda) {
            if (!framed)
                return corruptVerdict(Text("a scan before the frame header at byte %1").arg(at));
            // The first byte of entropy-coded data; setting it ends the loop.
            scan = next;
        }
        at = next;
    }
    if (bytes.full && scan > 0)
        return checkAfterScan(bytes, scan);
    if (const ReadOutcome outcome = bytes.loadTail(); outcome != ReadOutcome::Ok)
        return readVerdict(bytes, outcome, "end");
    static const unsigned char end[2] = {0xff, 0xd9};
    // The search begins at the scan, so the end marker of a thumbnail embedded in an earlier
    // segment does not count. Bytes after the end marker are accepted as long as it still lies in
    // the tail.
    if (lastInTail(bytes, end, 2, std::max<std::int64_t>(scan, 2)) < 0)
        return truncatedVerdict(Text("ends at byte %1 without its EOI marker").arg(bytes.size()));
    return {};
}

namespace {

// The components of a pixel of a DPX element's descriptor; 0 for one not known.
int dpxComponents(int descriptor)
{
    switch (descriptor) {
    case 1: // red
    case 2: // green
    case 3: // blue
    case 4: // alpha
    case 6: // luma
    case 7: // colour difference
    case 8: // depth
        return 1;
    case 50:  // RGB
    case 102: // CbYCr
        return 3;
    case 51:  // RGBA
    case 52:  // ABGR
    case 103: // CbYCrA
        return 4;
    case 100: // CbYCrY
        return 2;
    case 101: // CbYaCrYa
        return 3;
    default:
        // The codes 150 to 156 stand for 2 to 8 components.
        return descriptor >= 150 && descriptor <= 156 ? descriptor - 148 : 0;
    }
}

// The image the header describes: every element's data, at its offset, of at least its lines
// of its pixels as they are packed, inside the file. Elements that are run-length encoded, or
// described with values left undefined, are not measured.
FrameVerdict checkDpxImage(FrameBytes &bytes, const ByteOrder &order, std::uint32_t imageAt)
{
    constexpr std::int64_t kElements = 780;
    constexpr std::int64_t kElementSize = 72;
    const unsigned char *head = bytes.head();
    // A file too short for the image header is not measured, which counts as no fault here.
    if (bytes.headLength() < kElements)
        return {};
    const std::uint16_t elements = order.u16(head + 770);
    const std::uint32_t width = order.u32(head + 772);
    const std::uint32_t height = order.u32(head + 776);
    if (width == 0 || height == 0 || width == 0xffffffffU || height == 0xffffffffU ||
        elements == 0 || elements > 8)
        return {};
    if (bytes.traits)
        bytes.traits->resolution = Text("%1×%2").arg(width).arg(height);
    for (int e = 0; e < elements; ++e) {
        const std::int64_t at = kElements + e * kElementSize;
        // Elements whose description is not wholly in the head are left unmeasured.
        if (bytes.headLength() < at + kElementSize)
            break;
        const unsigned char *element = head + at;
        const int components = dpxComponents(element[20]);
        const int bits = element[23];
        const std::uint16_t packing = order.u16(element + 24);
        const std::uint16_t encoding = order.u16(element + 26);
        std::uint32_t dataAt = order.u32(element + 28);
        // An element without an offset of its own takes the one from the generic header. That may
        // be undefined as well, in which case the element is skipped below.
        if (dataAt == 0xffffffffU || dataAt == 0)
            dataAt = imageAt;
        // A bit size left undefined (0, or all ones) leaves the element unmeasured too.
        if (components == 0 || encoding != 0 || dataAt == 0xffffffffU || bits == 0 || bits == 0xff)
            continue;
        const std::uint64_t values = std::uint64_t(width) * std::uint64_t(components);
        std::uint64_t line = 0;
        // Filled 10-bit data puts three values in a 32-bit word. A line of 1920 RGB pixels has
        // 5760 values, so 1920 words or 7680 bytes; packed without filling it would be 7200.
        if (bits == 10 && packing != 0)
            line = (values + 2) / 3 * 4;
        else if (bits == 12 && packing != 0)
            line = values * 2;
        else if (bits == 1 || bits == 8 || bits == 10 || bits == 12 || bits == 16 || bits == 32 ||
                 bits == 64)
            line = (values * std::uint64_t(bits) + 7) / 8;
        else
            return corruptVerdict(Text("element %1 of %2 bits").arg(e).arg(bits));
        // For 1920×1080 in filled 10-bit RGB from byte 2048: 2048 + 7680 * 1080 = 8296448. Padding
        // between lines is not counted, so this is the least the file must have.
        const std::uint64_t end = std::uint64_t(dataAt) + line * std::uint64_t(height);
        if (end > std::uint64_t(bytes.size()))
            return truncatedVerdict(Text("ends at byte %1, the image its header "
                                         "describes (%2×%3, %4 bits) ends at byte %5")
                                        .arg(bytes.size())
                                        .arg(width)
                                        .arg(height)
                                        .arg(bits)
                                        .arg(end));
    }
    return {};
}

} // namespace

// Takes the byte order from the magic, tests the two offsets and sizes of the generic header
// against each other and the file, then leaves the elements to checkDpxImage.
FrameVerdict checkDpx(FrameBytes &bytes)
{
    if (const ReadOutcome outcome = bytes.loadHead(); outcome != ReadOutcome::Ok)
        return readVerdict(bytes, outcome, "header");
    static const unsigned char big[4] = {'S', 'D', 'P', 'X'};
    static const unsigned char little[4] = {'X', 'P', 'D', 'S'};
    bool isBig = false;
    bool isLittle = false;
    // The outcomes are not needed: a file that is just a beginning of the magic passes here and is
    // reported as short by the test of the header's length.
    startsWith(bytes, big, 4, isBig);
    startsWith(bytes, little, 4, isLittle);
    if (!isBig && !isLittle)
        return corruptVerdict(Text("not a DPX file"));
    // The generic file header: the magic, the offset of the image data, the version, the size
    // of the whole file.
    constexpr std::int64_t kGenericHeader = 768;
    if (bytes.headLength() < kGenericHeader)
        return readVerdict(bytes, ReadOutcome::Short, "header");
    const ByteOrder order{isLittle};
    const unsigned char *head = bytes.head();
    constexpr std::uint32_t kUndefined = 0xffffffffU;
    const std::uint32_t dataAt = order.u32(head + 4);
    const std::uint32_t fileSize = order.u32(head + 16);
    // An undefined offset is all ones, the largest value, so it passes this test and is dealt with
    // later.
    if (dataAt < kGenericHeader)
        return corruptVerdict(Text("image data at byte %1, inside the header").arg(dataAt));
    // Writers may leave the file size as 0 or all ones; then the image offset is the one thing
    // left to compare with the file.
    if (fileSize != 0 && fileSize != kUndefined) {
        if (dataAt != kUndefined && fileSize < dataAt)
            return corruptVerdict(Text("a file size of %1 bytes, before its image data "
                                       "at byte %2")
                                      .arg(fileSize)
                                      .arg(dataAt));
        // Just a shorter file is refused; extra bytes after the stated size are accepted.
        if (std::int64_t(fileSize) > bytes.size())
            return truncatedVerdict(
                Text("ends at byte %1, the header gives %2 bytes").arg(bytes.size()).arg(fileSize));
    } else if (dataAt != kUndefined && std::int64_t(dataAt) >= bytes.size()) {
        return truncatedVerdict(Text("ends at byte %1, before its image data at byte %2")
                                    .arg(bytes.size())
                                    .arg(dataAt));
    }
    return checkDpxImage(bytes, order, dataAt);
}

} // namespace engine::frame_check
