// SPDX-License-Identifier: MIT
// A tree's walk split into shards and merged, and walked again from an earlier walk: each
// gives what one walk of the whole tree gives, byte for byte.
#include "run_command.h"
#include "scan_fixture.h"

#include <QDir>
#include <QDirIterator>
#include <QThread>
#include <random>
#include <sys/stat.h>
#include <sys/time.h>

namespace {

void touchFrames(const QString &folder, int count, int skip = -1)
{
    QDir().mkpath(folder);
    for (int n = 1; n <= count; ++n) {
        if (n != skip)
            write(folder + QStringLiteral("/f_%1.exr").arg(n, 4, 10, QLatin1Char('0')), "x");
    }
}

// A tree of a few levels: shots with gaps, nested versions, an empty folder, a Japanese name.
void makeTree(const QString &root)
{
    for (int s = 0; s < 6; ++s) {
        const QString shot = root + QStringLiteral("/seq/shot_%1").arg(s);
        touchFrames(shot, 8, s % 3 == 0 ? 4 : -1);
        touchFrames(shot + QStringLiteral("/comp/v00%1").arg(s % 2), 5, 2);
    }
    touchFrames(root + QStringLiteral("/画像 フォルダ"), 6, 3);
    QDir().mkpath(root + QStringLiteral("/empty"));
    touchFrames(root, 3);
}

void save(const QString &path, const QByteArray &bytes)
{
    QFile f(path);
    QVERIFY(f.open(QIODevice::WriteOnly | QIODevice::Truncate));
    f.write(bytes);
}

// Makes the file look written a while after now: the earlier walk's readings then count as
// settled, as they would a few seconds later.
void writtenLater(const QString &path)
{
    struct timeval times[2];
    ::gettimeofday(&times[0], nullptr);
    times[0].tv_sec += 10;
    times[1] = times[0];
    QCOMPARE(::utimes(QFile::encodeName(path).constData(), times), 0);
}

} // namespace

class TestTreeRecords : public QObject
{
    Q_OBJECT

  private slots:
    void shardsMergeIntoOneWalk_data();
    void shardsMergeIntoOneWalk();
    void mergeNamesTheShardsNotDone_data();
    void mergeNamesTheShardsNotDone();
    void planKeepsAHugeFolderWholeAndBalancesTheRest();
    void sinceGivesWhatAFullWalkGives();
    void badTreeOptions_data();
    void badTreeOptions();
};

void TestTreeRecords::shardsMergeIntoOneWalk_data()
{
    QTest::addColumn<int>("shards");
    QTest::addColumn<QStringList>("args");
    QTest::newRow("one shard") << 1 << QStringList{};
    QTest::newRow("3 shards") << 3 << QStringList{};
    QTest::newRow("more shards than sub-trees") << 40 << QStringList{};
    QTest::newRow("with singles and a range") << 4 << QStringList{"--singles", "--end", "9"};
}

void TestTreeRecords::shardsMergeIntoOneWalk()
{
    QFETCH(int, shards);
    QFETCH(QStringList, args);
    QTemporaryDir dir;
    makeTree(dir.filePath(QStringLiteral("tree")));
    write(dir.filePath(QStringLiteral("tree/seq/thumb.jpg")), "x");
    const Run whole = run(QStringList{"-r", "--format", "json", "tree"} + args, dir.path());
    QCOMPARE(whole.code, 1);
    const Run plan =
        run({"plan", "tree", "--shards", QString::number(shards), "-o", "plan.jsonl"}, dir.path());
    QCOMPARE(plan.code, 0);
    QStringList files;
    for (int k = 0; k < shards; ++k) {
        const QString file = QStringLiteral("shard-%1.jsonl").arg(k);
        const Run r = run(QStringList{"-r", "--format", "json", "--plan", "plan.jsonl", "--shard",
                                      QString::number(k), "-o", file} +
                              args,
                          dir.path());
        QVERIFY2(r.code == 0 || r.code == 1, r.err.constData());
        files << file;
    }
    const Run merged = run(QStringList{"merge"} + files, dir.path());
    QCOMPARE(merged.code, whole.code);
    QCOMPARE(merged.out, whole.out);
    // A retried task's file given beside the first changes nothing.
    QVERIFY(QFile::copy(dir.filePath(files.constFirst()), dir.filePath(QStringLiteral("again"))));
    QCOMPARE(run(QStringList{"merge"} + files + QStringList{"again"}, dir.path()).out, whole.out);
    // Nothing is left beside the answers but the answers.
    QCOMPARE(QDir(dir.path()).entryList(QDir::Files | QDir::Hidden).size(), shards + 2);
}

void TestTreeRecords::mergeNamesTheShardsNotDone_data()
{
    QTest::addColumn<QStringList>("files");
    QTest::addColumn<QByteArray>("named");
    QTest::newRow("a shard's file missing") << QStringList{"s0", "s2"} << QByteArray("1");
    QTest::newRow("a file cut before its last line")
        << QStringList{"s0", "cut1", "s2"} << QByteArray("1");
    QTest::newRow("two missing") << QStringList{"s1"} << QByteArray("0, 2");
}

void TestTreeRecords::mergeNamesTheShardsNotDone()
{
    QFETCH(QStringList, files);
    QFETCH(QByteArray, named);
    QTemporaryDir dir;
    makeTree(dir.filePath(QStringLiteral("tree")));
    QCOMPARE(run({"plan", "tree", "--shards", "3", "-o", "plan"}, dir.path()).code, 0);
    for (int k = 0; k < 3; ++k)
        run({"-r", "--format", "json", "--plan", "plan", "--shard", QString::number(k), "-o",
             QStringLiteral("s%1").arg(k)},
            dir.path());
    QFile s1(dir.filePath(QStringLiteral("s1")));
    QVERIFY(s1.open(QIODevice::ReadOnly));
    QByteArray cut = s1.readAll();
    cut.chop(1);
    save(dir.filePath(QStringLiteral("cut1")), cut.left(cut.lastIndexOf('\n') + 1));
    const Run r = run(QStringList{"merge"} + files, dir.path());
    QCOMPARE(r.code, 3);
    QCOMPARE(r.out, QByteArray());
    QVERIFY2(r.err.contains("have not finished: " + named), r.err.constData());
}

void TestTreeRecords::planKeepsAHugeFolderWholeAndBalancesTheRest()
{
    // One folder as large as all the others together, and many small ones: the huge folder is
    // one shard's whole work, and the rest share the other shards evenly. Weighed by an
    // earlier walk, where the huge folder's sub-tree is deep.
    QTemporaryDir dir;
    const QString root = dir.filePath(QStringLiteral("tree"));
    touchFrames(root + QStringLiteral("/huge"), 600);
    for (int i = 0; i < 30; ++i)
        touchFrames(root + QStringLiteral("/small/s%1").arg(i, 2, 10, QLatin1Char('0')), 20);
    const Run history = run({"-r", "--format", "json", "tree", "-o", "history"}, dir.path());
    QCOMPARE(history.code, 0);
    for (const QStringList &extra : {QStringList{}, QStringList{"--history", "history"}}) {
        const Run plan = run(QStringList{"plan", "tree", "--shards", "4"} + extra, dir.path());
        QCOMPARE(plan.code, 0);
        const QByteArrayList lines = plan.out.trimmed().split('\n');
        QCOMPARE(lines.size(), 4);
        QList<qint64> loads;
        int hugeShards = 0;
        for (const QByteArray &line : lines) {
            const qsizetype at = line.indexOf("\"estimated_entries\":");
            loads << line.mid(at + 20).chopped(1).toLongLong();
            hugeShards += line.contains("\"tree/huge\"") ? 1 : 0;
        }
        QCOMPARE(hugeShards, 1);
        std::sort(loads.begin(), loads.end());
        // 600 in one shard, the 600 of the small folders split about evenly over the rest.
        QVERIFY2(loads.front() * 3 >= loads[2] * 2, plan.out.constData());
        QVERIFY2(loads.back() <= 700, plan.out.constData());
    }
}

void TestTreeRecords::sinceGivesWhatAFullWalkGives()
{
    // Folders and frames made, removed and renamed between walks: the walk from the earlier
    // one always equals a full walk, and takes the unchanged folders from it.
    QTemporaryDir dir;
    const QString root = dir.filePath(QStringLiteral("tree"));
    makeTree(root);
    std::mt19937 random(31);
    const QString earlier = dir.filePath(QStringLiteral("earlier"));
    save(earlier, run({"-r", "--format", "json", "tree"}, dir.path()).out);
    qint64 reusedSome = 0;
    for (int round = 0; round < 12; ++round) {
        writtenLater(earlier);
        // Changes land a tick of the file system's clock after the reading.
        QThread::msleep(20);
        QStringList folders;
        QDirIterator it(root, QDir::Dirs | QDir::NoDotAndDotDot, QDirIterator::Subdirectories);
        while (it.hasNext())
            folders << it.next();
        folders.sort();
        for (int change = 0; change < 3; ++change) {
            const QString f = folders[int(random() % folders.size())];
            const QString frame =
                f + QStringLiteral("/f_%1.exr").arg(random() % 9 + 1, 4, 10, QLatin1Char('0'));
            switch (random() % 5) {
            case 0:
                write(frame, "x");
                break;
            case 1:
                QFile::remove(frame);
                break;
            case 2:
                QFile::rename(frame, frame + QStringLiteral(".old"));
                break;
            case 3:
                touchFrames(f + QStringLiteral("/new_%1").arg(round), 3);
                break;
            default:
                if (f != root && !f.endsWith(u'/' + QStringLiteral("seq")))
                    QVERIFY(QDir(f).removeRecursively());
            }
        }
        const Run full = run({"-r", "--format", "json", "tree"}, dir.path());
        const Run since =
            run({"-r", "--format", "json", "--verbose", "--since", "earlier", "tree"}, dir.path());
        QCOMPARE(since.out, full.out);
        QCOMPARE(since.code, full.code);
        const qsizetype from = since.err.indexOf(": ") + 2;
        reusedSome += since.err.mid(from, since.err.indexOf(" of ") - from).toLongLong();
        save(earlier, since.out);
    }
    QVERIFY2(reusedSome > 0, "no folder was ever taken from the earlier walk");
}

void TestTreeRecords::badTreeOptions_data()
{
    QTest::addColumn<QStringList>("args");
    QTest::addColumn<QByteArray>("message");
    QTest::newRow("since without -r")
        << QStringList{"--since", "x", "--format", "json"} << QByteArray("needs -r");
    QTest::newRow("since in a table")
        << QStringList{"-r", "--since", "x"} << QByteArray("give --format json");
    QTest::newRow("a shard without a plan")
        << QStringList{"-r", "--shard", "1", "--format", "json"} << QByteArray("--shard needs");
    QTest::newRow("a plan without a shard")
        << QStringList{"-r", "--plan", "p", "--format", "json"} << QByteArray("give --shard");
    QTest::newRow("plan without --shards") << QStringList{"plan", "."} << QByteArray("--shards");
    QTest::newRow("merge of nothing") << QStringList{"merge"} << QByteArray("give the shards");
    QTest::newRow("merge of a file that is no answer")
        << QStringList{"merge", "notes"} << QByteArray("no answer of morvent-scan");
}

void TestTreeRecords::badTreeOptions()
{
    QFETCH(QStringList, args);
    QFETCH(QByteArray, message);
    QTemporaryDir dir;
    write(dir.filePath(QStringLiteral("notes")), "hello\n");
    qunsetenv("SLURM_ARRAY_TASK_ID");
    qunsetenv("JOB_COMPLETION_INDEX");
    const Run r = run(args, dir.path());
    QCOMPARE(r.code, 2);
    QVERIFY2(r.err.contains(message), r.err.constData());
}

QTEST_GUILESS_MAIN(TestTreeRecords)
#include "tst_tree_records.moc"
