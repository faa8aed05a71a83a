// SPDX-License-Identifier: MIT
// TIFF and BigTIFF, of either byte order, read by hand: the first directory and the strips or
// tiles it lists, each of which must lie inside the file.
#include "core/frame_bytes.h"

#include <algorithm>
#include <unordered_set>
#include <vector>

namespace core::frame_check {
namespace {

// The tags of the four lists that matter here: where each strip or tile starts and how many bytes
// it takes. A directory needs one pair, both for strips or both for tiles.
constexpr quint16 kStripOffsets = 273;
constexpr quint16 kStripByteCounts = 279;
constexpr quint16 kTileOffsets = 324;
constexpr quint16 kTileByteCounts = 325;
// The most entries a directory is taken to hold.
constexpr quint64 kMostEntries = 4096;

// How numbers are stored in this file: the byte order, and the field widths in which BigTIFF
// differs from TIFF. checkTiff fills it once from the header, and everything after reads through
// it.
struct Layout
{
    ByteOrder order;
    bool big = false;
    // Also the lowest offset that can be valid, since nothing a directory points to may lie in the
    // header.
    int header() const { return big ? 16 : 8; }
    // Tag and type take 2 bytes each, then come the count and the value field: 2 + 2 + 4 + 4 in
    // TIFF, 2 + 2 + 8 + 8 in BigTIFF.
    int entry() const { return big ? 20 : 12; }
    int countSize() const { return big ? 8 : 2; }
    int valueSize() const { return big ? 8 : 4; }
    quint64 offset(const uchar *p) const { return big ? order.u64(p) : order.u32(p); }
};

// Bytes in one value of a field type, 0 for a type not known here. Callers must look for the 0
// before dividing by it.
int typeSize(quint16 type)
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
    quint16 tag = 0;
    quint16 type = 0;
    // Counted in values, not bytes.
    quint64 count = 0;
    // Points into the buffer the directory was read into, so it is good only while that buffer
    // lives. Null when the values are stored elsewhere in the file.
    const uchar *inlineValues = nullptr;
    // Has a meaning only when inlineValues is null.
    quint64 valuesAt = 0;
    // Stays false in a default Entry, which is how checkDirectory knows that a list never turned
    // up.
    bool found = false;
};

Entry entryAt(const Layout &layout, const uchar *p)
{
    Entry entry;
    entry.tag = layout.order.u16(p);
    entry.type = layout.order.u16(p + 2);
    entry.count = layout.big ? layout.order.u64(p + 4) : layout.order.u32(p + 4);
    // The value field follows the tag, the type and the count, which is 4 or 8 bytes wide.
    const uchar *value = p + (layout.big ? 12 : 8);
    const int size = typeSize(entry.type);
    // Values that fit the value field are stored in it, otherwise it holds their offset. In TIFF
    // two SHORTs fit the 4 bytes and three do not. Dividing the field keeps a huge count from
    // overflowing a product. An unknown type is kept as inline, so that its field is not followed
    // as an offset.
    if (size == 0 || entry.count <= quint64(layout.valueSize() / size))
        entry.inlineValues = value;
    else
        entry.valuesAt = layout.offset(value);
    entry.found = true;
    return entry;
}

QString tagText(quint16 tag)
{
    switch (tag) {
    case kStripOffsets:
        return QStringLiteral("strip offsets");
    case kStripByteCounts:
        return QStringLiteral("strip byte counts");
    case kTileOffsets:
        return QStringLiteral("tile offsets");
    case kTileByteCounts:
        return QStringLiteral("tile byte counts");
    default:
        return QStringLiteral("tag %1").arg(tag);
    }
}

// The values of an entry of offsets or counts (SHORT, LONG, LONG8), read as numbers a block
// at a time.
class Values
{
  public:
    // Keeps references to the layout and the entry, so both must outlive this object.
    Values(FrameBytes &bytes, const Layout &layout, const Entry &entry)
        : m_bytes(bytes), m_layout(layout), m_entry(entry), m_size(typeSize(entry.type))
    {}
    // Must pass before at() is called: it leaves only the types of 2, 4 and 8 bytes that at() can
    // decode, and at least one value.
    FrameVerdict check() const
    {
        if (m_entry.type != 3 && m_entry.type != 4 && m_entry.type != 16)
            return corruptVerdict(
                QStringLiteral("%1 of type %2").arg(tagText(m_entry.tag)).arg(m_entry.type));
        // A list with more values than the file has bytes cannot be real, and refusing it also
        // bounds the loop in checkParts.
        if (m_entry.count == 0 || m_entry.count > quint64(m_bytes.size()))
            return corruptVerdict(
                QStringLiteral("%1 for %2 parts").arg(tagText(m_entry.tag)).arg(m_entry.count));
        return {};
    }
    quint64 count() const { return m_entry.count; }
    // The value i, read in order.
    ReadOutcome at(quint64 i, quint64 &value)
    {
        const uchar *p = nullptr;
        if (m_entry.inlineValues) {
            p = m_entry.inlineValues + i * quint64(m_size);
        } else {
            // The block in memory covers the values from m_first up to m_first + m_held. A value
            // outside it starts a new block at itself, so going in order reads each block once,
            // while jumping about would read again and again.
            if (i < m_first || i >= m_first + m_held) {
                m_first = i;
                // The last block is shorter: 10000 values come as 8192 and then 1808.
                m_held = std::min<quint64>(kBlock, m_entry.count - i);
                m_block.resize(size_t(m_held) * size_t(m_size));
                // checkDirectory has already found the whole list to lie inside the file, so this
                // offset cannot overflow.
                const ReadOutcome outcome =
                    m_bytes.read(qint64(m_entry.valuesAt + i * quint64(m_size)), m_block.data(),
                                 qsizetype(m_block.size()));
                if (outcome != ReadOutcome::Ok)
                    return outcome;
            }
            p = m_block.data() + (i - m_first) * quint64(m_size);
        }
        // What is neither 2 nor 4 bytes wide is LONG8, as check() lets no other type through.
        value = m_size == 2   ? m_layout.order.u16(p)
                : m_size == 4 ? m_layout.order.u32(p)
                              : m_layout.order.u64(p);
        return ReadOutcome::Ok;
    }

  private:
    // Counted in values, so a block takes at most 64 KiB, however long the list is.
    static constexpr quint64 kBlock = 8192;
    FrameBytes &m_bytes;
    const Layout &m_layout;
    const Entry &m_entry;
    int m_size;
    std::vector<uchar> m_block;
    quint64 m_first = 0;
    // Zero makes the first call of at() read a block.
    quint64 m_held = 0;
};

// Every strip or tile inside the file, and none in the header.
FrameVerdict checkParts(FrameBytes &bytes, const Layout &layout, const Entry &offsetsEntry,
                        const Entry &countsEntry)
{
    // Each list has its own block, so taking an offset and a count in turn does not make one push
    // the other out of memory.
    Values offsets(bytes, layout, offsetsEntry);
    Values counts(bytes, layout, countsEntry);
    if (FrameVerdict v = offsets.check(); !v.sound())
        return v;
    if (FrameVerdict v = counts.check(); !v.sound())
        return v;
    // Offset i and count i describe the same part, so the lists must be equally long.
    if (offsets.count() != counts.count())
        return corruptVerdict(QStringLiteral("%1 offsets for %2 byte counts")
                                  .arg(offsets.count())
                                  .arg(counts.count()));
    const QString what =
        offsetsEntry.tag == kTileOffsets ? QStringLiteral("tile") : QStringLiteral("strip");
    const auto size = quint64(bytes.size());
    for (quint64 i = 0; i < offsets.count(); ++i) {
        quint64 offset = 0;
        quint64 count = 0;
        if (const ReadOutcome outcome = offsets.at(i, offset); outcome != ReadOutcome::Ok)
            return readVerdict(bytes, outcome, "list of strips or tiles");
        if (const ReadOutcome outcome = counts.at(i, count); outcome != ReadOutcome::Ok)
            return readVerdict(bytes, outcome, "list of strips or tiles");
        // An empty part takes no bytes, so its offset is not judged, even when it is 0.
        if (count == 0)
            continue;
        if (offset < quint64(layout.header()))
            return corruptVerdict(
                QStringLiteral("%1 %2 at byte %3, inside the header").arg(what).arg(i).arg(offset));
        // Compared by subtraction, as offset + count could wrap around in BigTIFF. In a file of
        // 1000 bytes, a part at 900 may have 100 bytes but not 101.
        if (offset > size || count > size - offset)
            return truncatedVerdict(QStringLiteral("ends at byte %1, %2 %3 ends at byte %4")
                                        .arg(size)
                                        .arg(what)
                                        .arg(i)
                                        .arg(offset + count));
    }
    return {};
}

// One directory: every value stored out of line inside the file, its strips or tiles; where
// the next one is in next (0 for none).
FrameVerdict checkDirectory(FrameBytes &bytes, const Layout &layout, quint64 at, int index,
                            quint64 &next)
{
    const auto size = quint64(bytes.size());
    const QString which =
        index == 0 ? QStringLiteral("first directory") : QStringLiteral("directory %1").arg(index);
    // A local of its own, because readVerdict is given a pointer into it.
    const QByteArray whichBytes = which.toLatin1();
    uchar countBytes[8];
    if (const ReadOutcome outcome = bytes.read(qint64(at), countBytes, layout.countSize());
        outcome != ReadOutcome::Ok)
        return readVerdict(bytes, outcome, whichBytes.constData());
    const quint64 count = layout.big ? layout.order.u64(countBytes) : layout.order.u16(countBytes);
    // Checked before the buffer is made, so a damaged count cannot ask for more than 4096 entries
    // of 20 bytes and the offset behind them.
    if (count == 0 || count > kMostEntries)
        return corruptVerdict(QStringLiteral("a directory of %1 entries").arg(count));
    // One read takes the entries and the offset of the next directory, which follows them
    // directly.
    std::vector<uchar> entries(size_t(count) * size_t(layout.entry()) + size_t(layout.valueSize()));
    if (const ReadOutcome outcome =
            bytes.read(qint64(at) + layout.countSize(), entries.data(), qsizetype(entries.size()));
        outcome != ReadOutcome::Ok)
        return readVerdict(bytes, outcome, whichBytes.constData());
    Entry offsets;
    Entry counts;
    for (quint64 i = 0; i < count; ++i) {
        // The entry may point into entries, and so may the copies kept in offsets and counts;
        // entries must stay as it is until checkParts is done. When a tag comes twice, the later
        // one counts.
        const Entry entry = entryAt(layout, entries.data() + i * quint64(layout.entry()));
        if (entry.tag == kStripOffsets || entry.tag == kTileOffsets)
            offsets = entry;
        else if (entry.tag == kStripByteCounts || entry.tag == kTileByteCounts)
            counts = entry;
        // Tags 256 and 257 are the width and the height. Only the first directory gives the
        // resolution, and only when the caller has asked for traits.
        if (index == 0 && bytes.traits && (entry.tag == 256 || entry.tag == 257) &&
            entry.inlineValues && (entry.type == 3 || entry.type == 4)) {
            const quint32 value = entry.type == 3 ? layout.order.u16(entry.inlineValues)
                                                  : layout.order.u32(entry.inlineValues);
            QString &resolution = bytes.traits->resolution;
            // The width goes in front and the height behind, so the text comes out as 1920×1080
            // whichever entry is met first.
            if (entry.tag == 256)
                resolution = QString::number(value) + resolution;
            else
                resolution += QStringLiteral("×%1").arg(value);
        }
        // Inline values came with the directory itself, so there is no place in the file to check.
        if (entry.inlineValues)
            continue;
        // Comes before the multiplication, so that length is at most eight times the file size.
        if (entry.count > size)
            return corruptVerdict(
                QStringLiteral("%1 with %2 values").arg(tagText(entry.tag)).arg(entry.count));
        const quint64 length = entry.count * quint64(typeSize(entry.type));
        if (entry.valuesAt < quint64(layout.header()))
            return corruptVerdict(QStringLiteral("the values of %1 at byte %2, inside the header")
                                      .arg(tagText(entry.tag))
                                      .arg(entry.valuesAt));
        if (entry.valuesAt > size || length > size - entry.valuesAt)
            return truncatedVerdict(QStringLiteral("ends at byte %1, the values of %2 end at "
                                                   "byte %3")
                                        .arg(size)
                                        .arg(tagText(entry.tag))
                                        .arg(entry.valuesAt + length));
    }
    if (!offsets.found || !counts.found)
        return corruptVerdict(QStringLiteral("no strips or tiles in the %1").arg(which));
    // Offsets of tiles with byte counts of strips, or the other way round, do not describe the
    // same parts.
    if ((offsets.tag == kTileOffsets) != (counts.tag == kTileByteCounts))
        return corruptVerdict(QStringLiteral("strips and tiles mixed"));
    next = layout.offset(entries.data() + count * quint64(layout.entry()));
    // The link is judged before the strips or tiles, so a file cut before its next directory is
    // reported as such. A 0, the end of the chain, passes both tests.
    if (next >= size)
        return truncatedVerdict(QStringLiteral("ends at byte %1, the next directory is at byte %2")
                                    .arg(size)
                                    .arg(next));
    if (next != 0 && next < quint64(layout.header()))
        return corruptVerdict(
            QStringLiteral("the next directory at byte %1, inside the header").arg(next));
    return checkParts(bytes, layout, offsets, counts);
}

// The chain of directories from the first, each checked, to the one that names none; a
// directory met twice is a loop.
FrameVerdict checkDirectories(FrameBytes &bytes, const Layout &layout, quint64 first)
{
    constexpr int kMostDirectories = 65536;
    std::unordered_set<quint64> seen;
    for (quint64 at = first; at != 0;) {
        // An offset already in the set would send the walk round for ever.
        if (!seen.insert(at).second)
            return corruptVerdict(QStringLiteral("the directories loop back to byte %1").arg(at));
        // The offset just met is counted already, so 65536 directories pass and the next one is
        // refused.
        if (int(seen.size()) > kMostDirectories)
            return corruptVerdict(QStringLiteral("more than %1 directories").arg(kMostDirectories));
        quint64 next = 0;
        // The set has grown by one before the call, so the first directory gets index 0. next is
        // used only after a sound verdict.
        if (FrameVerdict v = checkDirectory(bytes, layout, at, int(seen.size()) - 1, next);
            !v.sound())
            return v;
        at = next;
    }
    return {};
}

} // namespace

FrameVerdict checkTiff(FrameBytes &bytes)
{
    if (const ReadOutcome outcome = bytes.loadHead(); outcome != ReadOutcome::Ok)
        return readVerdict(bytes, outcome, "header");
    const uchar *head = bytes.head();
    const qsizetype known = bytes.headLength();
    Layout layout;
    // The byte order must be known before any number is read, the version included.
    if (known >= 2 && head[0] == 'I' && head[1] == 'I')
        layout.order.little = true;
    else if (known >= 2 && head[0] == 'M' && head[1] == 'M')
        layout.order.little = false;
    else if (known < 2 && (head[0] == 'I' || head[0] == 'M'))
        return readVerdict(bytes, ReadOutcome::Short, "header");
    else
        return corruptVerdict(QStringLiteral("not a TIFF file"));
    if (known < 4)
        return readVerdict(bytes, ReadOutcome::Short, "header");
    const quint16 version = layout.order.u16(head + 2);
    // 42 is TIFF, 43 is BigTIFF.
    if (version != 42 && version != 43)
        return corruptVerdict(QStringLiteral("not a TIFF file"));
    // Must be set before header() and offset() are used below, as both depend on it.
    layout.big = version == 43;
    if (known < layout.header())
        return readVerdict(bytes, ReadOutcome::Short, "header");
    // A BigTIFF header carries the width of its offsets, which has to be 8, and then a zero.
    if (layout.big && (layout.order.u16(head + 4) != 8 || layout.order.u16(head + 6) != 0))
        return corruptVerdict(QStringLiteral("a BigTIFF header of offsets not 8 bytes wide"));
    const quint64 first = layout.offset(head + (layout.big ? 8 : 4));
    // This refuses 0 as well, so checkDirectories always has at least one directory to check.
    if (first < quint64(layout.header()))
        return corruptVerdict(
            QStringLiteral("the first directory at byte %1, inside the header").arg(first));
    if (first >= quint64(bytes.size()))
        return truncatedVerdict(QStringLiteral("ends at byte %1, the first directory is at byte %2")
                                    .arg(bytes.size())
                                    .arg(first));
    // The directory often comes after the image data, at the end.
    if (first >= quint64(bytes.headLength())) {
        if (const ReadOutcome outcome = bytes.loadTail(); outcome != ReadOutcome::Ok)
            return readVerdict(bytes, outcome, "end");
    }
    return checkDirectories(bytes, layout, first);
}

} // namespace core::frame_check
