// morvent-scan as users run it: the real program on small fixtures, every format, both ways of
// asking the file system, bad arguments, folders that cannot be queried, no display.
#include <QDir>
#include <QFile>
#include <QProcess>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QTest>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

struct Run
{
    QByteArray out;
    QByteArray err;
    int code = -1;
};

// Runs the program with LC_ALL=C.UTF-8 and no display unless env says otherwise.
Run run(const QStringList &args, const QString &workingFolder = QString(),
        const QList<std::pair<QString, QString>> &env = {}, const QStringList &runAs = {})
{
    QProcess p;
    QProcessEnvironment vars = QProcessEnvironment::systemEnvironment();
    for (const char *name : {"DISPLAY", "WAYLAND_DISPLAY", "QT_QPA_PLATFORM", "LANG", "LANGUAGE"})
        vars.remove(QLatin1String(name));
    vars.insert(QStringLiteral("LC_ALL"), QStringLiteral("C.UTF-8"));
    for (const auto &[name, value] : env)
        vars.insert(name, value);
    p.setProcessEnvironment(vars);
    if (!workingFolder.isEmpty())
        p.setWorkingDirectory(workingFolder);
    const QString program = QStringLiteral(MORVENT_SCAN_PATH);
    if (runAs.isEmpty())
        p.start(program, args);
    else
        p.start(runAs.first(), runAs.mid(1) + QStringList{program} + args);
    if (!p.waitForFinished(60000))
        p.kill();
    return {p.readAllStandardOutput(), p.readAllStandardError(),
            p.exitStatus() == QProcess::NormalExit ? p.exitCode() : -1};
}

void write(const QString &path, const QByteArray &bytes)
{
    QFile f(path);
    QVERIFY(f.open(QIODevice::WriteOnly));
    f.write(bytes);
}

// The fixture: every kind of entry that may stand where a name is asked for.
struct Fixture
{
    QTemporaryDir dir;
    QString path;
    Fixture()
    {
        path = dir.path();
        auto at = [this](const char *name) { return QFile::encodeName(path) + '/' + name; };
        write(QString::fromUtf8(at("s_00.jpg")), "0123456789"); // regular
        write(QString::fromUtf8(at("target")), "0123456789");
        ::symlink("target", at("s_01.jpg").constData());  // link to a file
        ::symlink("nowhere", at("s_02.jpg").constData()); // dangling link
        ::mkdir(at("s_03.jpg").constData(), 0755);        // folder
        ::mkfifo(at("s_04.jpg").constData(), 0600);       // FIFO
        write(QString::fromUtf8(at(".s_05.jpg")), "x");   // hidden, not s_05
        write(QString::fromUtf8(at("s_06.jpg")), "");     // empty
        const int fd = ::open(at("s_07\xff.jpg").constData(), O_WRONLY | O_CREAT, 0644);
        ::close(fd); // not UTF-8
        write(QString::fromUtf8(at("s_08.jpg")), "0123456789");
        write(QString::fromUtf8(at("t_10.jpg")), "0123456789");
        write(QString::fromUtf8(at("u_010.jpg")), "0123456789");
        write(QString::fromUtf8(at("画像_1.png")), "x");
    }
};

} // namespace

class TestMorventScan : public QObject
{
    Q_OBJECT

  private slots:
    void formatsAndStrategies_data();
    void formatsAndStrategies();
    void nulSeparatesNames();
    void badArguments_data();
    void badArguments();
    void folderThatCannotBeQueried();
    void permissionDenied();
    void settingsFileGivesWhatIsNotGiven();
    void defaultsAndCurrentFolder();
    void messagesInJapanese();
    void progressOnlyOnATerminal();
};

void TestMorventScan::formatsAndStrategies_data()
{
    QTest::addColumn<QStringList>("args");
    QTest::addColumn<QByteArray>("out");
    QTest::addColumn<int>("code");
    const QStringList series{QStringLiteral("--pattern"), QStringLiteral("s_##.jpg"),
                             QStringLiteral("--end"), QStringLiteral("9")};
    QTest::newRow("names") << series
                           << QByteArray("s_02.jpg\ns_03.jpg\ns_04.jpg\ns_05.jpg\ns_07.jpg\n"
                                         "s_09.jpg\n")
                           << 1;
    QTest::newRow("ranges") << series + QStringList{"--format", "ranges"}
                            << QByteArray("s_02.jpg..s_05.jpg\ns_07.jpg\ns_09.jpg\n") << 1;
    QTest::newRow("frames") << series + QStringList{"--format", "frames"} << QByteArray("2-5,7,9\n")
                            << 1;
    QTest::newRow("count") << series + QStringList{"--format", "count"} << QByteArray("6\n") << 1;
    QTest::newRow("json") << series + QStringList{"--format", "json"}
                          << QByteArray("{\"folder\":\"@\",\"front\":\"s_\",\"start\":0,\"end\":9,"
                                        "\"figure\":2,\"rear\":\".jpg\",\"runs\":[[2,5],[7,7],"
                                        "[9,9]],\"tested\":10,\"missing\":6}\n")
                          << 1;
    QTest::newRow("min-size") << series + QStringList{"--min-size", "10", "--format", "frames"}
                              << QByteArray("2-7,9\n") << 1;
    QTest::newRow("min-size 11") << series + QStringList{"--min-size", "11", "--format", "count"}
                                 << QByteArray("10\n") << 1;
    QTest::newRow("wildcard *") << QStringList{"--front", "s*",   "--figure", "2",     "--end", "9",
                                               "--rear",  ".jpg", "--format", "frames"}
                                << QByteArray("2-5,7,9\n") << 1;
    QTest::newRow("wildcard ? and invalid UTF-8")
        << QStringList{"--front", "s_0",   "--figure", "1",      "--start",
                       "7",       "--end", "7",        "--rear", "?.jpg"}
        << QByteArray("s_07?.jpg\n") << 1;
    QTest::newRow("nothing missing")
        << QStringList{"--pattern", "s_##.jpg", "--end", "1"} << QByteArray() << 0;
    QTest::newRow("empty range") << QStringList{"--pattern", "s_##.jpg", "--start",  "5",
                                                "--end",     "4",        "--format", "json"}
                                 << QByteArray("{\"folder\":\"@\",\"front\":\"s_\",\"start\":5,"
                                               "\"end\":4,\"figure\":2,\"rear\":\".jpg\","
                                               "\"runs\":[],\"tested\":0,\"missing\":0}\n")
                                 << 0;
    QTest::newRow("more digits than FIGURE")
        << QStringList{"--front", "t_",    "--figure", "1",      "--start",
                       "9",       "--end", "10",       "--rear", ".jpg"}
        << QByteArray("t_9.jpg\n") << 1;
    QTest::newRow("a leading zero too many")
        << QStringList{"--front", "u_",    "--figure", "2",      "--start",
                       "9",       "--end", "10",       "--rear", ".jpg"}
        << QByteArray("u_09.jpg\nu_10.jpg\n") << 1;
    QTest::newRow("Japanese name") << QStringList{"--pattern", "画像_#.png", "--end", "2"}
                                   << QByteArray("画像_0.png\n画像_2.png\n") << 1;
    QTest::newRow("into a subfolder")
        << QStringList{"--front", "s_03.jpg/x", "--end", "1"}
        << QByteArray("s_03.jpg/x0000.txt\ns_03.jpg/x0001.txt\n") << 1;
    QTest::newRow("hidden names never count")
        << QStringList{"--front", ".s_",   "--figure", "2",      "--start",
                       "5",       "--end", "5",        "--rear", ".jpg"}
        << QByteArray(".s_05.jpg\n") << 1;
}

void TestMorventScan::formatsAndStrategies()
{
    QFETCH(QStringList, args);
    QFETCH(QByteArray, out);
    QFETCH(int, code);
    Fixture f;
    out.replace('@', QFile::encodeName(f.path));
    for (const char *strategy : {"stat", "snapshot", "auto"}) {
        const Run r =
            run(args + QStringList{QStringLiteral("--strategy"), QLatin1String(strategy), f.path});
        QVERIFY2(r.err.isEmpty(), r.err.constData());
        QCOMPARE(r.out, out);
        QCOMPARE(r.code, code);
    }
}

void TestMorventScan::nulSeparatesNames()
{
    Fixture f;
    const Run r = run({"-0", "--pattern", "s_##.jpg", "--start", "2", "--end", "3", f.path});
    QCOMPARE(r.out, QByteArray("s_02.jpg\0s_03.jpg\0", 18));
    const Run ranges = run({"--null", "--pattern", "s_##.jpg", "--start", "2", "--end", "3",
                            "--format", "ranges", f.path});
    QCOMPARE(ranges.out, QByteArray("s_02.jpg..s_03.jpg\0", 19));
}

void TestMorventScan::badArguments_data()
{
    QTest::addColumn<QStringList>("args");
    QTest::addColumn<QString>("message");
    QTest::newRow("start too big") << QStringList{"--start", "100000000"}
                                   << "--start must be from 0 to 99999999, not 100000000";
    QTest::newRow("end negative") << QStringList{"--end", "-1"}
                                  << "--end must be from 0 to 99999999, not -1";
    QTest::newRow("end not a number")
        << QStringList{"--end", "1e3"} << "--end: \"1e3\" is not a whole number";
    QTest::newRow("figure 0") << QStringList{"--figure", "0"}
                              << "--figure must be from 1 to 8, not 0";
    QTest::newRow("figure 9") << QStringList{"--figure", "9"}
                              << "--figure must be from 1 to 8, not 9";
    QTest::newRow("huge") << QStringList{"--start", "99999999999999999999"}
                          << "--start must be from 0 to 99999999, not 99999999999999999999";
    QTest::newRow("pattern without #") << QStringList{"--pattern", "scan.jpg"}
                                       << "--pattern: \"scan.jpg\" has no run of # for the digits";
    QTest::newRow("pattern and front") << QStringList{"--pattern", "a#", "--front", "b"}
                                       << "--pattern and --front cannot be given together";
    QTest::newRow("format") << QStringList{"--format", "xml"}
                            << "--format must be names, ranges, frames, json or count, not \"xml\"";
    QTest::newRow("strategy") << QStringList{"--strategy", "guess"}
                              << "--strategy must be stat, snapshot or auto, not \"guess\"";
    QTest::newRow("min-size") << QStringList{"--min-size", "-5"}
                              << "--min-size: \"-5\" is not a number of bytes";
    QTest::newRow("unknown option") << QStringList{"--frnot", "x"} << "Unknown option 'frnot'.";
    QTest::newRow("two folders") << QStringList{"a", "b"} << "one FOLDER only, not 2";
    QTest::newRow("missing settings") << QStringList{"--settings", "/nonexistent/Morvent.ini"}
                                      << "--settings: cannot read \"/nonexistent/Morvent.ini\"";
}

void TestMorventScan::badArguments()
{
    QFETCH(QStringList, args);
    QFETCH(QString, message);
    const Run r = run(args);
    QCOMPARE(r.code, 2);
    QCOMPARE(r.out, QByteArray());
    const QList<QByteArray> lines = r.err.split('\n');
    QCOMPARE(QString::fromUtf8(lines.value(0)), QStringLiteral("morvent-scan: ") + message);
    QCOMPARE(lines.value(1), QByteArray("Try \"morvent-scan --help\" for more."));
}

void TestMorventScan::folderThatCannotBeQueried()
{
    // A folder that does not exist is never "everything missing".
    Fixture f;
    const QString missing = f.path + QStringLiteral("/unmounted");
    for (const char *strategy : {"stat", "snapshot", "auto"}) {
        const Run r = run({"--strategy", QLatin1String(strategy), missing});
        QCOMPARE(r.code, 3);
        QCOMPARE(r.out, QByteArray());
        QCOMPARE(QString::fromUtf8(r.err),
                 QStringLiteral("morvent-scan: %1: No such file or directory\n").arg(missing));
        const Run file = run({"--strategy", QLatin1String(strategy), f.path + "/s_00.jpg"});
        QCOMPARE(file.code, 3);
        QVERIFY(file.err.endsWith(": Not a directory\n"));
    }
    // A name longer than the file system allows cannot be asked for.
    const Run tooLong = run({"--front", QString(300, u'n'), "--end", "0", f.path});
    QCOMPARE(tooLong.code, 3);
    QVERIFY2(tooLong.err.contains("File name too long"), tooLong.err.constData());
}

void TestMorventScan::permissionDenied()
{
    QTemporaryDir locked; // 0700, root's when root runs the suite
    write(locked.filePath(QStringLiteral("s_0000.txt")), "x");
    QStringList runAs;
    if (::geteuid() == 0) {
        const QString setpriv = QStandardPaths::findExecutable(QStringLiteral("setpriv"));
        if (setpriv.isEmpty())
            QSKIP("setpriv (util-linux) is needed to run the program as another user");
        runAs = {setpriv, "--reuid=65534", "--regid=65534", "--clear-groups", "--"};
    } else {
        QFile::setPermissions(locked.path(), QFileDevice::Permissions());
    }
    for (const char *strategy : {"stat", "snapshot"}) {
        const Run r = run({"--strategy", QLatin1String(strategy), locked.path()},
                          QStringLiteral("/"), {}, runAs);
        QCOMPARE(r.code, 3);
        QCOMPARE(QString::fromUtf8(r.err),
                 QStringLiteral("morvent-scan: %1: Permission denied\n").arg(locked.path()));
    }
    QFile::setPermissions(locked.path(), QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
}

void TestMorventScan::settingsFileGivesWhatIsNotGiven()
{
    Fixture f;
    QTemporaryDir other;
    // Edited by hand: lowercase names, blanks, quotes, LF line ends, another section first.
    const QString ini = other.filePath(QStringLiteral("Morvent.ini"));
    write(ini, "[OTHER]\nFRONT=no\n[input]\n  front = \"s_\" \nFIGURE=2\nrear='.jpg'\nstart=2\n"
               "END = 4\nFOLDER=" +
                   QFile::encodeName(f.path) + "/\n");
    Run r = run({"--settings", ini});
    QCOMPARE(r.out, QByteArray("s_02.jpg\ns_03.jpg\ns_04.jpg\n"));
    QCOMPARE(r.code, 1);
    // The command line wins over the file, value by value.
    r = run({"--settings", ini, "--end", "6", "--format", "frames"});
    QCOMPARE(r.out, QByteArray("2-5\n"));
    r = run({"--settings", ini, "--start", "0", "--end", "1", other.path()});
    QCOMPARE(r.out, QByteArray("s_00.jpg\ns_01.jpg\n")); // FOLDER given: the other folder
    // A bad value in the file is a usage error that names it.
    write(ini, "[INPUT]\r\nFIGURE=12\r\n");
    r = run({"--settings", ini});
    QCOMPARE(r.code, 2);
    QCOMPARE(QString::fromUtf8(r.err.split('\n').first()),
             QStringLiteral("morvent-scan: FIGURE in %1 must be from 1 to 8, not 12").arg(ini));
}

void TestMorventScan::defaultsAndCurrentFolder()
{
    // The window's defaults, in the current folder, with no display at all.
    QTemporaryDir here;
    for (int n = 0; n < 9999; ++n)
        write(here.filePath(QStringLiteral("Test_%1.txt").arg(n, 4, 10, QLatin1Char('0'))), "");
    const Run r = run({}, here.path());
    QVERIFY2(r.err.isEmpty(), r.err.constData());
    QCOMPARE(r.out, QByteArray("Test_9999.txt\n"));
    QCOMPARE(r.code, 1);
    QCOMPARE(run({"--version"}).out, QByteArray("morvent-scan 1.0.1\n"));
    const Run help = run({"--help"});
    QCOMPARE(help.code, 0);
    QVERIFY(help.out.contains("--pattern <TEXT>"));
}

void TestMorventScan::messagesInJapanese()
{
    const Run r =
        run({"--figure", "9"}, QString(), {{"LC_ALL", "ja_JP.UTF-8"}, {"LANG", "ja_JP.UTF-8"}});
    QCOMPARE(r.code, 2);
    QVERIFY2(r.err.startsWith("morvent-scan: --figure は 1～8 で指定してください"),
             r.err.constData());
    const Run help =
        run({"--help"}, QString(), {{"LC_ALL", "ja_JP.UTF-8"}, {"LANG", "ja_JP.UTF-8"}});
    QVERIFY2(help.out.contains("番号の前の文字列。"), help.out.constData());
}

void TestMorventScan::progressOnlyOnATerminal()
{
    // stderr is a pipe here: a long range draws no progress.
    QTemporaryDir empty;
    const Run r = run({"--end", "300000", "--format", "count", empty.path()});
    QCOMPARE(r.out, QByteArray("300001\n"));
    QCOMPARE(r.err, QByteArray());
}

QTEST_GUILESS_MAIN(TestMorventScan)
#include "tst_morvent_scan.moc"
