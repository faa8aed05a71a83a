// SPDX-License-Identifier: MIT
// OpenEXR: the header walked for where it ends and read by OpenEXRCore, the offset table read
// whole, every chunk's offset checked, and the head of the chunk that lies last read for its
// size. No pixel data is read or decompressed.
#include "core/frame_bytes.h"

#include <openexr.h>

#include <algorithm>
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
};

bool HeaderWalk::have(qint64 at)
{
    if (at < m_bytes.headLength())
        return true;
    if (at >= m_bytes.size() || at >= FrameBytes::kLargestHead) {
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
    int index = 0;
    qint64 offset = 0;
};

// The bytes of a chunk's head before its data, and where its packed size lies in them.
struct Leader
{
    int length = 0;
    int sizeAt = 0;
    bool deep = false;
};

Leader leaderOf(exr_storage_t storage, bool multiPart)
{
    const int part = multiPart ? 4 : 0;
    switch (storage) {
    case EXR_STORAGE_TILED:
        return {part + 20, part + 16, false};
    case EXR_STORAGE_DEEP_SCANLINE:
        return {part + 28, part + 4, true};
    case EXR_STORAGE_DEEP_TILED:
        return {part + 40, part + 16, true};
    default:
        return {part + 8, part + 4, false};
    }
}

QString chunkName(const Chunk &chunk, int parts)
{
    if (parts == 1)
        return QStringLiteral("chunk %1").arg(chunk.index);
    return QStringLiteral("chunk %1 of part %2").arg(chunk.index).arg(chunk.part);
}

// The chunk that lies last: its head must be whole and its data end inside the file.
struct PartShape
{
    int chunks = 0;
    exr_storage_t storage = EXR_STORAGE_SCANLINE;
    // The most bytes of pixels a chunk holds: no chunk is stored larger.
    uint64_t largest = 0;
};

FrameVerdict checkLastChunk(FrameBytes &bytes, const Chunk &last, const PartShape &shape,
                            bool multiPart, int parts)
{
    const Leader leader = leaderOf(shape.storage, multiPart);
    uchar head[40];
    const ReadOutcome outcome = bytes.read(last.offset, head, leader.length);
    if (outcome != ReadOutcome::Ok)
        return readVerdict(bytes, outcome, "head of the last chunk");
    if (multiPart && qint32(le32(head)) != last.part)
        return corruptVerdict(QStringLiteral("%1 at byte %2 names part %3")
                                  .arg(chunkName(last, parts))
                                  .arg(last.offset)
                                  .arg(qint32(le32(head))));
    qint64 data = 0;
    if (leader.deep) {
        const auto table = qint64(le64(head + leader.sizeAt));
        const auto packed = qint64(le64(head + leader.sizeAt + 8));
        if (table < 0 || packed < 0 || table > bytes.size() || packed > bytes.size())
            return corruptVerdict(
                QStringLiteral("%1 has a size that no file holds").arg(chunkName(last, parts)));
        data = table + packed;
    } else {
        data = qint32(le32(head + leader.sizeAt));
        if (data < 0 || quint64(data) > shape.largest)
            return corruptVerdict(QStringLiteral("%1 has the size %2, a chunk holds %3 at most")
                                      .arg(chunkName(last, parts))
                                      .arg(data)
                                      .arg(shape.largest));
    }
    const qint64 end = last.offset + leader.length + data;
    if (end > bytes.size())
        return truncatedVerdict(QStringLiteral("ends at byte %1, %2 ends at byte %3")
                                    .arg(bytes.size())
                                    .arg(chunkName(last, parts))
                                    .arg(end));
    return {};
}

// The offset table of all parts, read whole, every offset checked, and the last chunk.
FrameVerdict checkChunks(FrameBytes &bytes, qint64 tableAt, const std::vector<PartShape> &parts,
                         bool multiPart)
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
    if (tableEnd > bytes.size())
        return truncatedVerdict(QStringLiteral("ends at byte %1, inside the offset table of %2 "
                                               "chunks that ends at byte %3")
                                    .arg(bytes.size())
                                    .arg(total)
                                    .arg(tableEnd));
    std::vector<uchar> own;
    const uchar *table = nullptr;
    if (tableEnd <= bytes.headLength()) {
        table = bytes.head() + tableAt;
    } else {
        own.resize(size_t(8 * total));
        const ReadOutcome outcome = bytes.read(tableAt, own.data(), qsizetype(own.size()));
        if (outcome != ReadOutcome::Ok)
            return readVerdict(bytes, outcome, "offset table");
        table = own.data();
    }
    const int partCount = int(parts.size());
    qint64 unwritten = 0;
    Chunk last{-1, -1, -1};
    Chunk firstUnwritten;
    Chunk firstOutside;
    bool outside = false;
    for (int p = 0, at = 0; p < partCount; ++p) {
        for (int i = 0; i < parts[size_t(p)].chunks; ++i, ++at) {
            const quint64 offset = le64(table + 8 * qint64(at));
            if (offset > reach || offset > quint64(std::numeric_limits<qint64>::max())) {
                return corruptVerdict(QStringLiteral("%1 is at byte %2, past where any chunk "
                                                     "can lie")
                                          .arg(chunkName({p, i, 0}, partCount))
                                          .arg(offset));
            }
            const Chunk chunk{p, i, qint64(offset)};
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
    return checkLastChunk(bytes, last, parts[size_t(last.part)], multiPart, partCount);
}

} // namespace

FrameVerdict checkExr(FrameBytes &bytes)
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
    int partCount = 0;
    if (exr_get_count(opened, &partCount) != EXR_ERR_SUCCESS || partCount != end.parts)
        return corruptVerdict(QStringLiteral("the headers of its parts cannot be told apart"));
    std::vector<PartShape> parts(static_cast<size_t>(partCount));
    for (int p = 0; p < partCount; ++p) {
        PartShape &part = parts[size_t(p)];
        if (exr_get_chunk_count(opened, p, &part.chunks) != EXR_ERR_SUCCESS ||
            exr_get_storage(opened, p, &part.storage) != EXR_ERR_SUCCESS ||
            exr_get_chunk_unpacked_size(opened, p, &part.largest) != EXR_ERR_SUCCESS ||
            part.chunks <= 0)
            return corruptVerdict(stream.firstError.isEmpty()
                                      ? QStringLiteral("part %1 has no chunks").arg(p)
                                      : stream.firstError);
    }
    return checkChunks(bytes, end.end, parts, (flags & kMultiPart) != 0);
}

} // namespace core::frame_check
