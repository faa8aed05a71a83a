// SPDX-License-Identifier: MIT
// OpenEXR: the header walked for where it ends and read by OpenEXRCore, the offset table read
// whole, every chunk's offset checked, and the head of the chunk that lies last read for its
// size. No pixel data is read or decompressed.
#include "engine/frame_bytes.h"

#include <openexr.h>

#include <algorithm>
#include <cassert>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <iterator>
#include <limits>
#include <memory>
#include <optional>
#include <string_view>

namespace engine::frame_check {
namespace {

constexpr std::uint32_t kMagic = 20000630;
constexpr std::uint32_t kLongNames = 0x400;
constexpr std::uint32_t kMultiPart = 0x1000;

// Where the headers end: the offset table begins there.
struct HeaderEnd
{
    std::int64_t end = 0;
    int parts = 0;
};

// The walk over the attributes, growing the head as it goes; an empty verdict when it found
// where the headers end.
class HeaderWalk
{
  public:
    HeaderWalk(FrameBytes &bytes, std::uint32_t flags) : m_bytes(bytes), m_flags(flags) {}
    FrameVerdict walk(HeaderEnd &out);

  private:
    // Makes the head hold the byte at `at` and those before it; false when the file ends.
    bool have(std::int64_t at);
    bool text(std::int64_t &at, std::int64_t &length);

    FrameBytes &m_bytes;
    std::uint32_t m_flags;
    ReadOutcome m_failed = ReadOutcome::Ok;
    // The file goes on past the largest head that is read.
    bool m_tooLarge = false;
};

bool HeaderWalk::have(std::int64_t at)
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
    const std::int64_t wanted =
        std::max<std::int64_t>(2 * m_bytes.headLength(), at + 1 + FrameBytes::kHeadSize);
    m_failed =
        m_bytes.growHead(std::int64_t(std::min<std::int64_t>(wanted, FrameBytes::kLargestHead)));
    return m_failed == ReadOutcome::Ok;
}

// A NUL-terminated name at `at`; at moves past its NUL.
bool HeaderWalk::text(std::int64_t &at, std::int64_t &length)
{
    const std::int64_t longest = (m_flags & kLongNames) ? 255 : 31;
    // Where the head holds the longest name there can be, its end is looked for at once.
    if (at + longest + 1 <= m_bytes.headLength()) {
        const unsigned char *from = m_bytes.head() + at;
        const void *nul = std::memchr(from, 0, size_t(longest + 1));
        if (!nul) {
            m_failed = ReadOutcome::Ok;
            return false;
        }
        length = static_cast<const unsigned char *>(nul) - from;
        at += length + 1;
        return true;
    }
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
    std::int64_t at = 8;
    out.parts = 1;
    for (;;) {
        std::int64_t length = 0;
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
            return corruptVerdict(Text("an attribute without a type at byte %1").arg(at));
        if (!have(at + 3))
            break;
        const auto size = std::int32_t(le32(m_bytes.head() + at));
        if (size < 0)
            return corruptVerdict(Text("an attribute of size %1").arg(size));
        at += 4 + std::int64_t(size);
    }
    if (m_tooLarge)
        return corruptVerdict(Text("header larger than %1 bytes").arg(FrameBytes::kLargestHead));
    if (m_failed == ReadOutcome::Ok)
        return corruptVerdict(Text("a name without its end at byte %1").arg(at));
    return readVerdict(m_bytes, m_failed, "header");
}

struct Stream
{
    FrameBytes *bytes;
    std::string firstError;
};

int64_t readStream(exr_const_context_t, void *userdata, void *buffer, uint64_t size,
                   uint64_t offset, exr_stream_error_func_ptr_t)
{
    auto *stream = static_cast<Stream *>(userdata);
    FrameBytes &bytes = *stream->bytes;
    if (offset >= std::uint64_t(bytes.size()))
        return 0;
    auto length = std::int64_t(std::min<std::uint64_t>(size, std::uint64_t(bytes.size()) - offset));
    // The header lies in the head, which the walk made hold it whole: a read ahead past the
    // head gets the head's bytes only, as a read at the end of a file would.
    if (std::int64_t(offset) < bytes.headLength())
        length = std::min(length, bytes.headLength() - std::int64_t(offset));
    if (bytes.read(std::int64_t(offset), buffer, length) != ReadOutcome::Ok)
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
    if (stream->firstError.empty())
        stream->firstError = std::string(message);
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
    std::int64_t index = 0;
    std::int64_t offset = 0;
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

std::string chunkName(const Chunk &chunk, int parts)
{
    if (parts == 1)
        return Text("chunk %1").arg(chunk.index);
    return Text("chunk %1 of part %2").arg(chunk.index).arg(chunk.part);
}

// One level of tiles, in the order of the offset table.
struct Level
{
    int x = 0;
    int y = 0;
    std::int64_t across = 0;
    std::int64_t down = 0;
};

struct PartShape
{
    int chunks = 0;
    exr_storage_t storage = EXR_STORAGE_SCANLINE;
    exr_compression_t compression = EXR_COMPRESSION_NONE;
    // The most bytes of pixels a chunk holds: no chunk is stored larger.
    uint64_t largest = 0;
    // Scan lines: the first line and the lines of a chunk; tiles: the levels.
    std::int64_t firstLine = 0;
    std::int64_t linesEach = 1;
    std::vector<Level> levels;
};

// The coordinates that the leader of the chunk at `index` of the table holds: its first line,
// or its tile x, y and level x, y.
std::vector<std::int64_t> placeOf(const PartShape &shape, std::int64_t index)
{
    if (shape.levels.empty())
        return {shape.firstLine + index * shape.linesEach};
    for (const Level &level : shape.levels) {
        const std::int64_t tiles = level.across * level.down;
        if (index < tiles)
            return {index % level.across, index / level.across, level.x, level.y};
        index -= tiles;
    }
    return {};
}

std::string placeText(const std::vector<std::int64_t> &place)
{
    if (place.size() == 1)
        return Text("line %1").arg(place[0]);
    if (place.size() == 4)
        return Text("tile %1,%2 of level %3,%4")
            .arg(place[0])
            .arg(place[1])
            .arg(place[2])
            .arg(place[3]);
    return Text("no place");
}

// Where the data of the chunk that lies last ends, and whether the data is packed smaller than
// its pixels (so that zeros at its end are no pixels).
struct LastEnd
{
    std::int64_t end = 0;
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
    unsigned char head[40];
    const ReadOutcome outcome = bytes.read(last.offset, head, leader.length);
    if (outcome != ReadOutcome::Ok)
        return readVerdict(bytes, outcome, "head of a chunk");
    // Named only for a fault: a sound frame builds no text.
    const auto name = [&] { return chunkName(last, parts); };
    if (std::all_of(head, head + leader.length, [](unsigned char c) { return c == 0; }))
        return corruptVerdict(Text("%1 at byte %2 is zeros").arg(name()).arg(last.offset));
    if (multiPart && std::int32_t(le32(head)) != last.part)
        return corruptVerdict(Text("%1 at byte %2 names part %3")
                                  .arg(name())
                                  .arg(last.offset)
                                  .arg(std::int32_t(le32(head))));
    const std::vector<std::int64_t> place = placeOf(shape, last.index);
    std::vector<std::int64_t> named;
    const int at = multiPart ? 4 : 0;
    for (size_t i = 0; i < place.size(); ++i)
        named.push_back(std::int32_t(le32(head + at + 4 * std::int64_t(i))));
    if (named != place)
        return corruptVerdict(Text("%1 at byte %2 names %3, its place is %4")
                                  .arg(name())
                                  .arg(last.offset)
                                  .arg(placeText(named), placeText(place)));
    std::int64_t data = 0;
    if (leader.deep) {
        const auto table = std::int64_t(le64(head + leader.sizeAt));
        const auto packed = std::int64_t(le64(head + leader.sizeAt + 8));
        const auto unpacked = std::int64_t(le64(head + leader.sizeAt + 16));
        if (table <= 0 || packed < 0 || unpacked < 0 || table > bytes.size() ||
            packed > bytes.size())
            return corruptVerdict(Text("%1 has a size that no file holds").arg(name()));
        data = table + packed;
        out.packed = shape.compression != EXR_COMPRESSION_NONE && packed > 0 && packed < unpacked;
    } else {
        data = std::int32_t(le32(head + leader.sizeAt));
        if (data <= 0 || std::uint64_t(data) > shape.largest)
            return corruptVerdict(Text("%1 has the size %2, a chunk holds 1 to %3")
                                      .arg(name())
                                      .arg(data)
                                      .arg(shape.largest));
        out.packed =
            shape.compression != EXR_COMPRESSION_NONE && std::uint64_t(data) < shape.largest;
    }
    out.end = last.offset + leader.length + data;
    if (out.end > bytes.size())
        return truncatedVerdict(
            Text("ends at byte %1, %2 ends at byte %3").arg(bytes.size()).arg(name()).arg(out.end));
    return {};
}

// Entries of the offset table read at once.
constexpr std::int64_t kTableBlock = 8192;

// The offset table of all parts, read in blocks, every offset checked, and the last chunk.
FrameVerdict checkChunks(FrameBytes &bytes, std::int64_t tableAt,
                         const std::vector<PartShape> &parts, bool multiPart, LastEnd &lastEnd)
{
    std::int64_t total = 0;
    for (const PartShape &part : parts)
        total += part.chunks;
    const std::int64_t tableEnd = tableAt + 8 * total;
    // How far the chunks can reach, each stored at its largest: an offset past that is no
    // mere end missing. Deep data has no such bound.
    std::uint64_t reach = std::uint64_t(tableEnd);
    for (const PartShape &part : parts) {
        const bool deep =
            part.storage == EXR_STORAGE_DEEP_SCANLINE || part.storage == EXR_STORAGE_DEEP_TILED;
        reach = deep ? std::numeric_limits<std::uint64_t>::max()
                     : reach + std::uint64_t(part.chunks) * (40 + part.largest);
        if (reach >= std::uint64_t(std::numeric_limits<std::int64_t>::max()))
            reach = std::numeric_limits<std::uint64_t>::max();
    }
    lastEnd.claimed = 8 * total > bytes.size();
    if (lastEnd.claimed)
        return corruptVerdict(Text("an offset table of %1 chunks, %2 bytes, larger than "
                                   "the file")
                                  .arg(total)
                                  .arg(8 * total));
    if (tableEnd > bytes.size())
        return truncatedVerdict(Text("ends at byte %1, inside the offset table of %2 "
                                     "chunks that ends at byte %3")
                                    .arg(bytes.size())
                                    .arg(total)
                                    .arg(tableEnd));
    const int partCount = int(parts.size());
    std::int64_t unwritten = 0;
    Chunk last{-1, -1, -1};
    Chunk firstUnwritten;
    Chunk firstOutside;
    bool outside = false;
    // A small table's block lies on the stack.
    std::array<unsigned char, 8 * 512> small;
    std::vector<unsigned char> large(total > 512 ? size_t(8 * std::min(total, kTableBlock)) : 0);
    unsigned char *const block = total > 512 ? large.data() : small.data();
    std::int64_t read = 0;
    int p = 0;
    std::int64_t i = 0;
    for (std::int64_t at = 0; at < total; at += read) {
        read = std::min(total - at, kTableBlock);
        const ReadOutcome outcome = bytes.read(tableAt + 8 * at, block, 8 * read);
        if (outcome != ReadOutcome::Ok)
            return readVerdict(bytes, outcome, "offset table");
        for (std::int64_t k = 0; k < read; ++k, ++i) {
            while (i >= parts[size_t(p)].chunks) {
                ++p;
                i = 0;
            }
            const std::uint64_t offset = le64(block + 8 * k);
            const Chunk chunk{p, i, std::int64_t(offset)};
            if (offset > reach ||
                offset > std::uint64_t(std::numeric_limits<std::int64_t>::max())) {
                return corruptVerdict(Text("%1 is at byte %2, past where any chunk "
                                           "can lie")
                                          .arg(chunkName(chunk, partCount))
                                          .arg(offset));
            }
            if (offset == 0) {
                if (unwritten++ == 0)
                    firstUnwritten = chunk;
            } else if (offset < std::uint64_t(tableEnd)) {
                return corruptVerdict(Text("%1 is at byte %2, inside the header")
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
            return truncatedVerdict(Text("%1 of the first %2 of %3 chunks not written, "
                                         "the first is %4")
                                        .arg(unwritten)
                                        .arg(at + read)
                                        .arg(total)
                                        .arg(chunkName(firstUnwritten, partCount)));
    }
    if (unwritten > 0)
        return truncatedVerdict(Text("%1 of %2 chunks not written, the first is %3")
                                    .arg(unwritten)
                                    .arg(total)
                                    .arg(chunkName(firstUnwritten, partCount)));
    if (outside)
        return truncatedVerdict(Text("ends at byte %1, %2 is at byte %3")
                                    .arg(bytes.size())
                                    .arg(chunkName(firstOutside, partCount))
                                    .arg(firstOutside.offset));
    if (last.part < 0)
        return corruptVerdict(Text("no chunks"));
    if (FrameVerdict v =
            checkLeader(bytes, last, parts[size_t(last.part)], multiPart, partCount, lastEnd);
        !v.sound() || !bytes.full)
        return v;
    // Every other chunk's leader too, a block of the table at a time.
    p = 0;
    i = 0;
    for (std::int64_t at = 0; at < total; at += read) {
        read = std::min(total - at, kTableBlock);
        const ReadOutcome outcome = bytes.read(tableAt + 8 * at, block, 8 * read);
        if (outcome != ReadOutcome::Ok)
            return readVerdict(bytes, outcome, "offset table");
        for (std::int64_t k = 0; k < read; ++k, ++i) {
            while (i >= parts[size_t(p)].chunks) {
                ++p;
                i = 0;
            }
            const Chunk chunk{p, i, std::int64_t(le64(block + 8 * k))};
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

std::string boxText(const exr_attr_box2i_t &box)
{
    const std::int64_t width = std::int64_t(box.max.x) - box.min.x + 1;
    const std::int64_t height = std::int64_t(box.max.y) - box.min.y + 1;
    std::string text = std::to_string(width) + "×" + std::to_string(height);
    if (box.min.x != 0 || box.min.y != 0)
        text += " at " + std::to_string(box.min.x) + "," + std::to_string(box.min.y);
    return text;
}

// The header's values each within the format's range, and the shape of the part's chunks.
FrameVerdict readPart(exr_const_context_t context, int p, int parts, PartShape &part,
                      FrameTraits *traits)
{
    const std::string where = parts == 1 ? std::string() : Text(" in part %1").arg(p);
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
        return corruptVerdict(Text("a header without its required values%1").arg(where));
    if (part.storage < 0 || part.storage >= EXR_STORAGE_LAST_TYPE)
        return corruptVerdict(Text("a part type of %1%2").arg(part.storage).arg(where));
    if (part.compression < 0 || part.compression >= EXR_COMPRESSION_LAST_TYPE)
        return corruptVerdict(Text("the compression method %1%2").arg(part.compression).arg(where));
    if (order < 0 || order >= EXR_LINEORDER_LAST_TYPE)
        return corruptVerdict(Text("the line order %1%2").arg(order).arg(where));
    if (channels->num_channels <= 0)
        return corruptVerdict(Text("no channels%1").arg(where));
    std::string names;
    std::vector<std::string_view> types;
    for (int c = 0; c < channels->num_channels; ++c) {
        const exr_attr_chlist_entry_t &channel = channels->entries[c];
        if (channel.pixel_type < 0 || channel.pixel_type >= EXR_PIXEL_LAST_TYPE)
            return corruptVerdict(
                Text("the pixel type %1 of channel %2%3")
                    .arg(channel.pixel_type)
                    .arg(std::string_view(channel.name.str, size_t(channel.name.length)))
                    .arg(where));
        if (channel.x_sampling <= 0 || channel.y_sampling <= 0)
            return corruptVerdict(Text("a sampling of %1,%2%3")
                                      .arg(channel.x_sampling)
                                      .arg(channel.y_sampling)
                                      .arg(where));
        if (c > 0)
            names += ',';
        names.append(channel.name.str, size_t(channel.name.length));
        const std::string_view type = pixelTypeName(channel.pixel_type);
        if (std::find(types.begin(), types.end(), type) == types.end())
            types.push_back(type);
    }
    if (exr_get_chunk_count(context, p, &part.chunks) != EXR_ERR_SUCCESS || part.chunks <= 0 ||
        exr_get_chunk_unpacked_size(context, p, &part.largest) != EXR_ERR_SUCCESS)
        return corruptVerdict(Text("no chunks%1").arg(where));
    const bool tiled = part.storage == EXR_STORAGE_TILED || part.storage == EXR_STORAGE_DEEP_TILED;
    if (!tiled) {
        int32_t lines = 1;
        if (exr_get_scanlines_per_chunk(context, p, &lines) != EXR_ERR_SUCCESS || lines <= 0)
            return corruptVerdict(Text("no lines a chunk%1").arg(where));
        part.firstLine = data.min.y;
        part.linesEach = lines;
        const std::int64_t height = std::int64_t(data.max.y) - data.min.y + 1;
        if (std::int64_t(part.chunks) != (height + lines - 1) / lines)
            return corruptVerdict(
                Text("%1 chunks for %2 lines%3").arg(part.chunks).arg(height).arg(where));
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
            return corruptVerdict(Text("tiles of no size%1").arg(where));
        if (mode < 0 || mode >= EXR_TILE_LAST_TYPE)
            return corruptVerdict(Text("the level mode %1%2").arg(mode).arg(where));
        if (round < 0 || round >= EXR_TILE_ROUND_LAST_TYPE)
            return corruptVerdict(Text("the rounding mode %1%2").arg(round).arg(where));
        const auto addLevel = [&](int x, int y) {
            int32_t width = 0;
            int32_t height = 0;
            if (exr_get_level_sizes(context, p, x, y, &width, &height) != EXR_ERR_SUCCESS ||
                width <= 0 || height <= 0)
                return false;
            part.levels.push_back({x, y, (std::int64_t(width) + tileWidth - 1) / tileWidth,
                                   (std::int64_t(height) + tileHeight - 1) / tileHeight});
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
        std::int64_t tiles = 0;
        for (const Level &level : part.levels)
            tiles += level.across * level.down;
        if (!sized || tiles != part.chunks)
            return corruptVerdict(
                Text("%1 chunks for %2 tiles%3").arg(part.chunks).arg(tiles).arg(where));
    }
    if (traits && p == 0) {
        traits->resolution = boxText(data);
        if (std::memcmp(&data, &display, sizeof data) != 0)
            traits->display = boxText(display);
        traits->channels = names;
        traits->pixelType.clear();
        for (const std::string_view type : types)
            traits->pixelType.append(traits->pixelType.empty() ? "" : ",").append(type);
        traits->compression = std::string_view(compressionName(part.compression));
    }
    return {};
}

// The quick reader: the header of a one-part file of scan lines or tiles read from its bytes,
// for what the checks need, without building a whole OpenEXRCore context. It takes only a
// header of the shape that writers give, every value within its range; anything else (parts,
// deep data, a type it does not know, a value out of range, sampled channels, an attribute
// twice) it leaves to OpenEXRCore, which tells what is wrong, so that a verdict never depends
// on which of the two read the header.
namespace quick {

struct Attribute
{
    std::string_view name;
    std::string_view type;
    const unsigned char *value = nullptr;
    std::int32_t size = 0;
};

float floatOf(const unsigned char *p)
{
    const std::uint32_t bits = le32(p);
    float value = 0;
    std::memcpy(&value, &bits, sizeof value);
    return value;
}

exr_attr_box2i_t boxOf(const unsigned char *p)
{
    exr_attr_box2i_t box{};
    box.min.x = std::int32_t(le32(p));
    box.min.y = std::int32_t(le32(p + 4));
    box.max.x = std::int32_t(le32(p + 8));
    box.max.y = std::int32_t(le32(p + 12));
    return box;
}

// A window of a sane size: at least one pixel each way, no side past 2^24, its corners far
// from where 32-bit sums overflow.
bool saneBox(const exr_attr_box2i_t &box)
{
    constexpr std::int64_t kFar = std::int64_t(1) << 28;
    constexpr std::int64_t kLongest = std::int64_t(1) << 24;
    const std::int64_t width = std::int64_t(box.max.x) - box.min.x + 1;
    const std::int64_t height = std::int64_t(box.max.y) - box.min.y + 1;
    return std::abs(std::int64_t(box.min.x)) < kFar && std::abs(std::int64_t(box.min.y)) < kFar &&
           width >= 1 && height >= 1 && width <= kLongest && height <= kLongest;
}

// The size that a value of a fixed-size type has; 0 for a type of no fixed size, -1 for a type
// the quick reader does not take.
int fixedSize(std::string_view type)
{
    struct Fixed
    {
        std::string_view type;
        int size;
    };
    static constexpr Fixed kTypes[] = {
        {"string", 0},       {"int", 4},        {"float", 4},    {"double", 8},
        {"v2i", 8},          {"v2f", 8},        {"v2d", 16},     {"v3i", 12},
        {"v3f", 12},         {"v3d", 24},       {"box2i", 16},   {"box2f", 16},
        {"m33f", 36},        {"m33d", 72},      {"m44f", 64},    {"m44d", 128},
        {"rational", 8},     {"timecode", 8},   {"keycode", 28}, {"chromaticities", 32},
        {"stringvector", 0}, {"floatvector", 0}};
    for (const Fixed &fixed : kTypes)
        if (fixed.type == type)
            return fixed.size;
    return -1;
}

// A value of a type that needs no more than its size to be well formed, or whose inner sizes
// add up to it.
bool wellFormed(const Attribute &a)
{
    const int size = fixedSize(a.type);
    if (size > 0)
        return a.size == size;
    if (size < 0)
        return false;
    if (a.type == "floatvector")
        return a.size % 4 == 0;
    if (a.type == "stringvector") {
        for (std::int64_t at = 0; at < a.size;) {
            if (a.size - at < 4)
                return false;
            const auto length = std::int32_t(le32(a.value + at));
            if (length < 0 || length > a.size - at - 4)
                return false;
            at += 4 + length;
        }
    }
    return true;
}

std::int64_t lines(exr_compression_t compression)
{
    switch (compression) {
    case EXR_COMPRESSION_ZIP:
    case EXR_COMPRESSION_PXR24:
        return 16;
    case EXR_COMPRESSION_PIZ:
    case EXR_COMPRESSION_B44:
    case EXR_COMPRESSION_B44A:
    case EXR_COMPRESSION_DWAA:
        return 32;
    case EXR_COMPRESSION_DWAB:
        return 256;
    default:
        return 1;
    }
}

int roundedLog2(std::int64_t x, bool up)
{
    int log = 0;
    std::int64_t power = 1;
    while (power * 2 <= x) {
        power *= 2;
        ++log;
    }
    return up && power < x ? log + 1 : log;
}

std::int64_t levelSize(std::int64_t size, int level, bool up)
{
    const std::int64_t b = std::int64_t(1) << level;
    std::int64_t sized = size / b;
    if (up && sized * b < size)
        ++sized;
    return std::max<std::int64_t>(sized, 1);
}

struct Channel
{
    std::string_view name;
    exr_pixel_type_t type = EXR_PIXEL_HALF;
};

// The channels, each of a known pixel type, sampled 1,1, their names in order and each
// once, the list ending where its value does.
bool channelsOf(const Attribute &a, std::int64_t longest, std::vector<Channel> &out)
{
    std::int64_t at = 0;
    for (;;) {
        const void *nul = at < a.size ? std::memchr(a.value + at, 0, size_t(a.size - at)) : nullptr;
        if (!nul)
            return false;
        const std::int64_t length = static_cast<const unsigned char *>(nul) - (a.value + at);
        if (length == 0)
            return at + 1 == a.size && !out.empty();
        if (length > longest || a.size - (at + length + 1) < 16)
            return false;
        const std::string_view name(reinterpret_cast<const char *>(a.value + at), size_t(length));
        at += length + 1;
        const auto type = std::int32_t(le32(a.value + at));
        // The perceptual flag is 0 or 1.
        if (type < 0 || type >= EXR_PIXEL_LAST_TYPE || a.value[at + 4] > 1 ||
            le32(a.value + at + 8) != 1 || le32(a.value + at + 12) != 1)
            return false;
        if (!out.empty() && !(out.back().name < name))
            return false;
        out.push_back({name, exr_pixel_type_t(type)});
        at += 16;
    }
}

} // namespace quick

// The shape and traits of the one part of the header that ends at `end`, from its bytes; false
// where OpenEXRCore is to read it.
bool readPartQuickly(const unsigned char *head, std::int64_t end, std::uint32_t flags,
                     PartShape &part, FrameTraits *traits)
{
    constexpr std::uint32_t kTiled = 0x200;
    if ((flags & ~(kTiled | kLongNames)) != 0)
        return false;
    const bool tiled = flags & kTiled;
    const std::int64_t longest = (flags & kLongNames) ? 255 : 31;
    // Kept from frame to frame of the thread: no allocation for each.
    thread_local std::vector<quick::Attribute> attributes;
    thread_local std::vector<quick::Channel> channels;
    attributes.clear();
    channels.clear();
    for (std::int64_t at = 8;;) {
        const auto name = [&](std::string_view &out) {
            const void *nul = at < end ? std::memchr(head + at, 0, size_t(end - at)) : nullptr;
            if (!nul)
                return false;
            const std::int64_t length = static_cast<const unsigned char *>(nul) - (head + at);
            out = std::string_view(reinterpret_cast<const char *>(head + at), size_t(length));
            at += length + 1;
            return length <= longest;
        };
        quick::Attribute a;
        if (!name(a.name))
            return false;
        if (a.name.empty()) {
            if (at != end)
                return false;
            break;
        }
        if (!name(a.type) || a.type.empty() || end - at < 4)
            return false;
        a.size = std::int32_t(le32(head + at));
        at += 4;
        if (a.size < 0 || a.size > end - at)
            return false;
        a.value = head + at;
        at += a.size;
        for (const quick::Attribute &b : attributes)
            if (b.name == a.name)
                return false;
        attributes.push_back(a);
    }

    bool seen[8] = {};
    exr_compression_t compression = EXR_COMPRESSION_NONE;
    exr_attr_box2i_t data{};
    exr_attr_box2i_t display{};
    std::uint32_t tileWidth = 0;
    std::uint32_t tileHeight = 0;
    int levelMode = 0;
    bool roundUp = false;
    std::optional<std::int64_t> chunkCount;
    for (const quick::Attribute &a : attributes) {
        const auto is = [&](std::string_view name, std::string_view type, int slot) {
            if (a.name != name)
                return false;
            seen[slot] = a.type == type;
            return true;
        };
        if (is("channels", "chlist", 0)) {
            if (!seen[0] || !quick::channelsOf(a, longest, channels))
                return false;
        } else if (is("compression", "compression", 1)) {
            if (!seen[1] || a.size != 1 || a.value[0] >= EXR_COMPRESSION_LAST_TYPE)
                return false;
            compression = exr_compression_t(a.value[0]);
        } else if (is("dataWindow", "box2i", 2)) {
            if (!seen[2] || a.size != 16 || !quick::saneBox(data = quick::boxOf(a.value)))
                return false;
        } else if (is("displayWindow", "box2i", 3)) {
            if (!seen[3] || a.size != 16 || !quick::saneBox(display = quick::boxOf(a.value)))
                return false;
        } else if (is("lineOrder", "lineOrder", 4)) {
            if (!seen[4] || a.size != 1 || a.value[0] >= EXR_LINEORDER_LAST_TYPE)
                return false;
        } else if (is("pixelAspectRatio", "float", 5)) {
            const float ratio = a.size == 4 ? quick::floatOf(a.value) : 0.0f;
            if (!seen[5] || !std::isnormal(ratio) || ratio < 1e-6f || ratio > 1e6f)
                return false;
        } else if (is("screenWindowCenter", "v2f", 6)) {
            if (!seen[6] || a.size != 8 || !std::isfinite(quick::floatOf(a.value)) ||
                !std::isfinite(quick::floatOf(a.value + 4)))
                return false;
        } else if (is("screenWindowWidth", "float", 7)) {
            const float width = a.size == 4 ? quick::floatOf(a.value) : -1.0f;
            if (!seen[7] || !std::isfinite(width) || width <= 0)
                return false;
        } else if (a.name == "tiles") {
            if (!tiled || a.type != "tiledesc" || a.size != 9)
                return false;
            tileWidth = le32(a.value);
            tileHeight = le32(a.value + 4);
            levelMode = a.value[8] & 0xf;
            roundUp = (a.value[8] >> 4) == 1;
            if (tileWidth < 1 || tileWidth > 65536 || tileHeight < 1 || tileHeight > 65536 ||
                levelMode >= EXR_TILE_LAST_TYPE || (a.value[8] >> 4) >= EXR_TILE_ROUND_LAST_TYPE)
                return false;
        } else if (a.name == "type") {
            const std::string_view type(reinterpret_cast<const char *>(a.value), size_t(a.size));
            if (a.type != "string" || type != (tiled ? "tiledimage" : "scanlineimage"))
                return false;
        } else if (a.name == "chunkCount") {
            if (a.type != "int" || a.size != 4)
                return false;
            chunkCount = std::int32_t(le32(a.value));
        } else if (a.name == "name") {
            if (a.type != "string")
                return false;
        } else if (a.name == "version" || a.name.starts_with("maxSamples") ||
                   a.name.starts_with("deep") || !quick::wellFormed(a)) {
            return false;
        }
    }
    if (!std::all_of(std::begin(seen), std::end(seen), [](bool s) { return s; }) ||
        (tiled && tileWidth == 0))
        return false;

    part = PartShape{};
    part.storage = tiled ? EXR_STORAGE_TILED : EXR_STORAGE_SCANLINE;
    part.compression = compression;
    const std::int64_t width = std::int64_t(data.max.x) - data.min.x + 1;
    const std::int64_t height = std::int64_t(data.max.y) - data.min.y + 1;
    std::uint64_t bytesEach = 0;
    for (const quick::Channel &c : channels)
        bytesEach += c.type == EXR_PIXEL_HALF ? 2 : 4;
    std::int64_t chunks = 0;
    if (!tiled) {
        part.firstLine = data.min.y;
        part.linesEach = quick::lines(compression);
        chunks = (height + part.linesEach - 1) / part.linesEach;
        part.largest = bytesEach * std::uint64_t(width) * std::uint64_t(part.linesEach);
    } else {
        part.largest = bytesEach * tileWidth * tileHeight;
        int levelsX = 1;
        int levelsY = 1;
        if (levelMode == EXR_TILE_MIPMAP_LEVELS) {
            levelsX = levelsY = quick::roundedLog2(std::max(width, height), roundUp) + 1;
        } else if (levelMode == EXR_TILE_RIPMAP_LEVELS) {
            levelsX = quick::roundedLog2(width, roundUp) + 1;
            levelsY = quick::roundedLog2(height, roundUp) + 1;
        }
        const auto addLevel = [&](int x, int y) {
            const std::int64_t w = quick::levelSize(width, x, roundUp);
            const std::int64_t h = quick::levelSize(height, y, roundUp);
            part.levels.push_back(
                {x, y, (w + tileWidth - 1) / tileWidth, (h + tileHeight - 1) / tileHeight});
            chunks += part.levels.back().across * part.levels.back().down;
        };
        if (levelMode == EXR_TILE_RIPMAP_LEVELS) {
            for (int y = 0; y < levelsY; ++y)
                for (int x = 0; x < levelsX; ++x)
                    addLevel(x, y);
        } else {
            for (int l = 0; l < levelsX; ++l)
                addLevel(l, l);
        }
    }
    if (chunks < 1 || chunks > std::numeric_limits<std::int32_t>::max() ||
        (chunkCount && *chunkCount != chunks))
        return false;
    part.chunks = int(chunks);
    if (traits) {
        traits->resolution = boxText(data);
        if (std::memcmp(&data, &display, sizeof data) != 0)
            traits->display = boxText(display);
        traits->channels.clear();
        std::vector<std::string_view> types;
        for (const quick::Channel &c : channels) {
            traits->channels.append(traits->channels.empty() ? "" : ",").append(c.name);
            const std::string_view type = pixelTypeName(c.type);
            if (std::find(types.begin(), types.end(), type) == types.end())
                types.push_back(type);
        }
        traits->pixelType.clear();
        for (const std::string_view type : types)
            traits->pixelType.append(traits->pixelType.empty() ? "" : ",").append(type);
        traits->compression = std::string_view(compressionName(compression));
    }
    return true;
}

// The judgement before a look at the file's end.
// The headers read, each part's values within the format's range, and the shape of each
// part's chunks; `end` is where the headers end. The quick reader reads them where it takes
// them, OpenEXRCore where it does not (or as `reader` says); declined tells that the quick
// reader alone was asked and did not take them.
FrameVerdict readHeaders(FrameBytes &bytes, ExrHeaderReader reader, std::vector<PartShape> &parts,
                         HeaderEnd &end, std::uint32_t &flags, bool &declined)
{
    ReadOutcome outcome = bytes.loadHead();
    if (outcome == ReadOutcome::Failed)
        return readVerdict(bytes, outcome, "header");
    const unsigned char *head = bytes.head();
    const unsigned char magic[4] = {0x76, 0x2f, 0x31, 0x01};
    const std::int64_t known = std::min<std::int64_t>(bytes.headLength(), 4);
    if (std::memcmp(head, magic, size_t(known)) != 0)
        return corruptVerdict(Text("not an OpenEXR file"));
    if (bytes.headLength() < 8)
        return readVerdict(bytes, ReadOutcome::Short, "header");
    assert(le32(head) == kMagic);
    flags = le32(head + 4) >> 8 << 8;
    if ((le32(head + 4) & 0xff) != 2)
        return corruptVerdict(Text("OpenEXR version %1").arg(le32(head + 4) & 0xff));

    if (FrameVerdict walked = HeaderWalk(bytes, flags).walk(end); !walked.sound())
        return walked;

    if (reader != ExrHeaderReader::Core && end.parts == 1) {
        parts.assign(1, PartShape{});
        // The walk made the head hold the headers whole.
        if (readPartQuickly(bytes.head(), end.end, flags, parts[0], bytes.traits))
            return {};
    }
    if (reader == ExrHeaderReader::Quick) {
        declined = true;
        return {};
    }
    // OpenEXRCore asks the file's size: a file of unknown size is judged again once it is known.
    if (bytes.provisional())
        return corruptVerdict(Text("the size is not known"));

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
        return corruptVerdict(stream.firstError.empty()
                                  ? std::string(exr_get_default_error_message(started))
                                  : stream.firstError);
    }
    // OpenEXRCore tells of a value out of its range and goes on with the default in its place.
    if (!stream.firstError.empty())
        return corruptVerdict(stream.firstError);
    int partCount = 0;
    if (exr_get_count(opened, &partCount) != EXR_ERR_SUCCESS || partCount != end.parts)
        return corruptVerdict(Text("the headers of its parts cannot be told apart"));
    parts.assign(static_cast<size_t>(partCount), PartShape{});
    for (int p = 0; p < partCount; ++p) {
        if (FrameVerdict v = readPart(opened, p, partCount, parts[size_t(p)], bytes.traits);
            !v.sound())
            return stream.firstError.empty() ? v : corruptVerdict(stream.firstError);
    }
    return {};
}

// The judgement before a look at the file's end.
FrameVerdict checkStructure(FrameBytes &bytes, LastEnd &lastEnd)
{
    std::vector<PartShape> parts;
    HeaderEnd end;
    std::uint32_t flags = 0;
    bool declined = false;
    if (FrameVerdict v = readHeaders(bytes, bytes.exrReader, parts, end, flags, declined);
        !v.sound())
        return v;
    return checkChunks(bytes, end.end, parts, (flags & kMultiPart) != 0, lastEnd);
}

} // namespace

FrameVerdict checkExr(FrameBytes &bytes)
{
    LastEnd lastEnd;
    FrameVerdict verdict = checkStructure(bytes, lastEnd);
    // A file of unknown size is sound only where it ends where its last chunk does; any other
    // is judged again once its size is known.
    if (bytes.provisional()) {
        if (!verdict.sound() || !bytes.settleEnd(lastEnd.end, lastEnd.packed))
            return corruptVerdict(Text("the size is not known"));
    }
    if (verdict.fault == FrameFault::Unreadable || verdict.fault == FrameFault::None) {
        // Sound so far: the last chunk's data must not end in zeros where it is packed (zeros
        // are pixels only where the data is not).
        if (!verdict.sound() || !lastEnd.packed)
            return verdict;
        const std::int64_t from = zerosFrom(bytes, lastEnd.end);
        if (from < 0)
            return unreadableVerdict(bytes.error());
        // A packed stream ends in a few zero bytes at most.
        constexpr std::int64_t kFewZeros = 16;
        if (lastEnd.end - from > kFewZeros)
            return truncatedVerdict(zerosDetail(from));
        return verdict;
    }
    // A file whose tail is zeros is one whose writing or copy stopped, whatever else it shows.
    if (bytes.size() > 8 && !lastEnd.claimed) {
        const std::int64_t from = zerosFrom(bytes, bytes.size());
        constexpr std::int64_t kZeroTail = 16;
        if (from >= 0 && bytes.size() - from >= kZeroTail)
            return truncatedVerdict(zerosDetail(from) + ": " + verdict.detail);
    }
    return verdict;
}

} // namespace engine::frame_check

namespace engine::frame_check {

std::string exrHeaderText(FrameBytes &bytes, ExrHeaderReader reader)
{
    std::vector<PartShape> parts;
    HeaderEnd end;
    std::uint32_t flags = 0;
    bool declined = false;
    FrameTraits traits;
    bytes.traits = &traits;
    const FrameVerdict v = readHeaders(bytes, reader, parts, end, flags, declined);
    bytes.traits = nullptr;
    if (declined)
        return "declined";
    if (!v.sound())
        return Text("%1: %2").arg(faultName(v.fault), v.detail);
    std::string text = Text("%1 parts, table at %2").arg(parts.size()).arg(end.end);
    for (const PartShape &part : parts) {
        text += Text("; storage %1, compression %2, %3 chunks of at most %4 bytes")
                    .arg(int(part.storage))
                    .arg(int(part.compression))
                    .arg(part.chunks)
                    .arg(part.largest);
        if (part.levels.empty())
            text += Text(", from line %1, %2 lines each").arg(part.firstLine).arg(part.linesEach);
        for (const Level &level : part.levels)
            text += Text(", level %1,%2 of %3×%4 tiles")
                        .arg(level.x)
                        .arg(level.y)
                        .arg(level.across)
                        .arg(level.down);
    }
    return text + "; " + traits.resolution + " | " + traits.display + " | " + traits.channels +
           " | " + traits.pixelType + " | " + traits.compression;
}

} // namespace engine::frame_check
