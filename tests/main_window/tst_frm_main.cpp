#include "main_window/status_line.h"
#include "morvent_config.h"
#include "platform/twips.h"
#include "support/test_main.h"
#include "support/window_fixture.h"
#include "version_dialog/frm_ver.h"

#include <QApplication>
#include <QFileDialog>
#include <QLabel>
#include <QMenu>
#include <QPushButton>
#include <QSignalSpy>
#include <QTimer>

class TestFrmMain : public QObject
{
    Q_OBJECT

  private slots:
    void beforeLoadEachControlShowsItsName();
    void titleAndClientArea();
    void controlsSitWhereTheLayoutSays_data();
    void controlsSitWhereTheLayoutSays();
    void captionsAndTabOrder();
    void defaultsAndProgramFolder();
    void rootFolderGetsNoSecondSeparator();
    void inputMethodSettings();
    void exitAndCloseBoxRunTheUnload_data();
    void exitAndCloseBoxRunTheUnload();
    void enterAndEscDoNothing();
    void enterClicksTheFocusedButton();
    void unknownCommandIndexDoesNothing();
    void versionCommandOpensTheDialogModally();
    void qtsOwnTextsAreJapanese();
    void windowClassIsAscii();
};

void TestFrmMain::beforeLoadEachControlShowsItsName()
{
    frmMain window;
    QCOMPARE(window.windowTitle(), QStringLiteral("frmMain"));
    for (int i = 0; i < 5; ++i)
        QCOMPARE(window.txtText(i)->text(), QStringLiteral("txtText(%1)").arg(i));
    QCOMPARE(window.lblFolder()->text(), QStringLiteral("lblFolder"));
    QCOMPARE(window.lblSample()->text(), QStringLiteral("lblSample"));
    QCOMPARE(window.lblStatus()->text(), QStringLiteral("lblStatus"));
}

void TestFrmMain::titleAndClientArea()
{
    WindowFixture f;
    QCOMPARE(f.window->windowTitle(), QStringLiteral("モルベント Ver." MORVENT_VERSION_STRING));
    QCOMPARE(f.window->width() * platform::twipsPerPixelX(), 9630.0f);
    QCOMPARE(f.window->height() * platform::twipsPerPixelY(), 4590.0f);
    QVERIFY(f.window->windowFlags() & Qt::WindowCloseButtonHint);
    QVERIFY(!(f.window->windowFlags() & Qt::WindowMinimizeButtonHint));
    QVERIFY(!(f.window->windowFlags() & Qt::WindowMaximizeButtonHint));
    QCOMPARE(f.window->minimumSize(), f.window->maximumSize());
    QCOMPARE(QApplication::focusWidget(), f.window->cmdSearchFld());
}

void TestFrmMain::controlsSitWhereTheLayoutSays_data()
{
    QTest::addColumn<QString>("name");
    QTest::addColumn<QRectF>("twips");
    const struct
    {
        const char *name;
        QRectF twips;
    } rows[] = {
        {"cmdSearchFld", {5475, 53, 780, 315}}, {"txtText0", {885, 555, 5370, 270}},
        {"txtText1", {1320, 1050, 4935, 270}},  {"txtText2", {1320, 1545, 4935, 270}},
        {"txtText3", {1320, 2040, 4935, 270}},  {"txtText4", {885, 2520, 5370, 270}},
        {"lstResult", {6435, 465, 3060, 2760}}, {"cmdBtn0", {2160, 3465, 1620, 690}},
        {"cmdBtn1", {4140, 3465, 1620, 690}},   {"cmdBtn2", {6120, 3465, 1620, 690}},
        {"lblCap0", {165, 120, 645, 180}},      {"lblCap1", {630, 600, 180, 180}},
        {"lblCap2", {450, 1095, 360, 180}},     {"lblCap3", {885, 1095, 360, 180}},
        {"lblCap4", {885, 1590, 360, 180}},     {"lblCap5", {885, 2085, 360, 180}},
        {"lblCap6", {630, 2565, 180, 180}},     {"lblCap7", {135, 3045, 675, 180}},
        {"lblFolder", {885, 90, 4530, 240}},    {"lblSample", {885, 3015, 5370, 240}},
        {"lblCap8", {6435, 120, 360, 180}},     {"lblStatus", {30, 4305, 9555, 240}},
    };
    for (const auto &row : rows)
        QTest::newRow(row.name) << QString::fromLatin1(row.name) << row.twips;
}

void TestFrmMain::controlsSitWhereTheLayoutSays()
{
    QFETCH(QString, name);
    QFETCH(QRectF, twips);
    WindowFixture f;
    auto *control = f.window->findChild<QWidget *>(name);
    QVERIFY(control);
    QCOMPARE(platform::twipsOf(control), twips);
    // At 96 DPI a pixel is 15 twips; the edges land on the nearest pixel.
    const float tx = platform::twipsPerPixelX(), ty = platform::twipsPerPixelY();
    const QRect g = control->geometry();
    QVERIFY(qAbs(g.left() * tx - twips.left()) <= tx / 2);
    QVERIFY(qAbs(g.top() * ty - twips.top()) <= ty / 2);
    QVERIFY(qAbs((g.right() + 1) * tx - twips.right()) <= tx / 2);
    QVERIFY(qAbs((g.bottom() + 1) * ty - twips.bottom()) <= ty / 2);
}

void TestFrmMain::captionsAndTabOrder()
{
    WindowFixture f;
    const QStringList caps = {u"フォルダ"_qs, u"前"_qs, u"連番"_qs,     u"開始"_qs, u"終了"_qs,
                              u"桁数"_qs,     u"後"_qs, u"サンプル"_qs, u"結果"_qs};
    for (int i = 0; i < 9; ++i) {
        QCOMPARE(f.window->lblCap(i)->text(), caps[i]);
        QCOMPARE(bool(f.window->lblCap(i)->alignment() & Qt::AlignRight), i != 8);
    }
    QCOMPARE(f.window->cmdSearchFld()->text(), u"参照"_qs);
    QCOMPARE(f.window->cmdBtn(0)->text(), u"実行"_qs);
    QCOMPARE(f.window->cmdBtn(1)->text(), u"終了"_qs);
    QCOMPARE(f.window->cmdBtn(2)->text(), u"バージョン情報"_qs);

    const QStringList order = {"cmdSearchFld", "txtText0",  "txtText1", "txtText2", "txtText3",
                               "txtText4",     "lstResult", "cmdBtn0",  "cmdBtn1",  "cmdBtn2"};
    for (int i = 0; i < order.size(); ++i) {
        QCOMPARE(QApplication::focusWidget()->objectName(), order[i]);
        QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab);
    }
    QCOMPARE(QApplication::focusWidget()->objectName(), order[0]);
}

void TestFrmMain::defaultsAndProgramFolder()
{
    WindowFixture f;
    const QStringList defaults = {"Test_", "0", "9999", "4", ".txt"};
    for (int i = 0; i < 5; ++i)
        QCOMPARE(f.window->txtText(i)->text(), defaults[i]);
    QCOMPARE(f.window->lblFolder()->text(), f.folderText());
    QVERIFY(!f.window->lblFolder()->text().endsWith(u"//"));
    QCOMPARE(f.window->lblStatus()->text(), QString());
    QCOMPARE(f.window->lstResult()->count(), 0);
    QCOMPARE(fakeRuntime().appPointer, int(platform::DefaultPointer));
    QVERIFY(fakeRuntime().boxes.isEmpty());
}

void TestFrmMain::rootFolderGetsNoSecondSeparator()
{
    fakeRuntime().reset();
    fakeRuntime().folder = QStringLiteral("/");
    frmMain window;
    window.Form_Load();
    QCOMPARE(window.lblFolder()->text(), QStringLiteral("/"));
}

void TestFrmMain::inputMethodSettings()
{
    WindowFixture f;
    for (int i = 0; i < 5; ++i) {
        const bool on = i == 0 || i == 4;
        QCOMPARE(f.window->txtText(i)->testAttribute(Qt::WA_InputMethodEnabled), on);
        QCOMPARE(bool(f.window->txtText(i)->inputMethodHints() & Qt::ImhDigitsOnly), !on);
    }
}

void TestFrmMain::exitAndCloseBoxRunTheUnload_data()
{
    QTest::addColumn<bool>("closeBox");
    QTest::newRow("Exit command") << false;
    QTest::newRow("close box") << true;
}

void TestFrmMain::exitAndCloseBoxRunTheUnload()
{
    QFETCH(bool, closeBox);
    WindowFixture f;
    f.setField(1, QStringLiteral("not a number"));
    if (closeBox)
        f.window->close();
    else
        QTest::mouseClick(f.window->cmdBtn(1), Qt::LeftButton);
    QCOMPARE(fakeRuntime().endRequests, 1);
    QVERIFY(!f.window->isVisible());
    QVERIFY(fakeRuntime().boxes.isEmpty());
    const QByteArray ini = WindowFixture::readFile(f.iniPath());
    QVERIFY(ini.contains("START=not a number\r\n"));
    QCOMPARE(fakeRuntime().appPointers.mid(fakeRuntime().appPointers.size() - 2),
             QList<int>({platform::Hourglass, platform::DefaultPointer}));
}

void TestFrmMain::enterAndEscDoNothing()
{
    WindowFixture f;
    QSignalSpy run(f.window->cmdBtn(0), &QPushButton::clicked);
    QSignalSpy exit(f.window->cmdBtn(1), &QPushButton::clicked);
    for (int i : {0, 1, 4}) {
        f.window->txtText(i)->setFocus();
        QTest::keyClick(f.window->txtText(i), Qt::Key_Return);
        QTest::keyClick(f.window->txtText(i), Qt::Key_Enter);
        QTest::keyClick(f.window->txtText(i), Qt::Key_Escape);
    }
    QTest::keyClick(f.window.get(), Qt::Key_Escape);
    QTest::keyClick(f.window->cmdSearchFld(), Qt::Key_Escape);
    QCOMPARE(run.count(), 0);
    QCOMPARE(exit.count(), 0);
    QVERIFY(f.window->isVisible());
    QCOMPARE(f.window->lstResult()->count(), 0);
    QCOMPARE(fakeRuntime().endRequests, 0);
}

void TestFrmMain::enterClicksTheFocusedButton()
{
    WindowFixture f;
    f.setField(2, QStringLiteral("2"));
    QSignalSpy run(f.window->cmdBtn(0), &QPushButton::clicked);
    f.window->cmdBtn(0)->setFocus();
    QTest::keyClick(f.window->cmdBtn(0), Qt::Key_Return);
    QTRY_COMPARE(run.count(), 1);
    QCOMPARE(f.results(), QStringList({"Test_0000.txt", "Test_0001.txt", "Test_0002.txt"}));
}

void TestFrmMain::unknownCommandIndexDoesNothing()
{
    WindowFixture f;
    f.window->cmdBtn_Click(3);
    f.window->cmdBtn_Click(-1);
    QVERIFY(f.window->isVisible());
    QVERIFY(fakeRuntime().boxes.isEmpty());
}

void TestFrmMain::versionCommandOpensTheDialogModally()
{
    WindowFixture f;
    int opened = 0;
    int endsWhileOpen = -1;
    QTimer::singleShot(0, [&] {
        auto *dialog = qobject_cast<frmVer *>(QApplication::activeModalWidget());
        if (!dialog)
            return;
        ++opened;
        // The main window takes no input while the dialog is open.
        QWidget *exit = f.window->cmdBtn(1);
        QTest::mouseClick(f.window->windowHandle(), Qt::LeftButton, {},
                          exit->mapTo(f.window.get(), exit->rect().center()));
        endsWhileOpen = fakeRuntime().endRequests;
        dialog->cmdOk()->click();
    });
    QTest::mouseClick(f.window->cmdBtn(2), Qt::LeftButton);
    QCOMPARE(opened, 1);
    QCOMPARE(endsWhileOpen, 0);
    QVERIFY(!QApplication::activeModalWidget());
    QVERIFY(f.window->isVisible());
}

void TestFrmMain::qtsOwnTextsAreJapanese()
{
    WindowFixture f;
    // The fields' context menu.
    std::unique_ptr<QMenu> menu(f.window->txtText(0)->createStandardContextMenu());
    QStringList items;
    for (const QAction *action : menu->actions()) {
        if (!action->isSeparator())
            items << action->text();
    }
    QVERIFY2(items.size() >= 6, qPrintable(items.join(u'|')));
    for (const char16_t *japanese : {u"元に戻す", u"コピー", u"貼り付け", u"すべてを選択"}) {
        QVERIFY2(std::any_of(items.cbegin(), items.cend(),
                             [&](const QString &t) { return t.startsWith(japanese); }),
                 qPrintable(items.join(u'|')));
    }
    // The folder chooser's buttons and captions.
    QStringList texts;
    QTimer::singleShot(0, [&] {
        auto *dialog = qobject_cast<QFileDialog *>(QApplication::activeModalWidget());
        if (!dialog)
            return;
        for (const QAbstractButton *b : dialog->findChildren<QPushButton *>())
            texts << b->text();
        for (const QLabel *l : dialog->findChildren<QLabel *>())
            texts << l->text();
        dialog->reject();
    });
    QTest::mouseClick(f.window->cmdSearchFld(), Qt::LeftButton);
    const QString all = texts.join(u'|');
    QVERIFY2(all.contains(u"キャンセル"), qPrintable(all));
    QVERIFY2(all.contains(u"選択"), qPrintable(all));
    for (const char *english : {"Cancel", "Choose", "Look in", "Files of type"})
        QVERIFY2(!all.contains(QLatin1String(english)), qPrintable(all));
}

void TestFrmMain::windowClassIsAscii()
{
    // The class desktops match with the desktop entry's StartupWMClass.
    QCOMPARE(QCoreApplication::applicationName(), QStringLiteral("Morvent"));
    QCOMPARE(QGuiApplication::desktopFileName(), QStringLiteral("morvent"));
    // The proportional Japanese Gothic that the set-up installs, not its monospaced sibling.
    QCOMPARE(QApplication::font().family(), QStringLiteral("IPAPGothic"));
}

MORVENT_TEST_MAIN(TestFrmMain)
#include "tst_frm_main.moc"
