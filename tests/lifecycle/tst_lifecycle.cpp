// SPDX-License-Identifier: MIT
#include "app/startup.h"
#include "engine/failure.h"
#include "lifecycle/mdl_morvent.h"
#include "main_window/frm_main.h"
#include "morvent_config.h"
#include "support/error_record.h"
#include "support/test_main.h"
#include "support/window_fixture.h"

#include <QApplication>
#include <QLineEdit>
#include <QPushButton>

using mdlMorvent::gstrPendingErr;

namespace {

// topLevelWidgets() lists hidden windows too, so only the visible ones are counted.
int visibleWindows()
{
    const QWidgetList windows = QApplication::topLevelWidgets();
    return int(
        std::count_if(windows.cbegin(), windows.cend(), [](QWidget *w) { return w->isVisible(); }));
}

} // namespace

// Runs the program's failure handling and start against a fake runtime that records message boxes,
// pointer changes and requests to end. The fake runtime and gstrPendingErr are shared by the whole
// process, so a slot either builds a WindowFixture or resets both itself, and one that leaves a
// record behind clears it at its end.
class TestLifecycle : public QObject
{
    Q_OBJECT

  private slots:
    void reportedFailureShowsItsOwnRecord();
    void recordedFailureIsShownByTheNextBoxOnly();
    void failedScanIsShownByItsExecute();
    void onlyTheFirstOfThreeFailuresIsShown();
    void emptyDescriptionGivesTwoEmptyLines();
    void negativeNumbersKeepTheirSign();
    void escapedFailureIsRecorded();
    void secondCopyIsRefused();
    void normalStartOpensTheMainWindow();
};

void TestLifecycle::reportedFailureShowsItsOwnRecord()
{
    WindowFixture f;
    // Ten nines exceed the largest 32-bit integer, 2147483647, so reading the field overflows.
    f.setField(2, QStringLiteral("9999999999"));
    f.window->cmdBtn_Click(0);
    QCOMPARE(fakeRuntime().boxes.size(), 1);
    const FakeRuntime::Box box = fakeRuntime().boxes.first();
    QCOMPARE(box.text, record(engine::Overflow, u"frmMain,cmdBtn_Click"));
    QCOMPARE(box.style, 16);
    QCOMPARE(box.caption, QStringLiteral("モルベント"));
    // Showing a record also uses it up; otherwise the next failure would show this one again.
    QVERIFY(gstrPendingErr.isEmpty());
    // The pointer must be back at its default even though the click ended in a failure.
    QCOMPARE(fakeRuntime().appPointer, int(platform::DefaultPointer));
}

void TestLifecycle::recordedFailureIsShownByTheNextBoxOnly()
{
    WindowFixture f;
    // Leaving FIGURE, the sample's refresh records the pattern counter's overflow and shows
    // nothing.
    f.setField(3, QStringLiteral("32767"));
    // The refresh runs when the field loses focus, so focus must first be put there and then moved
    // away.
    f.window->txtText(3)->setFocus();
    f.window->txtText(0)->setFocus();
    QVERIFY(fakeRuntime().boxes.isEmpty());
    QCOMPARE(gstrPendingErr, record(engine::Overflow, u"frmMain,fncUpdateSample"));
    // A later failure in a reporting procedure shows the waiting record, not its own.
    f.setField(3, QStringLiteral("4"));
    // Not a number: this alone would be reported as a type mismatch.
    f.setField(2, QStringLiteral("x"));
    f.window->cmdBtn_Click(0);
    QCOMPARE(fakeRuntime().boxes.size(), 1);
    // The box names the earlier overflow and its procedure, fncUpdateSample, not the click that
    // failed just now.
    QCOMPARE(fakeRuntime().boxes.last().text, record(engine::Overflow, u"frmMain,fncUpdateSample"));
    QCOMPARE(fakeRuntime().boxes.last().style, 16);
    QVERIFY(gstrPendingErr.isEmpty());
}

void TestLifecycle::failedScanIsShownByItsExecute()
{
    // A scan that ends with a failure does not look like one with nothing missing: Execute
    // shows the error box before it returns.
    WindowFixture f;
    // The focus is not moved here, so no sample refresh leaves a record waiting, and the box shows
    // the scan's own failure.
    f.setField(3, QStringLiteral("32767"));
    f.window->cmdBtn_Click(0);
    QCOMPARE(fakeRuntime().boxes.size(), 2); // the FIGURE range warning, then the failure
    QCOMPARE(fakeRuntime().boxes.last().text, record(engine::Overflow, u"frmMain,fncMorvent"));
    QCOMPARE(fakeRuntime().boxes.last().style, 16);
    QCOMPARE(fakeRuntime().boxes.last().caption, QStringLiteral("モルベント"));
    QVERIFY(gstrPendingErr.isEmpty());
    QCOMPARE(fakeRuntime().appPointer, int(platform::DefaultPointer));
}

void TestLifecycle::onlyTheFirstOfThreeFailuresIsShown()
{
    WindowFixture f;
    // An empty FIGURE cannot be read as a number, which gives the first of the three failures.
    f.setField(3, QString());
    f.window->txtText(3)->setFocus();
    f.window->txtText(0)->setFocus(); // leaving FIGURE: the sample refresh records a mismatch
    f.setField(3, QStringLiteral("32767"));
    f.window->txtText(3)->setFocus();
    f.window->txtText(0)->setFocus(); // an overflow now, recorded nowhere
    QVERIFY(fakeRuntime().boxes.isEmpty());
    f.setField(2, QStringLiteral("x"));
    f.window->cmdBtn_Click(0); // and a mismatch of its own
    QCOMPARE(fakeRuntime().boxes.size(), 1);
    // The first record holds its place until it is shown; the overflow did not replace it.
    QCOMPARE(fakeRuntime().boxes.last().text,
             record(engine::TypeMismatch, u"frmMain,fncUpdateSample"));
    // The two later failures were not queued: once the box has been shown, nothing waits.
    QVERIFY(gstrPendingErr.isEmpty());
}

void TestLifecycle::emptyDescriptionGivesTwoEmptyLines()
{
    fakeRuntime().reset();
    gstrPendingErr.clear();
    // reporting() runs the function it is given and turns what it throws into a box. Keep tells it
    // to leave the pointer alone, so no pointer change may be recorded below.
    mdlMorvent::reporting(u"mdlTest,subFail", mdlMorvent::PointerOnError::Keep,
                          [] { throw engine::Failure(1234, std::string()); });
    QCOMPARE(fakeRuntime().boxes.size(), 1);
    // A record is the number, a line break, the description, two line breaks and the procedure.
    // With an empty description the three breaks meet and leave two empty lines.
    QCOMPARE(fakeRuntime().boxes.first().text, QStringLiteral("1234\r\n\r\n\r\nmdlTest,subFail"));
    QVERIFY(fakeRuntime().appPointers.isEmpty());
}

void TestLifecycle::negativeNumbersKeepTheirSign()
{
    // Written as a subtraction because 2147483648 does not fit an int, so putting a minus before
    // it would give a wider type.
    QCOMPARE(mdlMorvent::errorRecord(-2147483647 - 1, QStringLiteral("d"), u"a,b"),
             QStringLiteral("-2147483648\r\nd\r\n\r\na,b"));
}

void TestLifecycle::escapedFailureIsRecorded()
{
    // Whatever a Qt event handler lets escape never unwinds through Qt.
    class Throwing : public QObject
    {
      public:
        bool event(QEvent *) override { throw std::runtime_error("boom"); }
    };
    fakeRuntime().reset();
    gstrPendingErr.clear();
    Throwing object;
    QEvent event(QEvent::User);
    // Sent through the application object, whose handling of events has to catch the exception; if
    // it escaped, the test would end here.
    QApplication::sendEvent(&object, &event);
    // An exception that is no engine::Failure is recorded under number 51 with its what() text.
    // Only the two ends of the record are compared.
    QVERIFY(gstrPendingErr.startsWith(u"51\r\nboom\r\n\r\n"));
    QVERIFY(gstrPendingErr.endsWith(u"\r\n\r\nMorvent,EventHandler"));
    gstrPendingErr.clear();
}

void TestLifecycle::secondCopyIsRefused()
{
    QTemporaryDir folder;
    fakeRuntime().reset();
    fakeRuntime().folder = folder.path();
    // Makes the fake runtime report that another copy is already running.
    fakeRuntime().previousInstance = true;
    // A marker: a normal start clears the waiting record, so finding this text afterwards shows
    // that Main() turned back before that step.
    gstrPendingErr = QStringLiteral("untouched");
    // Windows of earlier tests may still exist, so the count is compared with itself and not with
    // zero.
    const int visibleBefore = visibleWindows();
    mdlMorvent::Main();
    QCOMPARE(fakeRuntime().boxes.size(), 1);
    QCOMPARE(fakeRuntime().boxes.first().text,
             QStringLiteral("複数起動できません。\r\n終了します。"));
    QCOMPARE(fakeRuntime().boxes.first().style, 4144);
    QCOMPARE(fakeRuntime().boxes.first().caption, QStringLiteral("モルベント"));
    // The end is only requested from the runtime; Main() returns, and the checks below can still
    // run.
    QCOMPARE(fakeRuntime().endRequests, 1);
    QCOMPARE(gstrPendingErr, QStringLiteral("untouched"));
    QCOMPARE(visibleWindows(), visibleBefore);
    // The refused copy must leave no settings file in the folder that the running one may use.
    QVERIFY(!QFile::exists(folder.filePath(QStringLiteral("Morvent.ini"))));
    gstrPendingErr.clear();
}

void TestLifecycle::normalStartOpensTheMainWindow()
{
    QTemporaryDir folder;
    fakeRuntime().reset();
    fakeRuntime().folder = folder.path();
    // Stands for a record from before the start, which Main() has to drop without showing it.
    gstrPendingErr = QStringLiteral("left over");
    mdlMorvent::Main();
    // Fetched after Main(), so that it is Main() that opens the window and this line merely finds
    // it.
    frmMain &window = frmMain::instance();
    QVERIFY(window.isVisible());
    QCOMPARE(window.windowTitle(), QStringLiteral("モルベント Ver." MORVENT_VERSION_STRING));
    QVERIFY(gstrPendingErr.isEmpty());
    QVERIFY(fakeRuntime().boxes.isEmpty());
    // The first two pointer changes are the hourglass and its removal. Later ones may follow, so
    // the final state is checked apart.
    QCOMPARE(fakeRuntime().appPointers.mid(0, 2),
             QList<int>({platform::Hourglass, platform::DefaultPointer}));
    QCOMPARE(fakeRuntime().appPointer, int(platform::DefaultPointer));
    // The window outlives this slot, so it is hidden again and does not stay visible after the
    // test.
    window.hide();
}

MORVENT_TEST_MAIN(TestLifecycle)
#include "tst_lifecycle.moc"
