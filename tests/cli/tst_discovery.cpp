// SPDX-License-Identifier: MIT
// Discovery in-process: which names make a series and with which number, how their gaps are
// written in every format, and what a folder that cannot be read gives.
#include "run_command.h"
#include "scan_fixture.h"

#include "cli/scan_command.h"

#include <QDir>
#include <QTemporaryFile>
#include <sys/resource.h>

namespace {

// Makes a small file for each name. Folder and name are joined as bytes and decoded once, since
// write() is given its path as a QString. Names that are no UTF-8 do not go through here; their
// test opens its files itself.
void touchAll(const QString &folder, const QByteArrayList &names)
{
    for (const QByteArray &name : names)
        write(QFile::decodeName(QFile::encodeName(folder) + '/' + name), "x");
}

// front + first … front + last + rear, padded to digits, without the numbers skipped.
QByteArrayList numbered(const char *front, int first, int last, int digits, const char *rear,
                        const QList<int> &skipped = {})
{
    // The padding only widens: a number with more figures than digits is written in full.
    // numbered("scan_", 1, 5, 4, ".mp4", {3}) gives scan_0001.mp4, scan_0002.mp4, scan_0004.mp4
    // and scan_0005.mp4.
    QByteArrayList names;
    for (int n = first; n <= last; ++n) {
        if (!skipped.contains(n))
            names << front + QByteArray::number(n).rightJustified(digits, '0') + rear;
    }
    return names;
}

} // namespace

// Qt Test runs each slot once for each row of the _data slot of the same name, or once if it has
// none. The tests fill a temporary folder, call run() with the arguments and that folder, and
// compare output, error text and exit code. The codes met here are 0 for no gap, 1 for missing
// frames, 2 for arguments that do not go together and 3 for a folder or list that could not be
// read.
class TestDiscovery : public QObject
{
    Q_OBJECT

  private slots:
    void series_data();
    void series();
    void tiles_data();
    void tiles();
    void numberedNamesOfNoSeriesAreNeverSilent();
    void aListIsGroupedAsAFolderIs();
    void theSameFramesAsThePatternScan();
    void hugeSpansCostTheirRuns_data();
    void hugeSpansCostTheirRuns();
    void aFolderNotReadHasNoCount();
    void findsTheSeries_data();
    void findsTheSeries();
    void aTreeInAStableOrder();
    void namesOfNoUtf8KeepTheirBytes();
};

// Each row gives the names in the folder, the arguments, the exact output and the exit code, which
// series() checks. The frames format writes the pattern, a tab and the missing numbers, with
// nothing after the tab when none is missing.
void TestDiscovery::series_data()
{
    QTest::addColumn<QByteArrayList>("names");
    QTest::addColumn<QStringList>("args");
    QTest::addColumn<QByteArray>("out");
    QTest::addColumn<int>("code");
    const QStringList frames{"--format", "frames"};
    // A digit inside the extension is no frame number.
    for (const char *ext : {".mp4", ".jp2", ".m4v", ".h264", ".3gp"}) {
        // Four files, 1, 2, 4 and 5, so 3 is missing. Were the digit of .mp4 taken as the frame,
        // it would be the same in all names and there would be no gap to find.
        QTest::addRow("extension %s", ext) << numbered("scan_", 1, 5, 4, ext, {3}) << frames
                                           << "scan_####" + QByteArray(ext) + "\t3\n"
                                           << 1;
    }
    // 01 is the same in every name and stays in the pattern as written; the number after it varies
    // and becomes ###.
    QTest::newRow("a numbered name before the frame")
        << numbered("file01.", 1, 4, 3, ".j2k", {2}) << frames << QByteArray("file01.###.j2k\t2\n")
        << 1;
    // Behind the last dot there are only digits, so they are the frame and not an extension: 1 and
    // 3 are there, 2 is missing.
    QTest::newRow("an extension of digits is the frame")
        << numbered("take.", 1, 3, 4, "", {2}) << frames << QByteArray("take.####\t2\n") << 1;
    // Each padding with two or more names is a series of its own.
    QTest::newRow("unpadded beside padded")
        << QByteArrayList{"head.001.tail", "head.002.tail", "head.1.tail", "head.2.tail"}
        << QStringList{}
        << QByteArray("head.###.tail  1-2        2 found       0 missing  (mixed padding)\n"
                      "head.#.tail    1-2        2 found       0 missing  (mixed padding)\n")
        << 0;
    // One name alone makes no series of four figures, so f_0001.exr is a single and adds nothing
    // to the eight found. It still marks the unpadded series as mixed, because the same front and
    // rear occur in two paddings.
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
    // The pattern is quoted in the shell's $'...' form, in which the quote inside the name needs a
    // backslash as well as the tab.
    QTest::newRow("a tab and a quote in frames")
        << QByteArrayList{"it's\t_1.x", "it's\t_3.x"} << frames
        << QByteArray("$'it\\'s\\t_#.x'\t2\n") << 1;
    // Unlike the table and the frames format, the names format quotes nothing: the missing name
    // comes out with its newline as it is.
    QTest::newRow("a newline in names keeps the bytes")
        << QByteArrayList{"a\nb_1.x", "a\nb_3.x"} << QStringList{"--format", "names"}
        << QByteArray("a\nb_2.x\n") << 1;
    // The range column is the range tested; columns by display width.
    QTest::newRow("the range tested")
        << numbered("r_", 1002, 1100, 4, ".exr", {1090, 1091, 1092, 1093, 1094, 1095})
        << QStringList{"--start", "1001"}
        << QByteArray("r_####.exr  1001-1100       93 found       7 missing  1001,1090-1095\n")
        << 1;
    // Each of the two Japanese characters takes two columns, so that pattern is 11 wide and
    // ab_##.png is 9. The shorter one gets two more spaces; counting characters or bytes would
    // shift the columns.
    QTest::newRow("Japanese names line up")
        << numbered("画像_", 1, 3, 2, ".png") + numbered("ab_", 1, 3, 2, ".png") << QStringList{}
        << QByteArray("ab_##.png    1-3        3 found       0 missing\n"
                      "画像_##.png  1-3        3 found       0 missing\n")
        << 0;
    // The frame need not be the last number: the last is the same in every name, an earlier
    // one varies.
    QTest::newRow("the frame before a fixed number")
        << QByteArrayList{"foofile_0001.0001.exr", "foofile_0002.0001.exr", "foofile_0003.0001.exr",
                          "foofile_0005.0001.exr"}
        << QStringList{}
        << QByteArray("foofile_####.0001.exr  1-5        4 found       1 missing  4\n") << 1;
    // 0001 is the same in the three shot names, so the version before it is taken as the number:
    // 1, 2 and 4 are there and 3 is missing. plate has no gap and ends at its tab. It comes second
    // because it has fewer names.
    QTest::newRow("versions of one frame, and a series beside them")
        << QByteArrayList{"shot_v001_0001.exr", "shot_v002_0001.exr", "shot_v004_0001.exr",
                          "plate.1001.dpx",     "plate.1002.dpx",     "take9.mov"}
        << QStringList{"--singles", "--format", "frames"}
        << QByteArray("shot_v###_0001.exr\t3\nplate.####.dpx\t\n") << 1;
    // The last number differs between the names, so it is the frame and 01 and 02 are part of the
    // front. That leaves a_02.0007.exr alone, a single and not a second version of a_01.
    QTest::newRow("a last number that varies keeps the frame there")
        << QByteArrayList{"a_01.0001.exr", "a_01.0002.exr", "a_02.0007.exr"}
        << QStringList{"--singles"}
        << QByteArray("a_01.####.exr  1-2        2 found       0 missing\n"
                      "a_02.0007.exr  (no series)\n")
        << 0;
    // Where the frame is read from names of several numbers, signs, long runs and odd bytes.
    QTest::newRow("several numbers, the last varies")
        << QByteArrayList{"cam2_take3_0001.exr", "cam2_take3_0002.exr", "cam2_take3_0004.exr"}
        << frames << QByteArray("cam2_take3_####.exr\t3\n") << 1;
    // Had the number been cut to 32 bits, or the rule moved on to another part of the name, false
    // series could appear. All three names are listed as singles, and with no series there is
    // nothing missing.
    QTest::newRow("a run beyond 32 bits is no frame, nor the number before it")
        << QByteArrayList{"id_12345678901.exr", "id_12345678902.exr", "id_2.exr"}
        << QStringList{"--singles"}
        << QByteArray("id_12345678901.exr  (no series)\nid_12345678902.exr  (no series)\n"
                      "id_2.exr  (no series)\n")
        << 0;
    // The same two frames in two widths make two series, of ten and of nine figures. Each lacks
    // 123456790 and each is marked as mixed.
    QTest::newRow("nine and ten digits, with and without a leading zero")
        << QByteArrayList{"f_123456789.exr", "f_123456791.exr", "f_0123456789.exr",
                          "f_0123456791.exr"}
        << QStringList{}
        << QByteArray("f_##########.exr  123456789-123456791        2 found       1 missing  "
                      "123456790  (mixed padding)\n"
                      "f_#########.exr   123456789-123456791        2 found       1 missing  "
                      "123456790  (mixed padding)\n")
        << 1;
    // Nothing follows the digits, so the pattern ends in its # signs.
    QTest::newRow("names ending in their digits") << QByteArrayList{"take_01", "take_02", "take_04"}
                                                  << frames << QByteArray("take_##\t3\n") << 1;
    // After '_' the dash is a sign: -3, -1 and 2 are there, which leaves -2, 0 and 1. After a
    // letter it belongs to the front, so shot-7 and shot-9 are the frames 7 and 9 and only 8 is
    // missing.
    QTest::newRow("signs after '_', none after a letter")
        << QByteArrayList{"shot_-001.exr", "shot_-003.exr", "shot_002.exr", "shot-7.exr",
                          "shot-9.exr"}
        << frames << QByteArray("shot_###.exr\t-2,0,1\nshot-#.exr\t8\n") << 1;
    QTest::newRow("hidden names are no frames")
        << QByteArrayList{".hidden_0001.exr", ".hidden_0002.exr", "v_0001.exr", "v_0003.exr"}
        << QStringList{"--singles", "--format", "frames"} << QByteArray("v_####.exr\t2\n") << 1;
    {
        // Many prefixes, each written padded and not: every one its own series, in the order of
        // their size and then their pattern, however many there are to tell apart.
        QByteArrayList names;
        // The expected lines are gathered in two parts because size comes first in the order: the
        // 60 padded series have three names each (1, 2 and 4), the 60 unpadded ones two (7 and 8).
        // So all padded lines stand before the first unpadded one.
        QByteArray padded, unpadded;
        for (int g = 0; g < 60; ++g) {
            const QByteArray front = "g" + QByteArray::number(g).rightJustified(2, '0') + "_";
            names << numbered(front, 1, 4, 4, ".exr", {3}) << numbered(front, 7, 8, 1, ".exr");
            padded += front + "####.exr\t3\n";
            unpadded += front + "#.exr\t\n";
        }
        QTest::newRow("many prefixes") << names << frames << padded + unpadded << 1;
    }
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

// The columns are those of series_data(). A tile's number is 1001 + u + 10 * v with u and v
// counted from 0, and a series of tiles has no gaps between its numbers as a series of frames has.
void TestDiscovery::tiles_data()
{
    QTest::addColumn<QByteArrayList>("names");
    QTest::addColumn<QStringList>("args");
    QTest::addColumn<QByteArray>("out");
    QTest::addColumn<int>("code");
    // Names that count from 1: u1_v1 is (0,0) and 1001, u2_v1 is (1,0) and 1002, u1_v2 is (0,1)
    // and 1011. The numbers 1003 to 1010 lie between them and are not reported as missing.
    const QByteArrayList mudbox{"tex_u1_v1.exr", "tex_u2_v1.exr", "tex_u1_v2.exr"};
    QTest::newRow("Mudbox's tiles are one series, none missing")
        << mudbox << QStringList{}
        << QByteArray("tex_u<U>_v<V>.exr  1001-1011        3 found       0 missing  tiles (u,v): "
                      "1001 (0,0), 1002 (1,0), 1011 (0,1)\n")
        << 0;
    // Here u and v start at 0, which the pattern tells by small letters, <u> and <v>, where names
    // that count from 1 give <U> and <V>.
    QTest::newRow("ZBrush's tiles count from 0")
        << QByteArrayList{"z_u0_v0.tif", "z_u9_v0.tif"} << QStringList{"--format", "frames"}
        << QByteArray("z_u<u>_v<v>.tif\t\n") << 0;
    // u10_v2 is (9,1), so 1001 + 9 + 10 = 1020. Only the two tiles that exist are tested, not the
    // 20 numbers from start to end, and each tile keeps the part of its name as written.
    QTest::newRow("the tiles in JSON")
        << QByteArrayList{"t_u1_v1.exr", "t_u10_v2.exr"} << QStringList{"--format", "json"}
        << QByteArray("{\"schema\":1,\"type\":\"series\",\"folder\":\".\",\"pattern\":"
                      "\"t_u<U>_v<V>.exr\",\"front\":\"t_\",\"figure\":1,\"rear\":\".exr\","
                      "\"start\":1001,\"end\":1020,\"first\":1001,\"last\":1020,\"runs\":[],"
                      "\"frames\":\"\",\"tested\":2,\"present\":2,\"missing\":0,"
                      "\"mixed_padding\":false,\"tiles\":[{\"tile\":1001,\"u\":0,\"v\":0,"
                      "\"name\":\"u1_v1\"},{\"tile\":1020,\"u\":9,\"v\":1,\"name\":"
                      "\"u10_v2\"}]}\n")
        << 0;
    // A tile one map has and another lacks is missing there.
    QTest::newRow("the tiles of the other maps")
        << QByteArrayList{"rock_diffuse_u1_v1.exr", "rock_diffuse_u2_v1.exr",
                          "rock_normal_u1_v1.exr",  "rock_normal_u1_v2.exr",
                          "wood_normal_u3_v1.exr",  "wood_normal_u4_v1.exr"}
        << QStringList{"--format", "names"}
        << QByteArray("rock_diffuse_u1_v2.exr\nrock_normal_u2_v1.exr\n") << 1;
    // The fronts differ only in a version number. Compared as two maps, v1 would lack u1_v2 and v2
    // would lack u2_v1, a count of 2; as versions they are not held against each other and the
    // count is 0.
    QTest::newRow("versions are no other maps")
        << QByteArrayList{"tex_v1_u1_v1.exr", "tex_v1_u2_v1.exr", "tex_v2_u1_v1.exr",
                          "tex_v2_u1_v2.exr"}
        << QStringList{"--format", "count"} << QByteArray("0\n") << 0;
    // One tile is no series; names padded or out of a tile's range are numbered names as any.
    QTest::newRow("one tile") << QByteArrayList{"tex_u1_v1.exr", "f_1.exr", "f_2.exr"}
                              << QStringList{"--format", "frames", "--singles"}
                              << QByteArray("f_#.exr\t\n") << 0;
    // v01 is padded, and u11 is past the ten tiles of a row, so neither pair is read as tiles.
    // Both fall back to the rule for numbered names, where the last number is the frame.
    QTest::newRow("no tiles") << QByteArrayList{"a_u1_v01.exr", "a_u1_v02.exr", "b_u11_v1.exr",
                                                "b_u11_v2.exr"}
                              << QStringList{"--format", "frames"}
                              << QByteArray("a_u1_v##.exr\t\nb_u11_v#.exr\t\n") << 0;
    // tiles() takes a path of its own for this row: it writes a list file and passes that, so the
    // "-" and the last two columns are not used.
    QTest::newRow("a list") << mudbox << QStringList{"--from-list", "-"} << QByteArray() << 0;
}

// A texture's tiles as discovery finds them.
void TestDiscovery::tiles()
{
    QFETCH(QByteArrayList, names);
    QFETCH(QStringList, args);
    QFETCH(QByteArray, out);
    QFETCH(int, code);
    QTemporaryDir dir;
    touchAll(dir.path(), names);
    if (args.contains(QStringLiteral("--from-list"))) {
        // The same series from a list of the names as from the folder.
        const QString list = dir.filePath(QStringLiteral("list"));
        // The list lies in the very folder that is scanned. Its name has no number and singles are
        // not asked for, so it does not show in the folder's output.
        write(list, names.join('\n') + '\n');
        const Run folder = run({"--format", "json"}, dir.path());
        QCOMPARE(run({"--from-list", list, "--format", "json"}).out, folder.out);
        // Keeps the comparison above from passing on two outputs that are alike but hold no tiles.
        QVERIFY(folder.out.contains("\"tiles\":[{\"tile\":1001"));
        return;
    }
    const Run a = run(args, dir.path());
    // Looked at before the output, so that a run that complained shows its message and not just a
    // difference in the output.
    QVERIFY2(a.err.isEmpty(), a.err.constData());
    QCOMPARE(a.out, out);
    QCOMPARE(a.code, code);
}

void TestDiscovery::series()
{
    QFETCH(QByteArrayList, names);
    QFETCH(QStringList, args);
    QFETCH(QByteArray, out);
    QFETCH(int, code);
    QTemporaryDir dir;
    touchAll(dir.path(), names);
    const Run a = run(args, dir.path());
    QVERIFY2(a.err.isEmpty(), a.err.constData());
    QCOMPARE(a.out, out);
    QCOMPARE(a.code, code);
}

void TestDiscovery::numberedNamesOfNoSeriesAreNeverSilent()
{
    QTemporaryDir dir;
    touchAll(dir.path(), {"a_1.exr", "b_7.tif", "readme.txt"});
    // a_1.exr and b_7.tif have a number but no partner, which is the 2 of the message; readme.txt
    // has no number and is not counted. The note goes to the error output and leaves the exit code
    // at 0.
    const Run a = run({}, dir.path());
    QCOMPARE(a.code, 0);
    QCOMPARE(a.out, QByteArray());
    QCOMPARE(a.err, QByteArray("morvent-scan: no series found; names with a number but in no "
                               "series: 2 (--singles lists them)\n"));
    // With --singles the names are in the output, so the note is not written. The listing also has
    // readme.txt, which the note did not count.
    const Run listed = run({"--singles"}, dir.path());
    QCOMPARE(listed.err, QByteArray());
    QCOMPARE(listed.out, QByteArray("a_1.exr  (no series)\nb_7.tif  (no series)\n"
                                    "readme.txt  (no series)\n"));
    // Names without a number are no series, and nothing to say.
    QTemporaryDir plain;
    touchAll(plain.path(), {"readme.txt", "thumb.jpg"});
    QCOMPARE(run({}, plain.path()).err, QByteArray());
}

void TestDiscovery::aListIsGroupedAsAFolderIs()
{
    // Names and paths, CR LF line ends and blank lines included; nothing of them is on disk.
    QTemporaryDir dir;
    const QString list = dir.filePath(QStringLiteral("list"));
    // Hidden names are skipped in a list as in a folder. If shot/.f_0003.exr counted, it could
    // close the gap that the first series is expected to have at 3.
    write(list, "shot/f_0001.exr\r\nshot/f_0002.exr\n\nshot/f_0004.exr\n"
                "foofile_0001.0001.exr\nfoofile_0002.0001.exr\nfoofile_0004.0001.exr\n"
                "/abs/x_1.tif\n/abs/x_2.tif\nthumb.jpg\n"
                "shot/.f_0003.exr\n.h_1.exr\n.h_2.exr\n/abs/.x_3.tif\n");
    const Run a = run({"--from-list", list, "--format", "frames", "--singles"});
    QCOMPARE(a.err, QByteArray());
    QCOMPARE(a.code, 1);
    // Names are grouped within their folder, and the path stays in front of the pattern. thumb.jpg
    // has no line in spite of --singles, because the frames format writes series only.
    QCOMPARE(a.out, QByteArray("shot/f_####.exr\t3\nfoofile_####.0001.exr\t3\n/abs/x_#.tif\t\n"));
    // The same answer as a folder of those names gives.
    QTemporaryDir folder;
    touchAll(folder.path(), {"foofile_0001.0001.exr", "foofile_0002.0001.exr",
                             "foofile_0004.0001.exr", "thumb.jpg", ".h_1.exr", ".h_2.exr"});
    // The same names as the folder just filled. The list has no paths, so the folder field of the
    // JSON is the same on both sides and the outputs can be compared whole.
    write(list, "foofile_0001.0001.exr\nfoofile_0002.0001.exr\nfoofile_0004.0001.exr\nthumb.jpg\n"
                ".h_1.exr\n.h_2.exr\n");
    QCOMPARE(run({"--from-list", list, "--format", "json", "--singles"}).out,
             run({"--format", "json", "--singles"}, folder.path()).out);
    // The length of 12 is needed: two names of five bytes, each with its NUL. Without it the
    // QByteArray would end at the first NUL and the list would hold one name.
    write(list, QByteArray("a_1.x\0a_3.x\0", 12));
    const Run nul = run({"--from-list", list, "-0", "--format", "frames"});
    QCOMPARE(nul.out, QByteArray("a_#.x\t2\n"));
    // The two options contradict each other, which is an error in the arguments and gives 2.
    const Run bad = run({"--from-list", list, "-r"});
    QCOMPARE(bad.code, 2);
    QVERIFY(bad.err.startsWith("morvent-scan: --from-list groups the names of a list: it takes "
                               "no FOLDER and no -r\n"));
    // A list that cannot be read gives 3, as a folder does.
    QCOMPARE(run({"--from-list", dir.filePath(QStringLiteral("nosuch"))}).code, 3);
}

void TestDiscovery::theSameFramesAsThePatternScan()
{
    // The series discovery reports, scanned by its pattern, has the same gaps: both read the
    // names by one rule.
    QTemporaryDir dir;
    // f_-0000.exr is there to be left out: the frames of f_ are -2, 1 and 3, so 0 stays missing
    // beside -1 and 2.
    touchAll(dir.path(), QByteArrayList{"f_-0002.exr", "f_-0000.exr", "f_0001.exr", "f_0003.exr",
                                        "c_0001.mp4", "c_0003.mp4"});
    const Run found = run({"--format", "frames"}, dir.path());
    QCOMPARE(found.out, QByteArray("f_####.exr\t-1,0,2\nc_####.mp4\t2\n"));
    // The range given is the one discovery found by itself, from the first frame, -2, to the last,
    // 3. With one pattern asked for, the line holds the numbers alone, without pattern and tab.
    const Run scanned =
        run({"--pattern", "f_####.exr", "--start", "-2", "--end", "3", "--format", "frames"},
            dir.path());
    QCOMPARE(scanned.out, QByteArray("-1,0,2\n"));
}

// There is no column for the exit code, since each row leaves a gap and the test expects 1 for all
// of them.
void TestDiscovery::hugeSpansCostTheirRuns_data()
{
    QTest::addColumn<QStringList>("args");
    QTest::addColumn<QByteArray>("out");
    // 1 and 2147483647 exist, the latter being the largest 32-bit signed number. The gap between
    // them is 2147483645 numbers, written as one run.
    QTest::newRow("the widest span")
        << QStringList{"--format", "frames"} << QByteArray("f_#.exr\t2-2147483646\n");
    // The even numbers from 0 and the odd ones from 1 together cover every number from 0 up. The
    // gap has to come out as one run again, though each part alone has steps of 2. Here 0 is
    // tested as well, and missing.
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
    // The command runs inside this process, so the limit covers the test itself; the old one is
    // kept to be put back.
    rlimit before;
    ::getrlimit(RLIMIT_AS, &before);
    // Only the soft limit is lowered, because a process may raise it again up to the hard one.
    // Where the hard limit is already 4 GB or less, the copy stays as it is.
    rlimit capped = before;
    // Far below what the numbers one by one would take (8 GB), far above what the runs take.
    if (capped.rlim_max == RLIM_INFINITY || capped.rlim_max > (rlim_t(4) << 30))
        capped.rlim_cur = rlim_t(4) << 30;
    // AddressSanitizer reserves far more address space than the cap allows, so under it the run
    // goes without a limit and only the results are checked.
    const bool sanitized = qEnvironmentVariableIsSet("ASAN_OPTIONS");
    if (!sanitized)
        ::setrlimit(RLIMIT_AS, &capped);
    const Run a = run(args, dir.path());
    // Put back before the comparisons: a QCOMPARE that fails returns from the function at once and
    // would leave the cap on the tests that follow.
    if (!sanitized)
        ::setrlimit(RLIMIT_AS, &before);
    QCOMPARE(a.out, out);
    QCOMPARE(a.code, 1);
}

void TestDiscovery::aFolderNotReadHasNoCount()
{
    QTemporaryDir dir;
    // The folder does not exist. A count of 0 would read as "nothing missing", so nothing is
    // written and the exit code is 3.
    const Run a = run({"--format", "count", "gone"}, dir.path());
    QCOMPARE(a.code, 3);
    QCOMPARE(a.out, QByteArray());
    QVERIFY2(a.err.contains("gone: No such file or directory"), a.err.constData());
    // Beside a folder that was read, the count is that folder's.
    touchAll(dir.path(), {"f_1.x", "f_3.x"});
    // f_1.x and f_3.x leave one gap, 2, and the folder that failed adds no line of its own.
    QCOMPARE(run({"--format", "count", "gone", "."}, dir.path()).out, QByteArray("1\n"));
}

void TestDiscovery::findsTheSeries_data()
{
    // A shot folder as a renderer leaves it: two series with gaps, unfinished writes, a
    // thumbnail, a series padded beyond its width, a negative pre-roll, mixed paddings.
    QTest::addColumn<QStringList>("args");
    QTest::addColumn<QByteArray>("out");
    QTest::addColumn<int>("code");
    // Most names come first: 19, 15, 5, 3, then the two pairs. f_10000.exr belongs to the series
    // of four figures, as its number has outgrown the padding; with 1 and 2 that leaves 3 to 9999,
    // which is 9997 missing.
    QTest::newRow("table")
        << QStringList{}
        << QByteArray("beauty.####.exr  1-20          19 found       1 missing  7\n"
                      "depth.####.exr   1-15          15 found       0 missing\n"
                      "pre.####.exr     -3-2           5 found       1 missing  -1\n"
                      "f_####.exr       1-10000        3 found    9997 missing  3-9999\n"
                      "m_###.x          1-2            2 found       0 missing  (mixed padding)\n"
                      "m_##.x           1-2            2 found       0 missing  (mixed padding)\n")
        << 1;
    // The fixed range replaces each series' own: frames outside it are neither tested nor missing,
    // so beauty's gap at 7 is gone, while 3 is now missing from the series that stop at 2.
    QTest::newRow("a range fixed for every series")
        << QStringList{"--start", "1", "--end", "3", "--format", "frames"}
        << QByteArray("beauty.####.exr\t\n"
                      "depth.####.exr\t\n"
                      "pre.####.exr\t3\n"
                      "f_####.exr\t3\n"
                      "m_###.x\t3\n"
                      "m_##.x\t3\n")
        << 1;
    // An empty expected output tells findsTheSeries() to look at chosen lines instead of the
    // whole.
    QTest::newRow("json lines") << QStringList{"--format", "json", "--frames", "1-20x2"}
                                << QByteArray() << 1;
    // One number for all series together: 1 of beauty, 1 of pre and 9997 of f_.
    QTest::newRow("count") << QStringList{"--format", "count"} << QByteArray("9999\n") << 1;
    // The end lies one past beauty's last frame, 20, so a name is due that no file of the series
    // has.
    QTest::newRow("names") << QStringList{"--format", "names", "--end", "21"} << QByteArray() << 1;
}

void TestDiscovery::findsTheSeries()
{
    QFETCH(QStringList, args);
    QFETCH(QByteArray, out);
    QFETCH(int, code);
    QTemporaryDir dir;
    QDir d(dir.path());
    auto touch = [&](const QString &name) { write(d.filePath(name), "x"); };
    // beauty runs to 20 without 7, depth to 15 without a gap.
    for (int n = 1; n <= 20; ++n) {
        if (n != 7)
            touch(QStringLiteral("beauty.%1.exr").arg(n, 4, 10, QLatin1Char('0')));
        if (n <= 15)
            touch(QStringLiteral("depth.%1.exr").arg(n, 4, 10, QLatin1Char('0')));
    }
    for (const char *name : {"beauty.0021.exr.tmp", "beauty.0022.exr.tmp", "thumb.jpg",
                             "pre.-0003.exr", "pre.-0002.exr", "pre.0000.exr", "pre.0001.exr",
                             "pre.0002.exr", "f_0001.exr", "f_0002.exr", "f_10000.exr", "m_01.x",
                             "m_02.x", "m_001.x", "m_002.x", ".hidden_01.x", ".hidden_02.x"})
        touch(QLatin1String(name));
    // Two folders with numbered names: they are not files and may not show up as a series, which
    // no expected output has.
    QVERIFY(d.mkdir(QStringLiteral("sub_01")));
    QVERIFY(d.mkdir(QStringLiteral("sub_02")));
    const Run r = run(args, dir.path());
    QVERIFY2(r.err.isEmpty(), r.err.constData());
    QCOMPARE(r.code, code);
    if (!out.isEmpty()) {
        QCOMPARE(r.out, out);
        return;
    }
    const QByteArrayList lines = r.out.split('\n');
    if (args.contains("json")) {
        // The seventh piece is the empty one after the last newline.
        QCOMPARE(lines.size(), 7); // six objects, each on its line
        // start and end are the range tested, first and last the frames found. 1-20x2 tests 1, 3
        // and so on to 19, so end is 19 while last is 20; ten are tested, and only 7 is missing.
        QCOMPARE(lines[0],
                 QByteArray("{\"schema\":1,\"type\":\"series\",\"folder\":\".\","
                            "\"pattern\":\"beauty.####.exr\",\"front\":\"beauty.\",\"figure\":4,"
                            "\"rear\":\".exr\",\"start\":1,\"end\":19,\"first\":1,\"last\":20,"
                            "\"runs\":[[7,7]],\"frames\":\"7\",\"tested\":10,\"present\":9,"
                            "\"missing\":1,\"mixed_padding\":false}"));
        // The third line, because pre has fewer names than beauty and depth.
        QVERIFY(
            lines[2].startsWith("{\"schema\":1,\"type\":\"series\",\"folder\":\".\","
                                "\"pattern\":\"pre.####.exr\",\"front\":\"pre.\",\"figure\":4,"));
    } else {
        // Only the row with the names format gets here.
        QVERIFY(lines.contains("beauty.0007.exr"));
        QVERIFY(lines.contains("beauty.0021.exr")); // the end fixed at 21
        QVERIFY(lines.contains("pre.-0001.exr"));
        // beauty.0021.exr.tmp exists, yet it neither stands for frame 21 nor appears as a name
        // itself.
        QVERIFY(!lines.contains("beauty.0021.exr.tmp"));
    }
}

void TestDiscovery::aTreeInAStableOrder()
{
    // Each folder once, sorted by path, whatever the reads' order; hidden folders and links to
    // folders are not entered; an unreadable folder is reported and the others still are.
    QTemporaryDir dir;
    QDir d(dir.path());
    QStringList folders;
    // Made from 39 down to 0, so that an order that merely followed the creation of the folders
    // would not be the sorted one.
    for (int i = 39; i >= 0; --i)
        folders << QStringLiteral("shot%1/render").arg(i, 2, 10, QLatin1Char('0'));
    folders << QStringLiteral(".cache/render") << QStringLiteral("zz");
    for (const QString &f : std::as_const(folders)) {
        QVERIFY(d.mkpath(f));
        for (int n = 1; n <= 5; ++n) {
            // Every folder but zz lacks frame 3, so each shot has a gap to report and zz has none.
            if (n != 3 || f.startsWith(u'z'))
                write(d.filePath(f + QStringLiteral("/f_%1.exr").arg(n)), "x");
        }
    }
    // If the link were followed, the series of shot00 would be found a second time under
    // link/render.
    QVERIFY(QFile::link(d.filePath(QStringLiteral("shot00")), d.filePath(QStringLiteral("link"))));
    // One thread and sixteen have to give the same bytes; the lines are then checked on the first
    // output only.
    const Run one = run({"-r", "--threads", "1"}, dir.path());
    const Run many = run({"-r", "--threads", "16"}, dir.path());
    QCOMPARE(one.code, 1);
    QCOMPARE(many.out, one.out);
    const QByteArrayList lines = one.out.split('\n');
    // 40 shots, zz and the empty piece after the last newline.
    QCOMPARE(lines.size(), 42);
    QCOMPARE(lines[0], QByteArray("shot00/render/f_#.exr  1-5        4 found       1 missing  3"));
    QCOMPARE(lines[39].left(20), QByteArray("shot39/render/f_#.ex"));
    // zz is last although it has the most names: the folder's path comes before the size in the
    // order. simplified() folds the spaces of the columns, whose widths depend on the longer
    // patterns above.
    QCOMPARE(lines[40].simplified(), QByteArray("zz/f_#.exr 1-5 5 found 0 missing"));
    QVERIFY(!one.out.contains("cache"));
    QVERIFY(!one.out.contains("link"));
    // An unreadable folder: exit 3, and the rest still reported.
    if (::geteuid() != 0) {
        QFile::setPermissions(d.filePath(QStringLiteral("zz")), QFileDevice::Permissions());
        const Run locked = run({"-r"}, dir.path());
        QCOMPARE(locked.code, 3);
        QVERIFY(locked.err.contains("zz: Permission denied"));
        QVERIFY(locked.out.startsWith("shot00/render/f_#.exr"));
        // The permissions are given back so that the temporary folder can be emptied and removed
        // at the end.
        QFile::setPermissions(d.filePath(QStringLiteral("zz")),
                              QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
    }
}

void TestDiscovery::namesOfNoUtf8KeepTheirBytes()
{
    // Bytes that are no UTF-8, in the prefix and right before the digits, made as they are.
    QTemporaryDir dir;
    const QByteArray folder = QFile::encodeName(dir.path()) + '/';
    // The literals are cut after \xff and \xfe because a hex escape takes in every hex digit that
    // follows: the a of "ate" and the zeros of the number would become part of it.
    for (const char *name : {"pl\xff"
                             "ate_0001.exr",
                             "pl\xff"
                             "ate_0003.exr",
                             "x\xfe"
                             "0001.dpx",
                             "x\xfe"
                             "0002.dpx",
                             "x\xfe"
                             "0004.dpx"}) {
        // Opened by the bytes themselves. On the way through a QString, bytes that are no UTF-8
        // could be lost, and the file would have another name than the one tested.
        const int fd = ::open((folder + name).constData(), O_WRONLY | O_CREAT, 0644);
        QVERIFY(fd >= 0);
        ::close(fd);
    }
    const Run a = run({"--format", "names"}, dir.path());
    // The missing names carry the same odd bytes as the files. x has three names and pl two, so x
    // comes first; its digits follow straight after the byte \xfe and are still read as the frame.
    QCOMPARE(a.out, QByteArray("x\xfe"
                               "0003.dpx\n"
                               "pl\xff"
                               "ate_0002.exr\n"));
    QCOMPARE(a.code, 1);
}

QTEST_GUILESS_MAIN(TestDiscovery)
#include "tst_discovery.moc"
