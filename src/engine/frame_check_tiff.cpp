// SPDX-License-Identifier: MIT
// TIFF and BigTIFF, of either byte order, read by hand: the first directory and the strips or
// tiles it lists, each of which must lie inside the file.
#include "engine/frame_bytes.h"

#include <algorithm>
#include <unordered_set>
#include <vector>

namespace engine::frame_check {
namespace {

constexpr std::uint16_t kStripOffsets = 273;
constexpr std::uint16_t kStripByteCounts = 279;
constexpr std::uint16_t kTileOffsets = 324;
constexpr std::uint16_t kTileByteCounts = 325;
// The most entries a directory is taken to hold.
constexpr std::uint64_t kMostEntries = 4096;

// The widths in which the two forms differ, so that the rest of the code need not ask which it
// reads. Classic TIFF has a header of 8 bytes, entries of 12 and offsets of 4; BigTIFF has 16, 20
// and 8.
struct Layout
{
    ByteOrder order;
    bool big = false;
    int header() const { return big ? 16 : 8; }
    int entry() const { return big ? 20 : 12; }
    int countSize() const { return big ? 8 : 2; }
    int valueSize() const { return big ? 8 : 4; }
    std::uint64_t offset(const unsigned char *p) const { return big ? order.u64(p) : order.u32(p); }
};

// Bytes per value, or 0 for a type not known. Callers must not divide by it before testing for 0.
int typeSize(std::uint16_t type)
{
    switch (type) {
    case 1: // BYTE
    case 2: // ASCII
    case 6: // SBYTE
    case 7: // UNDEFINED
        return 1;
    case 3: // SHORT
    case 8: // SSHORT
        return 2;
    case 4:  // LONG
    case 9:  // SLONG
    case 11: // FLOAT
    case 13: // IFD
        return 4;
    case 5:  // RATIONAL
    case 10: // SRATIONAL
    case 12: // DOUBLE
    case 16: // LONG8
    case 17: // SLONG8
    case 18: // IFD8
        return 8;
    default:
        return 0;
    }
}

// One entry of a directory, and where its values lie.
struct Entry
{
    std::uint16_t tag = 0;
    std::uint16_t type = 0;
    std::uint64_t count = 0;
    const unsigned char *inlineValues = nullptr;
    std::uint64_t valuesAt = 0;
    bool found = false;
};

// Reads the entry at p, which must have layout.entry() bytes behind it. inlineValues points into
// that same buffer, so the entry and its copies are good just as long as the buffer lives.
Entry entryAt(const Layout &layout, const unsigned char *p)
{
    Entry entry;
    entry.tag = layout.order.u16(p);
    entry.type = layout.order.u16(p + 2);
    entry.count = layout.big ? layout.order.u64(p + 4) : layout.order.u32(p + 4);
    const unsigned char *value = p + (layout.big ? 12 : 8);
    const int size = typeSize(entry.type);
    // Values that fit in the value field stand there; otherwise the field holds their offset. In
    // classic TIFF two SHORTs fit (4 / 2 = 2), and a single RATIONAL does not (4 / 8 = 0). An
    // entry of unknown type counts as inline, because its length cannot be worked out.
    if (size == 0 || entry.count <= std::uint64_t(layout.valueSize() / size))
        entry.inlineValues = value;
    else
        entry.valuesAt = layout.offset(value);
    entry.found = true;
    return entry;
}

std::string tagText(std::uint16_t tag)
{
    switch (tag) {
    case kStripOffsets:
        return Text("strip offsets");
    case kStripByteCounts:
        return Text("strip byte counts");
    case kTileOffsets:
        return Text("tile offsets");
    case kTileByteCounts:
        return Text("tile byte counts");
    default:
        return Text("tag %1").arg(tag);
    }
}

// The values of an entry of offsets or counts (SHORT, LONG, LONG8), read as numbers a block
// at a time.
class Values
{
  public:
    // Bytes, layout and entry are held by reference and must outlive this object.
    Values(FrameBytes &bytes, const Layout &layout, const Entry &entry)
        : m_bytes(bytes), m_layout(layout), m_entry(entry), m_size(typeSize(entry.type))
    {}
    // Must pass before at is called: it leaves the types of 2, 4 and 8 bytes, the sizes at can
    // decode. A count above the file's size is refused too, since a value takes more than one
    // byte.
    FrameVerdict check() const
    {
        if (m_entry.type != 3 && m_entry.type != 4 && m_entry.type != 16)
            return corruptVerdict(
                Text("%1 of type %2").arg(tagText(m_entry.tag)).arg(m_entry.type));
        if (m_entry.count == 0 || m_entry.count > std::uint64_t(m_bytes.size()))
            return corruptVerdict(
                Text("%1 for %2 parts").arg(tagText(m_entry.tag)).arg(m_entry.count));
        return {};
    }
    std::uint64_t count() const { return m_entry.count; }
    // The value i, read in order.
    ReadOutcome at(std::uint64_t i, std::uint64_t &value)
    {
        // i must be below count. For values out of line, checkDirectory has already made sure that
        // they lie inside the file.
        const unsigned char *p = nullptr;
        if (m_entry.inlineValues) {
            p = m_entry.inlineValues + i * std::uint64_t(m_size);
        } else {
            // m_held starts at 0, so the first call reads. Each block begins at the value asked
            // for: with LONGs, value 0 loads 8192 values or 32768 bytes, and value 8192 loads the
            // next. Jumping about would cost a read each time.
            if (i < m_first || i >= m_first + m_held) {
                m_first = i;
                // Set before the read, so after a failure the block does not hold what m_first and
                // m_held say; the caller must stop, as checkParts does.
                m_held = std::min<std::uint64_t>(kBlock, m_entry.count - i);
                m_block.resize(size_t(m_held) * size_t(m_size));
                const ReadOutcome outcome =
                    m_bytes.read(std::int64_t(m_entry.valuesAt + i * std::uint64_t(m_size)),
                                 m_block.data(), std::int64_t(m_block.size()));
                if (outcome != ReadOutcome::Ok)
                    return outcome;
            }
            p = m_block.data() + (i - m_first) * std::uint64_t(m_size);
        }
        value = m_size == 2   ? m_layout.order.u16(p)
                : m_size == 4 ? m_layout.order.u32(p)
                              : m_layout.order.u64(p);
        return ReadOutcome::Ok;
    }

  private:
    static constexpr std::uint64_t kBlock = 8192;
    FrameBytes &m_bytes;
    const Layout &m_layout;
    const Entry &m_entry;
    int m_size;
    std::vector<unsigned char> m_block;
    std::uint64_t m_first = 0;
    std::uint64_t m_held = 0;
};

// Every strip or tile inside the file, and none in the header.
FrameVerdict checkParts(FrameBytes &bytes, const Layout &layout, const Entry &offsetsEntry,
                        const Entry &countsEntry)
{
    Values offsets(bytes, layout, offsetsEntry);
    Values counts(bytes, layout, countsEntry);
    if (FrameVerdict v = offsets.check(); !v.sound())
        return v;
    if (FrameVerdict v = counts.check(); !v.sound())
        return v;
    // Offset i and byte count i describe the same part, so the lists must be of equal length.
    if (offsets.count() != counts.count())
        return corruptVerdict(
            Text("%1 offsets for %2 byte counts").arg(offsets.count()).arg(counts.count()));
    const std::string what = offsetsEntry.tag == kTileOffsets ? Text("tile") : Text("strip");
    const auto size = std::uint64_t(bytes.size());
    for (std::uint64_t i = 0; i < offsets.count(); ++i) {
        std::uint64_t offset = 0;
        std::uint64_t count = 0;
        if (const ReadOutcome outcome = offsets.at(i, offset); outcome != ReadOutcome::Ok)
            return readVerdict(bytes, outcome, "list of strips or tiles");
        if (const ReadOutcome outcome = counts.at(i, count); outcome != ReadOutcome::Ok)
            return readVerdict(bytes, outcome, "list of strips or tiles");
        // A part of no bytes has no place to check, whatever its offset says.
        if (count == 0)
            continue;
        if (offset < std::uint64_t(layout.header()))
            return corruptVerdict(
                Text("%1 %2 at byte %3, inside the header").arg(what).arg(i).arg(offset));
        // The offset is compared first so that size - offset cannot wrap below zero, and offset +
        // count is not used for the test because it could overflow. In a file of 1000 bytes,
        // offset 900 with count 200 fails, as 200 > 100.
        if (offset > size || count > size - offset)
            return truncatedVerdict(Text("ends at byte %1, %2 %3 ends at byte %4")
                                        .arg(size)
                                        .arg(what)
                                        .arg(i)
                                        .arg(offset + count));
    }
    return {};
}

// One directory: every value stored out of line inside the file, its strips or tiles; where
// the next one is in next (0 for none).
FrameVerdict checkDirectory(FrameBytes &bytes, const Layout &layout, std::uint64_t at, int index,
                            std::uint64_t &next)
{
    const auto size = std::uint64_t(bytes.size());
    const std::string which =
        index == 0 ? Text("first directory") : Text("directory %1").arg(index);
    // Room for the wider count, 8 bytes in BigTIFF; classic TIFF fills two.
    unsigned char countBytes[8];
    if (const ReadOutcome outcome = bytes.read(std::int64_t(at), countBytes, layout.countSize());
        outcome != ReadOutcome::Ok)
        return readVerdict(bytes, outcome, which.c_str());
    const std::uint64_t count =
        layout.big ? layout.order.u64(countBytes) : layout.order.u16(countBytes);
    // Tested before the buffer is made, so a wild count cannot ask for much memory: the most is
    // 4096 * 20 + 8 = 81928 bytes.
    if (count == 0 || count > kMostEntries)
        return corruptVerdict(Text("a directory of %1 entries").arg(count));
    // The offset of the next directory follows the last entry directly and is read along with
    // them.
    std::vector<unsigned char> entries(size_t(count) * size_t(layout.entry()) +
                                       size_t(layout.valueSize()));
    if (const ReadOutcome outcome = bytes.read(std::int64_t(at) + layout.countSize(),
                                               entries.data(), std::int64_t(entries.size()));
        outcome != ReadOutcome::Ok)
        return readVerdict(bytes, outcome, which.c_str());
    Entry offsets;
    Entry counts;
    for (std::uint64_t i = 0; i < count; ++i) {
        const Entry entry = entryAt(layout, entries.data() + i * std::uint64_t(layout.entry()));
        // Strips and tiles share one pair of variables; if several entries fit, the last one wins.
        if (entry.tag == kStripOffsets || entry.tag == kTileOffsets)
            offsets = entry;
        else if (entry.tag == kStripByteCounts || entry.tag == kTileByteCounts)
            counts = entry;
        // Tags 256 and 257 are the picture's width and height, and the first directory alone sets
        // the resolution.
        if (index == 0 && bytes.traits && (entry.tag == 256 || entry.tag == 257) &&
            entry.inlineValues && (entry.type == 3 || entry.type == 4)) {
            const std::uint32_t value = entry.type == 3 ? layout.order.u16(entry.inlineValues)
                                                        : layout.order.u32(entry.inlineValues);
            std::string &resolution = bytes.traits->resolution;
            // The width goes in front and the height behind, so either order of the two tags gives
            // the same text, such as 1920×1080.
            if (entry.tag == 256)
                resolution.insert(0, std::to_string(value));
            else
                resolution += Text("×%1").arg(value);
        }
        // Inline values came with the entries and need no place in the file.
        if (entry.inlineValues)
            continue;
        // A value takes at least one byte, so more values than bytes cannot be right; refusing
        // them first also bounds the product below.
        if (entry.count > size)
            return corruptVerdict(
                Text("%1 with %2 values").arg(tagText(entry.tag)).arg(entry.count));
        const std::uint64_t length = entry.count * std::uint64_t(typeSize(entry.type));
        if (entry.valuesAt < std::uint64_t(layout.header()))
            return corruptVerdict(Text("the values of %1 at byte %2, inside the header")
                                      .arg(tagText(entry.tag))
                                      .arg(entry.valuesAt));
        // Written as in checkParts, by subtraction after the first comparison, so that a huge
        // offset cannot wrap round and pass.
        if (entry.valuesAt > size || length > size - entry.valuesAt)
            return truncatedVerdict(Text("ends at byte %1, the values of %2 end at "
                                         "byte %3")
                                        .arg(size)
                                        .arg(tagText(entry.tag))
                                        .arg(entry.valuesAt + length));
    }
    if (!offsets.found || !counts.found)
        return corruptVerdict(Text("no strips or tiles in the %1").arg(which));
    // Offsets of one kind with counts of the other: strip offsets beside tile byte counts give
    // false != true and are refused.
    if ((offsets.tag == kTileOffsets) != (counts.tag == kTileByteCounts))
        return corruptVerdict(Text("strips and tiles mixed"));
    // Handed to checkDirectories even though the parts are not checked yet; it uses the value just
    // when the verdict is sound.
    next = layout.offset(entries.data() + count * std::uint64_t(layout.entry()));
    if (next >= size)
        return truncatedVerdict(
            Text("ends at byte %1, the next directory is at byte %2").arg(size).arg(next));
    if (next != 0 && next < std::uint64_t(layout.header()))
        return corruptVerdict(Text("the next directory at byte %1, inside the header").arg(next));
    // entries must still be alive here, because offsets and counts may point into it for inline
    // values.
    return checkParts(bytes, layout, offsets, counts);
}

// The chain of directories from the first, each checked, to the one that names none; a
// directory met twice is a loop.
FrameVerdict checkDirectories(FrameBytes &bytes, const Layout &layout, std::uint64_t first)
{
    constexpr int kMostDirectories = 65536;
    std::unordered_set<std::uint64_t> seen;
    for (std::uint64_t at = first; at != 0;) {
        // Without this a directory that names an earlier one would keep the loop going; insert
        // tells whether the offset is new.
        if (!seen.insert(at).second)
            return corruptVerdict(Text("the directories loop back to byte %1").arg(at));
        // Also bounds the work and the size of seen for a very long chain without a loop.
        if (int(seen.size()) > kMostDirectories)
            return corruptVerdict(Text("more than %1 directories").arg(kMostDirectories));
        std::uint64_t next = 0;
        // seen already holds this directory, so its size less one is the index: 0 for the first.
        if (FrameVerdict v = checkDirectory(bytes, layout, at, int(seen.size()) - 1, next);
            !v.sound())
            return v;
        at = next;
    }
    return {};
}

} // namespace

// Settles byte order, then version, then the first directory's offset, in that order since each is
// needed to read the next, and passes the chain to checkDirectories.
FrameVerdict checkTiff(FrameBytes &bytes)
{
    if (const ReadOutcome outcome = bytes.loadHead(); outcome != ReadOutcome::Ok)
        return readVerdict(bytes, outcome, "header");
    const unsigned char *head = bytes.head();
    const std::int64_t known = bytes.headLength();
    Layout layout;
    if (known >= 2 && head[0] == 'I' && head[1] == 'I')
        layout.order.little = true;
    else if (known >= 2 && head[0] == 'M' && head[1] == 'M')
        layout.order.little = false;
    else if (known < 2 && (head[0] == 'I' || head[0] == 'M'))
        return readVerdict(bytes, ReadOutcome::Short, "header");
    else
        return corruptVerdict(Text("not a TIFF file"));
    if (known < 4)
        return readVerdict(bytes, ReadOutcome::Short, "header");
    const std::uint16_t version = layout.order.u16(head + 2);
    // 42 is classic TIFF and 43 is BigTIFF.
    if (version != 42 && version != 43)
        return corruptVerdict(Text("not a TIFF file"));
    layout.big = version == 43;
    // Asked again now that the form is known: BigTIFF needs 16 bytes of header where classic needs
    // 8.
    if (known < layout.header())
        return readVerdict(bytes, ReadOutcome::Short, "header");
    // BigTIFF states the width of its offsets, which is 8, followed by a field that is 0.
    if (layout.big && (layout.order.u16(head + 4) != 8 || layout.order.u16(head + 6) != 0))
        return corruptVerdict(Text("a BigTIFF header of offsets not 8 bytes wide"));
    const std::uint64_t first = layout.offset(head + (layout.big ? 8 : 4));
    // Offset 0 is refused here too, so checkDirectories has at least one directory to look at.
    if (first < std::uint64_t(layout.header()))
        return corruptVerdict(Text("the first directory at byte %1, inside the header").arg(first));
    // From here first is below the file's size, so turning it into a signed offset for reading
    // cannot overflow.
    if (first >= std::uint64_t(bytes.size()))
        return truncatedVerdict(Text("ends at byte %1, the first directory is at byte %2")
                                    .arg(bytes.size())
                                    .arg(first));
    // The directory often comes after the image data, at the end.
    if (first >= std::uint64_t(bytes.headLength())) {
        if (const ReadOutcome outcome = bytes.loadTail(); outcome != ReadOutcome::Ok)
            return readVerdict(bytes, outcome, "end");
    }
    return checkDirectories(bytes, layout, first);
}

} // namespace engine::frame_check
