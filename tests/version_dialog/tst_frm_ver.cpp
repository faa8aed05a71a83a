#include "core/app_info.h"
#include "core/failure.h"
#include "morvent_config.h"
#include "platform/twips.h"
#include "support/test_main.h"
#include "support/window_fixture.h"
#include "version_dialog/frm_ver.h"

#include <QApplication>
#include <QTimer>

using mdlMorvent::gstrPendingErr;

namespace {

// Runs check on the dialog the Version command opens, then closes it with close.
void withOpenDialog(frmMain &window, const std::function<void(frmVer &)> &check,
                    const std::function<void(frmVer &)> &close)
{
    bool seen = false;
    QTimer::singleShot(0, [&] {
        auto *dialog = qobject_cast<frmVer *>(QApplication::activeModalWidget());
        if (!dialog)
            return;
        seen = true;
        check(*dialog);
        close(*dialog);
    });
    window.cmdBtn_Click(2);
    QVERIFY(seen);
    QVERIFY(!QApplication::activeModalWidget());
}

} // namespace

class TestFrmVer : public QObject
{
    Q_OBJECT

  private slots:
    void linesFollowOneAnother();
    void pictureFrameAndOkButton();
    void titleIconAndTexts();
    void longLineRunsOnPastTheEdge();
    void okAndTheCloseBoxCloseIt();
    void secondOpeningLaysOutAndCentresAgain();
    void loadFailureShowsNoBoxAndStillOpens();
    void scanWaitsWhileTheDialogIsOpen();
};

void TestFrmVer::linesFollowOneAnother()
{
    WindowFixture f;
    frmVer dialog(f.window->windowIcon());
    dialog.Form_Load();
    QRectF previous;
    for (int i = 0; i < 5; ++i) {
        const QRectF line = platform::twipsOf(dialog.lblDisp(i));
        QCOMPARE(line.left(), 1900.0);
        if (i == 0)
            QCOMPARE(line.top(), 100.0);
        else
            QCOMPARE(line.top(), previous.top() + previous.height() + (i == 1 ? 200 : 100));
        QCOMPARE(line.height(), dialog.lblDisp(i)->sizeHint().height() * 15.0);
        previous = line;
    }
    QCOMPARE(dialog.lblDisp(0)->font().pointSize(), 20);
    QVERIFY(dialog.lblDisp(0)->height() > dialog.lblDisp(1)->height());
}

void TestFrmVer::pictureFrameAndOkButton()
{
    WindowFixture f;
    frmVer dialog(f.window->windowIcon());
    dialog.Form_Load();
    QCOMPARE(platform::twipsOf(dialog.picIconBack()), QRectF(100, 100, 1700, 1700));
    QCOMPARE(platform::twipsOf(dialog.imgIcon()), QRectF(100, 100, 1500, 1500));
    QCOMPARE(dialog.picIconBack()->palette().color(QPalette::Window), QColor(Qt::black));
    QVERIFY(!dialog.imgIcon()->pixmap().isNull());
    QCOMPARE(dialog.imgIcon()->pixmap().size(), QSize(200, 200));
    // Centred on the outer width, frame included.
    const QRectF ok = platform::twipsOf(dialog.cmdOk());
    QCOMPARE(ok, QRectF((5700 - 1575) / 2.0, 1900, 1575, 630));
    QCOMPARE(dialog.frameGeometry().width() * 15, 5700);
    QCOMPARE(dialog.frameGeometry().height() * 15, 3000);
    QVERIFY(!dialog.isSizeGripEnabled());
    QCOMPARE(dialog.minimumSize(), dialog.maximumSize());
}

void TestFrmVer::titleIconAndTexts()
{
    WindowFixture f;
    withOpenDialog(
        *f.window,
        [&](frmVer &d) {
            QCOMPARE(d.windowTitle(), QStringLiteral("モルベントのバージョン情報"));
            QCOMPARE(d.windowIcon().cacheKey(), f.window->windowIcon().cacheKey());
            QCOMPARE(d.lblDisp(0)->text(), QStringLiteral("モルベント"));
            QCOMPARE(d.lblDisp(1)->text(), QStringLiteral("Ver." MORVENT_VERSION_STRING));
            QCOMPARE(d.lblDisp(2)->text(), frmVer::makerCopyright());
            QCOMPARE(d.lblDisp(3)->text(), frmVer::makerWeb());
            QCOMPARE(d.lblDisp(4)->text(), frmVer::makerMail());
            QVERIFY(QTest::qWaitForWindowActive(&d));
            QCOMPARE(QApplication::focusWidget(), d.cmdOk());
            QVERIFY(!d.cmdOk()->isDefault());
            QCOMPARE(d.cursor().shape(), Qt::ArrowCursor);
        },
        [](frmVer &d) { d.cmdOk()->click(); });
    QVERIFY(fakeRuntime().boxes.isEmpty());
}

void TestFrmVer::longLineRunsOnPastTheEdge()
{
    WindowFixture f;
    frmVer dialog(f.window->windowIcon());
    dialog.Form_Load();
    QLabel *line = dialog.lblDisp(3);
    const int oneLine = line->height();
    line->setText(QString(200, u'w'));
    line->adjustSize();
    QVERIFY(!line->wordWrap());
    QCOMPARE(line->height(), oneLine);
    QVERIFY(line->geometry().right() > dialog.width());
}

void TestFrmVer::okAndTheCloseBoxCloseIt()
{
    WindowFixture f;
    withOpenDialog(
        *f.window, [](frmVer &) {}, [](frmVer &d) { d.cmdOk()->click(); });
    withOpenDialog(
        *f.window, [](frmVer &) {}, [](frmVer &d) { d.close(); });
    QVERIFY(f.window->isVisible());
    QVERIFY(fakeRuntime().boxes.isEmpty());
}

void TestFrmVer::secondOpeningLaysOutAndCentresAgain()
{
    WindowFixture f;
    QPoint first;
    withOpenDialog(
        *f.window, [&](frmVer &d) { first = d.frameGeometry().topLeft(); },
        [](frmVer &d) {
            d.move(0, 0);
            d.lblDisp(0)->move(0, 0);
            d.close();
        });
    withOpenDialog(
        *f.window,
        [&](frmVer &d) {
            QCOMPARE(d.frameGeometry().topLeft(), first);
            QCOMPARE(platform::twipsOf(d.lblDisp(0)).topLeft(), QPointF(1900, 100));
        },
        [](frmVer &d) { d.close(); });
    // The screen is 19200 x 10800 twips: centred means (19200 - 5700) / 2 and (10800 - 3000) / 2.
    QCOMPARE(first, QPoint(450, 260));
}

void TestFrmVer::loadFailureShowsNoBoxAndStillOpens()
{
    WindowFixture f;
    frmVer dialog(f.window->windowIcon());
    // A maximized window cannot be sized: the load fails at its fifth step.
    dialog.setWindowState(Qt::WindowMaximized);
    dialog.Form_Load();
    QCOMPARE(gstrPendingErr,
             mdlMorvent::errorRecord(5, core::describeFailure(5), u"frmVer,Form_Load"));
    QVERIFY(fakeRuntime().boxes.isEmpty());
    QCOMPARE(dialog.cursor().shape(), Qt::ArrowCursor); // the default pointer again
    QCOMPARE(dialog.windowTitle(), QStringLiteral("モルベントのバージョン情報"));
    QCOMPARE(dialog.lblDisp(0)->text(), QString()); // the rest of the load was skipped
    QTimer::singleShot(0, &dialog, [&] { dialog.cmdOk()->click(); });
    dialog.exec(); // it still opens
    // The next box of the main window shows the record.
    f.setField(2, QStringLiteral("x"));
    f.window->cmdBtn_Click(0);
    QCOMPARE(fakeRuntime().boxes.size(), 1);
    QVERIFY(fakeRuntime().boxes.first().text.endsWith(u"\r\n\r\nfrmVer,Form_Load"));
}

void TestFrmVer::scanWaitsWhileTheDialogIsOpen()
{
    WindowFixture f;
    f.setField(2, QStringLiteral("5"));
    bool opened = false;
    qint64 pumpsWhileOpen = -1, pumpsAtOpen = -2;
    fakeRuntime().onPump = [&] {
        if (opened || f.window->lblStatus()->text() != QStringLiteral("Test_0002.txt"))
            return;
        opened = true;
        pumpsAtOpen = fakeRuntime().pumps;
        withOpenDialog(
            *f.window,
            [&](frmVer &) {
                QTest::qWait(50);
                pumpsWhileOpen = fakeRuntime().pumps;
            },
            [](frmVer &d) { d.cmdOk()->click(); });
    };
    f.window->cmdBtn_Click(0);
    QVERIFY(opened);
    QCOMPARE(pumpsWhileOpen, pumpsAtOpen);
    QCOMPARE(f.results().size(), 6);
}

MORVENT_TEST_MAIN(TestFrmVer)
#include "tst_frm_ver.moc"
