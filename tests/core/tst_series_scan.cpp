// SPDX-License-Identifier: MIT
// The series engine: how names are written, and that every way of asking the file system gives
// the same answers and the same failures, stepped with changing texts or run whole.
#include "core/frame_set.h"
#include "core/qt_bytes.h"
#include "core/scan_texts.h"
#include "engine/failure.h"
#include "engine/file_presence.h"
#include "engine/in_flight.h"
#include "engine/series_scan.h"
#include "support/presence_test.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <QTest>
#include <climits>
#include <fcntl.h>
#include <functional>
#include <sys/stat.h>
#include <unistd.h>

namespace {

struct Collect : engine::ScanSink
{
    QList<std::int32_t> numbers;
    QByteArrayList names;
    void missing(std::int32_t n, std::string_view name) override
    {
        numbers << n;
        names << core::qBytes(name);
    }
};

// Every way of asking: the strategies as the command line chooses them, and the queries kept
// in flight from the first number on (a few at a time, so that the flight wraps round), carried
// by each engine.
struct Way
{
    const char *name;
    std::function<std::unique_ptr<engine::Presence>(const engine::Series &)> make;
};

std::unique_ptr<engine::Presence> inFlight(const engine::Series &series,
                                           engine::FlightEngine engine, int depth = 3)
{
    return std::make_unique<engine::QueriesInFlight>(
        series.frames, series.minSize, engine::QueriesInFlight::Options{engine, false, depth});
}

const std::vector<Way> &ways()
{
    static const std::vector<Way> all{
        {"stat",
         [](const engine::Series &s) { return presenceFor(s, engine::Strategy::QueryEach); }},
        {"snapshot",
         [](const engine::Series &s) { return presenceFor(s, engine::Strategy::ReadOnce); }},
        {"auto", [](const engine::Series &s) { return presenceFor(s, engine::Strategy::Auto); }},
        {"in flight, io_uring",
         [](const engine::Series &s) { return inFlight(s, engine::FlightEngine::Ring); }},
        {"in flight, threads",
         [](const engine::Series &s) { return inFlight(s, engine::FlightEngine::Threads); }},
        {"in flight, io_uring, 64 at once",
         [](const engine::Series &s) { return inFlight(s, engine::FlightEngine::Ring, 64); }},
    };
    return all;
}

// The missing numbers, or the failure number as the only element, negated.
QList<std::int32_t> missingOf(const engine::Series &series, const Way &way)
{
    Collect c;
    try {
        const std::unique_ptr<engine::Presence> presence = way.make(series);
        engine::SeriesScan scan(series.frames, series.figure, *presence);
        scan.run(series, c);
        if (scan.missing() != c.numbers.size() || scan.tested() != series.frames.size())
            return {-999};
    } catch (const engine::Failure &f) {
        return {-f.number()};
    }
    return c.numbers;
}

QList<std::int32_t> missingOf(const engine::Series &series, engine::Strategy strategy)
{
    return missingOf(
        series, Way{"", [strategy](const engine::Series &s) { return presenceFor(s, strategy); }});
}

// The threads of this process: its own, or the kernel's that carry its io_uring queries
// (named "iou-wrk-..." and "iou-sqp-...").
int threadsOfThisProcess(bool kernels)
{
    int count = 0;
    QDir tasks(QStringLiteral("/proc/self/task"));
    for (const QString &task : tasks.entryList(QDir::Dirs | QDir::NoDotAndDotDot)) {
        QFile comm(tasks.filePath(task + QStringLiteral("/comm")));
        if (comm.open(QIODevice::ReadOnly))
            count += comm.readAll().startsWith("iou-") == kernels ? 1 : 0;
    }
    return count;
}

void touch(const QByteArray &path, qint64 size = 0)
{
    const int fd = ::open(path.constData(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    QVERIFY(fd >= 0);
    QCOMPARE(::ftruncate(fd, size), 0);
    ::close(fd);
}

} // namespace

class TestSeriesScan : public QObject
{
    Q_OBJECT

  private slots:
    void initTestCase();
    void frameSets_data();
    void frameSets();
    void names_data();
    void names();
    void strategiesAgree_data();
    void strategiesAgree();
    void textsApplyFromTheNextNumber();
    void theWidestSpanIsReadToo();
    void failures();
    void aFolderThatVanishesIsNoticed();
    void textsChangingMidScanDiscardTheLookahead_data();
    void textsChangingMidScanDiscardTheLookahead();
    void aFailureIsRaisedAtItsOwnNumber_data();
    void aFailureIsRaisedAtItsOwnNumber();
    void nothingInFlightOutlivesItsScan_data();
    void nothingInFlightOutlivesItsScan();
    void theEngineTheKernelAllows();
    void autoJudgesTheFolderBeforeReadingIt();
    void aFolderPutInThePlaceOfAnotherIsAskedInstead();

  private:
    QTemporaryDir m_dir;
    QByteArray m_folder;
};

void TestSeriesScan::initTestCase()
{
    m_folder = QFile::encodeName(m_dir.path()) + '/';
    const QByteArray f = m_folder;
    touch(f + "s_00.jpg", 10);
    touch(f + "target", 10);
    QCOMPARE(::symlink("target", (f + "s_01.jpg").constData()), 0);
    QCOMPARE(::symlink("nowhere", (f + "s_02.jpg").constData()), 0);
    QCOMPARE(::mkdir((f + "s_03.jpg").constData(), 0755), 0);
    QCOMPARE(::mkfifo((f + "s_04.jpg").constData(), 0600), 0);
    touch(f + ".s_05.jpg");
    touch(f + "s_06.jpg"); // empty
    touch(f + "s_08.jpg", 10);
    touch(f + "s_123.jpg"); // wider than the figure
    touch(f + "s_012.jpg"); // a leading zero too many: not 12
    touch(f + "s_-01.jpg"); // negative
    touch(f + "s_-0.jpg");  // never written for any number
    touch(f + "s_2147483647.jpg");
    touch(f + "s_-2147483648.jpg");
    touch(f + "s_99999999999.jpg"); // beyond 32 bits
    touch(f + "a_X07.txt");
    QCOMPARE(::mkdir((f + "sub").constData(), 0755), 0);
    touch(f + "sub/s_00.jpg");
    touch(f + "sub/.s_01.jpg");
}

void TestSeriesScan::frameSets_data()
{
    QTest::addColumn<QString>("text");
    QTest::addColumn<QList<std::int32_t>>("frames"); // empty: refused
    QTest::addColumn<QString>("bad");
    using L = QList<std::int32_t>;
    QTest::newRow("single") << "7" << L{7} << QString();
    QTest::newRow("range") << "1-4" << L{1, 2, 3, 4} << QString();
    QTest::newRow("step") << "1-10x3" << L{1, 4, 7, 10} << QString();
    QTest::newRow("step that misses the end") << "1-9x3" << L{1, 4, 7} << QString();
    QTest::newRow("descending, counted from the first written")
        << "10-1x3" << L{1, 4, 7, 10} << QString();
    QTest::newRow("descending from the top") << "9-1x3" << L{3, 6, 9} << QString();
    QTest::newRow("negative") << "-3--1" << L{-3, -2, -1} << QString();
    QTest::newRow("across zero") << "-2-2" << L{-2, -1, 0, 1, 2} << QString();
    QTest::newRow("list, unsorted, twice") << "5,1,3-4,5,2" << L{1, 2, 3, 4, 5} << QString();
    QTest::newRow("steps that interleave") << "0-8x2,1-9x3" << L{0, 1, 2, 4, 6, 7, 8} << QString();
    QTest::newRow("ranges that overlap") << "1-5,3-7" << L{1, 2, 3, 4, 5, 6, 7} << QString();
    QTest::newRow("blanks") << " 1 , 3 " << L{1, 3} << QString();
    QTest::newRow("the ends of 32 bits")
        << "2147483647,-2147483648" << L{INT_MIN, INT_MAX} << QString();
    QTest::newRow("beyond 32 bits") << "1,2147483648" << L{} << "2147483648";
    QTest::newRow("empty part") << "1,,2" << L{} << "";
    QTest::newRow("step 0") << "1-5x0" << L{} << "1-5x0";
    QTest::newRow("letters") << "1-5,a" << L{} << "a";
    QTest::newRow("open range") << "5-" << L{} << "5-";
    // Unicode's blanks as well as ASCII's; the bad part as it stands in the text, blanks and
    // characters UTF-8 cannot hold (a byte of an argument that is no character) included.
    QTest::newRow("wide blanks") << QStringLiteral("\u30001 -\u00a05\u2003,\u20287")
                                 << L{1, 2, 3, 4, 5, 7} << QString();
    QTest::newRow("the bad part unchanged")
        << QStringLiteral("1, 2x\u3000,3") << L{} << QStringLiteral(" 2x\u3000");
    QTest::newRow("a lone surrogate")
        << QStringLiteral("1,4") + QChar(0xdc80) + QStringLiteral(",\u00e9") << L{}
        << QStringLiteral("4") + QChar(0xdc80);
}

void TestSeriesScan::frameSets()
{
    QFETCH(QString, text);
    QFETCH(QList<std::int32_t>, frames);
    QFETCH(QString, bad);
    QString badPart = QStringLiteral("unset");
    const std::optional<core::FrameSet> set = core::parseFrameSet(text, &badPart);
    if (frames.isEmpty()) {
        QVERIFY(!set);
        QCOMPARE(badPart, bad);
        return;
    }
    QVERIFY(set);
    QList<std::int32_t> walked;
    for (core::FrameSet::Cursor c(*set); !c.atEnd(); c.advance())
        walked << c.number();
    QCOMPARE(walked, frames);
    QCOMPARE(set->size(), qint64(frames.size()));
    QCOMPARE(set->first(), frames.first());
    QCOMPARE(set->last(), frames.last());
}

void TestSeriesScan::names_data()
{
    QTest::addColumn<QByteArray>("folder");
    QTest::addColumn<QByteArray>("prefix");
    QTest::addColumn<QByteArray>("suffix");
    QTest::addColumn<int>("figure");
    QTest::addColumn<QList<std::int32_t>>("numbers");
    QTest::addColumn<QByteArrayList>("paths");
    QTest::addColumn<QByteArray>("lastEntry");
    using L = QList<std::int32_t>;
    using B = QByteArrayList;
    QTest::newRow("padded, then wider")
        << QByteArray("d/") << QByteArray("Test_") << QByteArray(".txt") << 4
        << L{7, 9999, 10000, 12345}
        << B{"d/Test_0007.txt", "d/Test_9999.txt", "d/Test_10000.txt", "d/Test_12345.txt"}
        << QByteArray("Test_12345.txt");
    QTest::newRow("negative: the sign before the zeros")
        << QByteArray() << QByteArray("f_") << QByteArray() << 3 << L{-5, -1000, 0, 5}
        << B{"f_-005", "f_-1000", "f_000", "f_005"} << QByteArray("f_005");
    QTest::newRow("no figure: the plain number")
        << QByteArray("/") << QByteArray("x") << QByteArray("y") << 0 << L{7, -7, INT_MIN, INT_MAX}
        << B{"/x7y", "/x-7y", "/x-2147483648y", "/x2147483647y"} << QByteArray("x2147483647y");
    QTest::newRow("entry behind a slash of the prefix")
        << QByteArray("a/") << QByteArray("b/.c") << QByteArray("/d") << 2 << L{1}
        << B{"a/b/.c01/d"} << QByteArray("d");
    QTest::newRow("a folder without its separator")
        << QByteArray("/tmp/ab") << QByteArray("c") << QByteArray() << 1 << L{3} << B{"/tmp/abc3"}
        << QByteArray("abc3");
}

void TestSeriesScan::names()
{
    QFETCH(QByteArray, folder);
    QFETCH(QByteArray, prefix);
    QFETCH(QByteArray, suffix);
    QFETCH(int, figure);
    QFETCH(QList<std::int32_t>, numbers);
    QFETCH(QByteArrayList, paths);
    QFETCH(QByteArray, lastEntry);
    engine::NameBuilder names;
    names.setParts(core::stdView(folder), core::stdView(prefix), core::stdView(suffix), figure);
    for (qsizetype i = 0; i < numbers.size(); ++i) {
        QCOMPARE(QByteArray(names.build(numbers[i])), paths[i]);
        QCOMPARE(core::qBytes(names.name()), paths[i].mid(folder.size()));
        QByteArray text;
        engine::NameBuilder::appendNumber(text, numbers[i], figure);
        QCOMPARE(prefix + text + suffix, paths[i].mid(folder.size()));
    }
    QCOMPARE(core::qBytes(names.entryName()), lastEntry);
    QCOMPARE(core::qBytes(names.entryFolder()) + lastEntry, paths.last());
}

void TestSeriesScan::strategiesAgree_data()
{
    QTest::addColumn<QByteArray>("prefix");
    QTest::addColumn<QByteArray>("suffix");
    QTest::addColumn<int>("figure");
    QTest::addColumn<std::int32_t>("first");
    QTest::addColumn<std::int32_t>("last");
    QTest::addColumn<qint64>("minSize");
    QTest::addColumn<QList<std::int32_t>>("missing");
    using L = QList<std::int32_t>;
    // Regular files and links to them count; dangling links, folders, FIFOs, hidden names don't.
    QTest::newRow("every kind of entry") << QByteArray("s_") << QByteArray(".jpg") << 2 << 0 << 9
                                         << qint64(0) << L{2, 3, 4, 5, 7, 9};
    QTest::newRow("min-size") << QByteArray("s_") << QByteArray(".jpg") << 2 << 0 << 8 << qint64(10)
                              << L{2, 3, 4, 5, 6, 7};
    QTest::newRow("wider numbers, and no leading zero too many")
        << QByteArray("s_") << QByteArray(".jpg") << 2 << 10 << 123 << qint64(0) << [] {
               L l;
               for (int n = 10; n < 123; ++n)
                   l << n;
               return l;
           }();
    QTest::newRow("negative and the ends of 32 bits")
        << QByteArray("s_") << QByteArray(".jpg") << 2 << -2 << 1 << qint64(0) << L{-2};
    QTest::newRow("the largest number") << QByteArray("s_") << QByteArray(".jpg") << 2
                                        << INT_MAX - 1 << INT_MAX << qint64(0) << L{INT_MAX - 1};
    QTest::newRow("the smallest number") << QByteArray("s_") << QByteArray(".jpg") << 2 << INT_MIN
                                         << INT_MIN + 1 << qint64(0) << L{INT_MIN + 1};
    QTest::newRow("wildcards") << QByteArray("a*") << QByteArray(".t?t") << 2 << 6 << 8 << qint64(0)
                               << L{6, 8};
    QTest::newRow("a star never finds a hidden name")
        << QByteArray("*s_") << QByteArray(".jpg") << 2 << 5 << 5 << qint64(0) << L{5};
    QTest::newRow("into a sub-folder, hidden by the entry's own name")
        << QByteArray("sub/s_") << QByteArray(".jpg") << 2 << 0 << 1 << qint64(0) << L{1};
    QTest::newRow("hidden through a sub-folder")
        << QByteArray("sub/.s_") << QByteArray(".jpg") << 2 << 1 << 1 << qint64(0) << L{1};
    QTest::newRow("nothing to test")
        << QByteArray("s_") << QByteArray(".jpg") << 2 << 5 << 4 << qint64(0) << L{};
}

void TestSeriesScan::strategiesAgree()
{
    QFETCH(QByteArray, prefix);
    QFETCH(QByteArray, suffix);
    QFETCH(int, figure);
    QFETCH(std::int32_t, first);
    QFETCH(std::int32_t, last);
    QFETCH(qint64, minSize);
    QFETCH(QList<std::int32_t>, missing);
    engine::Series series;
    series.folder = core::stdBytes(m_folder);
    series.prefix = core::stdBytes(prefix);
    series.suffix = core::stdBytes(suffix);
    series.figure = figure;
    series.frames = core::FrameSet::range(first, last);
    series.minSize = minSize;
    for (const Way &way : ways()) {
        const QList<std::int32_t> got = missingOf(series, way);
        if (got != missing)
            qInfo("asked %s", way.name);
        QCOMPARE(got, missing);
    }
    // The presence test of each path agrees.
    if (minSize == 0) {
        QList<std::int32_t> one;
        engine::NameBuilder names;
        names.setParts(core::stdView(m_folder), core::stdView(prefix), core::stdView(suffix),
                       figure);
        for (qint64 n = first; n <= last; ++n) {
            if (!core::presenceTest(QFile::decodeName(names.build(std::int32_t(n)))))
                one << std::int32_t(n);
        }
        QCOMPARE(one, missing);
    }
}

void TestSeriesScan::textsApplyFromTheNextNumber()
{
    // Stepped as the window steps it: the texts of each moment, and a folder that changes.
    const QString folder = QFile::decodeName(m_folder);
    engine::QueryEachName presence;
    engine::SeriesScan scan(core::FrameSet::range(0, 5), 2, presence);
    QList<bool> answers;
    const QString texts[][3] = {
        {folder, "s_", ".jpg"},             // 0: s_00.jpg
        {folder, "s_", ".jpg"},             // 1: a link to a file
        {folder + "sub/", "s_", ".jpg"},    // 2: no sub/s_02.jpg
        {folder + "sub", "/s_", ".jpg"},    // 3: the same folder, split elsewhere
        {folder, "s_", ".jpg"},             // 4: a FIFO
        {folder.chopped(1), "/s_", ".jpg"}, // 5: .s_05.jpg is hidden
    };
    core::ScanTexts asked(scan);
    for (const auto &t : texts) {
        QVERIFY(!scan.atEnd());
        answers << asked.test(t[0], t[1], t[2]);
    }
    QVERIFY(scan.atEnd());
    QCOMPARE(answers, (QList<bool>{true, true, false, false, false, false}));
    QCOMPARE(scan.tested(), 6);
    QCOMPARE(scan.missing(), 4);
}

void TestSeriesScan::theWidestSpanIsReadToo()
{
    // A span too wide for one bit a number is held another way, with the same answers.
    engine::ReadFolderOnce once(INT_MIN, INT_MAX);
    QVERIFY(once.read(core::stdBytes(m_folder), 0));
    engine::NameBuilder names;
    names.setParts(core::stdView(m_folder), "s_", ".jpg", 2);
    once.partsChanged(names);
    QList<std::int32_t> present;
    for (std::int32_t n : {INT_MIN, -2, -1, 0, 1, 2, 12, 123, INT_MAX}) {
        names.build(n);
        if (once.present(n, names))
            present << n;
    }
    QCOMPARE(present, (QList<std::int32_t>{INT_MIN, -1, 0, 1, 123, INT_MAX}));
}

void TestSeriesScan::failures()
{
    // A name too long to ask for, and a NUL in a name, fail in every strategy alike; a folder
    // that cannot be read fails before the first number.
    engine::Series series;
    series.folder = core::stdBytes(m_folder);
    series.prefix = core::stdBytes(QByteArray(300, 'n'));
    series.frames = core::FrameSet::range(0, 0);
    for (const Way &way : ways())
        QCOMPARE(missingOf(series, way), QList<std::int32_t>{-engine::BadFileName});
    series.prefix = core::stdBytes(QByteArray("s_\0", 3));
    QCOMPARE(missingOf(series, engine::Strategy::QueryEach),
             QList<std::int32_t>{-engine::BadFileName});
    for (const Way &way : ways()) {
        if (QByteArrayView(way.name).startsWith("in flight"))
            QCOMPARE(missingOf(series, way), QList<std::int32_t>{-engine::BadFileName});
    }
    auto checkFails = [](const QByteArray &folder) {
        try {
            engine::checkFolder(core::stdBytes(folder));
        } catch (const engine::Failure &f) {
            return f.systemError();
        }
        return 0;
    };
    QCOMPARE(checkFails(m_folder + "none/"), ENOENT);
    QCOMPARE(checkFails(m_folder + "s_00.jpg"), ENOTDIR);
    QCOMPARE(checkFails(m_folder), 0);
}

void TestSeriesScan::aFolderThatVanishesIsNoticed()
{
    // The folder removed during a run: noticed when the next run of missing names begins, or
    // at the end, under every way of asking; never "everything missing".
    for (const Way &way : ways()) {
        for (std::int32_t removedAt : {3, 5}) {
            QTemporaryDir dir;
            const QByteArray folder = QFile::encodeName(dir.path()) + "/";
            for (int n : {0, 1, 2, 3, 4})
                touch(folder + "v_" + QByteArray::number(n));
            engine::Series series;
            series.folder = core::stdBytes(folder);
            series.prefix = "v_";
            series.suffix = "";
            series.figure = 1;
            series.frames = core::FrameSet::range(0, 9);
            const std::unique_ptr<engine::Presence> inner = way.make(series);
            struct Removing : engine::Presence
            {
                engine::Presence &inner;
                QTemporaryDir &dir;
                std::int32_t at;
                Removing(engine::Presence &i, QTemporaryDir &d, std::int32_t a)
                    : inner(i), dir(d), at(a)
                {}
                void partsChanged(const engine::NameBuilder &names) override
                {
                    inner.partsChanged(names);
                }
                bool present(std::int32_t n, const engine::NameBuilder &names) override
                {
                    if (n == at)
                        dir.remove();
                    return inner.present(n, names);
                }
            } removing(*inner, dir, removedAt);
            engine::SeriesScan scan(series.frames, series.figure, removing);
            Collect c;
            int failure = 0;
            try {
                scan.run(series, c);
            } catch (const engine::FolderGone &f) {
                failure = f.systemError();
            }
            QVERIFY2(failure == ENOENT, way.name);
            QVERIFY2(c.numbers.isEmpty() || c.numbers.first() >= removedAt, way.name);
        }
    }
}

void TestSeriesScan::textsChangingMidScanDiscardTheLookahead_data()
{
    QTest::addColumn<int>("engine");
    QTest::addColumn<int>("depth");
    QTest::newRow("io_uring, 4 ahead") << int(engine::FlightEngine::Ring) << 4;
    QTest::newRow("threads, 4 ahead") << int(engine::FlightEngine::Threads) << 4;
    QTest::newRow("io_uring, 64 ahead") << int(engine::FlightEngine::Ring) << 64;
    QTest::newRow("threads, 64 ahead") << int(engine::FlightEngine::Threads) << 64;
}

void TestSeriesScan::textsChangingMidScanDiscardTheLookahead()
{
    // Two folders that answer every number the other way: an answer asked ahead for the old
    // texts would be wrong for the new ones. Each number is answered for the texts of its own
    // moment, as the presence test answers that path.
    QFETCH(int, engine);
    QFETCH(int, depth);
    QTemporaryDir dir;
    const QString root = dir.path() + u'/';
    QVERIFY(QDir(root).mkdir(QStringLiteral("even")) && QDir(root).mkdir(QStringLiteral("odd")));
    for (int n = 0; n < 40; ++n)
        touch(QFile::encodeName(root) + (n % 2 ? "odd" : "even") + "/f_" +
              QByteArray::number(n).rightJustified(2, '0'));
    const QString even = root + QStringLiteral("even/"), odd = root + QStringLiteral("odd/");
    struct Texts
    {
        QString folder, prefix, suffix;
    };
    QList<Texts> moments;
    for (int n = 0; n < 40; ++n) {
        // Runs of each, single numbers, a prefix that moves part of the folder into it, and
        // back to where a flight was dropped.
        if (n < 7 || (n >= 20 && n < 23) || n == 30)
            moments.append({even, QStringLiteral("f_"), QString()});
        else if (n < 12 || n == 24 || n == 31)
            moments.append({odd, QStringLiteral("f_"), QString()});
        else if (n < 20)
            moments.append({root, QStringLiteral("odd/f_"), QString()});
        else
            moments.append({root, QStringLiteral("even/f_"), QString()});
    }
    engine::QueriesInFlight presence(
        core::FrameSet::range(0, 39), 0,
        engine::QueriesInFlight::Options{engine::FlightEngine(engine), false, depth});
    engine::SeriesScan scan(core::FrameSet::range(0, 39), 2, presence);
    core::ScanTexts asked(scan);
    QList<bool> answers, expected;
    for (int n = 0; n < 40; ++n) {
        const Texts &t = moments[n];
        answers << asked.test(t.folder, t.prefix, t.suffix);
        expected << core::presenceTest(t.folder + t.prefix +
                                       QString::number(n).rightJustified(2, u'0'));
    }
    QCOMPARE(answers, expected);
    QVERIFY(presence.report().inFlight > 20);
}

void TestSeriesScan::aFailureIsRaisedAtItsOwnNumber_data()
{
    QTest::addColumn<int>("engine");
    QTest::newRow("io_uring") << int(engine::FlightEngine::Ring);
    QTest::newRow("threads") << int(engine::FlightEngine::Threads);
}

void TestSeriesScan::aFailureIsRaisedAtItsOwnNumber()
{
    // A name one byte too long from 100000 on: the numbers before it are answered, present or
    // missing, although the failing names were asked ahead; 100000 fails as statPresent fails.
    QFETCH(int, engine);
    const QByteArray prefix(250, 'n');
    touch(m_folder + prefix + "99998");
    const QByteArray tooLong = m_folder + prefix + "100000";
    int statFailure = 0, statNumber = 0;
    try {
        engine::statPresent(tooLong.constData());
    } catch (const engine::Failure &f) {
        statNumber = f.number();
        statFailure = f.systemError();
    }
    QCOMPARE(statNumber, int(engine::BadFileName));
    engine::QueriesInFlight presence(
        core::FrameSet::range(99990, 100009), 0,
        engine::QueriesInFlight::Options{engine::FlightEngine(engine), false, 8});
    engine::SeriesScan scan(core::FrameSet::range(99990, 100009), 4, presence);
    QList<bool> answers;
    try {
        while (!scan.atEnd())
            answers << scan.test(core::stdView(m_folder), core::stdView(prefix), {});
        QFAIL("no failure");
    } catch (const engine::Failure &f) {
        QCOMPARE(f.number(), statNumber);
        QCOMPARE(f.systemError(), statFailure);
        QCOMPARE(f.description(), engine::describeFailure(statNumber));
    }
    QCOMPARE(answers,
             (QList<bool>{false, false, false, false, false, false, false, false, true, false}));
    QCOMPARE(scan.number(), 100000);
    QVERIFY(::unlink((m_folder + prefix + "99998").constData()) == 0);
}

void TestSeriesScan::nothingInFlightOutlivesItsScan_data()
{
    QTest::addColumn<int>("engine");
    QTest::newRow("io_uring") << int(engine::FlightEngine::Ring);
    QTest::newRow("threads") << int(engine::FlightEngine::Threads);
}

void TestSeriesScan::nothingInFlightOutlivesItsScan()
{
    // A scan given up with a full flight (as a nested scan ends the one it interrupted): the
    // threads that carried its queries are gone with it, and the kernel's have nothing left to
    // carry, so that they go once idle (the kernel keeps an idle one a few seconds).
    QFETCH(int, engine);
    // What an earlier scan's ring left to the kernel goes first: a worker just started reads as
    // one of this process's own threads until it is named, and would be counted as one here.
    QTRY_COMPARE_WITH_TIMEOUT(threadsOfThisProcess(true), 0, 120000);
    const int before = threadsOfThisProcess(false);
    for (int round = 0; round < 3; ++round) {
        engine::QueriesInFlight presence(
            core::FrameSet::range(0, 9999), 0,
            engine::QueriesInFlight::Options{engine::FlightEngine(engine), false, 64});
        engine::SeriesScan scan(core::FrameSet::range(0, 9999), 4, presence);
        for (int n = 0; n < 100; ++n)
            scan.test(core::stdView(m_folder), "gone_", {});
        if (engine::FlightEngine(engine) == engine::FlightEngine::Threads)
            QVERIFY(threadsOfThisProcess(false) > before);
    }
    // A kernel worker of the ring is named a moment after it starts: until then it reads as
    // one of this process's own threads. The deadlines only bound a hang: the kernel lets an
    // idle worker go after a few seconds, later on a busy machine. No more threads than before:
    // one that was there before and has gone since (a kernel worker not yet named then) is no
    // thread of the scan.
    QTRY_VERIFY_WITH_TIMEOUT(threadsOfThisProcess(false) <= before, 120000);
    if (engine::FlightEngine(engine) == engine::FlightEngine::Ring)
        QTRY_COMPARE_WITH_TIMEOUT(threadsOfThisProcess(true), 0, 120000);
}

void TestSeriesScan::theEngineTheKernelAllows()
{
    // io_uring where this process may use it, threads where it may not; threads when asked.
    engine::Series series;
    series.folder = core::stdBytes(m_folder);
    series.prefix = "s_";
    series.suffix = ".jpg";
    series.figure = 2;
    series.frames = core::FrameSet::range(0, 9);
    const char *best = engine::QueriesInFlight::ringAllowed() ? "io_uring" : "threads";
    for (const auto &[engine, name] :
         {std::pair{engine::FlightEngine::Best, best}, std::pair{engine::FlightEngine::Ring, best},
          std::pair{engine::FlightEngine::Threads, "threads"}}) {
        engine::QueriesInFlight presence(series.frames, 0,
                                         engine::QueriesInFlight::Options{engine, false, 4});
        engine::SeriesScan scan(series.frames, series.figure, presence);
        Collect c;
        scan.run(series, c);
        QCOMPARE(c.numbers, (QList<std::int32_t>{2, 3, 4, 5, 7, 9}));
        QCOMPARE(QByteArray(presence.report().engine), QByteArray(name));
        QCOMPARE(presence.report().inFlight, 10);
    }
    qInfo("queries in flight here: %s", best);
}

void TestSeriesScan::autoJudgesTheFolderBeforeReadingIt()
{
    // A folder of many other names beside a short range is asked name by name without being
    // read first; a small one is read.
    QTemporaryDir dir;
    const QByteArray big = QFile::encodeName(dir.path()) + "/";
    for (int n = 0; n < 3000; ++n)
        touch(big + "other_" + QByteArray::number(n));
    engine::Series series;
    series.folder = core::stdBytes(big);
    series.prefix = "s_";
    series.figure = 2;
    series.frames = core::FrameSet::range(0, 9);
    // The estimate is near the number of names: within a factor of two either way.
    const qint64 estimate = engine::estimatedEntries(core::stdBytes(big));
    QVERIFY2(estimate >= 1500 && estimate <= 6000, QByteArray::number(estimate).constData());
    QVERIFY(dynamic_cast<engine::QueriesInFlight *>(
        engine::presenceFor(series, engine::Strategy::Auto).get()));
    series.folder = core::stdBytes(m_folder);
    QVERIFY(dynamic_cast<engine::ReadFolderOnce *>(
        engine::presenceFor(series, engine::Strategy::Auto).get()));
    // Wildcards read the folder whatever its size.
    series.folder = core::stdBytes(big);
    series.prefix = "other_*";
    QVERIFY(dynamic_cast<engine::ReadFolderOnce *>(
        engine::presenceFor(series, engine::Strategy::Auto).get()));
}

void TestSeriesScan::aFolderPutInThePlaceOfAnotherIsAskedInstead()
{
    // The folder renamed away at number 2 and another made under its name, holding the rest:
    // one query a name asks the folder the path names at each number, as stat(2) of the path
    // would, although the names are asked within the folder held open.
    QTemporaryDir dir;
    const QByteArray folder = QFile::encodeName(dir.path()) + "/series/";
    QCOMPARE(::mkdir(folder.constData(), 0755), 0);
    for (int n : {0, 1})
        touch(folder + "v_" + QByteArray::number(n));
    engine::Series series;
    series.folder = core::stdBytes(folder);
    series.prefix = "v_";
    series.figure = 1;
    series.frames = core::FrameSet::range(0, 9);
    const std::unique_ptr<engine::Presence> inner =
        engine::presenceFor(series, engine::Strategy::QueryEach);
    struct Replacing : engine::Presence
    {
        engine::Presence &inner;
        QByteArray folder;
        Replacing(engine::Presence &i, const QByteArray &f) : inner(i), folder(f) {}
        void partsChanged(const engine::NameBuilder &names) override { inner.partsChanged(names); }
        bool present(std::int32_t n, const engine::NameBuilder &names) override
        {
            if (n == 2) {
                const QByteArray old = folder.chopped(1) + ".old";
                if (::rename(folder.chopped(1).constData(), old.constData()) != 0 ||
                    ::mkdir(folder.constData(), 0755) != 0)
                    return false;
                for (int m = 2; m < 10; ++m)
                    touch(folder + "v_" + QByteArray::number(m));
            }
            return inner.present(n, names);
        }
        bool folderSeenSince(std::int32_t n) override { return inner.folderSeenSince(n); }
    } replacing(*inner, folder);
    engine::SeriesScan scan(series.frames, series.figure, replacing);
    Collect c;
    scan.run(series, c);
    QCOMPARE(c.numbers, QList<std::int32_t>{});
    QCOMPARE(scan.tested(), 10);
}

QTEST_GUILESS_MAIN(TestSeriesScan)
#include "tst_series_scan.moc"
