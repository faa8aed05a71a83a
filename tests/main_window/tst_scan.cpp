// SPDX-License-Identifier: MIT
#include "core/name_rule.h"
#include "engine/failure.h"
#include "main_window/status_line.h"
#include "support/error_record.h"
#include "support/test_main.h"
#include "support/window_fixture.h"

#include <QAccessible>
#include <QApplication>
#include <QDir>
#include <QLabel>
#include <QSignalSpy>
#include <sys/stat.h>

using mdlMorvent::gstrPendingErr;
using namespace Qt::StringLiterals;

namespace {

// Creates an empty file, or empties an existing one; the QFile destructor closes it. QVERIFY
// returns only from this helper, so if the open fails the test is marked failed but its caller
// still runs on to the next statement.
void touch(const QString &path)
{
    QFile f(path);
    QVERIFY(f.open(QIODevice::WriteOnly));
}

// Flattens the recorded message boxes into "style:text" strings, so that one list comparison
// checks how many boxes appeared, in which order, with which style and with which wording.
QStringList boxTexts()
{
    QStringList texts;
    for (const FakeRuntime::Box &b : std::as_const(fakeRuntime().boxes))
        texts << QString::number(b.style) + u':' + b.text;
    return texts;
}

// Expected warnings in the form boxTexts() gives them, the box style in front of the colon. The
// texts state the accepted ranges: start and end from 0 to 99999999, figure from 1 to 8, and a
// start not above the end.
const QString kStartWarning = QStringLiteral("48:連番の開始は0～99999999です。");
const QString kEndWarning = QStringLiteral("48:連番の終了は0～99999999です。");
const QString kFigureWarning = QStringLiteral("48:連番の桁数は1～8です。");
const QString kOrderWarning = QStringLiteral("48:連番の開始は終了以下です。");

} // namespace

// Runs scans through a real window on temporary folders and checks what they leave behind: listed
// names, status text, count, message boxes, pending error record, focus and mouse pointer. Tests
// that must act in the middle of a scan do so from fakeRuntime().onPump, which the scan reaches
// while its status line shows the number about to be looked up. Qt Test pairs each _data slot with
// the slot of the same name, so the two must be renamed together. The model and status line tests
// need no window.
class TestScan : public QObject
{
    Q_OBJECT

  private slots:
    void defaultsListExactlyTheMissingNames();
    void onlyRegularVisibleFilesArePresent();
    void wildcardPrefixMatchesAnyRun();
    void edgeCases_data();
    void edgeCases();
    void startEmptiedShowsTheSampleRecord();
    void queryFailureEndsTheScanWithARecord();
    void folderThatVanishesEndsTheScanWithAWarning();
    void folderWithoutSeparatorIsJoinedWithOne();
    void escapeStopsTheScan_data();
    void escapeStopsTheScan();
    void fullListEndsTheScanWithOutOfMemory();
    void nestedExecuteEndsTheScanItInterrupted();
    void editsApplyFromTheNextNumber();
    void pumpsOncePerNumberAndTwicePerMissingName();
    void textsAreExposedToScreenReaders();
    void resultModelKeepsEveryName();
    void resultListScrollsAndSelects();
    void statusLineWritesTheNameWhenRead_data();
    void statusLineWritesTheNameWhenRead();
};

// Leaves the pattern fields untouched, so the fixture's defaults must amount to Test_, 0 to 9999,
// four digits and .txt. Changing those defaults means changing the files made here.
void TestScan::defaultsListExactlyTheMissingNames()
{
    WindowFixture f;
    QDir folder(f.programFolder.path());
    // Covers both ends of the range, neighbouring gaps (0 and 1, 9998 and 9999) and single gaps in
    // between.
    const QList<int> missing = {0, 1, 17, 998, 5000, 9998, 9999};
    for (int i = 0; i <= 9999; ++i) {
        // Pads to four digits with zeros: 17 becomes Test_0017.txt, the same form the scan has to
        // build.
        if (!missing.contains(i))
            touch(folder.filePath(QStringLiteral("Test_%1.txt").arg(i, 4, 10, QLatin1Char('0'))));
    }
    // A real click, so the button's connection to the scan is tested as well; most of the other
    // tests call the handler directly.
    QTest::mouseClick(f.window->cmdBtn(0), Qt::LeftButton);
    QStringList expected;
    for (int i : missing)
        expected << QStringLiteral("Test_%1.txt").arg(i, 4, 10, QLatin1Char('0'));
    QCOMPARE(f.results(), expected);
    QCOMPARE(f.window->lblStatus()->text(), QStringLiteral("Test_9999.txt"));
    QVERIFY(fakeRuntime().boxes.isEmpty());
    QVERIFY(gstrPendingErr.isEmpty());
    QCOMPARE(fakeRuntime().appPointers, (QList<int>{11, 0, 11, 0}));
    // rowCount() covers only names already published to the views, so this fails if the scan ends
    // with names appended but not announced.
    QCOMPARE(f.window->lstResult()->model()->rowCount(), expected.size());
}

// Puts one kind of directory entry behind each number. A directory, a hidden file, a FIFO and a
// dangling link all leave their number missing; a plain file and a link to a plain file count as
// present.
void TestScan::onlyRegularVisibleFilesArePresent()
{
    WindowFixture f;
    QDir folder(f.programFolder.path());
    QVERIFY(folder.mkdir(QStringLiteral("S_1.txt")));
    touch(folder.filePath(QStringLiteral(".S_2.txt")));
    QCOMPARE(
        ::mkfifo(QFile::encodeName(folder.filePath(QStringLiteral("S_3.txt"))).constData(), 0600),
        0);
    // The target "gone" is never created, so S_4.txt exists as a link but leads to no file.
    QVERIFY(QFile::link(folder.filePath(QStringLiteral("gone")),
                        folder.filePath(QStringLiteral("S_4.txt"))));
    touch(folder.filePath(QStringLiteral("target")));
    // The link is followed: its target is a regular file, so number 5 is not listed.
    QVERIFY(QFile::link(folder.filePath(QStringLiteral("target")),
                        folder.filePath(QStringLiteral("S_5.txt"))));
    touch(folder.filePath(QStringLiteral("S_6.txt")));
    f.setPattern(QStringLiteral("S_"), QStringLiteral("1"), QStringLiteral("6"),
                 QStringLiteral("1"), QStringLiteral(".txt"));
    f.window->cmdBtn_Click(0);
    QCOMPARE(f.results(), QStringList({"S_1.txt", "S_2.txt", "S_3.txt", "S_4.txt"}));
    // A hidden name in the pattern itself is missing too.
    f.setPattern(QStringLiteral(".S_"), QStringLiteral("2"), QStringLiteral("2"),
                 QStringLiteral("1"), QStringLiteral(".txt"));
    f.window->cmdBtn_Click(0);
    QCOMPARE(f.results(), QStringList({".S_2.txt"}));
}

// Wildcards in the prefix and suffix take part in the lookup. For number 7 the pattern is
// Test*0007.t?t, and Test_X0007.txt satisfies it with "_X" for the star and "x" for the question
// mark. The missing names are listed with the wildcards as typed.
void TestScan::wildcardPrefixMatchesAnyRun()
{
    WindowFixture f;
    touch(QDir(f.programFolder.path()).filePath(QStringLiteral("Test_X0007.txt")));
    f.setPattern(QStringLiteral("Test*"), QStringLiteral("5"), QStringLiteral("8"),
                 QStringLiteral("4"), QStringLiteral(".t?t"));
    f.window->cmdBtn_Click(0);
    QCOMPARE(f.results(), QStringList({"Test*0005.t?t", "Test*0006.t?t", "Test*0008.t?t"}));
}

// Each row gives the three numeric fields and the state expected after one scan with prefix T_ and
// suffix .x. Out-of-range values are warned about and still scanned, and the focus ends on the
// last field warned about.
void TestScan::edgeCases_data()
{
    QTest::addColumn<QString>("start");
    QTest::addColumn<QString>("end");
    QTest::addColumn<QString>("figure");
    QTest::addColumn<QStringList>("boxes");
    QTest::addColumn<QStringList>("listed"); // first names, at most three
    QTest::addColumn<int>("count");          // -1: the list keeps what it held
    QTest::addColumn<QString>("status");
    QTest::addColumn<QString>("pending");
    QTest::addColumn<int>("focus"); // field with the focus, -1 for the Execute button

    // The status text that edgeCases() sets before the scan. Rows expecting it say that no name
    // ever reached the status line.
    const QString untouched = QStringLiteral("before");
    // Warned as a value out of range is, then scanned as ever: nothing to test.
    QTest::newRow("start after end")
        << "5"
        << "4"
        << "4" << QStringList{kOrderWarning} << QStringList() << 0 << untouched << QString() << 1;
    // A start or end out of range has had its own warning: no second one for their order.
    QTest::newRow("start after end, both out of range")
        << "100000001"
        << "100000000"
        << "4" << QStringList{kStartWarning, kEndWarning} << QStringList() << 0 << untouched
        << QString() << 2;
    QTest::newRow("start equals end")
        << "3"
        << "3"
        << "4" << QStringList() << QStringList{"T_0003.x"} << 1 << "T_0003.x" << QString() << -1;
    // Figure 0 gives no padding at all: 7 stays T_7.x. The warning does not replace the value with
    // a valid one, as the next row shows with nine digits.
    QTest::newRow("figure 0") << "7"
                              << "8"
                              << "0" << QStringList{kFigureWarning} << QStringList{"T_7.x", "T_8.x"}
                              << 2 << "T_8.x" << QString() << 3;
    QTest::newRow("figure 9") << "7"
                              << "7"
                              << "9" << QStringList{kFigureWarning} << QStringList{"T_000000007.x"}
                              << 1 << "T_000000007.x" << QString() << 3;
    QTest::newRow("start 100000000")
        << "100000000"
        << "100000001"
        << "4" << QStringList{kStartWarning, kEndWarning}
        << QStringList{"T_100000000.x", "T_100000001.x"} << 2 << "T_100000001.x" << QString()
        << 2; // the focus left START, whose sample is T_100000000.x
    QTest::newRow("start -1 with figure 0")
        << "-1"
        << "0"
        << "0" << QStringList{kStartWarning, kFigureWarning} << QStringList{"T_-1.x", "T_0.x"} << 2
        << "T_0.x" << QString() << 3;
    // The value does not fit in 32 bits, so the failure comes from the click handler before the
    // list is cleared. Count -1 therefore expects the old entry, and the focus stays on the
    // button.
    QTest::newRow("end 9999999999")
        << "0"
        << "9999999999"
        << "4" << QStringList{QStringLiteral("16:") + record(6, u"frmMain,cmdBtn_Click")}
        << QStringList() << -1 << untouched << QString() << -1;
    // Unlike the row before, this one fails inside the scan, after the list was cleared: count is
    // 0 rather than -1, and the record names fncMorvent. The range warning for the figure comes
    // first.
    QTest::newRow("figure 32767") << "0"
                                  << "3"
                                  << "32767"
                                  << QStringList{kFigureWarning,
                                                 QStringLiteral("16:") +
                                                     record(6, u"frmMain,fncMorvent")}
                                  << QStringList() << 0 << untouched << QString() << 3;
    // 2147483647 is the largest signed 32-bit value. Both names are answered and listed before the
    // failure, because there is no next number to step to.
    QTest::newRow("end of the 32-bit range")
        << "2147483646"
        << "2147483647"
        << "4"
        << QStringList{kStartWarning, kEndWarning,
                       // the scan's own failure; START has its sample
                       QStringLiteral("16:") + record(6, u"frmMain,fncMorvent")}
        << QStringList{"T_2147483646.x", "T_2147483647.x"} << 2 << "T_2147483647.x" << QString()
        << 2;
}

void TestScan::edgeCases()
{
    QFETCH(QString, start);
    QFETCH(QString, end);
    QFETCH(QString, figure);
    QFETCH(QStringList, boxes);
    QFETCH(QStringList, listed);
    QFETCH(int, count);
    QFETCH(QString, status);
    QFETCH(QString, pending);
    QFETCH(int, focus);

    WindowFixture f;
    // A leftover entry tells a scan that cleared the list and found nothing (no entries) from one
    // that failed before clearing it ("kept" remains).
    f.window->lstResult()->addItem(QStringLiteral("kept"));
    f.window->lblStatus()->setText(QStringLiteral("before"));
    // Gives the focus a known starting place, so a field holding it at the end got it through a
    // warning. Calling the handler instead of clicking keeps the test itself from moving it.
    f.window->cmdBtn(0)->setFocus();
    f.setPattern(QStringLiteral("T_"), start, end, figure, QStringLiteral(".x"));
    f.window->cmdBtn_Click(0);

    QCOMPARE(boxTexts(), boxes);
    if (count < 0) {
        QCOMPARE(f.results(), QStringList{"kept"});
    } else {
        QCOMPARE(f.results().size(), count);
        // Rows name at most three entries, so the size has to be compared separately, above.
        QCOMPARE(f.results().mid(0, 3), listed);
    }
    QCOMPARE(f.window->lblStatus()->text(), status);
    QCOMPARE(gstrPendingErr, pending);
    QWidget *expectedFocus =
        focus < 0 ? static_cast<QWidget *>(f.window->cmdBtn(0)) : f.window->txtText(focus);
    QCOMPARE(QApplication::focusWidget(), expectedFocus);
    // Checked for the failing rows too: an error must not leave the busy pointer showing.
    QCOMPARE(fakeRuntime().appPointer, int(platform::DefaultPointer));
}

// An emptied START makes the sample fail when the focus leaves the field. That failure is only
// stored, without a box, until Execute shows it and empties the store. No scan follows, so the
// list keeps its entry.
void TestScan::startEmptiedShowsTheSampleRecord()
{
    WindowFixture f;
    f.window->lstResult()->addItem(QStringLiteral("kept"));
    // The focus has to be in START before it is emptied, since it is leaving the field that
    // triggers the sample update.
    f.window->txtText(1)->setFocus();
    f.setField(1, QString());
    f.window->cmdBtn(0)->setFocus(); // leaving START records the sample's failure
    QCOMPARE(gstrPendingErr, record(13, u"frmMain,fncUpdateSample"));
    f.window->cmdBtn_Click(0);
    QCOMPARE(boxTexts(),
             QStringList{QStringLiteral("16:") + record(13, u"frmMain,fncUpdateSample")});
    QCOMPARE(f.results(), QStringList{"kept"});
    QVERIFY(gstrPendingErr.isEmpty());
}

void TestScan::queryFailureEndsTheScanWithARecord()
{
    WindowFixture f;
    // Names longer than the file system allows cannot be asked for.
    f.setPattern(QString(300, u'n'), QStringLiteral("0"), QStringLiteral("5"), QStringLiteral("4"),
                 QStringLiteral(".txt"));
    f.window->cmdBtn_Click(0);
    QCOMPARE(f.results(), QStringList());
    QVERIFY(gstrPendingErr.isEmpty());
    // The status shows the first name although its lookup failed, so it is written before the file
    // system is asked.
    QCOMPARE(f.window->lblStatus()->text(), QString(300, u'n') + QStringLiteral("0000.txt"));
    QCOMPARE(boxTexts(), QStringList{QStringLiteral("16:") + record(52, u"frmMain,fncMorvent")});
    QCOMPARE(fakeRuntime().appPointer, int(platform::DefaultPointer));
    // Nothing was answered: the count does not stay at "検査中 0／6件".
    QCOMPARE(f.window->lblCount()->text(), QString());
}

// The folder holds numbers 0, 2 and 3 and disappears while V_3.x is on the status line, before
// that number is looked up. Treating the failed lookup as a missing file would list the rest of
// the range up to 5000.
void TestScan::folderThatVanishesEndsTheScanWithAWarning()
{
    // A folder removed (or a disk unplugged) during the scan is not "everything missing".
    WindowFixture f;
    QTemporaryDir parent;
    const QString folder = parent.filePath(QStringLiteral("shot"));
    QVERIFY(QDir().mkpath(folder));
    for (const char *name : {"V_0.x", "V_2.x", "V_3.x"})
        touch(folder + u'/' + QLatin1String(name));
    f.window->lblFolder()->setText(folder + u'/');
    f.setPattern(QStringLiteral("V_"), QStringLiteral("0"), QStringLiteral("5000"),
                 QStringLiteral("1"), QStringLiteral(".x"));
    // May run more than once for the same number; removing a folder that is already gone does no
    // harm.
    fakeRuntime().onPump = [&] {
        if (f.window->lblStatus()->text() == QStringLiteral("V_3.x"))
            QDir(folder).removeRecursively();
    };
    f.window->cmdBtn_Click(0);
    QCOMPARE(boxTexts(),
             QStringList{QStringLiteral("48:フォルダが見つかりません。\r\n") + folder + u'/'});
    // The list keeps what was answered while the folder was there.
    QCOMPARE(f.results(), QStringList{"V_1.x"});
    // One missing name out of three answered numbers, 0 to 2. Number 3 was shown but not answered,
    // so it is not counted.
    QCOMPARE(f.window->lblCount()->text(), QStringLiteral("欠番1件／3件"));
    QVERIFY(gstrPendingErr.isEmpty());
}

// Loads the settings from text instead of filling the fields, because the folder has to arrive
// without its trailing separator. Joined without one, the lookup would be for "fv_0000000.x" in
// the parent folder and all six numbers would come out missing.
void TestScan::folderWithoutSeparatorIsJoinedWithOne()
{
    // A FOLDER written by hand or by another tool, without the separator at its end.
    QTemporaryDir base;
    const QString folder = base.filePath(QStringLiteral("f"));
    QVERIFY(QDir().mkpath(folder));
    touch(folder + QStringLiteral("/v_0000000.x"));
    touch(folder + QStringLiteral("/v_0000002.x"));
    WindowFixture f("[INPUT]\r\nFOLDER=" + folder.toUtf8() +
                    "\r\nFRONT=v_\r\nSTART=0\r\nEND=5\r\nFIGURE=7\r\nREAR=.x\r\n");
    QCOMPARE(f.window->lblFolder()->text(), folder); // shown as written
    f.window->cmdBtn_Click(0);
    QCOMPARE(f.results(),
             QStringList({"v_0000001.x", "v_0000003.x", "v_0000004.x", "v_0000005.x"}));
    QCOMPARE(f.window->lblCount()->text(), QStringLiteral("欠番4件／6件"));
    QVERIFY(boxTexts().isEmpty());
}

// Escape has to work wherever the key press lands, including text fields that handle keys
// themselves.
void TestScan::escapeStopsTheScan_data()
{
    QTest::addColumn<int>("focus"); // the field with the focus; -1 the list, -2 Execute
    QTest::newRow("in 前") << 0;
    QTest::newRow("in 開始") << 1;
    QTest::newRow("in 後") << 4;
    QTest::newRow("in the list") << -1;
    QTest::newRow("on 実行") << -2;
}

void TestScan::escapeStopsTheScan()
{
    QFETCH(int, focus);
    WindowFixture f;
    for (const char *name : {"E_0.x", "E_2.x", "E_3.x"})
        touch(f.programFolder.filePath(QLatin1String(name)));
    // A range of a hundred million numbers cannot run out during the test, so only Escape can end
    // the scan.
    f.setPattern(QStringLiteral("E_"), QStringLiteral("0"), QStringLiteral("99999999"),
                 QStringLiteral("1"), QStringLiteral(".x"));
    QWidget *target = focus >= 0    ? static_cast<QWidget *>(f.window->txtText(focus))
                      : focus == -1 ? static_cast<QWidget *>(f.window->lstResult())
                                    : static_cast<QWidget *>(f.window->cmdBtn(0));
    target->setFocus();
    const QStringList fields = f.fields();
    // -1 until Escape is sent, then the number of pumps since. It must still be 0 at the end,
    // which shows that the scan stopped without going on to another number.
    int pumpsAfter = -1;
    fakeRuntime().onPump = [&] {
        // Stands before the block that sends Escape, so the pump that delivers the key is not
        // counted as a later one.
        if (pumpsAfter >= 0)
            ++pumpsAfter;
        if (pumpsAfter < 0 && f.window->lblStatus()->text() == QStringLiteral("E_3.x")) {
            pumpsAfter = 0;
            QTest::keyClick(QApplication::focusWidget(), Qt::Key_Escape);
        }
    };
    f.window->cmdBtn_Click(0);
    // Stopped before E_3.x was asked for: the list keeps what was answered, and the count says
    // how far of the whole series the scan got.
    QCOMPARE(pumpsAfter, 0);
    QCOMPARE(f.results(), QStringList{"E_1.x"});
    // Three numbers (0, 1 and 2) were answered out of the 100,000,000 from 0 to 99999999, and one
    // of them was missing.
    QCOMPARE(f.window->lblCount()->text(), QStringLiteral("中止 3／100,000,000件 欠番1件"));
    QCOMPARE(f.fields(), fields); // Escape typed nothing
    QVERIFY(boxTexts().isEmpty());
    QVERIFY(gstrPendingErr.isEmpty());
    QCOMPARE(fakeRuntime().appPointer, int(platform::DefaultPointer));
    // The next scan runs to its end; Escape outside a scan does nothing.
    fakeRuntime().onPump = nullptr;
    // Field 2 is END. The range is now 0 to 4, five numbers with 1 and 4 missing.
    f.setField(2, QStringLiteral("4"));
    // Sent between scans on purpose: if the key press were remembered, the scan below would stop
    // early and E_4.x would not be listed.
    QTest::keyClick(target, Qt::Key_Escape);
    f.window->cmdBtn_Click(0);
    QCOMPARE(f.results(), QStringList({"E_1.x", "E_4.x"}));
    QCOMPARE(f.window->lblCount()->text(), QStringLiteral("欠番2件／5件"));
}

// No files exist for the pattern, so each number adds a name until the model's budget is used up.
// With 100,000 numbers against room for at most 65,536 names, the scan has to fail before its end.
void TestScan::fullListEndsTheScanWithOutOfMemory()
{
    WindowFixture f;
    ResultModel *model = f.window->lstResult()->model();
    // The names of a scan cost four bytes each: a quarter of a megabyte holds 65,536 of them.
    model->setMemoryBudget(256 * 1024);
    f.setPattern(QStringLiteral("Full_"), QStringLiteral("0"), QStringLiteral("99999"),
                 QStringLiteral("5"), QStringLiteral(".txt"));
    f.window->cmdBtn_Click(0);
    QCOMPARE(boxTexts(), QStringList{QStringLiteral("16:") + record(7, u"frmMain,fncMorvent")});
    const qsizetype kept = model->count();
    // Kept loose so that the test does not depend on how the model divides its memory; it only
    // asks for a fair number of names and an early stop.
    QVERIFY(kept > 1000 && kept < 99999);
    QCOMPARE(model->at(0), QStringLiteral("Full_00000.txt"));
    // The last entry's number equals its index, so the names kept are an unbroken series from 0
    // with none dropped before the failure.
    QCOMPARE(model->at(kept - 1),
             QStringLiteral("Full_%1.txt").arg(kept - 1, 5, 10, QLatin1Char('0')));
    // The names gathered before the failure must also have been published to the views.
    QCOMPARE(model->rowCount(), int(kept));
    QVERIFY(model->bytesUsed() <= model->memoryBudget());
}

// Starts a second scan from inside the first, as a click on Execute during a pump would. The inner
// scan replaces the list, and when control returns the outer scan must stop without touching list
// or count.
void TestScan::nestedExecuteEndsTheScanItInterrupted()
{
    WindowFixture f;
    f.setPattern(QStringLiteral("A_"), QStringLiteral("0"), QStringLiteral("5"),
                 QStringLiteral("1"), QStringLiteral(".x"));
    bool nested = false;
    fakeRuntime().onPump = [&] {
        if (nested || f.window->lblStatus()->text() != QStringLiteral("A_2.x"))
            return;
        // Set before the inner click, because the inner scan's pumps call this same hook and must
        // not start a third scan.
        nested = true;
        f.setPattern(QStringLiteral("B_"), QStringLiteral("7"), QStringLiteral("8"),
                     QStringLiteral("2"), QStringLiteral(".y"));
        f.window->cmdBtn_Click(0);
    };
    f.window->cmdBtn_Click(0);
    // The list is exactly the nested scan's answer: the first scan ends with it, instead of
    // adding its further names after the nested scan's (the same number twice, runs that
    // overlap in the frame list).
    QCOMPARE(f.results(), QStringList({"B_07.y", "B_08.y"}));
    QCOMPARE(f.window->lblCount()->text(), QStringLiteral("欠番2件／2件"));
    // The scans nest: 11 is set twice on the way in and 0 twice on the way out. A single scan
    // records 11, 0, 11, 0, so the inner one adds just one pair.
    QCOMPARE(fakeRuntime().appPointers, (QList<int>{11, 0, 11, 11, 0, 0}));
}

// The folder is read again for each number, while END is fixed when the scan starts. E_3.x exists
// only in the second folder, so its absence from the list proves that the change took effect;
// E_4.x in the list proves that lowering END to 1 did not.
void TestScan::editsApplyFromTheNextNumber()
{
    WindowFixture f;
    QTemporaryDir other;
    touch(QDir(other.path()).filePath(QStringLiteral("E_3.x")));
    f.setPattern(QStringLiteral("E_"), QStringLiteral("0"), QStringLiteral("4"),
                 QStringLiteral("1"), QStringLiteral(".x"));
    fakeRuntime().onPump = [&] {
        // Number 1 is missing in both folders, so the result does not depend on whether the change
        // already applies to it.
        if (f.window->lblStatus()->text() == QStringLiteral("E_1.x")) {
            f.window->lblFolder()->setText(other.path() + u'/');
            f.setField(2, QStringLiteral("1")); // END does not affect the running scan
        }
    };
    f.window->cmdBtn_Click(0);
    QCOMPARE(f.results(), QStringList({"E_0.x", "E_1.x", "E_2.x", "E_4.x"}));
}

void TestScan::pumpsOncePerNumberAndTwicePerMissingName()
{
    WindowFixture f;
    touch(QDir(f.programFolder.path()).filePath(QStringLiteral("P_1.x")));
    f.setPattern(QStringLiteral("P_"), QStringLiteral("0"), QStringLiteral("3"),
                 QStringLiteral("1"), QStringLiteral(".x"));
    // Reset here so that pumps from building the window and filling the fields are left out.
    fakeRuntime().pumps = 0;
    f.window->cmdBtn_Click(0);
    // One pump for each of the four numbers and one more for each of the three missing names (0, 2
    // and 3), seven in all.
    QCOMPARE(fakeRuntime().pumps, qint64(4 + 3));
}

void TestScan::textsAreExposedToScreenReaders()
{
    WindowFixture f;
    f.setPattern(QStringLiteral("R_"), QStringLiteral("0"), QStringLiteral("2"),
                 QStringLiteral("1"), QStringLiteral(".x"));
    f.window->cmdBtn_Click(0);
    // Qt caches and owns these interfaces, so they are not deleted here. The same pointers are
    // used again after the second scan, which shows that they read the live text rather than a
    // copy taken now.
    QAccessibleInterface *status = QAccessible::queryAccessibleInterface(f.window->lblStatus());
    QVERIFY(status);
    QCOMPARE(status->role(), QAccessible::StaticText);
    QCOMPARE(status->text(QAccessible::Name), QStringLiteral("R_2.x"));
    QAccessibleInterface *list = QAccessible::queryAccessibleInterface(f.window->lstResult());
    QVERIFY(list);
    QCOMPARE(list->role(), QAccessible::List);
    QCOMPARE(list->childCount(), 3);
    QCOMPARE(list->child(1)->role(), QAccessible::ListItem);
    QCOMPARE(list->child(1)->text(QAccessible::Name), QStringLiteral("R_1.x"));
    // Child indexes start at 0 and must survive the round trip from index to child and back.
    QCOMPARE(list->indexOfChild(list->child(2)), 2);
    // The texts change with the controls.
    f.setPattern(QStringLiteral("Q_"), QStringLiteral("5"), QStringLiteral("5"),
                 QStringLiteral("1"), QStringLiteral(".x"));
    f.window->cmdBtn_Click(0);
    QCOMPARE(status->text(QAccessible::Name), QStringLiteral("Q_5.x"));
    QCOMPARE(list->childCount(), 1);
    QCOMPARE(list->child(0)->text(QAccessible::Name), QStringLiteral("Q_5.x"));
}

// Appending and announcing are separate steps: count() grows at once, while rowCount() and the
// views follow only at publish(). Code that appends directly to the model has to publish
// afterwards.
void TestScan::resultModelKeepsEveryName()
{
    ResultModel model;
    QSignalSpy inserted(&model, &ResultModel::rowsInserted);
    const int n = 100000;
    for (int i = 0; i < n; ++i)
        model.append(QStringLiteral("名前_%1.txt").arg(i));
    QCOMPARE(model.count(), qsizetype(n));
    QCOMPARE(model.rowCount(), 0); // not yet told to the views
    model.publish();
    // All 100,000 rows are announced by one signal, not one signal per name.
    QCOMPARE(inserted.count(), 1);
    QCOMPARE(model.rowCount(), n);
    for (int i : {0, 1, 16383, 16384, 50000, n - 1})
        QCOMPARE(model.data(model.index(i), Qt::DisplayRole).toString(),
                 QStringLiteral("名前_%1.txt").arg(i));
    // An empty name is an entry like any other. It is readable through at() without a publish, at
    // index n, just behind the last of the n names.
    model.append(QString());
    QCOMPARE(model.at(n), QString());
    model.clear();
    QCOMPARE(model.count(), qsizetype(0));
    QCOMPARE(model.rowCount(), 0);
}

void TestScan::resultListScrollsAndSelects()
{
    WindowFixture f;
    ResultList *list = f.window->lstResult();
    for (int i = 0; i < 1000; ++i)
        list->addItem(QStringLiteral("L_%1").arg(i));
    // Without this the view would still have no rows and the End key nowhere to go.
    list->model()->publish();
    list->setFocus();
    QTest::keyClick(list, Qt::Key_End);
    QCOMPARE(list->currentRow(), 999);
    // The last page is full: the final row sits at the bottom with no blank rows below it.
    QCOMPARE(list->topRow(), 1000 - list->visibleRows());
    {
        // Painted: the selected row in the highlight, the other rows with their names' glyphs.
        const QImage shot = list->viewport()->grab().toImage();
        const int h = list->rowHeight();
        const int selected = list->currentRow() - list->topRow();
        const QColor highlight = list->palette().color(QPalette::Active, QPalette::Highlight);
        const QColor base = list->palette().color(QPalette::Base);
        // Samples the selected row at half its height, close to the right edge, where the short
        // names do not reach and only the background shows.
        QCOMPARE(shot.pixelColor(shot.width() - 4, selected * h + h / 2), highlight);
        // Counts the pixels in the left half of a visible row that differ from the background, as
        // a sign that text was drawn there. The height check keeps a row cut off at the bottom
        // from reading outside the image.
        auto ink = [&](int row) {
            int n = 0;
            for (int y = row * h; y < row * h + h && y < shot.height(); ++y) {
                for (int x = 0; x < shot.width() / 2; ++x)
                    n += shot.pixelColor(x, y) != base;
            }
            return n;
        };
        QVERIFY(ink(0) > 10);
        QVERIFY(ink(selected - 1) > 10);
        // A cleared list must also repaint: the first row's area has to be plain background again.
        list->clear();
        const QImage empty = list->viewport()->grab().toImage();
        QCOMPARE(empty.pixelColor(empty.width() / 4, h / 2), base);
        // Filled again because the navigation checks below need the 1000 rows and the selection at
        // the end.
        for (int i = 0; i < 1000; ++i)
            list->addItem(QStringLiteral("L_%1").arg(i));
        list->model()->publish();
        QTest::keyClick(list, Qt::Key_End);
    }
    QTest::keyClick(list, Qt::Key_Home);
    QCOMPARE(list->currentRow(), 0);
    QCOMPARE(list->topRow(), 0);
    QTest::keyClick(list, Qt::Key_PageDown);
    // From row 0, Page Down moves the selection by one full page of visible rows.
    QCOMPARE(list->currentRow(), list->visibleRows());
    // Two and a half row heights down is the middle of the third visible row, hence topRow() + 2
    // whatever the scroll position.
    QTest::mouseClick(list->viewport(), Qt::LeftButton, {},
                      QPoint(5, list->rowHeight() * 2 + list->rowHeight() / 2));
    QCOMPARE(list->currentRow(), list->topRow() + 2);
    // Clearing must reset selection and scroll position too, or both would point at rows that no
    // longer exist.
    list->clear();
    QCOMPARE(list->currentRow(), -1);
    QCOMPARE(list->topRow(), 0);
}

// The figure is a minimum width: 7 with figure 4 gives 0007, while 123456 with figure 3 keeps all
// its digits. Empty parts leave just the number.
void TestScan::statusLineWritesTheNameWhenRead_data()
{
    QTest::addColumn<QString>("prefix");
    QTest::addColumn<int>("number");
    QTest::addColumn<int>("figure");
    QTest::addColumn<QString>("suffix");
    QTest::addColumn<QString>("name");
    QTest::newRow("padded") << u"Test_"_s << 7 << 4 << u".txt"_s << u"Test_0007.txt"_s;
    QTest::newRow("wider than the figure") << u"A"_s << 123456 << 3 << u""_s << u"A123456"_s;
    QTest::newRow("no parts") << u""_s << 0 << 1 << u""_s << u"0"_s;
    QTest::newRow("Japanese parts") << u"画像"_s << 42 << 3 << u"．png"_s << u"画像042．png"_s;
}

void TestScan::statusLineWritesTheNameWhenRead()
{
    // Handed the parts and the number, the line reads, paints and tells screen readers the
    // name as the scan builds it; a text set afterwards takes its place, and the other way round.
    QFETCH(QString, prefix);
    QFETCH(int, number);
    QFETCH(int, figure);
    QFETCH(QString, suffix);
    QFETCH(QString, name);
    StatusLine line;
    const QString pattern = zeroPattern(std::int16_t(figure));
    // Two numbers in a row without a read in between, as in a scan that outruns the painting. The
    // text must follow the second call; for 7 it is Test_0007.txt, not Test_0006.txt.
    line.setName(prefix, number - 1, pattern, suffix);
    line.setName(prefix, number, pattern, suffix);
    QCOMPARE(line.text(), name);
    QCOMPARE(line.currentText(), name);
    // Ties the line to the function that builds names, so the two cannot drift apart in their
    // padding.
    QCOMPARE(line.text(), buildName(prefix, number, pattern, suffix));
    QAccessibleInterface *iface = QAccessible::queryAccessibleInterface(&line);
    QVERIFY(iface);
    QCOMPARE(iface->text(QAccessible::Name), name);
    line.setText(u"other"_s);
    QCOMPARE(line.text(), u"other"_s);
    // Goes back from a set text to name parts and reads through the accessibility interface first,
    // so the name must be up to date without an earlier call to text().
    line.setName(prefix, number, pattern, suffix);
    QCOMPARE(iface->text(QAccessible::Name), name);
}

// The moc output has to be included below because the Q_OBJECT class is defined in this source
// file, not in a header.
MORVENT_TEST_MAIN(TestScan)
#include "tst_scan.moc"
