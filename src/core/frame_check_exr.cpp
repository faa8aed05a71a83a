// SPDX-License-Identifier: MIT
// OpenEXR: the header walked for where it ends and read by OpenEXRCore, the offset table read
// whole, every chunk's offset checked, and the head of the chunk that lies last read for its
// size. No pixel data is read or decompressed.
#include "core/frame_bytes.h"

#include <openexr.h>

#include <QStringList>
#include <algorithm>
#include <cstring>
#include <iterator>
#include <limits>
#include <memory>

namespace core::frame_check {
namespace {

constexpr quint32 kMagic = 20000630;
constexpr quint32 kLongNames = 0x400;
constexpr quint32 kMultiPart = 0x1000;

// Where the headers end: the offset table begins there.
struct HeaderEnd
{
    qint64 end = 0;
    int parts = 0;
};

// The walk over the attributes, growing the head as it goes; an empty verdict when it found
// where the headers end.
class HeaderWalk
{
  public:
    HeaderWalk(FrameBytes &bytes, quint32 flags) : m_bytes(bytes), m_flags(flags) {}
    FrameVerdict walk(HeaderEnd &out);

  private:
    // Makes the head hold the byte at `at` and those before it; false when the file ends.
    bool have(qint64 at);
    bool text(qint64 &at, qsizetype &length);

    FrameBytes &m_bytes;
    quint32 m_flags;
    ReadOutcome m_failed = ReadOutcome::Ok;
    // The file goes on past the largest head that is read.
    bool m_tooLarge = false;
};

bool HeaderWalk::have(qint64 at)
{
    if (at < m_bytes.headLength())
        return true;
    // A header that would reach past the largest head is refused, wherever the file ends.
    if (at >= FrameBytes::kLargestHead) {
        m_tooLarge = true;
        m_failed = ReadOutcome::Ok;
        return false;
    }
    if (at >= m_bytes.size()) {
        m_failed = ReadOutcome::Short;
        return false;
    }
    const qint64 wanted =
        std::max<qint64>(2 * m_bytes.headLength(), at + 1 + FrameBytes::kHeadSize);
    m_failed = m_bytes.growHead(qsizetype(std::min<qint64>(wanted, FrameBytes::kLargestHead)));
    return m_failed == ReadOutcome::Ok;
}

// A NUL-terminated name at `at`; at moves past its NUL.
bool HeaderWalk::text(qint64 &at, qsizetype &length)
{
    const qsizetype longest = (m_flags & kLongNames) ? 255 : 31;
    for (length = 0;; ++length) {
        if (!have(at + length))
            return false;
        if (m_bytes.head()[at + length] == 0)
            break;
        if (length >= longest) {
            m_failed = ReadOutcome::Ok;
            return false;
        }
    }
    at += length + 1;
    return true;
}

FrameVerdict HeaderWalk::walk(HeaderEnd &out)
{
    const bool multiPart = m_flags & kMultiPart;
    qint64 at = 8;
    out.parts = 1;
    for (;;) {
        qsizetype length = 0;
        if (!text(at, length))
            break;
        if (length == 0) {
            // The end of one header; in a file of parts an empty header ends them all.
            if (!multiPart) {
                out.end = at;
                return {};
            }
            if (!have(at))
                break;
            if (m_bytes.head()[at] == 0) {
                out.end = at + 1;
                return {};
            }
            ++out.parts;
            continue;
        }
        if (!text(at, length))
            break;
        if (length == 0)
            return corruptVerdict(QStringLiteral("an attribute without a type at byte %1").arg(at));
        if (!have(at + 3))
            break;
        const auto size = qint32(le32(m_bytes.head() + at));
        if (size < 0)
            return corruptVerdict(QStringLiteral("an attribute of size %1").arg(size));
        at += 4 + qint64(size);
    }
    if (m_tooLarge)
        return corruptVerdict(
            QStringLiteral("header larger than %1 bytes").arg(FrameBytes::kLargestHead));
    if (m_failed == ReadOutcome::Ok)
        return corruptVerdict(QStringLiteral("a name without its end at byte %1").arg(at));
    return readVerdict(m_bytes, m_failed, "header");
}

struct Stream
{
    FrameBytes *bytes;
    QString firstError;
};

int64_t readStream(exr_const_context_t, void *userdata, void *buffer, uint64_t size,
                   uint64_t offset, exr_stream_error_func_ptr_t)
{
    auto *stream = static_cast<Stream *>(userdata);
    FrameBytes &bytes = *stream->bytes;
    if (offset >= quint64(bytes.size()))
        return 0;
    auto length = qsizetype(std::min<quint64>(size, quint64(bytes.size()) - offset));
    // The header lies in the head, which the walk made hold it whole: a read ahead past the
    // head gets the head's bytes only, as a read at the end of a file would.
    if (qint64(offset) < bytes.headLength())
        length = std::min(length, bytes.headLength() - qsizetype(offset));
    if (bytes.read(qint64(offset), buffer, length) != ReadOutcome::Ok)
        return -1;
    return length;
}

int64_t streamSize(exr_const_context_t, void *userdata)
{
    return static_cast<Stream *>(userdata)->bytes->size();
}

void recordError(exr_const_context_t context, exr_result_t, const char *message)
{
    void *userdata = nullptr;
    if (exr_get_user_data(context, &userdata) != EXR_ERR_SUCCESS || !userdata)
        return;
    auto *stream = static_cast<Stream *>(userdata);
    if (stream->firstError.isEmpty())
        stream->firstError = QString::fromUtf8(message);
}

struct ContextCloser
{
    void operator()(exr_context_t context) const { exr_finish(&context); }
};
using Context = std::unique_ptr<std::remove_pointer_t<exr_context_t>, ContextCloser>;

// One entry of the offset table.
struct Chunk
{
    int part = 0;
    qint64 index = 0;
    qint64 offset = 0;
};

// The bytes of a chunk's head before its data, and where its packed size lies in them.
struct Leader
{
    int length = 0;
    int sizeAt = 0;
    bool deep = false;
    bool tiled = false;
};

Leader leaderOf(exr_storage_t storage, bool multiPart)
{
    const int part = multiPart ? 4 : 0;
    switch (storage) {
    case EXR_STORAGE_TILED:
        return {part + 20, part + 16, false, true};
    case EXR_STORAGE_DEEP_SCANLINE:
        return {part + 28, part + 4, true, false};
    case EXR_STORAGE_DEEP_TILED:
        return {part + 40, part + 16, true, true};
    default:
        return {part + 8, part + 4, false, false};
    }
}

QString chunkName(const Chunk &chunk, int parts)
{
    if (parts == 1)
        return QStringLiteral("chunk %1").arg(chunk.index);
    return QStringLiteral("chunk %1 of part %2").arg(chunk.index).arg(chunk.part);
}

// One level of tiles, in the order of the offset table.
struct Level
{
    int x = 0;
    int y = 0;
    qint64 across = 0;
    qint64 down = 0;
};

struct PartShape
{
    int chunks = 0;
    exr_storage_t storage = EXR_STORAGE_SCANLINE;
    exr_compression_t compression = EXR_COMPRESSION_NONE;
    // The most bytes of pixels a chunk holds: no chunk is stored larger.
    uint64_t largest = 0;
    // Scan lines: the first line and the lines of a chunk; tiles: the levels.
    qint64 firstLine = 0;
    qint64 linesEach = 1;
    std::vector<Level> levels;
};

// The coordinates that the leader of the chunk at `index` of the table holds: its first line,
// or its tile x, y and level x, y.
std::vector<qint64> placeOf(const PartShape &shape, qint64 index)
{
    if (shape.levels.empty())
        return {shape.firstLine + index * shape.linesEach};
    for (const Level &level : shape.levels) {
        const qint64 tiles = level.across * level.down;
        if (index < tiles)
            return {index % level.across, index / level.across, level.x, level.y};
        index -= tiles;
    }
    return {};
}

QString placeText(const std::vector<qint64> &place)
{
    if (place.size() == 1)
        return QStringLiteral("line %1").arg(place[0]);
    if (place.size() == 4)
        return QStringLiteral("tile %1,%2 of level %3,%4")
            .arg(place[0])
            .arg(place[1])
            .arg(place[2])
            .arg(place[3]);
    return QStringLiteral("no place");
}

// Where the data of the chunk that lies last ends, and whether the data is packed smaller than
// its pixels (so that zeros at its end are no pixels).
struct LastEnd
{
    qint64 end = 0;
    bool packed = false;
    // The verdict comes from what the header claims, which no zeros make.
    bool claimed = false;
};

// A chunk: its leader names the place its entry of the table gives, its size is in bounds,
// its data ends inside the file.
FrameVerdict checkLeader(FrameBytes &bytes, const Chunk &last, const PartShape &shape,
                         bool multiPart, int parts, LastEnd &out)
{
    const Leader leader = leaderOf(shape.storage, multiPart);
    uchar head[40];
    const ReadOutcome outcome = bytes.read(last.offset, head, leader.length);
    if (outcome != ReadOutcome::Ok)
        return readVerdict(bytes, outcome, "head of a chunk");
    const QString name = chunkName(last, parts);
    if (std::all_of(head, head + leader.length, [](uchar c) { return c == 0; }))
        return corruptVerdict(QStringLiteral("%1 at byte %2 is zeros").arg(name).arg(last.offset));
    if (multiPart && qint32(le32(head)) != last.part)
        return corruptVerdict(QStringLiteral("%1 at byte %2 names part %3")
                                  .arg(name)
                                  .arg(last.offset)
                                  .arg(qint32(le32(head))));
    const std::vector<qint64> place = placeOf(shape, last.index);
    std::vector<qint64> named;
    const int at = multiPart ? 4 : 0;
    for (size_t i = 0; i < place.size(); ++i)
        named.push_back(qint32(le32(head + at + 4 * qsizetype(i))));
    if (named != place)
        return corruptVerdict(QStringLiteral("%1 at byte %2 names %3, its place is %4")
                                  .arg(name)
                                  .arg(last.offset)
                                  .arg(placeText(named), placeText(place)));
    qint64 data = 0;
    if (leader.deep) {
        const auto table = qint64(le64(head + leader.sizeAt));
        const auto packed = qint64(le64(head + leader.sizeAt + 8));
        const auto unpacked = qint64(le64(head + leader.sizeAt + 16));
        if (table <= 0 || packed < 0 || unpacked < 0 || table > bytes.size() ||
            packed > bytes.size())
            return corruptVerdict(QStringLiteral("%1 has a size that no file holds").arg(name));
        data = table + packed;
        out.packed = shape.compression != EXR_COMPRESSION_NONE && packed > 0 && packed < unpacked;
    } else {
        data = qint32(le32(head + leader.sizeAt));
        if (data <= 0 || quint64(data) > shape.largest)
            return corruptVerdict(QStringLiteral("%1 has the size %2, a chunk holds 1 to %3")
                                      .arg(name)
                                      .arg(data)
                                      .arg(shape.largest));
        out.packed = shape.compression != EXR_COMPRESSION_NONE && quint64(data) < shape.largest;
    }
    out.end = last.offset + leader.length + data;
    if (out.end > bytes.size())
        return truncatedVerdict(QStringLiteral("ends at byte %1, %2 ends at byte %3")
                                    .arg(bytes.size())
                                    .arg(name)
                                    .arg(out.end));
    return {};
}

// Entries of the offset table read at once.
constexpr qint64 kTableBlock = 8192;

// The offset table of all parts, read in blocks, every offset checked, and the last chunk.
FrameVerdict checkChunks(FrameBytes &bytes, qint64 tableAt, const std::vector<PartShape> &parts,
                         bool multiPart, LastEnd &lastEnd)
{
    qint64 total = 0;
    for (const PartShape &part : parts)
        total += part.chunks;
    const qint64 tableEnd = tableAt + 8 * total;
    // How far the chunks can reach, each stored at its largest: an offset past that is no
    // mere end missing. Deep data has no such bound.
    quint64 reach = quint64(tableEnd);
    for (const PartShape &part : parts) {
        const bool deep =
            part.storage == EXR_STORAGE_DEEP_SCANLINE || part.storage == EXR_STORAGE_DEEP_TILED;
        reach = deep ? std::numeric_limits<quint64>::max()
                     : reach + quint64(part.chunks) * (40 + part.largest);
        if (reach >= quint64(std::numeric_limits<qint64>::max()))
            reach = std::numeric_limits<quint64>::max();
    }
    lastEnd.claimed = 8 * total > bytes.size();
    if (lastEnd.claimed)
        return corruptVerdict(QStringLiteral("an offset table of %1 chunks, %2 bytes, larger than "
                                             "the file")
                                  .arg(total)
                                  .arg(8 * total));
    if (tableEnd > bytes.size())
        return truncatedVerdict(QStringLiteral("ends at byte %1, inside the offset table of %2 "
                                               "chunks that ends at byte %3")
                                    .arg(bytes.size())
                                    .arg(total)
                                    .arg(tableEnd));
    const int partCount = int(parts.size());
    qint64 unwritten = 0;
    Chunk last{-1, -1, -1};
    Chunk firstUnwritten;
    Chunk firstOutside;
    bool outside = false;
    std::vector<uchar> block(size_t(8 * std::min(total, kTableBlock)));
    qint64 read = 0;
    int p = 0;
    qint64 i = 0;
    for (qint64 at = 0; at < total; at += read) {
        read = std::min(total - at, kTableBlock);
        const ReadOutcome outcome = bytes.read(tableAt + 8 * at, block.data(), 8 * read);
        if (outcome != ReadOutcome::Ok)
            return readVerdict(bytes, outcome, "offset table");
        for (qint64 k = 0; k < read; ++k, ++i) {
            while (i >= parts[size_t(p)].chunks) {
                ++p;
                i = 0;
            }
            const quint64 offset = le64(block.data() + 8 * k);
            const Chunk chunk{p, i, qint64(offset)};
            if (offset > reach || offset > quint64(std::numeric_limits<qint64>::max())) {
                return corruptVerdict(QStringLiteral("%1 is at byte %2, past where any chunk "
                                                     "can lie")
                                          .arg(chunkName(chunk, partCount))
                                          .arg(offset));
            }
            if (offset == 0) {
                if (unwritten++ == 0)
                    firstUnwritten = chunk;
            } else if (offset < quint64(tableEnd)) {
                return corruptVerdict(QStringLiteral("%1 is at byte %2, inside the header")
                                          .arg(chunkName(chunk, partCount))
                                          .arg(chunk.offset));
            } else if (chunk.offset >= bytes.size()) {
                if (!outside || chunk.offset < firstOutside.offset)
                    firstOutside = chunk;
                outside = true;
            } else if (chunk.offset > last.offset) {
                last = chunk;
            }
        }
        // A chunk not written is proof enough: a table larger than a block is read no further.
        if (unwritten > 0 && at + read < total)
            return truncatedVerdict(QStringLiteral("%1 of the first %2 of %3 chunks not written, "
                                                   "the first is %4")
                                        .arg(unwritten)
                                        .arg(at + read)
                                        .arg(total)
                                        .arg(chunkName(firstUnwritten, partCount)));
    }
    if (unwritten > 0)
        return truncatedVerdict(QStringLiteral("%1 of %2 chunks not written, the first is %3")
                                    .arg(unwritten)
                                    .arg(total)
                                    .arg(chunkName(firstUnwritten, partCount)));
    if (outside)
        return truncatedVerdict(QStringLiteral("ends at byte %1, %2 is at byte %3")
                                    .arg(bytes.size())
                                    .arg(chunkName(firstOutside, partCount))
                                    .arg(firstOutside.offset));
    if (last.part < 0)
        return corruptVerdict(QStringLiteral("no chunks"));
    if (FrameVerdict v =
            checkLeader(bytes, last, parts[size_t(last.part)], multiPart, partCount, lastEnd);
        !v.sound() || !bytes.full)
        return v;
    // Every other chunk's leader too, a block of the table at a time.
    p = 0;
    i = 0;
    for (qint64 at = 0; at < total; at += read) {
        read = std::min(total - at, kTableBlock);
        const ReadOutcome outcome = bytes.read(tableAt + 8 * at, block.data(), 8 * read);
        if (outcome != ReadOutcome::Ok)
            return readVerdict(bytes, outcome, "offset table");
        for (qint64 k = 0; k < read; ++k, ++i) {
            while (i >= parts[size_t(p)].chunks) {
                ++p;
                i = 0;
            }
            const Chunk chunk{p, i, qint64(le64(block.data() + 8 * k))};
            if (chunk.offset == last.offset)
                continue;
            LastEnd end;
            if (FrameVerdict v =
                    checkLeader(bytes, chunk, parts[size_t(p)], multiPart, partCount, end);
                !v.sound())
                return v;
        }
    }
    return {};
}

const char *compressionName(exr_compression_t compression)
{
    static const char *const names[] = {"none",  "rle", "zips", "zip",  "piz",
                                        "pxr24", "b44", "b44a", "dwaa", "dwab"};
    const auto at = size_t(compression);
    return at < std::size(names) ? names[at] : "unknown";
}

const char *pixelTypeName(exr_pixel_type_t type)
{
    switch (type) {
    case EXR_PIXEL_UINT:
        return "uint";
    case EXR_PIXEL_HALF:
        return "half";
    case EXR_PIXEL_FLOAT:
        return "float";
    default:
        return "unknown";
    }
}

QString boxText(const exr_attr_box2i_t &box)
{
    const qint64 width = qint64(box.max.x) - box.min.x + 1;
    const qint64 height = qint64(box.max.y) - box.min.y + 1;
    QString text = QStringLiteral("%1×%2").arg(width).arg(height);
    if (box.min.x != 0 || box.min.y != 0)
        text += QStringLiteral(" at %1,%2").arg(box.min.x).arg(box.min.y);
    return text;
}

// The header's values each within the format's range, and the shape of the part's chunks.
FrameVerdict readPart(exr_const_context_t context, int p, int parts, PartShape &part,
                      FrameTraits *traits)
{
    const QString where = parts == 1 ? QString() : QStringLiteral(" in part %1").arg(p);
    exr_lineorder_t order = EXR_LINEORDER_INCREASING_Y;
    exr_attr_box2i_t data{};
    exr_attr_box2i_t display{};
    const exr_attr_chlist_t *channels = nullptr;
    if (exr_get_storage(context, p, &part.storage) != EXR_ERR_SUCCESS ||
        exr_get_compression(context, p, &part.compression) != EXR_ERR_SUCCESS ||
        exr_get_lineorder(context, p, &order) != EXR_ERR_SUCCESS ||
        exr_get_data_window(context, p, &data) != EXR_ERR_SUCCESS ||
        exr_get_display_window(context, p, &display) != EXR_ERR_SUCCESS ||
        exr_get_channels(context, p, &channels) != EXR_ERR_SUCCESS || !channels)
        return corruptVerdict(QStringLiteral("a header without its required values%1").arg(where));
    if (part.storage < 0 || part.storage >= EXR_STORAGE_LAST_TYPE)
        return corruptVerdict(QStringLiteral("a part type of %1%2").arg(part.storage).arg(where));
    if (part.compression < 0 || part.compression >= EXR_COMPRESSION_LAST_TYPE)
        return corruptVerdict(
            QStringLiteral("the compression method %1%2").arg(part.compression).arg(where));
    if (order < 0 || order >= EXR_LINEORDER_LAST_TYPE)
        return corruptVerdict(QStringLiteral("the line order %1%2").arg(order).arg(where));
    if (channels->num_channels <= 0)
        return corruptVerdict(QStringLiteral("no channels%1").arg(where));
    QStringList names;
    QStringList types;
    for (int c = 0; c < channels->num_channels; ++c) {
        const exr_attr_chlist_entry_t &channel = channels->entries[c];
        if (channel.pixel_type < 0 || channel.pixel_type >= EXR_PIXEL_LAST_TYPE)
            return corruptVerdict(
                QStringLiteral("the pixel type %1 of channel %2%3")
                    .arg(channel.pixel_type)
                    .arg(QString::fromUtf8(channel.name.str, qsizetype(channel.name.length)))
                    .arg(where));
        if (channel.x_sampling <= 0 || channel.y_sampling <= 0)
            return corruptVerdict(QStringLiteral("a sampling of %1,%2%3")
                                      .arg(channel.x_sampling)
                                      .arg(channel.y_sampling)
                                      .arg(where));
        names << QString::fromUtf8(channel.name.str, qsizetype(channel.name.length));
        const QString type = QLatin1StringView(pixelTypeName(channel.pixel_type));
        if (!types.contains(type))
            types << type;
    }
    if (exr_get_chunk_count(context, p, &part.chunks) != EXR_ERR_SUCCESS || part.chunks <= 0 ||
        exr_get_chunk_unpacked_size(context, p, &part.largest) != EXR_ERR_SUCCESS)
        return corruptVerdict(QStringLiteral("no chunks%1").arg(where));
    const bool tiled = part.storage == EXR_STORAGE_TILED || part.storage == EXR_STORAGE_DEEP_TILED;
    if (!tiled) {
        int32_t lines = 1;
        if (exr_get_scanlines_per_chunk(context, p, &lines) != EXR_ERR_SUCCESS || lines <= 0)
            return corruptVerdict(QStringLiteral("no lines a chunk%1").arg(where));
        part.firstLine = data.min.y;
        part.linesEach = lines;
        const qint64 height = qint64(data.max.y) - data.min.y + 1;
        if (qint64(part.chunks) != (height + lines - 1) / lines)
            return corruptVerdict(
                QStringLiteral("%1 chunks for %2 lines%3").arg(part.chunks).arg(height).arg(where));
    } else {
        uint32_t tileWidth = 0;
        uint32_t tileHeight = 0;
        exr_tile_level_mode_t mode = EXR_TILE_ONE_LEVEL;
        exr_tile_round_mode_t round = EXR_TILE_ROUND_DOWN;
        int32_t levelsX = 0;
        int32_t levelsY = 0;
        if (exr_get_tile_descriptor(context, p, &tileWidth, &tileHeight, &mode, &round) !=
                EXR_ERR_SUCCESS ||
            exr_get_tile_levels(context, p, &levelsX, &levelsY) != EXR_ERR_SUCCESS ||
            tileWidth == 0 || tileHeight == 0 || levelsX <= 0 || levelsY <= 0)
            return corruptVerdict(QStringLiteral("tiles of no size%1").arg(where));
        if (mode < 0 || mode >= EXR_TILE_LAST_TYPE)
            return corruptVerdict(QStringLiteral("the level mode %1%2").arg(mode).arg(where));
        if (round < 0 || round >= EXR_TILE_ROUND_LAST_TYPE)
            return corruptVerdict(QStringLiteral("the rounding mode %1%2").arg(round).arg(where));
        const auto addLevel = [&](int x, int y) {
            int32_t width = 0;
            int32_t height = 0;
            if (exr_get_level_sizes(context, p, x, y, &width, &height) != EXR_ERR_SUCCESS ||
                width <= 0 || height <= 0)
                return false;
            part.levels.push_back({x, y, (qint64(width) + tileWidth - 1) / tileWidth,
                                   (qint64(height) + tileHeight - 1) / tileHeight});
            return true;
        };
        bool sized = true;
        if (mode == EXR_TILE_RIPMAP_LEVELS) {
            for (int y = 0; y < levelsY && sized; ++y)
                for (int x = 0; x < levelsX && sized; ++x)
                    sized = addLevel(x, y);
        } else {
            for (int l = 0; l < levelsX && sized; ++l)
                sized = addLevel(l, l);
        }
        qint64 tiles = 0;
        for (const Level &level : part.levels)
            tiles += level.across * level.down;
        if (!sized || tiles != part.chunks)
            return corruptVerdict(
                QStringLiteral("%1 chunks for %2 tiles%3").arg(part.chunks).arg(tiles).arg(where));
    }
    if (traits && p == 0) {
        traits->resolution = boxText(data);
        if (std::memcmp(&data, &display, sizeof data) != 0)
            traits->display = boxText(display);
        traits->channels = names.join(QLatin1Char(','));
        traits->pixelType = types.join(QLatin1Char(','));
        traits->compression = QLatin1StringView(compressionName(part.compression));
    }
    return {};
}

// The judgement before a look at the file's end.
FrameVerdict checkStructure(FrameBytes &bytes, LastEnd &lastEnd)
{
    ReadOutcome outcome = bytes.loadHead();
    if (outcome == ReadOutcome::Failed)
        return readVerdict(bytes, outcome, "header");
    const uchar *head = bytes.head();
    const uchar magic[4] = {0x76, 0x2f, 0x31, 0x01};
    const qsizetype known = std::min<qsizetype>(bytes.headLength(), 4);
    if (std::memcmp(head, magic, size_t(known)) != 0)
        return corruptVerdict(QStringLiteral("not an OpenEXR file"));
    if (bytes.headLength() < 8)
        return readVerdict(bytes, ReadOutcome::Short, "header");
    Q_ASSERT(le32(head) == kMagic);
    const quint32 flags = le32(head + 4) >> 8 << 8;
    if ((le32(head + 4) & 0xff) != 2)
        return corruptVerdict(QStringLiteral("OpenEXR version %1").arg(le32(head + 4) & 0xff));

    HeaderEnd end;
    if (FrameVerdict walked = HeaderWalk(bytes, flags).walk(end); !walked.sound())
        return walked;

    Stream stream{&bytes, {}};
    exr_context_initializer_t init = EXR_DEFAULT_CONTEXT_INITIALIZER;
    init.user_data = &stream;
    init.read_fn = readStream;
    init.size_fn = streamSize;
    init.error_handler_fn = recordError;
    init.flags = EXR_CONTEXT_FLAG_DISABLE_CHUNK_RECONSTRUCTION;
    exr_context_t opened = nullptr;
    const exr_result_t started = exr_start_read(&opened, "frame", &init);
    const Context context(opened);
    if (started != EXR_ERR_SUCCESS) {
        if (bytes.error() != 0)
            return unreadableVerdict(bytes.error());
        return corruptVerdict(stream.firstError.isEmpty()
                                  ? QString::fromUtf8(exr_get_default_error_message(started))
                                  : stream.firstError);
    }
    // OpenEXRCore tells of a value out of its range and goes on with the default in its place.
    if (!stream.firstError.isEmpty())
        return corruptVerdict(stream.firstError);
    int partCount = 0;
    if (exr_get_count(opened, &partCount) != EXR_ERR_SUCCESS || partCount != end.parts)
        return corruptVerdict(QStringLiteral("the headers of its parts cannot be told apart"));
    std::vector<PartShape> parts(static_cast<size_t>(partCount));
    for (int p = 0; p < partCount; ++p) {
        if (FrameVerdict v = readPart(opened, p, partCount, parts[size_t(p)], bytes.traits);
            !v.sound())
            return stream.firstError.isEmpty() ? v : corruptVerdict(stream.firstError);
    }
    return checkChunks(bytes, end.end, parts, (flags & kMultiPart) != 0, lastEnd);
}

} // namespace

FrameVerdict checkExr(FrameBytes &bytes)
{
    LastEnd lastEnd;
    FrameVerdict verdict = checkStructure(bytes, lastEnd);
    if (verdict.fault == FrameFault::Unreadable || verdict.fault == FrameFault::None) {
        // Sound so far: the last chunk's data must not end in zeros where it is packed (zeros
        // are pixels only where the data is not).
        if (!verdict.sound() || !lastEnd.packed)
            return verdict;
        const qint64 from = zerosFrom(bytes, lastEnd.end);
        if (from < 0)
            return unreadableVerdict(bytes.error());
        // A packed stream ends in a few zero bytes at most.
        constexpr qint64 kFewZeros = 16;
        if (lastEnd.end - from > kFewZeros)
            return truncatedVerdict(zerosDetail(from));
        return verdict;
    }
    // A file whose tail is zeros is one whose writing or copy stopped, whatever else it shows.
    if (bytes.size() > 8 && !lastEnd.claimed) {
        const qint64 from = zerosFrom(bytes, bytes.size());
        constexpr qint64 kZeroTail = 16;
        if (from >= 0 && bytes.size() - from >= kZeroTail)
            return truncatedVerdict(zerosDetail(from) + QStringLiteral(": ") + verdict.detail);
    }
    return verdict;
}

} // namespace core::frame_check
