// SPDX-License-Identifier: MIT
// --check in-process: the present frames of a series judged, by the pattern scan and by
// discovery, over a corpus that the test writes itself; how the bad frames are written in
// every format, and the exit status.
#include "frame_corpus.h"
#include "run_command.h"
#include "watching.h"

#include <QDateTime>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QImage>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QProcess>
#include <QScopeGuard>
#include <QTemporaryDir>
#include <QTest>
#include <cstdio>
#include <fcntl.h>
#include <sys/stat.h>
#include <sys/vfs.h>
#include <unistd.h>

namespace {

// Writes series of frames into a fresh folder, spoils or removes some, runs the scan command
// in-process and compares the bad frames, the text and the exit status: 0 when all is well, 1 when
// frames are bad or missing, 2 for wrong usage. The corpus is written once, before the data
// functions that read it; the work folder is new for each row and does not exist yet when the
// first data function runs. Many tests ask twice, with --pattern and by discovery, and expect the
// same bad frames. The watch tests change the series while a Watching runs and poll what it has
// said.
void writeFile(const QString &path, const QByteArray &bytes)
{
    QFile file(path);
    if (!file.open(QIODevice::WriteOnly | QIODevice::Truncate) || file.write(bytes) != bytes.size())
        qFatal("cannot write %s", qPrintable(path));
}

// Ends the whole test program when the file cannot be read. QVERIFY would not do here, as it
// returns without a value and this function has to return one.
QByteArray readFile(const QString &path)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        qFatal("cannot read %s", qPrintable(path));
    return file.readAll();
}

// Sets the access time and the modification time alike. The milliseconds are split into seconds
// and nanoseconds: 1500 ms become 1 s and 500000000 ns. The time should be from 1970 on, since an
// earlier one can leave a negative remainder, which utimensat refuses.
void setModified(const QString &path, const QDateTime &when)
{
    const qint64 ms = when.toMSecsSinceEpoch();
    const timespec times[2] = {{time_t(ms / 1000), long(ms % 1000) * 1000000},
                               {time_t(ms / 1000), long(ms % 1000) * 1000000}};
    if (::utimensat(AT_FDCWD, QFile::encodeName(path).constData(), times, 0) != 0)
        qFatal("cannot set the time of %s", qPrintable(path));
}

// The name of frame n of the series f.####.EXT.
QString frameName(int n, const QString &ext)
{
    // Pads the number with zeros to four digits, so 12 with "exr" gives f.0012.exr, to match the
    // #### of the patterns.
    return QStringLiteral("f.%1.%2").arg(n, 4, 10, QLatin1Char('0')).arg(ext);
}

// Frames 1 to last of f.####.EXT in folder, each a copy of good, but those given otherwise.
void writeSeries(const QString &folder, const QString &ext, const QByteArray &good, int last,
                 const QMap<int, QByteArray> &other = {})
{
    QDir().mkpath(folder);
    // An entry in other wins even when its bytes are empty, so {6, {}} writes a frame of 0 bytes.
    // Only a number without an entry gets good. A missing frame is made by removing its file
    // afterwards.
    for (int n = 1; n <= last; ++n)
        writeFile(QDir(folder).filePath(frameName(n, ext)), other.value(n, good));
}

// The bad frames of a JSON object: "3 truncated", in their order.
QStringList badOf(const QByteArray &json)
{
    QStringList found;
    // The whole output must be one JSON object. For anything else, such as two objects one after
    // the other, fromJson() gives a null document and the list comes out empty, as if no frame
    // were bad. So the tests keep one series in the folder and compare the exit status as well.
    const QJsonObject o = QJsonDocument::fromJson(json).object();
    const QJsonArray bad = o.value(QStringLiteral("bad")).toArray();
    for (const QJsonValue v : bad) {
        const QJsonObject b = v.toObject();
        found << QStringLiteral("%1 %2")
                     .arg(b.value(QStringLiteral("frame")).toInt())
                     .arg(b.value(QStringLiteral("why")).toString());
    }
    return found;
}

// Keeps the first part of the bytes, rounded down: 0.9 of 1005 bytes is 904. The start of the file
// stays whole, so its format can still be recognised.
QByteArray cut(const QByteArray &bytes, double part)
{
    return bytes.left(qsizetype(double(bytes.size()) * part));
}

// Overwrites the first 8 bytes, where the picture formats have their signature, and leaves the
// size as it was. The array is taken by value, so the caller's bytes stay sound.
QByteArray spoiled(QByteArray bytes)
{
    for (int i = 0; i < 8 && i < bytes.size(); ++i)
        bytes[i] = 'x';
    return bytes;
}

// A frame of a series of rendered frames: as frame_corpus writes it, or a copy of another.
struct SeriesFrame
{
    // Used only when copyOf is 0. For a PNG series just the seed, the width, the height and black
    // are taken from it.
    frame_corpus::ExrFrame exr;
    // The number of the frame whose file is copied, or 0 for a frame of its own. It must be lower
    // than the frame's own number, because the files are written in ascending order and the source
    // is read back from the disk.
    int copyOf = 0;
};
using Frames = QMap<int, SeriesFrame>;

} // namespace

// Lets a map of these frames be a column of test data. The macro has to stand outside every
// namespace.
Q_DECLARE_METATYPE(SeriesFrame)

class TestCheck : public QObject
{
    Q_OBJECT

  private slots:
    // Qt Test runs this once before everything else, then the slots in the order they are
    // declared. A slot ending in _data supplies the rows for the one it is named after, and init()
    // runs before each row.
    void initTestCase();
    void init();
    void judged_data();
    void judged();
    void stale_data();
    void stale();
    void small_data();
    void small();
    void seriesFaults_data();
    void seriesFaults();
    void fullCheck();
    void patternFormats_data();
    void patternFormats();
    void discoveryFormats_data();
    void discoveryFormats();
    void withoutCheckNothingChanges();
    void everyStrategyAgrees_data();
    void everyStrategyAgrees();
    void aFrameThatCannotBeOpened();
    void aShareThatFails_data();
    void aShareThatFails();
    void aTreeIsJudged();
    void watchWaitsOnABadFrame_data();
    void watchWaitsOnABadFrame();
    void watchTakesAFrameWrittenAgain();
    void watchNeverEndsOverAFrameBeingWritten();
    void usageErrors_data();
    void usageErrors();

  private:
    // Works in the data functions too, because initTestCase() has filled the corpus by then. A
    // wrong name ends the program through readFile().
    QByteArray corpus(const char *name) const
    {
        return readFile(m_corpus.filePath(QString::fromLatin1(name)));
    }
    // A folder of its own for the test function's row.
    QString folder() const { return m_work->filePath(QStringLiteral("series")); }

    // Holds the corpus for the whole run and is removed with the test object. The tests only read
    // from it, so one row cannot change what the next one starts from.
    QTemporaryDir m_root;
    QDir m_corpus;
    // Replaced by init(), so it is null until the first row is about to run.
    std::unique_ptr<QTemporaryDir> m_work;
};

void TestCheck::initTestCase()
{
    QVERIFY(m_root.isValid());
    m_corpus.setPath(m_root.filePath(QStringLiteral("corpus")));
    QVERIFY(QDir().mkpath(m_corpus.path()));
    frame_corpus::writeSoundFrames(m_corpus.path());
    frame_corpus::writeHalfWrittenExr(m_corpus.filePath(QStringLiteral("half.exr")), 20);
    // A black frame among frames of noise: a tenth of their size and sound.
    QImage black(256, 256, QImage::Format_RGB32);
    black.fill(Qt::black);
    QVERIFY(black.save(m_corpus.filePath(QStringLiteral("black.png")), "png"));
    // The pixels are computed from x and y alone, so the picture is the same in every run, while
    // it varies enough to compress badly.
    QImage noise(256, 256, QImage::Format_RGB32);
    for (int y = 0; y < 256; ++y) {
        for (int x = 0; x < 256; ++x)
            noise.setPixel(x, y, qRgb((x * 7 + y * 13) % 256, (x * x + y) % 256, (x ^ y) % 256));
    }
    QVERIFY(noise.save(m_corpus.filePath(QStringLiteral("noise.png")), "png"));
}

void TestCheck::init()
{
    // The new folder is made first; the assignment then deletes the one of the row before, with
    // all its files.
    m_work = std::make_unique<QTemporaryDir>();
    QVERIFY(m_work->isValid());
}

// Two kinds of rows: whole series of each format that must pass, and series whose frame 3 is
// damaged in one way, with the one reason expected for it. The suffix is given apart from the
// corpus file, since the series is written under f.####.EXT.
void TestCheck::judged_data()
{
    QTest::addColumn<QString>("ext");
    QTest::addColumn<QByteArray>("good");
    // Frame 3 of the six; the same as the others when empty.
    QTest::addColumn<QByteArray>("third");
    QTest::addColumn<bool>("isBad");
    QTest::addColumn<QString>("why");

    const struct
    {
        const char *file;
        // Not always the suffix of the corpus file: the big-endian tiles are written as "tiff", so
        // that spelling is covered as well.
        const char *ext;
    } sound[] = {{"scan_zip.exr", "exr"},
                 {"scan_piz.exr", "exr"},
                 {"tiled_zip.exr", "exr"},
                 {"two_parts.exr", "exr"},
                 {"qt.png", "png"},
                 {"qt.jpg", "jpg"},
                 {"qt.tif", "tif"},
                 {"hand_le_strips.tif", "tif"},
                 {"hand_be_big_tiles.tif", "tiff"},
                 {"hand_le.dpx", "dpx"},
                 {"hand_be.dpx", "dpx"},
                 {"other.bin", "bin"}};
    for (const auto &s : sound)
        QTest::addRow("sound %s", s.file) << s.ext << corpus(s.file) << QByteArray() << false << "";

    // The other five frames are sound copies of file; third becomes frame 3. Empty bytes mean a
    // frame of 0 bytes here.
    const auto bad = [&](const char *tag, const char *ext, const char *file,
                         const QByteArray &third, const char *why) {
        QTest::addRow("%s", tag) << ext << corpus(file) << third << true << why;
    };
    bad("empty exr", "exr", "scan_zip.exr", QByteArray(), "empty");
    bad("empty png", "png", "qt.png", QByteArray(), "empty");
    bad("empty other", "bin", "other.bin", QByteArray(), "empty");
    bad("exr half written", "exr", "scan_zip.exr", corpus("half.exr"), "truncated");
    bad("exr cut at 90%", "exr", "scan_zip.exr", cut(corpus("scan_zip.exr"), 0.9), "truncated");
    bad("tiled exr cut at 90%", "exr", "tiled_zip.exr", cut(corpus("tiled_zip.exr"), 0.9),
        "truncated");
    bad("two-part exr cut at 95%", "exr", "two_parts.exr", cut(corpus("two_parts.exr"), 0.95),
        "truncated");
    // The last 12 bytes of a PNG are its IEND chunk: 4 for the length, 4 for the type, 4 for the
    // checksum and no data. All the picture data is still there; only the end mark is gone.
    bad("png without its end", "png", "qt.png", corpus("qt.png").chopped(12), "truncated");
    bad("jpeg cut at 80%", "jpg", "qt.jpg", cut(corpus("qt.jpg"), 0.8), "truncated");
    bad("tiff cut at 90%", "tif", "hand_le_strips.tif", cut(corpus("hand_le_strips.tif"), 0.9),
        "truncated");
    bad("dpx cut at 90%", "dpx", "hand_le.dpx", cut(corpus("hand_le.dpx"), 0.9), "truncated");
    bad("exr spoiled", "exr", "scan_zip.exr", spoiled(corpus("scan_zip.exr")), "corrupt");
    bad("png spoiled", "png", "qt.png", spoiled(corpus("qt.png")), "corrupt");
    bad("jpeg spoiled", "jpg", "qt.jpg", spoiled(corpus("qt.jpg")), "corrupt");
    bad("tiff spoiled", "tif", "qt.tif", spoiled(corpus("qt.tif")), "corrupt");
    // A sound picture under the wrong suffix: frame 3 is expected to be judged as the format its
    // name promises.
    bad("a png as exr", "exr", "scan_zip.exr", corpus("qt.png"), "corrupt");
    // The black frame is a whole, valid PNG, so only its size beside its neighbours gives it away.
    bad("black among noise", "png", "noise.png", corpus("black.png"), "small");
    // Of the right size, its end zeros: a preallocated frame, a copy that failed.
    for (const char *file : {"scan_zip.exr", "tiled_zip.exr", "deep.exr"}) {
        // Of 1001 bytes the first 1001 * 3 / 4 = 750 stay and the other 251 become zeros. The
        // length is taken as a difference, not as a quarter, so that the two parts always add up
        // to the old size and the file size tells nothing.
        QByteArray zeroed = corpus(file);
        zeroed.replace(zeroed.size() * 3 / 4, zeroed.size() - zeroed.size() * 3 / 4,
                       QByteArray(zeroed.size() - zeroed.size() * 3 / 4, '\0'));
        QTest::addRow("%s zeros from three quarters", file)
            << "exr" << corpus(file) << zeroed << true << "truncated";
    }
}

// Each bad frame found with its reason, by the pattern scan and by discovery; no good one.
void TestCheck::judged()
{
    QFETCH(QString, ext);
    QFETCH(QByteArray, good);
    QFETCH(QByteArray, third);
    QFETCH(bool, isBad);
    QFETCH(QString, why);
    // The third column counts only in the bad rows. In a sound row it is empty and frame 3 is
    // written from good like the rest.
    writeSeries(folder(), ext, good, 6, {{3, isBad ? third : good}});
    const QStringList expected = isBad ? QStringList{QStringLiteral("3 ") + why} : QStringList();

    const Run scan = run({"--check", "--pattern", "f.####." + ext, "--format", "json", folder()});
    QCOMPARE(scan.err, QByteArray());
    QCOMPARE(badOf(scan.out), expected);
    // No frame is missing from the six, so a status of 1 can come from the bad frame alone.
    QCOMPARE(scan.code, isBad ? 1 : 0);

    // The same folder without a pattern: the command has to find the series itself and come to the
    // same judgement.
    const Run found = run({"--check", "--format", "json", folder()});
    QCOMPARE(found.err, QByteArray());
    QCOMPARE(badOf(found.out), expected);
    QCOMPARE(found.code, isBad ? 1 : 0);
}

void TestCheck::stale_data()
{
    QTest::addColumn<QString>("newerThan");
    QTest::addColumn<QStringList>("bad");
    const QStringList two{QStringLiteral("2 stale")};
    // The frames are written now, but frame 2, of 2020; the job file is of 2024.
    QTest::addRow("job file") << "JOB" << two;
    QTest::addRow("time") << "2024-06-01T12:00" << two;
    QTest::addRow("time with seconds") << "2024-06-01 12:00:00" << two;
    // This is 2024-06-01 12:00 UTC, near the local times of the rows above. Frame 2 is four years
    // older and the others are written during the run, so the time zone makes no difference.
    QTest::addRow("seconds since 1970") << "@1717243200" << two;
    QTest::addRow("older than every frame") << "2019-01-01T00:00" << QStringList();
    // 4102444800 is the start of the year 2100 in UTC, so frames written now are older than it, as
    // well as the one of 2020.
    QTest::addRow("newer than every frame")
        << "@4102444800" << QStringList{"1 stale", "2 stale", "3 stale", "4 stale", "5 stale"};
}

void TestCheck::stale()
{
    QFETCH(QString, newerThan);
    QFETCH(QStringList, bad);
    writeSeries(folder(), QStringLiteral("exr"), corpus("scan_zip.exr"), 5);
    // Must follow writeSeries(), because writing the file sets its time to now.
    setModified(QDir(folder()).filePath(frameName(2, QStringLiteral("exr"))),
                QDateTime(QDate(2020, 3, 1), QTime(8, 0)));
    // The row can only hold a mark for the job file: its path lies in the work folder, which
    // init() makes after the data function has run. The file's own time is what the frames are
    // compared with.
    if (newerThan == u"JOB") {
        newerThan = m_work->filePath(QStringLiteral("job.ass"));
        writeFile(newerThan, "job");
        setModified(newerThan, QDateTime(QDate(2024, 6, 1), QTime(12, 0)));
    }
    // The second mode only repeats --format json, so it differs from the first by having no
    // pattern.
    for (const QStringList &mode :
         {QStringList{"--pattern", "f.####.exr"}, QStringList{"--format", "json"}}) {
        const QStringList base{"--check", "--newer-than", newerThan, "--format", "json"};
        const Run r = run(base + mode + QStringList{folder()});
        QCOMPARE(r.err, QByteArray());
        QCOMPARE(badOf(r.out), bad);
        QCOMPARE(r.code, bad.isEmpty() ? 0 : 1);
    }
}

void TestCheck::small_data()
{
    QTest::addColumn<QList<int>>("sizes");
    QTest::addColumn<QString>("ratio");
    QTest::addColumn<QStringList>("bad");
    // By default 100 bytes among frames of 1000 is small, and 333, in the next row, is not. The
    // rows with a ratio move that limit: 0.5 puts it at 500, so 333 falls below, and 0.05 puts it
    // at 50, so 100 passes.
    QTest::addRow("a tenth") << QList<int>{1000, 1000, 1000, 100, 1000, 1000} << ""
                             << QStringList{"4 small"};
    QTest::addRow("a third") << QList<int>{1000, 1000, 1000, 333, 1000, 1000} << ""
                             << QStringList();
    QTest::addRow("a third, ratio 0.5")
        << QList<int>{1000, 1000, 1000, 333, 1000, 1000} << "0.5" << QStringList{"4 small"};
    QTest::addRow("a tenth, ratio 0.05")
        << QList<int>{1000, 1000, 1000, 100, 1000, 1000} << "0.05" << QStringList();
    // 10 bytes would fall below any of the limits above; a ratio of 0 turns the rule off.
    QTest::addRow("a hundredth, ratio 0: no size rule")
        << QList<int>{1000, 1000, 1000, 10, 1000, 1000} << "0" << QStringList();
    // A fade out: the series leads into its small frames.
    QTest::addRow("a fade out") << QList<int>{1000, 1000, 1000, 1000, 700, 450, 250, 120, 60, 30}
                                << "" << QStringList();
    // The same tenth as in the first row, but four frames are expected to be too few to judge a
    // size by.
    QTest::addRow("too short a series") << QList<int>{1000, 1000, 100, 1000} << "" << QStringList();
    // An empty frame is empty, not small.
    QTest::addRow("empty") << QList<int>{1000, 0, 1000, 1000, 1000} << "" << QStringList{"2 empty"};
}

void TestCheck::small()
{
    QFETCH(QList<int>, sizes);
    QFETCH(QString, ratio);
    QFETCH(QStringList, bad);
    QMap<int, QByteArray> frames;
    // List positions count from 0 and frames from 1, so sizes[3] is the size of frame 4. The bytes
    // are no picture and the suffix is "bin", which leaves the size as the one thing to judge.
    for (int i = 0; i < sizes.size(); ++i)
        frames[i + 1] = QByteArray(sizes[i], 'x');
    // Every number has an entry in frames, so the empty good is not used.
    writeSeries(folder(), QStringLiteral("bin"), QByteArray(), int(sizes.size()), frames);
    QStringList args{"--check", "--format", "json", folder()};
    // An empty ratio leaves the option out, so that the default is tested.
    if (!ratio.isEmpty())
        args << "--small-ratio" << ratio;
    for (const QStringList &mode : {QStringList{"--pattern", "f.####.bin"}, QStringList()}) {
        const Run r = run(args + mode);
        QCOMPARE(r.err, QByteArray());
        QCOMPARE(badOf(r.out), bad);
        QCOMPARE(r.code, bad.isEmpty() ? 0 : 1);
    }
}

// Each row names only the frames that differ; seriesFaults() fills in the rest of the ten, each
// from its own number as seed. The detail column is a piece of the text expected for the first bad
// frame, and is empty where no frame is bad.
void TestCheck::seriesFaults_data()
{
    QTest::addColumn<QString>("ext");
    // Frames 1 to 10, each of its own noise, but those given.
    QTest::addColumn<Frames>("frames");
    QTest::addColumn<QStringList>("bad");
    QTest::addColumn<QString>("detail");
    using frame_corpus::ExrFrame;
    const auto exr = [](int seed) {
        ExrFrame f;
        f.seed = seed;
        return f;
    };
    // Frame n keeps n as its seed and differs from an ordinary frame just by the change. It can
    // therefore not turn into a copy of another frame by accident, which would add a second fault
    // to the row.
    const auto with = [&](int n, auto change) {
        SeriesFrame f{exr(n), 0};
        change(f.exr);
        return f;
    };
    QTest::addRow("all of their own") << "exr" << Frames{} << QStringList() << "";
    QTest::addRow("another resolution")
        << "exr" << Frames{{4, with(4, [](ExrFrame &f) { f.width = 56; })}}
        << QStringList{"4 mismatch"} << "56×64 where the series is 64×64";
    QTest::addRow("another display window")
        << "exr" << Frames{{5, with(5, [](ExrFrame &f) { f.displayHeight = 80; })}}
        << QStringList{"5 mismatch"} << "display window 64×80 where the series is the data window";
    QTest::addRow("without alpha")
        << "exr" << Frames{{2, with(2, [](ExrFrame &f) { f.alpha = false; })}}
        << QStringList{"2 mismatch"} << "channels B,G,R where the series is A,B,G,R";
    QTest::addRow("floats") << "exr" << Frames{{3, with(3, [](ExrFrame &f) { f.floats = true; })}}
                            << QStringList{"3 mismatch"}
                            << "pixel type float where the series is half";
    QTest::addRow("another compression")
        << "exr" << Frames{{6, with(6, [](ExrFrame &f) { f.compression = 4; })}}
        << QStringList{"6 mismatch"} << "compression piz where the series is zip";
    // Frames 1 to 5 are 64 wide and 6 to 10 are 56 wide. With five against five there is no
    // majority to call the other half a mismatch.
    Frames halves;
    for (int n = 6; n <= 10; ++n)
        halves[n] = with(n, [](ExrFrame &f) { f.width = 56; });
    QTest::addRow("half and half: no series' own") << "exr" << halves << QStringList() << "";
    // The 4 is copyOf, so frame 5 becomes a copy of the file of frame 4, and the exr(0) beside it
    // is ignored. The later frame is the one reported.
    QTest::addRow("a copied frame")
        << "exr" << Frames{{5, {exr(0), 4}}} << QStringList{"5 duplicate"}
        << "a copy, byte for byte, of f.0004.exr";
    // Frames 9 and 10 are both copied from 8, and both are bad. The detail compared is that of
    // frame 9.
    QTest::addRow("the last frame copied as placeholders")
        << "exr" << Frames{{9, {exr(0), 8}}, {10, {exr(0), 8}}}
        << QStringList{"9 duplicate", "10 duplicate"} << "a copy, byte for byte, of f.0008.exr";
    Frames hold;
    // One seed for all ten makes the files identical. A single copy in a moving series is a fault,
    // but a picture held throughout is not.
    for (int n = 1; n <= 10; ++n)
        hold[n] = {exr(1), 0};
    QTest::addRow("a hold: every frame alike") << "exr" << hold << QStringList() << "";
    // Black frames: one in a shot is small; a fade to black of frames alike is neither small
    // nor copies.
    QTest::addRow("a black frame")
        << "exr" << Frames{{5, with(5, [](ExrFrame &f) { f.black = true; })}}
        << QStringList{"5 small"} << "bytes, the median of the frames around it is";
    Frames fade;
    // The last four frames are far smaller than the six before them, yet none is bad, unlike the
    // lone black frame 5 in the row above.
    for (int n = 7; n <= 10; ++n)
        fade[n] = with(n, [](ExrFrame &f) { f.black = true; });
    QTest::addRow("a cut to black at the end") << "exr" << fade << QStringList() << "";
    // A mismatch is not a matter of EXR alone: the resolution of a PNG series is compared too.
    QTest::addRow("a png of another size")
        << "png" << Frames{{3, with(3, [](ExrFrame &f) { f.width = 60; })}}
        << QStringList{"3 mismatch"} << "60×64 where the series is 64×64";
    QTest::addRow("a copied png") << "png" << Frames{{8, {exr(0), 7}}} << QStringList{"8 duplicate"}
                                  << "a copy, byte for byte, of f.0007.png";
}

// What the series shows that one frame cannot: a frame unlike the rest, a copy of the one
// before it; and what it shares is no fault.
void TestCheck::seriesFaults()
{
    QFETCH(QString, ext);
    QFETCH(Frames, frames);
    QFETCH(QStringList, bad);
    QFETCH(QString, detail);
    QVERIFY(QDir().mkpath(folder()));
    const QDir dir(folder());
    for (int n = 1; n <= 10; ++n) {
        SeriesFrame f{{}, 0};
        f.exr.seed = n;
        // The row's frame if it gives one, otherwise the plain frame just made with its own number
        // as seed.
        f = frames.value(n, f);
        const QString path = dir.filePath(frameName(n, ext));
        // The source has been written by an earlier turn of this loop, so its bytes are on the
        // disk and the copy is exact.
        if (f.copyOf > 0)
            writeFile(path, readFile(dir.filePath(frameName(f.copyOf, ext))));
        else if (ext == QStringLiteral("exr"))
            frame_corpus::writeExrFrame(path, f.exr);
        else
            writeFile(path,
                      frame_corpus::pngFrame(f.exr.seed, f.exr.width, f.exr.height, f.exr.black));
    }
    for (const QStringList &mode :
         {QStringList{"--pattern", "f.####." + ext, "--start", "1", "--end", "10"},
          QStringList()}) {
        const Run r = run(mode + QStringList{"--check", "--format", "json", folder()});
        QCOMPARE(r.err, QByteArray());
        QCOMPARE(badOf(r.out), bad);
        QCOMPARE(r.code, bad.isEmpty() ? 0 : 1);
        // Only the first entry's detail is compared. It is a part of the text, because the full
        // one may hold figures that depend on how well the frames compress.
        if (!bad.isEmpty()) {
            const QJsonArray found =
                QJsonDocument::fromJson(r.out).object().value(QStringLiteral("bad")).toArray();
            const QString first =
                found.first().toObject().value(QStringLiteral("detail")).toString();
            QVERIFY2(first.contains(detail), qPrintable(first));
        }
        // The frames to render again hold them.
        const Run frameList = run(mode + QStringList{"--check", "--format", "frames", folder()});
        QCOMPARE(frameList.code, bad.isEmpty() ? 0 : 1);
    }
}

// --check=full: a PNG whose IHDR fails its checksum is sound to the quick check (--check,
// --check=quick) and corrupt to the full one, with a pattern and without.
void TestCheck::fullCheck()
{
    const QByteArray png = frame_corpus::pngFrame(1);
    QByteArray spoilt = frame_corpus::pngFrame(4);
    // A PNG has 8 bytes of signature, then for IHDR 4 of length, 4 of type and 13 of data, so its
    // checksum takes bytes 29 to 32. Byte 30 lies in it, and XOR with a value other than 0 is sure
    // to change it. The picture data is untouched.
    spoilt[30] = char(spoilt[30] ^ 0x5a);
    QMap<int, QByteArray> frames;
    for (int n = 1; n <= 6; ++n)
        frames[n] = n == 4 ? spoilt : frame_corpus::pngFrame(n);
    writeSeries(folder(), QStringLiteral("png"), png, 6, frames);
    for (const QStringList &mode : {QStringList{"--pattern", "f.####.png"}, QStringList()}) {
        // Both spellings must give the same answer: nothing bad and status 0, although the
        // checksum of frame 4 is wrong.
        for (const char *quick : {"--check", "--check=quick"}) {
            const Run r = run(mode + QStringList{quick, "--format", "json", folder()});
            QCOMPARE(badOf(r.out), QStringList());
            QCOMPARE(r.code, 0);
        }
        const Run r = run(mode + QStringList{"--check=full", "--format", "frames", folder()});
        QCOMPARE(r.err, QByteArray());
        // Discovery can find several series, so each line starts with the series' name and a tab;
        // with a pattern only the numbers are written.
        QCOMPARE(r.out, mode.isEmpty() ? QByteArray("f.####.png\t4\n") : QByteArray("4\n"));
        QCOMPARE(r.code, 1);
    }
}

// One series for all formats, with bad and missing frames side by side. The formats that list what
// to render again join them: 3, 5 and 6, so the count is 3, and in ranges the missing 5 and the
// empty 6 make one run.
void TestCheck::patternFormats_data()
{
    QTest::addColumn<QString>("format");
    QTest::addColumn<QByteArray>("out");
    // Frame 3 truncated, 5 missing, 6 empty.
    QTest::addRow("names") << "names" << QByteArray("f.0003.png\nf.0005.png\nf.0006.png\n");
    QTest::addRow("ranges") << "ranges" << QByteArray("f.0003.png\nf.0005.png..f.0006.png\n");
    QTest::addRow("frames") << "frames" << QByteArray("3,5,6\n");
    QTest::addRow("count") << "count" << QByteArray("3\n");
    // JSON keeps the two apart: runs and frames hold only the missing 5. The bad frames 3 and 6
    // still count as present, so 7 tested are 6 present and 1 missing.
    QTest::addRow("json") << "json"
                          << QByteArray("\"runs\":[[5,5]],\"frames\":\"5\",\"tested\":7,"
                                        "\"present\":6,\"missing\":1,\"bad\":[{\"frame\":3,"
                                        "\"name\":\"f.0003.png\",\"why\":\"truncated\",");
}

void TestCheck::patternFormats()
{
    QFETCH(QString, format);
    QFETCH(QByteArray, out);
    const QByteArray png = corpus("qt.png");
    // Frame 3 loses the last 12 bytes of its PNG, frame 6 is written with 0 bytes, and frame 5 is
    // removed below.
    writeSeries(folder(), QStringLiteral("png"), png, 7, {{3, png.chopped(12)}, {6, {}}});
    QVERIFY(QFile::remove(QDir(folder()).filePath(frameName(5, QStringLiteral("png")))));
    const Run r = run({"--check", "--pattern", "f.####.png", "--format", format, folder()});
    QCOMPARE(r.err, QByteArray());
    // Only parts of the JSON are compared: the piece from the runs to the reason of frame 3, and
    // the end. The detail of frame 3 in between is left open.
    if (format == u"json") {
        QVERIFY2(r.out.contains(out), r.out.constData());
        QVERIFY2(r.out.endsWith("\"why\":\"empty\",\"detail\":\"0 bytes\"}]}\n"),
                 r.out.constData());
    } else {
        QCOMPARE(r.out, out);
    }
    QCOMPARE(r.code, 1);
}

// The same seven frames as in patternFormats_data(), now found without a pattern. The table has a
// column of its own for the bad frames with their reasons, and the frames line names the series
// before its tab.
void TestCheck::discoveryFormats_data()
{
    QTest::addColumn<QString>("format");
    QTest::addColumn<QByteArray>("out");
    // Frame 3 truncated, 5 missing, 6 empty.
    QTest::addRow("table") << "table" << QByteArray("1 missing  5  2 bad  3 truncated, 6 empty\n");
    QTest::addRow("names") << "names" << QByteArray("f.0003.png\nf.0005.png\nf.0006.png\n");
    QTest::addRow("frames") << "frames" << QByteArray("f.####.png\t3,5,6\n");
    QTest::addRow("count") << "count" << QByteArray("3\n");
    QTest::addRow("json") << "json"
                          << QByteArray("\"tested\":7,\"present\":6,\"missing\":1,\"bad\":[{"
                                        "\"frame\":3,\"name\":\"f.0003.png\",\"why\":"
                                        "\"truncated\",");
}

void TestCheck::discoveryFormats()
{
    QFETCH(QString, format);
    QFETCH(QByteArray, out);
    const QByteArray png = corpus("qt.png");
    writeSeries(folder(), QStringLiteral("png"), png, 7, {{3, png.chopped(12)}, {6, {}}});
    QVERIFY(QFile::remove(QDir(folder()).filePath(frameName(5, QStringLiteral("png")))));
    const Run r = run({"--check", "--format", format, folder()});
    QCOMPARE(r.err, QByteArray());
    // The table and the JSON hold more than the row gives, such as what stands before this piece,
    // so they are searched; the other formats have to match byte for byte.
    if (format == u"table" || format == u"json") {
        QVERIFY2(r.out.contains(out), r.out.constData());
        if (format == u"json")
            QVERIFY2(r.out.endsWith("\"detail\":\"0 bytes\"}],\"mixed_padding\":false}\n"),
                     r.out.constData());
    } else {
        QCOMPARE(r.out, out);
    }
    QCOMPARE(r.code, 1);
}

// Without --check a bad frame is present, as it always was.
void TestCheck::withoutCheckNothingChanges()
{
    const QByteArray png = corpus("qt.png");
    // Frame 3 has 0 bytes, which --check would call empty. Without the option the status stays 0
    // and the JSON has no "bad" key at all.
    writeSeries(folder(), QStringLiteral("png"), png, 6, {{3, {}}});
    for (const QStringList &mode : {QStringList{"--pattern", "f.####.png"}, QStringList()}) {
        const Run json = run(mode + QStringList{"--format", "json", folder()});
        QCOMPARE(json.code, 0);
        QVERIFY2(!json.out.contains("\"bad\""), json.out.constData());
        const Run frames = run(mode + QStringList{"--format", "frames", folder()});
        QCOMPARE(frames.code, 0);
    }
}

void TestCheck::everyStrategyAgrees_data()
{
    QTest::addColumn<QString>("strategy");
    // Each name is a value of --strategy. The expected list is the same for all three, so the way
    // the folder is asked must not change the judgement.
    for (const char *s : {"stat", "snapshot", "auto"})
        QTest::addRow("%s", s) << s;
}

void TestCheck::everyStrategyAgrees()
{
    QFETCH(QString, strategy);
    const QByteArray exr = corpus("scan_zip.exr");
    writeSeries(folder(), QStringLiteral("exr"), exr, 30,
                {{2, {}}, {9, cut(exr, 0.9)}, {17, spoiled(exr)}, {30, corpus("half.exr")}});
    const Run r = run({"--check", "--strategy", strategy, "--pattern", "f.####.exr", "--format",
                       "json", folder()});
    // The bad frames come in the order of their numbers, with all four kinds of damage in one
    // series, the last frame included.
    QCOMPARE(badOf(r.out), (QStringList{"2 empty", "9 truncated", "17 corrupt", "30 truncated"}));
    QCOMPARE(r.code, 1);
}

void TestCheck::aFrameThatCannotBeOpened()
{
    // Taking the permissions away does not stop the superuser from opening the file, so the frame
    // would be found sound and the test would fail for no reason.
    if (::geteuid() == 0)
        QSKIP("the superuser opens every file");
    const QByteArray exr = corpus("scan_zip.exr");
    writeSeries(folder(), QStringLiteral("exr"), exr, 5);
    const QString locked = QDir(folder()).filePath(frameName(4, QStringLiteral("exr")));
    // No permission is left on the file, but it still shows in the folder: the frame is present,
    // and only opening it fails. Removing the work folder later needs rights on the folder, not on
    // this file.
    QVERIFY(QFile::setPermissions(locked, QFileDevice::Permissions()));
    for (const QStringList &mode : {QStringList{"--pattern", "f.####.exr"}, QStringList()}) {
        const Run r = run(mode + QStringList{"--check", "--format", "json", folder()});
        QCOMPARE(badOf(r.out), QStringList{"4 unreadable"});
        QCOMPARE(r.code, 1);
    }
}

void TestCheck::aShareThatFails_data()
{
    QTest::addColumn<QStringList>("mode");
    QTest::addColumn<QStringList>("bad");
    // The range is fixed by --start and --end, so it does not depend on which frames the share is
    // able to tell about.
    const QStringList pattern{"--pattern", "f.####.exr", "--start", "1", "--end", "6"};
    const QStringList both{"3 unreadable", "5 unreadable"};
    for (const char *strategy : {"stat", "snapshot", "auto"})
        QTest::addRow("%s", strategy) << pattern + QStringList{"--strategy", strategy} << both;
    QTest::addRow("series found") << QStringList{} << both;
}

// On a share with a failing disk a frame that cannot be asked for or read is unreadable, the
// same for every strategy, and the rest is judged.
void TestCheck::aShareThatFails()
{
    QFETCH(QStringList, mode);
    QFETCH(QStringList, bad);
#ifndef FAILING_SHARE_PATH
    QSKIP("built without FUSE (libfuse3-dev)");
#else
    // Declared before the server on purpose. Locals are destroyed in reverse order, so the server
    // is stopped and has unmounted the share before this folder is removed.
    QTemporaryDir mountDir;
    const QString backing = folder();
    const QByteArray exr = corpus("scan_zip.exr");
    writeSeries(backing, QStringLiteral("exr"), exr, 6);
    struct Server
    {
        QProcess process;
        ~Server()
        {
            // Asks with SIGTERM, on which the server unmounts, and then waits for it to end. As a
            // destructor this also runs when a QVERIFY or QSKIP leaves the function early.
            process.terminate();
            process.waitForFinished(kLong);
        }
    } server;
    // The two faults come at different steps: for frame 3 the query of its attributes fails, while
    // frame 5 can be asked for and opened but not read. Both have to end as unreadable.
    server.process.start(QStringLiteral(FAILING_SHARE_PATH),
                         {mountDir.path(), backing, "stat:f.0003.exr", "read:f.0005.exr"});
    QVERIFY(server.process.waitForStarted(kLong));
    // That the process has started does not mean that the share is there. The folder exists before
    // the mount and answers statfs too, so the type of its file system has to be compared.
    const auto mounted = [&] {
        struct statfs fs;
        return ::statfs(QFile::encodeName(mountDir.path()).constData(), &fs) == 0 &&
               fs.f_type == 0x65735546;
    };
    QElapsedTimer t;
    t.start();
    // Also stops when the server has ended, as it does when it cannot mount, instead of waiting
    // out the whole time.
    while (!mounted() && server.process.state() == QProcess::Running && t.elapsed() < kLong)
        QTest::qWait(10);
    // Where mounting is not allowed the test is skipped, not failed, since that says nothing about
    // the scan.
    if (!mounted())
        QSKIP("no FUSE share can be mounted here (/dev/fuse, fusermount3)");
    const Run r = run(mode + QStringList{"--check", "--format", "json", mountDir.path()});
    QCOMPARE(r.err, QByteArray());
    QCOMPARE(badOf(r.out), bad);
    QCOMPARE(r.code, 1);
#endif
}

// With -r every folder's series are judged.
void TestCheck::aTreeIsJudged()
{
    const QByteArray png = corpus("qt.png");
    const QString top = m_work->filePath(QStringLiteral("shot"));
    writeSeries(top, QStringLiteral("png"), png, 5);
    writeSeries(top + QStringLiteral("/beauty"), QStringLiteral("png"), png, 5, {{2, {}}});
    writeSeries(top + QStringLiteral("/depth"), QStringLiteral("png"), png, 5);
    // Run inside top with "." as the folder, so the names in the answer are relative to it.
    const Run r = run({"--check", "-r", "--format", "frames", "."}, top);
    QCOMPARE(r.err, QByteArray());
    // A sound series still gets its line, with nothing after the tab. One bad frame in one folder
    // is enough for status 1.
    QCOMPARE(r.out, QByteArray("f.####.png\t\nbeauty/f.####.png\t2\ndepth/f.####.png\t\n"));
    QCOMPARE(r.code, 1);
    // Asked for the sound folder alone, the same tree gives 0 and status 0.
    const Run sound = run({"--check", "-r", "--format", "count", "depth"}, top);
    QCOMPARE(sound.out, QByteArray("0\n"));
    QCOMPARE(sound.code, 0);
}

void TestCheck::watchWaitsOnABadFrame_data()
{
    QTest::addColumn<QString>("format");
    QTest::addColumn<QByteArray>("out");
    QTest::addColumn<QByteArray>("err");
    QTest::addRow("json") << "json"
                          << QByteArray("{\"event\":\"bad\",\"frame\":2,\"name\":\"f.0002.exr\","
                                        "\"why\":\"empty\",\"detail\":\"0 bytes\"}\n")
                          << QByteArray();
    // With a text format the message about the bad frame goes to the error output, and nothing is
    // expected at the start of the answer; with JSON it is an event in the answer itself.
    QTest::addRow("names") << "names" << QByteArray()
                           << QByteArray("morvent-scan: f.0002.exr is bad (empty: 0 bytes): "
                                         "waiting for it to be written again\n");
    // The list written at the end holds the bad frame 2 together with the missing 4.
    QTest::addRow("frames") << "frames" << QByteArray("2,4\n") << QByteArray();
}

// A frame there but bad does not count: the wait goes on, and its end lists it.
void TestCheck::watchWaitsOnABadFrame()
{
    QFETCH(QString, format);
    QFETCH(QByteArray, out);
    QFETCH(QByteArray, err);
    const QByteArray exr = corpus("scan_zip.exr");
    writeSeries(folder(), QStringLiteral("exr"), exr, 4, {{2, {}}});
    QVERIFY(QFile::remove(QDir(folder()).filePath(frameName(4, QStringLiteral("exr")))));
    // Nobody writes frame 2 again or brings frame 4, so only the timeout can end this wait, and
    // the status is 1.
    const Run r = run({"--watch", "--check", "--timeout", "0.2s", "--pattern", "f.####.exr",
                       "--start", "1", "--end", "4", "--format", format},
                      folder());
    QCOMPARE(r.code, 1);
    // Only the start is compared, as more may follow: in JSON the summary after the event, with
    // names the closing message. An empty expected text matches anything.
    QVERIFY2(r.out.startsWith(out), r.out.constData());
    QVERIFY2(r.err.startsWith(err), r.err.constData());
    if (format == u"json") {
        // What follows the event is the summary. It gives frame 4 alone as missing and counts the
        // bad frame 2 as present: 4 tested, 3 present, 1 missing.
        const QByteArray last = r.out.mid(out.size());
        QVERIFY2(last.contains("\"frames\":\"4\",\"tested\":4,\"present\":3,\"missing\":1,"
                               "\"bad\":[{\"frame\":2,"),
                 last.constData());
    }
    if (format == u"names")
        QVERIFY2(r.err.contains("still missing: 2,4\nmorvent-scan: of them bad: 2 empty\n"),
                 r.err.constData());
}

// A bad frame written again sound counts, and the wait ends.
void TestCheck::watchTakesAFrameWrittenAgain()
{
    const QByteArray exr = corpus("scan_zip.exr");
    // Half of frame 2 is there from the start, so no frame is missing and only the bad one keeps
    // the watch waiting.
    writeSeries(folder(), QStringLiteral("exr"), exr, 3, {{2, cut(exr, 0.5)}});
    const QString second = QDir(folder()).filePath(frameName(2, QStringLiteral("exr")));
    const QString before = QDir::currentPath();
    QDir::setCurrent(folder());
    // The arguments below name no folder; the current one serves. The guard puts the old one back
    // even when a check fails, and since it is declared before the watch, the watch is destroyed
    // first.
    const auto back = qScopeGuard([&] { QDir::setCurrent(before); });
    Watching w(
        {"--check", "--pattern", "f.####.exr", "--start", "1", "--end", "3", "--format", "json"});
    // Written again once the first check has found it bad.
    QTRY_VERIFY_WITH_TIMEOUT(w.out().startsWith("{\"event\":\"bad\",\"frame\":2,\"name\":"
                                                "\"f.0002.exr\",\"why\":\"truncated\","),
                             kLong);
    // Written whole under a name that the pattern does not match and then renamed over the bad
    // frame, so the watch never meets a half-written f.0002.exr.
    writeFile(second + QStringLiteral(".tmp"), exr);
    QCOMPARE(::rename(QFile::encodeName(second + QStringLiteral(".tmp")).constData(),
                      QFile::encodeName(second).constData()),
             0);
    QTRY_VERIFY_WITH_TIMEOUT(w.done(), kLong);
    QCOMPARE(w.code(), 0);
    const QByteArray out = w.out();
    QVERIFY2(out.contains("\n{\"event\":\"arrived\",\"frame\":2,\"name\":\"f.0002.exr\"}\n"),
             out.constData());
    // At the end nothing is missing, and the frame first told as bad is no longer in the list.
    QVERIFY2(out.endsWith("\"missing\":0,\"bad\":[]}\n"), out.constData());
}

// Even without --check: a frame written again in place and still open when the last frame
// comes does not count until it is closed.
void TestCheck::watchNeverEndsOverAFrameBeingWritten()
{
    // Only frame 1 exists at the start, which is why the watch first says that 2 of 3 are missing.
    writeSeries(folder(), QStringLiteral("bin"), "first", 1);
    const QByteArray first = QFile::encodeName(QDir(folder()).filePath(frameName(1, "bin")));
    const QString before = QDir::currentPath();
    QDir::setCurrent(folder());
    const auto back = qScopeGuard([&] { QDir::setCurrent(before); });
    Watching w({"--pattern", "f.####.bin", "--start", "1", "--end", "3", "--format", "json"});
    // Once the watch has begun: opened and cut, nothing written yet. Frame 3 comes after the
    // open, so that once the watch has told of it, it has seen the open too: the frame emptied
    // while open is being written.
    QTRY_COMPARE_WITH_TIMEOUT(w.line(), QStringLiteral("waiting: 2 of 3 missing …"), kLong);
    // O_TRUNC empties frame 1 at once, and the descriptor stays open, which is the state being
    // tested: a frame that was counted as present is now being written.
    const int fd = ::open(first.constData(), O_WRONLY | O_TRUNC | O_CLOEXEC);
    QVERIFY(fd >= 0);
    // Closes the file if a check below returns early, so that the watch is not left with a frame
    // that is open for good.
    auto closed = qScopeGuard([fd] { ::close(fd); });
    writeFile(QDir(folder()).filePath(frameName(3, "bin")), "third");
    const QByteArray writing = "{\"event\":\"writing\",\"frame\":1,\"name\":\"f.0001.bin\"}\n";
    const QByteArray arrived = "{\"event\":\"arrived\",\"frame\":3,\"name\":\"f.0003.bin\"}\n";
    // The whole output is compared, so the order counts as well: the writing of frame 1 is told
    // before the arrival of frame 3, and nothing else is said.
    QTRY_COMPARE_WITH_TIMEOUT(w.out(), writing + arrived, kLong);
    // Half written, the last frame written, and only then the first finished.
    QCOMPARE(::write(fd, "half", 4), ssize_t(4));
    writeFile(QDir(folder()).filePath(frameName(2, "bin")), "second");
    const QByteArray second = "{\"event\":\"arrived\",\"frame\":2,\"name\":\"f.0002.bin\"}\n";
    QTRY_COMPARE_WITH_TIMEOUT(w.out(), writing + arrived + second, kLong);
    // All three files exist now, and frame 1 has some bytes, but it is still open. Ending here
    // would hand on half a frame.
    QVERIFY(!w.done());
    QCOMPARE(::write(fd, " and all", 8), ssize_t(8));
    // The guard must let go before the file is closed by hand. Otherwise it would close the same
    // number a second time, which may by then belong to another file.
    closed.dismiss();
    ::close(fd);
    QTRY_VERIFY_WITH_TIMEOUT(w.done(), kLong);
    QCOMPARE(w.code(), 0);
    const QByteArray out = w.out();
    // Frame 1 is told as arrived only after the close, behind frame 2, although it was there
    // first.
    QVERIFY2(out.startsWith(writing + arrived + second +
                            "{\"event\":\"arrived\",\"frame\":1,\"name\":\"f.0001.bin\"}\n"),
             out.constData());
    // The 4 bytes written before and the 8 written after frame 2 came make the 12 of "half and
    // all": the same open file went on where it had stopped.
    QCOMPARE(readFile(QString::fromLocal8Bit(first)), QByteArray("half and all"));
}

void TestCheck::usageErrors_data()
{
    QTest::addColumn<QStringList>("args");
    QTest::addColumn<QByteArray>("err");
    QTest::addRow("ratio without check")
        << QStringList{"--small-ratio", "0.5"} << QByteArray("--small-ratio goes with --check");
    QTest::addRow("time without check")
        << QStringList{"--newer-than", "@0"} << QByteArray("--newer-than goes with --check");
    // Both ends and their outside: 1 itself is too much, a negative number too little, and a word
    // or an empty text is no number. 0 is allowed and tested in small_data().
    for (const char *ratio : {"1", "1.5", "-0.2", "half", ""}) {
        QTest::addRow("ratio %s", ratio)
            << QStringList{"--check", "--small-ratio", ratio}
            << QByteArray("--small-ratio must be 0 (no size rule) or above, and below 1");
    }
    // A text that is neither an existing file nor a time, a date with month 13 and day 40, a mark
    // for seconds without a number, and nothing at all.
    for (const char *time : {"no such file", "2026-13-40T14:00", "@soon", ""}) {
        QTest::addRow("time %s", time)
            << QStringList{"--check", "--newer-than", time} << QByteArray("--newer-than: \"");
    }
    // An empty depth is not taken as the plain --check, and capitals are not accepted.
    for (const char *depth : {"--check=", "--check=fast", "--check=FULL"})
        QTest::addRow("%s", depth) << QStringList{depth} << QByteArray("--check is quick or full");
    // The pattern has a range and would be complete but for the "*", with which a frame's name is
    // no longer one known file.
    QTest::addRow("wildcards") << QStringList{"--check", "--pattern", "f*.####.exr", "--start", "1",
                                              "--end",   "2"}
                               << QByteArray("--check judges the frames of named files");
}

void TestCheck::usageErrors()
{
    QFETCH(QStringList, args);
    QFETCH(QByteArray, err);
    // The folder exists and is empty, so the complaint can only come from the arguments. Nothing
    // may reach the standard output, and the status is 2, apart from the 1 that stands for bad or
    // missing frames.
    const Run r = run(args + QStringList{m_work->path()});
    QVERIFY2(r.err.contains(err), r.err.constData());
    QCOMPARE(r.out, QByteArray());
    QCOMPARE(r.code, 2);
}

// Runs all the functions on one TestCheck object, so its members last from the first test to the
// last. The class is declared in this source file, so the code that moc generates for it is
// included after it.
QTEST_MAIN(TestCheck)
#include "tst_check.moc"
