// SPDX-License-Identifier: MIT
// The program as real processes: the single-instance lock and the end of the program.
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QProcess>
#include <QRandomGenerator>
#include <QRegularExpression>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QTest>
#include <QThread>
#include <cerrno>
#include <csignal>
#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

// ms: how long a test waits for what must come. It only bounds a hang: a start, a save or an
// end that never comes fails the test, and a busy machine, however slow, does not.
constexpr int kHang = 120000;

// A copy of the program in a folder of its own, with a runtime folder and lock places of its
// own (the probe's /run/user and /tmp, and socket names made from their folder's path), so that
// tests can run in parallel and beside a Morvent the user is running, and never touch that
// Morvent's lock.
struct Installation
{
    QTemporaryDir folder;
    QTemporaryDir runtimeDir;
    QTemporaryDir lockFolder;
    QString program;

    Installation()
    {
        program = folder.filePath(QStringLiteral("morvent"));
        QFile::copy(QStringLiteral(MORVENT_PROBE_PATH), program);
        QFile::setPermissions(program, QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
        QFile::setPermissions(runtimeDir.path(),
                              QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
        for (const char *name : {"run-user", "tmp"})
            QDir(lockFolder.path()).mkdir(QString::fromLatin1(name));
    }

    // The lock in the probe's /run/user/<uid>, a folder made here, which then comes first.
    QByteArray makeRunUserLock() const
    {
        const QByteArray dir = lockPlace("run-user/");
        ::mkdir(dir.constData(), 0700);
        return dir + "/morvent.lock";
    }
    // The lock in the probe's /tmp, where a copy without a runtime folder locks.
    QByteArray tmpLock() const { return lockPlace("tmp/morvent-") + "/morvent.lock"; }

    QByteArray lockPlace(const char *prefix) const
    {
        return QFile::encodeName(lockFolder.path()) + '/' + prefix +
               QByteArray::number(uint(::getuid()));
    }

    // env: variables to set (a null value removes the variable); the runtime folder is the
    // installation's own unless env names one.
    std::unique_ptr<QProcess> start(const QByteArray &scenario = "idle",
                                    const QList<std::pair<QString, QString>> &env = {},
                                    const QString &workingFolder = QString(),
                                    const QStringList &runAs = {}) const
    {
        auto process = std::make_unique<QProcess>();
        QProcessEnvironment vars = QProcessEnvironment::systemEnvironment();
        vars.insert(QStringLiteral("XDG_RUNTIME_DIR"), runtimeDir.path());
        vars.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("offscreen"));
        vars.insert(QStringLiteral("MORVENT_PROBE"), QString::fromLatin1(scenario));
        vars.insert(QStringLiteral("MORVENT_PROBE_LOCK_FOLDER"), lockFolder.path());
        for (const auto &[name, value] : env) {
            if (value.isNull())
                vars.remove(name);
            else
                vars.insert(name, value);
        }
        process->setProcessEnvironment(vars);
        process->setProcessChannelMode(QProcess::SeparateChannels);
        if (!workingFolder.isEmpty())
            process->setWorkingDirectory(workingFolder);
        if (runAs.isEmpty())
            process->start(program, {});
        else
            process->start(runAs.first(), runAs.mid(1) + QStringList{program});
        return process;
    }

    QString iniPath() const { return folder.filePath(QStringLiteral("Morvent.ini")); }
};

// Whether a process holds the flock on the file.
bool isLocked(const QByteArray &path)
{
    const int fd = ::open(path.constData(), O_RDONLY | O_CLOEXEC);
    if (fd < 0)
        return false;
    const bool held = ::flock(fd, LOCK_EX | LOCK_NB) != 0 && errno == EWOULDBLOCK;
    ::close(fd);
    return held;
}

// seen, when given, gets what was read of the output on the way.
bool waitForLine(QProcess &p, const QByteArray &line, int ms = kHang, QByteArray *seen = nullptr)
{
    QElapsedTimer t;
    t.start();
    QByteArray read;
    QByteArray &out = seen ? *seen : read;
    while (t.elapsed() < ms) {
        p.waitForReadyRead(100);
        out += p.readAllStandardOutput();
        if (out.contains(line))
            return true;
        if (p.state() == QProcess::NotRunning) {
            out += p.readAllStandardOutput();
            return out.contains(line);
        }
    }
    return false;
}

// How a process that has finished ended, when not with exit status 0; what it wrote to
// standard error, where a sanitizer build reports the leaks it found as the program ended, is
// shown then too.
QByteArray troubleAtTheEnd(QProcess &p)
{
    if (p.exitStatus() == QProcess::NormalExit && p.exitCode() == 0)
        return QByteArray();
    qWarning().noquote() << p.readAllStandardError();
    return p.exitStatus() == QProcess::NormalExit
               ? "exit status " + QByteArray::number(p.exitCode())
               : QByteArray("crashed");
}

} // namespace

class TestProcesses : public QObject
{
    Q_OBJECT

  private slots:
    void secondCopyIsRefusedAndTheFirstGoesOn();
    void killedCopyLeavesNoLock();
    void exitDuringScanEndsAtOnceAndSaves();
    void guardDoesNotDependOnTheEnvironment_data();
    void guardDoesNotDependOnTheEnvironment();
    void plantedFolderOfAnotherUserSplitsNothing();
    void quitSignalsSaveLikeTheCloseBox_data();
    void quitSignalsSaveLikeTheCloseBox();
    void fifoInPlaceOfTheSettingsNeverBlocks();
    void killedWritesLeaveNoTempFiles();
    void unreadableFolderShowsTheFailure();
    void failedSaveIsShownBeforeTheEnd_data();
    void failedSaveIsShownBeforeTheEnd();
    void killedSavesLeaveAllOldOrAllNew();
};

void TestProcesses::secondCopyIsRefusedAndTheFirstGoesOn()
{
    Installation install;
    auto first = install.start();
    QVERIFY(waitForLine(*first, "READY"));

    auto second = install.start();
    QVERIFY(second->waitForFinished(kHang));
    QCOMPARE(troubleAtTheEnd(*second), QByteArray());
    const QByteArray out = second->readAllStandardOutput();
    QCOMPARE(out, QByteArray("BOX 4144 モルベント 複数起動できません。\\r\\n終了します。\n"));
    QVERIFY(!QFile::exists(install.iniPath()));

    QCOMPARE(first->state(), QProcess::Running);
    first->terminate(); // the close box
    QVERIFY(first->waitForFinished(kHang));
}

void TestProcesses::killedCopyLeavesNoLock()
{
    Installation install;
    auto first = install.start();
    QVERIFY(waitForLine(*first, "READY"));
    ::kill(pid_t(first->processId()), SIGKILL);
    QVERIFY(first->waitForFinished(kHang));

    auto next = install.start();
    QVERIFY(waitForLine(*next, "READY"));
    next->kill();
    next->waitForFinished(kHang);
}

void TestProcesses::exitDuringScanEndsAtOnceAndSaves()
{
    Installation install;
    auto p = install.start("exit-during-scan");
    QVERIFY(p->waitForFinished(kHang));
    QCOMPARE(troubleAtTheEnd(*p), QByteArray());
    const QByteArray out = p->readAllStandardOutput();
    QVERIFY2(out.contains("SCANNING During_"), out.constData());
    // Nothing of the program runs after the close: neither the click nor the scan go on. The
    // scan is on the program's own thread, under the click: the program ended inside the click,
    // at once, or one of these lines would follow.
    QVERIFY2(!out.contains("STILL RUNNING"), out.constData());
    QVERIFY2(!out.contains("SCAN ENDED"), out.constData());
    const QByteArray ini = [&] {
        QFile f(install.iniPath());
        return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
    }();
    QVERIFY(ini.contains("FRONT=During_\r\n"));
    QVERIFY(ini.contains("END=99999999\r\n"));
}

namespace {

QByteArray readAll(const QString &path)
{
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

void writeAll(const QString &path, const QByteArray &bytes)
{
    QFile f(path);
    QVERIFY(f.open(QIODevice::WriteOnly | QIODevice::Truncate));
    QCOMPARE(f.write(bytes), bytes.size());
}

// Files in the installation's folder other than the program and its settings.
QStringList strayFiles(const Installation &install)
{
    QStringList names = QDir(install.folder.path()).entryList(QDir::Files | QDir::Hidden);
    names.removeAll(QStringLiteral("morvent"));
    names.removeAll(QStringLiteral("Morvent.ini"));
    return names;
}

} // namespace

void TestProcesses::guardDoesNotDependOnTheEnvironment_data()
{
    QTest::addColumn<bool>("runUserFolder");
    QTest::newRow("lock in /tmp") << false;
    QTest::newRow("lock in the user's folder under /run/user") << true;
}

void TestProcesses::guardDoesNotDependOnTheEnvironment()
{
    // Each copy with a runtime folder of its own (private, the user's own), none, a relative
    // one from another working folder, or an empty one: all copies of the same user must find
    // the same lock.
    QFETCH(bool, runUserFolder);
    Installation install;
    const QByteArray lock = runUserFolder ? install.makeRunUserLock() : install.tmpLock();
    QTemporaryDir another, elsewhere;
    QDir(elsewhere.path()).mkdir(QStringLiteral("rt"));
    QFile::setPermissions(elsewhere.filePath(QStringLiteral("rt")),
                          QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
    QFile::setPermissions(another.path(), QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
    auto first = install.start(); // in the installation's own runtime folder
    QVERIFY(waitForLine(*first, "READY"));
    QVERIFY2(isLocked(lock), lock.constData());

    const QString unset; // null: removed
    const struct
    {
        const char *what;
        QString runtimeDir;
        QString workingFolder;
    } others[] = {
        {"another runtime folder of the user's own", another.path(), QString()},
        {"no runtime folder", unset, elsewhere.path()},
        {"a relative runtime folder", QStringLiteral("rt"), elsewhere.path()},
        {"an empty runtime folder", QStringLiteral(""), QString()},
    };
    for (const auto &other : others) {
        auto copy = install.start("idle", {{QStringLiteral("XDG_RUNTIME_DIR"), other.runtimeDir}},
                                  other.workingFolder);
        QVERIFY2(copy->waitForFinished(kHang), other.what);
        QVERIFY2(copy->readAllStandardOutput().contains("BOX 4144"), other.what);
        QCOMPARE(troubleAtTheEnd(*copy), QByteArray());
    }
    ::kill(pid_t(first->processId()), SIGKILL);
    QVERIFY(first->waitForFinished(kHang));
}

void TestProcesses::plantedFolderOfAnotherUserSplitsNothing()
{
    // Run as nobody (home /nonexistent, no runtime folder), with a folder that root made in
    // nobody's name in the shared temporary folder: one copy runs, the next is refused.
    if (::geteuid() != 0)
        QSKIP("only root can plant a folder and run the program as another user");
    const QString setpriv = QStandardPaths::findExecutable(QStringLiteral("setpriv"));
    if (setpriv.isEmpty())
        QSKIP("setpriv (util-linux) is needed to run the program as another user");
    const QStringList runAs = {setpriv, QStringLiteral("--reuid=65534"),
                               QStringLiteral("--regid=65534"), QStringLiteral("--clear-groups"),
                               QStringLiteral("--")};
    Installation install;
    const QByteArray locks = QFile::encodeName(install.lockFolder.path());
    // The lock folders as on a machine: /run/user and /tmp open to every user.
    QCOMPARE(::chmod(locks.constData(), 0755), 0);
    QCOMPARE(::chmod(QByteArray(locks + "/run-user").constData(), 0755), 0);
    QCOMPARE(::chmod(QByteArray(locks + "/tmp").constData(), 01777), 0);
    const QByteArray planted = locks + "/tmp/morvent-65534";
    QCOMPARE(::mkdir(planted.constData(), 0700), 0);
    QCOMPARE(::chown(QFile::encodeName(install.folder.path()).constData(), 65534, 65534), 0);
    QCOMPARE(::chmod(QFile::encodeName(install.program).constData(), 0755), 0);

    QList<std::pair<QString, QString>> env = {
        {QStringLiteral("HOME"), QStringLiteral("/nonexistent")},
        {QStringLiteral("XDG_RUNTIME_DIR"), QString()}};
    // A sanitizer build's suppressions, where nobody may read them: the checkout may lie in a
    // folder of root's own.
    QString lsan = qEnvironmentVariable("LSAN_OPTIONS");
    static const QRegularExpression suppressions(QStringLiteral("suppressions=([^:]+)"));
    if (const QRegularExpressionMatch m = suppressions.match(lsan); m.hasMatch()) {
        const QString copy = install.folder.filePath(QStringLiteral("lsan.supp"));
        QFile::remove(copy);
        QVERIFY(QFile::copy(m.captured(1), copy));
        QCOMPARE(::chmod(QFile::encodeName(copy).constData(), 0644), 0);
        lsan.replace(m.capturedStart(1), m.capturedLength(1), copy);
        env.append({QStringLiteral("LSAN_OPTIONS"), lsan});
    }
    auto first = install.start("idle", env, QString(), runAs);
    QVERIFY2(waitForLine(*first, "READY"), first->readAllStandardError().constData());
    auto second = install.start("idle", env, QString(), runAs);
    QVERIFY(second->waitForFinished(kHang));
    QCOMPARE(second->readAllStandardOutput(),
             QByteArray("BOX 4144 モルベント 複数起動できません。\\r\\n終了します。\n"));
    QCOMPARE(troubleAtTheEnd(*second), QByteArray());
    QCOMPARE(first->state(), QProcess::Running);
    // Nothing was made in the planted folder, and it stays root's.
    struct stat st;
    QCOMPARE(::lstat(planted.constData(), &st), 0);
    QCOMPARE(st.st_uid, uid_t(0));
    QVERIFY(!QFile::exists(QString::fromUtf8(planted + "/morvent.lock")));
    first->terminate();
    QVERIFY(first->waitForFinished(kHang));
    QCOMPARE(troubleAtTheEnd(*first), QByteArray());
}

void TestProcesses::quitSignalsSaveLikeTheCloseBox_data()
{
    QTest::addColumn<int>("signal");
    QTest::addColumn<QByteArray>("scenario");
    QTest::newRow("SIGTERM") << int(SIGTERM) << QByteArray("idle");
    QTest::newRow("SIGHUP") << int(SIGHUP) << QByteArray("idle");
    QTest::newRow("SIGINT") << int(SIGINT) << QByteArray("idle");
    QTest::newRow("SIGTERM during a scan") << int(SIGTERM) << QByteArray("scan");
}

void TestProcesses::quitSignalsSaveLikeTheCloseBox()
{
    QFETCH(int, signal);
    QFETCH(QByteArray, scenario);
    Installation install;
    auto p = install.start(scenario);
    QVERIFY(waitForLine(*p, scenario == "scan" ? "SCANNING" : "READY"));
    QVERIFY(!QFile::exists(install.iniPath()));
    ::kill(pid_t(p->processId()), signal);
    QVERIFY(p->waitForFinished(kHang));
    QCOMPARE(troubleAtTheEnd(*p), QByteArray());
    const QByteArray ini = readAll(install.iniPath());
    QVERIFY2(ini.contains("FOLDER=") && ini.contains("REAR=.txt\r\n"), ini.constData());
    if (scenario == "scan") {
        QVERIFY(ini.contains("FRONT=Signalled_\r\n"));
        QVERIFY(!p->readAllStandardOutput().contains("SCAN ENDED"));
    }
}

void TestProcesses::fifoInPlaceOfTheSettingsNeverBlocks()
{
    Installation install;
    QCOMPARE(::mkfifo(QFile::encodeName(install.iniPath()).constData(), 0600), 0);
    auto p = install.start();
    QVERIFY2(waitForLine(*p, "READY"), "the start waited for the FIFO");
    ::kill(pid_t(p->processId()), SIGTERM); // the unload does not wait for it either
    QVERIFY(p->waitForFinished(kHang));
    QCOMPARE(troubleAtTheEnd(*p), QByteArray());
    struct stat st;
    QCOMPARE(::lstat(QFile::encodeName(install.iniPath()).constData(), &st), 0);
    QVERIFY(S_ISFIFO(st.st_mode));
}

void TestProcesses::killedWritesLeaveNoTempFiles()
{
    // Kills at every moment of a write, for a few seconds.
    Installation install;
    int mostLeft = 0;
    for (int round = 0; round < 40; ++round) {
        auto p = install.start("write-loop");
        QVERIFY(waitForLine(*p, "WRITING"));
        QThread::usleep(1000 + (round * 7919) % 30000);
        ::kill(pid_t(p->processId()), SIGKILL);
        QVERIFY(p->waitForFinished(kHang));
        mostLeft = qMax(mostLeft, int(strayFiles(install).size()));
        // The old file or the new one, never a torn one.
        if (QFile::exists(install.iniPath()))
            QVERIFY2(readAll(install.iniPath()).startsWith("[INPUT]\r\nFRONT=Loop_"),
                     readAll(install.iniPath()).constData());
    }
    QVERIFY2(mostLeft <= 1, qPrintable(strayFiles(install).join(u' ')));
    // The next write removes what a kill left.
    auto last = install.start();
    QVERIFY(waitForLine(*last, "READY"));
    ::kill(pid_t(last->processId()), SIGTERM);
    QVERIFY(last->waitForFinished(kHang));
    QCOMPARE(troubleAtTheEnd(*last), QByteArray());
    QCOMPARE(strayFiles(install), QStringList());
}

void TestProcesses::unreadableFolderShowsTheFailure()
{
    // A folder the user may not search: the scan fails, and Execute says so at once.
    Installation install;
    QTemporaryDir locked;
    QStringList runAs;
    if (::geteuid() == 0) {
        // Root may read anything: the program runs as nobody, the folder stays root's.
        const QString setpriv = QStandardPaths::findExecutable(QStringLiteral("setpriv"));
        if (setpriv.isEmpty())
            QSKIP("setpriv (util-linux) is needed to run the program as another user");
        runAs = {setpriv, QStringLiteral("--reuid=65534"), QStringLiteral("--regid=65534"),
                 QStringLiteral("--clear-groups"), QStringLiteral("--")};
        for (const QString &dir : {install.folder.path(), install.runtimeDir.path()})
            QCOMPARE(::chown(QFile::encodeName(dir).constData(), 65534, 65534), 0);
    } else {
        QFile::setPermissions(locked.path(), QFileDevice::Permissions());
    }
    QFile ini(install.iniPath());
    QVERIFY(ini.open(QIODevice::WriteOnly));
    ini.write("[INPUT]\r\nFOLDER=" + QFile::encodeName(locked.path()) + "/\r\nEND=3\r\n");
    ini.close();
    if (::geteuid() == 0)
        QCOMPARE(::chown(QFile::encodeName(install.iniPath()).constData(), 65534, 65534), 0);
    auto p = install.start("execute", {}, QString(), runAs);
    QByteArray out;
    waitForLine(*p, "SCAN ENDED", kHang, &out);
    out += p->readAllStandardOutput();
    const QByteArray err = p->readAllStandardError();
    QVERIFY2(out.contains("SCAN ENDED"), (out + err).constData());
    QVERIFY2(out.contains("BOX 16 モルベント 75\\r\\n"), out.constData());
    QVERIFY2(out.contains("\\r\\n\\r\\nfrmMain,fncMorvent\n"), out.constData());
    ::kill(pid_t(p->processId()), SIGKILL);
    p->waitForFinished(kHang);
    QFile::setPermissions(locked.path(), QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
}

void TestProcesses::failedSaveIsShownBeforeTheEnd_data()
{
    QTest::addColumn<int>("signal"); // 0: the Exit command
    QTest::newRow("Exit command") << 0;
    QTest::newRow("SIGTERM") << int(SIGTERM);
    QTest::newRow("SIGINT") << int(SIGINT);
    QTest::newRow("SIGHUP") << int(SIGHUP);
}

void TestProcesses::failedSaveIsShownBeforeTheEnd()
{
    // A Morvent.ini the user may not write: the edit cannot be saved. Exit shows that in the
    // error box before the end; a signal, where no one may see a box, writes it on standard
    // error.
    QFETCH(int, signal);
    Installation install;
    const QByteArray before = "[INPUT]\r\nFRONT=Kept_\r\n";
    writeAll(install.iniPath(), before);
    QVERIFY(QFile::setPermissions(install.iniPath(),
                                  QFile::ReadOwner | QFile::ReadGroup | QFile::ReadOther));
    auto p = install.start(signal == 0 ? "edit-and-exit" : "edit");
    if (signal != 0) {
        QVERIFY(waitForLine(*p, "READY"));
        ::kill(pid_t(p->processId()), signal);
    }
    QVERIFY(p->waitForFinished(kHang));
    QCOMPARE(p->exitStatus(), QProcess::NormalExit);
    QCOMPARE(p->exitCode(), 0);
    const QByteArray out = p->readAllStandardOutput();
    const QByteArray err = p->readAllStandardError();
    if (signal == 0) {
        QCOMPARE(out, QByteArray("BOX 16 モルベント 0\\r\\nINIファイルの内容書込みに失敗しました。"
                                 "\\r\\n\\r\\nmdlCommon,fncSetIniString\n"));
        QVERIFY2(!err.contains("INIファイル"), err.constData());
    } else {
        QVERIFY2(!out.contains("BOX"), out.constData());
        QVERIFY2(err.contains("モルベント: 0\nINIファイルの内容書込みに失敗しました。\n\n"
                              "mdlCommon,fncSetIniString\n"),
                 err.constData());
    }
    QCOMPARE(readAll(install.iniPath()), before);
    QCOMPARE(strayFiles(install), QStringList());
}

void TestProcesses::killedSavesLeaveAllOldOrAllNew()
{
    // SIGKILL at random moments while the six keys are saved over and over: the file holds the
    // six values of the save the kill cut (all new) or of the one before it (all old), and every
    // other line as it was; never some of each.
    const auto settings = [](const QByteArray &v) {
        return "; kept\r\n[INPUT]\r\nFOLDER=" + v + "\r\nFRONT=" + v + "\r\nSTART=" + v +
               "\r\nEND=" + v + "\r\nFIGURE=" + v + "\r\nREAR=" + v + "\r\n[OTHER]\r\nX=1\r\n";
    };
    const quint32 seed = QRandomGenerator::global()->generate();
    QRandomGenerator rng(seed);
    Installation install;
    int allOld = 0, allNew = 0;
    QByteArrayList mixed;
    int mostLeft = 0;
    const int kills = 100;
    for (int round = 0; round < kills; ++round) {
        writeAll(install.iniPath(), settings("Old"));
        auto p = install.start("save-loop");
        QByteArray out;
        QVERIFY(waitForLine(*p, "SAVING", kHang, &out));
        QThread::usleep(rng.bounded(20000));
        ::kill(pid_t(p->processId()), SIGKILL);
        QVERIFY(p->waitForFinished(kHang));
        // The save under way when the kill came: the last one the probe announced.
        out += p->readAllStandardOutput();
        const qsizetype lastSave = out.lastIndexOf("SAVE ");
        const int cut = lastSave < 0 ? -1 : out.mid(lastSave + 5).split('\n').first().toInt();
        const QByteArray ini = readAll(install.iniPath());
        if (ini == settings("Save_" + QByteArray::number(cut)))
            ++allNew;
        else if (ini == settings(cut <= 0 ? "Old" : "Save_" + QByteArray::number(cut - 1)))
            ++allOld;
        else
            mixed << "save " + QByteArray::number(cut) + ":\n" + ini;
        mostLeft = qMax(mostLeft, int(strayFiles(install).size()));
    }
    qInfo("%d kills (seed %u): %d all old, %d all new, %d mixed", kills, seed, allOld, allNew,
          int(mixed.size()));
    QVERIFY2(mixed.isEmpty(), mixed.value(0).constData());
    QVERIFY2(mostLeft <= 1, qPrintable(strayFiles(install).join(u' ')));
}

QTEST_GUILESS_MAIN(TestProcesses)
#include "tst_processes.moc"
