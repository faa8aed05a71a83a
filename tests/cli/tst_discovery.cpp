// SPDX-License-Identifier: MIT
// Discovery in-process: which names make a series and with which number, how their gaps are
// written in every format, and what a folder that cannot be read gives.
#include "scan_fixture.h"

#include "cli/scan_command.h"

#include <QDir>
#include <QTemporaryFile>
#include <sys/resource.h>

namespace {

struct Answer
{
    QByteArray out;
    QByteArray err;
    int code = -1;
};

// Runs the command as the program would, in the folder given.
Answer discover(const QStringList &args, const QString &folder)
{
    QTemporaryFile file;
    if (!file.open())
        return {};
    Answer a;
    cli::Console console;
    console.out = file.handle();
    console.error = [&a](const QString &line) { a.err += line.toUtf8() + '\n'; };
    const QString before = QDir::currentPath();
    QDir::setCurrent(folder);
    a.code = cli::runScan(QStringList{QStringLiteral("morvent-scan")} + args, console);
    QDir::setCurrent(before);
    file.seek(0);
    a.out = file.readAll();
    return a;
}

void touchAll(const QString &folder, const QByteArrayList &names)
{
    for (const QByteArray &name : names)
        write(QFile::decodeName(QFile::encodeName(folder) + '/' + name), "x");
}

// front + first … front + last + rear, padded to digits, without the numbers skipped.
QByteArrayList numbered(const char *front, int first, int last, int digits, const char *rear,
                        const QList<int> &skipped = {})
{
    QByteArrayList names;
    for (int n = first; n <= last; ++n) {
        if (!skipped.contains(n))
            names << front + QByteArray::number(n).rightJustified(digits, '0') + rear;
    }
    return names;
}

} // namespace

class TestDiscovery : public QObject
{
    Q_OBJECT

  private slots:
    void series_data();
    void series();
    void theSameFramesAsThePatternScan();
    void hugeSpansCostTheirRuns_data();
    void hugeSpansCostTheirRuns();
    void aFolderNotReadHasNoCount();
};

void TestDiscovery::series_data()
{
    QTest::addColumn<QByteArrayList>("names");
    QTest::addColumn<QStringList>("args");
    QTest::addColumn<QByteArray>("out");
    QTest::addColumn<int>("code");
    const QStringList frames{"--format", "frames"};
    // A digit inside the extension is no frame number.
    for (const char *ext : {".mp4", ".jp2", ".m4v", ".h264", ".3gp"}) {
        QTest::addRow("extension %s", ext) << numbered("scan_", 1, 5, 4, ext, {3}) << frames
                                           << "scan_####" + QByteArray(ext) + "\t3\n"
                                           << 1;
    }
    QTest::newRow("a numbered name before the frame")
        << numbered("file01.", 1, 4, 3, ".j2k", {2}) << frames << QByteArray("file01.###.j2k\t2\n")
        << 1;
    QTest::newRow("an extension of digits is the frame")
        << numbered("take.", 1, 3, 4, "", {2}) << frames << QByteArray("take.####\t2\n") << 1;
    // Each padding with two or more names is a series of its own.
    QTest::newRow("unpadded beside padded")
        << QByteArrayList{"head.001.tail", "head.002.tail", "head.1.tail", "head.2.tail"}
        << QStringList{}
        << QByteArray("head.###.tail  1-2        2 found       0 missing  (mixed padding)\n"
                      "head.#.tail    1-2        2 found       0 missing  (mixed padding)\n")
        << 0;
    QTest::newRow("a stray padded name beside an unpadded series")
        << numbered("f_", 1, 9, 1, ".exr", {5}) + QByteArrayList{"f_0001.exr"}
        << QStringList{"--singles"}
        << QByteArray("f_#.exr  1-9        8 found       1 missing  5  (mixed padding)\n"
                      "f_0001.exr  (no series)\n")
        << 1;
    // A signed zero is never what the names' rule writes for 0.
    QTest::newRow("signed zero") << QByteArrayList{"f_-0002.exr", "f_-0001.exr", "f_-0000.exr",
                                                   "f_0001.exr"}
                                 << QStringList{"--singles", "--format", "frames"}
                                 << QByteArray("f_####.exr\t0\n") << 1;
    // Names that hold a newline or a tab keep their record on one line.
    QTest::newRow("a newline in the table")
        << QByteArrayList{"a\nb_01.exr", "a\nb_03.exr"} << QStringList{}
        << QByteArray("$'a\\nb_##.exr'  1-3        2 found       1 missing  2\n") << 1;
    QTest::newRow("a tab and a quote in frames")
        << QByteArrayList{"it's\t_1.x", "it's\t_3.x"} << frames
        << QByteArray("$'it\\'s\\t_#.x'\t2\n") << 1;
    QTest::newRow("a newline in names keeps the bytes")
        << QByteArrayList{"a\nb_1.x", "a\nb_3.x"} << QStringList{"--format", "names"}
        << QByteArray("a\nb_2.x\n") << 1;
    // The range column is the range tested; columns by display width.
    QTest::newRow("the range tested")
        << numbered("r_", 1002, 1100, 4, ".exr", {1090, 1091, 1092, 1093, 1094, 1095})
        << QStringList{"--start", "1001"}
        << QByteArray("r_####.exr  1001-1100       93 found       7 missing  1001,1090-1095\n")
        << 1;
    QTest::newRow("Japanese names line up")
        << numbered("画像_", 1, 3, 2, ".png") + numbered("ab_", 1, 3, 2, ".png") << QStringList{}
        << QByteArray("ab_##.png    1-3        3 found       0 missing\n"
                      "画像_##.png  1-3        3 found       0 missing\n")
        << 0;
    // JSON: every object says its type and the schema; singles are objects too.
    QTest::newRow("json with singles")
        << QByteArrayList{"s_1.x", "s_2.x", "thumb.jpg"}
        << QStringList{"--singles", "--format", "json"}
        << QByteArray(
               "{\"schema\":1,\"type\":\"series\",\"folder\":\".\",\"pattern\":\"s_#.x\","
               "\"front\":\"s_\",\"figure\":1,\"rear\":\".x\",\"start\":1,\"end\":2,"
               "\"first\":1,\"last\":2,\"runs\":[],\"frames\":\"\",\"tested\":2,"
               "\"present\":2,\"missing\":0,\"mixed_padding\":false}\n"
               "{\"schema\":1,\"type\":\"single\",\"folder\":\".\",\"name\":\"thumb.jpg\"}\n")
        << 0;
}

void TestDiscovery::series()
{
    QFETCH(QByteArrayList, names);
    QFETCH(QStringList, args);
    QFETCH(QByteArray, out);
    QFETCH(int, code);
    QTemporaryDir dir;
    touchAll(dir.path(), names);
    const Answer a = discover(args, dir.path());
    QVERIFY2(a.err.isEmpty(), a.err.constData());
    QCOMPARE(a.out, out);
    QCOMPARE(a.code, code);
}

void TestDiscovery::theSameFramesAsThePatternScan()
{
    // The series discovery reports, scanned by its pattern, has the same gaps: both read the
    // names by one rule.
    QTemporaryDir dir;
    touchAll(dir.path(), QByteArrayList{"f_-0002.exr", "f_-0000.exr", "f_0001.exr", "f_0003.exr",
                                        "c_0001.mp4", "c_0003.mp4"});
    const Answer found = discover({"--format", "frames"}, dir.path());
    QCOMPARE(found.out, QByteArray("f_####.exr\t-1,0,2\nc_####.mp4\t2\n"));
    const Answer scanned =
        discover({"--pattern", "f_####.exr", "--start", "-2", "--end", "3", "--format", "frames"},
                 dir.path());
    QCOMPARE(scanned.out, QByteArray("-1,0,2\n"));
}

void TestDiscovery::hugeSpansCostTheirRuns_data()
{
    QTest::addColumn<QStringList>("args");
    QTest::addColumn<QByteArray>("out");
    QTest::newRow("the widest span")
        << QStringList{"--format", "frames"} << QByteArray("f_#.exr\t2-2147483646\n");
    QTest::newRow("interleaved steps")
        << QStringList{"--frames", "0-2147483646x2,1-2147483647x2", "--format", "frames"}
        << QByteArray("f_#.exr\t0,2-2147483646\n");
    QTest::newRow("count") << QStringList{"--format", "count"} << QByteArray("2147483645\n");
    QTest::newRow("json")
        << QStringList{"--format", "json"}
        << QByteArray("{\"schema\":1,\"type\":\"series\",\"folder\":\".\",\"pattern\":\"f_#.exr\","
                      "\"front\":\"f_\",\"figure\":1,\"rear\":\".exr\",\"start\":1,"
                      "\"end\":2147483647,\"first\":1,\"last\":2147483647,"
                      "\"runs\":[[2,2147483646]],\"frames\":\"2-2147483646\","
                      "\"tested\":2147483647,\"present\":2,\"missing\":2147483645,"
                      "\"mixed_padding\":false}\n");
}

void TestDiscovery::hugeSpansCostTheirRuns()
{
    // Two frames two billion apart: the gap is one run, never two billion numbers.
    QFETCH(QStringList, args);
    QFETCH(QByteArray, out);
    QTemporaryDir dir;
    touchAll(dir.path(), {"f_1.exr", "f_2147483647.exr"});
    rlimit before;
    ::getrlimit(RLIMIT_AS, &before);
    rlimit capped = before;
    // Far below what the numbers one by one would take (8 GB), far above what the runs take.
    if (capped.rlim_max == RLIM_INFINITY || capped.rlim_max > (rlim_t(4) << 30))
        capped.rlim_cur = rlim_t(4) << 30;
    const bool sanitized = qEnvironmentVariableIsSet("ASAN_OPTIONS");
    if (!sanitized)
        ::setrlimit(RLIMIT_AS, &capped);
    const Answer a = discover(args, dir.path());
    if (!sanitized)
        ::setrlimit(RLIMIT_AS, &before);
    QCOMPARE(a.out, out);
    QCOMPARE(a.code, 1);
}

void TestDiscovery::aFolderNotReadHasNoCount()
{
    QTemporaryDir dir;
    const Answer a = discover({"--format", "count", "gone"}, dir.path());
    QCOMPARE(a.code, 3);
    QCOMPARE(a.out, QByteArray());
    QVERIFY2(a.err.contains("gone: No such file or directory"), a.err.constData());
    // Beside a folder that was read, the count is that folder's.
    touchAll(dir.path(), {"f_1.x", "f_3.x"});
    QCOMPARE(discover({"--format", "count", "gone", "."}, dir.path()).out, QByteArray("1\n"));
}

QTEST_GUILESS_MAIN(TestDiscovery)
#include "tst_discovery.moc"
