// SPDX-License-Identifier: MIT
// The main window as the user meets it: what it shows, where its captions stand, the order the
// keyboard visits its controls, and how it closes.
#include "morvent_config.h"
#include "support/test_main.h"
#include "support/window_fixture.h"

#include <QAccessible>
#include <QApplication>
#include <QLabel>
#include <QPushButton>
#include <QSignalSpy>

namespace {

// Says on which side of a control its caption must stand; each value selects a different set of
// geometry checks in captionsStandBesideWhatTheyName.
enum class Beside { Left, Above };

// Builds the text for failure messages from object name, position and size, for example "lblSample
// (80,120 200x20)". The position is relative to the widget's parent.
QString describe(const QWidget *w)
{
    const QRect g = w->geometry();
    return QStringLiteral("%1 (%2,%3 %4x%5)")
        .arg(w->objectName())
        .arg(g.x())
        .arg(g.y())
        .arg(g.width())
        .arg(g.height());
}

// Finds a label by its exact text. Null means either no match or more than one, so callers must
// check the result before using it.
QLabel *captionWithText(const frmMain &window, const QString &text)
{
    QLabel *found = nullptr;
    for (QLabel *label : window.findChildren<QLabel *>()) {
        if (label->text() != text)
            continue;
        if (found)
            return nullptr; // a caption must be the only label with its text
        found = label;
    }
    return found;
}

} // namespace

// QtTest runs the private slots as tests, and a slot ending in _data fills the table for the test
// of the same name, which then runs once per row. Nearly all tests build their own WindowFixture,
// so edits to fields don't carry over; what the window asked of its surroundings is read back
// through the shared fakeRuntime().
class TestFrmMain : public QObject
{
    Q_OBJECT

  private slots:
    void titleFrameAndFirstFocus();
    void controlsNeitherOverlapNorLeaveTheWindow();
    void captionsStandBesideWhatTheyName_data();
    void captionsStandBesideWhatTheyName();
    void tabOrderAndButtonTexts();
    void defaultsAfterTheLoad();
    void programFolderGetsOneSeparator_data();
    void programFolderGetsOneSeparator();
    void inputMethodOnlyInTheTextFields();
    void exitAndCloseBoxRunTheUnload_data();
    void exitAndCloseBoxRunTheUnload();
    void keysOnFieldsAndButtons_data();
    void keysOnFieldsAndButtons();
    void unknownCommandIndexDoesNothing();
};

void TestFrmMain::titleFrameAndFirstFocus()
{
    WindowFixture f;
    // The version macro must expand to a string literal, because it is joined to the title text at
    // compile time.
    QCOMPARE(f.window->windowTitle(), QStringLiteral("モルベント Ver." MORVENT_VERSION_STRING));
    QVERIFY(f.window->windowFlags() & Qt::WindowCloseButtonHint);
    QVERIFY(!(f.window->windowFlags() & Qt::WindowMinimizeButtonHint));
    QVERIFY(!(f.window->windowFlags() & Qt::WindowMaximizeButtonHint));
    // Equal minimum and maximum sizes mean that the user cannot resize the window.
    QCOMPARE(f.window->minimumSize(), f.window->maximumSize());
    QCOMPARE(QApplication::focusWidget(), f.window->cmdSearchFld());
}

void TestFrmMain::controlsNeitherOverlapNorLeaveTheWindow()
{
    WindowFixture f;
    QList<QWidget *> controls;
    // Direct children share the window's coordinate system, so their rectangles can be compared
    // with each other and with rect(). Widgets nested inside a control are measured from that
    // control and would give false overlaps.
    for (QWidget *w : f.window->findChildren<QWidget *>(Qt::FindDirectChildrenOnly)) {
        if (w->isVisible())
            controls << w;
    }
    // Without a lower bound the loops below would pass on an empty or half-built window.
    QVERIFY(controls.size() >= 20);
    for (qsizetype i = 0; i < controls.size(); ++i) {
        QVERIFY2(f.window->rect().contains(controls[i]->geometry()),
                 qPrintable(describe(controls[i])));
        // Starting at i + 1 tests each pair once and never a control against itself; 20 controls
        // give 190 pairs.
        for (qsizetype j = i + 1; j < controls.size(); ++j) {
            QVERIFY2(!controls[i]->geometry().intersects(controls[j]->geometry()),
                     qPrintable(describe(controls[i]) + QStringLiteral(" and ") +
                                describe(controls[j])));
        }
    }
}

void TestFrmMain::captionsStandBesideWhatTheyName_data()
{
    QTest::addColumn<QString>("caption");
    QTest::addColumn<QString>("control");
    QTest::addColumn<Beside>("where");
    // The rows with false point at other labels, for which the accessible name is not checked.
    QTest::addColumn<bool>("namesIt"); // screen readers call the control by the caption
    QTest::newRow("folder") << "フォルダ"
                            << "lblFolder" << Beside::Left << false;
    QTest::newRow("FRONT") << "前"
                           << "txtText0" << Beside::Left << true;
    QTest::newRow("number group") << "連番"
                                  << "lblCap3" << Beside::Left << false;
    QTest::newRow("START") << "開始"
                           << "txtText1" << Beside::Left << true;
    QTest::newRow("END") << "終了"
                         << "txtText2" << Beside::Left << true;
    QTest::newRow("FIGURE") << "桁数"
                            << "txtText3" << Beside::Left << true;
    QTest::newRow("REAR") << "後"
                          << "txtText4" << Beside::Left << true;
    QTest::newRow("sample") << "サンプル"
                            << "lblSample" << Beside::Left << false;
    QTest::newRow("result") << "結果"
                            << "lstResult" << Beside::Above << true;
}

void TestFrmMain::captionsStandBesideWhatTheyName()
{
    QFETCH(QString, caption);
    QFETCH(QString, control);
    QFETCH(Beside, where);
    QFETCH(bool, namesIt);
    WindowFixture f;
    const QLabel *label = captionWithText(*f.window, caption);
    QVERIFY(label);
    QVERIFY(label->isVisible());
    auto *named = f.window->findChild<QWidget *>(control);
    QVERIFY(named);
    const QRect c = label->geometry();
    const QRect n = named->geometry();
    // Close enough that the eye reads them together: a few pixels apart.
    const int nearby = 16;
    if (where == Beside::Left) {
        // QRect::right() is left + width - 1, so touching rectangles differ by 1 and not 0. A
        // caption at x 10 with width 40 has right() 49: a control at x 65 is 16 away and passes,
        // one at x 66 fails.
        QVERIFY2(c.right() < n.left() && n.left() - c.right() <= nearby,
                 qPrintable(describe(label) + u' ' + describe(named)));
        // Only the caption's middle has to fall within the control's height, so the two may differ
        // in height or top edge.
        QVERIFY2(c.center().y() >= n.top() && c.center().y() <= n.bottom(),
                 qPrintable(describe(label) + u' ' + describe(named)));
    } else {
        QVERIFY2(c.bottom() < n.top() && n.top() - c.bottom() <= nearby,
                 qPrintable(describe(label) + u' ' + describe(named)));
        // A caption above its control must also share its left edge exactly; the tolerance applies
        // only to the vertical gap.
        QCOMPARE(c.left(), n.left());
    }
    // The whole caption fits its label.
    QVERIFY2(label->fontMetrics().horizontalAdvance(caption) <= c.width(),
             qPrintable(describe(label)));
    if (namesIt) {
        // The name is asked of the control and not of the label, since that is what a screen
        // reader announces on focus.
        QAccessibleInterface *heard = QAccessible::queryAccessibleInterface(named);
        QVERIFY(heard);
        QCOMPARE(heard->text(QAccessible::Name), caption);
    }
}

void TestFrmMain::tabOrderAndButtonTexts()
{
    WindowFixture f;
    // Tab visits every control once, in this order, and comes back to the first.
    const QList<QPair<QString, QString>> order = {
        {"cmdSearchFld", "参照"}, {"txtText0", ""},
        {"txtText1", ""},         {"txtText2", ""},
        {"txtText3", ""},         {"txtText4", ""},
        {"lstResult", ""},        {"cmdBtn0", "実行"},
        {"cmdBtn1", "終了"},      {"cmdBtn2", "バージョン情報"},
    };
    // Each pass checks the focused widget and then presses Tab, so the walk depends on the window
    // opening with focus on cmdSearchFld. After the tenth Tab the focus must be back there.
    for (const auto &[name, text] : order) {
        QWidget *focused = QApplication::focusWidget();
        QCOMPARE(focused->objectName(), name);
        // Only buttons have their text compared; the empty strings beside the fields and the list
        // are placeholders.
        if (const auto *button = qobject_cast<QPushButton *>(focused)) {
            QCOMPARE(button->text(), text);
            QVERIFY2(button->fontMetrics().horizontalAdvance(text) < button->width(),
                     qPrintable(describe(button)));
        }
        QTest::keyClick(focused, Qt::Key_Tab);
    }
    QCOMPARE(QApplication::focusWidget()->objectName(), order.first().first);
}

void TestFrmMain::defaultsAfterTheLoad()
{
    WindowFixture f;
    QCOMPARE(f.fields(), QStringList({f.folderText(), "Test_", "0", "9999", "4", ".txt"}));
    // The sample joins FRONT, START padded to FIGURE digits, and REAR: "Test_", 0 as "0000", and
    // ".txt".
    QCOMPARE(f.window->lblSample()->text(), QStringLiteral("Test_0000.txt"));
    QCOMPARE(f.window->lblStatus()->text(), QString());
    QCOMPARE(f.window->lstResult()->count(), 0);
    QCOMPARE(fakeRuntime().appPointer, int(platform::DefaultPointer));
    QVERIFY(fakeRuntime().boxes.isEmpty());
}

void TestFrmMain::programFolderGetsOneSeparator_data()
{
    QTest::addColumn<QString>("programFolder");
    QTest::addColumn<QString>("shown");
    QTest::newRow("folder") << "/opt/morvent"
                            << "/opt/morvent/";
    // The root already ends in a separator and must stay "/", whereas "/opt/morvent" gains one.
    QTest::newRow("root") << "/"
                          << "/";
    QTest::newRow("Japanese folder") << "/opt/画像 ツール"
                                     << "/opt/画像 ツール/";
}

void TestFrmMain::programFolderGetsOneSeparator()
{
    QFETCH(QString, programFolder);
    QFETCH(QString, shown);
    // Folders without a settings file in them: the load only reads, and finds nothing.
    fakeRuntime().reset();
    // The folder has to be set before Form_Load, after which the label is read.
    fakeRuntime().folder = programFolder;
    frmMain window;
    window.Form_Load();
    QCOMPARE(window.lblFolder()->text(), shown);
}

void TestFrmMain::inputMethodOnlyInTheTextFields()
{
    // START, END and FIGURE take digits typed as plain keys; FRONT and REAR take any text.
    WindowFixture f;
    for (int i = 0; i < 5; ++i) {
        const bool on = i == 0 || i == 4;
        QCOMPARE(f.window->txtText(i)->testAttribute(Qt::WA_InputMethodEnabled), on);
        // The cast turns the flag test into a plain bool, because QCOMPARE needs the same type on
        // both sides.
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
    // START holds text that is no number, to show that closing neither complains about it nor
    // drops it: no box appears and the text is saved as typed.
    f.setField(1, QStringLiteral("not a number"));
    if (closeBox)
        f.window->close();
    else
        QTest::mouseClick(f.window->cmdBtn(1), Qt::LeftButton);
    // Exactly one request is expected by either route; a second would mean that the unload ran
    // twice.
    QCOMPARE(fakeRuntime().endRequests, 1);
    QVERIFY(!f.window->isVisible());
    QVERIFY(fakeRuntime().boxes.isEmpty());
    const QByteArray ini = WindowFixture::readFile(f.iniPath());
    // The line ending is part of the match, so it pins both the CR LF format and the end of the
    // value.
    QVERIFY(ini.contains("START=not a number\r\n"));
    // Only the last two pointer changes belong to the unload; earlier ones are skipped. With four
    // entries, mid(2) leaves the third and fourth.
    QCOMPARE(fakeRuntime().appPointers.mid(fakeRuntime().appPointers.size() - 2),
             QList<int>({platform::Hourglass, platform::DefaultPointer}));
}

void TestFrmMain::keysOnFieldsAndButtons_data()
{
    QTest::addColumn<QString>("control");
    QTest::addColumn<int>("key");
    QTest::addColumn<bool>("scans");
    // The window has no default and no cancel button: Enter and Esc in a field do nothing.
    const QList<QPair<const char *, int>> keys = {
        {"Return", Qt::Key_Return}, {"Enter", Qt::Key_Enter}, {"Esc", Qt::Key_Escape}};
    // Five fields with three keys each give 15 rows, named like "Esc in txtText0".
    for (int field = 0; field < 5; ++field) {
        for (const auto &[keyName, key] : keys) {
            QTest::addRow("%s in txtText%d", keyName, field)
                << QStringLiteral("txtText%1").arg(field) << key << false;
        }
    }
    // The cast matches the int column; QtTest does not accept a row value whose type differs from
    // its column's.
    QTest::newRow("Esc on the window") << "frmMain" << int(Qt::Key_Escape) << false;
    QTest::newRow("Esc on 参照") << "cmdSearchFld" << int(Qt::Key_Escape) << false;
    QTest::newRow("Esc on 実行") << "cmdBtn0" << int(Qt::Key_Escape) << false;
    // A focused button takes Enter, as it takes Space.
    QTest::newRow("Return on 実行") << "cmdBtn0" << int(Qt::Key_Return) << true;
    QTest::newRow("Enter on 実行") << "cmdBtn0" << int(Qt::Key_Enter) << true;
    QTest::newRow("Space on 実行") << "cmdBtn0" << int(Qt::Key_Space) << true;
}

void TestFrmMain::keysOnFieldsAndButtons()
{
    QFETCH(QString, control);
    QFETCH(int, key);
    QFETCH(bool, scans);
    WindowFixture f;
    // With START at its default 0, an END of 2 keeps the run to three names instead of the 10000
    // that the default 9999 would span.
    f.setField(2, QStringLiteral("2"));
    // Both spies must exist before the key is sent, or an immediate click would go uncounted.
    QSignalSpy run(f.window->cmdBtn(0), &QPushButton::clicked);
    QSignalSpy exit(f.window->cmdBtn(1), &QPushButton::clicked);
    // findChild searches only below the window, so the window itself has to be matched by its own
    // name.
    QWidget *target = control == f.window->objectName() ? f.window.get()
                                                        : f.window->findChild<QWidget *>(control);
    QVERIFY(target);
    target->setFocus();
    QTest::keyClick(target, Qt::Key(key));
    if (scans) {
        // The click may arrive after keyClick returns, so this keeps the event loop running until
        // it is counted, for at most two minutes.
        QTRY_COMPARE_WITH_TIMEOUT(run.count(), 1, 120000);
        QCOMPARE(f.results(), QStringList({"Test_0000.txt", "Test_0001.txt", "Test_0002.txt"}));
    } else {
        // A button's animated click presses it down at once, and clicks it when it comes up:
        // a button that is not down has no click to come.
        if (auto *button = qobject_cast<QPushButton *>(target))
            QVERIFY(!button->isDown());
        // Delivers what is already queued, so that a click still on its way would be counted
        // before the checks for zero.
        QCoreApplication::sendPostedEvents();
        QCoreApplication::processEvents();
        QCOMPARE(run.count(), 0);
        QCOMPARE(f.window->lstResult()->count(), 0);
    }
    QCOMPARE(exit.count(), 0);
    QVERIFY(f.window->isVisible());
    QCOMPARE(fakeRuntime().endRequests, 0);
}

void TestFrmMain::unknownCommandIndexDoesNothing()
{
    WindowFixture f;
    // The buttons have indexes 0 to 2, so 3 and -1 lie just outside on either side. No button can
    // send them, hence the direct calls to the handler.
    f.window->cmdBtn_Click(3);
    f.window->cmdBtn_Click(-1);
    QVERIFY(f.window->isVisible());
    QVERIFY(fakeRuntime().boxes.isEmpty());
    QCOMPARE(f.window->lstResult()->count(), 0);
}

// The class uses Q_OBJECT inside a source file, so the moc output must be included here, after the
// class definition.
MORVENT_TEST_MAIN(TestFrmMain)
#include "tst_frm_main.moc"
