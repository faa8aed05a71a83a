// SPDX-License-Identifier: MIT
#include "engine/frame_bytes.h"
#include "engine/frame_check.h"
#include "frame_corpus.h"

#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>
#include <QTest>
#include <QtConcurrent/QtConcurrent>
#include <QtEndian>
#include <algorithm>
#include <cstring>
#include <fcntl.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <unistd.h>

using engine::FrameFault;

// Lets a column of test data hold the enum, as addColumn and QFETCH need. The macro has to stand
// at global scope, before the first use of the type in a QVariant.
Q_DECLARE_METATYPE(engine::FrameFault)

namespace {

// How a bad copy of a sound frame is made.
enum class Damage {
    // Cut to arg bytes; a negative arg counts from the end.
    Cut,
    // Bytes written over the copy at arg (negative: from the end).
    Poke,
    // Cut to the end of the offset table of a one-part OpenEXR file of arg chunks.
    CutAtExrTable,
    // The offset table's first entry (a one-part OpenEXR file of arg chunks) set to bytes.
    PokeExrTable,
    // The bytes of another file under this name.
    Replace,
    // Modified long ago.
    Age,
    // Written by OpenEXR's writer that stopped after arg of its 64 scan lines.
    HalfWritten,
    // Zeros from arg thousandths of the file to its end: a failed copy, a preallocated file.
    ZeroFrom,
    // bytes is an attribute's name, a NUL and what is written at arg bytes into its value
    // (negative: into its size).
    PokeAttribute,
    // The last two entries of the offset table (a one-part OpenEXR file of arg chunks)
    // swapped.
    SwapExrEntries,
    // The last entry of the offset table (arg chunks) 4 bytes farther on.
    ShiftExrEntry,
    // bytes written over the packed size in the leader of the last chunk (arg chunks, scan
    // lines).
    PokeLastLeader,
    // 1000 bytes cut out at arg.
    CutOut,
};

// A failure ends the whole run through qFatal: without the source bytes, the rows that follow
// would judge something other than what they name.
QByteArray readAll(const QString &path)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        qFatal("cannot read %s", qPrintable(path));
    return file.readAll();
}

// Truncate drops what an earlier row left under the same name. The bytes reach the file at the
// latest when the QFile closes on return, so a caller may open the path right after.
void writeAll(const QString &path, const QByteArray &bytes)
{
    QFile file(path);
    if (!file.open(QIODevice::WriteOnly | QIODevice::Truncate) || file.write(bytes) != bytes.size())
        qFatal("cannot write %s", qPrintable(path));
}

qint64 nowNs()
{
    // Milliseconds made into nanoseconds, the unit of newerThanNs, so the value is exact to a
    // millisecond only. The callers take an hour off it, which makes that irrelevant.
    return QDateTime::currentMSecsSinceEpoch() * 1000000;
}

// The detail of a verdict, UTF-8 in the engine, as the tests compare it.
QString detailOf(const engine::FrameVerdict &verdict)
{
    return QString::fromStdString(verdict.detail);
}

// Only the text after the last dot counts, so a copy named "half_scan_zip.exr" is judged as the
// same format as its source.
engine::FrameFormat formatOf(const QString &name)
{
    return engine::formatOfExtension(QFileInfo(name).suffix().toStdString());
}

// An OpenEXR attribute as the file holds it: name, type, size and value.
QByteArray exrAttribute(const QByteArray &name, const QByteArray &type, const QByteArray &value)
{
    // Name and type each end with a NUL. The size that follows counts the value alone: a string
    // "abc" named note takes 5 + 7 + 4 + 3 = 19 bytes.
    QByteArray bytes = name + '\0' + type + '\0';
    const qint32 size = qToLittleEndian(qint32(value.size()));
    bytes.append(reinterpret_cast<const char *>(&size), 4);
    return bytes + value;
}

// OpenEXR stores its numbers in little-endian order, so each value is converted before its bytes
// are taken, whatever the order of the machine.
QByteArray le32Of(std::initializer_list<qint32> values)
{
    QByteArray bytes;
    for (const qint32 v : values) {
        const qint32 le = qToLittleEndian(v);
        bytes.append(reinterpret_cast<const char *>(&le), 4);
    }
    return bytes;
}

QByteArray floatsOf(std::initializer_list<float> values)
{
    QByteArray bytes;
    for (const float v : values) {
        quint32 bits = 0;
        // The bits are copied, not converted: 1.0f becomes 0x3f800000, which le32Of then writes in
        // the file's byte order.
        std::memcpy(&bits, &v, 4);
        bytes += le32Of({qint32(bits)});
    }
    return bytes;
}

// A channel list of the given names and pixel types, each sampled 1,1 unless said.
QByteArray exrChannels(const QList<std::pair<QByteArray, int>> &channels, int xSampling = 1)
{
    // Each channel is its name, a NUL and four 32-bit numbers: the pixel type, a zero, and the
    // sampling in x and in y. A channel with a one-letter name takes 18 bytes.
    QByteArray value;
    for (const auto &[name, type] : channels)
        value += name + '\0' + le32Of({type, 0, xSampling, 1});
    // The list ends with an empty name, a single NUL, so a list of no channels is still one byte
    // long.
    return exrAttribute("channels", "chlist", value + '\0');
}

QByteArray exrWindow(const QByteArray &name, qint32 x0, qint32 y0, qint32 x1, qint32 y1)
{
    // Both corners belong to the window: a width of 64 from 0 ends at 63, which is why
    // requiredAttributes takes 1 off.
    return exrAttribute(name, "box2i", le32Of({x0, y0, x1, y1}));
}

// The attributes that every header must have, of a picture of width by height, compressed.
QList<QByteArray> requiredAttributes(int width = 64, int height = 64, char compression = 3)
{
    // Callers replace or drop entries by index, so the order matters: 0 channels, 1 compression, 2
    // and 3 the windows, 4 line order, 5 aspect ratio, 6 and 7 the screen window.
    return {exrChannels({{"B", 1}, {"G", 1}, {"R", 1}}),
            exrAttribute("compression", "compression", QByteArray(1, compression)),
            exrWindow("dataWindow", 0, 0, width - 1, height - 1),
            exrWindow("displayWindow", 0, 0, width - 1, height - 1),
            exrAttribute("lineOrder", "lineOrder", QByteArray(1, '\0')),
            exrAttribute("pixelAspectRatio", "float", floatsOf({1.0f})),
            exrAttribute("screenWindowCenter", "v2f", floatsOf({0.0f, 0.0f})),
            exrAttribute("screenWindowWidth", "float", floatsOf({1.0f}))};
}

// A file of the header of those attributes (version flags beside 2), and 4 KiB of zeros
// after it where its table would be.
QByteArray exrFile(const QList<QByteArray> &attributes, qint32 flags = 0)
{
    // The magic number, then the version in the low byte with the flags above it: tiles give 2 |
    // 0x200 = 0x202.
    QByteArray bytes = le32Of({20000630, 2 | flags});
    for (const QByteArray &a : attributes)
        bytes += a;
    // The first of the 4097 zeros is the empty name that ends the header; the other 4096 stand
    // after it.
    return bytes + QByteArray(4097, '\0');
}

QByteArray tileDescription(int width, int height, int mode)
{
    // The mode byte holds two values: the level mode in its low four bits and the rounding in its
    // high four, so 0x12 is level mode 2, rounded up.
    return exrAttribute("tiles", "tiledesc", le32Of({width, height}) + QByteArray(1, char(mode)));
}

// What each reader makes of the file's header.
struct ReadersSay
{
    std::string either;
    // The text is "declined" when the quick reader leaves the header to OpenEXRCore; the tests
    // compare with that word.
    std::string quick;
    std::string core;
};

ReadersSay headerTexts(const QString &path)
{
    const int fd = ::open(QFile::encodeName(path).constData(), O_RDONLY | O_CLOEXEC);
    if (fd < 0)
        qFatal("cannot open %s", qPrintable(path));
    // The size is handed to FrameBytes, so the readers work on the length that the file has now,
    // changed bytes included.
    struct stat st;
    ::fstat(fd, &st);
    using engine::frame_check::ExrHeaderReader;
    ReadersSay say;
    const auto text = [&](ExrHeaderReader reader) {
        // Each reader gets a FrameBytes of its own over the one descriptor, so the three texts
        // come from separate readings of the same file.
        engine::frame_check::FrameBytes bytes(fd, st.st_size);
        return engine::frame_check::exrHeaderText(bytes, reader);
    };
    say.either = text(ExrHeaderReader::Either);
    say.quick = text(ExrHeaderReader::Quick);
    say.core = text(ExrHeaderReader::Core);
    ::close(fd);
    return say;
}

} // namespace

Q_DECLARE_METATYPE(Damage)

class FrameCheckTest : public QObject
{
    Q_OBJECT

  private slots:
    void initTestCase();
    void soundFrames_data();
    void soundFrames();
    void badFrames_data();
    void badFrames();
    void givenStatIsTrusted();
    void fullCheck_data();
    void fullCheck();
    void hugeTablesUnderMemoryLimit_data();
    void hugeTablesUnderMemoryLimit();
    void noFrameEndsTheRun();
    void unreadableFrames_data();
    void unreadableFrames();
    void judgedFromManyThreads();
    void formatOfExtension_data();
    void formatOfExtension();
    void smallFrames_data();
    void smallFrames();
    void exrHeaderReaders_data();
    void exrHeaderReaders();
    void exrHeaderReadersOnTheCorpus();
    void sizeLearnedFromTheReads();

  private:
    // The name is relative to m_folderFd, and its suffix chooses the format. The method writes no
    // member, which judgedFromManyThreads needs.
    engine::FrameVerdict judge(const QString &name, const engine::FrameCheckOptions &options = {});
    // Judged without its size, as --check judges it, and with the size asked: the same verdict,
    // traits and size.
    void sameWithoutSize(const QString &name);
    QString path(const QString &name) const { return m_dir.filePath(name); }

    // One folder for the whole run, unlike a folder for each row: files stay until the object
    // goes, so tests use names of their own or remove what they wrote.
    QTemporaryDir m_dir;
    // Names relative to m_dir, filled once by initTestCase and only read after that.
    QStringList m_sound;
    // Opened once by initTestCase and shared by all the tests, those that judge from many threads
    // included.
    int m_folderFd = -1;
};

engine::FrameVerdict FrameCheckTest::judge(const QString &name,
                                           const engine::FrameCheckOptions &options)
{
    return engine::checkFrame(m_folderFd, QFile::encodeName(name).constData(), formatOf(name),
                              options);
}

void FrameCheckTest::sameWithoutSize(const QString &name)
{
    const QByteArray encoded = QFile::encodeName(name);
    // The same open descriptor serves all four checks below, so they judge the same file even if
    // the name were to change hands between them.
    const int fd = ::openat(m_folderFd, encoded.constData(), O_RDONLY | O_CLOEXEC);
    QVERIFY(fd >= 0);
    struct stat st;
    QCOMPARE(::fstat(fd, &st), 0);
    // The quick and the full check take different reads to their verdicts, so the size must come
    // out right from both.
    for (const bool full : {false, true}) {
        engine::FrameCheckOptions options;
        options.full = full;
        engine::FrameTraits asked;
        const engine::FrameVerdict sized =
            engine::checkOpenFrame(fd, formatOf(name), {st.st_size, 0}, options, &asked);
        engine::FrameTraits learned;
        // No file has this size, so a call that leaves it untouched fails the comparison below,
        // for an empty file too.
        std::int64_t size = -2;
        const engine::FrameVerdict unsized =
            engine::checkOpenFrameOfUnknownSize(fd, formatOf(name), options, &learned, size);
        QCOMPARE(unsized.fault, sized.fault);
        QCOMPARE(unsized.detail, sized.detail);
        QCOMPARE(unsized.systemError, sized.systemError);
        // Compared on bad frames as well: a verdict reached early must still give the size of the
        // whole file.
        QCOMPARE(size, std::int64_t(st.st_size));
        QCOMPARE(learned.resolution, asked.resolution);
        QCOMPARE(learned.display, asked.display);
        QCOMPARE(learned.channels, asked.channels);
        QCOMPARE(learned.pixelType, asked.pixelType);
        QCOMPARE(learned.compression, asked.compression);
        QCOMPARE(learned.fingerprint, asked.fingerprint);
    }
    ::close(fd);
}

void FrameCheckTest::initTestCase()
{
    QVERIFY(m_dir.isValid());
    // Must run before the rows are made, since several _data slots loop over m_sound. Qt Test
    // calls initTestCase ahead of them all.
    m_sound = frame_corpus::writeSoundFrames(m_dir.path());
    m_folderFd = ::open(QFile::encodeName(m_dir.path()).constData(), O_RDONLY | O_DIRECTORY);
    QVERIFY(m_folderFd >= 0);
}

void FrameCheckTest::soundFrames_data()
{
    QTest::addColumn<QString>("name");
    for (const QString &name : std::as_const(m_sound))
        QTest::newRow(qPrintable(name)) << name;
}

// No sound frame is flagged, whether the caller gives its stat or not.
void FrameCheckTest::soundFrames()
{
    QFETCH(QString, name);
    engine::FrameCheckOptions options;
    // The corpus was written by this run, so an hour back leaves its frames fresh on a slow
    // machine as well.
    options.newerThanNs = nowNs() - qint64(3600) * 1000000000;
    const engine::FrameVerdict verdict = judge(name, options);
    QVERIFY2(verdict.sound(), qPrintable(QLatin1StringView(engine::faultName(verdict.fault)) +
                                         QStringLiteral(": ") + detailOf(verdict)));
    QVERIFY(detailOf(verdict).isEmpty());
    struct stat st;
    QCOMPARE(::stat(QFile::encodeName(path(name)).constData(), &st), 0);
    // The file's time is cut to whole seconds, which makes it look up to a second older. The hour
    // of slack takes that in.
    const engine::FrameStat given{st.st_size, qint64(st.st_mtim.tv_sec) * 1000000000};
    QVERIFY(engine::checkFrame(m_folderFd, QFile::encodeName(name).constData(), formatOf(name),
                               options, given)
                .sound());
    sameWithoutSize(name);
}

void FrameCheckTest::badFrames_data()
{
    QTest::addColumn<QString>("source");
    QTest::addColumn<QString>("name");
    QTest::addColumn<Damage>("damage");
    QTest::addColumn<qint64>("arg");
    QTest::addColumn<QByteArray>("bytes");
    QTest::addColumn<FrameFault>("fault");
    QTest::addColumn<QString>("detail");

    const auto row = [](const QString &source, const QString &what, Damage damage, qint64 arg,
                        const QByteArray &bytes, FrameFault fault, const QString &detail) {
        // The source comes last so that the copy keeps its suffix, and with it its format. The
        // name is also the row's tag, so one kind of damage needs its own word for each source.
        const QString name = what + QLatin1Char('_') + source;
        QTest::newRow(qPrintable(name))
            << source << name << damage << arg << bytes << fault << detail;
    };
    // Every sound frame of a read format, cut at several places: in the magic number, in the
    // header, in the middle, by its last byte.
    for (const QString &source : std::as_const(m_sound)) {
        if (formatOf(source) == engine::FrameFormat::Other)
            continue;
        // Of these cuts, 3 falls inside a four-byte magic number, 40 in the header, and -1 takes
        // the last byte away. The detail differs by format, so the rows leave it empty, which
        // badFrames takes as any text but none.
        for (const qint64 cut : {qint64(3), qint64(40), qint64(-1)})
            row(source, QStringLiteral("cut%1").arg(cut), Damage::Cut, cut, {},
                FrameFault::Truncated, QString());
        row(source, QStringLiteral("half"), Damage::Cut, QFileInfo(path(source)).size() / 2, {},
            FrameFault::Truncated, QString());
        row(source, QStringLiteral("empty"), Damage::Cut, 0, {}, FrameFault::Empty,
            QStringLiteral("0 bytes"));
        // Only the year is compared. The time set is 2 January, so printing it in a time zone
        // hours behind UTC does not move it into 2019.
        row(source, QStringLiteral("old"), Damage::Age, 0, {}, FrameFault::Stale,
            QStringLiteral("modified 2020-"));
    }
    row(QStringLiteral("other.bin"), QStringLiteral("empty"), Damage::Cut, 0, {}, FrameFault::Empty,
        QString());
    row(QStringLiteral("other.bin"), QStringLiteral("old"), Damage::Age, 0, {}, FrameFault::Stale,
        QString());

    // OpenEXR: the chunks missing or misplaced, and a header that OpenEXR refuses.
    const QString zip = QStringLiteral("scan_zip.exr");
    // The cut leaves the header and the four entries, 32 bytes, so chunk 0 is looked for past the
    // end of the file.
    row(zip, QStringLiteral("chunkless"), Damage::CutAtExrTable, 4, {}, FrameFault::Truncated,
        QStringLiteral("chunk 0 is at byte"));
    // The entry becomes 16 in little-endian order, a place that the header itself takes up.
    row(zip, QStringLiteral("inside"), Damage::PokeExrTable, 4, QByteArray("\x10\0\0\0\0\0\0\0", 8),
        FrameFault::Corrupt, QStringLiteral("inside the header"));
    // This file has 16 lines to a chunk: after 48 of 64 lines three chunks are written and the one
    // missing is chunk 3. After 0 lines, in the next row, all four are missing.
    row(zip, QStringLiteral("crashed"), Damage::HalfWritten, 48, {}, FrameFault::Truncated,
        QStringLiteral("1 of 4 chunks not written, the first is chunk 3"));
    row(zip, QStringLiteral("begun"), Damage::HalfWritten, 0, {}, FrameFault::Truncated,
        QStringLiteral("4 of 4 chunks not written, the first is chunk 0"));
    // The byte set is the seventh of eight, which makes the entry 2^48, far beyond the end of this
    // file yet not negative.
    row(zip, QStringLiteral("far"), Damage::PokeExrTable, 4, QByteArray("\0\0\0\0\0\0\x01\0", 8),
        FrameFault::Corrupt, QStringLiteral("past where any chunk can lie"));
    row(zip, QStringLiteral("lastcut"), Damage::Cut, -100, {}, FrameFault::Truncated,
        QStringLiteral("chunk 3 ends at byte"));
    // Byte 4 follows the magic number and holds the version, so 3 takes the place of 2 while the
    // flags after it stay.
    row(zip, QStringLiteral("version"), Damage::Poke, 4, QByteArray("\x03", 1), FrameFault::Corrupt,
        QStringLiteral("version 3"));
    // The header's first attribute starts at byte 8. The name takes 8 bytes and its NUL one; the
    // second NUL stands where the type would begin, so the type is empty.
    row(QStringLiteral("scan_none.exr"), QStringLiteral("typeless"), Damage::Poke, 8,
        QByteArray("channels\0\0", 10), FrameFault::Corrupt, QStringLiteral("without a type"));
    row(QStringLiteral("two_parts.exr"), QStringLiteral("lastcut"), Damage::Cut, -10, {},
        FrameFault::Truncated, QStringLiteral("of part 1"));
    row(QStringLiteral("deep.exr"), QStringLiteral("lastcut"), Damage::Cut, -10, {},
        FrameFault::Truncated, QStringLiteral("chunk 63 ends at byte"));
    row(QStringLiteral("qt.png"), QStringLiteral("named"), Damage::Replace, 0, {},
        FrameFault::Corrupt, QStringLiteral("not an OpenEXR file"));
    // OpenEXR: a file whose size is right but whose end is zeros, at several places; where the
    // zeros stand in the pixels of a last chunk stored as it is, they may be pixels: those of
    // the uncompressed frames, and the depth of the two parts, which does not compress.
    const QStringList unpacked{QStringLiteral("scan_none.exr"), QStringLiteral("tiled_none.exr"),
                               QStringLiteral("scan_note4k.exr"), QStringLiteral("two_parts.exr")};
    for (const QString &source : std::as_const(m_sound)) {
        if (formatOf(source) != engine::FrameFormat::Exr)
            continue;
        // In thousandths of the file. The two later places fall in or near the last chunk, where
        // zeros in stored pixels cannot be told from a black picture; the four files listed above
        // skip them.
        for (const qint64 permille : {500, 900, 990}) {
            if (permille > 500 && unpacked.contains(source))
                continue;
            row(source, QStringLiteral("zeros%1").arg(permille), Damage::ZeroFrom, permille, {},
                FrameFault::Truncated, QStringLiteral("zeros from byte"));
        }
    }
    // Joins the name and the new bytes with a NUL, where badFrames splits them again. Zeros among
    // the new bytes do no harm, since the split is at the first NUL.
    const auto attribute = [](const char *name, const QByteArray &value) {
        return QByteArray(name) + '\0' + value;
    };
    // OpenEXR: header values out of the format's range.
    row(zip, QStringLiteral("compression"), Damage::PokeAttribute, 0,
        attribute("compression", "\x0a"), FrameFault::Corrupt, QStringLiteral("compression"));
    // The line order is one byte with the values 0 to 2, so 3 is the first outside the range.
    row(zip, QStringLiteral("lineorder"), Damage::PokeAttribute, 0, attribute("lineOrder", "\x03"),
        FrameFault::Corrupt, QStringLiteral("lineOrder"));
    // The pixel type follows the first channel's name: one letter and its NUL put it 2 bytes into
    // the value.
    row(zip, QStringLiteral("pixeltype"), Damage::PokeAttribute, 2,
        attribute("channels", QByteArray("\x07\0\0\0", 4)), FrameFault::Corrupt,
        QStringLiteral("pixel type"));
    // The tile's width and height take 8 bytes, and the mode byte comes after them.
    row(QStringLiteral("tiled_zip.exr"), QStringLiteral("levelmode"), Damage::PokeAttribute, 8,
        attribute("tiles", "\x07"), FrameFault::Corrupt, QStringLiteral("mode"));
    row(QStringLiteral("two_parts.exr"), QStringLiteral("chunkcount"), Damage::PokeAttribute, 0,
        attribute("chunkCount", QByteArray("\x09\0\0\0", 4)), FrameFault::Corrupt, QString());
    // The window's fourth number, 12 bytes in, is its last line. 0x1fffffff gives 2^29 lines and
    // so a table that the small file cannot hold.
    row(zip, QStringLiteral("tall"), Damage::PokeAttribute, 12,
        attribute("dataWindow", QByteArray("\xff\xff\xff\x1f", 4)), FrameFault::Corrupt,
        QStringLiteral("larger than the file"));
    // A header that claims more than 16 MB is corrupt, not cut.
    row(QStringLiteral("scan_note4k.exr"), QStringLiteral("hugeheader"), Damage::PokeAttribute, -4,
        attribute("renderNote", QByteArray("\0\0\x40\x01", 4)), FrameFault::Corrupt,
        QStringLiteral("header larger than 16777216 bytes"));
    // OpenEXR: the table's entries moved, the last chunk's leader changed.
    row(zip, QStringLiteral("swapped"), Damage::SwapExrEntries, 4, {}, FrameFault::Corrupt,
        QStringLiteral("chunk 2 at byte"));
    row(zip, QStringLiteral("swapped2"), Damage::SwapExrEntries, 4, {}, FrameFault::Corrupt,
        QStringLiteral("names line 48, its place is line 32"));
    // The sixteen tiles lie four by four. Entries 14 and 15 are swapped, so the place of tile 2,3
    // leads to tile 3,3.
    row(QStringLiteral("tiled_zip.exr"), QStringLiteral("swapped"), Damage::SwapExrEntries, 16, {},
        FrameFault::Corrupt,
        QStringLiteral("names tile 3,3 of level 0,0, its place is tile 2,3 of level 0,0"));
    // An entry 4 bytes too far on makes the packed size be read as the line and the first packed
    // bytes as the size.
    row(zip, QStringLiteral("shifted"), Damage::ShiftExrEntry, 4, {}, FrameFault::Corrupt,
        QStringLiteral("chunk 3 at byte"));
    row(zip, QStringLiteral("packed0"), Damage::PokeLastLeader, 4, QByteArray(4, '\0'),
        FrameFault::Corrupt, QStringLiteral("has the size 0"));
    // The size becomes 0x0fffffff, 268435455 bytes, more than one chunk of this picture can hold.
    row(zip, QStringLiteral("packedhuge"), Damage::PokeLastLeader, 4,
        QByteArray("\xff\xff\xff\x0f", 4), FrameFault::Corrupt, QStringLiteral("a chunk holds"));
    // PNG, JPEG, TIFF, DPX.
    row(QStringLiteral("qt.png"), QStringLiteral("ihdr"), Damage::Poke, 12, QByteArray("IDAT"),
        FrameFault::Corrupt, QStringLiteral("no IHDR chunk first"));
    // A PNG ends with the IEND chunk of 12 bytes: a length of 0, the type and the checksum. The
    // type is therefore 8 bytes from the end.
    row(QStringLiteral("qt.png"), QStringLiteral("noend"), Damage::Poke, -8, QByteArray("IENX"),
        FrameFault::Truncated, QStringLiteral("without its IEND chunk"));
    // The signature takes 8 bytes and the chunk's length and type 8 more. Width and height fill
    // bytes 16 to 23, then come the depth at 24, the colour type at 25 and the interlace method at
    // 28.
    row(QStringLiteral("qt.png"), QStringLiteral("depth"), Damage::Poke, 24, QByteArray("\x05"),
        FrameFault::Corrupt, QStringLiteral("a bit depth of 5 for the colour type"));
    row(QStringLiteral("qt.png"), QStringLiteral("interlace"), Damage::Poke, 28, QByteArray("\x02"),
        FrameFault::Corrupt, QStringLiteral("interlace method 2"));
    row(QStringLiteral("qt.png"), QStringLiteral("colour"), Damage::Poke, 25, QByteArray("\x05"),
        FrameFault::Corrupt, QStringLiteral("colour type 5"));
    // A chain cut past the first read: the chunk that held the cut ends past the file.
    row(QStringLiteral("qt.png"), QStringLiteral("cutout"), Damage::CutOut, 5000, {},
        FrameFault::Truncated, QStringLiteral("the IDAT chunk at byte"));
    // The first segment ends at byte 20: 2 bytes of SOI, 2 of marker and 16 counted by its length.
    // The next marker starts there, and its code is at byte 21.
    row(QStringLiteral("qt.jpg"), QStringLiteral("restart"), Damage::Poke, 20,
        QByteArray("\xff\xd0"), FrameFault::Corrupt,
        QStringLiteral("the marker d0 before the image at byte 20"));
    row(QStringLiteral("qt.jpg"), QStringLiteral("reserved"), Damage::Poke, 21, QByteArray("\xc8"),
        FrameFault::Corrupt, QStringLiteral("the marker c8 before the image"));
    // Bytes 776 to 779 hold the number of lines, here made 32 in little-endian order. The file
    // keeps its length, so it is the header that asks for more than there is.
    row(QStringLiteral("hand_le.dpx"), QStringLiteral("taller"), Damage::Poke, 776,
        QByteArray("\x20\0\0\0", 4), FrameFault::Truncated,
        QStringLiteral("the image its header describes (16×32, 10 bits) ends at byte 4096"));
    // The same in big-endian order for the pixels in a line, at byte 772: 0x00000100 is 256.
    row(QStringLiteral("hand_be.dpx"), QStringLiteral("wider"), Damage::Poke, 772,
        QByteArray("\0\0\x01\0", 4), FrameFault::Truncated,
        QStringLiteral("the image its header describes"));
    // The two last bytes are the EOI marker. Zeros keep the length, so only the missing marker
    // gives the cut away.
    row(QStringLiteral("qt.jpg"), QStringLiteral("noeoi"), Damage::Poke, -2, QByteArray("\0\0", 2),
        FrameFault::Truncated, QStringLiteral("without its EOI marker"));
    row(QStringLiteral("qt.jpg"), QStringLiteral("marker"), Damage::Poke, 20, QByteArray("\x12", 1),
        FrameFault::Corrupt, QStringLiteral("no marker at byte 20"));
    row(QStringLiteral("qt.jpg"), QStringLiteral("named"), Damage::Replace, 0, {},
        FrameFault::Corrupt, QStringLiteral("not a TIFF file"));
    // The last tile's data end the file, so one byte less already cuts into tile 3.
    row(QStringLiteral("hand_be_big_tiles.tif"), QStringLiteral("lastcut"), Damage::Cut, -1, {},
        FrameFault::Truncated, QStringLiteral("tile 3 ends at byte"));
    row(QStringLiteral("hand_le_strips.tif"), QStringLiteral("lastcut"), Damage::Cut, -1, {},
        FrameFault::Truncated, QStringLiteral("strip 3 ends at byte"));
    // Bytes 4 to 7 give the first directory's place. 2 is less than 8, the length of the header.
    row(QStringLiteral("hand_be_strips.tif"), QStringLiteral("first"), Damage::Poke, 4,
        QByteArray("\0\0\0\x02", 4), FrameFault::Corrupt, QStringLiteral("inside the header"));
    // TIFF: the chain of directories followed: one that names the first again is a loop.
    row(QStringLiteral("hand_le_strips.tif"), QStringLiteral("loop"), Damage::Poke, 118,
        QByteArray("\x08\0\0\0", 4), FrameFault::Corrupt,
        QStringLiteral("the directories loop back to byte 8"));
    // The first directory starts at byte 8 with a count of 2 bytes and nine entries of 12, so the
    // place of the next directory is at 8 + 2 + 108 = 118.
    row(QStringLiteral("hand_le_strips.tif"), QStringLiteral("nextinside"), Damage::Poke, 118,
        QByteArray("\x04\0\0\0", 4), FrameFault::Corrupt,
        QStringLiteral("the next directory at byte 4, inside the header"));
    row(QStringLiteral("hand_le_strips.tif"), QStringLiteral("nextempty"), Damage::Poke, 118,
        QByteArray("\x90\0\0\0", 4), FrameFault::Corrupt, QStringLiteral("a directory of"));
    row(QStringLiteral("hand_le.dpx"), QStringLiteral("named"), Damage::Replace, 0, {},
        FrameFault::Corrupt, QStringLiteral("not a TIFF file"));
    // The header's file size, at byte 16, becomes 256, which ends the file before its own image
    // data.
    row(QStringLiteral("hand_be.dpx"), QStringLiteral("sized"), Damage::Poke, 16,
        QByteArray("\0\0\x01\0", 4), FrameFault::Corrupt, QStringLiteral("before its image data"));
    row(QStringLiteral("hand_le.dpx"), QStringLiteral("half"), Damage::Cut, 1500, {},
        FrameFault::Truncated, QStringLiteral("the header gives 3072 bytes"));
    row(QStringLiteral("qt.tif"), QStringLiteral("named"), Damage::Replace, 0, {},
        FrameFault::Corrupt, QStringLiteral("not a DPX file"));
}

// Every bad copy is found, with its reason.
void FrameCheckTest::badFrames()
{
    QFETCH(QString, source);
    QFETCH(QString, name);
    QFETCH(Damage, damage);
    QFETCH(qint64, arg);
    QFETCH(QByteArray, bytes);
    QFETCH(FrameFault, fault);
    QFETCH(QString, detail);

    QByteArray file = readAll(path(source));
    // A negative arg counts from the end: -8 in a file of 5000 bytes is 4992. Only Cut, Poke and
    // CutOut use this; the other kinds give arg a meaning of their own.
    const qint64 at = arg < 0 ? file.size() + arg : arg;
    engine::FrameCheckOptions options;
    options.newerThanNs = nowNs() - qint64(3600) * 1000000000;
    switch (damage) {
    case Damage::Cut:
        file.truncate(at);
        break;
    case Damage::Poke:
        // As many bytes go out as come in, so the length stays the same and what is found is the
        // changed value, not a shorter file.
        file.replace(at, bytes.size(), bytes);
        break;
    case Damage::CutAtExrTable:
    case Damage::PokeExrTable: {
        const qsizetype table = frame_corpus::exrTableAt(file, int(arg));
        // A table not found would turn the steps below into damage at a wrong place, so the row
        // ends here.
        QVERIFY(table > 0);
        if (damage == Damage::CutAtExrTable)
            file.truncate(table + 8 * arg);
        else
            file.replace(table, bytes.size(), bytes);
        break;
    }
    case Damage::CutOut:
        // Everything after the gap moves 1000 bytes forward, so the lengths stored before it point
        // past their data.
        file.remove(at, 1000);
        break;
    case Damage::ZeroFrom:
        // The length is kept and only the end is overwritten: in a file of 3000 bytes, 900
        // thousandths zero the bytes from 2700 on.
        file.replace(file.size() * arg / 1000, file.size() - file.size() * arg / 1000,
                     QByteArray(file.size() - file.size() * arg / 1000, '\0'));
        break;
    case Damage::PokeAttribute: {
        // The first NUL parts the attribute's name from the bytes to write; what follows may hold
        // NULs itself.
        const qsizetype nul = bytes.indexOf('\0');
        const qsizetype value = frame_corpus::exrAttributeAt(file, bytes.left(nul));
        QVERIFY(value > 0);
        // The size field is the 4 bytes just before the value, so an arg of -4 rewrites it. The
        // row "hugeheader" sets it to 0x01400000 in this way, 20971520 bytes, above the limit of
        // 16777216.
        file.replace(value + arg, bytes.size() - nul - 1, bytes.mid(nul + 1));
        break;
    }
    case Damage::SwapExrEntries:
    case Damage::ShiftExrEntry:
    case Damage::PokeLastLeader: {
        const qsizetype table = frame_corpus::exrTableAt(file, int(arg));
        QVERIFY(table > 0);
        // Entries have 8 bytes each, so the last of arg entries begins 8 * (arg - 1) into the
        // table.
        char *last = file.data() + table + 8 * (arg - 1);
        // Copied out before any change: replace() below may move the array's memory, after which
        // the pointer must not be used.
        const auto lastAt = qFromLittleEndian<quint64>(last);
        if (damage == Damage::SwapExrEntries) {
            std::swap_ranges(last - 8, last, last);
        } else if (damage == Damage::ShiftExrEntry) {
            // Only the entry moves, the chunk stays where it is.
            qToLittleEndian<quint64>(lastAt + 4, last);
        } else {
            // A chunk of scan lines starts with its line number in 4 bytes, and the packed size
            // follows, hence the 4 added.
            file.replace(qsizetype(lastAt) + 4, bytes.size(), bytes);
        }
        break;
    }
    case Damage::Replace:
    case Damage::Age:
    case Damage::HalfWritten:
        // The bytes as they are: renamed, aged or written anew below.
        break;
    }
    QString copy = name;
    if (damage == Damage::Replace) {
        // The format is read from the expected detail, as its third word: "not an OpenEXR file"
        // gives "openexr", and "not a TIFF file" gives "tiff", which is a suffix already.
        const QString format = detail.section(QLatin1Char(' '), 2, 2).toLower();
        const QString suffix = format == QStringLiteral("openexr") ? QStringLiteral("exr") : format;
        // The suffix added last is the one that counts, so "named_qt.png.exr" is judged as OpenEXR
        // with PNG's bytes in it.
        copy = name + QLatin1Char('.') + suffix;
    }
    if (damage == Damage::HalfWritten)
        frame_corpus::writeHalfWrittenExr(path(copy), int(arg));
    else
        writeAll(path(copy), file);
    if (damage == Damage::Age) {
        QFile aged(path(copy));
        // setFileTime needs an open file. ReadWrite leaves the bytes as they are, where WriteOnly
        // alone would empty the file.
        QVERIFY(aged.open(QIODevice::ReadWrite));
        QVERIFY(aged.setFileTime(QDateTime(QDate(2020, 1, 2), QTime(3, 4), Qt::UTC),
                                 QFileDevice::FileModificationTime));
    }
    // Called without an age limit, so aged copies are compared by their contents here and found
    // stale only by the judge below.
    sameWithoutSize(copy);
    const engine::FrameVerdict verdict = judge(copy, options);
    QCOMPARE(verdict.fault, fault);
    QVERIFY2(detailOf(verdict).contains(detail), qPrintable(detailOf(verdict)));
    // An empty expected text is contained in any detail, so rows without one rest on this check: a
    // bad frame must come with a reason.
    QVERIFY(!detailOf(verdict).isEmpty());
    if (damage == Damage::ZeroFrom) {
        // The detail names where the zeros begin, the zeros that were there before included.
        qsizetype from = file.size() * arg / 1000;
        // Zeros that ended the sound data just before the damage join the run, so the start is
        // moved back to follow the last byte that is not zero.
        while (from > 0 && file[from - 1] == '\0')
            --from;
        QVERIFY2(detailOf(verdict).contains(QStringLiteral("zeros from byte %1").arg(from)),
                 qPrintable(detailOf(verdict)));
    }
}

void FrameCheckTest::hugeTablesUnderMemoryLimit_data()
{
    QTest::addColumn<QString>("source");
    QTest::addColumn<int>("lines");
    QTest::addColumn<qint64>("size");
    QTest::addColumn<FrameFault>("fault");
    QTest::addColumn<QString>("detail");
    // At one line to a chunk this gives 2^29 entries of 8 bytes, which are the 4294967296 bytes of
    // the first row's detail.
    constexpr int kHuge = 1 << 29;
    // A data window of 2^29 lines: a table of 2^29 entries in a file of a few KB, or in a sparse
    // file large enough to hold it, whose entries are all zeros.
    QTest::newRow("table larger than its file")
        << QStringLiteral("scan_none.exr") << kHuge << qint64(0) << FrameFault::Corrupt
        << QStringLiteral("an offset table of 536870912 chunks, 4294967296 bytes, larger than "
                          "the file");
    // Nine bytes for each line: eight hold the table, 4 GiB, and the ninth leaves room after it.
    // The file is sparse, so it takes hardly any space on the disk.
    QTest::newRow("sparse, uncompressed")
        << QStringLiteral("scan_none.exr") << kHuge << (qint64(9) << 29) << FrameFault::Truncated
        << QStringLiteral("chunks not written, the first is chunk 0");
    // With 16 lines to a chunk there are 2^25 entries, 256 MiB, and a file of 2^29 bytes, 512 MiB,
    // has room for them.
    QTest::newRow("sparse, zip") << QStringLiteral("scan_zip.exr") << kHuge << (qint64(1) << 29)
                                 << FrameFault::Truncated
                                 << QStringLiteral("chunks not written, the first is chunk 0");
    QTest::newRow("sparse tiles") << QStringLiteral("tiled_zip.exr") << kHuge << (qint64(9) << 29)
                                  << FrameFault::Truncated
                                  << QStringLiteral("chunks not written, the first is chunk 0");
}

// A frame whose header claims a huge picture is judged at once within a little memory: the
// table is read in blocks and its first entry of zeros ends the reading.
void FrameCheckTest::hugeTablesUnderMemoryLimit()
{
    QFETCH(QString, source);
    QFETCH(int, lines);
    QFETCH(qint64, size);
    QFETCH(FrameFault, fault);
    QFETCH(QString, detail);
    QByteArray file = readAll(path(source));
    const qsizetype window = frame_corpus::exrAttributeAt(file, "dataWindow");
    QVERIFY(window > 0);
    // The tiled name is asked for first, because "tiled_zip.exr" contains "zip" as well. The
    // number is that of the source's own table, before the header is changed.
    const int chunks = source.contains(QStringLiteral("tiled")) ? 16
                       : source.contains(QStringLiteral("zip")) ? 4
                                                                : 64;
    const qsizetype table = frame_corpus::exrTableAt(file, chunks);
    QVERIFY(table > 0);
    // The header, and nothing written after it: the table's entries and the chunks are zeros.
    file.truncate(table);
    // The small table is put back as zeros, so the file still has bytes after its header when it
    // is not resized.
    file.append(QByteArray(8 * chunks, '\0'));
    // The last line is the window's fourth number. It is inclusive, so 2^29 lines starting at 0
    // end at 2^29 - 1.
    qToLittleEndian<qint32>(lines - 1, file.data() + window + 12);
    // The row's tag keeps the names apart, with blanks and commas made into underscores. The
    // source stands last so that the suffix remains.
    const QString name = QStringLiteral("huge_%1_%2")
                             .arg(QTest::currentDataTag())
                             .arg(source)
                             .replace(QLatin1Char(' '), QLatin1Char('_'))
                             .replace(QLatin1Char(','), QLatin1Char('_'));
    writeAll(path(name), file);
    if (size > 0)
        QVERIFY(QFile::resize(path(name), size));
    // The memory this process has, and 128 MB more: no frame may cost more than 64 MB.
    struct rlimit before;
    QCOMPARE(::getrlimit(RLIMIT_AS, &before), 0);
    bool limited = false;
#if !defined(__SANITIZE_ADDRESS__) && !defined(__SANITIZE_THREAD__)
    QFile statm(QStringLiteral("/proc/self/statm"));
    QVERIFY(statm.open(QIODevice::ReadOnly));
    // The first number of statm is the address space of the process in pages, the same measure
    // that RLIMIT_AS limits.
    const qint64 pages = statm.readAll().split(' ').value(0).toLongLong();
    struct rlimit limit = before;
    // Only the soft limit is lowered. The hard one stays, so the old value can be set again
    // without privileges.
    limit.rlim_cur = rlim_t(pages * ::sysconf(_SC_PAGESIZE) + (qint64(128) << 20));
    // An address space already held to less is left alone, since the new limit would raise it.
    limited = limit.rlim_cur < before.rlim_cur;
    if (limited)
        QCOMPARE(::setrlimit(RLIMIT_AS, &limit), 0);
#endif
    // Nothing but this call runs under the limit. It is lifted before the comparisons, which need
    // memory themselves to report a failure.
    const engine::FrameVerdict verdict = judge(name);
    if (limited)
        QCOMPARE(::setrlimit(RLIMIT_AS, &before), 0);
    QFile::remove(path(name));
    QCOMPARE(verdict.fault, fault);
    QVERIFY2(detailOf(verdict).contains(detail), qPrintable(detailOf(verdict)));
}

// A frame that needs more memory than there is is unreadable (ENOMEM); the judge goes on.
void FrameCheckTest::noFrameEndsTheRun()
{
#if defined(__SANITIZE_ADDRESS__) || defined(__SANITIZE_THREAD__)
    QSKIP("the sanitizers reserve more address space than any limit leaves");
#else
    // A header of 15 MB: a note of that size, the rest of the file zeros.
    QByteArray file = readAll(path(QStringLiteral("scan_note4k.exr")));
    const qsizetype note = frame_corpus::exrAttributeAt(file, "renderNote");
    QVERIFY(note > 0);
    // 15 MB is below the 16 MB that a header may have, so the frame is not refused for its size
    // and the header really has to be read.
    qToLittleEndian<qint32>(15 << 20, file.data() + note - 4);
    const QString name = QStringLiteral("large_header.exr");
    writeAll(path(name), file);
    // The file is longer than the note claims, so the reading is not ended by a file too short for
    // its header.
    QVERIFY(QFile::resize(path(name), qint64(16) << 20));
    struct rlimit before;
    QCOMPARE(::getrlimit(RLIMIT_AS, &before), 0);
    QFile statm(QStringLiteral("/proc/self/statm"));
    QVERIFY(statm.open(QIODevice::ReadOnly));
    const qint64 pages = statm.readAll().split(' ').value(0).toLongLong();
    struct rlimit limit = before;
    // 4 MB above what is in use cannot hold a header of 15 MB, but leaves room for the small needs
    // of the call.
    limit.rlim_cur = rlim_t(pages * ::sysconf(_SC_PAGESIZE) + (qint64(4) << 20));
    if (limit.rlim_cur >= before.rlim_cur)
        QSKIP("the address space is limited already");
    QCOMPARE(::setrlimit(RLIMIT_AS, &limit), 0);
    const engine::FrameVerdict verdict = judge(name);
    QCOMPARE(::setrlimit(RLIMIT_AS, &before), 0);
    QCOMPARE(verdict.fault, FrameFault::Unreadable);
    // The same number that a failed allocation gives, so the caller can report it like any other
    // error of the system.
    QCOMPARE(verdict.systemError, ENOMEM);
    // With the memory back, the same frame is judged.
    QCOMPARE(judge(name).fault, FrameFault::Truncated);
#endif
}

void FrameCheckTest::fullCheck_data()
{
    QTest::addColumn<QString>("source");
    // For OpenEXR: the chunks of its table, and the bytes go into the leader of chunk 1.
    QTest::addColumn<int>("chunks");
    // For OpenEXR it counts from the start of chunk 1; for the others from the start of the file,
    // or from its end when negative.
    QTest::addColumn<qint64>("at");
    QTest::addColumn<QByteArray>("bytes");
    QTest::addColumn<QString>("detail");
    // What the quick check does not read: a chunk in the middle, a checksum, the scan.
    QTest::newRow("exr leader") << QStringLiteral("scan_zip.exr") << 4 << qint64(0)
                                << QByteArray("\x30\0\0\0", 4) << QStringLiteral("chunk 1 at byte");
    // The leader's second number is the packed size. The row above changes the first, the line: 48
    // where chunk 1 should have 16.
    QTest::newRow("exr packed size") << QStringLiteral("scan_zip.exr") << 4 << qint64(4)
                                     << QByteArray(4, '\0') << QStringLiteral("has the size 0");
    // A tile's leader starts with its column, so 3 takes the place of 1 while the row and the
    // level stay.
    QTest::newRow("tiled exr leader")
        << QStringLiteral("tiled_zip.exr") << 16 << qint64(0) << QByteArray("\x03\0\0\0", 4)
        << QStringLiteral("names tile 3,0 of level 0,0, its place is tile 1,0 of level 0,0");
    // IHDR's checksum fills the bytes 29 to 32, so the picture's values are untouched and only the
    // sum is wrong.
    QTest::newRow("png checksum") << QStringLiteral("qt.png") << 0 << qint64(30)
                                  << QByteArray("\x5a", 1)
                                  << QStringLiteral("the IHDR chunk at byte 8 fails its checksum");
    QTest::newRow("jpeg marker in the scan")
        << QStringLiteral("qt.jpg") << 0 << qint64(-40) << QByteArray("\xff\xc1\x00\x08", 4)
        << QStringLiteral("the marker c1 in the image");
}

// --check=full finds what only a full read shows; the quick check calls the same frames
// sound, and every sound frame is sound to the full check too.
void FrameCheckTest::fullCheck()
{
    QFETCH(QString, source);
    QFETCH(int, chunks);
    QFETCH(qint64, at);
    QFETCH(QByteArray, bytes);
    QFETCH(QString, detail);
    engine::FrameCheckOptions full;
    full.full = true;
    // Run again for each row, as part of the same promise: finding more must not mean flagging
    // sound frames.
    for (const QString &name : std::as_const(m_sound)) {
        const engine::FrameVerdict verdict = judge(name, full);
        QVERIFY2(verdict.sound(), qPrintable(name + QStringLiteral(": ") + detailOf(verdict)));
    }
    QByteArray file = readAll(path(source));
    qint64 where = at < 0 ? file.size() + at : at;
    if (chunks > 0) {
        const qsizetype table = frame_corpus::exrTableAt(file, chunks);
        QVERIFY(table > 0);
        where += qFromLittleEndian<qint64>(file.constData() + table + 8);
    }
    file.replace(where, bytes.size(), bytes);
    const QString name = QStringLiteral("full_%1").arg(source);
    writeAll(path(name), file);
    // Shows that the damage is out of the quick check's sight. Without this, a row might test what
    // the quick check finds anyway.
    QVERIFY(judge(name).sound());
    const engine::FrameVerdict verdict = judge(name, full);
    QVERIFY(!verdict.sound());
    QVERIFY2(detailOf(verdict).contains(detail), qPrintable(detailOf(verdict)));
}

// A stat given by the caller is taken as the file's: an empty one is not opened, and nothing
// past the size given is read, so the file as its query saw it is judged.
void FrameCheckTest::givenStatIsTrusted()
{
    const QByteArray name = "scan_zip.exr";
    const engine::FrameFormat exr = engine::FrameFormat::Exr;
    // The name does not exist, so opening it would end as Unreadable with ENOENT. Empty shows that
    // the size alone decided.
    QCOMPARE(
        engine::checkFrame(m_folderFd, "not-there.exr", exr, {}, engine::FrameStat{0, 0}).fault,
        FrameFault::Empty);
    const qint64 size = QFileInfo(path(QString::fromLatin1(name))).size();
    // The file is whole on the disk; it is the half size given that makes it count as cut.
    QCOMPARE(
        engine::checkFrame(m_folderFd, name.constData(), exr, {}, engine::FrameStat{size / 2, 0})
            .fault,
        FrameFault::Truncated);
    QVERIFY(engine::checkFrame(m_folderFd, name.constData(), exr, {}, engine::FrameStat{size, 0})
                .sound());
    // A stale frame is stale by the time given.
    engine::FrameCheckOptions options;
    // The time given is 1000, before the limit of 2000, though the file itself was written just
    // now.
    options.newerThanNs = 2000;
    QCOMPARE(engine::checkFrame(m_folderFd, name.constData(), exr, options,
                                engine::FrameStat{size, 1000})
                 .fault,
             FrameFault::Stale);
}

void FrameCheckTest::unreadableFrames_data()
{
    QTest::addColumn<QString>("name");
    QTest::addColumn<int>("error");
    // Each row has a name of its own, because the folder is shared by the run and a second mkdir
    // or link of one name would fail.
    QTest::newRow("a folder") << QStringLiteral("folder.exr") << EISDIR;
    QTest::newRow("a dangling link") << QStringLiteral("gone.png") << ENOENT;
    QTest::newRow("a folder of another format") << QStringLiteral("folder.dpx") << EISDIR;
    QTest::newRow("a dangling link of no read format") << QStringLiteral("gone.bin") << ENOENT;
}

// Opening or reading fails: the system's reason.
void FrameCheckTest::unreadableFrames()
{
    QFETCH(QString, name);
    QFETCH(int, error);
    if (error == EISDIR)
        QVERIFY(QDir(m_dir.path()).mkdir(name));
    else
        QVERIFY(QFile::link(path(QStringLiteral("nowhere")), path(name)));
    // Fills in the format from the suffix, so rows of a read format and of another one go through
    // the same call.
    const engine::FrameVerdict verdict = judge(name);
    QCOMPARE(verdict.fault, FrameFault::Unreadable);
    QCOMPARE(verdict.systemError, error);
    QCOMPARE(detailOf(verdict), QString::fromLocal8Bit(strerror(error)));
}

// The judge keeps nothing between calls: many threads at once get the answers one gets.
void FrameCheckTest::judgedFromManyThreads()
{
    QStringList names;
    // Forty times the corpus, so that the same frame is likely to be judged by several threads at
    // once.
    for (int i = 0; i < 40; ++i)
        names << m_sound;
    const QByteArray cut = readAll(path(QStringLiteral("two_parts.exr"))).chopped(5);
    writeAll(path(QStringLiteral("threads_cut.exr")), cut);
    names << QStringLiteral("threads_cut.exr");
    // The results keep the order of the names, so faults[i] belongs to names[i] and the cut frame,
    // added last, is at the back.
    const QList<int> faults = QtConcurrent::blockingMapped(
        names, [this](const QString &name) { return int(judge(name).fault); });
    for (qsizetype i = 0; i < names.size(); ++i)
        QCOMPARE(faults[i], int(judge(names[i]).fault));
    QCOMPARE(faults.back(), int(FrameFault::Truncated));
}

void FrameCheckTest::formatOfExtension_data()
{
    QTest::addColumn<QByteArray>("extension");
    QTest::addColumn<int>("format");
    QTest::newRow("exr") << QByteArray("exr") << int(engine::FrameFormat::Exr);
    // Neither the case nor a leading dot matters, but the whole text must match: "exr2" below is
    // another format.
    QTest::newRow(".EXR") << QByteArray(".EXR") << int(engine::FrameFormat::Exr);
    QTest::newRow("png") << QByteArray("png") << int(engine::FrameFormat::Png);
    QTest::newRow("jpg") << QByteArray("jpg") << int(engine::FrameFormat::Jpeg);
    QTest::newRow("JPEG") << QByteArray("JPEG") << int(engine::FrameFormat::Jpeg);
    QTest::newRow("jpe") << QByteArray("jpe") << int(engine::FrameFormat::Jpeg);
    QTest::newRow("tif") << QByteArray("tif") << int(engine::FrameFormat::Tiff);
    QTest::newRow("tiff") << QByteArray(".tiff") << int(engine::FrameFormat::Tiff);
    QTest::newRow("dpx") << QByteArray("dpx") << int(engine::FrameFormat::Dpx);
    QTest::newRow("cin") << QByteArray("cin") << int(engine::FrameFormat::Other);
    QTest::newRow("exr2") << QByteArray("exr2") << int(engine::FrameFormat::Other);
    QTest::newRow("none") << QByteArray() << int(engine::FrameFormat::Other);
}

void FrameCheckTest::formatOfExtension()
{
    QFETCH(QByteArray, extension);
    QFETCH(int, format);
    QCOMPARE(int(engine::formatOfExtension(extension.toStdString())), format);
}

void FrameCheckTest::smallFrames_data()
{
    QTest::addColumn<QList<qint64>>("sizes");
    QTest::addColumn<double>("ratio");
    QTest::addColumn<QList<qsizetype>>("small");
    using Sizes = QList<qint64>;
    using Found = QList<qsizetype>;
    QTest::newRow("no frames") << Sizes{} << 0.25 << Found{};
    // Four frames are too few to judge by; with the fifth in the next row the same tiny frame is
    // found.
    QTest::newRow("four frames, one tiny") << Sizes{100, 100, 1, 100} << 0.25 << Found{};
    QTest::newRow("five frames, one tiny") << Sizes{100, 100, 1, 100, 100} << 0.25 << Found{2};
    // The limit is a quarter of 100. A size of 25 is not under it, 24 in the next row is.
    QTest::newRow("a quarter is not under") << Sizes{100, 100, 25, 100, 100} << 0.25 << Found{};
    QTest::newRow("just under a quarter") << Sizes{100, 100, 24, 100, 100} << 0.25 << Found{2};
    QTest::newRow("the first and the last")
        << Sizes{5, 100, 100, 100, 100, 100, 5} << 0.25 << Found{0, 6};
    QTest::newRow("all alike small") << Sizes{10, 10, 10, 10, 10, 10} << 0.25 << Found{};
    // The median around the three is still 1000, as eight of the eleven frames are large, so all
    // three lie under 250.
    QTest::newRow("a black run among large")
        << Sizes{900, 1000, 1100, 1000, 10, 12, 11, 1000, 950, 1000, 1050} << 0.25
        << Found{4, 5, 6};
    // The middle sizes are 220 and 290, whose quarters are 55 and 72.5, so the first frame with
    // 100 passes.
    QTest::newRow("a slow rise") << Sizes{100, 130, 170, 220, 290, 380, 500, 650} << 0.25
                                 << Found{};
    QTest::newRow("half, with a ratio of a half")
        << Sizes{100, 100, 49, 100, 100, 50} << 0.5 << Found{2};
    // Only ten on each side count: the last frames see small ones only, where all the frames
    // of the series would give a large median; where the large turn to small ones, as many
    // of each are around, and the lower middle counts.
    Sizes shift(12, 5000);
    // For frame 12, the first of 1000, the ten before it have 5000 and the ten after it 1000. The
    // lower middle is 1000 and its quarter 250; the upper one, 5000, would give 1250 and flag the
    // frame.
    shift += Sizes(13, 1000);
    QTest::newRow("ten on each side") << shift << 0.25 << Found{};
    Sizes far(30, 1000);
    far[15] = 200;
    far[0] = 1;
    QTest::newRow("a tiny one far off") << far << 0.25 << Found{0, 15};
    // Fades: the series leads into its small frames, which are none of them small, whatever
    // the frames around; a black frame in the middle of a shot is.
    Sizes fadeOut(20, 1000);
    fadeOut += Sizes{700, 450, 250, 120, 60, 30, 15, 8};
    QTest::newRow("a fade out") << fadeOut << 0.25 << Found{};
    Sizes fadeIn(fadeOut.rbegin(), fadeOut.rend());
    QTest::newRow("a fade in") << fadeIn << 0.25 << Found{};
    Sizes through = fadeOut;
    // The fall and the rise meet in the middle, so the small frames are led into from both sides
    // and end at neither end of the series.
    through += Sizes{8, 8, 15, 30, 60, 120, 250, 450, 700};
    through += Sizes(20, 1000);
    QTest::newRow("a fade through black") << through << 0.25 << Found{};
    Sizes black = fadeOut;
    // Its neighbours are all 1000, so no fade leads into it; the fade at the end of the same
    // series remains unflagged.
    black[10] = 8;
    QTest::newRow("a black frame before a fade") << black << 0.25 << Found{10};
    Sizes empty(6, 40);
    empty += Sizes(30, 5000);
    QTest::newRow("a pass empty at its start") << empty << 0.25 << Found{};
    Sizes emptyEnd(30, 5000);
    emptyEnd += Sizes(3, 40);
    QTest::newRow("a pass empty at its end") << emptyEnd << 0.25 << Found{};
    // A single small frame at the end is flagged, where the three alike in the row above count as
    // the series' own empty end.
    QTest::newRow("one black frame at the end")
        << Sizes{1000, 1000, 1000, 1000, 1000, 1000, 10} << 0.25 << Found{6};
    QTest::newRow("ratio 0: no size rule") << Sizes{100, 100, 1, 100, 100} << 0.0 << Found{};
}

void FrameCheckTest::smallFrames()
{
    QFETCH(QList<qint64>, sizes);
    QFETCH(double, ratio);
    QFETCH(QList<qsizetype>, small);
    // The engine takes a std::vector, the test data a QList, so the sizes are copied over.
    const std::vector<std::int64_t> given(sizes.begin(), sizes.end());
    QList<qsizetype> found;
    for (const engine::SmallFrame &frame : engine::smallFrames(given, ratio)) {
        found << frame.index;
        QVERIFY(frame.median > 0);
    }
    // Compared as lists, so the frames must come in the order of the series, each of them once.
    QCOMPARE(found, small);
}

QTEST_MAIN(FrameCheckTest)
void FrameCheckTest::exrHeaderReaders_data()
{
    QTest::addColumn<QByteArray>("file");
    // Whether the quick reader answers itself (else it leaves the header to OpenEXRCore).
    QTest::addColumn<bool>("quickAnswers");

    const QList<QByteArray> required = requiredAttributes();
    QList<QByteArray> reversed = required;
    std::reverse(reversed.begin(), reversed.end());
    // Takes the list by value, so the required attributes stay as they are for the rows that
    // follow.
    const auto with = [&](QList<QByteArray> attributes, const QList<QByteArray> &more) {
        attributes += more;
        return attributes;
    };
    const auto replaced = [&](int at, const QByteArray &attribute) {
        QList<QByteArray> attributes = required;
        attributes[at] = attribute;
        return attributes;
    };
    // Each string is its length and its characters, without a NUL: 4 + 4 + 4 + 5 = 17 bytes.
    QByteArray stringVector = le32Of({4}) + "left" + le32Of({5}) + "right";
    QTest::newRow("the usual header") << exrFile(required) << true;
    QTest::newRow("in the reverse order") << exrFile(reversed) << true;
    QTest::newRow("more attributes")
        << exrFile(with(required,
                        {exrAttribute("owner", "string", "someone"),
                         exrAttribute("capDate", "string", ""),
                         exrAttribute("frame", "int", le32Of({1001})),
                         exrAttribute("exposure", "double", QByteArray(8, '\0')),
                         exrAttribute("origin", "v2i", le32Of({1, 2})),
                         exrAttribute("worldToCamera", "m44f", QByteArray(64, '\0')),
                         exrAttribute("chromaticities", "chromaticities", QByteArray(32, '\0')),
                         exrAttribute("multiView", "stringvector", stringVector),
                         exrAttribute("weights", "floatvector", floatsOf({0.5f, 2.0f})),
                         exrAttribute("timeCode", "timecode", QByteArray(8, '\0')),
                         exrAttribute("keyCode", "keycode", QByteArray(28, '\0')),
                         exrAttribute("framesPerSecond", "rational", le32Of({24, 1})),
                         exrAttribute("name", "string", "beauty"),
                         exrAttribute("type", "string", "scanlineimage"),
                         exrAttribute("chunkCount", "int", le32Of({4}))}))
        << true;
    QTest::newRow("an attribute between the required ones")
        << exrFile(with({exrAttribute("note", "string", "first")}, reversed)) << true;
    QTest::newRow("an attribute of a type of its own")
        << exrFile(with(required, {exrAttribute("mine", "myType", "abc")})) << false;
    QTest::newRow("a preview") << exrFile(with(required, {exrAttribute("preview", "preview",
                                                                       le32Of({1, 1}) + "rgba")}))
                               << false;
    QTest::newRow("a string vector cut short")
        << exrFile(with(required, {exrAttribute("multiView", "stringvector", le32Of({9}) + "l")}))
        << false;
    QTest::newRow("an int of 3 bytes")
        << exrFile(with(required, {exrAttribute("frame", "int", "abc")})) << false;
    // At 16 lines to a ZIP chunk, 10 lines make one chunk that is not full. DWAB's 256 lines make
    // 4 chunks of 1000, and PIZ's 32 make 3 of 70, so rounding up is met each time.
    QTest::newRow("ZIP of 10 lines") << exrFile(requiredAttributes(64, 10, 3)) << true;
    QTest::newRow("DWAB of 1000 lines") << exrFile(requiredAttributes(40, 1000, 9)) << true;
    QTest::newRow("PIZ of 70 lines") << exrFile(requiredAttributes(30, 70, 4)) << true;
    QTest::newRow("no compression") << exrFile(requiredAttributes(30, 70, 0)) << true;
    QTest::newRow("uint, half and float channels")
        << exrFile(replaced(0, exrChannels({{"A", 1}, {"Z", 2}, {"id", 0}}))) << true;
    // Both corners count: from -10 to 50 are 61 columns and from 20 to 99 are 80 lines, so neither
    // size can be taken from the last corner alone.
    QTest::newRow("a data window off the origin")
        << exrFile(replaced(2, exrWindow("dataWindow", -10, 20, 50, 99))) << true;
    QTest::newRow("channels out of order")
        << exrFile(replaced(0, exrChannels({{"R", 1}, {"G", 1}, {"B", 1}}))) << false;
    QTest::newRow("a channel twice")
        << exrFile(replaced(0, exrChannels({{"G", 1}, {"G", 1}}))) << false;
    QTest::newRow("a sampled channel") << exrFile(replaced(0, exrChannels({{"Y", 1}}, 2))) << false;
    QTest::newRow("no channels") << exrFile(replaced(0, exrChannels({}))) << false;
    QTest::newRow("the pixel type 3") << exrFile(replaced(0, exrChannels({{"Y", 3}}))) << false;
    QTest::newRow("the compression 10") << exrFile(requiredAttributes(64, 64, 10)) << false;
    QTest::newRow("the compression 255") << exrFile(requiredAttributes(64, 64, -1)) << false;
    QTest::newRow("the line order 3")
        << exrFile(replaced(4, exrAttribute("lineOrder", "lineOrder", QByteArray(1, 3)))) << false;
    QTest::newRow("a compression of type int")
        << exrFile(replaced(1, exrAttribute("compression", "int", le32Of({3})))) << false;
    // The last line, 0, lies before the first, 63. The window in the next row ends at column -1,
    // which makes it 0 columns wide.
    QTest::newRow("a data window turned over")
        << exrFile(replaced(2, exrWindow("dataWindow", 0, 63, 63, 0))) << false;
    QTest::newRow("a display window of no pixels")
        << exrFile(replaced(3, exrWindow("displayWindow", 0, 0, -1, 63))) << false;
    QTest::newRow("a pixel aspect ratio of 0")
        << exrFile(replaced(5, exrAttribute("pixelAspectRatio", "float", floatsOf({0.0f}))))
        << false;
    QTest::newRow("a screen window width of 0")
        << exrFile(replaced(7, exrAttribute("screenWindowWidth", "float", floatsOf({0.0f}))))
        << false;
    // Leaves out index 4, the line order; the row after it leaves out index 5 in the same way.
    QTest::newRow("no line order") << exrFile(required.mid(0, 4) + required.mid(5)) << false;
    QTest::newRow("no pixel aspect ratio")
        << exrFile(required.mid(0, 5) + required.mid(6)) << false;
    QTest::newRow("an attribute twice") << exrFile(with(required, {required[4]})) << false;
    QTest::newRow("the wrong chunk count")
        << exrFile(with(required, {exrAttribute("chunkCount", "int", le32Of({5}))})) << false;
    QTest::newRow("the type of tiles in a file of lines")
        << exrFile(with(required, {exrAttribute("type", "string", "tiledimage")})) << false;
    QTest::newRow("deep data's type")
        << exrFile(with(required, {exrAttribute("type", "string", "deepscanline")})) << false;
    QTest::newRow("a version") << exrFile(
                                      with(required, {exrAttribute("version", "int", le32Of({1}))}))
                               << false;
    QTest::newRow("tiles of one level")
        << exrFile(with(required, {tileDescription(16, 32, 0)}), 0x200) << true;
    // 65 by 33 are chosen because halving leaves a rest: rounded down, 65 goes 32, 16, 8, 4, 2, 1,
    // seven levels in all; rounded up it goes 33, 17, 9, 5, 3, 2, 1, eight levels.
    QTest::newRow("tiles of levels, rounded down")
        << exrFile(with(requiredAttributes(65, 33), {tileDescription(16, 16, 1)}), 0x200) << true;
    QTest::newRow("tiles of levels, rounded up")
        << exrFile(with(requiredAttributes(65, 33), {tileDescription(16, 16, 0x11)}), 0x200)
        << true;
    // Here width and height are halved apart from each other: rounded down, 7 levels by 6; rounded
    // up, in the next row, 8 by 7.
    QTest::newRow("tiles of levels both ways, rounded down")
        << exrFile(with(requiredAttributes(65, 33), {tileDescription(8, 4, 2)}), 0x200) << true;
    QTest::newRow("tiles of levels both ways, rounded up")
        << exrFile(with(requiredAttributes(65, 33, 4), {tileDescription(8, 4, 0x12)}), 0x200)
        << true;
    QTest::newRow("tiles of the level mode 3")
        << exrFile(with(required, {tileDescription(16, 16, 3)}), 0x200) << false;
    QTest::newRow("tiles of the rounding mode 2")
        << exrFile(with(required, {tileDescription(16, 16, 0x20)}), 0x200) << false;
    QTest::newRow("tiles of no width")
        << exrFile(with(required, {tileDescription(0, 16, 0)}), 0x200) << false;
    QTest::newRow("tiles in a file of lines")
        << exrFile(with(required, {tileDescription(16, 16, 0)})) << false;
    QTest::newRow("a file of tiles without them") << exrFile(required, 0x200) << false;
    QTest::newRow("a long name")
        << exrFile(with(required, {exrAttribute(QByteArray(40, 'n'), "string", "x")}), 0x400)
        << true;
    QTest::newRow("a long name without its flag")
        << exrFile(with(required, {exrAttribute(QByteArray(40, 'n'), "string", "x")})) << true;
    QTest::newRow("the flag of parts") << exrFile(required, 0x1000) << false;
    QTest::newRow("the flag of deep data") << exrFile(required, 0x800) << false;
    QTest::newRow("a flag of no meaning") << exrFile(required, 0x4000) << false;
    QByteArray cut = exrFile(required);
    // Takes off the 4097 zeros and 20 of the 32 bytes of the last attribute, so the file ends
    // inside the name screenWindowWidth.
    cut.truncate(cut.size() - 4097 - 20);
    QTest::newRow("a header cut short") << cut << true;
    QByteArray huge = exrFile(with(required, {exrAttribute("note", "string", "abc")}));
    // The name with its NUL takes 5 bytes and "string" with its NUL 7, so the size is 12 bytes
    // after the start of the name.
    huge.replace(huge.indexOf("note") + 12, 4, le32Of({0x7ffffff0}));
    QTest::newRow("an attribute of a huge size") << huge << true;
    QByteArray negative = huge;
    negative.replace(negative.indexOf("note") + 12, 4, le32Of({-3}));
    QTest::newRow("an attribute of a negative size") << negative << true;
    QByteArray inside = exrFile(required);
    // The size stands after "chlist" and its NUL. The three channels take 3 * 18 + 1 = 55 bytes,
    // so a size of 40 ends the value within the third.
    inside.replace(inside.indexOf("chlist") + 7, 4, le32Of({40}));
    QTest::newRow("a channel list larger than its channels") << inside << false;
}

// The quick reader of OpenEXR headers says what OpenEXRCore says wherever it answers, and
// leaves to OpenEXRCore what it does not take; the check's verdict is the same either way.
void FrameCheckTest::exrHeaderReaders()
{
    QFETCH(QByteArray, file);
    QFETCH(bool, quickAnswers);
    const QString at = path(QStringLiteral("header.exr"));
    writeAll(at, file);
    const ReadersSay say = headerTexts(at);
    // The reader that may use both must agree with OpenEXRCore for each row, whether the quick one
    // declined or not.
    QCOMPARE(say.either, say.core);
    // Checked in both directions: a quick reader that declined everything would agree with
    // OpenEXRCore and still fail here.
    QCOMPARE(say.quick != "declined", quickAnswers);
    if (quickAnswers)
        QCOMPARE(say.quick, say.core);
    QFile::remove(at);
}

// A frame judged without its size: the size that --check's small and copy rules take is the
// file's, where bytes lie past the last chunk too, where it ends before it, where it is empty;
// a file of unknown size is never judged by the size it was taken to have.
void FrameCheckTest::sizeLearnedFromTheReads()
{
    int exrs = 0;
    for (const QString &name : std::as_const(m_sound)) {
        if (!name.endsWith(QStringLiteral(".exr")))
            continue;
        ++exrs;
        const QByteArray sound = readAll(path(name));
        const struct
        {
            const char *name;
            QByteArray bytes;
        } cases[] = {
            {"trailing-bytes.exr", sound + QByteArray(100, 'x')},
            {"trailing-zeros.exr", sound + QByteArray(5000, '\0')},
            {"one-byte-more.exr", sound + QByteArray(1, '\x01')},
            {"one-byte-less.exr", sound.left(sound.size() - 1)},
            {"head-only.exr", sound.left(4096)},
            {"empty.exr", QByteArray()},
        };
        for (const auto &c : cases) {
            writeAll(path(QString::fromLatin1(c.name)), c.bytes);
            sameWithoutSize(QString::fromLatin1(c.name));
            // A check that fails in sameWithoutSize returns from that method only. Asking here
            // stops the loop and names the frame and the case.
            if (QTest::currentTestFailed())
                QFAIL(qPrintable(name + QStringLiteral(" as ") + QString::fromLatin1(c.name)));
            QFile::remove(path(QString::fromLatin1(c.name)));
        }
    }
    // Guards against a corpus without OpenEXR frames, over which the loop would pass without
    // testing a thing.
    QVERIFY(exrs > 3);
}

// The same over the corpus, and over each frame with every byte of its header changed in turn.
void FrameCheckTest::exrHeaderReadersOnTheCorpus()
{
    int answered = 0;
    int changed = 0;
    for (const QString &name : std::as_const(m_sound)) {
        if (!name.endsWith(QStringLiteral(".exr")))
            continue;
        const ReadersSay say = headerTexts(path(name));
        QVERIFY2(say.either == say.core, qPrintable(name));
        if (say.quick != "declined") {
            ++answered;
            QVERIFY2(say.quick == say.core, qPrintable(name));
        }
        const QByteArray sound = readAll(path(name));
        const qsizetype table = sound.indexOf(QByteArray("\0\0", 2), sound.indexOf("lineOrder"));
        const QString at = path(QStringLiteral("changed.exr"));
        writeAll(at, sound);
        // Kept open for the many single-byte writes. headerTexts opens the file anew by its path
        // and sees each change at once.
        const int fd = ::open(QFile::encodeName(at).constData(), O_WRONLY | O_CLOEXEC);
        QVERIFY(fd >= 0);
        // Starts after the magic number and the version field, 8 bytes, and stops at 2048 at the
        // latest, which bounds the time for files with long headers.
        for (qsizetype i = 8; i < std::min<qsizetype>(sound.size(), 2048); ++i) {
            for (const char to : {'\0', '\x01', '\x7f', '\xff'}) {
                if (sound[i] == to)
                    continue;
                QCOMPARE(::pwrite(fd, &to, 1, i), 1);
                const ReadersSay changedSay = headerTexts(at);
                // The sound byte is put back before the checks, so each reading differs from the
                // sound file in one byte only.
                QCOMPARE(::pwrite(fd, sound.constData() + i, 1, i), 1);
                QVERIFY2(changedSay.either == changedSay.core,
                         qPrintable(QStringLiteral("%1, byte %2 set to %3: %4 / %5")
                                        .arg(name)
                                        .arg(i)
                                        .arg(int(to))
                                        .arg(QString::fromStdString(changedSay.either),
                                             QString::fromStdString(changedSay.core))));
                if (changedSay.quick != "declined") {
                    // Counts the changed headers that the quick reader still answered. The check
                    // at the end that there were some keeps the comparison below from being empty.
                    ++changed;
                    QVERIFY2(changedSay.quick == changedSay.core,
                             qPrintable(QStringLiteral("%1, byte %2 set to %3: %4 / %5")
                                            .arg(name)
                                            .arg(i)
                                            .arg(int(to))
                                            .arg(QString::fromStdString(changedSay.quick),
                                                 QString::fromStdString(changedSay.core))));
                }
            }
            if (table > 0 && i > table + 64)
                break;
        }
        ::close(fd);
        QFile::remove(at);
    }
    // The plain frames of scan lines and of tiles are read by the quick reader.
    QVERIFY(answered >= 8);
    QVERIFY(changed > 0);
}

#include "tst_frame_check.moc"
