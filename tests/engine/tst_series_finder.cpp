// SPDX-License-Identifier: MIT
#include "engine/folder.h"
#include "engine/series_finder.h"

#include <QTest>
#include <cerrno>
#include <cstdint>
#include <cstdlib>
#include <fcntl.h>
#include <string>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

// Checks how file names become numbered series, first from lists of names and then from a real
// folder on disk. The grouping rows go through names(), which splits a list, and found(), which
// feeds a SeriesFinder and writes its result as one line to compare. Other slots fill a
// FoundSeries by hand, compare the tiles of several maps, or read a temporary folder through
// findSeries and readFolderSeries. Each slot builds its own finder or folder, so they do not
// depend on each other's order.
class SeriesFinderTest : public QObject
{
    Q_OBJECT

  private slots:
    void grouping_data();
    void grouping();
    void namesOfTheSeries();
    void tilesOfTheMaps();
    void aFolderRead();
    void aFolderThatIsNot();
};

namespace {

// The series of the names, written "pattern first-last count", then "mixed" for mixed
// padding, a blank between two; the names of no series after a '|'.
std::string found(const std::vector<std::string> &names)
{
    // The order matters: singles are asked for before the first name is added, and read after
    // take() has handed out the series.
    engine::SeriesFinder finder;
    finder.keepSingles(true);
    for (const std::string &name : names)
        finder.add(name);
    std::string out;
    for (const engine::FoundSeries &s : finder.take()) {
        // The blank goes before each series but the first. A negative end keeps its sign next to
        // the dash, so -2 to -1 reads "-2--1".
        out += (out.empty() ? "" : " ") + s.pattern() + ' ' + std::to_string(s.first()) + '-' +
               std::to_string(s.last()) + ' ' + std::to_string(s.present());
        if (s.mixedPadding)
            out += " mixed";
    }
    // Written even when one side is empty: a row without series starts with " |", and one without
    // singles ends in "|".
    out += " |";
    for (const std::string &single : finder.singles())
        out += ' ' + single;
    return out;
}

// Splits at every single blank, so no name in a row may contain one, and two blanks in a row would
// give an empty name.
std::vector<std::string> names(const QByteArray &list)
{
    std::vector<std::string> out;
    for (const QByteArray &name : list.split(' '))
        out.emplace_back(name.constData(), size_t(name.size()));
    return out;
}

} // namespace

void SeriesFinderTest::grouping_data()
{
    QTest::addColumn<QByteArray>("names");
    QTest::addColumn<QByteArray>("series");
    // The names come as 1, 3, 2: first and last follow from the numbers, not from the order of
    // arrival.
    QTest::newRow("one series") << QByteArray("a.0001.exr a.0003.exr a.0002.exr")
                                << QByteArray("a.####.exr 1-3 3 |");
    QTest::newRow("a single name is none")
        << QByteArray("a.0001.exr b.txt") << QByteArray(" | a.0001.exr b.txt");
    // The text after the number must agree too, so frames 3 and 4 do not stretch the series to
    // 1-4.
    QTest::newRow("unfinished writes") << QByteArray("a.1.exr a.2.exr a.3.exr.part a.4.exr~")
                                       << QByteArray("a.#.exr 1-2 2 | a.3.exr.part a.4.exr~");
    // b arrives first but has two names to a's three; the count decides before the pattern does.
    QTest::newRow("largest first")
        << QByteArray("b.1.x b.2.x a.1.x a.2.x a.3.x") << QByteArray("a.#.x 1-3 3 b.#.x 1-2 2 |");
    QTest::newRow("same count by pattern")
        << QByteArray("b.1.x b.2.x a.1.x a.2.x") << QByteArray("a.#.x 1-2 2 b.#.x 1-2 2 |");
    // 10000 has no leading zero and is wider than four places, so padding to four would write it
    // just so. It joins "####", with 3 names present between 1 and 10000.
    QTest::newRow("unpadded into the widest it fills")
        << QByteArray("f_0001 f_0002 f_10000") << QByteArray("f_#### 1-10000 3 |");
    // Padding to four would write 1 as 0001, so f_1 and f_2 cannot join "####". They form a series
    // of their own, and both are marked as mixed.
    QTest::newRow("narrower than every padding")
        << QByteArray("f_0001 f_0002 f_1 f_2")
        << QByteArray("f_# 1-2 2 mixed f_#### 1-2 2 mixed |");
    // f_01 is padded to two places and has no partner there. It stays a single, yet still marks
    // the other series as mixed.
    QTest::newRow("a lone name of a padding")
        << QByteArray("f_0001 f_0002 f_01") << QByteArray("f_#### 1-2 2 mixed | f_01");
    // The minus belongs to the number and takes no place of the padding: -0002 is four digits
    // wide. "-2-0" reads as from -2 to 0.
    QTest::newRow("negative frames")
        << QByteArray("s.-0002.exr s.-0001.exr s.0000.exr") << QByteArray("s.####.exr -2-0 3 |");
    // A single must come back byte for byte, so the sign and the leading zero of -02 are kept.
    QTest::newRow("a lone negative name written back")
        << QByteArray("s.-0002.exr s.0001.exr s.0002.exr s.-02.exr")
        << QByteArray("s.####.exr -2-2 3 mixed | s.-02.exr");
    // The last number is 0001 in every name and would leave three singles. The series runs over
    // the earlier number, and the constant one becomes part of the suffix.
    QTest::newRow("by the earlier number")
        << QByteArray("foofile_0001.0001.exr foofile_0002.0001.exr foofile_0003.0001.exr")
        << QByteArray("foofile_####.0001.exr 1-3 3 |");
    // Tiles count as 1001 + (u - 1) + 10 * (v - 1): u1_v1 is 1001, u2_v1 is 1002 and u1_v2 is
    // 1011.
    QTest::newRow("tiles from one") << QByteArray("tex_u1_v1.exr tex_u2_v1.exr tex_u1_v2.exr")
                                    << QByteArray("tex_u<U>_v<V>.exr 1001-1011 3 |");
    // A u or v of 0 means counting from zero, so u0_v0 is 1001 and u1_v0 is 1002. The small
    // letters in the pattern tell this from the other way.
    QTest::newRow("tiles from zero") << QByteArray("tex_u0_v0.exr tex_u1_v0.exr")
                                     << QByteArray("tex_u<u>_v<v>.exr 1001-1002 2 |");
    QTest::newRow("one tile is a name as any") << QByteArray("tex_u1_v1.exr tex_u1_v2.exr.tmp")
                                               << QByteArray(" | tex_u1_v1.exr tex_u1_v2.exr.tmp");
    // A row of tiles holds ten, so u11 is plain text here and v becomes an ordinary number running
    // from 1 to 2.
    QTest::newRow("u beyond 10 is no tile")
        << QByteArray("tex_u11_v1.exr tex_u11_v2.exr") << QByteArray("tex_u11_v#.exr 1-2 2 |");
    // Tile numbers carry no leading zero; v01 and v02 are therefore read as numbers padded to two
    // places.
    QTest::newRow("padded v is no tile")
        << QByteArray("t_u1_v01.x t_u1_v02.x") << QByteArray("t_u1_v##.x 1-2 2 |");
    // Each name after one of its length that it differs from in a single place: a name is of
    // the last one's series only if that place is the number's, and holds digits alike.
    QTest::newRow("a letter in the number's place")
        << QByteArray("a.0001.exr a.00b1.exr a.0002.exr")
        << QByteArray("a.####.exr 1-2 2 | a.00b1.exr");
    // Zero takes no sign, since writing 0 back would give 0000 and lose the minus. The name stays
    // a single while -1 and -2 group.
    QTest::newRow("a sign before a zero, then before other numbers")
        << QByteArray("s.-0000.exr s.-0001.exr s.-0002.exr")
        << QByteArray("s.####.exr -2--1 2 | s.-0000.exr");
    // The name in the middle drops out without ending the series: 1 and 3 still group, with 2
    // names present.
    QTest::newRow("another suffix") << QByteArray("a_0001.exr a_0002.exs a_0003.exr")
                                    << QByteArray("a_####.exr 1-3 2 | a_0002.exs");
    QTest::newRow("another byte after the number")
        << QByteArray("ab_0001_cd.x ab_0002_ce.x ab_0003_cd.x")
        << QByteArray("ab_####_cd.x 1-3 2 | ab_0002_ce.x");
    // 1000 fills four places without padding and fits "####" beside 0001. 00003 is padded to five,
    // so it stands alone and makes the series mixed.
    QTest::newRow("padded and not, as wide") << QByteArray("f_0001.x f_1000.x f_0002.x f_00003.x")
                                             << QByteArray("f_####.x 1-1000 3 mixed | f_00003.x");
    QTest::newRow("names shorter than a word")
        << QByteArray("a1 a2 b3 a4") << QByteArray("a# 1-4 3 | b3");
    // Seventy equal bytes put the letter that differs at offset 70, past the first 64, so a
    // comparison that ended there would wrongly group b_0002 with the others.
    const QByteArray longer(70, 'x');
    QTest::newRow("names longer than eight words")
        << longer + "a_0001.x " + longer + "b_0002.x " + longer + "a_0003.x"
        << longer + "a_####.x 1-3 2 | " + longer + "b_0002.x";
}

// Names grouped into series: the padding, the unfinished writes, the tiles, the order.
void SeriesFinderTest::grouping()
{
    QFETCH(QByteArray, names);
    QFETCH(QByteArray, series);
    // The fetched variable hides the function of the same name, so the call needs the leading
    // "::".
    QCOMPARE(QByteArray::fromStdString(found(::names(names))), series);
}

void SeriesFinderTest::namesOfTheSeries()
{
    engine::FoundSeries s;
    s.prefix = "a.";
    s.suffix = ".exr";
    s.figure = 4;
    // Filled by hand, in ascending order, with gaps on both sides of 1 and 2.
    s.numbers = {-3, 1, 2, 5};
    // name() writes any number asked for, whether or not the series holds it. Padding is a least
    // width: 7 becomes 0007, the sign stands before the zeros, and 123456 is written whole.
    QCOMPARE(s.name(7), std::string("a.0007.exr"));
    QCOMPARE(s.name(-7), std::string("a.-0007.exr"));
    QCOMPARE(s.name(123456), std::string("a.123456.exr"));
    // With an empty set the gaps are sought between the series' own ends: from -3 to 5 these are
    // -2, -1, 0, 3 and 4.
    QCOMPARE(QByteArray::fromStdString(s.missingIn({}).text()), QByteArray("-2-0,3,4"));
    // With a set given, that set alone is expected: 6 is missing although it lies past the last
    // number, and the gaps below 1 no longer count.
    QCOMPARE(QByteArray::fromStdString(s.missingIn(engine::FrameSet::range(1, 6)).text()),
             QByteArray("3,4,6"));
    // A width of 0 means unpadded, and the pattern still shows one '#'.
    s.figure = 0;
    QCOMPARE(s.pattern(), std::string("a.#.exr"));
    s.prefix = "tex_";
    s.tiles = engine::FoundSeries::Tiles::FromOne;
    // 1012 is 11 past 1001, one step in u and one in v: u2_v2 counted from one, u1_v1 from zero.
    // The prefix stops before the 'u', which name() writes itself.
    QCOMPARE(s.name(1012), std::string("tex_u2_v2.exr"));
    s.tiles = engine::FoundSeries::Tiles::FromZero;
    QCOMPARE(s.name(1012), std::string("tex_u1_v1.exr"));
}

// The tiles of a texture's maps: each map expects the tiles of every map of the same texture,
// not those of another texture, of a version, or of names of one word.
void SeriesFinderTest::tilesOfTheMaps()
{
    engine::SeriesFinder finder;
    for (const char *name :
         {"rock_diffuse_u1_v1.exr", "rock_diffuse_u2_v1.exr", "rock_normal_u1_v1.exr",
          "rock_normal_u3_v2.exr", "wood_normal_u4_v1.exr", "wood_normal_u5_v1.exr",
          "rock_v2_u1_v1.exr", "rock_v2_u6_v1.exr", "diffuse_u1_v1.exr", "diffuse_u7_v1.exr",
          "normal_u8_v1.exr", "normal_u9_v1.exr", "a.0001.exr", "a.0002.exr"})
        finder.add(name);
    const std::vector<engine::FoundSeries> series = finder.take();
    // The result runs parallel to series: expected[i] belongs to series[i], which the size check
    // guards before the loop indexes both.
    const std::vector<engine::FrameSet> expected = engine::tilesOfTheMaps(series);
    QCOMPARE(expected.size(), series.size());
    std::string out;
    for (size_t i = 0; i < series.size(); ++i)
        out += series[i].pattern() + '=' + expected[i].text() + ' ';
    // Both rock maps expect the union of their tiles: 1001, 1002 and u3_v2, which is 1001 + 2 + 10
    // = 1013. An empty text means no expectation, as for wood, which has one map. Every series has
    // two names, so the order is by pattern.
    QCOMPARE(QByteArray::fromStdString(out),
             QByteArray("a.####.exr= diffuse_u<U>_v<V>.exr= normal_u<U>_v<V>.exr= "
                        "rock_diffuse_u<U>_v<V>.exr=1001,1002,1013 "
                        "rock_normal_u<U>_v<V>.exr=1001,1002,1013 rock_v2_u<U>_v<V>.exr= "
                        "wood_normal_u<U>_v<V>.exr= "));
}

namespace {

// Owns a new folder for the length of a test and removes it with all it holds at the end of the
// scope. An empty path means that it could not be made.
struct TempFolder
{
    TempFolder()
    {
        // A TMPDIR that is unset or empty falls back to /tmp.
        const char *tmp = std::getenv("TMPDIR");
        path = std::string(tmp && *tmp ? tmp : "/tmp") + "/series_finder.XXXXXX";
        // mkdtemp replaces the six X in place, so it needs the string's own writable buffer. The
        // length does not change.
        if (!::mkdtemp(path.data()))
            path.clear();
    }
    ~TempFolder()
    {
        if (!path.empty())
            QVERIFY(std::system(("rm -rf -- '" + path + "'").c_str()) == 0);
    }
    // The size matters to the tests, which ask for files of a least size. A failed check returns
    // from this helper and not from the slot that called it.
    void write(const std::string &name, std::size_t size) const
    {
        const int fd = ::open((path + '/' + name).c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
        QVERIFY(fd >= 0);
        const std::string data(size, 'x');
        QCOMPARE(::write(fd, data.data(), size), ssize_t(size));
        ::close(fd);
    }
    std::string path;
};

} // namespace

// What counts in a folder: files at least the size asked, not hidden, not folders; the
// sub-folders listed apart; every entry counted.
void SeriesFinderTest::aFolderRead()
{
    const TempFolder folder;
    QVERIFY(!folder.path.empty());
    for (const char *name : {"a.1.exr", "a.2.exr", "a.3.exr", ".a.4.exr", "lone.txt"})
        folder.write(name, 10);
    // One byte is less than the 5 asked for below, so frame 5 is left out of the first reading.
    folder.write("a.5.exr", 1);
    // A folder named like a frame must land among the sub-folders and not in the series.
    QCOMPARE(::mkdir((folder.path + "/a.6.exr").c_str(), 0755), 0);
    QCOMPARE(::mkdir((folder.path + "/.hidden").c_str(), 0755), 0);
    // A link counts as what it points to: a.7 leads to a file of 10 bytes and is taken, while a.8
    // leads nowhere and is not.
    QCOMPARE(::symlink("a.1.exr", (folder.path + "/a.7.exr").c_str()), 0);
    QCOMPARE(::symlink("nothing", (folder.path + "/a.8.exr").c_str()), 0);

    std::vector<std::string> singles, subfolders;
    // Starts as false, so the check below shows that the call itself set it.
    bool complete = false;
    // The path is given with a closing '/', which must do no harm, and the latest possible time
    // stands for no deadline.
    const std::vector<engine::FoundSeries> series =
        engine::findSeries(folder.path + '/', 5, &singles,
                           std::chrono::steady_clock::time_point::max(), &complete, &subfolders);
    QVERIFY(complete);
    QCOMPARE(series.size(), size_t(1));
    QCOMPARE(series[0].pattern(), std::string("a.#.exr"));
    QCOMPARE(series[0].numbers, (std::vector<std::int32_t>{1, 2, 3, 7}));
    QCOMPARE(singles, std::vector<std::string>{"lone.txt"});
    QCOMPARE(subfolders, std::vector<std::string>{"a.6.exr"});

    const engine::UniqueFd fd(engine::openFolder(folder.path));
    QVERIFY(fd.isValid());
    engine::FolderReadOptions options;
    const engine::FolderReading r = engine::readFolderSeries(fd.get(), options);
    // Ten entries were made: six files, two folders and two links. Hidden and rejected ones count
    // too, "." and ".." do not.
    QCOMPARE(r.entries, std::int64_t(10));
    QCOMPARE(r.series.size(), size_t(1));
    // The default options ask for no least size, so a.5 joins 1, 2, 3 and 7.
    QCOMPARE(r.series[0].present(), std::int64_t(5));
    QCOMPARE(r.numberedSingles, std::int64_t(0));
    // lone.txt and a.6.exr are still there, but neither list is filled unless the options ask for
    // it.
    QVERIFY(r.singles.empty() && r.subfolders.empty());

    // A deadline passed already: the reading stops after its first batch, which holds this
    // small folder whole, and says it stopped.
    options.deadline = std::chrono::steady_clock::time_point::min();
    // A new descriptor starts at the first entry, wherever the earlier reading left the position
    // of fd.
    const engine::UniqueFd again(engine::openFolder(folder.path));
    const engine::FolderReading late = engine::readFolderSeries(again.get(), options);
    QVERIFY(!late.complete);
    QCOMPARE(late.entries, std::int64_t(10));
}

// A folder that is not there fails with its errno; a file is no folder.
void SeriesFinderTest::aFolderThatIsNot()
{
    const TempFolder folder;
    folder.write("file", 1);
    // One path does not exist and the other is a plain file, so opening them as folders fails for
    // two different reasons.
    for (const auto &[path, err] :
         {std::pair{folder.path + "/none", ENOENT}, std::pair{folder.path + "/file", ENOTDIR}}) {
        try {
            // Has to throw; reaching the next line is the failure.
            engine::findSeries(path, 0);
            QFAIL("no failure");
        } catch (const engine::QueryFailure &f) {
            QCOMPARE(f.systemError(), err);
        }
    }
}

QTEST_APPLESS_MAIN(SeriesFinderTest)
#include "tst_series_finder.moc"
