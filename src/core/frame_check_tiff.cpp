// SPDX-License-Identifier: MIT
// TIFF and BigTIFF, of either byte order, read by hand: the first directory and the strips or
// tiles it lists, each of which must lie inside the file.
#include "core/frame_bytes.h"

#include <algorithm>

namespace core::frame_check {
namespace {

constexpr quint16 kStripOffsets = 273;
constexpr quint16 kStripByteCounts = 279;
constexpr quint16 kTileOffsets = 324;
constexpr quint16 kTileByteCounts = 325;
// The most entries a directory is taken to hold.
constexpr quint64 kMostEntries = 4096;

struct Layout
{
    ByteOrder order;
    bool big = false;
    int header() const { return big ? 16 : 8; }
    int entry() const { return big ? 20 : 12; }
    int countSize() const { return big ? 8 : 2; }
    int valueSize() const { return big ? 8 : 4; }
    quint64 offset(const uchar *p) const { return big ? order.u64(p) : order.u32(p); }
};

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
    quint64 count = 0;
    const uchar *inlineValues = nullptr;
    quint64 valuesAt = 0;
    bool found = false;
};

Entry entryAt(const Layout &layout, const uchar *p)
{
    Entry entry;
    entry.tag = layout.order.u16(p);
    entry.type = layout.order.u16(p + 2);
    entry.count = layout.big ? layout.order.u64(p + 4) : layout.order.u32(p + 4);
    const uchar *value = p + (layout.big ? 12 : 8);
    const int size = typeSize(entry.type);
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

// The values of an entry of offsets or counts (SHORT, LONG, LONG8), read as numbers.
FrameVerdict valuesOf(FrameBytes &bytes, const Layout &layout, const Entry &entry,
                      std::vector<quint64> &values)
{
    const int size = typeSize(entry.type);
    if (entry.type != 3 && entry.type != 4 && entry.type != 16)
        return corruptVerdict(
            QStringLiteral("%1 of type %2").arg(tagText(entry.tag)).arg(entry.type));
    if (entry.count == 0 || entry.count > quint64(bytes.size()))
        return corruptVerdict(
            QStringLiteral("%1 for %2 parts").arg(tagText(entry.tag)).arg(entry.count));
    std::vector<uchar> own;
    const uchar *p = entry.inlineValues;
    if (!p) {
        own.resize(size_t(entry.count) * size_t(size));
        const ReadOutcome outcome =
            bytes.read(qint64(entry.valuesAt), own.data(), qsizetype(own.size()));
        if (outcome != ReadOutcome::Ok)
            return readVerdict(bytes, outcome, "list of strips or tiles");
        p = own.data();
    }
    values.resize(size_t(entry.count));
    for (size_t i = 0; i < values.size(); ++i, p += size)
        values[i] = size == 2   ? layout.order.u16(p)
                    : size == 4 ? layout.order.u32(p)
                                : layout.order.u64(p);
    return {};
}

// Every strip or tile inside the file, and none in the header.
FrameVerdict checkParts(FrameBytes &bytes, const Layout &layout, const Entry &offsetsEntry,
                        const Entry &countsEntry)
{
    std::vector<quint64> offsets;
    std::vector<quint64> counts;
    if (FrameVerdict v = valuesOf(bytes, layout, offsetsEntry, offsets); !v.sound())
        return v;
    if (FrameVerdict v = valuesOf(bytes, layout, countsEntry, counts); !v.sound())
        return v;
    if (offsets.size() != counts.size())
        return corruptVerdict(
            QStringLiteral("%1 offsets for %2 byte counts").arg(offsets.size()).arg(counts.size()));
    const QString what =
        offsetsEntry.tag == kTileOffsets ? QStringLiteral("tile") : QStringLiteral("strip");
    const auto size = quint64(bytes.size());
    for (size_t i = 0; i < offsets.size(); ++i) {
        if (counts[i] == 0)
            continue;
        if (offsets[i] < quint64(layout.header()))
            return corruptVerdict(QStringLiteral("%1 %2 at byte %3, inside the header")
                                      .arg(what)
                                      .arg(i)
                                      .arg(offsets[i]));
        if (offsets[i] > size || counts[i] > size - offsets[i])
            return truncatedVerdict(QStringLiteral("ends at byte %1, %2 %3 ends at byte %4")
                                        .arg(size)
                                        .arg(what)
                                        .arg(i)
                                        .arg(offsets[i] + counts[i]));
    }
    return {};
}

// The first directory: every value stored out of line inside the file, its strips or tiles.
FrameVerdict checkDirectory(FrameBytes &bytes, const Layout &layout, quint64 at)
{
    const auto size = quint64(bytes.size());
    uchar countBytes[8];
    if (const ReadOutcome outcome = bytes.read(qint64(at), countBytes, layout.countSize());
        outcome != ReadOutcome::Ok)
        return readVerdict(bytes, outcome, "first directory");
    const quint64 count = layout.big ? layout.order.u64(countBytes) : layout.order.u16(countBytes);
    if (count == 0 || count > kMostEntries)
        return corruptVerdict(QStringLiteral("a directory of %1 entries").arg(count));
    std::vector<uchar> entries(size_t(count) * size_t(layout.entry()) + size_t(layout.valueSize()));
    if (const ReadOutcome outcome =
            bytes.read(qint64(at) + layout.countSize(), entries.data(), qsizetype(entries.size()));
        outcome != ReadOutcome::Ok)
        return readVerdict(bytes, outcome, "first directory");
    Entry offsets;
    Entry counts;
    for (quint64 i = 0; i < count; ++i) {
        const Entry entry = entryAt(layout, entries.data() + i * quint64(layout.entry()));
        if (entry.tag == kStripOffsets || entry.tag == kTileOffsets)
            offsets = entry;
        else if (entry.tag == kStripByteCounts || entry.tag == kTileByteCounts)
            counts = entry;
        if (entry.inlineValues)
            continue;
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
        return corruptVerdict(QStringLiteral("no strips or tiles in the first directory"));
    if ((offsets.tag == kTileOffsets) != (counts.tag == kTileByteCounts))
        return corruptVerdict(QStringLiteral("strips and tiles mixed"));
    const quint64 next = layout.offset(entries.data() + count * quint64(layout.entry()));
    if (next >= size)
        return truncatedVerdict(QStringLiteral("ends at byte %1, the next directory is at byte %2")
                                    .arg(size)
                                    .arg(next));
    return checkParts(bytes, layout, offsets, counts);
}

} // namespace

FrameVerdict checkTiff(FrameBytes &bytes)
{
    if (const ReadOutcome outcome = bytes.loadHead(); outcome != ReadOutcome::Ok)
        return readVerdict(bytes, outcome, "header");
    const uchar *head = bytes.head();
    const qsizetype known = bytes.headLength();
    Layout layout;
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
    if (version != 42 && version != 43)
        return corruptVerdict(QStringLiteral("not a TIFF file"));
    layout.big = version == 43;
    if (known < layout.header())
        return readVerdict(bytes, ReadOutcome::Short, "header");
    if (layout.big && (layout.order.u16(head + 4) != 8 || layout.order.u16(head + 6) != 0))
        return corruptVerdict(QStringLiteral("a BigTIFF header of offsets not 8 bytes wide"));
    const quint64 first = layout.offset(head + (layout.big ? 8 : 4));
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
    return checkDirectory(bytes, layout, first);
}

} // namespace core::frame_check
