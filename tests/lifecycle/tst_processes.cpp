// The program as real processes: the single-instance lock and the end of the program.
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QProcess>
#include <QTemporaryDir>
#include <QTest>
#include <csignal>

namespace {

// A copy of the program in a folder of its own, with a runtime folder of its own, so that tests
// can run in parallel and beside a Morvent the user is running.
struct Installation
{
    QTemporaryDir folder;
    QTemporaryDir runtimeDir;
    QString program;

    Installation()
    {
        program = folder.filePath(QStringLiteral("morvent"));
        QFile::copy(QStringLiteral(MORVENT_PROBE_PATH), program);
        QFile::setPermissions(program, QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
        QFile::setPermissions(runtimeDir.path(),
                              QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
    }

    std::unique_ptr<QProcess> start(const QByteArray &scenario = "idle") const
    {
        auto process = std::make_unique<QProcess>();
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        env.insert(QStringLiteral("XDG_RUNTIME_DIR"), runtimeDir.path());
        env.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("offscreen"));
        env.insert(QStringLiteral("MORVENT_PROBE"), QString::fromLatin1(scenario));
        process->setProcessEnvironment(env);
        process->setProcessChannelMode(QProcess::SeparateChannels);
        process->start(program, {});
        return process;
    }

    QString iniPath() const { return folder.filePath(QStringLiteral("Morvent.ini")); }
};

bool waitForLine(QProcess &p, const QByteArray &line, int ms = 20000)
{
    QElapsedTimer t;
    t.start();
    QByteArray seen;
    while (t.elapsed() < ms) {
        p.waitForReadyRead(100);
        seen += p.readAllStandardOutput();
        if (seen.contains(line))
            return true;
        if (p.state() == QProcess::NotRunning) {
            seen += p.readAllStandardOutput();
            return seen.contains(line);
        }
    }
    return false;
}

} // namespace

class TestProcesses : public QObject
{
    Q_OBJECT

  private slots:
    void secondCopyIsRefusedAndTheFirstGoesOn();
    void killedCopyLeavesNoLock();
    void exitDuringScanEndsAtOnceAndSaves();
};

void TestProcesses::secondCopyIsRefusedAndTheFirstGoesOn()
{
    Installation install;
    auto first = install.start();
    QVERIFY(waitForLine(*first, "READY"));

    auto second = install.start();
    QVERIFY(second->waitForFinished(20000));
    QCOMPARE(second->exitStatus(), QProcess::NormalExit);
    QCOMPARE(second->exitCode(), 0);
    const QByteArray out = second->readAllStandardOutput();
    QCOMPARE(out, QByteArray("BOX 4144 モルベント 複数起動できません。\\r\\n終了します。\n"));
    QVERIFY(!QFile::exists(install.iniPath()));

    QCOMPARE(first->state(), QProcess::Running);
    first->terminate(); // the close box
    QVERIFY(first->waitForFinished(20000));
}

void TestProcesses::killedCopyLeavesNoLock()
{
    Installation install;
    auto first = install.start();
    QVERIFY(waitForLine(*first, "READY"));
    ::kill(pid_t(first->processId()), SIGKILL);
    QVERIFY(first->waitForFinished(20000));

    auto next = install.start();
    QVERIFY(waitForLine(*next, "READY"));
    next->kill();
    next->waitForFinished(20000);
}

void TestProcesses::exitDuringScanEndsAtOnceAndSaves()
{
    Installation install;
    auto p = install.start("exit-during-scan");
    QElapsedTimer t;
    t.start();
    QVERIFY(p->waitForFinished(60000));
    QCOMPARE(p->exitStatus(), QProcess::NormalExit);
    QCOMPARE(p->exitCode(), 0);
    const QByteArray out = p->readAllStandardOutput();
    QVERIFY2(out.contains("SCANNING During_"), out.constData());
    // Nothing of the program runs after the close: neither the click nor the scan go on.
    QVERIFY2(!out.contains("STILL RUNNING"), out.constData());
    QVERIFY2(!out.contains("SCAN ENDED"), out.constData());
    const QByteArray ini = [&] {
        QFile f(install.iniPath());
        return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
    }();
    QVERIFY(ini.contains("FRONT=During_\r\n"));
    QVERIFY(ini.contains("END=99999999\r\n"));
    QVERIFY(t.elapsed() < 30000);
}

QTEST_GUILESS_MAIN(TestProcesses)
#include "tst_processes.moc"
