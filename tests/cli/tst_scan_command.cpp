// SPDX-License-Identifier: MIT
// The command in-process, so the sanitizers see it: every format under every way of asking
// the file system, bad arguments, folders that cannot be queried, the settings file, and each
// writer on its own.
#include "run_command.h"
#include "scan_fixture.h"

#include "cli/json.h"
#include "cli/output.h"
#include "cli/qt_arguments.h"
#include "cli/scan_command.h"
#include "cli/scan_request.h"
#include "cli/texts.h"
#include "cli/writers.h"
#include "core/frame_set.h"
#include "core/qt_bytes.h"
#include "engine/in_flight.h"
#include "morvent_config.h"

#include <QDir>
#include <QRegularExpression>
#include <QTemporaryFile>

// Runs the morvent-scan command inside the test process and compares its exit code, standard
// output, error text and notes with fixed expectations. Most tests pair a _data slot, which fills
// a table of arguments and expected results, with a body that Qt Test calls once a row. The bodies
// work on temporary folders of their own and hand the arguments to run(), often once for each of
// the strategies stat, snapshot and auto, which must agree. Some tests go below the command and
// call the argument parser, the writers or the progress line directly. The language and
// MORVENT_HASH_WIDTH belong to the whole process, so a test that changes one puts it back before
// its first check can fail.
class TestScanCommand : public QObject
{
    Q_OBJECT

  private slots:
    // Qt Test runs the slots in the order they are declared, so this one comes first. It switches
    // the whole process to Japanese and must leave it in English, because the slots after it
    // compare English messages.
    void progressLineInJapanese();
    // Qt Test calls a slot whose name ends in _data before the slot of the same name without it,
    // and does not count it as a test. The two names must stay in step, or the body runs without a
    // table and its first QFETCH fails.
    void formatsAndStrategies_data();
    void formatsAndStrategies();
    void nulSeparatesNames();
    void fullPathGivesTheFolderWithEachName();
    void badArguments_data();
    void badArguments();
    void folderThatCannotBeQueried();
    void folderOfTheFrontThatIsNotThere_data();
    void folderOfTheFrontThatIsNotThere();
    void patternWithoutARangeTakesTheFilesRange_data();
    void patternWithoutARangeTakesTheFilesRange();
    void patternWithoutAnyFile();
    void aLoneHashThatFindsNothingHintsAtTheWidth();
    void helpAndVersionAreTextsToShow();
    void aRequestHoldsEachNameOnce_data();
    void aRequestHoldsEachNameOnce();
    void verboseSaysHowTheNamesWereAsked_data();
    void verboseSaysHowTheNamesWereAsked();
    void settingsFileGivesWhatIsNotGiven();
    void notations_data();
    void notations();
    void peersFrameSets_data();
    void peersFrameSets();
    void peersTilePatterns_data();
    void peersTilePatterns();
    void tileFormats_data();
    void tileFormats();
    void tilesOfAnotherMapAreNoted();
    void peersViewPatterns_data();
    void peersViewPatterns();
    void viewFormats();
    void writers_data();
    void writers();
};

// Each row holds arguments without folder or strategy, the exact bytes of standard output and the
// exit code: 1 when at least one name is missing, 0 when none is. An "@" in the expected bytes
// stands for the folder, whose path is not known until the body has made it.
void TestScanCommand::formatsAndStrategies_data()
{
    QTest::addColumn<QStringList>("args");
    QTest::addColumn<QByteArray>("out");
    QTest::addColumn<int>("code");
    // No --start is given, so the range begins at the first file of the pattern, s_00.jpg, and
    // ends at 9: ten names. Of these 0, 1, 6 and 8 count as present, which leaves the six that the
    // rows below show in each format.
    const QStringList series{QStringLiteral("--pattern"), QStringLiteral("s_##.jpg"),
                             QStringLiteral("--end"), QStringLiteral("9")};
    QTest::newRow("names") << series
                           << QByteArray("s_02.jpg\ns_03.jpg\ns_04.jpg\ns_05.jpg\ns_07.jpg\n"
                                         "s_09.jpg\n")
                           << 1;
    // Neighbouring numbers join into one line made of the first and the last name. 2, 3, 4 and 5
    // become s_02.jpg..s_05.jpg, while 7 and 9 have no missing neighbour and stand as single
    // names.
    QTest::newRow("ranges") << series + QStringList{"--format", "ranges"}
                            << QByteArray("s_02.jpg..s_05.jpg\ns_07.jpg\ns_09.jpg\n") << 1;
    QTest::newRow("frames") << series + QStringList{"--format", "frames"} << QByteArray("2-5,7,9\n")
                            << 1;
    QTest::newRow("count") << series + QStringList{"--format", "count"} << QByteArray("6\n") << 1;
    // A run is a pair of first and last number, both included, so a single frame appears as [7,7].
    // The totals must agree with the runs: 4 + 1 + 1 = 6 missing, and 10 tested less 6 leaves 4
    // present.
    QTest::newRow("json") << series + QStringList{"--format", "json"}
                          << QByteArray(
                                 "{\"schema\":1,\"type\":\"series\",\"folder\":\"@\",\"pattern\":"
                                 "\"s_##.jpg\",\"front\":\"s_\",\"figure\":2,\"rear\":\".jpg\","
                                 "\"start\":0,\"end\":9,\"runs\":[[2,5],[7,7],[9,9]],\"frames\":"
                                 "\"2-5,7,9\",\"tested\":10,\"present\":4,\"missing\":6}\n")
                          << 1;
    // The empty s_06.jpg is below ten bytes and turns missing, which closes the gap between 2-5
    // and 7 and gives 2-7. Frames 0, 1 and 8 still count here but not with --min-size 11, so a
    // file of exactly the given size is large enough.
    QTest::newRow("min-size") << series + QStringList{"--min-size", "10", "--format", "frames"}
                              << QByteArray("2-7,9\n") << 1;
    // Both ends given: with only one, none too small to count leaves no first file to start at.
    QTest::newRow("min-size 11") << series + QStringList{"--start", "0",        "--min-size",
                                                         "11",      "--format", "count"}
                                 << QByteArray("10\n") << 1;
    // FRONT holds the wildcard, so any name that fits s*NN.jpg makes frame NN present. The answer
    // must equal that of the plain series. With --front and no --start the range begins at the
    // default 0.
    QTest::newRow("wildcard *") << QStringList{"--front", "s*",   "--figure", "2",     "--end", "9",
                                               "--rear",  ".jpg", "--format", "frames"}
                                << QByteArray("2-5,7,9\n") << 1;
    // Only frame 7 is tested. With a wildcard there is no single file name to report, so the
    // missing name is printed with its "?" as it was asked.
    QTest::newRow("wildcard ? and invalid UTF-8")
        << QStringList{"--front", "s_0",   "--figure", "1",      "--start",
                       "7",       "--end", "7",        "--rear", "?.jpg"}
        << QByteArray("s_07?.jpg\n") << 1;
    // With the names format a complete series prints nothing at all, not even an empty line, and
    // the exit code is 0.
    QTest::newRow("nothing missing")
        << QStringList{"--pattern", "s_##.jpg", "--end", "1"} << QByteArray() << 0;
    // FIGURE is a least width, not a limit: 9 gives t_9.jpg and 10 gives t_10.jpg with both of its
    // digits. Only the first is reported, so the longer name was asked for and found.
    QTest::newRow("more digits than FIGURE")
        << QStringList{"--front", "t_",    "--figure", "1",      "--start",
                       "9",       "--end", "10",       "--rear", ".jpg"}
        << QByteArray("t_9.jpg\n") << 1;
    // The width must fit exactly. With FIGURE 2 the names asked for are u_09.jpg and u_10.jpg, and
    // a file whose number carries more zeros than that does not stand in for either.
    QTest::newRow("a leading zero too many")
        << QStringList{"--front", "u_",    "--figure", "2",      "--start",
                       "9",       "--end", "10",       "--rear", ".jpg"}
        << QByteArray("u_09.jpg\nu_10.jpg\n") << 1;
    // A single # is one digit, so the names are 画像_0.png to 画像_2.png. They come out as UTF-8
    // bytes, not escaped, and only frame 1 is present.
    QTest::newRow("Japanese name")
        << QStringList{"--pattern", "画像_#.png", "--start", "0", "--end", "2"}
        << QByteArray("画像_0.png\n画像_2.png\n") << 1;
    // FRONT may lead into a folder, and s_03.jpg is one in the fixture in spite of its name.
    // FIGURE and REAR are not given, so the defaults of four digits and .txt complete the names.
    QTest::newRow("into a subfolder")
        << QStringList{"--front", "s_03.jpg/x", "--end", "1"}
        << QByteArray("s_03.jpg/x0000.txt\ns_03.jpg/x0001.txt\n") << 1;
    QTest::newRow("hidden names never count")
        << QStringList{"--front", ".s_",   "--figure", "2",      "--start",
                       "5",       "--end", "5",        "--rear", ".jpg"}
        << QByteArray(".s_05.jpg\n") << 1;
}

void TestScanCommand::formatsAndStrategies()
{
    QFETCH(QStringList, args);
    QFETCH(QByteArray, out);
    QFETCH(int, code);
    Fixture f;
    // Every "@" is replaced, so an expected output cannot hold one of its own. The path goes in as
    // the bytes of the file system, since the command's output is compared as bytes.
    out.replace('@', QFile::encodeName(f.path));
    // The strategies differ in how the file system is asked and must not differ in the answer, so
    // one expectation serves all three.
    for (const char *strategy : {"stat", "snapshot", "auto"}) {
        const Run r =
            run(args + QStringList{QStringLiteral("--strategy"), QLatin1String(strategy), f.path});
        // Rows with a pattern and no --start also make the command say which range it took. run()
        // hands that text over as note, apart from err, so err must be empty here.
        QVERIFY2(r.err.isEmpty(), r.err.constData());
        QCOMPARE(r.out, out);
        QCOMPARE(r.code, code);
    }
}

void TestScanCommand::nulSeparatesNames()
{
    Fixture f;
    const Run r = run({"-0", "--pattern", "s_##.jpg", "--start", "2", "--end", "3", f.path});
    // The length is given because the text holds NUL bytes, and a QByteArray made from the bare
    // literal would end at the first one. Two names of 8 bytes with a NUL after each make 18.
    QCOMPARE(r.out, QByteArray("s_02.jpg\0s_03.jpg\0", 18));
    const Run ranges = run({"--null", "--pattern", "s_##.jpg", "--start", "2", "--end", "3",
                            "--format", "ranges", f.path});
    // A range is one record: 8 + 2 + 8 bytes and a single NUL make 19. The NUL replaces the line
    // end and does not part the two names of the range.
    QCOMPARE(ranges.out, QByteArray("s_02.jpg..s_03.jpg\0", 19));
}

void TestScanCommand::fullPathGivesTheFolderWithEachName()
{
    Fixture f;
    const QByteArray folder = QFile::encodeName(f.path) + '/';
    const QStringList series{"--pattern", "s_##.jpg", "--start", "2", "--end", "4", "--full-path"};
    QCOMPARE(run(series + QStringList{f.path}).out,
             folder + "s_02.jpg\n" + folder + "s_03.jpg\n" + folder + "s_04.jpg\n");
    // Both ends of a range carry the folder, so each can be used as a path without the other.
    QCOMPARE(run(series + QStringList{"--format", "ranges", f.path}).out,
             folder + "s_02.jpg.." + folder + "s_04.jpg\n");
    // A folder given with its separator gets no second one.
    QCOMPARE(run(series + QStringList{"--end", "2", f.path + u'/'}).out, folder + "s_02.jpg\n");
}

// Each row gives arguments the command must refuse and the message without its "morvent-scan: "
// prefix, which the body adds. Nearly all rows name no folder, as the refusal concerns the
// arguments themselves.
void TestScanCommand::badArguments_data()
{
    QTest::addColumn<QStringList>("args");
    QTest::addColumn<QString>("message");
    // Frame numbers are signed 32-bit integers, and 2147483648 is the first number above their
    // range. It must be refused by name and not wrap round to a negative frame.
    QTest::newRow("start beyond 32 bits")
        << QStringList{"--start", "2147483648"}
        << "--start must be from -2147483648 to 2147483647, not 2147483648";
    QTest::newRow("start above end") << QStringList{"--start", "10", "--end", "1"}
                                     << "START 10 is above END 1: there is nothing to test";
    QTest::newRow("end not a number")
        << QStringList{"--end", "1e3"} << "--end: \"1e3\" is not a whole number";
    QTest::newRow("figure 0") << QStringList{"--figure", "0"}
                              << "--figure must be from 1 to 10, not 0";
    // Ten digits are enough for the largest frame number, 2147483647, so 10 is the upper bound of
    // the width.
    QTest::newRow("figure 11") << QStringList{"--figure", "11"}
                               << "--figure must be from 1 to 10, not 11";
    // This number does not fit 64 bits either. The message must still show the digits as they were
    // typed, not a clipped or wrapped value.
    QTest::newRow("huge")
        << QStringList{"--start", "99999999999999999999"}
        << "--start must be from -2147483648 to 2147483647, not 99999999999999999999";
    QTest::newRow("pattern without a token")
        << QStringList{"--pattern", "scan.jpg"}
        << "--pattern: \"scan.jpg\" has no padding token for the digits (####, @@@@, %04d, "
           "%d, $F4 or $F)";
    // The series has one number, so a pattern may use one notation for it only. Here ## and %04d
    // would each claim the digits.
    QTest::newRow("pattern with two kinds of token")
        << QStringList{"--pattern", "s_##.%04d"}
        << "--pattern: \"s_##.%04d\" mixes two kinds of padding token";
    QTest::newRow("pattern too wide") << QStringList{"--pattern", "s_%011d"}
                                      << "--pattern must pad to from 1 to 10 digits, not 11";
    // The message quotes the whole text and then the first part that cannot be read. 1-5 is a
    // valid range, so the part named is 7-x.
    QTest::newRow("frames malformed")
        << QStringList{"--frames", "1-5,7-x,9"}
        << "--frames: \"1-5,7-x,9\" is not a frame set: \"7-x\" is not a frame, a range a-b or a "
           "range with a step a-bxN";
    QTest::newRow("frames step 0") << QStringList{"--frames", "1-9x0"}
                                   << "--frames: \"1-9x0\" is not a frame set: \"1-9x0\" is not a "
                                      "frame, a range a-b or a range with a step a-bxN";
    QTest::newRow("hash width not 1 or 4")
        << QStringList{"--pattern", "f_#.exr", "--hash-width", "3"}
        << "--hash-width must be 1 or 4, not \"3\"";
    // The limit of ten digits applies after --hash-width is applied: three # of four digits each
    // make 12.
    QTest::newRow("hash width too wide for ###")
        << QStringList{"--pattern", "f_###.exr", "--hash-width", "4"}
        << "--pattern must pad to from 1 to 10 digits, not 12";
    // Two ways of saying the same thing exclude each other, rather than one silently winning:
    // --frames against --start here, --pattern against --front in the next row.
    QTest::newRow("frames and start") << QStringList{"--frames", "1", "--start", "2"}
                                      << "--frames and --start cannot be given together";
    QTest::newRow("pattern and front") << QStringList{"--pattern", "a#", "--front", "b"}
                                       << "--pattern and --front cannot be given together";
    QTest::newRow("format")
        << QStringList{"--format", "xml"}
        << "--format must be names, ranges, frames, json, count or table, not \"xml\"";
    QTest::newRow("strategy") << QStringList{"--strategy", "guess"}
                              << "--strategy must be stat, snapshot or auto, not \"guess\"";
    QTest::newRow("min-size") << QStringList{"--min-size", "-5"}
                              << "--min-size: \"-5\" is not a number of bytes";
    QTest::newRow("unknown option") << QStringList{"--frnot", "x"} << "Unknown option 'frnot'.";
    QTest::newRow("two folders with a pattern")
        << QStringList{"--pattern", "s_#", "a", "b"} << "one FOLDER only, not 2";
    QTest::newRow("a tree with a pattern")
        << QStringList{"--pattern", "s_#", "-r"}
        << "--recursive finds series: it cannot be given with a pattern";
    QTest::newRow("missing settings") << QStringList{"--settings", "/nonexistent/Morvent.ini"}
                                      << "--settings: cannot read \"/nonexistent/Morvent.ini\": No "
                                         "such file or directory";
    // The path exists, so this is a different failure from the row above: whatever is not a
    // regular file is refused before its text could be taken for settings.
    QTest::newRow("settings that are a folder")
        << QStringList{"--settings", "/"} << "--settings: cannot read \"/\": not a regular file";
    QTest::newRow("a wait's option without --watch")
        << QStringList{"--pattern", "f_#", "--timeout", "1m"} << "--timeout goes with --watch";
    QTest::newRow("--watch without a pattern")
        << QStringList{"--watch"}
        << "--watch needs a pattern: it waits for the frames of one series";
    QTest::newRow("--watch and a wildcard") << QStringList{"--watch", "--pattern", "f_*_#.exr"}
                                            << "--watch cannot follow names with * or ?";
    // A watch follows one folder. The # before the slash would put each frame in a folder of its
    // own, so a REAR with "/" is refused.
    QTest::newRow("--watch over many folders")
        << QStringList{"--watch", "--pattern", "f_#/beauty.exr"}
        << "--watch follows the names of one folder: REAR cannot hold \"/\"";
    QTest::newRow("--timeout not a length of time")
        << QStringList{"--watch", "--pattern", "f_#", "--timeout", "soon"}
        << "--timeout: \"soon\" is not a length of time (90s, 20m, 2h)";
    QTest::newRow("--settle not seconds")
        << QStringList{"--watch", "--pattern", "f_#", "--settle", "1x"}
        << "--settle: \"1x\" is not a number of seconds";
    QTest::newRow("--watch without a range")
        << QStringList{"--watch", "--pattern", "f_####.exr"}
        << "--watch needs the frames to wait for: --start or --end, --frames or --settings";
    // Without --watch the options --front and --rear fall back to 0 to 9999. A watch must not take
    // that default, as it would wait for ten thousand frames nobody asked for, so it demands a
    // range here as well.
    QTest::newRow("--watch of the window's fields without a range")
        << QStringList{"--watch", "--front", "f_"}
        << "--watch needs the frames to wait for: --start or --end, --frames or --settings";
    // The range of a pattern is otherwise read from its files. With a wildcard or with a folder
    // for each frame, as in the next row, the command asks for the frames instead of searching for
    // them.
    QTest::newRow("a wildcard pattern without a range")
        << QStringList{"--pattern", "f_*_#.exr"}
        << "names with * or ? need the frames to test: --start or --end, or --frames";
    QTest::newRow("a pattern over many folders without a range")
        << QStringList{"--pattern", "f_#/beauty.exr"}
        << "names in many folders (REAR holds \"/\") need the frames to test: --start or "
           "--end, or --frames";
    QTest::newRow("--interval 0") << QStringList{"--watch", "--pattern", "f_#", "--interval", "0"}
                                  << "--interval: \"0\" is not a number of seconds above 0";
}

void TestScanCommand::badArguments()
{
    QFETCH(QStringList, args);
    QFETCH(QString, message);
    const Run r = run(args);
    // Exit code 2 means the arguments were refused. Standard output stays empty, so a script that
    // reads it cannot take the message for a list of names.
    QCOMPARE(r.code, 2);
    QCOMPARE(r.out, QByteArray());
    const QList<QByteArray> lines = r.err.split('\n');
    // value() gives an empty entry when the index is past the end, so an error text that is too
    // short fails the comparison instead of stopping the program.
    QCOMPARE(QString::fromUtf8(lines.value(0)), QStringLiteral("morvent-scan: ") + message);
    QCOMPARE(lines.value(1), QByteArray("Try \"morvent-scan --help\" for more."));
}

void TestScanCommand::folderThatCannotBeQueried()
{
    // A folder that does not exist is never "everything missing".
    Fixture f;
    const QString missing = f.path + QStringLiteral("/unmounted");
    for (const char *strategy : {"stat", "snapshot", "auto"}) {
        // No series is given, so the default one is asked for. Exit code 3 says there is no
        // answer, which a caller can tell from 1, where names are missing.
        const Run r = run({"--strategy", QLatin1String(strategy), missing});
        QCOMPARE(r.code, 3);
        QCOMPARE(r.out, QByteArray());
        QCOMPARE(QString::fromUtf8(r.err),
                 QStringLiteral("morvent-scan: %1: No such file or directory\n").arg(missing));
        // A path that leads to a file is an error of its own and must keep the system's reason,
        // "Not a directory", not be reported as a folder that does not exist.
        const Run file = run({"--strategy", QLatin1String(strategy), f.path + "/s_00.jpg"});
        QCOMPARE(file.code, 3);
        QVERIFY(file.err.endsWith(": Not a directory\n"));
    }
    // A name longer than the file system allows cannot be asked for.
    const Run tooLong = run({"--front", QString(300, u'n'), "--end", "0", f.path});
    QCOMPARE(tooLong.code, 3);
    QVERIFY2(tooLong.err.contains("File name too long"), tooLong.err.constData());
}

// The column folder is the part of FRONT before its last slash, which is the folder the message
// has to name. The rows reach it through --front, through a pattern whose range comes from the
// files, and through --frames, since each takes the range from a different place.
void TestScanCommand::folderOfTheFrontThatIsNotThere_data()
{
    QTest::addColumn<QStringList>("args");
    QTest::addColumn<QString>("folder");
    QTest::addColumn<QString>("reason");
    const QString missing = QStringLiteral("No such file or directory");
    QTest::newRow("not there") << QStringList{"--front", "nosuch/f_", "--end", "3"} << "nosuch"
                               << missing;
    QTest::newRow("a file") << QStringList{"--front", "s_00.jpg/f_", "--end", "3"} << "s_00.jpg"
                            << QStringLiteral("Not a directory");
    QTest::newRow("two levels down")
        << QStringList{"--front", "s_03.jpg/no/f_", "--end", "3"} << "s_03.jpg/no" << missing;
    QTest::newRow("a pattern without a range")
        << QStringList{"--pattern", "nosuch/f_####.exr"} << "nosuch" << missing;
    QTest::newRow("frames") << QStringList{"--pattern", "nosuch/f_#.exr", "--frames", "1,5"}
                            << "nosuch" << missing;
}

void TestScanCommand::folderOfTheFrontThatIsNotThere()
{
    // A sub-folder that FRONT names and that is not there is never "everything missing".
    QFETCH(QStringList, args);
    QFETCH(QString, folder);
    QFETCH(QString, reason);
    Fixture f;
    for (const char *strategy : {"stat", "snapshot", "auto"}) {
        // The format must not matter: count may not print a number and json may not print an
        // object when the folder could not be asked.
        for (const char *format : {"names", "count", "json"}) {
            const Run r = run(args + QStringList{"--strategy", QLatin1String(strategy), "--format",
                                                 QLatin1String(format), f.path});
            QCOMPARE(r.code, 3);
            QCOMPARE(r.out, QByteArray());
            // arg() with several texts fills all the places in one pass, so a percent sign in the
            // folder's path cannot be taken for another place.
            QCOMPARE(QString::fromUtf8(r.err),
                     QStringLiteral("morvent-scan: %1/%2: %3\n").arg(f.path, folder, reason));
        }
    }
    // One that is there is asked as before.
    const Run there = run({"--front", "s_03.jpg/x", "--end", "1", "--format", "count", f.path});
    QCOMPARE(there.out, QByteArray("2\n"));
    QCOMPARE(there.code, 1);
}

// Each row adds the note that tells the user which range was taken from the files. It is empty
// when the range came from elsewhere, so the rows check both that the note appears and that it
// stays away.
void TestScanCommand::patternWithoutARangeTakesTheFilesRange_data()
{
    QTest::addColumn<QStringList>("args");
    QTest::addColumn<QByteArray>("out");
    QTest::addColumn<int>("code");
    QTest::addColumn<QByteArray>("note");
    // s_00 (a file), s_01 (a link to one), s_06 (empty) and s_08 count; s_02 to s_05 and s_07
    // do not.
    QTest::newRow("the fixture")
        << QStringList{"--pattern", "s_##.jpg", "--format", "frames"} << QByteArray("2-5,7\n") << 1
        << QByteArray("morvent-scan: testing 0 to 8, the first and the last file of s_##.jpg (no "
                      "--start, --end or --frames given)\n");
    QTest::newRow("a size that leaves s_06 out")
        << QStringList{"--pattern", "s_##.jpg", "--min-size", "10", "--format", "frames"}
        << QByteArray("2-7\n") << 1
        << QByteArray("morvent-scan: testing 0 to 8, the first and the last file of s_##.jpg (no "
                      "--start, --end or --frames given)\n");
    // The notation %04d is shown as #### in the answer and in the note. The range runs from the
    // first to the last file, 1001 to 1005, which makes 5 tested, and 1003 is the one that the
    // body leaves out.
    QTest::newRow("a render of 1001 to 1005")
        << QStringList{"--pattern", "r/f_%04d.exr", "--format", "json"}
        << QByteArray("{\"schema\":1,\"type\":\"series\",\"folder\":\"@\",\"pattern\":"
                      "\"r/f_####.exr\",\"front\":\"r/f_\",\"figure\":4,\"rear\":\".exr\","
                      "\"start\":1001,\"end\":1005,\"runs\":[[1003,1003]],\"frames\":\"1003\","
                      "\"tested\":5,\"present\":4,\"missing\":1}\n")
        << 1
        << QByteArray("morvent-scan: testing 1001 to 1005, the first and the last file of "
                      "r/f_####.exr (no --start, --end or --frames given)\n");
    // The width counts digits without the sign, so frame -2 is n.-02.exr. The files -2 and 1 are
    // the two ends, and -1 and 0 between them are missing. Had n.7.exr counted, the range would
    // have gone on to 7.
    QTest::newRow("negative frames, names of the pattern only")
        << QStringList{"--pattern", "r/n.$F2.exr"} << QByteArray("r/n.-01.exr\nr/n.00.exr\n") << 1
        << QByteArray("morvent-scan: testing -2 to 1, the first and the last file of r/n.##.exr "
                      "(no --start, --end or --frames given)\n");
    // The window's fields keep the window's range; a range given is the range tested.
    QTest::newRow("--front") << QStringList{"--front", "s_",   "--figure", "2",
                                            "--rear",  ".jpg", "--format", "frames"}
                             << QByteArray("2-5,7,9-9999\n") << 1 << QByteArray();
    // Two neighbours are written 2,3 and not 2-3; the dash is for three or more, as 2-5 in the
    // rows above.
    QTest::newRow("--end") << QStringList{"--pattern", "s_##.jpg", "--end",
                                          "3",         "--format", "frames"}
                           << QByteArray("2,3\n") << 1
                           << QByteArray("morvent-scan: testing 0 to 3, from the first file of "
                                         "s_##.jpg (no --start given)\n");
    // One end given: the other is the files', never 0 (a phantom frame 0 of a render from 1001
    // would be queued again) or 9999.
    QTest::newRow("--end alone, a render from 1001")
        << QStringList{"--pattern", "r/f_####.exr", "--end", "1004", "--format", "frames"}
        << QByteArray("1003\n") << 1
        << QByteArray("morvent-scan: testing 1001 to 1004, from the first file of r/f_####.exr "
                      "(no --start given)\n");
    QTest::newRow("--start alone")
        << QStringList{"--pattern", "r/f_####.exr", "--start", "1003", "--format", "frames"}
        << QByteArray("1003\n") << 1
        << QByteArray("morvent-scan: testing 1003 to 1005, up to the last file of r/f_####.exr "
                      "(no --end given)\n");
}

void TestScanCommand::patternWithoutARangeTakesTheFilesRange()
{
    QFETCH(QStringList, args);
    QFETCH(QByteArray, out);
    QFETCH(int, code);
    QFETCH(QByteArray, note);
    Fixture f;
    QVERIFY(QDir(f.path).mkdir(QStringLiteral("r")));
    // 1003 is left out on purpose and is the gap that the rows expect. The numbers need no padding
    // here, as each has the four digits of the pattern.
    for (int n : {1001, 1002, 1004, 1005})
        write(f.path + QStringLiteral("/r/f_%1.exr").arg(n), "x");
    // Other names beside the series count for nothing: wider, unpadded, another rear.
    for (const char *name : {"f_01000.exr", "f_999.exr", "f_1000.exr.tmp", "n.-02.exr", "n.01.exr",
                             "n.-001.exr", "n.05.exr.bak", "n.7.exr"})
        write(f.path + QStringLiteral("/r/") + QLatin1String(name), "x");
    out.replace('@', QFile::encodeName(f.path));
    for (const char *strategy : {"stat", "snapshot", "auto"}) {
        const Run r =
            run(args + QStringList{QStringLiteral("--strategy"), QLatin1String(strategy), f.path});
        QVERIFY2(r.err.isEmpty(), r.err.constData());
        QCOMPARE(r.out, out);
        QCOMPARE(r.code, code);
        QCOMPARE(r.note, note);
    }
}

void TestScanCommand::patternWithoutAnyFile()
{
    // No file of the pattern at all is no answer, never "all missing".
    Fixture f;
    QVERIFY(QDir(f.path).mkdir(QStringLiteral("empty")));
    const QString message = QStringLiteral("morvent-scan: %1: no file of %2 is there: give the "
                                           "frames to test with --start or --end, or --frames\n");
    for (const char *format : {"names", "count", "json"}) {
        // With no range given and no file to take one from, there is nothing to count against, so
        // the result is code 3 and a request for the frames.
        Run r = run({"--pattern", "f_####.exr", "--format", QLatin1String(format), f.path});
        QCOMPARE(r.code, 3);
        QCOMPARE(r.out, QByteArray());
        QCOMPARE(QString::fromUtf8(r.err), message.arg(f.path, QStringLiteral("f_####.exr")));
        // Hidden, too small or not a file: none counts.
        r = run({"--pattern", "s_##.jpg", "--min-size", "11", "--format", QLatin1String(format),
                 f.path});
        QCOMPARE(r.code, 3);
        QCOMPARE(QString::fromUtf8(r.err), message.arg(f.path, QStringLiteral("s_##.jpg")));
        // The folder in the message includes the sub-folder that the pattern leads into, while the
        // pattern is still quoted as a whole. The folder exists, so this is not the error of a
        // missing folder.
        r = run({"--pattern", "empty/f_#.exr", "--format", QLatin1String(format), f.path});
        QCOMPARE(r.code, 3);
        QCOMPARE(QString::fromUtf8(r.err),
                 message.arg(f.path + QStringLiteral("/empty"), QStringLiteral("empty/f_#.exr")));
    }
    // One end given beyond the files' other end leaves nothing to test: no answer either.
    const Run past = run({"--pattern", "s_##.jpg", "--start", "9", f.path});
    QCOMPARE(past.code, 3);
    QCOMPARE(past.out, QByteArray());
    QCOMPARE(QString::fromUtf8(past.err),
             QStringLiteral("morvent-scan: %1: the files of s_##.jpg are numbered 0 to 8: none is "
                            "left to test from START 9 to END 8\n")
                 .arg(f.path));
    // In the working folder, named as it is.
    const Run here = run({"--pattern", "f_####.exr"}, f.path);
    QCOMPARE(here.code, 3);
    QCOMPARE(QString::fromUtf8(here.err),
             message.arg(QDir(f.path).canonicalPath(), QStringLiteral("f_####.exr")));
}

void TestScanCommand::aLoneHashThatFindsNothingHintsAtTheWidth()
{
    QTemporaryDir dir;
    write(dir.filePath(QStringLiteral("f_0001.exr")), "x");
    // The only file has four digits and a lone # asks for one, so no file fits. The second message
    // names the pattern that would have fitted and the option that makes # mean it.
    Run r = run({"--pattern", "f_#.exr", dir.path()});
    QCOMPARE(r.code, 3);
    QCOMPARE(QString::fromUtf8(r.err),
             QStringLiteral("morvent-scan: %1: no file of f_#.exr is there: give the frames to "
                            "test with --start or --end, or --frames\n"
                            "morvent-scan: f_####.exr has names of four digits there: a lone # "
                            "is one digit here; --hash-width 4 reads it as four, as fileseq "
                            "does\n")
                 .arg(dir.path()));
    // The environment's width, below the option's.
    qputenv("MORVENT_HASH_WIDTH", "4");
    // With four digits for # the pattern finds f_0001.exr. The range is then 1 to 1 with nothing
    // missing, hence the count 0 and exit code 0 below.
    r = run({"--pattern", "f_#.exr", "--format", "count", dir.path()});
    // The option beats the environment: at one digit the file no longer fits, and the answer is
    // code 3 again.
    const Run given = run({"--pattern", "f_#.exr", "--hash-width", "1", dir.path()});
    const Run bad = run({"--pattern", "f_#.exr", "--start", "0", "--end", "1", dir.path()});
    qputenv("MORVENT_HASH_WIDTH", "four");
    const Run unreadable = run({"--pattern", "f_#.exr", dir.path()});
    // The variable is removed before the first of the checks on these four runs. A failing
    // QCOMPARE leaves the function at once, and a variable still set would change what # means in
    // the tests that follow.
    qunsetenv("MORVENT_HASH_WIDTH");
    QCOMPARE(r.code, 0);
    QCOMPARE(r.out, QByteArray("0\n"));
    QCOMPARE(given.code, 3);
    QCOMPARE(bad.out, QByteArray("f_0000.exr\n"));
    QCOMPARE(unreadable.code, 2);
    // Only the start is compared, since the hint to --help may follow the message as it does for
    // other bad arguments.
    QVERIFY(unreadable.err.startsWith("morvent-scan: MORVENT_HASH_WIDTH must be 1 or 4, not "
                                      "\"four\"\n"));
}

void TestScanCommand::helpAndVersionAreTextsToShow()
{
    // Read, not acted upon: the caller shows the text and ends.
    auto parsed = [](const QStringList &args) {
        // The program's name goes first, as in argv, so that the options begin where the parser
        // looks for them.
        return cli::parseArguments(cli::argumentBytes(QStringList{"morvent-scan"} + args));
    };
    for (const char *option : {"--help", "-h", "--help-all"}) {
        const cli::ParsedArguments help = parsed({QLatin1String(option)});
        QCOMPARE(help.action, cli::ParsedArguments::Action::Show);
        QVERIFY2(help.text.find("--pattern <TEXT>") != std::string::npos, help.text.c_str());
    }
    const cli::ParsedArguments version = parsed({"--version"});
    QCOMPARE(version.action, cli::ParsedArguments::Action::Show);
    QCOMPARE(version.text, std::string("morvent-scan ") + MORVENT_VERSION_STRING + '\n');
    // The parser returns the bare message. The "morvent-scan: " before it and the line about
    // --help after it, which hint stands for, come from the command, as the row "figure 0" of
    // badArguments shows.
    const cli::ParsedArguments bad = parsed({"--figure", "0"});
    QCOMPARE(bad.action, cli::ParsedArguments::Action::Error);
    QCOMPARE(bad.text, std::string("--figure must be from 1 to 10, not 0"));
    QVERIFY(bad.hint);
    // Shown on the standard output by the command itself.
    const Run shown = run({"--version"});
    QCOMPARE(shown.code, 0);
    QCOMPARE(shown.out, QByteArray::fromStdString(version.text));
}

void TestScanCommand::aRequestHoldsEachNameOnce_data()
{
    // A byte that is no character stands in the pattern as the argument gave it.
    const QString odd = cli::argumentText(QByteArrayView("\xff"));
    QTest::addColumn<QStringList>("args");
    QTest::addColumn<QByteArray>("prefix");
    QTest::addColumn<QString>("front");
    QTest::addColumn<int>("figure");
    QTest::addColumn<QString>("rear");
    QTest::addColumn<QString>("frames");
    // The pattern is cut at its token: what stands before ### is FRONT, what follows is REAR, and
    // three # give FIGURE 3. /f is only a folder to hold, as the request is parsed and not run.
    QTest::newRow("pattern") << QStringList{"--pattern", "a_" + odd + "_###.exr",
                                            "--start",   "2",
                                            "--end",     "4",
                                            "/f"}
                             << QByteArray("a_\xff_") << QString("a_" + odd + "_") << 3
                             << QStringLiteral(".exr") << QStringLiteral("2-4");
    QTest::newRow("options") << QStringList{"--front",    "b" + odd,  "--figure", "2", "--rear",
                                            odd + ".png", "--frames", "1,5",      "/f"}
                             << QByteArray("b\xff") << QString("b" + odd) << 2
                             << QString(odd + ".png") << QStringLiteral("1,5");
    // Without any option the request is Test_, four digits and .txt over 0 to 9999. Other tests
    // rely on these defaults when they leave options out.
    QTest::newRow("defaults") << QStringList{"/f"} << QByteArray("Test_") << QStringLiteral("Test_")
                              << 4 << QStringLiteral(".txt") << QStringLiteral("0-9999");
}

void TestScanCommand::aRequestHoldsEachNameOnce()
{
    // FRONT and REAR are held as the bytes asked for; their texts are those bytes decoded, the
    // same as given. The digits and the numbers are the series' own.
    QFETCH(QStringList, args);
    QFETCH(QByteArray, prefix);
    QFETCH(QString, front);
    QFETCH(int, figure);
    QFETCH(QString, rear);
    QFETCH(QString, frames);
    const cli::ParsedArguments parsed =
        cli::parseArguments(cli::argumentBytes(QStringList{"morvent-scan"} + args));
    QCOMPARE(parsed.action, cli::ParsedArguments::Action::Scan);
    const cli::ScanRequest &r = parsed.request;
    // The request is compared as bytes first and then as text. The bytes are what the file system
    // is asked for, and the text proves that decoding them loses nothing.
    QCOMPARE(core::qBytes(r.series.prefix), prefix);
    QCOMPARE(cli::argumentText(core::qBytes(r.series.prefix)), front);
    QCOMPARE(cli::argumentText(core::qBytes(r.series.suffix)), rear);
    QCOMPARE(r.series.figure, figure);
    // parseFrameSet() returns an optional that is not checked here, so the column frames must hold
    // a valid set in each row.
    QCOMPARE(r.series.frames, *core::parseFrameSet(frames));
}

void TestScanCommand::verboseSaysHowTheNamesWereAsked_data()
{
    QTest::addColumn<QString>("strategy");
    QTest::addColumn<QByteArray>("said");
    QTest::newRow("stat") << "stat" << QByteArray("morvent-scan: one query a name");
    QTest::newRow("snapshot") << "snapshot" << QByteArray("morvent-scan: the folder was read once");
    // For a folder as small as the fixture, auto must settle on reading it once and say so in the
    // same words as snapshot.
    QTest::newRow("auto, a small folder")
        << "auto" << QByteArray("morvent-scan: the folder was read once");
}

void TestScanCommand::verboseSaysHowTheNamesWereAsked()
{
    // On standard error, after the answer, which stays as it is without --verbose.
    QFETCH(QString, strategy);
    QFETCH(QByteArray, said);
    Fixture f;
    const QStringList args{"--pattern", "s_##.jpg", "--end", "9", "--strategy", strategy, f.path};
    const Run quiet = run(args);
    const Run verbose = run(QStringList{"--verbose"} + args);
    QVERIFY2(quiet.err.isEmpty(), quiet.err.constData());
    // --verbose may add to standard error only. Output and exit code must be those of the quiet
    // run, or scripts would see another answer as soon as somebody asks for details.
    QCOMPARE(verbose.out, quiet.out);
    QCOMPARE(verbose.code, quiet.code);
    QVERIFY2(verbose.err.startsWith(said) && verbose.err.count('\n') == 1, verbose.err.constData());
    // Single queries go through io_uring where the process may use it and through threads
    // elsewhere, which depends on the kernel and on the limits of a container. The test asks the
    // engine, so it holds on either kind of machine.
    if (strategy == u"stat")
        QVERIFY2(
            verbose.err.contains(engine::QueriesInFlight::ringAllowed() ? "io_uring" : "threads"),
            verbose.err.constData());
}

void TestScanCommand::settingsFileGivesWhatIsNotGiven()
{
    Fixture f;
    QTemporaryDir other;
    // Edited by hand: lowercase names, blanks, quotes, LF line ends, another section first.
    const QString ini = other.filePath(QStringLiteral("Morvent.ini"));
    // The section OTHER also has a FRONT, and taking it would ask for names that begin with "no".
    // Section and key names must match in any case, and the quotes round the values must fall
    // away.
    write(ini, "[OTHER]\nFRONT=no\n[input]\n  front = \"s_\" \nFIGURE=2\nrear='.jpg'\nstart=2\n"
               "END = 4\nFOLDER=" +
                   QFile::encodeName(f.path) + "/\n");
    Run r = run({"--settings", ini});
    QCOMPARE(r.out, QByteArray("s_02.jpg\ns_03.jpg\ns_04.jpg\n"));
    QCOMPARE(r.code, 1);
    // The command line wins over the file, value by value.
    r = run({"--settings", ini, "--end", "6", "--format", "frames"});
    QCOMPARE(r.out, QByteArray("2-5\n"));
    // The other folder holds nothing but the settings file, so both names are missing. In the
    // fixture, which the file names as FOLDER, the same two are present and the output would be
    // empty.
    r = run({"--settings", ini, "--start", "0", "--end", "1", other.path()});
    QCOMPARE(r.out, QByteArray("s_00.jpg\ns_01.jpg\n")); // FOLDER given: the other folder
    // Another user's file, named on the command line, is read all the same.
    if (::geteuid() == 0) {
        QCOMPARE(::chown(QFile::encodeName(ini).constData(), 65534, 65534), 0);
        r = run({"--settings", ini, "--format", "frames"});
        QCOMPARE(r.out, QByteArray("2-4\n"));
    }
    // A value that is not text names the file and the key.
    write(ini, "[INPUT]\r\nFRONT=s_\xff\r\n");
    r = run({"--settings", ini});
    QCOMPARE(r.code, 2);
    QCOMPARE(QString::fromUtf8(r.err.split('\n').first()),
             QStringLiteral("morvent-scan: FRONT in %1: the value is not valid in the system's "
                            "character set")
                 .arg(ini));
    // A bad value in the file is a usage error that names it.
    write(ini, "[INPUT]\r\nFIGURE=12\r\n");
    r = run({"--settings", ini});
    QCOMPARE(r.code, 2);
    QCOMPARE(QString::fromUtf8(r.err.split('\n').first()),
             QStringLiteral("morvent-scan: FIGURE in %1 must be from 1 to 10, not 12").arg(ini));
}

void TestScanCommand::notations_data()
{
    // The notations of render and compositing tools, on folders made like their outputs.
    QTest::addColumn<QByteArrayList>("files");
    QTest::addColumn<QStringList>("args");
    QTest::addColumn<QByteArray>("out");
    using B = QByteArrayList;
    // The frames present are -10, -9, 0, 1, 3 and 100. The rows that use them choose ranges that
    // take in both found and missing frames, on both sides of zero.
    const B preroll{"shot.-0010.exr", "shot.-0009.exr", "shot.0000.exr",
                    "shot.0001.exr",  "shot.0003.exr",  "shot.0100.exr"};
    // The minus sign stands before the padding and is not part of it: -8 is shot.-0008.exr, with
    // four digits after the sign. Between -10 and 3 the eight frames from -8 to -1 and frame 2 are
    // missing.
    QTest::newRow("negative frames, #")
        << preroll << QStringList{"--pattern", "shot.####.exr", "--start", "-10", "--end", "3"}
        << QByteArray("shot.-0008.exr\nshot.-0007.exr\n"
                      "shot.-0006.exr\nshot.-0005.exr\n"
                      "shot.-0004.exr\nshot.-0003.exr\n"
                      "shot.-0002.exr\nshot.-0001.exr\n"
                      "shot.0002.exr\n");
    // The first dash of -10--8 after a digit parts the range and the one next to the 8 is its
    // sign, so the part means -10, -9 and -8. Only -8 of it is missing, and only 2 of 0-3.
    QTest::newRow("negative frame set, %04d")
        << preroll << QStringList{"--pattern", "shot.%04d.exr", "--frames", "-10--8,0-3"}
        << QByteArray("shot.-0008.exr\nshot.0002.exr\n");
    // The steps go down from 100: 100, 67, 34 and 1. The first and the last are present. The
    // answer lists the other two in ascending order whatever the direction asked for.
    QTest::newRow("descending steps, @@@@")
        << preroll
        << QStringList{"--pattern", "shot.@@@@.exr", "--frames", "100-1x33", "--format", "frames"}
        << QByteArray("34,67\n");
    // Frame 3 is given twice and the list is not sorted, which changes nothing. All three frames
    // are present, so this is the row with exit code 0.
    QTest::newRow("$F4 and a list")
        << preroll
        << QStringList{"--pattern", "shot.$F4.exr", "--frames", "3,1,100,3", "--format", "count"}
        << QByteArray("0\n");
    // Frames 1, 3, 5, 7 and 9 are the whole set, so tested is 5 although start and end span nine
    // numbers. The even frames were not asked for and are not missing.
    QTest::newRow("every 2nd frame rendered")
        << B{"r_0001.png", "r_0003.png", "r_0005.png", "r_0009.png"}
        << QStringList{"--pattern", "r_####.png", "--frames", "1-9x2", "--format", "json"}
        << QByteArray(
               "{\"schema\":1,\"type\":\"series\",\"folder\":\"@\",\"pattern\":\"r_####.png\","
               "\"front\":\"r_\",\"figure\":4,\"rear\":\".png\",\"start\":1,\"end\":9,\"runs\":[[7,"
               "7]],\"frames\":\"7\",\"tested\":5,\"present\":4,\"missing\":1}\n");
    // Here # means four digits, so the range comes from f_0001 and f_0004. f_00000002.exr has
    // eight digits and does not fill in frame 2.
    QTest::newRow("# as fileseq reads it")
        << B{"f_0001.exr", "f_0004.exr", "f_00000002.exr"}
        << QStringList{"--pattern", "f_#.exr", "--hash-width", "4", "--format", "frames"}
        << QByteArray("2,3\n");
    // --hash-width counts for each #, so two of them make 2 x 4 = 8 digits. f_3.exr has one digit
    // and does not belong to the series.
    QTest::newRow("## as fileseq reads it, @ as one digit still")
        << B{"f_00000001.exr", "f_3.exr"}
        << QStringList{"--pattern", "f_##.exr", "--hash-width", "4", "--frames", "1-2"}
        << QByteArray("f_00000002.exr\n");
    QTest::newRow("@ beside --hash-width")
        << B{"f_3.exr"}
        << QStringList{"--pattern", "f_@.exr", "--hash-width", "4", "--start", "0", "--end", "3"}
        << QByteArray("f_0.exr\nf_1.exr\nf_2.exr\n");
    QTest::newRow("no padding: %d and $F")
        << B{"f7.x", "f10.x"} << QStringList{"--pattern", "f%d.x", "--start", "7", "--end", "10"}
        << QByteArray("f8.x\nf9.x\n");
    // The last frame is the largest 32-bit number, so a loop that steps once beyond it would
    // overflow. The set is tested in two short ranges far apart, four names in all.
    QTest::newRow("ten digits") << B{"plate_0001000000.dpx", "plate_2147483647.dpx"}
                                << QStringList{"--pattern", "plate_##########.dpx",
                                               "--frames",  "1000000-1000001,2147483646-2147483647",
                                               "--format",  "frames"}
                                << QByteArray("1000001,2147483646\n");
    // The literal is split after \xe9 because a hexadecimal escape goes on for as long as
    // hexadecimal digits follow, and it would take in the digits of the number.
    QTest::newRow("a Latin-1 byte in the name")
        << B{"fil\xe9"
             "0001.txt"}
        << QStringList{"--front", cli::argumentText("fil\xe9"), "--end", "2"}
        << QByteArray("fil\xe9"
                      "0000.txt\nfil\xe9"
                      "0002.txt\n");
    // JSON text cannot carry a raw byte that is not valid UTF-8. The byte 0xe9 is written as the
    // lone surrogate 0xdc00 + 0xe9 = 0xdce9, from which a reader can get the byte back.
    QTest::newRow("a Latin-1 byte in json")
        << B{}
        << QStringList{"--front", cli::argumentText("fil\xe9"), "--end", "0", "--format", "json"}
        << QByteArray(
               "{\"schema\":1,\"type\":\"series\",\"folder\":\"@\",\"pattern\":\"fil\\udce9####."
               "txt\",\"front\":\"fil\\udce9\",\"figure\":4,\"rear\":\".txt\",\"start\":0,\"end\":"
               "0,\"runs\":[[0,0]],\"frames\":\"0\",\"tested\":1,\"present\":0,\"missing\":1}\n");
    // seq/.bar0001 is there and is reported all the same. The dot that hides a name is looked for
    // after the last slash, not only at the start of the whole name.
    QTest::newRow("hidden through a sub-folder")
        << B{"seq/.bar0001"} << QStringList{"--front", "seq/.bar", "--rear", "", "--end", "1"}
        << QByteArray("seq/.bar0000\nseq/.bar0001\n");
}

void TestScanCommand::notations()
{
    QFETCH(QByteArrayList, files);
    QFETCH(QStringList, args);
    QFETCH(QByteArray, out);
    QTemporaryDir dir;
    const QByteArray folder = QFile::encodeName(dir.path());
    QVERIFY(QDir(dir.path()).mkdir(QStringLiteral("seq")));
    for (const QByteArray &name : std::as_const(files)) {
        // The files are made with open() on the bytes themselves, because a name such as the one
        // with the Latin-1 byte has no exact QString for Qt's file classes to use.
        const int fd = ::open((folder + '/' + name).constData(), O_WRONLY | O_CREAT, 0644);
        QVERIFY(fd >= 0);
        ::close(fd);
    }
    out.replace('@', folder);
    for (const char *strategy : {"stat", "snapshot", "auto"}) {
        const Run r = run(args + QStringList{"--strategy", QLatin1String(strategy), dir.path()});
        QVERIFY2(r.err.isEmpty(), r.err.constData());
        QCOMPARE(r.out, out);
        // Only the count format prints "0" and a line end, and that means nothing is missing. The
        // other rows each expect at least one missing name.
        QCOMPARE(r.code, out == "0\n" ? 0 : 1);
    }
    // The files are taken away by their bytes as well. QTemporaryDir clears the folder through
    // QString names and may not reach a name that is not valid text.
    for (const QByteArray &name : std::as_const(files))
        ::unlink((folder + '/' + name).constData());
}

void TestScanCommand::peersFrameSets_data()
{
    QTest::addColumn<QString>("text");
    QTest::addColumn<QByteArray>("frames");
    QFile table(QStringLiteral(PEER_FRAME_SETS));
    QVERIFY(table.open(QIODevice::ReadOnly));
    while (!table.atEnd()) {
        // chopped(1) takes off the line end, so the last line of the table needs one too or it
        // loses a character. Cells are parted by tabs, and a line that begins with # is a remark.
        const QByteArray line = table.readLine().chopped(1);
        if (line.startsWith('#'))
            continue;
        const QByteArrayList cells = line.split('\t');
        // The fourth cell is the result expected here. An "=" in it says that the result is the
        // same as in the third cell, so only the differences are spelt out.
        QTest::newRow((cells[0] + ": " + cells[1]).constData())
            << QString::fromUtf8(cells[1]) << (cells[3] == "=" ? cells[2] : cells[3]);
    }
}

// The peers' frame sets as --frames reads them: every frame tested once, in ascending order.
void TestScanCommand::peersFrameSets()
{
    QFETCH(QString, text);
    QFETCH(QByteArray, frames);
    QTemporaryDir dir;
    // The folder is empty, so every frame asked for is missing, and the frames format prints back
    // the set exactly as the command understood it.
    const Run r = run({"--pattern", "f_#.x", "--frames", text, "--format", "frames", dir.path()});
    // "!" marks a text that must be refused. The message has to quote the text as given.
    if (frames == "!") {
        QCOMPARE(r.code, 2);
        QVERIFY2(r.err.startsWith("morvent-scan: --frames: \"" + text.toUtf8() +
                                  "\" is not a "
                                  "frame set"),
                 r.err.constData());
        return;
    }
    std::vector<std::int32_t> numbers;
    for (const QByteArray &n : frames.split(','))
        numbers.push_back(std::int32_t(n.toInt()));
    QVERIFY2(r.err.isEmpty(), r.err.constData());
    QCOMPARE(r.code, 1);
    // The table lists single numbers while the command writes ranges. Building a FrameSet from the
    // numbers gives both the same spelling: 1,2,3 in the table is compared as 1-3.
    QCOMPARE(r.out, QByteArray::fromStdString(core::FrameSet::fromNumbers(numbers).text()) + '\n');
}

void TestScanCommand::peersTilePatterns_data()
{
    QTest::addColumn<QString>("pattern");
    QTest::addColumn<QByteArrayList>("files");
    QTest::addColumn<QString>("tiles");
    QTest::addColumn<QString>("frames");
    QTest::addColumn<QByteArray>("missing");
    QFile table(QStringLiteral(PEER_TILE_PATTERNS));
    QVERIFY(table.open(QIODevice::ReadOnly));
    while (!table.atEnd()) {
        const QByteArray line = table.readLine().chopped(1);
        if (line.startsWith('#'))
            continue;
        const QByteArrayList cells = line.split('\t');
        // The body reads six cells: a label, the pattern, the files, the tiles, the frames and the
        // missing names. A shorter line stops here with its text shown, before an index runs past
        // the end.
        QVERIFY2(cells.size() >= 6, line.constData());
        QTest::newRow((cells[0] + ": " + cells[1] + " " + cells[3] + " " + cells[4]).constData())
            << QString::fromUtf8(cells[1]) << cells[2].split(',') << QString::fromUtf8(cells[3])
            << QString::fromUtf8(cells[4]) << cells[5];
    }
}

// The peers' tile tokens: the names missing against the tiles expected, frame by frame.
void TestScanCommand::peersTilePatterns()
{
    QFETCH(QString, pattern);
    QFETCH(QByteArrayList, files);
    QFETCH(QString, tiles);
    QFETCH(QString, frames);
    QFETCH(QByteArray, missing);
    QTemporaryDir dir;
    for (const QByteArray &f : files) {
        // A pattern may lead through sub-folders, which must exist before the file can be written.
        // mkpath() also succeeds for a path that is already there, so files may share one.
        QDir(dir.path()).mkpath(QFileInfo(dir.filePath(QString::fromUtf8(f))).path());
        write(dir.filePath(QString::fromUtf8(f)), "x");
    }
    QStringList args{"--pattern", pattern};
    // An empty cell means that the option is left out, which is not the same as giving it an empty
    // value: the command then finds the tiles or the frames itself.
    if (!tiles.isEmpty())
        args << "--tiles" << tiles;
    if (!frames.isEmpty())
        args << "--frames" << frames;
    const Run r = run(args + QStringList{dir.path()});
    if (missing == "!") {
        QCOMPARE(r.code, 2);
        QVERIFY2(r.err.startsWith("morvent-scan: --"), r.err.constData());
        QVERIFY(r.out.isEmpty());
        return;
    }
    QVERIFY2(r.err.isEmpty(), r.err.constData());
    // "-" stands for nothing missing. An empty cell in its place would be turned into a single
    // line end further down, which is not what a complete series prints.
    if (missing == "-") {
        QCOMPARE(r.out, QByteArray());
        QCOMPARE(r.code, 0);
        return;
    }
    QCOMPARE(r.out, QByteArray(missing).replace(',', '\n') + '\n');
    QCOMPARE(r.code, 1);
}

void TestScanCommand::tileFormats_data()
{
    QTest::addColumn<QString>("pattern");
    QTest::addColumn<QStringList>("args");
    QTest::addColumn<QByteArray>("out");
    QTest::addColumn<int>("code");
    // The folder holds tex.1001, tex.1002 and tex.1012 of frames 1 and 2, and tex.1001 of 3.
    const QString framed = QStringLiteral("tex.<UDIM>.####.exr");
    const QString tile = QStringLiteral("t_u<U>_v<V>.exr");
    // The tiles follow the UDIM numbering, 1001 + u + 10v with u and v from 0. Without a frame
    // token the tile numbers take the place of frames: 1001 and 1002 are present, the other three
    // missing.
    QTest::newRow("frames of a tile")
        << tile << QStringList{"--format", "frames", "--tiles", "1001-1004,1011"}
        << QByteArray("1003,1004,1011\n") << 1;
    // Ranges join neighbouring tiles but print their names, which count u and v from 1. 1011 is u
    // 0 and v 1, hence t_u1_v2.exr, and it does not continue the run 1003 to 1004.
    QTest::newRow("ranges of a tile")
        << tile << QStringList{"--format", "ranges", "--tiles", "1001-1004,1011"}
        << QByteArray("t_u3_v1.exr..t_u4_v1.exr\nt_u1_v2.exr\n") << 1;
    QTest::newRow("count of a tile")
        << tile << QStringList{"--format", "count", "--tiles", "1001-1004,1011"}
        << QByteArray("3\n") << 1;
    // u and v are counted from 0 while name holds them as the pattern writes them, from 1. So 1003
    // has u 2 and the name u3_v1. start, end and runs hold tile numbers, as there are no frames.
    QTest::newRow("json of a tile")
        << tile << QStringList{"--format", "json", "--tiles", "1002,1003"}
        << QByteArray("{\"schema\":1,\"type\":\"series\",\"folder\":\"@\",\"pattern\":"
                      "\"t_u<U>_v<V>.exr\",\"start\":1002,\"end\":1003,\"runs\":[[1003,1003]],"
                      "\"frames\":\"1003\",\"tested\":2,\"present\":1,\"missing\":1,\"tiles\":[{"
                      "\"tile\":1002,\"u\":1,\"v\":0,\"name\":\"u2_v1\"},{\"tile\":1003,\"u\":2,"
                      "\"v\":0,\"name\":\"u3_v1\"}],\"missing_tiles\":[{\"tile\":1003,\"u\":2,"
                      "\"v\":0,\"name\":\"u3_v1\",\"path\":\"t_u3_v1.exr\"}],\"expected\":"
                      "\"given\",\"siblings\":[]}\n")
        << 1;
    // Neither tiles nor frames are given, so both come from the files: tiles 1001, 1002 and 1012
    // over frames 1 to 3. Only 1001 has frame 3, which leaves the two names expected.
    QTest::newRow("names of frames")
        << framed << QStringList{} << QByteArray("tex.1002.0003.exr\ntex.1012.0003.exr\n") << 1;
    // A frame is listed as soon as one tile lacks it. Frame 3 exists for 1001 but not for 1002 and
    // 1012, so it stands beside 4 and 5, of which no tile has a file.
    QTest::newRow("frames of frames")
        << framed << QStringList{"--format", "frames", "--frames", "1-5"} << QByteArray("3-5\n")
        << 1;
    // With frames in the name a run stays within one tile. Each tile gets its own lines and its
    // neighbours are not joined across tiles.
    QTest::newRow("ranges of frames")
        << framed << QStringList{"--format", "ranges", "--frames", "1-4"}
        << QByteArray("tex.1001.0004.exr\ntex.1002.0003.exr..tex.1002.0004.exr\n"
                      "tex.1012.0003.exr..tex.1012.0004.exr\n")
        << 1;
    // The count is of files, not of frames: none missing at 2, two at 3 and all three at 4 make 5.
    QTest::newRow("count of frames")
        << framed << QStringList{"--format", "count", "--start", "2", "--end", "4"}
        << QByteArray("5\n") << 1;
    // Once the pattern has a frame token, start, end and runs mean frames again, and each missing
    // tile also carries its frame.
    QTest::newRow("json of frames")
        << framed << QStringList{"--format", "json", "--tiles", "1001", "--frames", "3-4"}
        << QByteArray("{\"schema\":1,\"type\":\"series\",\"folder\":\"@\",\"pattern\":"
                      "\"tex.<UDIM>.####.exr\",\"start\":3,\"end\":4,\"runs\":[[4,4]],"
                      "\"frames\":\"4\",\"tested\":2,\"present\":1,\"missing\":1,\"tiles\":[{"
                      "\"tile\":1001,\"u\":0,\"v\":0,\"name\":\"1001\"}],\"missing_tiles\":[{"
                      "\"tile\":1001,\"u\":0,\"v\":0,\"name\":\"1001\",\"frame\":4,\"path\":"
                      "\"tex.1001.0004.exr\"}],\"expected\":\"given\",\"siblings\":[]}\n")
        << 1;
    QTest::newRow("nothing missing") << framed << QStringList{"--end", "2"} << QByteArray() << 0;
    QTest::newRow("no tile there")
        << QStringLiteral("none.<UDIM>.exr") << QStringList{} << QByteArray() << 3;
    // From here on the rows with code 2 are combinations that a tile token rules out, or that need
    // one: --watch, --check, --start without a frame token, --tiles without a tile token, and a
    // folder named after the tile.
    QTest::newRow("watch") << tile << QStringList{"--watch", "--tiles", "1001"} << QByteArray()
                           << 2;
    QTest::newRow("check") << tile << QStringList{"--check", "--tiles", "1001"} << QByteArray()
                           << 2;
    QTest::newRow("start of a tile") << tile << QStringList{"--start", "1001"} << QByteArray() << 2;
    QTest::newRow("tiles without a tile token")
        << QStringLiteral("f.####.exr") << QStringList{"--tiles", "1001"} << QByteArray() << 2;
    QTest::newRow("folder after the tile")
        << QStringLiteral("<UDIM>/t.exr") << QStringList{"--tiles", "1001"} << QByteArray() << 2;
}

// Each format of a texture's answer, and what does not go with a tile.
void TestScanCommand::tileFormats()
{
    QFETCH(QString, pattern);
    QFETCH(QStringList, args);
    QFETCH(QByteArray, out);
    QFETCH(int, code);
    QTemporaryDir dir;
    for (const char *f : {"tex.1001.0001.exr", "tex.1002.0001.exr", "tex.1012.0001.exr",
                          "tex.1001.0002.exr", "tex.1002.0002.exr", "tex.1012.0002.exr",
                          "tex.1001.0003.exr", "t_u1_v1.exr", "t_u2_v1.exr"})
        write(dir.filePath(QString::fromLatin1(f)), "x");
    const Run r = run(QStringList{"--pattern", pattern} + args + QStringList{dir.path()});
    QCOMPARE(r.code, code);
    // The quotes belong to what is replaced, because jsonName() returns the path with its own
    // quotes and with any escapes the path needs.
    QCOMPARE(r.out,
             QByteArray(out).replace("\"@\"", QByteArray::fromStdString(cli::jsonName(
                                                  QFile::encodeName(dir.path()).toStdString()))));
    if (code < 2)
        QVERIFY2(r.err.isEmpty(), r.err.constData());
    else
        QVERIFY(!r.err.isEmpty());
}

// With no tiles given, the other maps' tiles are expected, and a person at a terminal is told.
void TestScanCommand::tilesOfAnotherMapAreNoted()
{
    QTemporaryDir dir;
    // The diffuse map has only tile 1001. The two other maps in the folder have 1002 and 1011,
    // which the test expects to be asked of diffuse as well and reported missing.
    for (const char *f : {"tex_diffuse.1001.exr", "tex_normal.1002.exr", "tex_rough.1011.exr"})
        write(dir.filePath(QString::fromLatin1(f)), "x");
    const Run r = run({"--pattern", "tex_diffuse.<UDIM>.exr", "--format", "frames", dir.path()});
    QCOMPARE(r.code, 1);
    QVERIFY2(r.err.isEmpty(), r.err.constData());
    QCOMPARE(r.note, QByteArray("morvent-scan: the tiles expected are those of the maps normal, "
                                "rough beside diffuse (--tiles gives them)\n"));
    QCOMPARE(r.out, QByteArray("1002,1011\n"));
    // Given, the tiles are those and no others.
    const Run given = run({"--pattern", "tex_diffuse.<UDIM>.exr", "--tiles", "1001", "--format",
                           "frames", dir.path()});
    QCOMPARE(given.code, 0);
    QCOMPARE(given.note, QByteArray());
}

void TestScanCommand::peersViewPatterns_data()
{
    QTest::addColumn<QString>("pattern");
    QTest::addColumn<QByteArrayList>("files");
    QTest::addColumn<QString>("views");
    QTest::addColumn<QString>("frames");
    QTest::addColumn<QByteArray>("missing");
    QFile table(QStringLiteral(PEER_VIEW_PATTERNS));
    QVERIFY(table.open(QIODevice::ReadOnly));
    while (!table.atEnd()) {
        const QByteArray line = table.readLine().chopped(1);
        if (line.startsWith('#'))
            continue;
        const QByteArrayList cells = line.split('\t');
        // The cells are laid out as in the table of tile patterns, with the views in place of the
        // tiles. The last cell holds view=frames for each view, joined by semicolons.
        QVERIFY2(cells.size() >= 6, line.constData());
        QTest::newRow((cells[0] + ": " + cells[1] + " " + cells[3] + " " + cells[4]).constData())
            << QString::fromUtf8(cells[1]) << cells[2].split(',') << QString::fromUtf8(cells[3])
            << QString::fromUtf8(cells[4]) << cells[5];
    }
}

// The peers' view tokens: each view a series of its own, over the same frames.
void TestScanCommand::peersViewPatterns()
{
    QFETCH(QString, pattern);
    QFETCH(QByteArrayList, files);
    QFETCH(QString, views);
    QFETCH(QString, frames);
    QFETCH(QByteArray, missing);
    QTemporaryDir dir;
    for (const QByteArray &f : files) {
        QDir(dir.path()).mkpath(QFileInfo(dir.filePath(QString::fromUtf8(f))).path());
        write(dir.filePath(QString::fromUtf8(f)), "x");
    }
    // JSON is used for all rows because each view gets a line of its own there, with its name and
    // its missing frames.
    QStringList args{"--pattern", pattern, "--format", "json"};
    if (!views.isEmpty())
        args << "--views" << views;
    if (!frames.isEmpty())
        args << "--frames" << frames;
    const Run r = run(args + QStringList{dir.path()});
    if (missing == "!") {
        QCOMPARE(r.code, 2);
        QVERIFY2(r.err.startsWith("morvent-scan: --"), r.err.constData());
        return;
    }
    QVERIFY2(r.err.isEmpty(), r.err.constData());
    QByteArrayList got;
    bool any = false;
    // The output ends with a line end, so the last piece of the split is empty and is passed over.
    for (const QByteArray &line : r.out.split('\n')) {
        if (line.isEmpty())
            continue;
        // 8 is the length of the key with its colon and opening quote. chopped(2) removes the
        // closing quote and brace, so this works only while view is the last key of the line.
        const QByteArray view = line.mid(line.indexOf("\"view\":\"") + 8).chopped(2);
        // The same for the key of the frame list, whose lead is 10 characters long. The value ends
        // at the next quote, as a list of frames has none inside.
        const qsizetype at = line.indexOf("\"frames\":\"") + 10;
        const QByteArray text = line.mid(at, line.indexOf('"', at) - at);
        any = any || !text.isEmpty();
        // The frame list of the answer, read as the table writes it.
        const std::optional<core::FrameSet> set = core::parseFrameSet(QString::fromLatin1(text));
        QByteArrayList listed;
        // An empty list means that the view is complete. It still adds its name and an equals
        // sign, so the table must name complete views too, in the order of the answer.
        if (!text.isEmpty() && set) {
            for (core::FrameSet::Cursor c(*set); !c.atEnd(); c.advance())
                listed << QByteArray::number(c.number());
        }
        got << view + '=' + listed.join(',');
    }
    QCOMPARE(got.join(';'), missing);
    // The exit code covers all views together: one missing frame in one view is enough for 1.
    QCOMPARE(r.code, any ? 1 : 0);
}

// Each format of a pattern with a view token.
void TestScanCommand::viewFormats()
{
    QTemporaryDir dir;
    for (const char *f : {"s_left.0001.exr", "s_left.0002.exr", "s_right.0002.exr"})
        write(dir.filePath(QString::fromLatin1(f)), "x");
    const auto answer = [&](const QStringList &args) {
        return run(QStringList{"--pattern", "s_%V.####.exr"} + args + QStringList{dir.path()});
    };
    // Without a range the views share one, 1 to 2 here, taken from the files of both. On its own
    // the right view would start at 2 and its missing frame 1 would go unnoticed.
    QCOMPARE(answer({}).out, QByteArray("s_right.0001.exr\n"));
    // The frames format puts the pattern of the view and a tab before each list, since the numbers
    // alone would not tell which view lacks them.
    QCOMPARE(answer({"--end", "3", "--format", "frames"}).out,
             QByteArray("s_left.####.exr\t3\ns_right.####.exr\t1,3\n"));
    // The count is the sum over the views: one for left and two for right.
    QCOMPARE(answer({"--end", "3", "--format", "count"}).out, QByteArray("3\n"));
    QCOMPARE(answer({"--start", "1", "--end", "4", "--format", "ranges", "--views", "right"}).out,
             QByteArray("s_right.0001.exr\ns_right.0003.exr..s_right.0004.exr\n"));
    QCOMPARE(answer({"--views", "left"}).code, 0);
    // A view that was asked for and has no file is no answer, code 3, and not a view with all its
    // frames missing.
    const Run none = answer({"--views", "centre"});
    QCOMPARE(none.code, 3);
    QCOMPARE(answer({"--watch", "--end", "2"}).code, 2);
    QTemporaryDir empty;
    const Run nothing = run({"--pattern", "s_%V.####.exr", empty.path()});
    QCOMPARE(nothing.code, 3);
    QVERIFY2(nothing.err.contains("in any view"), nothing.err.constData());
}

void TestScanCommand::writers_data()
{
    // Each writer fed by hand: runs that break and join, names kept whole, NUL ends.
    QTest::addColumn<QStringList>("args");
    QTest::addColumn<QList<int>>("missing");
    QTest::addColumn<QByteArray>("out");
    // The gaps at 0 and 4 break the runs, and the numbers run from negative to the largest 32-bit
    // integer, where looking for the next neighbour by adding 1 would overflow.
    const QList<int> runs{-3, -2, -1, 1, 2, 3, 5, 2147483647};
    QTest::newRow("names") << QStringList{} << runs
                           << QByteArray("n-3\nn-2\nn-1\nn1\nn2\nn3\nn5\nn2147483647\n");
    QTest::newRow("ranges") << QStringList{"--format", "ranges"} << runs
                            << QByteArray("n-3..n-1\nn1..n3\nn5\nn2147483647\n");
    // The length 7 covers n1..n2 and the NUL after it, which the literal alone would lose.
    QTest::newRow("ranges, NUL") << QStringList{"--format", "ranges", "-0"} << QList<int>{1, 2}
                                 << QByteArray("n1..n2\0", 7);
    QTest::newRow("frames") << QStringList{"--format", "frames"} << runs
                            << QByteArray("-3--1,1-3,5,2147483647\n");
    // With nothing missing the frames format still ends its line, unlike names, which prints
    // nothing.
    QTest::newRow("frames, none") << QStringList{"--format", "frames"} << QList<int>{}
                                  << QByteArray("\n");
    QTest::newRow("count") << QStringList{"--format", "count"} << runs << QByteArray("8\n");
    // FRONT holds a quote, a backslash and a control character, which JSON requires to be escaped.
    // The totals come from finish(), 10 and 3, while start and end come from the request, so
    // tested need not match 0 to 9999.
    QTest::newRow("json")
        << QStringList{"--format", "json", "--front", "q\"\\\x01"} << QList<int>{1, 2, 4}
        << QByteArray("{\"schema\":1,\"type\":\"series\",\"folder\":\"/"
                      "f\",\"pattern\":\"q\\\"\\\\\\u0001####.txt\",\"front\":\"q\\\"\\\\\\u0001\","
                      "\"figure\":4,\"rear\":\".txt\",\"start\":0,\"end\":9999,\"runs\":[[1,2],[4,"
                      "4]],\"frames\":\"1,2,4\",\"tested\":10,\"present\":7,\"missing\":3}\n");
}

void TestScanCommand::writers()
{
    QFETCH(QStringList, args);
    QFETCH(QList<int>, missing);
    QFETCH(QByteArray, out);
    // The row's options come after the folder and may override --rear or add --front. The folder
    // /f is only written into the JSON and is not read.
    const cli::ParsedArguments parsed = cli::parseArguments(
        cli::argumentBytes(QStringList{"morvent-scan", "--rear", ".txt", "/f"} + args));
    QCOMPARE(parsed.action, cli::ParsedArguments::Action::Scan);
    const cli::ScanRequest &request = parsed.request;
    QTemporaryFile file;
    QVERIFY(file.open());
    {
        // The inner block ends the writer and then the output, in that order, before the file is
        // read. The flush is needed for buffered bytes to reach the file.
        cli::Output output(file.handle());
        const std::unique_ptr<cli::Writer> writer = cli::makeWriter(request, output);
        writer->begin();
        // The numbers go in ascending order, on which joining them into runs depends. The names
        // are made up as "n" and the number, which shows that a writer prints the name it is
        // handed.
        for (int n : missing)
            writer->missing(n, core::stdBytes("n" + QByteArray::number(n)));
        writer->finish(10, missing.size());
        output.flush();
    }
    // The output wrote through the same descriptor and left the position at the end, so reading
    // has to start from the beginning again.
    file.seek(0);
    QCOMPARE(file.readAll(), out);
}

void TestScanCommand::progressLineInJapanese()
{
    // The line a terminal shows during a long scan, in the program's own Japanese.
    cli::useLanguage(cli::Language::Japanese);
    QString line;
    {
        // The callback receives each drawing of the line. Empty drawings are passed over, so line
        // keeps the last text that could be seen.
        cli::Progress progress(1000000, [&](const std::string &drawn) {
            if (!drawn.empty())
                line = QString::fromStdString(drawn);
        });
        // Ten drawings a second means 100 ms between two of them, and 110 ms is just past that, so
        // the update below is due to be drawn.
        QTest::qSleep(110); // the line is drawn ten times a second at most
        progress.update(120000, 6);
    }
    // English is restored before the check, because a failing QVERIFY2 returns at once and would
    // leave the later tests with Japanese messages.
    cli::useLanguage(cli::Language::English);
    // The counts are fixed, but the rate and the time left depend on how long the sleep really
    // took. The pattern therefore fixes only their form: a rate above zero with commas between
    // thousands, and minutes with seconds from 00 to 59.
    static const QRegularExpression expected(
        QStringLiteral("^検査中 120,000 / 1,000,000  欠番 6  毎秒 [1-9][0-9]{0,2}(,[0-9]{3})* 件  "
                       "残り [0-9]+:[0-5][0-9]$"));
    QVERIFY2(expected.match(line).hasMatch(), qPrintable(line));
}

// The guiless main creates a QCoreApplication, so the tests need no display. The moc file is
// included below because the class with Q_OBJECT is declared in this source file and not in a
// header.
QTEST_GUILESS_MAIN(TestScanCommand)
#include "tst_scan_command.moc"
