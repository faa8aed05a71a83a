// SPDX-License-Identifier: MIT
#include "frame_corpus.h"

#include <ImfChannelList.h>
#include <ImfDeepFrameBuffer.h>
#include <ImfDeepScanLineOutputFile.h>
#include <ImfFrameBuffer.h>
#include <ImfHeader.h>
#include <ImfMultiPartOutputFile.h>
#include <ImfOutputFile.h>
#include <ImfOutputPart.h>
#include <ImfPartType.h>
#include <ImfRgbaFile.h>
#include <ImfStringAttribute.h>
#include <ImfTiledOutputPart.h>
#include <ImfTiledRgbaFile.h>

#include <QBuffer>
#include <QDir>
#include <QFile>
#include <QImage>
#include <QImageWriter>
#include <QRandomGenerator>
#include <QtEndian>
#include <vector>

namespace frame_corpus {
namespace {

// Builds image files for tests, some on disk and some as bytes in memory, and finds places inside
// finished OpenEXR files. writeSoundFrames drives the format writers: it registers a name, hands
// the path to a writer and returns the names in the order written. Random pixels come from
// generators with set seeds, so a run repeats the input of the one before. The TIFF and DPX
// writers share Writer, whose growing buffer doubles as the current file position. A failed Qt or
// file write ends the program through qFatal, while OpenEXR reports its failures by exception.
constexpr int kWidth = 64;
// Other numbers lean on 64: tiles of 16 and 32 divide it evenly, and x * 4 in picture() stays
// within a byte (63 * 4 = 252).
constexpr int kHeight = 64;

// Pixels with noise in them, so that no compression makes them nearly nothing.
std::vector<Imf::Rgba> rgbaPixels()
{
    QRandomGenerator random(29);
    std::vector<Imf::Rgba> pixels(size_t(kWidth) * kHeight);
    for (int y = 0; y < kHeight; ++y) {
        for (int x = 0; x < kWidth; ++x) {
            const float noise = float(random.bounded(1000)) / 4000.0f;
            // Noise runs from 0 to 999 / 4000, just under 0.25, so red can pass 1.0 (63 / 64 +
            // 0.24 is about 1.22). That is fine for OpenEXR's half floats, which are not clamped
            // to 1.
            pixels[size_t(y) * kWidth + size_t(x)] =
                Imf::Rgba(float(x) / kWidth + noise, float(y) / kHeight, noise, 1.0f);
        }
    }
    return pixels;
}

// With a note of noteBytes in the header: a renderer's metadata.
void writeScanlineExr(const QString &path, Imf::Compression compression, int lines = kHeight,
                      int noteBytes = 0)
{
    const std::vector<Imf::Rgba> pixels = rgbaPixels();
    Imf::Header header(kWidth, kHeight);
    header.compression() = compression;
    if (noteBytes > 0)
        header.insert("renderNote", Imf::StringAttribute(std::string(size_t(noteBytes), 'n')));
    Imf::RgbaOutputFile file(QFile::encodeName(path).constData(), header, Imf::WRITE_RGBA);
    // The strides of the RGBA interface count pixels, not bytes: 1 to the next pixel, kWidth to
    // the next line.
    file.setFrameBuffer(pixels.data(), 1, kWidth);
    // The header has already promised kHeight lines. With a smaller count the file object is
    // destroyed with the rest unwritten, which is what writeHalfWrittenExr relies on.
    file.writePixels(lines);
}

void writeTiledExr(const QString &path, Imf::Compression compression, Imf::LevelMode mode)
{
    const std::vector<Imf::Rgba> pixels = rgbaPixels();
    Imf::Header header(kWidth, kHeight);
    header.compression() = compression;
    Imf::TiledRgbaOutputFile file(QFile::encodeName(path).constData(), header, Imf::WRITE_RGBA, 16,
                                  16, mode);
    file.setFrameBuffer(pixels.data(), 1, kWidth);
    // With 16-pixel tiles, level 0 has 4 by 4 of them. ONE_LEVEL gives a single pass; the mipmap
    // and ripmap modes halve 64 down to 1, which makes seven levels a side.
    for (int ly = 0; ly < file.numYLevels(); ++ly) {
        for (int lx = 0; lx < file.numXLevels(); ++lx) {
            // A mipmap has only the levels where both numbers agree, 7 here, while a ripmap has
            // each pairing, 7 * 7 = 49. Asking for an unequal pair outside ripmap mode would be an
            // error.
            if (mode != Imf::RIPMAP_LEVELS && lx != ly)
                continue;
            // The last tile index is inclusive, hence the - 1. Each level takes its pixels from
            // the top left corner of the same full-size buffer, so the smaller levels are crops
            // and not scaled copies.
            file.writeTiles(0, file.numXTiles(lx) - 1, 0, file.numYTiles(ly) - 1, lx, ly);
        }
    }
}

// Two parts: the picture in scan lines, a depth channel in tiles.
void writeTwoPartExr(const QString &path)
{
    // One array serves as the picture of the first part and the depth of the second. The values
    // cycle through 0 to 96 / 7; as 97 is no multiple of the width, neighbouring lines differ.
    std::vector<float> depth(size_t(kWidth) * kHeight);
    for (size_t i = 0; i < depth.size(); ++i)
        depth[i] = float(i % 97) / 7.0f;
    Imf::Header headers[2] = {Imf::Header(kWidth, kHeight), Imf::Header(kWidth, kHeight)};
    // A multi-part file needs a name of its own and a type for each part, so both headers set them
    // before the file is opened.
    headers[0].setName("beauty");
    headers[0].setType(Imf::SCANLINEIMAGE);
    headers[0].compression() = Imf::ZIP_COMPRESSION;
    headers[0].channels().insert("Y", Imf::Channel(Imf::FLOAT));
    headers[1].setName("depth");
    headers[1].setType(Imf::TILEDIMAGE);
    headers[1].compression() = Imf::PIZ_COMPRESSION;
    headers[1].setTileDescription(Imf::TileDescription(32, 32, Imf::ONE_LEVEL));
    headers[1].channels().insert("Z", Imf::Channel(Imf::FLOAT));
    Imf::MultiPartOutputFile file(QFile::encodeName(path).constData(), headers, 2);
    // The frame buffer returned holds a bare pointer into depth and no copy. The vector must
    // therefore stay alive and unresized until both parts are written. Strides here are in bytes,
    // unlike those of the RGBA interface.
    const auto slice = [&depth](const char *name) {
        Imf::FrameBuffer buffer;
        buffer.insert(name, Imf::Slice(Imf::FLOAT, reinterpret_cast<char *>(depth.data()),
                                       sizeof(float), sizeof(float) * kWidth));
        return buffer;
    };
    Imf::OutputPart beauty(file, 0);
    beauty.setFrameBuffer(slice("Y"));
    beauty.writePixels(kHeight);
    Imf::TiledOutputPart tiles(file, 1);
    tiles.setFrameBuffer(slice("Z"));
    tiles.writeTiles(0, tiles.numXTiles() - 1, 0, tiles.numYTiles() - 1);
}

// Deep scan lines: a depth sample or a few a pixel.
void writeDeepExr(const QString &path)
{
    // Counts go 0, 1, 2, 0, 1, 2 and so on, so pixels without a sample occur throughout. Over 4096
    // pixels that makes 4095 samples.
    std::vector<unsigned> counts(size_t(kWidth) * kHeight);
    std::vector<float> samples;
    for (size_t i = 0; i < counts.size(); ++i) {
        counts[i] = unsigned(i % 3);
        for (unsigned k = 0; k < counts[i]; ++k)
            samples.push_back(float(i) + float(k) / 4.0f);
    }
    // Pointers are taken only once samples has its final size: an earlier push_back could move the
    // storage and leave them dangling.
    std::vector<float *> pointers(counts.size());
    // The running offset must add counts[i] before i moves on, which the comma operator
    // guarantees. Counts 0, 1, 2, 0 give offsets 0, 0, 1, 3; a pixel with no samples shares its
    // pointer with the next one, and its count of 0 keeps it from being read.
    for (size_t i = 0, at = 0; i < counts.size(); at += counts[i], ++i)
        pointers[i] = samples.data() + at;
    Imf::Header header(kWidth, kHeight);
    header.setType(Imf::DEEPSCANLINE);
    header.compression() = Imf::ZIPS_COMPRESSION;
    header.channels().insert("Z", Imf::Channel(Imf::FLOAT));
    Imf::DeepScanLineOutputFile file(QFile::encodeName(path).constData(), header);
    Imf::DeepFrameBuffer buffer;
    buffer.insertSampleCountSlice(Imf::Slice(Imf::UINT, reinterpret_cast<char *>(counts.data()),
                                             sizeof(unsigned), sizeof(unsigned) * kWidth));
    // The base is the table of pointers, so the x and y strides step over pointers; the last
    // stride steps from sample to sample within one pixel.
    buffer.insert("Z", Imf::DeepSlice(Imf::FLOAT, reinterpret_cast<char *>(pointers.data()),
                                      sizeof(float *), sizeof(float *) * kWidth, sizeof(float)));
    file.setFrameBuffer(buffer);
    file.writePixels(kHeight);
}

// Red follows x, green follows y and blue is seeded noise. writeSoundFrames converts and scales
// this one image for all its Qt formats.
QImage picture()
{
    QImage image(kWidth, kHeight, QImage::Format_RGB32);
    QRandomGenerator random(12);
    for (int y = 0; y < kHeight; ++y) {
        for (int x = 0; x < kWidth; ++x)
            image.setPixel(x, y, qRgb(x * 4, y * 4, int(random.bounded(256))));
    }
    return image;
}

// A short write counts as a failure too, so a truncated file does not pass for a finished one.
void writeFile(const QString &path, const QByteArray &bytes)
{
    QFile file(path);
    if (!file.open(QIODevice::WriteOnly) || file.write(bytes) != bytes.size())
        qFatal("cannot write %s", qPrintable(path));
}

// Appends a number of the byte order.
struct Writer
{
    // Its size is the offset at which the next put lands; handTiff and handDpx compute positions
    // and padding from it.
    QByteArray bytes;
    bool little = true;
    // Keeps the low `size` bytes of value and drops higher ones. put(0x0102, 2) appends 02 01 when
    // little and 01 02 otherwise. Size must not exceed 8, or the shift would pass the width of
    // quint64.
    void put(quint64 value, int size)
    {
        for (int i = 0; i < size; ++i) {
            const int shift = little ? 8 * i : 8 * (size - 1 - i);
            bytes.append(char((value >> shift) & 0xff));
        }
    }
};

} // namespace

// Fills one plane per channel, then describes the planes to OpenEXR. The picture depends on the
// seed, the size and the number of channels, since noise is drawn plane by plane from a single
// generator; turning alpha off leaves R, G and B as they were.
void writeExrFrame(const QString &path, const ExrFrame &frame)
{
    QRandomGenerator random(static_cast<quint32>(frame.seed));
    const auto size = size_t(frame.width) * size_t(frame.height);
    const char *names[] = {"R", "G", "B", "A"};
    const int channels = frame.alpha ? 4 : 3;
    // Both sets of planes are filled and the pixel type later picks one. They must outlive
    // writePixels, as the frame buffer only points into them.
    std::vector<std::vector<float>> floats(static_cast<size_t>(channels), std::vector<float>(size));
    std::vector<std::vector<Imath::half>> halves(static_cast<size_t>(channels),
                                                 std::vector<Imath::half>(size));
    for (int c = 0; c < channels; ++c) {
        for (size_t i = 0; i < size; ++i) {
            // Black still means opaque: channel 3, the alpha, is 1 and the colours are 0.
            // Otherwise values go from 0 to 0.999 in thousandths.
            const float value =
                frame.black ? (c == 3 ? 1.0f : 0.0f) : float(random.bounded(1000)) / 1000.0f;
            floats[size_t(c)][i] = value;
            halves[size_t(c)][i] = Imath::half(value);
        }
    }
    Imf::Header header(frame.width, frame.height);
    if (frame.displayHeight > 0)
        header.displayWindow() =
            Imath::Box2i(Imath::V2i(0, 0), Imath::V2i(frame.width - 1, frame.displayHeight - 1));
    // The cast is unchecked, so the int has to be a valid Imf::Compression value.
    header.compression() = Imf::Compression(frame.compression);
    const Imf::PixelType type = frame.floats ? Imf::FLOAT : Imf::HALF;
    Imf::FrameBuffer buffer;
    for (int c = 0; c < channels; ++c) {
        header.channels().insert(names[c], Imf::Channel(type));
        char *base = frame.floats ? reinterpret_cast<char *>(floats[size_t(c)].data())
                                  : reinterpret_cast<char *>(halves[size_t(c)].data());
        const size_t each = frame.floats ? sizeof(float) : sizeof(Imath::half);
        // Each channel has its own plane, so the x stride is one sample and the y stride one line:
        // 2 and 128 bytes for halves at width 64.
        buffer.insert(names[c], Imf::Slice(type, base, each, each * size_t(frame.width)));
    }
    Imf::OutputFile file(QFile::encodeName(path).constData(), header);
    file.setFrameBuffer(buffer);
    file.writePixels(frame.height);
}

// The random word supplies all three colours at once; the OR forces its top byte, the alpha, to
// 255. The buffer writes straight into bytes, which are complete once save returns.
QByteArray pngFrame(int seed, int width, int height, bool black)
{
    QImage image(width, height, QImage::Format_RGB32);
    QRandomGenerator random(static_cast<quint32>(seed));
    for (int y = 0; y < height; ++y) {
        for (int x = 0; x < width; ++x)
            image.setPixel(x, y, black ? qRgb(0, 0, 0) : QRgb(random.generate() | 0xff000000U));
    }
    QByteArray bytes;
    QBuffer out(&bytes);
    if (!out.open(QIODevice::WriteOnly) || !image.save(&out, "png"))
        qFatal("Qt cannot write a PNG");
    return bytes;
}

QStringList writeSoundFrames(const QString &folder)
{
    const QDir dir(folder);
    QStringList names;
    // Notes the name and returns the full path, so a file written through it cannot be left out of
    // the returned list.
    const auto add = [&](const QString &name) {
        names << name;
        return dir.filePath(name);
    };
    writeScanlineExr(add(QStringLiteral("scan_none.exr")), Imf::NO_COMPRESSION);
    writeScanlineExr(add(QStringLiteral("scan_zips.exr")), Imf::ZIPS_COMPRESSION);
    writeScanlineExr(add(QStringLiteral("scan_zip.exr")), Imf::ZIP_COMPRESSION);
    writeScanlineExr(add(QStringLiteral("scan_piz.exr")), Imf::PIZ_COMPRESSION);
    writeScanlineExr(add(QStringLiteral("scan_rle.exr")), Imf::RLE_COMPRESSION);
    writeScanlineExr(add(QStringLiteral("scan_dwaa.exr")), Imf::DWAA_COMPRESSION);
    // Headers larger than the first read: the offset table across its end, and far past it.
    writeScanlineExr(add(QStringLiteral("scan_note4k.exr")), Imf::NO_COMPRESSION, kHeight, 3500);
    writeScanlineExr(add(QStringLiteral("scan_note40k.exr")), Imf::ZIP_COMPRESSION, kHeight, 40000);
    writeTiledExr(add(QStringLiteral("tiled_none.exr")), Imf::NO_COMPRESSION, Imf::ONE_LEVEL);
    writeTiledExr(add(QStringLiteral("tiled_zip.exr")), Imf::ZIP_COMPRESSION, Imf::ONE_LEVEL);
    writeTiledExr(add(QStringLiteral("tiled_piz_mip.exr")), Imf::PIZ_COMPRESSION,
                  Imf::MIPMAP_LEVELS);
    writeTiledExr(add(QStringLiteral("tiled_b44_rip.exr")), Imf::B44_COMPRESSION,
                  Imf::RIPMAP_LEVELS);
    writeTwoPartExr(add(QStringLiteral("two_parts.exr")));
    writeDeepExr(add(QStringLiteral("deep.exr")));
    const QImage image = picture();
    for (const char *format : {"png", "jpg", "tif"}) {
        const QString path = add(QStringLiteral("qt.") + QLatin1StringView(format));
        if (!image.save(path, format))
            qFatal("Qt cannot write %s", format);
    }
    // PNG of every colour type Qt writes, of 8 and 16 bits, and a picture large enough for
    // several IDAT chunks; JPEG in scans of their own (progressive), with its tables optimised.
    const struct
    {
        const char *name;
        QImage::Format format;
    } pngs[] = {
        {"qt_grey.png", QImage::Format_Grayscale8},  {"qt_grey16.png", QImage::Format_Grayscale16},
        {"qt_indexed.png", QImage::Format_Indexed8}, {"qt_alpha.png", QImage::Format_ARGB32},
        {"qt_rgba64.png", QImage::Format_RGBA64},    {"qt_mono.png", QImage::Format_Mono}};
    for (const auto &png : pngs) {
        if (!image.convertToFormat(png.format).save(add(QLatin1StringView(png.name)), "png"))
            qFatal("Qt cannot write %s", png.name);
    }
    if (!image.scaled(512, 512).save(add(QStringLiteral("qt_large.png")), "png"))
        qFatal("Qt cannot write a large PNG");
    // The two settings are opposites here: one file is progressive without optimised tables, the
    // other the reverse.
    for (const bool progressive : {true, false}) {
        QImageWriter writer(add(progressive ? QStringLiteral("qt_progressive.jpg")
                                            : QStringLiteral("qt_optimized.jpg")),
                            "jpg");
        writer.setProgressiveScanWrite(progressive);
        writer.setOptimizedWrite(!progressive);
        if (!writer.write(image.scaled(300, 200)))
            qFatal("Qt cannot write a JPEG: %s", qPrintable(writer.errorString()));
    }
    // Gives eight TIFFs, from hand_le_strips.tif to hand_be_big_tiles.tif, and one DPX for each
    // byte order.
    for (const bool little : {true, false}) {
        const QString order = little ? QStringLiteral("le") : QStringLiteral("be");
        for (const bool big : {false, true}) {
            for (const bool tiled : {false, true}) {
                writeFile(add(QStringLiteral("hand_%1%2_%3.tif")
                                  .arg(order, big ? QStringLiteral("_big") : QString(),
                                       tiled ? QStringLiteral("tiles") : QStringLiteral("strips"))),
                          handTiff(little, big, tiled));
            }
        }
        writeFile(add(QStringLiteral("hand_%1.dpx").arg(order)), handDpx(little));
    }
    // A name in the list with no image behind it: its bytes match none of the signatures written
    // above. Users of the list have to expect it.
    writeFile(add(QStringLiteral("other.bin")), QByteArray(100, 'x'));
    return names;
}

void writeHalfWrittenExr(const QString &path, int lines)
{
    writeScanlineExr(path, Imf::ZIP_COMPRESSION, lines);
}

// Lays out header, directory, part offsets, part byte counts and pixels, in that order. The
// positions are computed before the later pieces are appended, so a change to one piece's size
// must also be made in the sums for arrays and pixels.
QByteArray handTiff(bool little, bool big, bool tiled)
{
    constexpr int kSide = 32;
    constexpr int kParts = 4;
    // 256 bytes fit both layouts: a strip is 32 by 8 pixels and a tile 16 by 16, at one byte a
    // pixel.
    constexpr int kPartBytes = kSide * kSide / kParts;
    constexpr quint16 kShort = 3;
    Writer w{little ? QByteArray("II") : QByteArray("MM"), little};
    const int offsetSize = big ? 8 : 4;
    // The TIFF field types for offsets: 16 is the 8-byte LONG8 of BigTIFF, 4 the 4-byte LONG.
    const quint16 offsetType = big ? 16 : 4;
    w.put(big ? 43 : 42, 2);
    // BigTIFF states its offset size, 8, and a reserved zero before the offset of the directory.
    if (big) {
        w.put(8, 2);
        w.put(0, 2);
    }
    // The directory starts right behind this very field, so its width is added: 4 + 4 = 8 in a
    // classic file, 8 + 8 = 16 in a BigTIFF.
    w.put(quint64(w.bytes.size()) + quint64(offsetSize), offsetSize);
    // A tag of one SHORT, or a list of kParts offsets at listAt (0: the offsets, 1: the counts).
    struct Tag
    {
        quint16 tag;
        quint16 value;
        int listAt;
    };
    // TIFF wants directory entries in ascending tag order. Both lists below continue upwards from
    // 262, and a new tag has to go in its place.
    std::vector<Tag> tags = {
        {256, kSide, -1}, {257, kSide, -1}, {258, 8, -1}, {259, 1, -1}, {262, 1, -1}};
    if (tiled)
        tags.insert(
            tags.end(),
            {{277, 1, -1}, {322, kSide / 2, -1}, {323, kSide / 2, -1}, {324, 0, 0}, {325, 0, 1}});
    else
        tags.insert(tags.end(),
                    {{273, 0, 0}, {277, 1, -1}, {278, kSide / kParts, -1}, {279, 0, 1}});
    const auto entries = qint64(tags.size());
    // Skips the entry count, the entries and the link to the next directory. Classic with strips:
    // 8 + 2 + 9 * 12 + 4 = 122, and pixels then start at 122 + 2 * 4 * 4 = 154.
    const qint64 arrays = w.bytes.size() + (big ? 8 : 2) + entries * (big ? 20 : 12) + offsetSize;
    const qint64 pixels = arrays + 2 * kParts * offsetSize;
    w.put(quint64(entries), big ? 8 : 2);
    for (const Tag &tag : tags) {
        w.put(tag.tag, 2);
        if (tag.listAt >= 0) {
            w.put(offsetType, 2);
            w.put(kParts, big ? 8 : 4);
            // The four values do not fit in the entry, so it holds their position: in the classic
            // strip file 122 for the offsets and 122 + 16 = 138 for the counts.
            w.put(quint64(arrays + tag.listAt * kParts * offsetSize), offsetSize);
        } else {
            w.put(kShort, 2);
            w.put(1, big ? 8 : 4);
            // A SHORT sits at the start of the value field, with padding behind it. Writing it at
            // the full field width would put it at the wrong end in big-endian files.
            w.put(tag.value, 2);
            w.put(0, offsetSize - 2);
        }
    }
    // A zero link ends the chain: this is the only directory.
    w.put(0, offsetSize);
    for (int i = 0; i < kParts; ++i)
        w.put(quint64(pixels + i * kPartBytes), offsetSize);
    for (int i = 0; i < kParts; ++i)
        w.put(kPartBytes, offsetSize);
    for (int i = 0; i < kSide * kSide; ++i)
        w.bytes.append(char(i * 7));
    return w.bytes;
}

QByteArray handDpx(bool little)
{
    constexpr int kHeader = 2048;
    // Three 10-bit samples share one 32-bit word, hence 4 bytes a pixel and 1024 in all.
    constexpr int kPixels = 16 * 16 * 4;
    Writer w{little ? QByteArray("XPDS") : QByteArray("SDPX"), little};
    w.put(kHeader, 4);
    w.bytes.append("V2.0", 4);
    // Pads the version to its 8-byte field, so that the file size that follows, 2048 + 1024 =
    // 3072, lands at offset 16.
    w.bytes.append(4, '\0');
    w.put(kHeader + kPixels, 4);
    // The image information: one element of 16 by 16 RGB pixels, 10 bits filled into words.
    w.bytes.append(768 - w.bytes.size(), '\0');
    // The fields from offset 768 depend on their exact widths: the 20 zero bytes cover 780 to 799,
    // which puts the descriptor at 800, the bit depth at 803 and the data offset at 808.
    w.put(0, 2);
    w.put(1, 2);
    w.put(16, 4);
    w.put(16, 4);
    w.bytes.append(20, '\0');
    w.bytes.append(char(50));
    w.bytes.append(2, '\0');
    w.bytes.append(char(10));
    w.put(1, 2);
    w.put(0, 2);
    w.put(kHeader, 4);
    w.bytes.append(kHeader - w.bytes.size(), '\0');
    // Pixel data is a byte pattern, appended without put, so it is identical in both byte orders.
    for (int i = 0; i < kPixels; ++i)
        w.bytes.append(char(i * 13));
    return w.bytes;
}

// Tries each byte offset after the 8 bytes of magic number and version, and returns the first
// where the number read equals the end of a table starting there. With 4 chunks, a table at 400
// must begin with 432. The chunk count must therefore be exact, and the first chunk must follow
// the table directly.
qsizetype exrTableAt(const QByteArray &file, int chunks)
{
    for (qsizetype at = 8; at + 8 <= file.size(); ++at) {
        const auto first = qFromLittleEndian<quint64>(file.constData() + at);
        if (first == quint64(at) + 8 * quint64(chunks))
            return at;
    }
    return -1;
}

// Walks the header attribute by attribute: name, zero byte, type, zero byte, 4-byte size, value.
// An attribute "compression" of type "compression" at 8 has its zero bytes at 19 and 31, its value
// at 36 and, being 1 byte long, the next attribute at 37.
qsizetype exrAttributeAt(const QByteArray &file, const QByteArray &name)
{
    for (qsizetype at = 8; at < file.size();) {
        const qsizetype nameEnd = file.indexOf('\0', at);
        // Catches both a missing zero byte (-1) and an empty name, which is how the header's end
        // is marked.
        if (nameEnd <= at)
            return -1;
        const qsizetype typeEnd = file.indexOf('\0', nameEnd + 1);
        // The 5 is the type's zero byte plus the four bytes of the size; without them the size
        // cannot be read.
        if (typeEnd < 0 || typeEnd + 5 > file.size())
            return -1;
        if (file.mid(at, nameEnd - at) == name)
            return typeEnd + 5;
        at = typeEnd + 5 + qFromLittleEndian<qint32>(file.constData() + typeEnd + 1);
    }
    return -1;
}

} // namespace frame_corpus
