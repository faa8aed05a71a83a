// SPDX-License-Identifier: MIT
// A tree's walk split into shards and merged, and walked again from an earlier walk: each
// gives what one walk of the whole tree gives, byte for byte.
#include "cli/arguments.h"
#include "cli/json.h"
#include "cli/sha256.h"
#include "cli/tree_records.h"
#include "run_command.h"
#include "scan_fixture.h"

#include <QCryptographicHash>
#include <QDir>
#include <QDirIterator>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QThread>
#include <functional>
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

QByteArray readAll(const QString &path)
{
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

// Every line is one whole JSON object.
bool wholeJsonLines(const QByteArray &out)
{
    for (const QByteArray &line : out.split('\n')) {
        if (!line.isEmpty() && !QJsonDocument::fromJson(line).isObject())
            return false;
    }
    return true;
}

// Plans the tree into the given shards and walks each: the files shard-0 … in the folder.
void walkShards(const QString &folder, const QString &plan, int shards,
                const QString &prefix = QStringLiteral("shard-"))
{
    QCOMPARE(run({"plan", "tree", "--shards", QString::number(shards), "-o", plan}, folder).code,
             0);
    for (int k = 0; k < shards; ++k) {
        const Run r = run({"-r", "--format", "json", "--plan", plan, "--shard", QString::number(k),
                           "-o", prefix + QString::number(k)},
                          folder);
        QVERIFY2(r.code == 0 || r.code == 1, r.err.constData());
    }
}

// A folder whose name is no UTF-8 (raw_ and the byte 0xff), with frames 1, 2 and 4: made
// beside the others of a tree, and removed by hand, as QDir cannot remove it.
struct BytesFolder
{
    QByteArray path;
    explicit BytesFolder(const QString &root) : path(QFile::encodeName(root) + "/raw_\xff")
    {
        ::mkdir(path.constData(), 0755);
        for (const char *name : {"/f_0001.exr", "/f_0002.exr", "/f_0004.exr"})
            ::close(::open((path + name).constData(), O_WRONLY | O_CREAT, 0644));
    }
    ~BytesFolder()
    {
        for (const char *name : {"/f_0001.exr", "/f_0002.exr", "/f_0004.exr"})
            ::unlink((path + name).constData());
        ::rmdir(path.constData());
    }
};

// The line as jq -c writes it: a blank after each colon and comma outside the strings.
QByteArray spaced(const QByteArray &line)
{
    QByteArray out;
    bool inString = false;
    for (qsizetype i = 0; i < line.size(); ++i) {
        const char c = line[i];
        out += c;
        if (inString) {
            if (c == '\\' && i + 1 < line.size())
                out += line[++i];
            else if (c == '"')
                inString = false;
        } else if (c == '"') {
            inString = true;
        } else if (c == ':' || c == ',') {
            out += ' ';
        }
    }
    return out;
}

// The line with its first two fields, "schema" and "type", moved to its end, as a hand or
// another tool may leave it.
QByteArray reordered(const QByteArray &line)
{
    const qsizetype type = line.indexOf("\"type\":\"");
    const qsizetype typeEnd = line.indexOf('"', type + 8) + 1;
    if (type < 0 || typeEnd >= line.size() - 1 || line[typeEnd] != ',')
        return line;
    const QByteArray schema = line.mid(1, type - 2);
    return '{' + line.mid(typeEnd + 1).chopped(1) + ',' + line.mid(type, typeEnd - type) + ',' +
           schema + '}';
}

// Every character beyond ASCII as its escape, \u00e9 (a pair beyond the BMP), and the
// escapes of bytes in capitals, \uDCFF.
QByteArray escaped(const QByteArray &line)
{
    QByteArray ascii;
    for (const QChar c : QString::fromUtf8(line)) {
        if (c.unicode() < 0x80)
            ascii += char(c.unicode());
        else
            ascii += "\\u" + QByteArray::number(c.unicode(), 16).rightJustified(4, '0');
    }
    QByteArray out;
    for (qsizetype i = 0; i < ascii.size(); ++i) {
        out += ascii[i];
        if (ascii[i] != '\\' || i + 1 >= ascii.size())
            continue;
        out += ascii[++i];
        if (ascii[i] == 'u' && ascii.mid(i + 1, 2) == "dc") {
            out += "DC";
            i += 2;
        }
    }
    return out;
}

// Each line of the text changed.
QByteArray eachLine(const QByteArray &text, const std::function<QByteArray(QByteArray)> &change)
{
    QByteArray out;
    for (const QByteArray &line : text.split('\n')) {
        if (!line.isEmpty())
            out += change(line) + '\n';
    }
    return out;
}

// The ways a line may be changed on its way back: by jq -c, by a hand, by another writer.
QByteArray changed(const QByteArray &line, const QString &how)
{
    if (how == u"jq -c")
        return spaced(line);
    if (how == u"keys in another order")
        return reordered(line);
    if (how == u"characters as escapes")
        return escaped(line);
    return " \t" + spaced(escaped(reordered(line))) + " \r";
}

void changeFile(const QString &path, const QString &how)
{
    save(path, eachLine(readAll(path), [&](const QByteArray &l) { return changed(l, how); }));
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
    void mergeRefusesShardsOfTwoPlans();
    void mergeTakesTheLastTryThatFinished_data();
    void mergeTakesTheLastTryThatFinished();
    void mergeTakesTheLastTryOfAFileAndTheFirstFileOfAShard();
    void planKeepsAHugeFolderWholeAndBalancesTheRest();
    void sinceGivesWhatAFullWalkGives();
    void sinceNeverMixesTheAnswersOfOtherOptions_data();
    void sinceNeverMixesTheAnswersOfOtherOptions();
    void badTreeOptions_data();
    void badTreeOptions();
    void jsonLineGivesBackEveryName_data();
    void jsonLineGivesBackEveryName();
    void jsonLineGivesBackRandomNames();
    void readsLinesAsJqOrAHandLeavesThem_data();
    void readsLinesAsJqOrAHandLeavesThem();
    void refusesALineThatIsNoJson_data();
    void refusesALineThatIsNoJson();
    void sinceReadsAWalkKilledWhileWriting();
    void jsonWritesNamesAndTexts_data();
    void jsonWritesNamesAndTexts();
    void planNameIsTheSha256OfItsLines();
    void sha256OfEveryLengthAroundItsBlocks();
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

void TestTreeRecords::mergeRefusesShardsOfTwoPlans()
{
    // A task re-planned between tries: its shard is of another plan, which hands out other
    // folders, and a merge of the two would lack some without a word.
    QTemporaryDir dir;
    makeTree(dir.filePath(QStringLiteral("tree")));
    walkShards(dir.path(), QStringLiteral("first"), 3, QStringLiteral("a"));
    for (int s = 0; s < 4; ++s)
        touchFrames(dir.filePath(QStringLiteral("tree/more/take_%1").arg(s)), 3);
    walkShards(dir.path(), QStringLiteral("second"), 3, QStringLiteral("b"));
    QVERIFY(readAll(dir.filePath(QStringLiteral("first"))) !=
            readAll(dir.filePath(QStringLiteral("second"))));
    const Run mixed = run({"merge", "a0", "a1", "b2"}, dir.path());
    QCOMPARE(mixed.code, 3);
    QCOMPARE(mixed.out, QByteArray());
    QVERIFY2(mixed.err.contains("of different plans") && mixed.err.contains("shards 0, 1") &&
                 mixed.err.contains("shards 2"),
             mixed.err.constData());
    const Run first = run({"merge", "--plan", "first", "a0", "a1", "b2"}, dir.path());
    QCOMPARE(first.code, 3);
    QVERIFY2(first.err.contains("shards 2 are of another plan than \"first\""),
             first.err.constData());
    const Run second = run({"merge", "--plan", "second", "a0", "a1", "b2"}, dir.path());
    QCOMPARE(second.code, 3);
    QVERIFY2(second.err.contains("shards 0, 1 are of another plan"), second.err.constData());
    // Each plan's own shards merge into the walk of the tree as it then was.
    const Run whole = run({"-r", "--format", "json", "tree"}, dir.path());
    QCOMPARE(run({"merge", "--plan", "second", "b0", "b1", "b2"}, dir.path()).out, whole.out);

    // With the plan, every folder it hands out has its record: a shard's file that lost one
    // (edited by hand, a filter gone wrong) is refused, naming it.
    QString handedOut; // a root of shard 1 of the plan
    for (const QByteArray &line : readAll(dir.filePath(QStringLiteral("second"))).split('\n')) {
        const QJsonObject o = QJsonDocument::fromJson(line).object();
        if (o.value(QStringLiteral("shard")).toInt(-1) == 1)
            handedOut = o.value(QStringLiteral("roots")).toArray().first().toString();
    }
    QVERIFY(!handedOut.isEmpty());
    const QByteArray own = "\"folder\":\"" + handedOut.toUtf8() + "\"";
    QByteArray lost;
    for (const QByteArray &line : readAll(dir.filePath(QStringLiteral("b1"))).split('\n')) {
        if (!line.isEmpty() && !line.contains(own))
            lost += line + '\n';
    }
    QVERIFY(lost.size() < readAll(dir.filePath(QStringLiteral("b1"))).size());
    save(dir.filePath(QStringLiteral("b1")), lost);
    const Run gap = run({"merge", "--plan", "second", "b0", "b1", "b2"}, dir.path());
    QCOMPARE(gap.code, 3);
    QVERIFY2(gap.err.contains("have no record: " + handedOut.toUtf8()), gap.err.constData());
}

void TestTreeRecords::mergeTakesTheLastTryThatFinished_data()
{
    // How a shard's file was written by tries appended one after another: "cut@F" a try killed
    // at that fraction of its answer, in the middle of a line; "line@F" killed at the end of the
    // line there; "full" a try that finished.
    QTest::addColumn<QStringList>("tries");
    QTest::newRow("killed in a line, then retried") << QStringList{"cut@0.5", "full"};
    QTest::newRow("killed between lines, then retried") << QStringList{"line@0.5", "full"};
    QTest::newRow("killed in its first line") << QStringList{"cut@0.01", "full"};
    QTest::newRow("killed twice") << QStringList{"cut@0.3", "line@0.8", "full"};
    QTest::newRow("finished, then a try killed") << QStringList{"full", "cut@0.6"};
    QTest::newRow("finished twice") << QStringList{"full", "full"};
}

void TestTreeRecords::mergeTakesTheLastTryThatFinished()
{
    // A retried task appended to the file of the try that was killed (sbatch
    // --open-mode=append, >>): the try that finished gives each folder whole, a cut line never
    // passes on, and what is written is JSON lines.
    QFETCH(QStringList, tries);
    QTemporaryDir dir;
    makeTree(dir.filePath(QStringLiteral("tree")));
    walkShards(dir.path(), QStringLiteral("plan"), 3);
    const QByteArray full = readAll(dir.filePath(QStringLiteral("shard-1")));
    QVERIFY(full.count('\n') > 3);
    QByteArray appended;
    for (const QString &t : tries) {
        if (t == u"full") {
            appended += full;
            continue;
        }
        const qsizetype at = qsizetype(double(full.size()) * t.section(u'@', 1).toDouble());
        if (t.startsWith(u"cut"))
            appended += full.left(qMax<qsizetype>(at, 3)); // in the middle of a line
        else
            appended += full.left(full.indexOf('\n', at) + 1);
    }
    save(dir.filePath(QStringLiteral("shard-1")), appended);
    const Run whole = run({"-r", "--format", "json", "tree"}, dir.path());
    for (const QStringList &plan : {QStringList{}, QStringList{"--plan", "plan"}}) {
        const Run merged = run(
            QStringList{"merge"} + plan + QStringList{"shard-0", "shard-1", "shard-2"}, dir.path());
        QVERIFY2(merged.err.isEmpty(), merged.err.constData());
        QCOMPARE(merged.code, whole.code);
        QCOMPARE(merged.out, whole.out);
        QVERIFY(wholeJsonLines(merged.out));
    }
}

void TestTreeRecords::mergeTakesTheLastTryOfAFileAndTheFirstFileOfAShard()
{
    // Two tries of each shard that finished with other answers, the tree changed between them:
    // of one file the merge takes the try written last, of two files the first file given.
    QTemporaryDir dir;
    const QString root = dir.filePath(QStringLiteral("tree"));
    makeTree(root);
    walkShards(dir.path(), QStringLiteral("plan"), 3, QStringLiteral("a"));
    QDirIterator it(root, QDir::Dirs | QDir::NoDotAndDotDot, QDirIterator::Subdirectories);
    while (it.hasNext())
        write(it.next() + QStringLiteral("/f_0009.exr"), "x");
    write(root + QStringLiteral("/f_0009.exr"), "x");
    for (int k = 0; k < 3; ++k) {
        const Run r = run({"-r", "--format", "json", "--plan", "plan", "--shard",
                           QString::number(k), "-o", QStringLiteral("b%1").arg(k)},
                          dir.path());
        QCOMPARE(r.code, 1);
    }
    const QByteArray a1 = readAll(dir.filePath(QStringLiteral("a1")));
    const QByteArray b1 = readAll(dir.filePath(QStringLiteral("b1")));
    save(dir.filePath(QStringLiteral("ab1")), a1 + b1);
    save(dir.filePath(QStringLiteral("ba1")), b1 + a1);
    auto merged = [&](const QString &middle) {
        return run({"merge", "b0", middle, "b2"}, dir.path()).out;
    };
    auto mergedOf = [&](const QStringList &files) {
        return run(QStringList{"merge"} + files, dir.path()).out;
    };
    const QByteArray after = run({"-r", "--format", "json", "tree"}, dir.path()).out;
    QCOMPARE(merged(QStringLiteral("b1")), after);
    QVERIFY(merged(QStringLiteral("a1")) != after);
    QCOMPARE(merged(QStringLiteral("ab1")), after);
    QCOMPARE(merged(QStringLiteral("ba1")), merged(QStringLiteral("a1")));
    QCOMPARE(mergedOf({"b0", "b1", "a1", "b2"}), after);
    QCOMPARE(mergedOf({"b0", "a1", "b1", "b2"}), merged(QStringLiteral("a1")));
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

void TestTreeRecords::sinceNeverMixesTheAnswersOfOtherOptions_data()
{
    QTest::addColumn<QStringList>("before");
    QTest::addColumn<QStringList>("now");
    QTest::addColumn<QByteArray>("message");
    QTest::newRow("--min-size then none") << QStringList{"--min-size", "10"} << QStringList{}
                                          << QByteArray("(--min-size 10) than this one's (none)");
    QTest::newRow("none then --singles") << QStringList{} << QStringList{"--singles"}
                                         << QByteArray("(none) than this one's (--singles)");
    QTest::newRow("another range") << QStringList{"--end", "9"} << QStringList{"--end", "99"}
                                   << QByteArray("(--end 9) than this one's (--end 99)");
    QTest::newRow("--check then none") << QStringList{"--check"} << QStringList{}
                                       << QByteArray("(--check) than this one's (none)");
    QTest::newRow("the same options") << QStringList{"--singles", "--end", "9"}
                                      << QStringList{"--singles", "--end", "9"} << QByteArray();
}

void TestTreeRecords::sinceNeverMixesTheAnswersOfOtherOptions()
{
    // The folders --since takes from the earlier walk were answered under its options: under
    // others they would answer otherwise, so the walk refuses rather than mix the two.
    QFETCH(QStringList, before);
    QFETCH(QStringList, now);
    QFETCH(QByteArray, message);
    QTemporaryDir dir;
    makeTree(dir.filePath(QStringLiteral("tree")));
    const QString earlier = dir.filePath(QStringLiteral("earlier"));
    const Run first = run(QStringList{"-r", "--format", "json", "tree"} + before, dir.path());
    QVERIFY2(first.code == 0 || first.code == 1, first.err.constData());
    save(earlier, first.out);
    writtenLater(earlier);
    const Run r =
        run(QStringList{"-r", "--format", "json", "--since", earlier, "tree"} + now, dir.path());
    if (message.isEmpty()) {
        QCOMPARE(r.code, first.code);
        QCOMPARE(r.out, first.out);
        return;
    }
    QCOMPARE(r.code, 2);
    QCOMPARE(r.out, QByteArray());
    QVERIFY2(r.err.contains("is the walk of other options " + message), r.err.constData());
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

void TestTreeRecords::jsonLineGivesBackEveryName_data()
{
    QTest::addColumn<QByteArray>("name");
    QTest::newRow("plain") << QByteArray("shot_010");
    QTest::newRow("accented") << QByteArray("caf\xc3\xa9");
    QTest::newRow("Japanese, with a blank") << QByteArray("画像 フォルダ");
    QTest::newRow("beyond the BMP") << QByteArray("\xf0\x9f\x8e\xac take");
    QTest::newRow("quote, backslash, tab, newline") << QByteArray("q\"b\\s\t\n");
    QTest::newRow("bytes that are no UTF-8") << QByteArray("raw_\xff\xfe");
    QTest::newRow("a lone continuation byte, then é") << QByteArray("\x80\xc3\xa9");
    QTest::newRow("a backslash, then udcff") << QByteArray("a\\udcff");
    // U+10FCFF and U+10FCFE: the characters that the escape of the byte 0xff would pair into.
    QTest::newRow("a byte beside the character its escape pairs into")
        << QByteArray("\xff\xf4\x8f\xb3\xbf");
    QTest::newRow("a byte beside a character of the block its escape pairs into")
        << QByteArray("\xf4\x8f\xb2\x80-\xfe");
}

void TestTreeRecords::jsonLineGivesBackEveryName()
{
    // A name written as the writer writes it, then read back: the same bytes, in every form a
    // line may come back in.
    QFETCH(QByteArray, name);
    const QByteArray string = QByteArray::fromStdString(cli::jsonName(name.toStdString()));
    const QByteArray line = "{\"schema\":1,\"type\":\"folder\",\"folder\":" + string +
                            ",\"subfolders\":[" + string + ',' + string + "]}";
    for (const QString how : {"as written", "jq -c", "keys in another order",
                              "characters as escapes", "all of them, blanks around"}) {
        const QByteArray form = how == u"as written" ? line : changed(line, how);
        cli::JsonLine json;
        QVERIFY2(json.parse(form.toStdString()),
                 qPrintable(how + QStringLiteral(": ") + QString::fromStdString(json.error())));
        std::string bytes;
        QVERIFY(json.bytes("folder", bytes));
        QCOMPARE(QByteArray::fromStdString(bytes), name);
        std::string text;
        QVERIFY(json.text("folder", text));
        QCOMPARE(text, cli::nameText(name.toStdString()));
        std::vector<std::string> subfolders;
        QVERIFY(json.byteStrings("subfolders", subfolders));
        QCOMPARE(subfolders, (std::vector<std::string>{name.toStdString(), name.toStdString()}));
    }
    // A lone high surrogate stands for nothing: no JSON.
    cli::JsonLine json;
    QVERIFY(!json.parse("{\"folder\":\"\\ud800x\"}"));
}

void TestTreeRecords::jsonLineGivesBackRandomNames()
{
    // Names of random pieces: characters of one, two, three and four bytes, bytes that are no
    // UTF-8, the characters that the escape of a byte pairs into, quotes, backslashes and
    // control characters. Each comes back as the same bytes from each form of its line.
    const QByteArray pieces[] = {"a",
                                 "Z",
                                 " ",
                                 "\"",
                                 "\\",
                                 "\\u",
                                 "udc",
                                 "\t",
                                 "\x01",
                                 "\x7f",
                                 "\xc3\xa9",
                                 "\xe7\x94\xbb",
                                 "\xf0\x9f\x8e\xac",
                                 "\x80",
                                 "\xbf",
                                 "\xc3",
                                 "\xe7\x94",
                                 "\xf4\x8f\xb2\x80",
                                 "\xf4\x8f\xb3\xbf",
                                 "\xf4\x8f\xb3",
                                 "\xfe",
                                 "\xff",
                                 "\xed\xb3\xbf",
                                 QByteArray("\0", 1)};
    std::mt19937 random(7);
    for (int round = 0; round < 3000; ++round) {
        QByteArray name;
        for (int k = int(random() % 8); k >= 0; --k)
            name += pieces[random() % std::size(pieces)];
        const QByteArray line =
            "{\"folder\":" + QByteArray::fromStdString(cli::jsonName(name.toStdString())) + '}';
        for (const QString how : {"jq -c", "characters as escapes"}) {
            cli::JsonLine json;
            std::string bytes;
            QVERIFY2(json.parse(changed(line, how).toStdString()) && json.bytes("folder", bytes),
                     (line.toPercentEncoding() + ' ' + QByteArray::fromStdString(json.error()))
                         .constData());
            QVERIFY2(QByteArray::fromStdString(bytes) == name,
                     line.toPercentEncoding().constData());
        }
    }
}

void TestTreeRecords::readsLinesAsJqOrAHandLeavesThem_data()
{
    QTest::addColumn<QString>("how");
    for (const char *how :
         {"jq -c", "keys in another order", "characters as escapes", "all of them, blanks around"})
        QTest::newRow(how) << QString::fromLatin1(how);
}

void TestTreeRecords::readsLinesAsJqOrAHandLeavesThem()
{
    // The shards' answers, the plan and the earlier walk read back as jq -c writes them, or a
    // hand edits them: the lines passed on are theirs, and the answer is what it was.
    QFETCH(QString, how);
    QTemporaryDir dir;
    const QString root = dir.filePath(QStringLiteral("tree"));
    makeTree(root);
    touchFrames(root + QStringLiteral("/caf\u00e9"), 5, 2);
    touchFrames(root + QStringLiteral("/q\"b\\s"), 3);
    const BytesFolder bytes(root);
    const Run whole = run({"-r", "--format", "json", "tree"}, dir.path());
    QCOMPARE(whole.code, 1);
    QVERIFY(whole.out.contains("\"folder\":\"tree/raw_\\udcff\""));
    const QByteArray wholeChanged =
        eachLine(whole.out, [&](const QByteArray &l) { return changed(l, how); });
    walkShards(dir.path(), QStringLiteral("plan"), 3);
    // As the writer wrote them, the shards merge into the one walk: names of bytes included.
    QCOMPARE(run({"merge", "shard-0", "shard-1", "shard-2"}, dir.path()).out, whole.out);

    // The plan changed names the same plan, and hands out the same folders.
    QVERIFY(QFile::copy(dir.filePath(QStringLiteral("plan")), dir.filePath(QStringLiteral("p2"))));
    changeFile(dir.filePath(QStringLiteral("p2")), how);
    for (int k = 0; k < 3; ++k) {
        const cli::PlanShard a = cli::readPlanShard(
            QFile::encodeName(dir.filePath(QStringLiteral("plan"))).toStdString(), k);
        const cli::PlanShard b = cli::readPlanShard(
            QFile::encodeName(dir.filePath(QStringLiteral("p2"))).toStdString(), k);
        QCOMPARE(b.plan, a.plan);
        QCOMPARE(b.roots, a.roots);
        QCOMPARE(b.folders, a.folders);
        QCOMPARE(b.of, a.of);
        QCOMPARE(b.estimatedEntries, a.estimatedEntries);
    }
    const Run withPlan =
        run({"merge", "--plan", "p2", "shard-0", "shard-1", "shard-2"}, dir.path());
    QVERIFY2(withPlan.err.isEmpty(), withPlan.err.constData());
    QCOMPARE(withPlan.out, whole.out);

    // The shards' answers changed: their lines are passed on as they are, in the one walk's
    // order, and a gap still counts.
    for (int k = 0; k < 3; ++k)
        changeFile(dir.filePath(QStringLiteral("shard-%1").arg(k)), how);
    const Run merged = run({"merge", "--plan", "p2", "shard-0", "shard-1", "shard-2"}, dir.path());
    QVERIFY2(merged.err.isEmpty(), merged.err.constData());
    QCOMPARE(merged.code, whole.code);
    QCOMPARE(merged.out, wholeChanged);

    // The earlier walk changed: every folder is taken from it, its series' lines as they are.
    const QString earlier = dir.filePath(QStringLiteral("earlier"));
    save(earlier, wholeChanged);
    writtenLater(earlier);
    const Run since =
        run({"-r", "--format", "json", "--verbose", "--since", "earlier", "tree"}, dir.path());
    QVERIFY2(since.err.contains("taken from the earlier walk"), since.err.constData());
    const QByteArray folders = QByteArray::number(whole.out.count("\"type\":\"folder\""));
    QVERIFY2(since.err.contains(": " + folders + " of " + folders + " folders"),
             since.err.constData());
    QCOMPARE(since.code, whole.code);
    QCOMPARE(since.out, eachLine(whole.out, [&](const QByteArray &l) {
                 // A folder's record is written anew.
                 return l.contains("\"type\":\"folder\"") ? l : changed(l, how);
             }));

    // The earlier walk weighs the plan's shards as it did.
    save(dir.filePath(QStringLiteral("history")), whole.out);
    const Run plan = run({"plan", "tree", "--shards", "3", "--history", "history"}, dir.path());
    QCOMPARE(plan.code, 0);
    changeFile(dir.filePath(QStringLiteral("history")), how);
    QCOMPARE(run({"plan", "tree", "--shards", "3", "--history", "history"}, dir.path()).out,
             plan.out);
}

void TestTreeRecords::refusesALineThatIsNoJson_data()
{
    // A line in the middle of a file made no JSON, or JSON that is no answer: the file read
    // and the line named, rather than the line passed over.
    QTest::addColumn<QString>("reader");
    QTest::addColumn<QString>("how");
    QTest::addColumn<bool>("json");
    const struct
    {
        const char *how;
        bool json;
    } breaks[] = {{"a brace lost", false}, {"a comma too many", false},   {"words", false},
                  {"a bad escape", false}, {"a byte of no UTF-8", false}, {"an array", true}};
    for (const char *reader : {"merge", "merge --plan", "--plan", "--since", "--history"}) {
        for (const auto &b : breaks)
            QTest::addRow("%s, %s", reader, b.how)
                << QString::fromLatin1(reader) << QString::fromLatin1(b.how) << b.json;
    }
}

void TestTreeRecords::refusesALineThatIsNoJson()
{
    QFETCH(QString, reader);
    QFETCH(QString, how);
    QFETCH(bool, json);
    QTemporaryDir dir;
    makeTree(dir.filePath(QStringLiteral("tree")));
    walkShards(dir.path(), QStringLiteral("plan"), 3);
    save(dir.filePath(QStringLiteral("walk")),
         run({"-r", "--format", "json", "tree"}, dir.path()).out);
    writtenLater(dir.filePath(QStringLiteral("walk")));
    const QString file = reader.startsWith(u"merge --") || reader == u"--plan" ? "plan"
                         : reader == u"merge"                                  ? "shard-1"
                                                                               : "walk";
    QByteArrayList lines = readAll(dir.filePath(file)).split('\n');
    QVERIFY(lines.size() > 3);
    QByteArray &line = lines[1];
    if (how == u"a brace lost")
        line.chop(1);
    else if (how == u"a comma too many")
        line.insert(line.size() - 1, ',');
    else if (how == u"words")
        line = "hello";
    else if (how == u"a bad escape")
        line.replace("\"type\":\"", "\"type\":\"\\q");
    else if (how == u"a byte of no UTF-8")
        line.replace("\"type\":\"", "\"type\":\"\xff");
    else
        line = "[1,2]";
    save(dir.filePath(file), lines.join('\n'));
    QStringList args;
    if (reader == u"merge")
        args = {"merge", "shard-0", "shard-1", "shard-2"};
    else if (reader == u"merge --plan")
        args = {"merge", "--plan", "plan", "shard-0", "shard-1", "shard-2"};
    else if (reader == u"--plan")
        args = {"-r", "--format", "json", "--plan", "plan", "--shard", "2"};
    else if (reader == u"--since")
        args = {"-r", "--format", "json", "--since", "walk", "tree"};
    else
        args = {"plan", "tree", "--shards", "2", "--history", "walk"};
    const Run r = run(args, dir.path());
    QCOMPARE(r.code, 2);
    QCOMPARE(r.out, QByteArray());
    const QByteArray named = reader.section(u' ', -1).toUtf8() + ": \"" + file.toUtf8() +
                             "\", line 2 is no answer of morvent-scan";
    QVERIFY2(r.err.contains(named), r.err.constData());
    QCOMPARE(r.err.contains("(not JSON: "), !json);
}

void TestTreeRecords::sinceReadsAWalkKilledWhileWriting()
{
    // A walk killed while writing leaves its last line cut short, with no line end after it:
    // what that line held is read again, and the answer is a full walk's.
    QTemporaryDir dir;
    makeTree(dir.filePath(QStringLiteral("tree")));
    const Run full = run({"-r", "--format", "json", "tree"}, dir.path());
    const QString earlier = dir.filePath(QStringLiteral("earlier"));
    const qsizetype last = full.out.lastIndexOf('\n', full.out.size() - 2) + 1;
    save(earlier, full.out.left(last + (full.out.size() - last) / 2));
    writtenLater(earlier);
    const Run since = run({"-r", "--format", "json", "--since", "earlier", "tree"}, dir.path());
    QVERIFY2(since.err.isEmpty(), since.err.constData());
    QCOMPARE(since.code, full.code);
    QCOMPARE(since.out, full.out);
}

void TestTreeRecords::planNameIsTheSha256OfItsLines()
{
    // The name a plan's shards carry into their answers is stored: the first 16 hexadecimal
    // digits of the SHA-256 of its lines as they are written, whatever blanks the file has.
    QTemporaryDir dir;
    const QByteArray lines =
        "{\"schema\":1,\"type\":\"shard\",\"shard\":0,\"of\":2,\"roots\":[\"a\",\"b/c\"],"
        "\"folders\":[\".\"],\"estimated_entries\":12}\n"
        "{\"schema\":1,\"type\":\"shard\",\"shard\":1,\"of\":2,\"roots\":[\"raw_\\udcff\"],"
        "\"folders\":[],\"estimated_entries\":7}\n";
    const QString plan = dir.filePath(QStringLiteral("plan"));
    write(plan, spaced(lines));
    const std::vector<cli::PlanShard> shards = cli::readPlan(QFile::encodeName(plan).toStdString());
    QCOMPARE(shards.size(), size_t(2));
    const QByteArray name =
        QCryptographicHash::hash(lines, QCryptographicHash::Sha256).toHex().left(16);
    for (const cli::PlanShard &s : shards)
        QCOMPARE(QByteArray::fromStdString(s.plan), name);
    QCOMPARE(shards[1].roots, std::vector<std::string>{"raw_\xff"});
}

void TestTreeRecords::sha256OfEveryLengthAroundItsBlocks()
{
    // The lengths where the padding takes one block or two, and data given in pieces that
    // straddle the blocks.
    std::mt19937 random(11);
    for (int length = 0; length <= 200; ++length) {
        std::string data(size_t(length), '\0');
        for (char &c : data)
            c = char(random());
        const QByteArray expected =
            QCryptographicHash::hash(QByteArray::fromStdString(data), QCryptographicHash::Sha256)
                .toHex();
        cli::Sha256 whole;
        whole.add(data);
        QCOMPARE(QByteArray::fromStdString(whole.hexResult()), expected);
        cli::Sha256 pieces;
        for (size_t at = 0; at < data.size();) {
            const size_t n = std::min(data.size() - at, size_t(random() % 70));
            pieces.add(std::string_view(data).substr(at, n));
            at += n;
        }
        QCOMPARE(QByteArray::fromStdString(pieces.hexResult()), expected);
    }
    cli::Sha256 abc;
    abc.add("abc");
    QCOMPARE(abc.hexResult(),
             std::string("ba7816bf8f01cfea414140de5dae2223b00361a396177a9cb410ff61f20015ad"));
}

void TestTreeRecords::jsonWritesNamesAndTexts_data()
{
    QTest::addColumn<QByteArray>("name");
    QTest::addColumn<QByteArray>("json");
    QTest::newRow("plain") << QByteArray("f_0001.exr") << QByteArray("\"f_0001.exr\"");
    QTest::newRow("quote, backslash, control characters")
        << QByteArray("a\"b\\c\td\x01\x7f") << QByteArray("\"a\\\"b\\\\c\\u0009d\\u0001\x7f\"");
    QTest::newRow("characters of two, three and four bytes")
        << QByteArray("\xc3\xa9\xe7\x94\xbb\xf0\x9f\x8e\xac")
        << QByteArray("\"\xc3\xa9\xe7\x94\xbb\xf0\x9f\x8e\xac\"");
    QTest::newRow("a byte that is no character")
        << QByteArray("raw_\xff") << QByteArray("\"raw_\\udcff\"");
    QTest::newRow("a character cut short")
        << QByteArray("\xe7\x94") << QByteArray("\"\\udce7\\udc94\"");
    // A surrogate's three bytes are no UTF-8: three bytes, not the escape it would be of text.
    QTest::newRow("the bytes of a surrogate")
        << QByteArray("\xed\xb3\xbf") << QByteArray("\"\\udced\\udcb3\\udcbf\"");
    QTest::newRow("an overlong form") << QByteArray("\xc0\xaf") << QByteArray("\"\\udcc0\\udcaf\"");
    QTest::newRow("past U+10FFFF")
        << QByteArray("\xf4\x90\x80\x80") << QByteArray("\"\\udcf4\\udc90\\udc80\\udc80\"");
    QTest::newRow("NUL") << QByteArray("a\0b", 3) << QByteArray("\"a\\u0000b\"");
}

void TestTreeRecords::jsonWritesNamesAndTexts()
{
    // A name is written as its bytes, each byte that is no character as the escape of its lone
    // surrogate; its text (nameText) holds such a byte as that surrogate, and is written the same.
    QFETCH(QByteArray, name);
    QFETCH(QByteArray, json);
    QCOMPARE(QByteArray::fromStdString(cli::jsonName(name.toStdString())), json);
    QCOMPARE(QByteArray::fromStdString(cli::jsonString(cli::nameText(name.toStdString()))), json);
}

QTEST_GUILESS_MAIN(TestTreeRecords)
#include "tst_tree_records.moc"
