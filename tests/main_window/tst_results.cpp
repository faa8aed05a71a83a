// SPDX-License-Identifier: MIT
// What the user can take away from a scan: copies, the saved text, the count, readable names
// and the missing-folder warning.
#include "core/conversions.h"
#include "main_window/elided_label.h"
#include "main_window/result_export.h"
#include "main_window/status_line.h"
#include "support/test_main.h"
#include "support/window_fixture.h"

#include <QAccessible>
#include <QApplication>
#include <QClipboard>
#include <QDir>
#include <QFileDialog>
#include <QFontMetricsF>
#include <QImage>
#include <QMenu>
#include <QTimer>
#if defined(__SANITIZE_ADDRESS__)
#include <sanitizer/lsan_interface.h>
#endif

namespace {

// Reads the application's clipboard as a paste would. It is shared by the whole process and
// outlives a WindowFixture, so a test that expects it empty has to clear it first.
QString clipboardText()
{
    return QGuiApplication::clipboard()->text();
}

// Flattens a menu into a list, with "-" for a separator, so that one compare checks wording, order
// and grouping. The texts keep their mnemonic marks, such as (&C).
QStringList actionTexts(const QMenu *menu)
{
    QStringList texts;
    for (const QAction *a : menu->actions())
        texts << (a->isSeparator() ? QStringLiteral("-") : a->text());
    return texts;
}

// Matches the whole text, mnemonic mark included, and gives null when no entry has it. The callers
// trigger the result straight away, so they must pass the text exactly as the menu writes it.
QAction *action(QMenu *menu, const QString &text)
{
    for (QAction *a : menu->actions()) {
        if (a->text() == text)
            return a;
    }
    return nullptr;
}

// Fills the list without a scan: the number 4 becomes the name F_0004.png, with 4 kept beside it
// for the copy by numbers.
void fillList(ResultList *list, const QList<int> &numbers)
{
    list->clear();
    for (int n : numbers)
        list->model()->append(QStringLiteral("F_%1.png").arg(n, 4, 10, QLatin1Char('0')), n);
    // Appended names are not rows until they are published, and selecting a row needs it to exist
    // now rather than when the display timer fires.
    list->model()->publish();
}

// Answers the next file dialog with a path, or cancels it when the path is empty.
void answerFileDialog(const QString &path)
{
    // The save call blocks while its dialog is open, so this has to be called before it: the zero
    // timer then fires inside the dialog's own event loop. The path is captured by value because
    // this function has returned by that time.
    QTimer::singleShot(0, [path] {
        auto *dialog = qobject_cast<QFileDialog *>(QApplication::activeModalWidget());
        if (!dialog)
            return;
        if (path.isEmpty()) {
            dialog->reject();
            return;
        }
        dialog->selectFile(path);
        // accept() is protected in QFileDialog, so it is reached by name through the meta-object.
        // Queued, it runs after this callback has returned.
        QMetaObject::invokeMethod(dialog, "accept", Qt::QueuedConnection);
    });
}

} // namespace

// Each test builds its own window and fills the list either by a scan (setPattern, then
// cmdBtn_Click(0)) or directly with fillList. It then reads the list, the count label, the
// clipboard or the message boxes that the fake runtime recorded. A function put in
// fakeRuntime().onPump is called while a scan runs, which is how a test looks at the window or
// changes it midway. A slot ending in _data supplies the rows for the slot of the same name.
class TestResults : public QObject
{
    Q_OBJECT

  private slots:
    void ctrlCCopiesTheSelectedName();
    void menuOffersTheCopiesInOrder();
    void copiesFollowTheNamesAndNumbersListed();
    void copyIsASnapshot();
    void saveWritesTheNames();
    void saveDialogStartsInTheScannedFolder();
    void saveThatCannotWriteWarns();
    void countDuringAndAfterAScan();
    void nestedScanShowsItsOwnCount();
    void countSaysWhenItAnswersForEarlierConditions_data();
    void countSaysWhenItAnswersForEarlierConditions();
    void countFitsItsLabel_data();
    void countFitsItsLabel();
    void countAfterEscapeKeepsTheNormalFont();
    void longNamesLoseTheirMiddle();
    void missingFolderIsWarnedAbout();
    // Declared last because Qt Test runs the slots in this order: the leak check looks at the
    // whole process, so it also covers what the tests before it left behind.
    void nothingLeaksWhileTheProgramRuns();
};

void TestResults::ctrlCCopiesTheSelectedName()
{
    WindowFixture f;
    ResultList *list = f.window->lstResult();
    fillList(list, {3, 4, 9});
    // Emptied first, so that the compare after the first key press shows that nothing was copied,
    // whatever an earlier test had put there.
    QGuiApplication::clipboard()->clear();
    list->setFocus();
    QTest::keyClick(list, Qt::Key_C, Qt::ControlModifier); // nothing selected yet
    QCOMPARE(clipboardText(), QString());
    list->setCurrentRow(1);
    QTest::keyClick(list, Qt::Key_C, Qt::ControlModifier);
    // Row 1 is the second of 3, 4 and 9. Even a single name is copied with its newline.
    QCOMPARE(clipboardText(), QStringLiteral("F_0004.png\n"));
}

void TestResults::menuOffersTheCopiesInOrder()
{
    WindowFixture f;
    ResultList *list = f.window->lstResult();
    std::unique_ptr<QMenu> empty(list->makeContextMenu(nullptr));
    QCOMPARE(actionTexts(empty.get()),
             QStringList({"コピー(&C)", "すべてコピー(&A)", "番号でコピー(&N)", "-",
                          "テキストで保存(&S)..."}));
    for (QAction *a : empty->actions())
        QVERIFY(a->isSeparator() || !a->isEnabled()); // nothing to copy yet

    // A lone number, a run of five, and two more lone ones, so that the copy by numbers has both
    // kinds to write. Row 6, selected next, is 777.
    fillList(list, {5, 100, 101, 102, 103, 104, 777, 1999});
    list->setCurrentRow(6);
    // Made anew now that the list has rows: the entries of the first menu are disabled, and
    // QAction::trigger() does nothing on a disabled action.
    std::unique_ptr<QMenu> menu(list->makeContextMenu(nullptr));
    action(menu.get(), QStringLiteral("コピー(&C)"))->trigger();
    QCOMPARE(clipboardText(), QStringLiteral("F_0777.png\n"));
    action(menu.get(), QStringLiteral("すべてコピー(&A)"))->trigger();
    QCOMPARE(clipboardText(), QStringLiteral("F_0005.png\nF_0100.png\nF_0101.png\nF_0102.png\n"
                                             "F_0103.png\nF_0104.png\nF_0777.png\nF_1999.png\n"));
    action(menu.get(), QStringLiteral("番号でコピー(&N)"))->trigger();
    // 100 to 104 fold into one range and the others stand alone. Unlike the copied names, this
    // text has no newline at its end.
    QCOMPARE(clipboardText(), QStringLiteral("5,100-104,777,1999"));
}

void TestResults::copiesFollowTheNamesAndNumbersListed()
{
    // FRONT changes during the scan: the names copied are the names listed, the numbers are
    // the numbers tested.
    WindowFixture f;
    f.setPattern(QStringLiteral("A_"), QStringLiteral("0"), QStringLiteral("5"),
                 QStringLiteral("1"), QStringLiteral(".x"));
    fakeRuntime().onPump = [&] {
        // By the time the status shows A_2.x that name is already made, so the new text takes
        // effect from number 3: A_0 to A_2, then B_3 to B_5.
        if (f.window->lblStatus()->text() == QStringLiteral("A_2.x"))
            f.setField(0, QStringLiteral("B_"));
    };
    f.window->cmdBtn_Click(0);
    ResultList *list = f.window->lstResult();
    list->copyAll();
    QCOMPARE(clipboardText(), QStringLiteral("A_0.x\nA_1.x\nA_2.x\nB_3.x\nB_4.x\nB_5.x\n"));
    list->copyFrames();
    // The change of name does not split the range, since it is built from the numbers and not from
    // the names.
    QCOMPARE(clipboardText(), QStringLiteral("0-5"));
}

void TestResults::copyIsASnapshot()
{
    WindowFixture f;
    ResultList *list = f.window->lstResult();
    fillList(list, {1, 2});
    list->copyAll();
    fillList(list, {9}); // a new scan empties the list and lists other names
    // Read after the list has been refilled: a clipboard text made from the live list would give
    // F_0009.png here.
    QCOMPARE(clipboardText(), QStringLiteral("F_0001.png\nF_0002.png\n"));
    // Names with characters beyond ASCII keep them.
    list->clear();
    list->model()->append(QStringLiteral("画像_0042.tif"), 42);
    list->model()->publish();
    list->copyAll();
    QCOMPARE(clipboardText(), QStringLiteral("画像_0042.tif\n"));
}

void TestResults::saveWritesTheNames()
{
    WindowFixture f;
    QTemporaryDir target;
    fillList(f.window->lstResult(), {1, 2, 3});
    const QString path = QDir(target.path()).filePath(QStringLiteral("欠番.txt"));
    // Set up before saveAsText(), which returns only when its dialog has been answered.
    answerFileDialog(path);
    f.window->lstResult()->saveAsText();
    QCOMPARE(WindowFixture::readFile(path), QByteArray("F_0001.png\nF_0002.png\nF_0003.png\n"));
    QVERIFY(fakeRuntime().boxes.isEmpty());
    // Hidden files are counted too, so a temporary file left beside the saved one would make this
    // 2.
    QCOMPARE(QDir(target.path()).entryList(QDir::Files | QDir::Hidden).size(), 1);
    // A cancel writes nothing.
    answerFileDialog(QString());
    f.window->lstResult()->saveAsText();
    QVERIFY(fakeRuntime().boxes.isEmpty());
}

void TestResults::saveDialogStartsInTheScannedFolder()
{
    WindowFixture f;
    f.setPattern(QStringLiteral("S_"), QStringLiteral("0"), QStringLiteral("2"),
                 QStringLiteral("1"), QStringLiteral(".x"));
    f.window->cmdBtn_Click(0);
    // The folder label changes after the scan: the list still answers for the folder scanned.
    QTemporaryDir other;
    // The label now names another folder than the one the scan used, so the two possible starting
    // folders can be told apart below.
    f.window->dropPath(other.path());
    QString folder, title, chosenFilter;
    QStringList filters;
    // The callback records what it sees and compares nothing: a failed QCOMPARE returns from the
    // function it stands in, which here would leave the dialog open and saveAsText() waiting.
    // Capturing by reference works because these variables outlive the blocking call.
    QTimer::singleShot(0, [&] {
        auto *dialog = qobject_cast<QFileDialog *>(QApplication::activeModalWidget());
        if (!dialog)
            return;
        folder = dialog->directory().absolutePath();
        title = dialog->windowTitle();
        filters = dialog->nameFilters();
        chosenFilter = dialog->selectedNameFilter();
        dialog->reject();
    });
    f.window->lstResult()->saveAsText();
    QCOMPARE(folder, QDir(f.programFolder.path()).absolutePath());
    QCOMPARE(title, QStringLiteral("テキストで保存"));
    QCOMPARE(filters, QStringList({"テキストファイル (*.txt)", "すべてのファイル (*)"}));
    QCOMPARE(chosenFilter, QStringLiteral("テキストファイル (*.txt)"));
    // A list from no scan, or a folder gone since: the home folder.
    f.window->lstResult()->setFolder(QDir(other.path()).filePath(QStringLiteral("gone")));
    QTimer::singleShot(0, [&] {
        auto *dialog = qobject_cast<QFileDialog *>(QApplication::activeModalWidget());
        if (!dialog)
            return;
        folder = dialog->directory().absolutePath();
        dialog->reject();
    });
    f.window->lstResult()->saveAsText();
    // The variable still holds the scanned folder from the first dialog, so this also fails if the
    // second dialog did not appear.
    QCOMPARE(folder, QDir::home().absolutePath());
}

void TestResults::saveThatCannotWriteWarns()
{
    WindowFixture f;
    QTemporaryDir target;
    fillList(f.window->lstResult(), {1});
    // A folder the user may not write to; root may write anywhere but in /sys.
    const QString locked = QDir(target.path()).filePath(QStringLiteral("locked"));
    QVERIFY(QDir().mkdir(locked));
    // Reading and entering stay allowed, so the dialog can show the folder and it is the writing
    // that fails.
    QFile::setPermissions(locked, QFile::ReadOwner | QFile::ExeOwner);
    const QString path = getuid() == 0 ? QStringLiteral("/sys/morvent-out.txt")
                                       : QDir(locked).filePath(QStringLiteral("out.txt"));
    answerFileDialog(path);
    f.window->lstResult()->saveAsText();
    QCOMPARE(fakeRuntime().boxes.size(), 1);
    // The same style as the warning about a missing folder has.
    QCOMPARE(fakeRuntime().boxes.first().style, 48);
    // What follows the path in the message is left open, and the whole message is printed if the
    // start differs.
    QVERIFY2(fakeRuntime().boxes.first().text.startsWith(
                 QStringLiteral("テキストを保存できませんでした。\r\n") + path),
             qPrintable(fakeRuntime().boxes.first().text));
    // A failed save leaves no empty or partial file under the chosen name.
    QVERIFY(!QFile::exists(path));
    // Write permission is given back before the temporary folder is removed at the end of the
    // test.
    QFile::setPermissions(locked, QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
}

void TestResults::countDuringAndAfterAScan()
{
    WindowFixture f;
    ScanCount *count = f.window->lblCount();
    QCOMPARE(count->text(), QString());
    // Any file will do, since the name is what counts: with C_0002.txt present, 1,999 of the 2,000
    // names from 0 to 1999 are missing.
    QFile::copy(QStringLiteral(":/morvent/morvent-16.png"),
                QDir(f.programFolder.path()).filePath(QStringLiteral("C_0002.txt")));
    f.setPattern(QStringLiteral("C_"), QStringLiteral("0"), QStringLiteral("1999"),
                 QStringLiteral("4"), QStringLiteral(".txt"));
    QString seen;
    // The range starts at 0, so C_1200.txt is the 1,201st name. While the status shows it, the
    // count gives the 1,200 before it as tested.
    fakeRuntime().onPump = [&] {
        if (f.window->lblStatus()->text() == QStringLiteral("C_1200.txt"))
            seen = count->text();
    };
    f.window->cmdBtn_Click(0);
    QCOMPARE(seen, QStringLiteral("検査中 1,200／2,000件"));
    QCOMPARE(count->text(), QStringLiteral("欠番1,999件／2,000件"));
    // Screen readers hear it as the static text it is.
    QAccessibleInterface *heard = QAccessible::queryAccessibleInterface(count);
    QCOMPARE(heard->role(), QAccessible::StaticText);
    QCOMPARE(heard->text(QAccessible::Name), QStringLiteral("欠番1,999件／2,000件"));
    // Beside the caption 結果, right-aligned, reaching the list's right edge.
    const QRect list = f.window->lstResult()->geometry();
    QCOMPARE(count->geometry().right(), list.right());
    QVERIFY(count->geometry().left() > f.window->lblCap(8)->geometry().right());
    QVERIFY(count->geometry().bottom() < list.top());
    // An empty range.
    f.setPattern(QStringLiteral("C_"), QStringLiteral("5"), QStringLiteral("4"),
                 QStringLiteral("4"), QStringLiteral(".txt"));
    f.window->cmdBtn_Click(0);
    // A start above the end is a range of no numbers, and the label says so instead of keeping the
    // figures of the scan before.
    QCOMPARE(count->text(), QStringLiteral("欠番0件／0件"));
}

void TestResults::countSaysWhenItAnswersForEarlierConditions_data()
{
    // The index that setField() takes, in the order of the arguments of setPattern(). Each text
    // below differs from what the test scans with (A_, 0, 4, 1, .x), as the same text would not
    // count as a change.
    QTest::addColumn<int>("field"); // -1: the folder, by a drop
    QTest::addColumn<QString>("text");
    QTest::newRow("前") << 0 << "Other_";
    QTest::newRow("開始") << 1 << "1";
    QTest::newRow("終了") << 2 << "3";
    QTest::newRow("桁数") << 3 << "2";
    QTest::newRow("後") << 4 << ".png";
    // The text is empty because this row drops a folder and does not use it.
    QTest::newRow("the folder") << -1 << QString();
}

void TestResults::countSaysWhenItAnswersForEarlierConditions()
{
    QFETCH(int, field);
    QFETCH(QString, text);
    WindowFixture f;
    ScanCount *count = f.window->lblCount();
    f.setPattern(QStringLiteral("A_"), QStringLiteral("0"), QStringLiteral("4"),
                 QStringLiteral("1"), QStringLiteral(".x"));
    f.window->cmdBtn_Click(0);
    // The numbers 0 to 4 make five names, and the fresh folder holds none of them.
    QCOMPARE(count->text(), QStringLiteral("欠番5件／5件"));
    // The same text again is no change.
    f.setField(0, QStringLiteral("A_"));
    QCOMPARE(count->text(), QStringLiteral("欠番5件／5件"));
    QTemporaryDir other;
    if (field < 0)
        f.window->dropPath(other.path());
    else
        f.setField(field, text);
    // The figures stay those of the finished scan, and the note is added after them.
    QCOMPARE(count->text(), QStringLiteral("欠番5件／5件（前回の条件）"));
    // Until the next Execute.
    f.window->cmdBtn_Click(0);
    // The figures themselves depend on the row: a start of 1 leaves four numbers where there were
    // five. So the check is for the note alone.
    QVERIFY(!count->text().contains(QStringLiteral("前回の条件")));
}

void TestResults::nestedScanShowsItsOwnCount()
{
    WindowFixture f;
    ScanCount *count = f.window->lblCount();
    f.setPattern(QStringLiteral("A_"), QStringLiteral("0"), QStringLiteral("5"),
                 QStringLiteral("1"), QStringLiteral(".x"));
    bool nested = false;
    QStringList seen;
    fakeRuntime().onPump = [&] {
        const QString status = f.window->lblStatus()->text();
        // Two moments are sampled: the second of the nested scan's two names, and a name that the
        // first scan would reach only if it went on after the nested one.
        if (status == QStringLiteral("B_08.y") || status == QStringLiteral("A_4.x"))
            seen << count->text();
        if (nested || status != QStringLiteral("A_2.x"))
            return;
        // Set before the click below, because the nested scan calls this same function while it
        // runs and would otherwise start a further scan.
        nested = true;
        f.setPattern(QStringLiteral("B_"), QStringLiteral("7"), QStringLiteral("8"),
                     QStringLiteral("2"), QStringLiteral(".y"));
        f.window->cmdBtn_Click(0);
        seen << count->text();
        // Putting the first texts back is itself a change of the fields after the nested Execute,
        // which is what brings the note at the end of the test.
        f.setPattern(QStringLiteral("A_"), QStringLiteral("0"), QStringLiteral("5"),
                     QStringLiteral("1"), QStringLiteral(".x"));
    };
    // When this returns both scans are over. Numbers 3 to 5 of the first were not listed, so A_4.x
    // adds nothing to the samples. The two equal entries expected below are two calls made while
    // the status shows B_08.y, with one of two names tested.
    f.window->cmdBtn_Click(0);
    // The first scan ends with the nested one: the figures stay the nested scan's.
    QCOMPARE(seen.join(u'|'),
             QStringList({"検査中 1／2件", "検査中 1／2件", "欠番2件／2件"}).join(u'|'));
    // The fields were set back after the nested scan: its figures answer for them as they were.
    QCOMPARE(count->text(), QStringLiteral("欠番2件／2件（前回の条件）"));
}

void TestResults::countFitsItsLabel_data()
{
    QTest::addColumn<QString>("state"); // running, ended, stopped
    QTest::addColumn<bool>("earlier");
    // Which figures count depends on the state: running uses tested and total, ended uses missing
    // and total, and stopped uses all three. A figure that its state does not use is 0.
    QTest::addColumn<qint64>("missing");
    QTest::addColumn<qint64>("tested");
    QTest::addColumn<qint64>("total");
    QTest::addColumn<QString>("text");
    QTest::newRow("ended, few") << "ended" << false << qint64(11) << qint64(0) << qint64(2000)
                                << QStringLiteral("欠番11件／2,000件");
    QTest::newRow("ended, few, earlier") << "ended" << true << qint64(6) << qint64(0) << qint64(200)
                                         << QStringLiteral("欠番6件／200件（前回の条件）");
    QTest::newRow("ended, the whole range")
        << "ended" << false << qint64(100000000) << qint64(0) << qint64(100000000)
        << QStringLiteral("欠番100,000,000件／100,000,000件");
    QTest::newRow("ended, eights, earlier")
        << "ended" << true << qint64(88888888) << qint64(0) << qint64(100000000)
        << QStringLiteral("欠番88,888,888件／100,000,000件（前回の条件）");
    QTest::newRow("running, few") << "running" << false << qint64(0) << qint64(1200) << qint64(2000)
                                  << QStringLiteral("検査中 1,200／2,000件");
    QTest::newRow("running, six figures")
        << "running" << false << qint64(0) << qint64(119774) << qint64(200000)
        << QStringLiteral("検査中 119,774／200,000件");
    QTest::newRow("running, the whole range")
        << "running" << false << qint64(0) << qint64(90798167) << qint64(100000000)
        << QStringLiteral("検査中 90,798,167／100,000,000件");
    QTest::newRow("stopped, few") << "stopped" << false << qint64(3) << qint64(120) << qint64(2000)
                                  << QStringLiteral("中止 120／2,000件 欠番3件");
    QTest::newRow("stopped, six figures, earlier")
        << "stopped" << true << qint64(171) << qint64(170565) << qint64(200000)
        << QStringLiteral("中止 170,565／200,000件 欠番171件（前回の条件）");
    QTest::newRow("stopped, the whole range, earlier")
        << "stopped" << true << qint64(99999999) << qint64(99999999) << qint64(100000000)
        << QStringLiteral("中止 99,999,999／100,000,000件 欠番99,999,999件（前回の条件）");
}

void TestResults::countFitsItsLabel()
{
    // Registered twice: as it is, and with QT_SCALE_FACTOR=2.
    QFETCH(QString, state);
    QFETCH(bool, earlier);
    QFETCH(qint64, missing);
    QFETCH(qint64, tested);
    QFETCH(qint64, total);
    QFETCH(QString, text);
    WindowFixture f;
    // Makes sure that the scale factor has reached the window, since otherwise the second
    // registration would only repeat the first. With no such variable set, a ratio of 1 is
    // expected.
    QCOMPARE(f.window->devicePixelRatioF(),
             qEnvironmentVariable("QT_SCALE_FACTOR", QStringLiteral("1")).toDouble());
    ScanCount *count = f.window->lblCount();
    // The place and the font are kept from before any figures are shown, to be compared at the
    // end.
    const QRect place = count->geometry();
    const QFont labelFont = count->font();
    // The window's own font, never a smaller one.
    QCOMPARE(labelFont, f.window->font());
    if (state == QLatin1String("running"))
        count->showProgress(tested, total);
    else if (state == QLatin1String("ended"))
        count->showResult(missing, total);
    else
        count->showStopped(missing, tested, total);
    if (earlier)
        count->markEarlier();
    // text() gives the full wording even where the label has room to draw only a shorter one.
    QCOMPARE(count->text(), text);
    QCOMPARE(count->isDimmed(), earlier);
    // Screen readers hear the whole text.
    QCOMPARE(QAccessible::queryAccessibleInterface(count)->text(QAccessible::Name), text);

    const QRect area = count->textArea();
    QVERIFY(count->contentsRect().contains(area));
    // The text that the label draws for this wording in the room it has. The checks below measure
    // it with the label's own font and device, so they hold for both scale factors.
    const QString drawn = count->drawnText(text);
    const QFontMetricsF metrics(labelFont, count);
    QVERIFY2(metrics.horizontalAdvance(drawn) <= area.width(),
             qPrintable(QStringLiteral("%1: %2 wide in %3")
                            .arg(drawn)
                            .arg(metrics.horizontalAdvance(drawn))
                            .arg(area.width())));
    // The ink of a text can be wider than its advance, so the bounding box has to fit as well.
    QVERIFY(metrics.boundingRect(drawn).width() <= area.width());
    const QString tip = count->toolTipText();
    // Shortening is allowed only where the full text does not fit: if there is room, it must be
    // drawn unchanged.
    if (metrics.horizontalAdvance(text) <= area.width()) {
        QCOMPARE(drawn, text);
    } else {
        // Shorter, never cut inside a figure: the missing count stays, and the tooltip says
        // the whole.
        QVERIFY2(!drawn.contains(u'…'), qPrintable(drawn));
        // Looked for with the word before it and the 件 after it, so that a figure cut at either
        // end would not match. A running scan has no missing count to show.
        if (state != QLatin1String("running"))
            QVERIFY2(drawn.contains(QStringLiteral("欠番") + core::groupedNumber(missing) + u'件'),
                     qPrintable(drawn));
        // The note in brackets is cut off before the search: 欠番88,888,888件／100,000,000件（前回の条件） is
        // looked for up to the second 件. Without a bracket indexOf() gives -1, and left(-1) is the
        // whole text.
        if (state != QLatin1String("stopped"))
            QVERIFY2(tip.contains(text.left(text.indexOf(u'（'))), qPrintable(tip));
    }
    // For a stopped scan the tooltip has this sentence whether or not the drawn text was
    // shortened.
    if (state == QLatin1String("stopped"))
        QVERIFY2(tip.contains(QStringLiteral("%1件のうち%2件を検査し、欠番は%3件です。")
                                  .arg(core::groupedNumber(total), core::groupedNumber(tested),
                                       core::groupedNumber(missing))),
                 qPrintable(tip));
    // What the paler figures mean, and what to do.
    QCOMPARE(tip.contains(QStringLiteral("「実行」")), earlier);
    // A shortened text may drop the note, but where 前回 is drawn its opening bracket must be drawn
    // with it.
    QCOMPARE(drawn.contains(QStringLiteral("前回")), drawn.contains(QStringLiteral("（前回")));
    // Nothing moved, and the label's own font is as it was.
    QCOMPARE(count->geometry(), place);
    QCOMPARE(count->font(), labelFont);
    QVERIFY(f.window->lblCap(8)->geometry().right() < place.left());
}

void TestResults::countAfterEscapeKeepsTheNormalFont()
{
    // The scan stopped at six figures, then a field changed: the figures still read at the
    // window's own font, with how far the scan got and how many are missing.
    WindowFixture f;
    ScanCount *count = f.window->lblCount();
    count->showStopped(171, 170565, 200000);
    count->markEarlier();
    count->resize(count->size()); // laid out as shown
    const QString drawn = count->drawnText(count->text());
    QVERIFY2(drawn.startsWith(QStringLiteral("中止 ")), qPrintable(drawn));
    QVERIFY2(drawn.contains(QStringLiteral("欠番171件")), qPrintable(drawn));
    QVERIFY2(QFontMetricsF(count->font(), count).horizontalAdvance(drawn) <=
                 count->textArea().width(),
             qPrintable(drawn));
    QCOMPARE(count->font().pointSizeF(), f.window->font().pointSizeF());
    // How far, where the figures do not fit: a share of the series, never 0% once any was
    // tested, never 100% before all of them were.
    count->showStopped(73104, 73104, 100000000);
    QCOMPARE(count->drawnText(count->text()), QStringLiteral("中止 1%未満 欠番73,104件"));
    // One short of the whole is 99.999999%, which is rounded down to 99%.
    count->showStopped(1, 99999999, 100000000);
    QCOMPARE(count->drawnText(count->text()), QStringLiteral("中止 99% 欠番1件"));
    count->showStopped(171, 170565, 200000);
    // Drawn: the picture of the label holds text in the window's font size, not a tiny one.
    QImage picture(count->size() * count->devicePixelRatio(), QImage::Format_ARGB32);
    // The image was made in device pixels. With the ratio set, the label is drawn at its full
    // resolution and fills the picture.
    picture.setDevicePixelRatio(count->devicePixelRatio());
    // A new QImage holds undefined pixels, so without this fill the search for dark ones would
    // find chance values.
    picture.fill(Qt::white);
    count->render(&picture);
    // Start values that any dark pixel replaces. With no ink at all the height comes out negative,
    // for example -1 - 20 + 1 = -20 for a picture 20 rows high, and the check fails as it should.
    int top = picture.height(), bottom = -1;
    for (int y = 0; y < picture.height(); ++y)
        for (int x = 0; x < picture.width(); ++x)
            if (qGray(picture.pixel(x, y)) < 200) {
                top = qMin(top, y);
                bottom = qMax(bottom, y);
            }
    // Rows of the picture are device pixels and the font's ascent is in logical ones: 24 rows at a
    // ratio of 2 are 12.
    const qreal inkHigh = (bottom - top + 1) / count->devicePixelRatioF();
    // The ink must be at least 0.7 of the ascent high. With an ascent of 14 that is 9.8, which
    // text in a much smaller font would not reach.
    QVERIFY2(inkHigh >= 0.7 * QFontMetricsF(f.window->font()).ascent(),
             qPrintable(QString::number(inkHigh)));
}

void TestResults::longNamesLoseTheirMiddle()
{
    WindowFixture f;
    ResultList *list = f.window->lstResult();
    const QString name = QStringLiteral("2024年12月_顧客A様_納品用_スキャン_0042.tif");
    list->clear();
    list->model()->append(name, 42);
    list->model()->publish();
    // The middle gives way and both ends stay, because the number that tells one file from the
    // next stands at the end of the name.
    const QString shown = list->shownText(0);
    QVERIFY2(shown.contains(u'…'), qPrintable(shown));
    QVERIFY2(shown.endsWith(QStringLiteral("0042.tif")), qPrintable(shown));
    QVERIFY(shown.startsWith(QStringLiteral("2024")));
    QCOMPARE(list->item(0), name); // the stored name stays whole
    list->copyAll();
    // The copy takes the stored name and not the shortened one in the row.
    QCOMPARE(clipboardText(), name + u'\n');

    auto *folder = qobject_cast<ElidedLabel *>(f.window->lblFolder());
    QVERIFY(folder);
    // Sixty wide characters do not fit the label, while the last folder stays recognisable at the
    // end.
    const QString path = QStringLiteral("/") + QString(60, u'長') + QStringLiteral("/末尾/");
    folder->setText(path);
    QVERIFY(folder->isElided());
    QCOMPARE(folder->text(), path);
    // A short text after a long one: whether the label is shortened is worked out again for each
    // text.
    folder->setText(QStringLiteral("/tmp/"));
    QVERIFY(!folder->isElided());

    // サンプル keeps its number in sight too, and its tooltip says it whole.
    auto *sample = qobject_cast<ElidedLabel *>(f.window->lblSample());
    QVERIFY(sample);
    const QString long_ = QString(40, u'長') + QStringLiteral("_撮影_0000.exr");
    sample->setText(long_);
    QVERIFY(sample->isElided());
    QVERIFY2(sample->shownText().contains(u'…'), qPrintable(sample->shownText()));
    QVERIFY2(sample->shownText().endsWith(QStringLiteral("0000.exr")),
             qPrintable(sample->shownText()));
    QCOMPARE(sample->text(), long_);
    QCOMPARE(sample->toolTipText(), long_);
}

void TestResults::missingFolderIsWarnedAbout()
{
    WindowFixture f;
    // Nothing creates this folder. The folder text ends in a slash, so a name can be added
    // directly.
    const QString missing = f.folderText() + QStringLiteral("unmounted/");
    f.window->lblFolder()->setText(missing);
    f.setPattern(QStringLiteral("M_"), QStringLiteral("0"), QStringLiteral("2"),
                 QStringLiteral("1"), QStringLiteral(".x"));
    f.window->cmdBtn_Click(0);
    QCOMPARE(fakeRuntime().boxes.size(), 1);
    QCOMPARE(fakeRuntime().boxes.first().text,
             QStringLiteral("フォルダが見つかりません。\r\n") + missing);
    QCOMPARE(fakeRuntime().boxes.first().style, 48);
    QCOMPARE(fakeRuntime().boxes.first().caption, QStringLiteral("モルベント"));
    // The scan still runs, as after a range warning.
    QCOMPARE(f.results(), QStringList({"M_0.x", "M_1.x", "M_2.x"}));
    // A file is not a folder; an existing folder gives no warning.
    WindowFixture::writeFile(f.folderText() + QStringLiteral("plain"), "x");
    // The path exists but names a plain file, and gets the same warning as a missing folder: the
    // second box.
    f.window->lblFolder()->setText(f.folderText() + QStringLiteral("plain/"));
    f.window->cmdBtn_Click(0);
    QCOMPARE(fakeRuntime().boxes.size(), 2);
    f.window->lblFolder()->setText(f.folderText());
    f.window->cmdBtn_Click(0);
    // Still the two boxes from before, so the scan of the existing folder added none.
    QCOMPARE(fakeRuntime().boxes.size(), 2);
}

void TestResults::nothingLeaksWhileTheProgramRuns()
{
    // The real runtime checks for leaks as it ends the program, which the fake one never does:
    // check here, after scans, the version dialog, the folder chooser, copies and a save, with
    // the window still open.
    WindowFixture f;
    f.setPattern(QStringLiteral("L_"), QStringLiteral("0"), QStringLiteral("999"),
                 QStringLiteral("3"), QStringLiteral(".x"));
    f.window->cmdBtn_Click(0);
    // The second scan replaces the first one's list, so what the first one held has to be released
    // as well.
    f.window->cmdBtn_Click(0);
    f.window->lstResult()->copyAll();
    QVERIFY(clipboardText().startsWith(u"L_000.x\n"));
    f.window->lstResult()->copyFrames();
    // Answers the version dialog opened by the click below. It may be any modal widget, so it is
    // not cast to a file dialog as in answerFileDialog().
    QTimer::singleShot(0, [] {
        if (QWidget *dialog = QApplication::activeModalWidget())
            QMetaObject::invokeMethod(dialog, "accept", Qt::QueuedConnection);
    });
    f.window->cmdBtn_Click(2);
    // The folder chooser is cancelled, so the folder stays as it was.
    answerFileDialog(QString());
    QTest::mouseClick(f.window->cmdSearchFld(), Qt::LeftButton);
    QTemporaryDir out;
    answerFileDialog(out.filePath(QStringLiteral("names.txt")));
    f.window->lstResult()->saveAsText();
    QGuiApplication::clipboard()->clear();
    // Delivers what the steps above have posted, so that it is dealt with before the check.
    QCoreApplication::processEvents();
#if defined(__SANITIZE_ADDRESS__)
    // Gives a value other than zero if leaks were found and lets the program go on, so a leak is
    // reported as a failure of this test.
    QCOMPARE(__lsan_do_recoverable_leak_check(), 0);
#else
    QSKIP("leaks are checked in the sanitizer build");
#endif
}

MORVENT_TEST_MAIN(TestResults)
#include "tst_results.moc"
