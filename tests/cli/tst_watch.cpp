// SPDX-License-Identifier: MIT
// --watch in-process, so the sanitizers see it: the command runs on a thread of its own while
// the test writes, holds open, removes and renames frames in its folder, as a renderer would.
#include "scan_fixture.h"
#include "watching.h"

#include "cli/scan_command.h"
#include "cli/watch.h"
#include "engine/folder.h"

#include <QDir>
#include <QScopeGuard>
#include <QTemporaryDir>
#include <QTemporaryFile>
#include <QTest>
#include <algorithm>
#include <atomic>
#include <chrono>
#include <fcntl.h>
#include <mutex>
#include <stdexcept>
#include <string>
#include <thread>
#include <unistd.h>
#include <vector>

namespace {

// The events of a watch as its listener is told them, a line each ("arrived 2 f_0002.exr 1/3":
// what, the frame, its name, the missing of the total).
class Recorder : public cli::watch::Listener
{
  public:
    void waiting(const cli::watch::Count &) override { m_waiting = true; }
    void arrived(const cli::watch::FrameEvent &f) override { told("arrived", f); }
    void gone(const cli::watch::FrameEvent &f) override { told("gone", f); }
    void writing(const cli::watch::FrameEvent &f) override { told("writing", f); }
    void bad(const cli::watch::BadEvent &b) override { told("bad", {b.frame, b.name, b.count}); }
    void done(const cli::watch::DoneEvent &d) override
    {
        const char *ending = d.ending == cli::watch::Ending::Complete   ? "complete"
                             : d.ending == cli::watch::Ending::TimedOut ? "timed out"
                                                                        : "stopped";
        add(std::string("done ") + ending + " " + d.missing.text() + " " + count(d.count));
    }

    bool isWaiting() const { return m_waiting; }
    std::vector<std::string> lines() const
    {
        const std::lock_guard<std::mutex> held(m_lock);
        return m_lines;
    }
    // Waits until n lines were told; the deadline only bounds a hang.
    bool waitForLines(std::size_t n) const
    {
        return QTest::qWaitFor([&] { return lines().size() >= n; }, 120000);
    }

  private:
    static std::string count(const cli::watch::Count &c)
    {
        return std::to_string(c.missing) + "/" + std::to_string(c.total);
    }
    void told(const char *what, const cli::watch::FrameEvent &f)
    {
        add(std::string(what) + " " + std::to_string(f.frame) + " " + f.name + " " +
            count(f.count));
    }
    void add(std::string line)
    {
        const std::lock_guard<std::mutex> held(m_lock);
        m_lines.push_back(std::move(line));
    }

    mutable std::mutex m_lock;
    std::vector<std::string> m_lines;
    std::atomic<bool> m_waiting{false};
};

// The request of a watch of f_####.exr, frames 1 to 3, in the folder.
cli::watch::Request watchOfThree(const QTemporaryDir &dir)
{
    cli::watch::Request r;
    r.folderText = dir.path().toStdString();
    r.series.folder = QFile::encodeName(dir.path()) + '/';
    r.series.prefix = "f_";
    r.series.suffix = ".exr";
    r.series.figure = 4;
    r.series.frames = engine::FrameSet::fromNumbers({1, 2, 3});
    r.stopOnSignals = false;
    return r;
}

void writeFile(const QString &path)
{
    const int fd = ::open(QFile::encodeName(path).constData(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    QVERIFY(fd >= 0);
    QCOMPARE(::write(fd, "frame", 5), ssize_t(5));
    QCOMPARE(::close(fd), 0);
}

QString frame(const QTemporaryDir &dir, const QString &front, int n)
{
    return dir.filePath(front + QStringLiteral("%1.exr").arg(n, 4, 10, QLatin1Char('0')));
}

} // namespace

class TestWatch : public QObject
{
    Q_OBJECT

  private slots:
    void durations_data();
    void durations();
    void aFrameCountsWhenComplete_data();
    void aFrameCountsWhenComplete();
    void arrivalsAndRemovals_data();
    void arrivalsAndRemovals();
    void theEndOfTheWait_data();
    void theEndOfTheWait();
    void aFolderThatGoesEndsTheWait_data();
    void aFolderThatGoesEndsTheWait();
    void aSubFolderThatGoesIsNamedWithoutItsSlashes();
    void settleWaitsForQuiet_data();
    void settleWaitsForQuiet();
    void verboseSaysHow_data();
    void verboseSaysHow();
    void theWorkingFolderRemovedEndsTheWait_data();
    void theWorkingFolderRemovedEndsTheWait();
    void aFrameLinkedIntoPlaceCounts_data();
    void aFrameLinkedIntoPlaceCounts();
    void theWaitFollowsThePath_data();
    void theWaitFollowsThePath();
    void theWaitFollowsALinkOfThePath_data();
    void theWaitFollowsALinkOfThePath();
    void framesThatCameWhileTheParentWasAwayCount_data();
    void framesThatCameWhileTheParentWasAwayCount();
    void aFrameTruncatedAndHeldOpenIsNotComplete();
    void existingFramesComeFirst_data();
    void existingFramesComeFirst();
    void existingGoesWithWatch();
    void theListenerIsToldEachEventAsValues();
    void whatTheListenerThrowsEndsTheWait();
};

void TestWatch::durations_data()
{
    QTest::addColumn<QString>("text");
    QTest::addColumn<qint64>("ms");
    QTest::newRow("bare seconds") << "90" << qint64(90000);
    QTest::newRow("seconds") << "90s" << qint64(90000);
    QTest::newRow("minutes") << "20m" << qint64(1200000);
    QTest::newRow("hours") << "2h" << qint64(7200000);
    QTest::newRow("a day") << "1d" << qint64(86400000);
    QTest::newRow("hours and minutes") << "1h30m" << qint64(5400000);
    QTest::newRow("a fraction") << "0.25s" << qint64(250);
    QTest::newRow("blanks around") << " 5 " << qint64(5000);
    QTest::newRow("zero") << "0" << qint64(0);
    QTest::newRow("empty") << "" << qint64(-1);
    QTest::newRow("a unit alone") << "m" << qint64(-1);
    QTest::newRow("an unknown unit") << "5y" << qint64(-1);
    QTest::newRow("a bare number after a unit") << "1h30" << qint64(-1);
    QTest::newRow("negative") << "-5s" << qint64(-1);
    QTest::newRow("exponent") << "1e3" << qint64(-1);
    QTest::newRow("two points") << "1.2.3s" << qint64(-1);
    QTest::newRow("beyond any wait") << "99999999999999999d" << qint64(-1);
}

void TestWatch::durations()
{
    QFETCH(QString, text);
    QFETCH(qint64, ms);
    const std::optional<std::int64_t> parsed = cli::parseDuration(text.toStdString());
    QCOMPARE(parsed.value_or(-1), ms);
}

void TestWatch::aFrameCountsWhenComplete_data()
{
    QTest::addColumn<QString>("front");
    QTest::newRow("in the folder") << "f_";
    QTest::newRow("in a folder of FRONT") << "seq/f_";
}

void TestWatch::aFrameCountsWhenComplete()
{
    // Written and closed, and at least --min-size: a frame held open or left empty does not
    // count, and one there at the first check is not announced.
    QFETCH(QString, front);
    QTemporaryDir dir;
    QVERIFY(QDir(dir.path()).mkdir(QStringLiteral("seq")));
    write(frame(dir, front, 1), "x");
    Watching w({"--pattern", front + "####.exr", "--start", "1", "--end", "4", "--min-size", "1",
                dir.path()});
    QTRY_COMPARE_WITH_TIMEOUT(w.line(), QStringLiteral("waiting: 3 of 4 missing …"), kLong);
    write(frame(dir, front, 2), ""); // closed, but empty
    QFile open(frame(dir, front, 3));
    QVERIFY(open.open(QIODevice::WriteOnly));
    QVERIFY(open.write("partial") == 7 && open.flush());
    write(frame(dir, front, 4), "x");
    // The frame closed last is counted; the open one and the empty one, written before it, are
    // not.
    const QByteArray four = (front + "0004.exr\n").toUtf8();
    QTRY_COMPARE_WITH_TIMEOUT(w.out(), four, kLong);
    QTRY_COMPARE_WITH_TIMEOUT(w.line(), "waiting: 2 of 4 missing … last " + front + "0004.exr",
                              kLong);
    write(frame(dir, front, 2), "x");
    const QByteArray two = (front + "0002.exr\n").toUtf8();
    QTRY_COMPARE_WITH_TIMEOUT(w.out(), four + two, kLong);
    QVERIFY(!w.done());
    open.close();
    QTRY_VERIFY_WITH_TIMEOUT(w.done(), kLong);
    QCOMPARE(w.code(), 0);
    QCOMPARE(w.out(), four + two + (front + "0003.exr\n").toUtf8());
    QCOMPARE(w.err(), QByteArray());
    QCOMPARE(w.lines().constLast(), QString()); // the line is gone from the terminal
}

void TestWatch::arrivalsAndRemovals_data()
{
    QTest::addColumn<QString>("format");
    QTest::addColumn<QByteArray>("out");
    QTest::addColumn<QByteArray>("err");
    QTest::newRow("json")
        << "json"
        << QByteArray("{\"event\":\"arrived\",\"frame\":2,\"name\":\"f_0002.exr\"}\n{\"event\":"
                      "\"gone\",\"frame\":1,\"name\":\"f_0001.exr\"}\n{\"event\":\"arrived\","
                      "\"frame\":1,\"name\":\"f_0001.exr\"}\n{\"event\":\"gone\",\"frame\":2,"
                      "\"name\":\"f_0002.exr\"}\n{\"event\":\"arrived\",\"frame\":2,\"name\":\"f_"
                      "0002.exr\"}\n{\"event\":\"arrived\",\"frame\":3,\"name\":\"f_0003.exr\"}\n{"
                      "\"schema\":1,\"type\":\"series\",\"folder\":\"@\",\"pattern\":\"f_####."
                      "exr\",\"front\":\"f_\",\"figure\":4,\"rear\":\".exr\",\"start\":1,\"end\":3,"
                      "\"runs\":[],\"frames\":\"\",\"tested\":3,\"present\":3,\"missing\":0}\n")
        << QByteArray();
    QTest::newRow("names") << "names"
                           << QByteArray("f_0002.exr\nf_0001.exr\nf_0002.exr\nf_0003.exr\n")
                           << QByteArray("morvent-scan: f_0001.exr was removed: it is missing "
                                         "again\nmorvent-scan: f_0002.exr was removed: it is "
                                         "missing again\n");
}

void TestWatch::arrivalsAndRemovals()
{
    // A re-render that removes its old output first: the frame is missing again until it is
    // back. Frames moved into place and links made to finished files count at once.
    QFETCH(QString, format);
    QFETCH(QByteArray, out);
    QFETCH(QByteArray, err);
    QTemporaryDir dir;
    QDir d(dir.path());
    write(frame(dir, "f_", 1), "x");
    write(dir.filePath(QStringLiteral("finished")), "x");
    Watching w(
        {"--pattern", "f_####.exr", "--start", "1", "--end", "3", "--format", format, dir.path()});
    auto line = [](int missing, int last) {
        return QStringLiteral("waiting: %1 of 3 missing … last f_%2.exr")
            .arg(missing)
            .arg(last, 4, 10, QLatin1Char('0'));
    };
    QTRY_COMPARE_WITH_TIMEOUT(w.line(), QStringLiteral("waiting: 2 of 3 missing …"), kLong);
    write(frame(dir, "f_", 2), "x");
    QTRY_COMPARE_WITH_TIMEOUT(w.line(), line(1, 2), kLong);
    QVERIFY(QFile::remove(frame(dir, "f_", 1)));
    QTRY_COMPARE_WITH_TIMEOUT(w.line(), line(2, 2), kLong);
    write(frame(dir, "f_", 1) + ".part", "x");
    QVERIFY(d.rename(frame(dir, "f_", 1) + ".part", frame(dir, "f_", 1)));
    QTRY_COMPARE_WITH_TIMEOUT(w.line(), line(1, 1), kLong);
    QVERIFY(d.rename(frame(dir, "f_", 2), frame(dir, "f_", 2) + ".old"));
    QTRY_COMPARE_WITH_TIMEOUT(w.line(), line(2, 1), kLong);
    QVERIFY(QFile::link(QStringLiteral("finished"), frame(dir, "f_", 2)));
    QTRY_COMPARE_WITH_TIMEOUT(w.line(), line(1, 2), kLong);
    write(frame(dir, "f_", 3), "x");
    QTRY_VERIFY_WITH_TIMEOUT(w.done(), kLong);
    QCOMPARE(w.code(), 0);
    QCOMPARE(w.out(), out.replace('@', QFile::encodeName(dir.path())));
    QCOMPARE(w.err(), err);
}

void TestWatch::theEndOfTheWait_data()
{
    // f_0001 and f_0003 of 1 to 5 are there, and nothing more comes: when the time runs out the
    // usual answer lists the frames still missing; names, which give the arrivals, say it on
    // stderr.
    QTest::addColumn<QStringList>("args");
    QTest::addColumn<QByteArray>("out");
    QTest::addColumn<QByteArray>("err");
    QTest::addColumn<int>("code");
    const QStringList wait{"--pattern", "f_####.exr", "--start",   "1",
                           "--end",     "5",          "--timeout", "0.3s"};
    const QByteArray timedOut(
        "morvent-scan: the wait timed out: 3 of 5 frames are still missing: 2,4,5\n");
    QTest::newRow("names") << wait << QByteArray() << timedOut << 1;
    QTest::newRow("names, NUL") << wait + QStringList{"-0"} << QByteArray() << timedOut << 1;
    QTest::newRow("frames") << wait + QStringList{"--format", "frames"} << QByteArray("2,4,5\n")
                            << QByteArray() << 1;
    QTest::newRow("ranges") << wait + QStringList{"--format", "ranges"}
                            << QByteArray("f_0002.exr\nf_0004.exr..f_0005.exr\n") << QByteArray()
                            << 1;
    QTest::newRow("count") << wait + QStringList{"--format", "count"} << QByteArray("3\n")
                           << QByteArray() << 1;
    QTest::newRow("json")
        << wait + QStringList{"--format", "json"}
        << QByteArray(
               "{\"schema\":1,\"type\":\"series\",\"folder\":\"@\",\"pattern\":\"f_####.exr\","
               "\"front\":\"f_\",\"figure\":4,\"rear\":\".exr\",\"start\":1,\"end\":5,\"runs\":[[2,"
               "2],[4,5]],\"frames\":\"2,4,5\",\"tested\":5,\"present\":2,\"missing\":3}\n")
        << QByteArray() << 1;
    QTest::newRow("polled") << wait +
                                   QStringList{"--poll", "--interval", "0.05", "--format", "frames"}
                            << QByteArray("2,4,5\n") << QByteArray() << 1;
    QTest::newRow("a frame set") << QStringList{"--pattern", "f_####.exr", "--frames", "3,5-9x2",
                                                "--timeout", "0",          "--format", "frames"}
                                 << QByteArray("5,7,9\n") << QByteArray() << 1;
    QTest::newRow("nothing missing at the first check")
        << QStringList{"--pattern", "f_####.exr", "--frames", "1,3", "--format", "json"}
        << QByteArray("{\"schema\":1,\"type\":\"series\",\"folder\":\"@\",\"pattern\":\"f_####."
                      "exr\",\"front\":\"f_\",\"figure\":4,\"rear\":\".exr\",\"start\":1,\"end\":3,"
                      "\"runs\":[],\"frames\":\"\",\"tested\":2,\"present\":2,\"missing\":0}\n")
        << QByteArray() << 0;
}

void TestWatch::theEndOfTheWait()
{
    QFETCH(QStringList, args);
    QFETCH(QByteArray, out);
    QFETCH(QByteArray, err);
    QFETCH(int, code);
    QTemporaryDir dir;
    write(frame(dir, "f_", 1), "x");
    write(frame(dir, "f_", 3), "x");
    Watching w(args + QStringList{dir.path()});
    QTRY_VERIFY_WITH_TIMEOUT(w.done(), kLong);
    QCOMPARE(w.err(), err);
    QCOMPARE(w.out(), out.replace('@', QFile::encodeName(dir.path())));
    QCOMPARE(w.code(), code);
}

void TestWatch::aFolderThatGoesEndsTheWait_data()
{
    QTest::addColumn<QStringList>("how");
    QTest::addColumn<bool>("renamed");
    QTest::addColumn<QString>("err");
    const QString gone =
        QStringLiteral("morvent-scan: f_0001.exr was removed: it is missing again\n");
    const QStringList poll{"--poll", "--interval", "0.05"};
    // Removed, the folder's frames go first, and a watch sees each go.
    QTest::newRow("watched, removed") << QStringList{} << false << gone;
    QTest::newRow("watched, moved away") << QStringList{} << true << QString();
    QTest::newRow("polled, removed") << poll << false << QString();
    QTest::newRow("polled, moved away") << poll << true << QString();
}

void TestWatch::aFolderThatGoesEndsTheWait()
{
    // Never "everything missing": the wait ends with the folder's failure.
    QFETCH(QStringList, how);
    QFETCH(bool, renamed);
    QFETCH(QString, err);
    QTemporaryDir dir;
    QDir d(dir.path());
    QVERIFY(d.mkdir(QStringLiteral("shot")));
    const QString shot = d.filePath(QStringLiteral("shot"));
    write(shot + QStringLiteral("/f_0001.exr"), "x");
    Watching w(how + QStringList{"--pattern", "f_####.exr", "--start", "1", "--end", "3",
                                 "--format", "frames", shot});
    QTRY_COMPARE_WITH_TIMEOUT(w.line(), QStringLiteral("waiting: 2 of 3 missing …"), kLong);
    if (renamed)
        QVERIFY(d.rename(QStringLiteral("shot"), QStringLiteral("shot.old")));
    else
        QVERIFY(QDir(shot).removeRecursively());
    QTRY_VERIFY_WITH_TIMEOUT(w.done(), kLong);
    QCOMPARE(w.code(), 3);
    QCOMPARE(w.out(), QByteArray());
    QCOMPARE(QString::fromUtf8(w.err()),
             err + QStringLiteral("morvent-scan: %1: No such file or directory\n").arg(shot));
}

void TestWatch::aSubFolderThatGoesIsNamedWithoutItsSlashes()
{
    // FOLDER with several '/' at its end, the pattern into a sub-folder by "//": the folder
    // that fails is named as typed, without the '/'s at its end.
    QTemporaryDir dir;
    QDir d(dir.path());
    QVERIFY(d.mkpath(QStringLiteral("shot/sub")));
    const QString shot = d.filePath(QStringLiteral("shot"));
    write(shot + QStringLiteral("/sub/f_0001.exr"), "x");
    Watching w(QStringList{"--pattern", "sub//f_####.exr", "--start", "1", "--end", "3", "--format",
                           "frames", shot + QStringLiteral("///")});
    QTRY_COMPARE_WITH_TIMEOUT(w.line(), QStringLiteral("waiting: 2 of 3 missing …"), kLong);
    QVERIFY(QDir(shot + QStringLiteral("/sub")).removeRecursively());
    QTRY_VERIFY_WITH_TIMEOUT(w.done(), kLong);
    QCOMPARE(w.code(), 3);
    QCOMPARE(QString::fromUtf8(w.err()),
             QStringLiteral("morvent-scan: sub//f_0001.exr was removed: it is missing again\n"
                            "morvent-scan: %1///sub: No such file or directory\n")
                 .arg(shot));
}

void TestWatch::settleWaitsForQuiet_data()
{
    QTest::addColumn<QStringList>("how");
    QTest::newRow("watched") << QStringList{};
    QTest::newRow("polled") << QStringList{"--poll", "--interval", "0.02"};
}

void TestWatch::settleWaitsForQuiet()
{
    // A renderer that writes in place over a network opens, appends and closes again and
    // again: with --settle a frame counts once its size and time have stood still that long,
    // and a frame that was there and stands still is not announced.
    QFETCH(QStringList, how);
    QTemporaryDir dir;
    write(frame(dir, "f_", 3), "x");
    Watching w(how + QStringList{"--settle", "1", "--pattern", "f_####.exr", "--start", "1",
                                 "--end", "3", dir.path()});
    QTRY_COMPARE_WITH_TIMEOUT(w.line(), QStringLiteral("waiting: 3 of 3 missing …"), kLong);
    using Clock = std::chrono::steady_clock;
    std::atomic<bool> growing = true;
    // The longest time frame 1 stood still while it grew: the time between two appends.
    Clock::duration stillest{};
    std::thread grow([&] {
        const QByteArray path = QFile::encodeName(frame(dir, "f_", 1));
        Clock::time_point last{};
        while (growing) {
            const int fd = ::open(path.constData(), O_WRONLY | O_CREAT | O_APPEND, 0644);
            if (fd >= 0) {
                if (::write(fd, "x", 1) != 1)
                    break;
                ::close(fd);
            }
            const Clock::time_point now = Clock::now();
            if (last != Clock::time_point{})
                stillest = std::max(stillest, now - last);
            last = now;
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
        }
    });
    // Frame 2 is written once frame 1 has begun.
    QTRY_VERIFY_WITH_TIMEOUT(QFile::exists(frame(dir, "f_", 1)), kLong);
    write(frame(dir, "f_", 2), "x");
    // Frame 2 stands still for the settle time and counts, while frame 1 grows on.
    QTRY_VERIFY_WITH_TIMEOUT(w.out().contains("f_0002.exr\n"), kLong);
    QTRY_VERIFY_WITH_TIMEOUT(!w.lines().filter(QStringLiteral("last f_0002.exr")).isEmpty(), kLong);
    growing = false;
    grow.join();
    QTRY_VERIFY_WITH_TIMEOUT(w.done(), kLong);
    QCOMPARE(w.code(), 0);
    // Frame 1 never stood still for the settle time while it grew, unless this machine held
    // its writer back for that long: then it may rightly have counted first.
    if (stillest < std::chrono::seconds(1)) {
        QCOMPARE(w.out(), QByteArray("f_0002.exr\nf_0001.exr\n"));
        QCOMPARE(w.lines().filter(QStringLiteral("last f_0002.exr")).constFirst(),
                 QStringLiteral("waiting: 1 of 3 missing … last f_0002.exr"));
    } else {
        qInfo("frame 1 stood still for %lld ms while it grew",
              qlonglong(std::chrono::duration_cast<std::chrono::milliseconds>(stillest).count()));
        const QByteArray out = w.out();
        QVERIFY2(out == "f_0002.exr\nf_0001.exr\n" || out == "f_0001.exr\nf_0002.exr\n",
                 out.constData());
    }
}

void TestWatch::verboseSaysHow_data()
{
    QTest::addColumn<QStringList>("how");
    QTest::addColumn<QString>("says");
    QTest::newRow("a local folder")
        << QStringList{} << "watching @: the file system reports each change (inotify)";
    QTest::newRow("--poll") << QStringList{"--poll", "--interval", "0.5"}
                            << "polling @ every 0.5 s, as --poll asks";
}

void TestWatch::verboseSaysHow()
{
    QFETCH(QStringList, how);
    QFETCH(QString, says);
    QTemporaryDir dir;
    Watching w(how + QStringList{"--verbose", "--timeout", "0", "--pattern", "f_####.exr", "--end",
                                 "1", dir.path()});
    QTRY_VERIFY_WITH_TIMEOUT(w.done(), kLong);
    QCOMPARE(w.code(), 1);
    QCOMPARE(QString::fromUtf8(w.err()),
             QStringLiteral("morvent-scan: %1\n"
                            "morvent-scan: the wait timed out: 2 of 2 frames are still missing: "
                            "0,1\n")
                 .arg(says.replace(u'@', dir.path())));
}

void TestWatch::theWorkingFolderRemovedEndsTheWait_data()
{
    QTest::addColumn<QStringList>("how");
    QTest::newRow("watched") << QStringList{"--interval", "0.05"};
    QTest::newRow("polled") << QStringList{"--poll", "--interval", "0.05"};
    // Asked name by name, the folder is never read, and each name is simply not there.
    QTest::newRow("polled, one query a name")
        << QStringList{"--poll", "--interval", "0.05", "--strategy", "stat"};
}

void TestWatch::theWorkingFolderRemovedEndsTheWait()
{
    // cd shot && morvent-scan --watch ... ., and the shot removed: the working folder is still
    // there for this process, with no link left to it, and no frame can come any more.
    QFETCH(QStringList, how);
    QTemporaryDir dir;
    QVERIFY(QDir(dir.path()).mkdir(QStringLiteral("shot")));
    const QString shot = dir.filePath(QStringLiteral("shot"));
    const QString before = QDir::currentPath();
    const auto back = qScopeGuard([&] { QDir::setCurrent(before); });
    QVERIFY(QDir::setCurrent(shot));
    Watching w(how + QStringList{"--pattern", "f_####.exr", "--start", "1", "--end", "3",
                                 "--format", "frames", "."});
    QTRY_COMPARE_WITH_TIMEOUT(w.line(), QStringLiteral("waiting: 3 of 3 missing …"), kLong);
    QVERIFY(QDir(shot).removeRecursively());
    QTRY_VERIFY_WITH_TIMEOUT(w.done(), kLong);
    QCOMPARE(w.code(), 3);
    QCOMPARE(w.out(), QByteArray());
    QCOMPARE(QString::fromUtf8(w.err()),
             QStringLiteral("morvent-scan: .: No such file or directory\n"));
}

void TestWatch::aFrameLinkedIntoPlaceCounts_data()
{
    QTest::addColumn<bool>("closedFirst");
    QTest::addColumn<bool>("readAtOnce");
    QTest::newRow("held open") << false << false;
    QTest::newRow("closed before it is linked") << true << false;
    // A reader's open right after the link is no writer's: the frame counts once it is closed.
    QTest::newRow("read at once") << false << true;
}

void TestWatch::aFrameLinkedIntoPlaceCounts()
{
    // A careful writer writes the frame unnamed (O_TMPFILE) and links it into place complete:
    // the name is created, and neither opened nor closed under it.
    QFETCH(bool, closedFirst);
    QFETCH(bool, readAtOnce);
    QTemporaryDir dir;
    write(frame(dir, "f_", 1), "x");
    Watching w({"--pattern", "f_####.exr", "--start", "1", "--end", "2", dir.path()});
    QTRY_COMPARE_WITH_TIMEOUT(w.line(), QStringLiteral("waiting: 1 of 2 missing …"), kLong);
    const QByteArray folder = QFile::encodeName(dir.path());
    engine::UniqueFd file(::open(folder.constData(), O_TMPFILE | O_WRONLY | O_CLOEXEC, 0644));
    if (!file.isValid())
        QSKIP("the file system of the temporary folder makes no unnamed files");
    QCOMPARE(::write(file.get(), "frame", 5), ssize_t(5));
    // Linked through /proc, as a writer without CAP_DAC_READ_SEARCH does; one that closes the
    // file first links it through a descriptor that only names it (O_PATH).
    auto proc = [](int fd) { return "/proc/self/fd/" + QByteArray::number(fd); };
    engine::UniqueFd named;
    if (closedFirst) {
        named.reset(::open(proc(file.get()).constData(), O_PATH | O_CLOEXEC));
        QVERIFY(named.isValid());
        file.reset();
    }
    const QByteArray name = QFile::encodeName(frame(dir, "f_", 2));
    QCOMPARE(::linkat(AT_FDCWD, proc(closedFirst ? named.get() : file.get()).constData(), AT_FDCWD,
                      name.constData(), AT_SYMLINK_FOLLOW),
             0);
    if (readAtOnce)
        QVERIFY(engine::UniqueFd(::open(name.constData(), O_RDONLY | O_CLOEXEC)).isValid());
    QTRY_VERIFY_WITH_TIMEOUT(w.done(), kLong);
    QCOMPARE(w.code(), 0);
    QCOMPARE(w.out(), QByteArray("f_0002.exr\n"));
}

void TestWatch::theWaitFollowsThePath_data()
{
    // The folder watched is a/b; it is moved away, and a/b made again at once.
    QTest::addColumn<QString>("moved");
    QTest::addColumn<QStringList>("how");
    const QStringList poll{"--poll", "--interval", "0.05"};
    QTest::newRow("the parent renamed") << "a" << QStringList{};
    QTest::newRow("the folder renamed") << "a/b" << QStringList{};
    QTest::newRow("the parent renamed, polled") << "a" << poll;
    QTest::newRow("the folder renamed, polled") << "a/b" << poll;
}

void TestWatch::theWaitFollowsThePath()
{
    // Frames that come to the path named are the answer, not what comes to the folder moved.
    QFETCH(QString, moved);
    QFETCH(QStringList, how);
    QTemporaryDir dir;
    QDir d(dir.path());
    QVERIFY(d.mkpath(QStringLiteral("a/b")));
    write(dir.filePath(QStringLiteral("a/b/f_0001.exr")), "x");
    Watching w(how + QStringList{"--pattern", "f_####.exr", "--start", "1", "--end", "3",
                                 dir.filePath(QStringLiteral("a/b"))});
    QTRY_COMPARE_WITH_TIMEOUT(w.line(), QStringLiteral("waiting: 2 of 3 missing …"), kLong);
    QVERIFY(d.rename(moved, moved + QStringLiteral(".old")));
    QVERIFY(d.mkpath(QStringLiteral("a/b")));
    write(dir.filePath(QStringLiteral("a/b/f_0002.exr")), "x");
    write(dir.filePath(moved + QStringLiteral(".old/") +
                       (moved == QLatin1String("a") ? QStringLiteral("b/f_0003.exr")
                                                    : QStringLiteral("f_0003.exr"))),
          "x");
    // Frame 1 is in the folder moved away only: missing again at the path.
    QTRY_COMPARE_WITH_TIMEOUT(w.out(), QByteArray("f_0002.exr\n"), kLong);
    QTRY_COMPARE_WITH_TIMEOUT(w.line(), QStringLiteral("waiting: 2 of 3 missing … last f_0002.exr"),
                              kLong);
    QVERIFY(!w.done());
    write(dir.filePath(QStringLiteral("a/b/f_0001.exr")), "x");
    write(dir.filePath(QStringLiteral("a/b/f_0003.exr")), "x");
    QTRY_VERIFY_WITH_TIMEOUT(w.done(), kLong);
    QCOMPARE(w.code(), 0);
    const QByteArray out = w.out();
    QVERIFY2(out == "f_0002.exr\nf_0001.exr\nf_0003.exr\n" ||
                 out == "f_0002.exr\nf_0003.exr\nf_0001.exr\n",
             out.constData());
    QCOMPARE(w.err(), QByteArray("morvent-scan: f_0001.exr was removed: it is missing again\n"));
}

void TestWatch::theWaitFollowsALinkOfThePath_data()
{
    // A symbolic link on the path to the folder watched is pointed elsewhere: no event tells
    // of that.
    QTest::addColumn<QString>("below");
    QTest::newRow("the folder a link") << QString();
    QTest::newRow("a folder above a link") << "/b";
}

void TestWatch::theWaitFollowsALinkOfThePath()
{
    // A frame that comes to the folder the link led to is no frame of the path's.
    QFETCH(QString, below);
    QTemporaryDir dir;
    QDir d(dir.path());
    QVERIFY(d.mkpath(QStringLiteral("v1") + below) && d.mkpath(QStringLiteral("v2") + below));
    write(dir.filePath(QStringLiteral("v1") + below + QStringLiteral("/f_0001.exr")), "x");
    QVERIFY(QFile::link(QStringLiteral("v1"), dir.filePath(QStringLiteral("cur"))));
    Watching w({"--interval", "0.2", "--pattern", "f_####.exr", "--start", "1", "--end", "2",
                dir.filePath(QStringLiteral("cur") + below)});
    QTRY_COMPARE_WITH_TIMEOUT(w.line(), QStringLiteral("waiting: 1 of 2 missing …"), kLong);
    // Pointed at v2 at once, as a rename over it does.
    QVERIFY(QFile::link(QStringLiteral("v2"), dir.filePath(QStringLiteral("next"))));
    QCOMPARE(::rename(QFile::encodeName(dir.filePath(QStringLiteral("next"))).constData(),
                      QFile::encodeName(dir.filePath(QStringLiteral("cur"))).constData()),
             0);
    write(dir.filePath(QStringLiteral("v1") + below + QStringLiteral("/f_0002.exr")), "x");
    QTRY_COMPARE_WITH_TIMEOUT(w.line(), QStringLiteral("waiting: 2 of 2 missing …"), kLong);
    QCOMPARE(w.out(), QByteArray());
    write(dir.filePath(QStringLiteral("v2") + below + QStringLiteral("/f_0001.exr")), "x");
    write(dir.filePath(QStringLiteral("v2") + below + QStringLiteral("/f_0002.exr")), "x");
    QTRY_VERIFY_WITH_TIMEOUT(w.done(), kLong);
    QCOMPARE(w.code(), 0);
    QCOMPARE(w.out(), QByteArray("f_0001.exr\nf_0002.exr\n"));
    QCOMPARE(w.err(), QByteArray("morvent-scan: f_0001.exr was removed: it is missing again\n"));
}

void TestWatch::framesThatCameWhileTheParentWasAwayCount_data()
{
    QTest::addColumn<int>("frames");
    QTest::addColumn<int>("renames");
    QTest::newRow("once, the frames written meanwhile") << 3 << 1;
    QTest::newRow("renamed again and again as frames come") << 3000 << 300;
}

void TestWatch::framesThatCameWhileTheParentWasAwayCount()
{
    // The parent of the folder watched is renamed away and back while frames come: frames that
    // came while the path led nowhere are counted once it leads to the folder again, each once.
    QFETCH(int, frames);
    QFETCH(int, renames);
    QTemporaryDir dir;
    QDir d(dir.path());
    QVERIFY(d.mkpath(QStringLiteral("a/b")));
    auto name = [&](const QString &parent, int n) {
        return dir.filePath(parent + QStringLiteral("/b/f_%1.exr").arg(n, 5, 10, QLatin1Char('0')));
    };
    write(name(QStringLiteral("a"), 1), "x");
    // A long interval: on a busy machine the path may lead nowhere for a while, which is no end
    // of the wait.
    Watching w({"--interval", "120", "--pattern", "f_#####.exr", "--start", "1", "--end",
                QString::number(frames), dir.filePath(QStringLiteral("a/b"))});
    QTRY_VERIFY_WITH_TIMEOUT(w.line().startsWith(QStringLiteral("waiting: ")), kLong);
    const QByteArray a = QFile::encodeName(dir.filePath(QStringLiteral("a")));
    const QByteArray away = QFile::encodeName(dir.filePath(QStringLiteral("away")));
    if (renames == 1) {
        QCOMPARE(::rename(a.constData(), away.constData()), 0);
        for (int n = 2; n <= frames; ++n)
            write(name(QStringLiteral("away"), n), "x");
        QCOMPARE(::rename(away.constData(), a.constData()), 0);
    } else {
        // Frames written into the folder by its descriptor, which no rename moves, while
        // another thread renames its parent away and back.
        const int folder =
            ::open(QFile::encodeName(dir.filePath(QStringLiteral("a/b"))).constData(),
                   O_RDONLY | O_DIRECTORY | O_CLOEXEC);
        QVERIFY(folder >= 0);
        const auto closeFolder = qScopeGuard([folder] { ::close(folder); });
        std::atomic<bool> writing{true};
        std::thread renamer([&] {
            for (int i = 0; i < renames && writing.load(); ++i) {
                if (::rename(a.constData(), away.constData()) == 0)
                    ::rename(away.constData(), a.constData());
                std::this_thread::yield();
            }
        });
        for (int n = 2; n <= frames; ++n) {
            const QByteArray entry =
                QStringLiteral("f_%1.exr").arg(n, 5, 10, QLatin1Char('0')).toLatin1();
            const int fd =
                ::openat(folder, entry.constData(), O_WRONLY | O_CREAT | O_CLOEXEC, 0644);
            QVERIFY(fd >= 0);
            QCOMPARE(::write(fd, "x", 1), ssize_t(1));
            ::close(fd);
        }
        writing = false;
        renamer.join();
    }
    QTRY_VERIFY_WITH_TIMEOUT(w.done(), kLong);
    QVERIFY2(w.code() == 0, w.err().constData());
    QByteArrayList out = w.out().split('\n');
    out.removeAll(QByteArray());
    std::sort(out.begin(), out.end());
    const auto twice = std::adjacent_find(out.begin(), out.end());
    QVERIFY2(twice == out.end(),
             twice == out.end() ? "" : (*twice + " twice; " + w.err()).constData());
    QVERIFY2(!out.contains("f_00001.exr"), "frame 1 was there from the start");
    QCOMPARE(out.size(), qsizetype(frames - 1));
    QCOMPARE(w.err(), QByteArray());
}

void TestWatch::aFrameTruncatedAndHeldOpenIsNotComplete()
{
    // A frame there at the start is opened again by its writer with O_TRUNC and held open,
    // nothing written yet: the series is not complete until it is closed.
    QTemporaryDir dir;
    write(dir.filePath(QStringLiteral("f_0001.exr")), "first try");
    Watching w({"--pattern", "f_####.exr", "--start", "1", "--end", "2", dir.path()});
    QTRY_COMPARE_WITH_TIMEOUT(w.line(), QStringLiteral("waiting: 1 of 2 missing …"), kLong);
    QFile again(dir.filePath(QStringLiteral("f_0001.exr")));
    QVERIFY(again.open(QIODevice::WriteOnly | QIODevice::Truncate));
    // Frame 2 comes after the open: the watch has seen the open when it counts frame 2.
    write(dir.filePath(QStringLiteral("f_0002.exr")), "x");
    QTRY_COMPARE_WITH_TIMEOUT(w.out(), QByteArray("f_0002.exr\n"), kLong);
    QTRY_COMPARE_WITH_TIMEOUT(w.line(), QStringLiteral("waiting: 1 of 2 missing … last f_0002.exr"),
                              kLong);
    QVERIFY(!w.done());
    QVERIFY(again.write("second try") == 10);
    again.close();
    QTRY_VERIFY_WITH_TIMEOUT(w.done(), kLong);
    QCOMPARE(w.code(), 0);
    QCOMPARE(w.out(), QByteArray("f_0002.exr\nf_0001.exr\n"));
}

void TestWatch::existingFramesComeFirst_data()
{
    // f_0001 and f_0003 of 1 to 3 are there when the watch starts, f_0003 empty; then f_0002
    // comes and f_0003 is written again. --existing writes what was there first, as arrivals, so
    // that a pipe gets each frame once; --check keeps a frame there but bad back until it is
    // written again.
    QTest::addColumn<QStringList>("how");
    QTest::addColumn<QByteArray>("first");
    QTest::addColumn<QByteArray>("out");
    const QByteArray all("f_0001.txt\nf_0003.txt\nf_0002.txt\n");
    QTest::newRow("names") << QStringList{} << QByteArray("f_0001.txt\nf_0003.txt\n") << all;
    QTest::newRow("polled") << QStringList{"--poll", "--interval", "0.05"}
                            << QByteArray("f_0001.txt\nf_0003.txt\n") << all;
    QTest::newRow("settled") << QStringList{"--settle", "0.2"}
                             << QByteArray("f_0001.txt\nf_0003.txt\n") << all;
    QTest::newRow("NUL") << QStringList{"-0"} << QByteArray("f_0001.txt\0f_0003.txt\0", 22)
                         << QByteArray("f_0001.txt\0f_0003.txt\0f_0002.txt\0", 33);
    QTest::newRow("json") << QStringList{"--format", "json"}
                          << QByteArray("{\"event\":\"arrived\",\"frame\":1,\"name\":\"f_0001."
                                        "txt\"}\n{\"event\":\"arrived\",\"frame\":3,\"name\":"
                                        "\"f_0003.txt\"}\n")
                          << QByteArray("{\"event\":\"arrived\",\"frame\":1,\"name\":\"f_0001."
                                        "txt\"}\n{\"event\":\"arrived\",\"frame\":3,\"name\":"
                                        "\"f_0003.txt\"}\n{\"event\":\"arrived\",\"frame\":2,"
                                        "\"name\":\"f_0002.txt\"}\n");
    QTest::newRow("checked") << QStringList{"--check"} << QByteArray("f_0001.txt\n")
                             << QByteArray("f_0001.txt\nf_0002.txt\nf_0003.txt\n");
}

void TestWatch::existingFramesComeFirst()
{
    QFETCH(QStringList, how);
    QFETCH(QByteArray, first);
    QFETCH(QByteArray, out);
    QTemporaryDir dir;
    auto name = [&dir](int n) { return dir.filePath(QStringLiteral("f_000%1.txt").arg(n)); };
    const bool checked = how.contains(QStringLiteral("--check"));
    write(name(1), "x");
    write(name(3), checked ? "" : "x");
    Watching w(how + QStringList{"--existing", "--pattern", "f_####.txt", "--start", "1", "--end",
                                 "3", dir.path()});
    QTRY_VERIFY_WITH_TIMEOUT(w.out().size() >= first.size(), kLong);
    QCOMPARE(w.out(), first);
    write(name(2), "x");
    if (checked) {
        QTRY_COMPARE_WITH_TIMEOUT(w.out().size(), out.size() - 11, kLong);
        write(name(3), "x");
    }
    QTRY_VERIFY_WITH_TIMEOUT(w.done(), kLong);
    QCOMPARE(w.code(), 0);
    QVERIFY2(w.out().startsWith(out), w.out().constData());
    if (!how.contains(QStringLiteral("json")))
        QCOMPARE(w.out(), out);
}

void TestWatch::existingGoesWithWatch()
{
    QTemporaryDir dir;
    QTemporaryFile out;
    QVERIFY(out.open());
    cli::Console console;
    console.out = out.handle();
    QByteArray err;
    console.error = [&err](const std::string &line) {
        err += QByteArray::fromStdString(line) + '\n';
    };
    QCOMPARE(cli::runScan({"morvent-scan", "--existing", "--pattern", "f_####.txt", "--end", "3",
                           dir.path().toStdString()},
                          console),
             2);
    QVERIFY2(err.startsWith("morvent-scan: --existing goes with --watch\n"), err.constData());
}

void TestWatch::theListenerIsToldEachEventAsValues()
{
    // Each event in the order it came, with the count as it stood after it; the stop token ends
    // the wait as a timeout does, with what is still missing.
    QTemporaryDir dir;
    QVERIFY(dir.isValid());
    writeFile(frame(dir, QStringLiteral("f_"), 1));
    const cli::watch::Request request = watchOfThree(dir);
    Recorder recorder;
    cli::watch::StopToken stop;
    std::thread waiter([&] { cli::watch::run(request, recorder, &stop); });
    const auto joined = qScopeGuard([&] {
        stop.stop();
        waiter.join();
    });
    QVERIFY(QTest::qWaitFor([&] { return recorder.isWaiting(); }, 120000));
    writeFile(frame(dir, QStringLiteral("f_"), 2));
    QVERIFY(recorder.waitForLines(1));
    QVERIFY(QFile::remove(frame(dir, QStringLiteral("f_"), 1)));
    QVERIFY(recorder.waitForLines(2));
    stop.stop();
    QVERIFY(recorder.waitForLines(3));
    const std::vector<std::string> expected = {"arrived 2 f_0002.exr 1/3", "gone 1 f_0001.exr 2/3",
                                               "done stopped 1,3 2/3"};
    QCOMPARE(recorder.lines(), expected);
}

void TestWatch::whatTheListenerThrowsEndsTheWait()
{
    // A listener that cannot take an event (a reader gone) ends the wait with its exception.
    class Refusing : public Recorder
    {
      public:
        void arrived(const cli::watch::FrameEvent &) override
        {
            throw std::runtime_error("no more");
        }
    };
    QTemporaryDir dir;
    QVERIFY(dir.isValid());
    cli::watch::Request request = watchOfThree(dir);
    request.existing = true; // the frame there is told of at once
    writeFile(frame(dir, QStringLiteral("f_"), 1));
    Refusing listener;
    QVERIFY_THROWS_EXCEPTION(std::runtime_error, cli::watch::run(request, listener));
    QVERIFY(listener.lines().empty());
}

QTEST_GUILESS_MAIN(TestWatch)
#include "tst_watch.moc"
