#include "core/code_page.h"
#include "core/failure.h"
#include "platform/folder_dialog.h"
#include "support/test_main.h"
#include "support/window_fixture.h"

#include <QApplication>
#include <QDir>
#include <QFileDialog>
#include <QTimer>

using mdlMorvent::gstrPendingErr;

namespace {

// The dialog functions, answering with a path given beforehand (a null one is a cancel) and
// counting the item lists made and released.
class CountingDialog : public platform::FolderDialogApi
{
  public:
    platform::ItemList browseForFolder(const platform::BrowseInfo &info) override
    {
        seen = info;
        pointerWhileOpen = fakeRuntime().appPointer;
        if (whileOpen)
            whileOpen();
        if (answer.isNull())
            return nullptr;
        ++made;
        return platform::makeItemList(answer);
    }
    bool getPathFromIdList(platform::ItemList list, char *buffer) override
    {
        if (failReading)
            core::raiseFailure(core::PathAccessError);
        return platform::qtFolderDialog().getPathFromIdList(list, buffer);
    }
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
    int pointerWhileOpen = -1;
    int made = 0;
    int freed = 0;
    int releaseCalls = 0;
};

struct ChooserFixture : WindowFixture
{
    CountingDialog dialog;
    ChooserFixture() { fakeRuntime().dialog = &dialog; }
    ~ChooserFixture() { fakeRuntime().dialog = nullptr; }
    void choose(const QString &answer)
    {
        dialog.answer = answer;
        QTest::mouseClick(window->cmdSearchFld(), Qt::LeftButton);
    }
};

} // namespace

class TestFolderChooser : public QObject
{
    Q_OBJECT

  private slots:
    void choiceSetsTheFolderWithOneSeparator_data();
    void choiceSetsTheFolderWithOneSeparator();
    void cancelChangesNothing();
    void dialogIsDescribedAsAsked();
    void pointerIsTheDefaultWhileTheDialogIsOpen();
    void tooLongPathIsRefused();
    void failureAfterTheDialogReleasesTheItemList();
    void chosenDuringAScanAppliesToTheFollowingNumbers();
    void realDialogChoosesAndCancels();
};

void TestFolderChooser::choiceSetsTheFolderWithOneSeparator_data()
{
    QTest::addColumn<QString>("chosen");
    QTest::addColumn<QString>("shown");
    QTest::newRow("root") << "/"
                          << "/";
    QTest::newRow("folder") << "/tmp/series"
                            << "/tmp/series/";
    QTest::newRow("Japanese folder") << "/tmp/画像 2"
                                     << "/tmp/画像 2/";
    QTest::newRow("254 bytes fit") << QStringLiteral("/") + QString(253, u'd')
                                   << QStringLiteral("/") + QString(253, u'd') + u'/';
}

void TestFolderChooser::choiceSetsTheFolderWithOneSeparator()
{
    QFETCH(QString, chosen);
    QFETCH(QString, shown);
    ChooserFixture f;
    f.choose(chosen);
    QCOMPARE(f.window->lblFolder()->text(), shown);
    f.choose(chosen); // the same folder again gives the same text
    QCOMPARE(f.window->lblFolder()->text(), shown);
    QCOMPARE(f.dialog.made, 2);
    QCOMPARE(f.dialog.freed, 2);
    QCOMPARE(f.dialog.releaseCalls, 2);
    QVERIFY(fakeRuntime().boxes.isEmpty());
}

void TestFolderChooser::cancelChangesNothing()
{
    ChooserFixture f;
    const QString before = f.window->lblFolder()->text();
    f.choose(QString());
    QCOMPARE(f.window->lblFolder()->text(), before);
    QVERIFY(fakeRuntime().boxes.isEmpty());
    QCOMPARE(f.dialog.releaseCalls, 1); // released also when none, which does nothing
    QCOMPARE(f.dialog.freed, 0);
}

void TestFolderChooser::dialogIsDescribedAsAsked()
{
    ChooserFixture f;
    f.choose(QString());
    QCOMPARE(f.dialog.seen.owner, f.window.get());
    QCOMPARE(f.dialog.seen.root, 17);
    QCOMPARE(f.dialog.seen.flags, 3u);
    QCOMPARE(core::CodePage::system().decode(f.dialog.seen.title),
             QStringLiteral("フォルダを選択してください。"));
}

void TestFolderChooser::pointerIsTheDefaultWhileTheDialogIsOpen()
{
    ChooserFixture f;
    fakeRuntime().appPointers.clear();
    f.choose(QStringLiteral("/tmp"));
    QCOMPARE(f.dialog.pointerWhileOpen, int(platform::DefaultPointer));
    QCOMPARE(fakeRuntime().appPointers, (QList<int>{11, 0, 11, 0}));
}

void TestFolderChooser::tooLongPathIsRefused()
{
    ChooserFixture f;
    const QString before = f.window->lblFolder()->text();
    f.choose(QStringLiteral("/") + QString(254, u'd'));
    QCOMPARE(f.window->lblFolder()->text(), before);
    QCOMPARE(fakeRuntime().boxes.size(), 1);
    QCOMPARE(fakeRuntime().boxes.first().style, 48);
    QVERIFY(fakeRuntime().boxes.first().text.contains(u"長すぎます"));
    QCOMPARE(f.dialog.made, 1);
    QCOMPARE(f.dialog.freed, 1);
    QCOMPARE(fakeRuntime().appPointer, int(platform::DefaultPointer));
    // Three bytes a character: 85 characters are 255 bytes, one too many.
    f.choose(QStringLiteral("/") + QString(85, u'あ'));
    QCOMPARE(f.window->lblFolder()->text(), before);
    QCOMPARE(f.dialog.freed, 2);
}

void TestFolderChooser::failureAfterTheDialogReleasesTheItemList()
{
    ChooserFixture f;
    const QString before = f.window->lblFolder()->text();
    f.dialog.failReading = true;
    f.choose(QStringLiteral("/tmp"));
    QCOMPARE(f.dialog.made, 1);
    QCOMPARE(f.dialog.freed, 1);
    QCOMPARE(f.dialog.releaseCalls, 1);
    QCOMPARE(f.window->lblFolder()->text(), before);
    QCOMPARE(fakeRuntime().boxes.size(), 1);
    QCOMPARE(fakeRuntime().boxes.first().style, 16);
    QVERIFY(fakeRuntime().boxes.first().text.endsWith(u"\r\n\r\nfrmMain,cmdSearchFld_Click"));
    QVERIFY(gstrPendingErr.isEmpty());
    QCOMPARE(fakeRuntime().appPointer, int(platform::DefaultPointer));
}

void TestFolderChooser::chosenDuringAScanAppliesToTheFollowingNumbers()
{
    ChooserFixture f;
    QTemporaryDir other;
    for (const char *name : {"C_2.x", "C_3.x"}) {
        QFile file(QDir(other.path()).filePath(QLatin1String(name)));
        QVERIFY(file.open(QIODevice::WriteOnly));
    }
    f.setPattern(QStringLiteral("C_"), QStringLiteral("0"), QStringLiteral("3"),
                 QStringLiteral("1"), QStringLiteral(".x"));
    bool clicked = false;
    qint64 pumpsWhileOpen = -1;
    f.dialog.whileOpen = [&] { pumpsWhileOpen = fakeRuntime().pumps; };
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
        QMetaObject::invokeMethod(dialog, "accept");
    });
    QTest::mouseClick(f.window->cmdSearchFld(), Qt::LeftButton);
    QCOMPARE(title, QStringLiteral("フォルダを選択してください。"));
    QCOMPARE(startedAt, QStringLiteral("/"));
    QCOMPARE(parent, f.window.get());
    QVERIFY(dirsOnly);
    QCOMPARE(f.window->lblFolder()->text(), QDir(chosen.path()).absolutePath() + u'/');

    const QString before = f.window->lblFolder()->text();
    QTimer::singleShot(0, [] {
        if (auto *dialog = qobject_cast<QFileDialog *>(QApplication::activeModalWidget()))
            dialog->reject();
    });
    QTest::mouseClick(f.window->cmdSearchFld(), Qt::LeftButton);
    QCOMPARE(f.window->lblFolder()->text(), before);
    QVERIFY(fakeRuntime().boxes.isEmpty());
}

MORVENT_TEST_MAIN(TestFolderChooser)
#include "tst_folder_chooser.moc"
