// SPDX-License-Identifier: MIT
// The folder of a scan as the user gives it: through the chooser or by a drop on the window.
#include "core/code_page.h"
#include "engine/failure.h"
#include "main_window/elided_label.h"
#include "platform/folder_dialog.h"
#include "support/test_main.h"
#include "support/window_fixture.h"

#include <QApplication>
#include <QContextMenuEvent>
#include <QDir>
#include <QFileDialog>
#include <QFileInfo>
#include <QHelpEvent>
#include <QMenu>
#include <QMimeData>
#include <QPushButton>
#include <QScopeGuard>
#include <QTimer>
#include <QToolTip>
#include <QTreeView>
#include <QUrl>
#include <fcntl.h>
#include <qpa/qplatformdrag.h>
#include <qpa/qwindowsysteminterface.h>
#include <sys/stat.h>

using mdlMorvent::gstrPendingErr;

namespace {

// The dialog functions, answering with a path given beforehand (a null one is a cancel) and
// counting the item lists made and released.
class CountingDialog : public platform::FolderDialogApi
{
  public:
    // The order matters: the request and the pointer are recorded first, then whileOpen runs at
    // the moment a real dialog would be on screen, and the answer comes last. A list is counted in
    // made only when one is really returned.
    platform::ItemList browseForFolder(const platform::BrowseInfo &info) override
    {
        seen = info;
        pointerWhileOpen = fakeRuntime().appPointer;
        if (whileOpen)
            whileOpen();
        // isNull and not isEmpty: only a default-made QString is a cancel.
        if (answer.isNull())
            return nullptr;
        ++made;
        return platform::makeItemList(answer);
    }
    // Raises the failure between getting the list and reading its path, the stretch in which the
    // caller holds a list it still has to release. Otherwise the real function does the reading.
    bool getPathFromIdList(platform::ItemList list, char *buffer) override
    {
        if (failReading)
            engine::raiseFailure(engine::PathAccessError);
        return platform::qtFolderDialog().getPathFromIdList(list, buffer);
    }
    // Keeps two counts, because the caller releases after a cancel as well: releaseCalls goes up
    // on a null list, freed does not. The list came from platform::makeItemList, so it goes on to
    // the platform's own release.
    void freeItemList(platform::ItemList list) override
    {
        ++releaseCalls;
        if (list)
            ++freed;
        platform::qtFolderDialog().freeItemList(list);
    }

    QString answer;
    bool failReading = false;
    std::function<void()> whileOpen;
    platform::BrowseInfo seen;
    // Stays at -1 until the dialog has been opened, so a test cannot mistake a dialog that never
    // came for one with the default pointer.
    int pointerWhileOpen = -1;
    int made = 0;
    int freed = 0;
    int releaseCalls = 0;
};

// Puts the counting dialog into the global runtime for the life of one test. The base class builds
// the window before the dialog member exists and destroys it after that member is gone, so the
// runtime's pointer is set in the constructor body and taken back in the destructor body, while
// the dialog is still alive.
struct ChooserFixture : WindowFixture
{
    CountingDialog dialog;
    ChooserFixture() { fakeRuntime().dialog = &dialog; }
    ~ChooserFixture() { fakeRuntime().dialog = nullptr; }
    // Sets the answer and then clicks the real button. The click handler runs to its end inside
    // mouseClick, so a caller can check the label, the boxes and the counts straight away.
    void choose(const QString &answer)
    {
        dialog.answer = answer;
        QTest::mouseClick(window->cmdSearchFld(), Qt::LeftButton);
    }
};

} // namespace

// Tests on ChooserFixture get their answers from CountingDialog and can count lists and pointer
// changes. Those on a plain WindowFixture open the real dialog, call dropPath or makeFolderMenu,
// or send events as the platform would.
class TestFolderChooser : public QObject
{
    Q_OBJECT

  private slots:
    void choiceSetsTheFolderWithOneSeparator_data();
    void choiceSetsTheFolderWithOneSeparator();
    void cancelChangesNothing();
    void dialogIsDescribedAsAsked();
    void pointerIsTheDefaultWhileTheDialogIsOpen();
    void failureAfterTheDialogReleasesTheItemList();
    void chosenDuringAScanAppliesToTheFollowingNumbers();
    void realDialogChoosesAndCancels();
    void dialogsWriteDatesSizesAndTypesInJapanese_data();
    void dialogsWriteDatesSizesAndTypesInJapanese();
    void droppedFolderIsTakenAsChosen();
    void droppedFileGivesFolderAndPattern_data();
    void droppedFileGivesFolderAndPattern();
    void droppedTooLongPathIsRefused();
    void droppedFileTakesItsWholeSeries();
    void folderMenuListsAndAppliesTheSeries();
    void seriesTheFieldsCannotHold_data();
    void seriesTheFieldsCannotHold();
    void folderAndItsButtonSayThatTheyHaveAMenu();
    void realDropEventIsHandled();
    void dropOnAnyPartOfTheWindowIsTheWindowsDrop_data();
    void dropOnAnyPartOfTheWindowIsTheWindowsDrop();
    void textDragOnANumberFieldIsRefusedUnlessDigits_data();
    void textDragOnANumberFieldIsRefusedUnlessDigits();
};

void TestFolderChooser::choiceSetsTheFolderWithOneSeparator_data()
{
    QTest::addColumn<QString>("chosen");
    QTest::addColumn<QString>("shown"); // null: refused as too long
    QTest::newRow("root") << "/"
                          << "/";
    QTest::newRow("folder") << "/tmp/series"
                            << "/tmp/series/";
    QTest::newRow("Japanese folder") << "/tmp/画像 2"
                                     << "/tmp/画像 2/";
    // "/" and 253 letters are 254 bytes, and the separator makes 255. One letter more, in the next
    // row, is refused.
    QTest::newRow("254 bytes fit") << QStringLiteral("/") + QString(253, u'd')
                                   << QStringLiteral("/") + QString(253, u'd') + u'/';
    QTest::newRow("255 bytes are too long")
        << QStringLiteral("/") + QString(254, u'd') << QString();
    // Three bytes a character: 85 characters and the separator are 256 bytes.
    QTest::newRow("too long in UTF-8") << QStringLiteral("/") + QString(85, u'あ') << QString();
}

void TestFolderChooser::choiceSetsTheFolderWithOneSeparator()
{
    QFETCH(QString, chosen);
    QFETCH(QString, shown);
    ChooserFixture f;
    // A refused choice has to leave this text alone, so it doubles as the expected value when the
    // row's shown column is null.
    const QString before = f.window->lblFolder()->text();
    const QString expected = shown.isNull() ? before : shown;
    f.choose(chosen);
    QCOMPARE(f.window->lblFolder()->text(), expected);
    f.choose(chosen); // the same folder again gives the same text
    QCOMPARE(f.window->lblFolder()->text(), expected);
    // Every list the dialog made is released once, whether taken or refused.
    QCOMPARE(f.dialog.made, 2);
    QCOMPARE(f.dialog.freed, 2);
    QCOMPARE(f.dialog.releaseCalls, 2);
    QCOMPARE(fakeRuntime().appPointer, int(platform::DefaultPointer));
    if (!shown.isNull()) {
        QVERIFY(fakeRuntime().boxes.isEmpty());
        return;
    }
    // Two choices were made and each was refused, so each gets its own box.
    QCOMPARE(fakeRuntime().boxes.size(), 2);
    for (const FakeRuntime::Box &box : std::as_const(fakeRuntime().boxes)) {
        QCOMPARE(box.style, 48);
        QCOMPARE(box.text, QStringLiteral("選択したフォルダのパスが長すぎます。\r\n"
                                          "パスが254バイト以内のフォルダを選んでください。"));
    }
}

void TestFolderChooser::cancelChangesNothing()
{
    ChooserFixture f;
    const QString before = f.window->lblFolder()->text();
    f.choose(QString());
    QCOMPARE(f.window->lblFolder()->text(), before);
    QVERIFY(fakeRuntime().boxes.isEmpty());
    // The counts differ here on purpose: one release call, and no list behind it.
    QCOMPARE(f.dialog.releaseCalls, 1); // released also when none, which does nothing
    QCOMPARE(f.dialog.freed, 0);
}

void TestFolderChooser::dialogIsDescribedAsAsked()
{
    ChooserFixture f;
    // A cancel is enough for this test, since the fake records the request before it answers.
    f.choose(QString());
    QCOMPARE(f.dialog.seen.owner, f.window.get());
    QCOMPARE(f.dialog.seen.root, 17);
    QCOMPARE(f.dialog.seen.flags, 3u);
    // The title travels as bytes in the system code page and has to be decoded before it can be
    // compared with the text.
    QCOMPARE(core::CodePage::system().decode(f.dialog.seen.title),
             QStringLiteral("フォルダを選択してください。"));
    QCOMPARE(f.dialog.seen.startFolder, f.folderText());
}

void TestFolderChooser::pointerIsTheDefaultWhileTheDialogIsOpen()
{
    ChooserFixture f;
    // Building the window may already have set the pointer, so the log is emptied to hold the
    // changes of this one click.
    fakeRuntime().appPointers.clear();
    f.choose(QStringLiteral("/tmp"));
    QCOMPARE(f.dialog.pointerWhileOpen, int(platform::DefaultPointer));
    // The exact list fails on a change too many as well as on one too few: the click sets 11 and
    // goes back to 0 twice, and the fake saw the default pointer while it was open.
    QCOMPARE(fakeRuntime().appPointers, (QList<int>{11, 0, 11, 0}));
}

void TestFolderChooser::failureAfterTheDialogReleasesTheItemList()
{
    ChooserFixture f;
    const QString before = f.window->lblFolder()->text();
    // The choice itself succeeds and the failure strikes when the path is read, with one list made
    // and not yet released.
    f.dialog.failReading = true;
    f.choose(QStringLiteral("/tmp"));
    QCOMPARE(f.dialog.made, 1);
    // The clean-up runs on the failing path too, and only once; a second release would show in
    // releaseCalls.
    QCOMPARE(f.dialog.freed, 1);
    QCOMPARE(f.dialog.releaseCalls, 1);
    QCOMPARE(f.window->lblFolder()->text(), before);
    QCOMPARE(fakeRuntime().boxes.size(), 1);
    QCOMPARE(fakeRuntime().boxes.first().style, 16);
    QVERIFY(fakeRuntime().boxes.first().text.endsWith(u"\r\n\r\nfrmMain,cmdSearchFld_Click"));
    // The failure was shown at once in the handler's own box, so nothing may stay behind for a
    // later Execute to show again.
    QVERIFY(gstrPendingErr.isEmpty());
    QCOMPARE(fakeRuntime().appPointer, int(platform::DefaultPointer));
}

void TestFolderChooser::chosenDuringAScanAppliesToTheFollowingNumbers()
{
    ChooserFixture f;
    QTemporaryDir other;
    // Only numbers 2 and 3 exist in the other folder. Once the scan looks there it finds both, so
    // they stay out of the list of missing names.
    for (const char *name : {"C_2.x", "C_3.x"}) {
        QFile file(QDir(other.path()).filePath(QLatin1String(name)));
        QVERIFY(file.open(QIODevice::WriteOnly));
    }
    f.setPattern(QStringLiteral("C_"), QStringLiteral("0"), QStringLiteral("3"),
                 QStringLiteral("1"), QStringLiteral(".x"));
    bool clicked = false;
    qint64 pumpsWhileOpen = -1;
    f.dialog.whileOpen = [&] { pumpsWhileOpen = fakeRuntime().pumps; };
    // The button is clicked from inside the running scan, when the status label shows number 1.
    // The flag is set before the click, because events pumped during the choice could enter this
    // hook again while the label still reads "C_1.x".
    fakeRuntime().onPump = [&] {
        if (clicked || f.window->lblStatus()->text() != QStringLiteral("C_1.x"))
            return;
        clicked = true;
        const qint64 before = fakeRuntime().pumps;
        f.choose(other.path());
        // The scan waited: no number was tested while the dialog was open.
        QCOMPARE(pumpsWhileOpen, before);
        QCOMPARE(f.window->lblStatus()->text(), QStringLiteral("C_1.x"));
    };
    f.window->cmdBtn_Click(0);
    // Numbers 0 and 1 were looked for in the old folder and are missing there. Numbers 2 and 3
    // were looked for in the new one, so the folder is read anew as the scan goes on.
    QCOMPARE(f.results(), QStringList({"C_0.x", "C_1.x"}));
}

void TestFolderChooser::realDialogChoosesAndCancels()
{
    WindowFixture f;
    QTemporaryDir chosen;
    QString title;
    QString startedAt;
    QWidget *parent = nullptr;
    bool dirsOnly = false;
    // The click below does not return until the dialog closes, so the timer is started first and
    // fires inside the dialog's own event loop. Values are copied out and compared later: QCOMPARE
    // in the lambda would only leave the lambda, and the dialog would stay open.
    QTimer::singleShot(0, [&] {
        auto *dialog = qobject_cast<QFileDialog *>(QApplication::activeModalWidget());
        if (!dialog)
            return;
        title = dialog->windowTitle();
        startedAt = dialog->directory().absolutePath();
        parent = dialog->parentWidget();
        dirsOnly = dialog->testOption(QFileDialog::ShowDirsOnly) &&
                   dialog->testOption(QFileDialog::DontUseNativeDialog) &&
                   dialog->fileMode() == QFileDialog::Directory;
        dialog->setDirectory(chosen.path());
        // QFileDialog keeps accept protected, so it is invoked by name through the meta-object.
        QMetaObject::invokeMethod(dialog, "accept");
    });
    QTest::mouseClick(f.window->cmdSearchFld(), Qt::LeftButton);
    QCOMPARE(title, QStringLiteral("フォルダを選択してください。"));
    // It opens at the folder in the text, not at the root.
    QCOMPARE(startedAt, QDir(f.programFolder.path()).absolutePath());
    QCOMPARE(parent, f.window.get());
    QVERIFY(dirsOnly);
    QCOMPARE(f.window->lblFolder()->text(), QDir(chosen.path()).absolutePath() + u'/');

    const QString before = f.window->lblFolder()->text();
    // Arms one timer for one dialog, so it has to be called before each click that opens another.
    // It notes where the dialog started before closing it.
    const auto cancel = [&startedAt] {
        QTimer::singleShot(0, [&startedAt] {
            if (auto *dialog = qobject_cast<QFileDialog *>(QApplication::activeModalWidget())) {
                startedAt = dialog->directory().absolutePath();
                dialog->reject();
            }
        });
    };
    cancel();
    QTest::mouseClick(f.window->cmdSearchFld(), Qt::LeftButton);
    QCOMPARE(f.window->lblFolder()->text(), before);
    // The second dialog starts in the folder chosen through the first, which shows that the start
    // folder follows the label.
    QCOMPARE(startedAt, QDir(chosen.path()).absolutePath());
    QVERIFY(fakeRuntime().boxes.isEmpty());
    // A folder text that names a folder no longer there (an unmounted disk, a folder renamed):
    // the dialog opens at its nearest parent that is there, not at the root.
    f.window->lblFolder()->setText(chosen.filePath(QStringLiteral("gone/deeper/")));
    cancel();
    QTest::mouseClick(f.window->cmdSearchFld(), Qt::LeftButton);
    QCOMPARE(startedAt, QDir(chosen.path()).absolutePath());
    // One none of whose parents is there: at the root.
    f.window->lblFolder()->setText(QStringLiteral("no-such-place/gone/"));
    cancel();
    QTest::mouseClick(f.window->cmdSearchFld(), Qt::LeftButton);
    QCOMPARE(startedAt, QStringLiteral("/"));
}

void TestFolderChooser::dialogsWriteDatesSizesAndTypesInJapanese_data()
{
    QTest::addColumn<bool>("save"); // the save dialog of the result list, else the folder chooser
    QTest::newRow("the folder chooser") << false;
    QTest::newRow("the save dialog") << true;
}

void TestFolderChooser::dialogsWriteDatesSizesAndTypesInJapanese()
{
    // The suite runs under LC_ALL=C.UTF-8, where Qt would write "1/2/26 3:04 PM", "JPEG image"
    // and "Folder".
    QFETCH(bool, save);
    WindowFixture f;
    QTemporaryDir folder;
    // A fixed time with one-digit month and day and an afternoon hour brings out the zero padding
    // and the 24-hour clock: the view must read "2026/01/02 15:04".
    const QDateTime when(QDate(2026, 1, 2), QTime(15, 4));
    const QString picture = folder.filePath(QStringLiteral("scan_0001.jpg"));
    WindowFixture::writeFile(picture, QByteArray(2000, 'x'));
    QVERIFY(QDir().mkdir(folder.filePath(QStringLiteral("frames"))));
    for (const QString &path : {picture, folder.filePath(QStringLiteral("frames"))}) {
        // The two entries are access and modification time, and the view shows the second. They
        // are set after the file is written and the folder made, since either step would set the
        // time to now.
        const timespec times[2] = {{when.toSecsSinceEpoch(), 0}, {when.toSecsSinceEpoch(), 0}};
        QCOMPARE(::utimensat(AT_FDCWD, QFile::encodeName(path).constData(), times, 0), 0);
    }
    QMap<QString, QStringList> rows; // name: size, type, date
    QString headers;
    bool loaded = false;
    QTimer::singleShot(0, [&] {
        auto *dialog = qobject_cast<QFileDialog *>(QApplication::activeModalWidget());
        if (!dialog)
            return;
        dialog->setDirectory(folder.path());
        // "treeView" is the object name of the detail list inside Qt's own dialog, the one with
        // the columns this test reads. A native dialog would have no such child.
        auto *view = dialog->findChild<QTreeView *>(QStringLiteral("treeView"));
        const QAbstractItemModel *model = view->model();
        // The file system model fills in the background, so the rows are read again at each poll.
        // The save dialog lists the folder and the picture, two rows; the chooser lists folders
        // only, one row. The map sorts by name, so first() is "frames", and its entry 1 is the
        // type, which has to be there before the wait ends.
        auto complete = [&] {
            rows.clear();
            const QModelIndex root = view->rootIndex();
            for (int r = 0; r < model->rowCount(root); ++r) {
                QStringList row;
                for (int c = 1; c < 4; ++c)
                    row << model->index(r, c, root).data().toString().trimmed();
                rows[model->index(r, 0, root).data().toString()] = row;
            }
            return rows.size() == (save ? 2 : 1) && !rows.first()[1].isEmpty();
        };
        loaded = QTest::qWaitFor(complete, 120000);
        for (int c = 0; c < 4; ++c)
            headers += model->headerData(c, Qt::Horizontal).toString() + u'|';
        // Reached whether or not the wait succeeded, since the call that opened the dialog is
        // still blocked and would otherwise never return.
        dialog->reject();
    });
    if (save)
        platform::chooseFileToSave(f.window.get(), QStringLiteral("テキストで保存"), folder.path(),
                                   QStringLiteral("missing.txt"));
    else
        QTest::mouseClick(f.window->cmdSearchFld(), Qt::LeftButton);
    // Checked before the rows, so a timeout is reported as such and not as a wrong text.
    QVERIFY(loaded);
    QCOMPARE(headers, QStringLiteral("名前|サイズ|タイプ|更新日|"));
    QCOMPARE(rows.value(QStringLiteral("frames")),
             (QStringList{QString(), "フォルダ", "2026/01/02 15:04"}));
    // The folder chooser shows no files, so the picture can be checked only in the save dialog.
    // 2000 bytes divided by 1024 is 1.95 KiB.
    if (save)
        QCOMPARE(rows.value(QStringLiteral("scan_0001.jpg")),
                 (QStringList{"1.95 KiB", "JPEG 画像", "2026/01/02 15:04"}));
}

void TestFolderChooser::droppedFolderIsTakenAsChosen()
{
    WindowFixture f;
    QTemporaryDir dropped;
    const QStringList before = f.fields();
    f.window->dropPath(dropped.path());
    QCOMPARE(f.window->lblFolder()->text(), dropped.path() + u'/');
    // Entry 0 of fields() is the folder and the five text fields follow. The dropped folder is
    // empty, so there is no series to take a pattern from.
    QCOMPARE(f.fields().mid(1), before.mid(1)); // the pattern stays
    // A path that already ends in a separator must not gain a second one, and the root below must
    // stay a single "/".
    f.window->dropPath(dropped.path() + u'/');
    QCOMPARE(f.window->lblFolder()->text(), dropped.path() + u'/');
    f.window->dropPath(QStringLiteral("/"));
    QCOMPARE(f.window->lblFolder()->text(), QStringLiteral("/"));
    QVERIFY(fakeRuntime().boxes.isEmpty());
}

void TestFolderChooser::droppedFileGivesFolderAndPattern_data()
{
    QTest::addColumn<QString>("name");
    QTest::addColumn<QStringList>("pattern"); // FRONT, FIGURE, REAR; START and END stay
    // The sample carries START, which the test sets to 7, in the width taken from the name:
    // "scan_0042.jpg" has four digits and gives "scan_0007.jpg".
    QTest::addColumn<QString>("sample");
    // How a name splits is the name rule's; here, that the window takes what it gives.
    QTest::newRow("pattern taken")
        << "scan_0042.jpg" << QStringList{"scan_", "4", ".jpg"} << "scan_0007.jpg";
    QTest::newRow("no digits: the pattern stays")
        << "notes.txt" << QStringList{"Test_", "4", ".txt"} << "Test_0007.txt";
    QTest::newRow("Japanese") << "画像_05.png" << QStringList{"画像_", "2", ".png"}
                              << "画像_07.png";
}

void TestFolderChooser::droppedFileGivesFolderAndPattern()
{
    QFETCH(QString, name);
    QFETCH(QStringList, pattern);
    QFETCH(QString, sample);
    WindowFixture f;
    // START and END are moved off their defaults, so finding 7 and 99 afterwards shows that a lone
    // file did not touch them.
    f.setField(1, QStringLiteral("7"));
    f.setField(2, QStringLiteral("99"));
    QTemporaryDir folder;
    const QString path = QDir(folder.path()).filePath(name);
    WindowFixture::writeFile(path, "x");
    f.window->dropPath(path);
    QCOMPARE(f.window->lblFolder()->text(), folder.path() + u'/');
    QCOMPARE(f.fields().mid(1), (QStringList{pattern[0], "7", "99", pattern[1], pattern[2]}));
    QCOMPARE(f.window->lblSample()->text(), sample);
}

void TestFolderChooser::droppedFileTakesItsWholeSeries()
{
    // A file of a series 1001-1100 dropped while START and END hold 1 and 2000: the scan is of
    // that series, not of 2,000 numbers with 1,903 "missing".
    WindowFixture f;
    f.setField(1, QStringLiteral("1"));
    f.setField(2, QStringLiteral("2000"));
    QTemporaryDir folder;
    QDir d(folder.path());
    for (int n = 1001; n <= 1100; ++n)
        WindowFixture::writeFile(d.filePath(QStringLiteral("plate_%1.dpx").arg(n)), "x");
    // The second series is there for the folder drop further down: with "plate_" and "other_" side
    // by side, the folder alone does not say which one is meant.
    WindowFixture::writeFile(d.filePath(QStringLiteral("other_01.dpx")), "x");
    WindowFixture::writeFile(d.filePath(QStringLiteral("other_02.dpx")), "x");
    // The file comes from the middle of the series, so 1001 and 1100 can only have been found by
    // looking through the folder.
    f.window->dropPath(d.filePath(QStringLiteral("plate_1042.dpx")));
    QCOMPARE(f.fields().mid(1), (QStringList{"plate_", "1001", "1100", "4", ".dpx"}));
    QCOMPARE(f.window->lblSample()->text(), QStringLiteral("plate_1001.dpx"));
    // A folder that holds two series gives the folder only; with one, its series.
    f.setField(1, QStringLiteral("5"));
    f.window->dropPath(folder.path());
    QCOMPARE(f.window->txtText(1)->text(), QStringLiteral("5"));
    QTemporaryDir one;
    for (int n = 1; n <= 3; ++n)
        WindowFixture::writeFile(
            QDir(one.path()).filePath(QStringLiteral("s.%1.exr").arg(n, 3, 10, QLatin1Char('0'))),
            "x");
    // The names are padded, "s.001.exr" to "s.003.exr", but START and END receive plain numbers, 1
    // and 3. The padding goes into FIGURE, which becomes 3.
    f.window->dropPath(one.path());
    QCOMPARE(f.fields(), (QStringList{one.path() + u'/', "s.", "1", "3", "3", ".exr"}));
}

void TestFolderChooser::folderMenuListsAndAppliesTheSeries()
{
    WindowFixture f;
    QTemporaryDir folder;
    QDir d(folder.path());
    // 25 series, the n-th with n frames: the menu shows the 20 largest, the largest first.
    for (int series = 1; series <= 25; ++series) {
        // The loop runs to series + 1, so series 1 has two files and series 25 has 26. The sizes
        // all differ, which leaves no tie in the order of the menu.
        for (int n = 1; n <= series + 1; ++n)
            WindowFixture::writeFile(
                d.filePath(
                    QStringLiteral("s%1_%2.png").arg(series).arg(n, 2, 10, QLatin1Char('0'))),
                "x");
    }
    f.window->lblFolder()->setText(folder.path() + u'/');
    QMenu *menu = f.window->makeFolderMenu(f.window.get());
    const QList<QAction *> actions = menu->actions();
    QCOMPARE(actions.size(), 20);
    // An item shows the pattern with one # per digit, then the first and last number, then the
    // count of files. With 20 of 25 series listed by size, the list ends at s6 with its 7 files.
    QCOMPARE(actions.first()->text(), QStringLiteral("s25_##.png  1～26（26件）"));
    QCOMPARE(actions.last()->text(), QStringLiteral("s6_##.png  1～7（7件）"));
    // The third item is the third largest, series 23 with 24 files, so END becomes 24.
    actions[2]->trigger();
    QCOMPARE(f.fields().mid(1), (QStringList{"s23_", "1", "24", "2", ".png"}));
    QCOMPARE(f.window->lblSample()->text(), QStringLiteral("s23_01.png"));
    // The menu is a child of the window and would otherwise live as long as the window does.
    // Deleting it also keeps it out of the findChild calls below.
    delete menu;
    // An empty folder says so; the right button and the keyboard both open the menu.
    QTemporaryDir empty;
    f.window->lblFolder()->setText(empty.path() + u'/');
    menu = f.window->makeFolderMenu(f.window.get());
    QCOMPARE(menu->actions().size(), 1);
    QCOMPARE(menu->actions().first()->text(), QStringLiteral("連番が見つかりません"));
    // The single item is a message and not a choice, so it must not be selectable.
    QVERIFY(!menu->actions().first()->isEnabled());
    delete menu;
    for (QWidget *w : {static_cast<QWidget *>(f.window->lblFolder()),
                       static_cast<QWidget *>(f.window->cmdSearchFld())}) {
        QCOMPARE(w->contextMenuPolicy(), Qt::CustomContextMenu);
        // A context menu event with the keyboard as its reason is what Shift+F10 or the menu key
        // leads to. Under the custom policy Qt turns it into a signal, and the window answers by
        // making the menu.
        QContextMenuEvent event(QContextMenuEvent::Keyboard, QPoint(2, 2),
                                w->mapToGlobal(QPoint(2, 2)));
        QApplication::sendEvent(w, &event);
        QMenu *shown = f.window->findChild<QMenu *>(QStringLiteral("folderMenu"));
        QVERIFY(shown);
        QTRY_VERIFY_WITH_TIMEOUT(shown->isVisible(), 120000);
        shown->close();
        // Waits until the closed menu is really destroyed. Otherwise findChild could return the
        // label's old menu on the button's turn.
        QTRY_VERIFY_WITH_TIMEOUT(!f.window->findChild<QMenu *>(QStringLiteral("folderMenu")),
                                 120000);
    }
}

namespace {

// A file named by bytes of the code page, as another program may have written it.
void writeByName(const QString &folder, const QByteArray &name)
{
    const QByteArray path = QFile::encodeName(folder) + '/' + name;
    const int fd = ::open(path.constData(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
    QVERIFY(fd >= 0);
    QCOMPARE(::write(fd, "x", 1), 1);
    ::close(fd);
}

} // namespace

void TestFolderChooser::seriesTheFieldsCannotHold_data()
{
    QTest::addColumn<QByteArrayList>("names");
    QTest::addColumn<QString>("item"); // the menu's item for the folder's one series
    QTest::addColumn<QString>("why");  // empty: the fields hold it
    QTest::addColumn<QString>("dropped");
    // Two names separated by "|": the first is expected in the box after the file is dropped, the
    // second after the folder is dropped.
    QTest::addColumn<QString>("refused"); // what the box names, for the file and the folder
    const QString negative = QStringLiteral("負の番号は扱えません");
    // The sign is not part of the width: -002 to 001 is one series of four files with three
    // digits, and its smallest number, -2, is what the fields cannot take.
    QTest::newRow("negative frames")
        << QByteArrayList{"cache.-002.bgeo", "cache.-001.bgeo", "cache.000.bgeo", "cache.001.bgeo"}
        << QStringLiteral("cache.###.bgeo  -2～1（4件）") << negative << "cache.-002.bgeo"
        << "cache.-002.bgeo|cache.###.bgeo";
    QTest::newRow("only negative frames")
        << QByteArrayList{"cache.-005.bgeo", "cache.-006.bgeo"}
        << QStringLiteral("cache.###.bgeo  -6～-5（2件）") << negative << "cache.-005.bgeo"
        << "cache.-005.bgeo|cache.###.bgeo";
    QTest::newRow("ten digits") << QByteArrayList{"f_1000000000.exr", "f_1000000001.exr"}
                                << QStringLiteral("f_##########.exr  1000000000～1000000001（2件）")
                                << QStringLiteral("番号が99999999を超えます") << "f_1000000000.exr"
                                << "f_1000000000.exr|f_##########.exr";
    // The numbers 1 and 2 would fit; it is the width of nine digits that does not. This keeps the
    // width limit apart from the number limit in the row above.
    QTest::newRow("nine digits padded") << QByteArrayList{"f_000000001.exr", "f_000000002.exr"}
                                        << QStringLiteral("f_#########.exr  1～2（2件）")
                                        << QStringLiteral("桁数が8を超えます") << "f_000000001.exr"
                                        << "f_000000001.exr|f_#########.exr";
    // Not UTF-8: shown with the replacement mark, and a drop of the folder says why. (The
    // file's name does not arrive as a path the window could find.)
    QTest::newRow("a Latin-1 name") << QByteArrayList{"caf\xe9_0001.jpg", "caf\xe9_0002.jpg"}
                                    << QStringLiteral("caf\uFFFD_####.jpg  1～2（2件）")
                                    << QStringLiteral("名前をシステムの文字コードで表せません")
                                    << QString() << "|caf\uFFFD_####.jpg";
    // The counter-example: number 2 is absent, so the item reads 1 to 3 with two files, and both
    // drops must be taken.
    QTest::newRow("a series the fields hold")
        << QByteArrayList{"ok_0001.png", "ok_0003.png"}
        << QStringLiteral("ok_####.png  1～3（2件）") << QString() << "ok_0003.png" << QString();
}

void TestFolderChooser::seriesTheFieldsCannotHold()
{
    QFETCH(QByteArrayList, names);
    QFETCH(QString, item);
    QFETCH(QString, why);
    QFETCH(QString, dropped);
    QFETCH(QString, refused);
    WindowFixture f;
    QTemporaryDir folder;
    // QTemporaryDir removes names by their text: a name that is not UTF-8 has none, and would
    // keep the folder. They go by their bytes, however the test ends.
    const auto removeNames = [&] {
        for (const QByteArray &name : std::as_const(names))
            ::unlink((QFile::encodeName(folder.path()) + '/' + name).constData());
    };
    // Declared after folder, so it runs before the folder's destructor, and the names are gone by
    // the time the folder is removed. It also runs when a failed check leaves the test early.
    const auto removed = qScopeGuard(removeNames);
    for (const QByteArray &name : std::as_const(names))
        writeByName(folder.path(), name);
    const QString folderText = folder.path() + u'/';
    f.window->lblFolder()->setText(folderText);
    QMenu *menu = f.window->makeFolderMenu(f.window.get());
    QCOMPARE(menu->actions().size(), 1);
    QAction *action = menu->actions().first();
    if (why.isEmpty()) {
        QCOMPARE(action->text(), item);
        QVERIFY(action->isEnabled());
    } else {
        // Shown, with the reason, and not offered.
        QCOMPARE(action->text(), item + QStringLiteral("  ［") + why + QStringLiteral("］"));
        QVERIFY(!action->isEnabled());
        // The reason reads in the tooltip and the status tip too, not only in the pale text,
        // with what the fields do hold.
        QVERIFY(menu->toolTipsVisible());
        QCOMPARE(action->toolTip(),
                 QStringLiteral("選べません。") + why +
                     QStringLiteral("。\n開始と終了は0～99999999、桁数は1～8です。"));
        // The status bar has one line, so it gets the same text with the line break taken out.
        QCOMPARE(action->statusTip(), QString(action->toolTip()).remove(u'\n'));
    }
    delete menu;

    // A drop the fields cannot hold says why in one box and changes nothing.
    f.window->lblFolder()->setText(f.folderText());
    const QStringList before = f.fields();
    const QString sampleBefore = f.window->lblSample()->text();
    // For "cache.-002.bgeo|cache.###.bgeo" this gives two names, in the same order as the two
    // drops below. In the row that fits it gives one empty name, which is never read because that
    // row leaves the loop body early.
    const QStringList boxNames = refused.split(u'|');
    const QStringList drops{dropped.isEmpty() ? QString() : folder.filePath(dropped),
                            folder.path()};
    for (int i = 0; i < 2; ++i) {
        if (drops[i].isEmpty())
            continue;
        // The list is emptied before each drop, so a count of 1 means one box for this drop.
        fakeRuntime().boxes.clear();
        f.window->dropPath(drops[i]);
        QVERIFY(gstrPendingErr.isEmpty());
        if (why.isEmpty()) {
            QVERIFY(fakeRuntime().boxes.isEmpty());
            // Dropping the file with number 3 still gives START 1, the beginning of the series,
            // and dropping the folder gives the same result.
            QCOMPARE(f.fields().mid(0, 3), (QStringList{folderText, "ok_", "1"}));
            continue;
        }
        QCOMPARE(fakeRuntime().boxes.size(), 1);
        QCOMPARE(fakeRuntime().boxes.first().style, 48);
        QCOMPARE(fakeRuntime().boxes.first().text,
                 QStringLiteral("この連番は入力欄に収まらないため、取り込めません。\r\n") +
                     boxNames[i] + QStringLiteral("\r\n（") + why + QStringLiteral("）"));
        QCOMPARE(f.fields(), before);
        QCOMPARE(f.window->lblSample()->text(), sampleBefore);
    }
    // Nothing is left behind.
    removeNames();
    const QString path = folder.path();
    // remove returns true only if the folder and its contents could be deleted, so a leftover name
    // fails here.
    QVERIFY(folder.remove());
    QVERIFY(!QFileInfo::exists(path));
}

void TestFolderChooser::folderAndItsButtonSayThatTheyHaveAMenu()
{
    WindowFixture f;
    // toolTipText belongs to ElidedLabel, hence the cast; a null result means the window holds a
    // label of another type.
    auto *label = qobject_cast<ElidedLabel *>(f.window->lblFolder());
    QVERIFY(label);
    QPushButton *browse = f.window->cmdSearchFld();
    // The label takes no focus: the keyboard reaches the menu on 参照, and the tooltip says so.
    QCOMPARE(label->focusPolicy(), Qt::NoFocus);
    // The policy is a set of bits, so the tab bit is tested by itself; a policy that also allows a
    // click passes as well.
    QVERIFY(browse->focusPolicy() & Qt::TabFocus);
    // The tooltip the label shows: the whole path, and under it the hint.
    const QString path = f.folderText();
    label->setText(path);
    QCOMPARE(label->toolTipText(),
             path +
                 QStringLiteral("\n右クリックで、このフォルダにある連番を一覧します。\n"
                                "キーボードでは、「参照」でShift+F10かメニューキーを押します。"));
    QCOMPARE(browse->toolTip(), QStringLiteral("フォルダを選びます。\n"
                                               "右クリック、Shift+F10またはメニューキーで、\n"
                                               "フォルダにある連番を一覧します。"));
    for (QWidget *w : {static_cast<QWidget *>(label), static_cast<QWidget *>(browse)}) {
        QVERIFY(!w->toolTip().contains(QStringLiteral("右ボタン")));
        // Each line a sentence, each sentence ended, and none wider than a tooltip should be.
        const QStringList lines = w->toolTip().split(u'\n');
        QVERIFY(w->toolTip().endsWith(u'。'));
        // The width is measured in the widget's own font, so a longer wording fails here with the
        // offending line as the message.
        for (const QString &line : lines)
            QVERIFY2(w->fontMetrics().horizontalAdvance(line) <= 400, qPrintable(line));
        QVERIFY(w->accessibleDescription().endsWith(u'。'));
    }
    // Shown as a tooltip: what the label gives the tooltip is what it shows.
    QHelpEvent help(QEvent::ToolTip, QPoint(2, 2), label->mapToGlobal(QPoint(2, 2)));
    QApplication::sendEvent(label, &help);
    // The tooltip may appear a little after the event, so its visibility is polled. It is hidden
    // at the end so that it does not stay on screen for the tests that follow.
    QTRY_VERIFY(QToolTip::isVisible());
    QCOMPARE(QToolTip::text(), label->toolTipText());
    QToolTip::hideText();
}

void TestFolderChooser::droppedTooLongPathIsRefused()
{
    WindowFixture f;
    QTemporaryDir base;
    const QString before = f.window->lblFolder()->text();
    // Real folders whose paths are 255 bytes: too long, whether the folder itself or a file in
    // it is dropped.
    const QString prefix = base.path() + u'/';
    // The number of bytes left for the last name if the whole path is to have 255. It is counted
    // in UTF-8, since the limit is in bytes and not in characters.
    const qsizetype room = 255 - prefix.toUtf8().size();
    const QString tooLong = prefix + QString(room, u'd');
    QVERIFY(QDir().mkdir(tooLong));
    f.window->dropPath(tooLong);
    // Each あ takes three bytes and the rest is filled with single-byte letters. With 235 bytes of
    // room that is 78 × 3 = 234 and one "a", so the path has exactly 255 bytes at any length of
    // the temporary folder's name.
    const QString japanese = prefix + QString(room / 3, u'あ') + QString(room % 3, u'a');
    QCOMPARE(japanese.toUtf8().size(), 255);
    QVERIFY(QDir().mkdir(japanese));
    WindowFixture::writeFile(japanese + QStringLiteral("/a_01.txt"), "x");
    // It is the file's folder that is measured here, the part that would go into the label. The
    // pattern must not be taken either, so FRONT still reads "Test_" below.
    f.window->dropPath(japanese + QStringLiteral("/a_01.txt"));
    QCOMPARE(f.window->lblFolder()->text(), before);
    QCOMPARE(f.window->txtText(0)->text(), QStringLiteral("Test_"));
    QCOMPARE(fakeRuntime().boxes.size(), 2);
    for (const FakeRuntime::Box &box : std::as_const(fakeRuntime().boxes)) {
        QCOMPARE(box.style, 48);
        QCOMPARE(box.text, QStringLiteral("選択したフォルダのパスが長すぎます。\r\n"
                                          "パスが254バイト以内のフォルダを選んでください。"));
    }
    // 254 bytes fit.
    const QString fits = prefix + QString(room - 1, u'e');
    QVERIFY(QDir().mkdir(fits));
    f.window->dropPath(fits);
    QCOMPARE(f.window->lblFolder()->text(), fits + u'/');
    // Something no longer there changes nothing.
    f.window->dropPath(prefix + QStringLiteral("gone_01.txt"));
    QCOMPARE(f.window->lblFolder()->text(), fits + u'/');
    // The count is still 2: neither the path that fits nor the one that is gone opened a box.
    QCOMPARE(fakeRuntime().boxes.size(), 2);
}

void TestFolderChooser::realDropEventIsHandled()
{
    WindowFixture f;
    QTemporaryDir folder;
    const QString first = QDir(folder.path()).filePath(QStringLiteral("img_0001.png"));
    WindowFixture::writeFile(first, "x");
    QMimeData data;
    // The second item is a folder that could be taken as well, so the result shows which of the
    // two was used.
    data.setUrls({QUrl::fromLocalFile(first), QUrl::fromLocalFile(QStringLiteral("/tmp"))});
    const QPoint at(20, 20);
    QDragEnterEvent enter(at, Qt::CopyAction, &data, Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(f.window.get(), &enter);
    QVERIFY(enter.isAccepted());
    QDropEvent drop(at, Qt::CopyAction, &data, Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(f.window.get(), &drop);
    QCOMPARE(f.window->lblFolder()->text(), folder.path() + u'/'); // the first item counts
    QCOMPARE(f.window->txtText(0)->text(), QStringLiteral("img_"));
    // Text that is not a local file is not taken.
    QMimeData text;
    text.setText(QStringLiteral("/tmp"));
    QDragEnterEvent refused(at, Qt::CopyAction, &text, Qt::LeftButton, Qt::NoModifier);
    // Starts the event as not accepted, so it would take the window's own answer to turn it into
    // an accepted one.
    refused.setAccepted(false);
    QApplication::sendEvent(f.window.get(), &refused);
    QVERIFY(!refused.isAccepted());
}

void TestFolderChooser::dropOnAnyPartOfTheWindowIsTheWindowsDrop_data()
{
    QTest::addColumn<QString>("target"); // the object name of what the drop lands on
    QTest::addColumn<bool>("folder");    // a folder is dropped, else a file
    // Ten targets, each with a file and a folder, give twenty rows. They include the text fields,
    // which handle drops of text themselves and could keep the drop from the window.
    for (const char *target : {"txtText0", "txtText1", "txtText2", "txtText3", "txtText4",
                               "lstResult", "lblFolder", "lblSample", "cmdBtn0", "cmdSearchFld"}) {
        QTest::newRow((QByteArray(target) + ": a file").constData()) << target << false;
        QTest::newRow((QByteArray(target) + ": a folder").constData()) << target << true;
    }
}

void TestFolderChooser::dropOnAnyPartOfTheWindowIsTheWindowsDrop()
{
    // As the desktop delivers a drop: to the window, at a point, for Qt to find the widget there.
    QFETCH(QString, target);
    QFETCH(bool, folder);
    WindowFixture f;
    QTemporaryDir base;
    // The folder gets the same name as the file, digits and extension included. The pattern must
    // come from a file's name only, so after the folder drop it is still the default.
    const QString dropped = QDir(base.path()).filePath(QStringLiteral("shot_00042.exr"));
    if (folder)
        QVERIFY(QDir().mkdir(dropped));
    else
        WindowFixture::writeFile(dropped, "x");
    QWidget *on = f.window->findChild<QWidget *>(target);
    QVERIFY(on);
    // The platform reports a drop in window coordinates, so the centre of the target is mapped to
    // them.
    const QPoint at = on->mapTo(f.window.get(), on->rect().center());
    // Makes sure that some child of the window really lies at this point, so that the drop does
    // not simply land on the bare window.
    QCOMPARE(f.window->childAt(at)->window(), f.window.get());
    QMimeData data;
    data.setUrls({QUrl::fromLocalFile(dropped)});
    // A text field could insert this text as its own drop. The checks below show that the file URL
    // wins and that no field receives the path.
    data.setText(dropped); // file managers offer the path as text too
    QWindow *window = f.window->windowHandle();
    // The drag goes in ahead of the drop, as on a desktop, because it is during the drag that Qt
    // finds the widget under the point and asks whether it accepts. Both calls return the answer
    // directly.
    const QPlatformDragQtResponse drag = QWindowSystemInterface::handleDrag(
        window, &data, at, Qt::CopyAction | Qt::MoveAction, Qt::LeftButton, Qt::NoModifier);
    QVERIFY(drag.isAccepted());
    const QPlatformDropQtResponse drop = QWindowSystemInterface::handleDrop(
        window, &data, at, Qt::CopyAction | Qt::MoveAction, Qt::LeftButton, Qt::NoModifier);
    QVERIFY(drop.isAccepted());
    if (folder) {
        QCOMPARE(f.window->lblFolder()->text(), dropped + u'/');
        QCOMPARE(f.fields().mid(1), (QStringList{"Test_", "0", "9999", "4", ".txt"}));
    } else {
        QCOMPARE(f.window->lblFolder()->text(), base.path() + u'/');
        // "shot_00042.exr" gives FRONT, a width of 5 and REAR. It is alone in its folder, so START
        // and END keep 0 and 9999.
        QCOMPARE(f.fields().mid(1), (QStringList{"shot_", "0", "9999", "5", ".exr"}));
    }
    QVERIFY(fakeRuntime().boxes.isEmpty());
    // The next Execute scans the pattern the drop gave.
    f.window->cmdBtn_Click(0);
    QVERIFY(fakeRuntime().boxes.isEmpty());
}

void TestFolderChooser::textDragOnANumberFieldIsRefusedUnlessDigits_data()
{
    QTest::addColumn<int>("field");
    QTest::addColumn<QString>("text");
    QTest::addColumn<bool>("accepted");
    QTest::newRow("digits on START") << 1 << "42" << true;
    QTest::newRow("a negative number on END") << 2 << "-1" << false;
    QTest::newRow("a name on FIGURE") << 3 << "scan_" << false;
    // "-1" is refused on END but taken here, so the answer depends on the field and not on the
    // text alone.
    QTest::newRow("a negative number on FRONT") << 0 << "-1" << true;
    QTest::newRow("a name on REAR") << 4 << ".png" << true;
}

void TestFolderChooser::textDragOnANumberFieldIsRefusedUnlessDigits()
{
    // Refused as a drag, not taken and then dropped: a move from another field then leaves the
    // text where it was.
    QFETCH(int, field);
    QFETCH(QString, text);
    QFETCH(bool, accepted);
    WindowFixture f;
    QLineEdit *edit = f.window->txtText(field);
    const QString before = edit->text();
    // Near the right edge the drop lands behind the text, which is why the last check can expect
    // the old text followed by the new.
    const QPoint at = edit->mapTo(f.window.get(), QPoint(edit->width() - 2, edit->height() / 2));
    QMimeData data;
    data.setText(text);
    QWindow *window = f.window->windowHandle();
    const QPlatformDragQtResponse drag = QWindowSystemInterface::handleDrag(
        window, &data, at, Qt::MoveAction, Qt::LeftButton, Qt::NoModifier);
    QCOMPARE(drag.isAccepted(), accepted);
    // The drop is sent even when the drag was refused, and it has to be refused as well, leaving
    // the field unchanged.
    const QPlatformDropQtResponse drop = QWindowSystemInterface::handleDrop(
        window, &data, at, Qt::MoveAction, Qt::LeftButton, Qt::NoModifier);
    QCOMPARE(drop.isAccepted(), accepted);
    // On START "0" becomes "042", on FRONT "Test_" becomes "Test_-1", and END keeps "9999" because
    // "-1" is refused.
    QCOMPARE(edit->text(), accepted ? before + text : before);
}

MORVENT_TEST_MAIN(TestFolderChooser)
#include "tst_folder_chooser.moc"
