// SPDX-License-Identifier: MIT
// morvent-scan as a process: what only a process shows (another user, the locale, a terminal,
// --help and --version, output that cannot be written, no display, signals, a pipe read as the
// answer is written).
#include "cli/help_text.h"
#include "morvent_config.h"
#include "scan_fixture.h"

#include <QDateTime>
#include <QDeadlineTimer>
#include <QDir>
#include <QFile>
#include <QProcess>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QTest>
#include <QThread>
#include <csignal>
#include <fcntl.h>
#include <poll.h>
#include <pty.h>
#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <sys/vfs.h>
#include <unistd.h>

namespace {

// The columns of a text on a terminal, as the help lays them out.
int columnsOf(QStringView text)
{
    return cli::displayWidth(text.toString().toStdString());
}

struct Run
{
    QByteArray out;
    QByteArray err;
    int code = -1;
};

// ms: how long a test waits for what must come. It only bounds a hang: a busy machine, however
// slow, does not fail a test.
constexpr int kLong = 120000;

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
    if (!p.waitForFinished(kLong))
        p.kill();
    return {p.readAllStandardOutput(), p.readAllStandardError(),
            p.exitStatus() == QProcess::NormalExit ? p.exitCode() : -1};
}

// A --watch run as a process: started with LC_ALL=C.UTF-8 and --verbose, and waited for until
// it says how it follows the folder.
class WatchProcess
{
  public:
    explicit WatchProcess(const QStringList &args,
                          const QList<std::pair<QString, QString>> &env = {})
    {
        QProcessEnvironment vars = QProcessEnvironment::systemEnvironment();
        vars.insert(QStringLiteral("LC_ALL"), QStringLiteral("C.UTF-8"));
        for (const auto &[name, value] : env)
            vars.insert(name, value);
        m_process.setProcessEnvironment(vars);
        m_process.start(QStringLiteral(MORVENT_SCAN_PATH),
                        QStringList{"--watch", "--verbose", "--timeout", "1h"} + args);
    }
    ~WatchProcess()
    {
        m_process.kill();
        m_process.waitForFinished();
    }
    WatchProcess(const WatchProcess &) = delete;
    WatchProcess &operator=(const WatchProcess &) = delete;

    QProcess &process() { return m_process; }
    // Whether it has said, on stderr, how it follows the folder (its first line).
    bool started()
    {
        m_process.setReadChannel(QProcess::StandardError);
        while (!m_err.contains('\n') && m_process.waitForReadyRead(kLong))
            m_err += m_process.readAllStandardError();
        m_process.setReadChannel(QProcess::StandardOutput);
        return m_err.startsWith("morvent-scan: watching ") ||
               m_err.startsWith("morvent-scan: polling ");
    }
    QByteArray err()
    {
        m_err += m_process.readAllStandardError();
        return m_err;
    }

  private:
    QProcess m_process;
    QByteArray m_err;
};

#ifdef SHARE_SERVER_PATH
// A FUSE share of the test's own at mountPoint, served from backing until the test ends,
// however it ends (a share whose server was killed outright stays mounted).
struct Share
{
    QProcess process;
    QString mountPoint;
    Share(const QString &mount, const QString &backing, const QStringList &options = {})
        : mountPoint(mount)
    {
        process.start(QStringLiteral(SHARE_SERVER_PATH), QStringList{mount, backing} + options);
        if (!process.waitForStarted(kLong))
            return;
        // The deadline only bounds a hang: a busy machine mounts later, never fails.
        QDeadlineTimer hang(kLong);
        while (!mounted() && process.state() == QProcess::Running && !hang.hasExpired())
            QTest::qWait(10);
    }
    ~Share()
    {
        process.terminate();
        process.waitForFinished(kLong);
    }
    Share(const Share &) = delete;
    Share &operator=(const Share &) = delete;
    bool mounted() const
    {
        struct statfs fs;
        return ::statfs(QFile::encodeName(mountPoint).constData(), &fs) == 0 &&
               fs.f_type == 0x65735546;
    }
};
#endif

QString frame(const QTemporaryDir &dir, int n)
{
    return dir.filePath(QStringLiteral("f_%1.exr").arg(n, 4, 10, QLatin1Char('0')));
}

} // namespace

class TestMorventScan : public QObject
{
    Q_OBJECT

  private slots:
    void permissionDenied();
    void defaultsAndCurrentFolder();
    void messagesInJapanese();
    void tableInJapaneseOnATerminal();
    void progressOnlyOnATerminal();
    void outputThatCannotBeWritten();
    void outputIntoWhatIsNoRegularFile_data();
    void outputIntoWhatIsNoRegularFile();
    void outputReplacesWhatALinkNamesAndKeepsItsMode();
    void aReaderThatGoesEndsEveryMode_data();
    void aReaderThatGoesEndsEveryMode();
    void theRangeTakenIsToldOnATerminal();
    void watchEndsOnASignal_data();
    void watchEndsOnASignal();
    void watchWritesEachArrivalAtOnce();
    void watchEndsWhenTheReaderGoes();
    void watchShowsALiveLineOnATerminal();
    void watchPollsAShare();
    void sinceSeesAChangeInTheSecondOfTheReading();
};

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
    // A folder that may be searched but not listed gives the same answer under every strategy.
    if (::geteuid() == 0)
        QCOMPARE(::chmod(QFile::encodeName(locked.path()).constData(), 0711), 0);
    else
        QCOMPARE(::chmod(QFile::encodeName(locked.path()).constData(), 0311), 0);
    for (const char *strategy : {"stat", "snapshot", "auto"}) {
        const Run r = run(
            {"--strategy", QLatin1String(strategy), "--front", "s_", "--end", "2", locked.path()},
            QStringLiteral("/"), {}, runAs);
        QCOMPARE(r.err, QByteArray());
        QCOMPARE(r.out, QByteArray("s_0001.txt\ns_0002.txt\n"));
        QCOMPARE(r.code, 1);
    }
    QFile::setPermissions(locked.path(), QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
}

void TestMorventScan::defaultsAndCurrentFolder()
{
    // In the current folder, with no display at all.
    QTemporaryDir here;
    for (int n = 0; n < 9999; ++n)
        write(here.filePath(QStringLiteral("Test_%1.txt").arg(n, 4, 10, QLatin1Char('0'))), "");
    const Run r = run({}, here.path());
    QVERIFY2(r.err.isEmpty(), r.err.constData());
    // With no pattern, the series of the current folder are found.
    QCOMPARE(r.out, QByteArray("Test_####.txt  0-9998     9999 found       0 missing\n"));
    QCOMPARE(r.code, 0);
    // The window's defaults are one option away.
    const Run defaults = run({"--front", "Test_"}, here.path());
    QCOMPARE(defaults.out, QByteArray("Test_9999.txt\n"));
    QCOMPARE(defaults.code, 1);
    QCOMPARE(run({"--version"}).out, QByteArray("morvent-scan " MORVENT_VERSION_STRING "\n"));
    const Run help = run({"--help"});
    QCOMPARE(help.code, 0);
    QVERIFY(help.out.contains("--pattern <TEXT>"));
}

void TestMorventScan::messagesInJapanese()
{
    const Run r =
        run({"--figure", "11"}, QString(), {{"LC_ALL", "ja_JP.UTF-8"}, {"LANG", "ja_JP.UTF-8"}});
    QCOMPARE(r.code, 2);
    QVERIFY2(r.err.startsWith("morvent-scan: --figure は 1～10 で指定してください"),
             r.err.constData());
    const Run help =
        run({"--help"}, QString(), {{"LC_ALL", "ja_JP.UTF-8"}, {"LANG", "ja_JP.UTF-8"}});
    QVERIFY2(help.out.contains("番号の前の文字列です。"), help.out.constData());
    // Qt's own help lines too, with what Debian's Qt catalogue leaves out, in the same です・ます;
    // the example of the description on a line of its own, whole, to be copied.
    for (const char *line :
         {"  -h, --help             コマンドラインオプションのヘルプを表示します。\n",
          "  --help-all             Qt 固有のオプションを含むヘルプを表示します。\n",
          "  -v, --version          バージョン情報を表示します。\n", "オプション:\n", "引数:\n"})
        QVERIFY2(help.out.contains(line), line);
    QVERIFY2(
        help.out.contains("\n    cd /render/shot12 && morvent-scan --watch --timeout 2h --pattern "
                          "'beauty.####.exr' --start 1 --end 240 | xargs -n1 make-proxy\n\n"),
        help.out.constData());
    QVERIFY2(!help.out.contains("Displays"), help.out.constData());
    QVERIFY2(!help.out.contains("する。\n"), help.out.constData());
    // Values in 「」, Qt's own messages too; an unknown option named as it was typed.
    const QList<std::pair<QStringList, QString>> errors{
        {{"--bogus"}, "morvent-scan: 「--bogus」は不明なオプションです\n"},
        {{"-q"}, "morvent-scan: 「-q」は不明なオプションです\n"},
        {{"--front"}, "morvent-scan: 「--front」の後に値がありません\n"},
        {{"--verbose=1"}, "morvent-scan: 「--verbose」は値を取りません\n"},
        {{"--watch", "--pattern", "f_#.exr"},
         "morvent-scan: --watch には待つフレームの指定が必要です: --start か --end、--frames、"
         "または --settings\n"},
    };
    for (const auto &[args, message] : errors) {
        const Run e = run(args, QString(), {{"LC_ALL", "ja_JP.UTF-8"}, {"LANG", "ja_JP.UTF-8"}});
        QCOMPARE(e.code, 2);
        QCOMPARE(QString::fromUtf8(e.err),
                 message + QStringLiteral("詳しくは「morvent-scan --help」を見てください。\n"));
    }
    // The help lines up by display width, full-width texts included, and keeps within 80
    // columns (closing punctuation may hang one character over).
    int column = -1;
    for (const QString &line : QString::fromUtf8(help.out).split(u'\n')) {
        if (line.startsWith(QStringLiteral("    cd ")))
            continue; // the example, never wrapped
        QVERIFY2(columnsOf(line) <= 81, qPrintable(line));
        if (!line.startsWith(QStringLiteral("  -")))
            continue;
        const qsizetype text = line.indexOf(QStringLiteral("  "), 3);
        qsizetype at = text;
        while (at < line.size() && line[at] == u' ')
            ++at;
        const int here = columnsOf(QStringView(line).first(at));
        QVERIFY2(column < 0 || here == column, qPrintable(line));
        column = here;
    }
    // --help-all is help too, not a scan.
    const Run all =
        run({"--help-all"}, QString(), {{"LC_ALL", "ja_JP.UTF-8"}, {"LANG", "ja_JP.UTF-8"}});
    QCOMPARE(all.code, 0);
    QCOMPARE(all.out, help.out);
}

void TestMorventScan::tableInJapaneseOnATerminal()
{
    // Under a Japanese locale the table a person reads is Japanese, its headings over their
    // columns, the reasons of bad frames too; JSON keeps its English keywords.
    QTemporaryDir dir;
    for (int n : {1, 2, 3, 6})
        write(frame(dir, n), QByteArray(200, 'x')); // not OpenEXR: corrupt
    write(frame(dir, 4), QByteArray());             // empty
    const QList<std::pair<QString, QString>> japanese{{"LC_ALL", "ja_JP.UTF-8"},
                                                      {"LANG", "ja_JP.UTF-8"}};
    int terminal = -1, side = -1;
    QCOMPARE(::openpty(&terminal, &side, nullptr, nullptr, nullptr), 0);
    ::fcntl(terminal, F_SETFD, FD_CLOEXEC);
    QProcess p;
    QProcessEnvironment vars = QProcessEnvironment::systemEnvironment();
    for (const auto &[name, value] : japanese)
        vars.insert(name, value);
    p.setProcessEnvironment(vars);
    p.setChildProcessModifier([side] { ::dup2(side, STDOUT_FILENO); });
    p.start(QStringLiteral(MORVENT_SCAN_PATH), {"--check", dir.path()});
    QVERIFY(p.waitForStarted(kLong));
    ::close(side);
    QVERIFY(p.waitForFinished(kLong));
    QByteArray shown;
    struct pollfd fd = {terminal, POLLIN, 0};
    char buffer[4096];
    while (::poll(&fd, 1, 100) > 0) {
        const ssize_t got = ::read(terminal, buffer, sizeof buffer);
        if (got <= 0)
            break;
        shown.append(buffer, got);
    }
    ::close(terminal);
    QCOMPARE(p.exitCode(), 1);
    const QStringList lines = QString::fromUtf8(shown).remove(u'\r').split(u'\n');
    QVERIFY2(lines.size() >= 3, shown.constData());
    const QString &header = lines[0];
    const QString &row = lines[1];
    // One word for each column, each figure's last column under its heading's.
    const QString pattern = QStringLiteral("f_####.exr");
    const QStringList headings{"連番", "範囲", "あり", "欠番", "欠けたフレーム", "不良"};
    qsizetype at = 0;
    for (const QString &heading : headings) {
        const qsizetype found = header.indexOf(heading, at);
        QVERIFY2(found >= at, qPrintable(header));
        at = found + heading.size();
    }
    QVERIFY2(row.startsWith(pattern + QStringLiteral("  1-6")), qPrintable(row));
    auto endOf = [](const QString &line, const QString &text, qsizetype from = 0) {
        const qsizetype i = line.indexOf(text, from);
        return i < 0 ? -1 : columnsOf(QStringView(line).first(i + text.size()));
    };
    const qsizetype figures = row.indexOf(QStringLiteral("1-6")) + 3;
    QCOMPARE(endOf(row, QStringLiteral(" 5"), figures), endOf(header, QStringLiteral("あり")));
    QCOMPARE(endOf(row, QStringLiteral(" 1"), figures), endOf(header, QStringLiteral("欠番")));
    QCOMPARE(columnsOf(QStringView(row).first(row.indexOf(QStringLiteral("  5  不良")) + 2)),
             endOf(header, QStringLiteral("欠番")) + 2); // 欠けたフレーム: 5
    QVERIFY2(row.endsWith(QStringLiteral("  5  不良 5 件  1 破損、2 破損、3 破損、4 空、6 破損")),
             qPrintable(row));
    // The totals count the bad frames too, in the rows' word order.
    QCOMPARE(lines[2], QStringLiteral("連番 1 件、あり 5 件、欠番 1 件、不良 5 件"));
    for (const char *english : {"found", "missing", "bad", "corrupt", "empty"})
        QVERIFY2(!shown.contains(english), english);
    const Run json = run({"--check", "--format", "json", dir.path()}, QString(), japanese);
    QVERIFY2(json.out.contains("\"why\":\"corrupt\"") && json.out.contains("\"why\":\"empty\""),
             json.out.constData());
}

void TestMorventScan::progressOnlyOnATerminal()
{
    // stderr is a pipe here: a long range draws no progress.
    QTemporaryDir empty;
    const Run r = run({"--front", "Test_", "--end", "300000", "--format", "count", empty.path()});
    QCOMPARE(r.out, QByteArray("300001\n"));
    QCOMPARE(r.err, QByteArray());
}

void TestMorventScan::outputThatCannotBeWritten()
{
    // A full disk or a closed output is an error of its own, never "something is missing".
    QTemporaryDir empty;
    for (const char *format : {"names", "json", "count"}) {
        QProcess full;
        full.setStandardOutputFile(QStringLiteral("/dev/full"));
        full.start(QStringLiteral(MORVENT_SCAN_PATH),
                   {"--front", "Test_", "--end", "99999", "--format", QLatin1String(format),
                    empty.path()});
        QVERIFY(full.waitForFinished(kLong));
        QCOMPARE(full.exitCode(), 4);
        QCOMPARE(full.readAllStandardError(),
                 QByteArray("morvent-scan: cannot write the answer: No space left on device\n"));
    }
    QProcess closed;
    closed.start(QStringLiteral("sh"),
                 {"-c", "exec \"$0\" \"$@\" >&-", MORVENT_SCAN_PATH, "--end", "10", empty.path()});
    QVERIFY(closed.waitForFinished(kLong));
    QCOMPARE(closed.exitCode(), 4);
    QCOMPARE(closed.readAllStandardError(),
             QByteArray("morvent-scan: cannot write the answer: Bad file descriptor\n"));
}

namespace {

// The arguments of each mode that writes an answer, on the folder given: a pattern scan,
// discovery, the tree's walk and a plan.
QList<std::pair<const char *, QStringList>> answeringModes(const QString &folder)
{
    return {{"scan", {"--front", "f_", "--figure", "4", "--end", "3", folder}},
            {"discovery", {folder}},
            {"tree", {"-r", "--format", "json", folder}},
            {"plan", {"plan", folder, "--shards", "2"}}};
}

} // namespace

void TestMorventScan::outputIntoWhatIsNoRegularFile_data()
{
    QTest::addColumn<QStringList>("args");
    QTest::addColumn<QString>("target");
    for (const char *target : {"fifo", "device", "/dev/stdout", "/proc/self/fd/1"})
        for (const auto &[mode, args] : answeringModes(QStringLiteral("F")))
            QTest::addRow("%s, %s", target, mode) << args << QString::fromLatin1(target);
}

void TestMorventScan::outputIntoWhatIsNoRegularFile()
{
    // A FIFO, a device or the program's own standard output takes the answer as it stands: it
    // is never replaced by a file (whose reader would wait for ever), and it needs no folder the
    // user may write in.
    QFETCH(QStringList, args);
    QFETCH(QString, target);
    QTemporaryDir dir;
    QVERIFY(QDir(dir.path()).mkpath(QStringLiteral("F")));
    for (const char *name : {"F/f_0001.exr", "F/f_0003.exr"})
        QVERIFY(QFile(dir.filePath(QLatin1String(name))).open(QIODevice::WriteOnly));
    const QByteArray expected = run(args, dir.path()).out;
    QVERIFY(!expected.isEmpty());
    const QByteArray place =
        QFile::encodeName(target.startsWith(u'/') ? target : dir.filePath(target));
    if (target == u"fifo") {
        QCOMPARE(::mkfifo(place.constData(), 0600), 0);
        // The reader, as a pipeline's next command would read it.
        QProcess reader;
        reader.start(QStringLiteral("cat"), {dir.filePath(target)});
        QVERIFY(reader.waitForStarted(kLong));
        const Run r = run(args + QStringList{"-o", target}, dir.path());
        QVERIFY(reader.waitForFinished(kLong));
        QCOMPARE(reader.readAllStandardOutput(), expected);
        QVERIFY2(r.code == 0 || r.code == 1, r.err.constData());
        struct stat st;
        QVERIFY(::lstat(place.constData(), &st) == 0 && S_ISFIFO(st.st_mode));
    } else if (target == u"device") {
        // A device node of the test's own: /dev/full's (1, 7), which refuses every write.
        if (::mknod(place.constData(), S_IFCHR | 0600, makedev(1, 7)) != 0)
            QSKIP("no device node can be made here (not root)");
        const Run r = run(args + QStringList{"-o", target}, dir.path());
        QCOMPARE(r.code, 4);
        QVERIFY2(r.err.endsWith("cannot write the answer: No space left on device\n"),
                 r.err.constData());
        struct stat st;
        QVERIFY(::lstat(place.constData(), &st) == 0 && S_ISCHR(st.st_mode));
        QVERIFY(QDir(dir.path()).entryList(QDir::Hidden | QDir::Files | QDir::System).size() ==
                1); // no temporary file beside it
    } else {
        const Run r = run(args + QStringList{"-o", target}, dir.path());
        QVERIFY2(r.code == 0 || r.code == 1, r.err.constData());
        QCOMPARE(r.out, expected);
    }
}

void TestMorventScan::outputReplacesWhatALinkNamesAndKeepsItsMode()
{
    // A link is followed: the file it names is replaced in its own folder, with the mode it had
    // (and, where the program may set them, its owner and group). The link stays a link.
    QTemporaryDir dir;
    QVERIFY(QDir(dir.path()).mkpath(QStringLiteral("F")));
    QVERIFY(QDir(dir.path()).mkpath(QStringLiteral("answers")));
    for (const char *name : {"F/f_0002.exr", "F/f_0004.exr"})
        QVERIFY(QFile(dir.filePath(QLatin1String(name))).open(QIODevice::WriteOnly));
    for (const auto &[mode, args] : answeringModes(QStringLiteral("F"))) {
        const QString real = dir.filePath(QStringLiteral("answers/") + QLatin1String(mode));
        {
            QFile old(real);
            QVERIFY(old.open(QIODevice::WriteOnly) && old.write("old\n") == 4);
        }
        const QByteArray realBytes = QFile::encodeName(real);
        QCOMPARE(::chmod(realBytes.constData(), 0600), 0);
        const bool root = ::geteuid() == 0;
        if (root)
            QCOMPARE(::chown(realBytes.constData(), 4321, 4322), 0);
        const QByteArray link =
            QFile::encodeName(dir.filePath(QLatin1String(mode) + QStringLiteral(".link")));
        const QByteArray relative = "answers/" + QByteArray(mode);
        QCOMPARE(::symlink(relative.constData(), link.constData()), 0);
        const Run r = run(args + QStringList{"-o", QFile::decodeName(link)}, dir.path());
        QVERIFY2(r.code == 0 || r.code == 1, r.err.constData());
        struct stat st;
        QVERIFY(::lstat(link.constData(), &st) == 0);
        QVERIFY2(S_ISLNK(st.st_mode), mode);
        QVERIFY(::stat(realBytes.constData(), &st) == 0);
        QCOMPARE(st.st_mode & 07777, mode_t(0600));
        if (root) {
            QCOMPARE(st.st_uid, uid_t(4321));
            QCOMPARE(st.st_gid, gid_t(4322));
        }
        QFile answer(real);
        QVERIFY(answer.open(QIODevice::ReadOnly));
        const QByteArray written = answer.readAll();
        QVERIFY2(written != "old\n" && !written.isEmpty(), mode);
        QCOMPARE(written, run(args, dir.path()).out);
        // Nothing left beside it: no temporary file.
        const QDir answers(dir.filePath(QStringLiteral("answers")));
        QCOMPARE(answers.entryList(QDir::Hidden | QDir::Files), answers.entryList(QDir::Files));
    }
}

void TestMorventScan::aReaderThatGoesEndsEveryMode_data()
{
    QTest::addColumn<QStringList>("args");
    QTest::newRow("a pattern") << QStringList{"--pattern", "f_####.exr", "--end", "999999"};
    QTest::newRow("a pattern, json")
        << QStringList{"--pattern", "f_####.exr", "--frames", "0-999999x2", "--format", "json"};
    QTest::newRow("series found") << QStringList{"--format", "names"};
    QTest::newRow("series found, a tree") << QStringList{"-r", "--format", "names", "--full-path"};
}

void TestMorventScan::aReaderThatGoesEndsEveryMode()
{
    // head -1 and the like: the answer ends with exit 4 and no word, as --watch ends, never
    // by SIGPIPE.
    QFETCH(QStringList, args);
    QTemporaryDir dir;
    // A series with a gap of 300,000 frames: an answer far larger than a pipe holds.
    write(dir.filePath(QStringLiteral("f_1.exr")), "x");
    write(dir.filePath(QStringLiteral("f_300000.exr")), "x");
    QProcess p;
    p.start(QStringLiteral("bash"), QStringList{"-c",
                                                "\"$0\" \"$@\" | head -c 1 >/dev/null; "
                                                "exit ${PIPESTATUS[0]}",
                                                MORVENT_SCAN_PATH} +
                                        args + QStringList{dir.path()});
    QVERIFY(p.waitForFinished(kLong));
    QCOMPARE(p.exitCode(), 4);
    QCOMPARE(p.readAllStandardError(), QByteArray());
}

void TestMorventScan::theRangeTakenIsToldOnATerminal()
{
    // A pattern without a range tests the range of its files: a terminal is told so, a script
    // reading stderr is not.
    QTemporaryDir dir;
    for (int n : {1001, 1002, 1004})
        write(frame(dir, n), "x");
    const QStringList args{"--pattern", "f_####.exr", dir.path()};
    const Run piped = run(args);
    QCOMPARE(piped.out, QByteArray("f_1003.exr\n"));
    QCOMPARE(piped.err, QByteArray());
    QCOMPARE(piped.code, 1);
    int terminal = -1, side = -1;
    QCOMPARE(::openpty(&terminal, &side, nullptr, nullptr, nullptr), 0);
    ::fcntl(terminal, F_SETFD, FD_CLOEXEC);
    QProcess p;
    QProcessEnvironment vars = QProcessEnvironment::systemEnvironment();
    vars.insert(QStringLiteral("LC_ALL"), QStringLiteral("C.UTF-8"));
    p.setProcessEnvironment(vars);
    p.setChildProcessModifier([side] { ::dup2(side, STDERR_FILENO); });
    p.start(QStringLiteral(MORVENT_SCAN_PATH), args);
    QVERIFY(p.waitForStarted(kLong));
    ::close(side);
    QVERIFY(p.waitForFinished(kLong));
    QByteArray shown;
    struct pollfd fd = {terminal, POLLIN, 0};
    char buffer[4096];
    while (::poll(&fd, 1, 100) > 0) {
        const ssize_t got = ::read(terminal, buffer, sizeof buffer);
        if (got <= 0)
            break;
        shown.append(buffer, got);
    }
    ::close(terminal);
    QCOMPARE(p.exitCode(), 1);
    QCOMPARE(p.readAllStandardOutput(), QByteArray("f_1003.exr\n"));
    QCOMPARE(shown, QByteArray("morvent-scan: testing 1001 to 1004, the first and the last file "
                               "of f_####.exr (no --start, --end or --frames given)\r\n"));
}

void TestMorventScan::watchEndsOnASignal_data()
{
    // SIGINT and SIGTERM end the wait as a timeout would: the frames still missing, exit 1.
    QTest::addColumn<int>("signal");
    QTest::addColumn<QString>("format");
    QTest::addColumn<QByteArray>("out");
    QTest::addColumn<QByteArray>("err");
    QTest::newRow("SIGTERM, frames")
        << SIGTERM << "frames" << QByteArray("2,4,5\n") << QByteArray();
    QTest::newRow("SIGINT, count") << SIGINT << "count" << QByteArray("3\n") << QByteArray();
    QTest::newRow("SIGTERM, names")
        << SIGTERM << "names" << QByteArray()
        << QByteArray(
               "morvent-scan: the wait was stopped: 3 of 5 frames are still missing: 2,4,5\n");
}

void TestMorventScan::watchEndsOnASignal()
{
    QFETCH(int, signal);
    QFETCH(QString, format);
    QFETCH(QByteArray, out);
    QFETCH(QByteArray, err);
    QTemporaryDir dir;
    write(frame(dir, 1), "x");
    write(frame(dir, 3), "x");
    WatchProcess w(
        {"--pattern", "f_####.exr", "--start", "1", "--end", "5", "--format", format, dir.path()});
    QVERIFY(w.started());
    QCOMPARE(::kill(pid_t(w.process().processId()), signal), 0);
    QVERIFY(w.process().waitForFinished(kLong));
    QCOMPARE(w.process().exitStatus(), QProcess::NormalExit);
    QCOMPARE(w.process().exitCode(), 1);
    QCOMPARE(w.process().readAllStandardOutput(), out);
    QCOMPARE(w.err().split('\n').mid(1).join('\n'), err);
}

void TestMorventScan::watchWritesEachArrivalAtOnce()
{
    // Read from a pipe, each frame's name comes as the frame does, not when the wait ends: so
    // that xargs can start on it.
    QTemporaryDir dir;
    WatchProcess w({"--pattern", "f_####.exr", "--start", "1", "--end", "3", dir.path()});
    QVERIFY(w.started());
    QByteArray out;
    for (int n : {2, 1}) {
        write(frame(dir, n), "x");
        const QByteArray line = QFile::encodeName(QFileInfo(frame(dir, n)).fileName()) + '\n';
        while (!out.endsWith(line) && w.process().waitForReadyRead(kLong))
            out += w.process().readAllStandardOutput();
        QVERIFY2(out.endsWith(line), out.constData());
        QCOMPARE(w.process().state(), QProcess::Running);
    }
    write(frame(dir, 3), "x");
    QVERIFY(w.process().waitForFinished(kLong));
    QCOMPARE(w.process().exitCode(), 0);
    QCOMPARE(out + w.process().readAllStandardOutput(),
             QByteArray("f_0002.exr\nf_0001.exr\nf_0003.exr\n"));
}

void TestMorventScan::watchEndsWhenTheReaderGoes()
{
    // A pipeline whose reader has gone gets nothing more: the wait ends then, not hours later
    // at the next frame, with exit 4 and no word, as a reader that went away asks.
    QTemporaryDir dir;
    QProcess p;
    p.start(QStringLiteral("bash"),
            {"-c", "\"$0\" \"$@\" | true; exit ${PIPESTATUS[0]}", MORVENT_SCAN_PATH, "--watch",
             "--timeout", "1h", "--pattern", "f_####.exr", "--end", "3", dir.path()});
    QVERIFY(p.waitForFinished(kLong));
    QCOMPARE(p.exitCode(), 4);
    QCOMPARE(p.readAllStandardError(), QByteArray());
}

void TestMorventScan::watchShowsALiveLineOnATerminal()
{
    // On a terminal's stderr, in Japanese under a Japanese locale; the answer on stdout.
    int terminal = -1, side = -1;
    QCOMPARE(::openpty(&terminal, &side, nullptr, nullptr, nullptr), 0);
    ::fcntl(terminal, F_SETFD, FD_CLOEXEC);
    QTemporaryDir dir;
    write(frame(dir, 1), "x");
    QProcess p;
    QProcessEnvironment vars = QProcessEnvironment::systemEnvironment();
    vars.insert(QStringLiteral("LC_ALL"), QStringLiteral("ja_JP.UTF-8"));
    vars.insert(QStringLiteral("LANG"), QStringLiteral("ja_JP.UTF-8"));
    p.setProcessEnvironment(vars);
    p.setChildProcessModifier([side] { ::dup2(side, STDERR_FILENO); });
    p.start(QStringLiteral(MORVENT_SCAN_PATH),
            {"--watch", "--timeout", "1h", "--pattern", "f_####.exr", "--start", "1", "--end", "3",
             "--format", "frames", dir.path()});
    QVERIFY(p.waitForStarted(kLong));
    ::close(side);
    QByteArray shown;
    auto readUntil = [&](const QByteArray &text) {
        QElapsedTimer t;
        t.start();
        while (!shown.contains(text) && t.elapsed() < kLong) {
            struct pollfd fd = {terminal, POLLIN, 0};
            char buffer[4096];
            if (::poll(&fd, 1, 100) > 0) {
                const ssize_t got = ::read(terminal, buffer, sizeof buffer);
                if (got <= 0)
                    break;
                shown.append(buffer, got);
            }
        }
        return shown.contains(text);
    };
    QVERIFY2(readUntil("\r待機中 欠番 2 / 3 件 …\033[K"), shown.constData());
    write(frame(dir, 2), "x");
    QVERIFY2(readUntil("\r待機中 欠番 1 / 3 件 … 最新 f_0002.exr\033[K"), shown.constData());
    QCOMPARE(::kill(pid_t(p.processId()), SIGINT), 0);
    QVERIFY(readUntil("\r\033[K")); // cleared as the wait ends
    QVERIFY(p.waitForFinished(kLong));
    ::close(terminal);
    QCOMPARE(p.exitCode(), 1);
    QCOMPARE(p.readAllStandardOutput(), QByteArray("3\n"));
}

void TestMorventScan::watchPollsAShare()
{
    // A FUSE share reports none of the writes made behind it, as a file server reports none of
    // another machine's: the watch sees the share for what it is and polls it. Before it says
    // that nothing is missing it looks at the whole series once more, so a frame removed there
    // meanwhile is missing again.
#ifndef SHARE_SERVER_PATH
    QSKIP("built without FUSE (libfuse3-dev)");
#else
    QTemporaryDir mountDir, backing;
    Share server(mountDir.path(), backing.path());
    if (!server.mounted())
        QSKIP("no FUSE share can be mounted here (/dev/fuse, fusermount3)");
    QElapsedTimer t;
    auto atBacking = [&](int n) {
        return backing.filePath(QStringLiteral("f_%1.exr").arg(n, 4, 10, QLatin1Char('0')));
    };
    {
        WatchProcess w({"--interval", "0.1", "--pattern", "f_####.exr", "--start", "1", "--end",
                        "2", mountDir.path()});
        QVERIFY(w.started());
        QCOMPARE(QString::fromUtf8(w.err()),
                 QStringLiteral("morvent-scan: polling %1 every 0.1 s: FUSE does not report the "
                                "changes other machines make\n")
                     .arg(mountDir.path()));
        write(atBacking(1), "x");
        QByteArray out;
        while (!out.contains("f_0001.exr\n") && w.process().waitForReadyRead(kLong))
            out += w.process().readAllStandardOutput();
        QCOMPARE(out, QByteArray("f_0001.exr\n"));
        // Frame 1 removed as frame 2 comes: the last look finds it missing again.
        QVERIFY(QFile::remove(atBacking(1)));
        write(atBacking(2), "x");
        t.restart();
        while (!w.err().contains("f_0001.exr was removed") && t.elapsed() < kLong) {
            w.process().waitForReadyRead(10);
            out += w.process().readAllStandardOutput();
        }
        QVERIFY2(w.err().contains("morvent-scan: f_0001.exr was removed: it is missing again\n"),
                 w.err().constData());
        QCOMPARE(w.process().state(), QProcess::Running);
        write(atBacking(1), "x");
        QVERIFY(w.process().waitForFinished(kLong));
        QCOMPARE(w.process().exitCode(), 0);
        QCOMPARE(out + w.process().readAllStandardOutput(),
                 QByteArray("f_0001.exr\nf_0002.exr\nf_0001.exr\n"));
    }
    server.process.terminate();
    QVERIFY(server.process.waitForFinished(kLong));
    QVERIFY(!server.mounted());
#endif
}

void TestMorventScan::sinceSeesAChangeInTheSecondOfTheReading()
{
    // On a file system whose times step by whole seconds, a frame removed in the second its
    // folder was read, right after the reading, leaves the folder's time as it was. The walk
    // that read it says when it began; a later walk reads again every folder changed within
    // two seconds of that, however long after the first walk its answer was written.
#ifndef SHARE_SERVER_PATH
    QSKIP("built without FUSE (libfuse3-dev)");
#else
    QTemporaryDir mountDir, backing, answers;
    Share server(mountDir.path(), backing.path(), {"--whole-seconds", "--hold", "slow"});
    if (!server.mounted())
        QSKIP("no FUSE share can be mounted here (/dev/fuse, fusermount3)");
    // At the start of a second, so that what follows falls within it on any machine but a
    // very busy one (where the removal comes a second later and is seen anyway).
    const qint64 second = QDateTime::currentMSecsSinceEpoch() / 1000 + 1;
    while (QDateTime::currentMSecsSinceEpoch() < second * 1000 + 5)
        QThread::msleep(1);
    const QString tree = backing.filePath(QStringLiteral("T"));
    QVERIFY(QDir().mkpath(tree + QStringLiteral("/slow")));
    for (int n = 1; n <= 5; ++n)
        write(tree + QStringLiteral("/f_%1.exr").arg(n, 4, 10, QLatin1Char('0')), "x");
    const QString shared = mountDir.filePath(QStringLiteral("T"));
    const QString earlier = answers.filePath(QStringLiteral("earlier.jsonl"));
    QProcess first;
    first.start(QStringLiteral(MORVENT_SCAN_PATH),
                {"-r", "--format", "json", "--threads", "1", shared, "-o", earlier});
    QVERIFY(first.waitForStarted(kLong));
    // T is read; its sub-folder is held. Frame 3 goes now, in the second of T's reading.
    QByteArray said;
    while (!said.contains("holding slow") && server.process.waitForReadyRead(kLong))
        said += server.process.readAllStandardOutput();
    QVERIFY2(said.contains("holding slow"), said.constData());
    QVERIFY(QFile::remove(tree + QStringLiteral("/f_0003.exr")));
    // The walk's answer is written well over two seconds after T was read.
    while (QDateTime::currentMSecsSinceEpoch() < second * 1000 + 2600)
        QThread::msleep(10);
    write(backing.filePath(QStringLiteral("slow.release")), "");
    QVERIFY(first.waitForFinished(kLong));
    QCOMPARE(first.exitCode(), 0); // as T was read: all five there
    const Run since = run({"-r", "--format", "json", "--verbose", "--since", earlier, shared});
    QVERIFY2(since.out.contains("\"pattern\":\"f_####.exr\"") &&
                 since.out.contains("\"frames\":\"3\""),
             since.out.constData());
    QCOMPARE(since.code, 1);
    QVERIFY2(since.err.contains("0 of 2 folders taken from the earlier walk"),
             since.err.constData());
    // Once read well after its change, a folder is taken from the walk that read it.
    const QString later = answers.filePath(QStringLiteral("later.jsonl"));
    QCOMPARE(run({"-r", "--format", "json", "--since", earlier, shared, "-o", later}).code, 1);
    while (QDateTime::currentMSecsSinceEpoch() < second * 1000 + 2600)
        QThread::msleep(10);
    const Run again = run({"-r", "--format", "json", "--verbose", "--since", later, shared});
    QCOMPARE(again.code, 1);
    QCOMPARE(again.out, since.out);
    QVERIFY2(again.err.contains("2 of 2 folders taken from the earlier walk"),
             again.err.constData());
#endif
}

QTEST_GUILESS_MAIN(TestMorventScan)
#include "tst_morvent_scan.moc"
