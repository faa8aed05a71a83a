// SPDX-License-Identifier: MIT
// OpenEXR: the header walked for where it ends and read by OpenEXRCore, the offset table read
// whole, every chunk's offset checked, and the head of the chunk that lies last read for its
// size. No pixel data is read or decompressed.
#include "engine/frame_bytes.h"

#include <openexr.h>

#include <algorithm>
#include <cassert>
#include <cstring>
#include <iterator>
#include <limits>
#include <memory>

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
    const std::string name = chunkName(last, parts);
    if (std::all_of(head, head + leader.length, [](unsigned char c) { return c == 0; }))
        return corruptVerdict(Text("%1 at byte %2 is zeros").arg(name).arg(last.offset));
    if (multiPart && std::int32_t(le32(head)) != last.part)
        return corruptVerdict(Text("%1 at byte %2 names part %3")
                                  .arg(name)
                                  .arg(last.offset)
                                  .arg(std::int32_t(le32(head))));
    const std::vector<std::int64_t> place = placeOf(shape, last.index);
    std::vector<std::int64_t> named;
    const int at = multiPart ? 4 : 0;
    for (size_t i = 0; i < place.size(); ++i)
        named.push_back(std::int32_t(le32(head + at + 4 * std::int64_t(i))));
    if (named != place)
        return corruptVerdict(Text("%1 at byte %2 names %3, its place is %4")
                                  .arg(name)
                                  .arg(last.offset)
                                  .arg(placeText(named), placeText(place)));
    std::int64_t data = 0;
    if (leader.deep) {
        const auto table = std::int64_t(le64(head + leader.sizeAt));
        const auto packed = std::int64_t(le64(head + leader.sizeAt + 8));
        const auto unpacked = std::int64_t(le64(head + leader.sizeAt + 16));
        if (table <= 0 || packed < 0 || unpacked < 0 || table > bytes.size() ||
            packed > bytes.size())
            return corruptVerdict(Text("%1 has a size that no file holds").arg(name));
        data = table + packed;
        out.packed = shape.compression != EXR_COMPRESSION_NONE && packed > 0 && packed < unpacked;
    } else {
        data = std::int32_t(le32(head + leader.sizeAt));
        if (data <= 0 || std::uint64_t(data) > shape.largest)
            return corruptVerdict(Text("%1 has the size %2, a chunk holds 1 to %3")
                                      .arg(name)
                                      .arg(data)
                                      .arg(shape.largest));
        out.packed =
            shape.compression != EXR_COMPRESSION_NONE && std::uint64_t(data) < shape.largest;
    }
    out.end = last.offset + leader.length + data;
    if (out.end > bytes.size())
        return truncatedVerdict(
            Text("ends at byte %1, %2 ends at byte %3").arg(bytes.size()).arg(name).arg(out.end));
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
    std::vector<unsigned char> block(size_t(8 * std::min(total, kTableBlock)));
    std::int64_t read = 0;
    int p = 0;
    std::int64_t i = 0;
    for (std::int64_t at = 0; at < total; at += read) {
        read = std::min(total - at, kTableBlock);
        const ReadOutcome outcome = bytes.read(tableAt + 8 * at, block.data(), 8 * read);
        if (outcome != ReadOutcome::Ok)
            return readVerdict(bytes, outcome, "offset table");
        for (std::int64_t k = 0; k < read; ++k, ++i) {
            while (i >= parts[size_t(p)].chunks) {
                ++p;
                i = 0;
            }
            const std::uint64_t offset = le64(block.data() + 8 * k);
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
        const ReadOutcome outcome = bytes.read(tableAt + 8 * at, block.data(), 8 * read);
        if (outcome != ReadOutcome::Ok)
            return readVerdict(bytes, outcome, "offset table");
        for (std::int64_t k = 0; k < read; ++k, ++i) {
            while (i >= parts[size_t(p)].chunks) {
                ++p;
                i = 0;
            }
            const Chunk chunk{p, i, std::int64_t(le64(block.data() + 8 * k))};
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
    std::string text = Text("%1×%2").arg(width).arg(height);
    if (box.min.x != 0 || box.min.y != 0)
        text += Text(" at %1,%2").arg(box.min.x).arg(box.min.y);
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

// The judgement before a look at the file's end.
FrameVerdict checkStructure(FrameBytes &bytes, LastEnd &lastEnd)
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
    const std::uint32_t flags = le32(head + 4) >> 8 << 8;
    if ((le32(head + 4) & 0xff) != 2)
        return corruptVerdict(Text("OpenEXR version %1").arg(le32(head + 4) & 0xff));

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
    std::vector<PartShape> parts(static_cast<size_t>(partCount));
    for (int p = 0; p < partCount; ++p) {
        if (FrameVerdict v = readPart(opened, p, partCount, parts[size_t(p)], bytes.traits);
            !v.sound())
            return stream.firstError.empty() ? v : corruptVerdict(stream.firstError);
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
