// SPDX-License-Identifier: MIT
#include "engine/failure.h"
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
    void pictureInItsFrameAndOkBelowIt();
    void titleIconAndTexts();
    void longLineRunsOnPastTheEdge();
    void modalUntilOkOrTheCloseBox_data();
    void modalUntilOkOrTheCloseBox();
    void secondOpeningLaysOutAndCentresAgain();
    void loadFailureShowsNoBoxAndStillOpens();
    void scanWaitsWhileTheDialogIsOpen();
};

void TestFrmVer::linesFollowOneAnother()
{
    WindowFixture f;
    frmVer dialog(f.window->windowIcon());
    dialog.Form_Load();
    const QRectF frame = platform::twipsOf(dialog.picIconBack());
    QRectF previous;
    for (int i = 0; i < 5; ++i) {
        const QRectF line = platform::twipsOf(dialog.lblDisp(i));
        // One margin right of the picture, the first level with its top, each one below the
        // one before, a wider gap under the title; as high as its text.
        QCOMPARE(line.left(), frame.right() + 100);
        if (i == 0)
            QCOMPARE(line.top(), frame.top());
        else
            QCOMPARE(line.top(), previous.bottom() + (i == 1 ? 200 : 100));
        QCOMPARE(line.height(), dialog.lblDisp(i)->sizeHint().height() * 15.0);
        previous = line;
    }
    QCOMPARE(dialog.lblDisp(0)->font().pointSize(), 20);
    QVERIFY(dialog.lblDisp(0)->height() > dialog.lblDisp(1)->height());
}

void TestFrmVer::pictureInItsFrameAndOkBelowIt()
{
    WindowFixture f;
    frmVer dialog(f.window->windowIcon());
    dialog.Form_Load();
    // The picture in the middle of its black frame, a margin all round.
    QCOMPARE(dialog.picIconBack()->palette().color(QPalette::Window), QColor(Qt::black));
    QVERIFY(!dialog.imgIcon()->pixmap().isNull());
    const QRect frame = dialog.picIconBack()->rect();
    const QRect picture = dialog.imgIcon()->geometry();
    QVERIFY(picture.left() > 0 && picture.top() > 0);
    QVERIFY(qAbs(picture.center().x() - frame.center().x()) <= 1);
    QVERIFY(qAbs(picture.center().y() - frame.center().y()) <= 1);
    // The outer size is the dialog's, frame included; OK is centred on that width, below the
    // picture, inside the dialog.
    QCOMPARE(dialog.frameGeometry().width() * 15, 5700);
    QCOMPARE(dialog.frameGeometry().height() * 15, 3000);
    const QRectF ok = platform::twipsOf(dialog.cmdOk());
    QCOMPARE(ok.left(), (5700 - ok.width()) / 2);
    QVERIFY(ok.top() > platform::twipsOf(dialog.picIconBack()).bottom());
    QVERIFY(dialog.rect().contains(dialog.cmdOk()->geometry()));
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
            // The maker's lines as the build set them.
            QCOMPARE(d.lblDisp(2)->text(), QStringLiteral(MORVENT_COPYRIGHT));
            // A heading without an address is no line.
            QCOMPARE(d.lblDisp(3)->text(),
                     frmVer::makerLine(QStringLiteral("Web: "), QStringLiteral(MORVENT_WEB)));
            QCOMPARE(d.lblDisp(4)->text(),
                     frmVer::makerLine(QStringLiteral("Mail: "), QStringLiteral(MORVENT_MAIL)));
            QCOMPARE(frmVer::makerLine(QStringLiteral("Web: "), QString()), QString());
            QCOMPARE(frmVer::makerLine(QStringLiteral("Web: "), QStringLiteral("https://x")),
                     QStringLiteral("Web: https://x"));
            if (QStringLiteral(MORVENT_WEB).isEmpty())
                QVERIFY(d.lblDisp(3)->text().isEmpty());
            QVERIFY(QTest::qWaitForWindowActive(&d, 120000));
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

void TestFrmVer::modalUntilOkOrTheCloseBox_data()
{
    QTest::addColumn<bool>("closeBox");
    QTest::newRow("OK") << false;
    QTest::newRow("close box") << true;
}

void TestFrmVer::modalUntilOkOrTheCloseBox()
{
    QFETCH(bool, closeBox);
    WindowFixture f;
    bool stayedOpen = false;
    int endsWhileOpen = -1;
    withOpenDialog(
        *f.window,
        [&](frmVer &d) {
            // The dialog has no cancel button: Esc leaves it open.
            QTest::keyClick(&d, Qt::Key_Escape);
            stayedOpen = d.isVisible() && QApplication::activeModalWidget() == &d;
            // The main window takes no input while the dialog is open.
            QWidget *exit = f.window->cmdBtn(1);
            QTest::mouseClick(f.window->windowHandle(), Qt::LeftButton, {},
                              exit->mapTo(f.window.get(), exit->rect().center()));
            endsWhileOpen = fakeRuntime().endRequests;
        },
        [closeBox](frmVer &d) {
            if (closeBox)
                d.close();
            else
                QTest::mouseClick(d.cmdOk(), Qt::LeftButton);
        });
    QVERIFY(stayedOpen);
    QCOMPARE(endsWhileOpen, 0);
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
             mdlMorvent::errorRecord(5, QString::fromStdString(engine::describeFailure(5)),
                                     u"frmVer,Form_Load"));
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
                // The dialog's own loop, turned a hundred times with all that is due taken each
                // time: a scan that went on beside it would pump in them.
                for (int turn = 0; turn < 100; ++turn) {
                    QCoreApplication::sendPostedEvents();
                    QCoreApplication::processEvents(QEventLoop::AllEvents);
                }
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
