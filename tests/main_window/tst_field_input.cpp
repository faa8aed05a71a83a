// SPDX-License-Identifier: MIT
#include "engine/failure.h"
#include "support/error_record.h"
#include "support/test_main.h"
#include "support/window_fixture.h"

#include <QApplication>
#include <QClipboard>
#include <QInputMethodEvent>
#include <QMimeData>

using mdlMorvent::gstrPendingErr;

namespace {

// Focus has to enter the field before it moves to the button, otherwise a field that never had
// focus would get no focus-out event. The callers read lblSample straight afterwards, so the
// refresh has to happen during this focus change.
void leave(WindowFixture &f, int field)
{
    f.window->txtText(field)->setFocus();
    f.window->cmdBtn(0)->setFocus();
}

// Writes the text and reads it back, because a platform may drop a clipboard mode without
// reporting it. On success the text stays on the clipboard, where the paste that follows in
// deliver picks it up.
bool clipboardHolds(QClipboard::Mode mode, const QString &text)
{
    QApplication::clipboard()->setText(text, mode);
    return QApplication::clipboard()->text(mode) == text;
}

// Hands text to a field the way the user would, other than by typing it; false when this
// platform cannot do it.
bool deliver(QLineEdit *field, const QString &way, const QString &text)
{
    // These strings must match the "way" column of the data function letter for letter. A string
    // that matches no branch falls through to the input method at the end, so a misspelt one would
    // quietly test the wrong route.
    if (way == u"the context menu's Paste") {
        if (!clipboardHolds(QClipboard::Clipboard, text))
            return false;
        // The context menu's Paste action is connected to this slot, so calling it takes the same
        // route without opening a menu and without any key event that a key filter could see.
        field->paste();
    } else if (way == u"Shift+Insert") {
        if (!clipboardHolds(QClipboard::Clipboard, text))
            return false;
        QTest::keyClick(field, Qt::Key_Insert, Qt::ShiftModifier);
    } else if (way == u"the middle button") {
        // supportsSelection is asked first, and the short circuit keeps the selection untouched on
        // platforms that have none.
        if (!QApplication::clipboard()->supportsSelection() ||
            !clipboardHolds(QClipboard::Selection, text))
            return false;
        // A middle click moves the cursor to the point clicked. Two pixels in from the right edge
        // lies behind a short text such as "12", so the selection is added at the end and the
        // caller can expect old text plus new text.
        QTest::mouseClick(field, Qt::MiddleButton, {}, QPoint(field->width() - 2, 5));
    } else if (way == u"a drop") {
        QMimeData data;
        data.setText(text);
        // The drop position decides where the text goes in; near the right edge that is behind the
        // last character, as with the middle button.
        const QPoint end(field->width() - 2, field->height() / 2);
        QDragEnterEvent enter(end, Qt::CopyAction, &data, Qt::LeftButton, Qt::NoModifier);
        QApplication::sendEvent(field, &enter);
        QDropEvent drop(end, Qt::CopyAction, &data, Qt::LeftButton, Qt::NoModifier);
        QApplication::sendEvent(field, &drop);
    } else {
        // A commit string with no preedit text before it stands for a finished input method entry.
        // It goes in at the cursor, or in place of the selection, and no key press is involved.
        QInputMethodEvent commit;
        commit.setCommitString(text);
        QApplication::sendEvent(field, &commit);
    }
    // True says only that the text was handed over. Whether the field took it is for the caller to
    // compare.
    return true;
}

} // namespace

// The fields are addressed by index: 0 is FRONT, 1 START, 2 END, 3 FIGURE and 4 REAR, so 1 to 3
// are the number fields. Qt Test runs a slot ending in _data first and then repeats its test once
// per row. Each test builds its own WindowFixture and so starts with a new window.
class TestFieldInput : public QObject
{
    Q_OBJECT

  private slots:
    void sampleFollowsTheFieldsWhenOneIsLeft_data();
    void sampleFollowsTheFieldsWhenOneIsLeft();
    void typingChangesTheSampleOnlyOnLeaving();
    void startBeyond16BitsHasItsSampleAndScans();
    void figureEmptiedShowsTheSampleRecordAtExecute();
    void numberFieldsTakeDigitsAndBackspaceOnly_data();
    void numberFieldsTakeDigitsAndBackspaceOnly();
    void clipboardShortcutsDoNothingInNumberFields();
    void textFieldsTakeEveryKey();
    void numberFieldsTakeDigitsOnlyHoweverTextArrives_data();
    void numberFieldsTakeDigitsOnlyHoweverTextArrives();
    void textTheProgramSetStaysAndDigitsStillJoinIt();
    void enteringAFieldSelectsItsText();
    void leavingAFieldDuringAScanRefreshesTheSample();
};

void TestFieldInput::sampleFollowsTheFieldsWhenOneIsLeft_data()
{
    // The first three columns go into fields 0, 1 and 3. REAR is left at its default, which is why
    // the samples all end in ".txt".
    QTest::addColumn<QString>("front");
    QTest::addColumn<QString>("start");
    QTest::addColumn<QString>("figure");
    QTest::addColumn<QString>("sample");
    QTest::newRow("defaults") << "Test_"
                              << "0"
                              << "4"
                              << "Test_0000.txt";
    // FIGURE is a minimum width and never cuts: 32767 has five digits, so a figure of 4 adds
    // nothing and removes nothing.
    QTest::newRow("16-bit max") << "Test_"
                                << "32767"
                                << "4"
                                << "Test_32767.txt";
    QTest::newRow("beyond 16 bits") << "Test_"
                                    << "40000"
                                    << "4"
                                    << "Test_40000.txt";
    QTest::newRow("the highest start") << "Test_"
                                       << "99999999"
                                       << "8"
                                       << "Test_99999999.txt";
    // A width of 0 means no padding, so 7 is written as "7".
    QTest::newRow("figure 0") << "Test_"
                              << "7"
                              << "0"
                              << "Test_7.txt";
    QTest::newRow("figure 12") << "Test_"
                               << "7"
                               << "12"
                               << "Test_000000000007.txt";
    // The width counts digits and not the sign: -5 at width 3 becomes "-005", four characters
    // long.
    QTest::newRow("negative start") << "Test_"
                                    << "-5"
                                    << "3"
                                    << "Test_-005.txt";
    QTest::newRow("Japanese prefix") << "画像"
                                     << "1"
                                     << "2"
                                     << "画像01.txt";
}

void TestFieldInput::sampleFollowsTheFieldsWhenOneIsLeft()
{
    QFETCH(QString, front);
    QFETCH(QString, start);
    QFETCH(QString, figure);
    QFETCH(QString, sample);
    WindowFixture f;
    // Pins the sample the window starts with, so a row whose sample differs proves that leaving
    // the field changed it.
    QCOMPARE(f.window->lblSample()->text(), QStringLiteral("Test_0000.txt"));
    f.setField(0, front);
    f.setField(1, start);
    f.setField(3, figure);
    // REAR is the field left, though the row changed the other three. The refresh therefore has to
    // read the fields afresh and not just the one that lost focus.
    leave(f, 4);
    QCOMPARE(f.window->lblSample()->text(), sample);
    QVERIFY(gstrPendingErr.isEmpty());
}

void TestFieldInput::typingChangesTheSampleOnlyOnLeaving()
{
    WindowFixture f;
    QLineEdit *front = f.window->txtText(0);
    front->setFocus();
    QTest::keyClicks(front, QStringLiteral("Img"));
    QCOMPARE(front->text(),
             QStringLiteral("Img")); // entering selected the text, typing replaced it
    // After three key presses the sample is still the old one, since focus has not moved yet.
    QCOMPARE(f.window->lblSample()->text(), QStringLiteral("Test_0000.txt"));
    QTest::keyClick(front, Qt::Key_Tab);
    QCOMPARE(f.window->lblSample()->text(), QStringLiteral("Img0000.txt"));
}

void TestFieldInput::startBeyond16BitsHasItsSampleAndScans()
{
    WindowFixture f;
    f.setField(1, QStringLiteral("40000"));
    // END has to move along with START: with 40000 to 40001 the scan covers exactly two numbers.
    // Neither file exists, so both names land in the result list.
    f.setField(2, QStringLiteral("40001"));
    leave(f, 1);
    // The sample reads START as the scan does: no failure waits for a later box.
    QCOMPARE(f.window->lblSample()->text(), QStringLiteral("Test_40000.txt"));
    QVERIFY(gstrPendingErr.isEmpty());
    QVERIFY(fakeRuntime().boxes.isEmpty());
    f.window->cmdBtn_Click(0);
    QCOMPARE(f.results(), QStringList({"Test_40000.txt", "Test_40001.txt"}));
    QVERIFY(fakeRuntime().boxes.isEmpty());
    QVERIFY(gstrPendingErr.isEmpty());
}

void TestFieldInput::figureEmptiedShowsTheSampleRecordAtExecute()
{
    WindowFixture f;
    // This item serves as a marker: a scan that started would clear or extend the list, so finding
    // it alone at the end shows that Execute did not scan.
    f.window->lstResult()->addItem(QStringLiteral("kept"));
    QLineEdit *figure = f.window->txtText(3);
    figure->setFocus();
    // Entering the field selected its "4". Setting the cursor drops that selection and puts the
    // cursor behind the digit, so Backspace deletes one character and leaves the field empty.
    figure->setCursorPosition(1);
    QTest::keyClick(figure, Qt::Key_Backspace);
    QCOMPARE(figure->text(), QString());
    QTest::keyClick(figure, Qt::Key_Tab);
    QCOMPARE(f.window->lblSample()->text(), QStringLiteral("Test_0000.txt"));
    // An empty FIGURE makes the sample update fail while focus is moving. The failure is stored in
    // gstrPendingErr and no box opens; the label keeps its last good text.
    QCOMPARE(gstrPendingErr, record(13, u"frmMain,fncUpdateSample"));
    QVERIFY(fakeRuntime().boxes.isEmpty());
    // Execute finds the stored record, shows it in a single box and stops there.
    f.window->cmdBtn_Click(0);
    QCOMPARE(fakeRuntime().boxes.size(), 1);
    QCOMPARE(fakeRuntime().boxes.first().text, record(13, u"frmMain,fncUpdateSample"));
    QCOMPARE(f.results(), QStringList{"kept"});
}

void TestFieldInput::numberFieldsTakeDigitsAndBackspaceOnly_data()
{
    QTest::addColumn<int>("key");
    QTest::addColumn<int>("modifiers");
    QTest::addColumn<QString>("text"); // START after "12" and the key, cursor at the end
    QTest::newRow("digit") << int(Qt::Key_7) << 0 << "127";
    QTest::newRow("backspace") << int(Qt::Key_Backspace) << 0 << "1";
    QTest::newRow("letter") << int(Qt::Key_A) << 0 << "12";
    QTest::newRow("capital") << int(Qt::Key_A) << int(Qt::ShiftModifier) << "12";
    QTest::newRow("blank") << int(Qt::Key_Space) << 0 << "12";
    QTest::newRow("minus") << int(Qt::Key_Minus) << 0 << "12";
    QTest::newRow("period") << int(Qt::Key_Period) << 0 << "12";
    QTest::newRow("plus") << int(Qt::Key_Plus) << 0 << "12";
    QTest::newRow("Ctrl+A") << int(Qt::Key_A) << int(Qt::ControlModifier) << "12";
    // In ASCII, Ctrl+H is the backspace character. The row holds that it deletes nothing here,
    // unlike the Backspace key two groups above.
    QTest::newRow("Ctrl+H") << int(Qt::Key_H) << int(Qt::ControlModifier) << "12";
    // With the cursor at the end Delete has nothing to remove, so "12" stays either way. The last
    // part of the test shows that the key really works.
    QTest::newRow("Delete is not filtered") << int(Qt::Key_Delete) << 0 << "12";
    QTest::newRow("Left is not filtered") << int(Qt::Key_Left) << 0 << "12";
}

void TestFieldInput::numberFieldsTakeDigitsAndBackspaceOnly()
{
    QFETCH(int, key);
    QFETCH(int, modifiers);
    QFETCH(QString, text);
    WindowFixture f;
    for (int i = 1; i <= 3; ++i) {
        QLineEdit *field = f.window->txtText(i);
        field->setFocus();
        // setText is the program's own change and is not filtered as input is. Deselecting
        // matters, because a digit typed over a selection would give "7" and not "127".
        field->setText(QStringLiteral("12"));
        field->deselect();
        field->setCursorPosition(2);
        QTest::keyClick(field, Qt::Key(key), Qt::KeyboardModifiers(modifiers));
        QCOMPARE(field->text(), text);
    }
    // Arrows and Delete still do their work: Left then Delete removes the last digit.
    QLineEdit *start = f.window->txtText(1);
    start->setText(QStringLiteral("12"));
    start->deselect();
    start->setCursorPosition(2);
    QTest::keyClick(start, Qt::Key_Left);
    QTest::keyClick(start, Qt::Key_Delete);
    QCOMPARE(start->text(), QStringLiteral("1"));
}

void TestFieldInput::clipboardShortcutsDoNothingInNumberFields()
{
    WindowFixture f;
    // The clipboard text differs from the field's "9999", so a cut or copy that got through would
    // show up as a changed clipboard.
    QApplication::clipboard()->setText(QStringLiteral("99"));
    QLineEdit *end = f.window->txtText(2);
    end->setFocus();
    end->selectAll();
    QTest::keyClick(end, Qt::Key_X, Qt::ControlModifier);
    QCOMPARE(end->text(), QStringLiteral("9999"));
    QTest::keyClick(end, Qt::Key_C, Qt::ControlModifier);
    QCOMPARE(QApplication::clipboard()->text(), QStringLiteral("99"));
    // With the selection gone, a paste that got through would join the text and give "999999".
    end->deselect();
    QTest::keyClick(end, Qt::Key_V, Qt::ControlModifier);
    QCOMPARE(end->text(), QStringLiteral("9999"));
    // Ctrl+A selects all, as in the text fields; what is typed then replaces it.
    QTest::keyClick(end, Qt::Key_A, Qt::ControlModifier);
    QCOMPARE(end->selectedText(), QStringLiteral("9999"));
}

void TestFieldInput::textFieldsTakeEveryKey()
{
    WindowFixture f;
    for (int i : {0, 4}) {
        QLineEdit *field = f.window->txtText(i);
        field->setFocus();
        // No clearing is needed: setFocus selected the default text, and the first key replaces
        // it.
        QTest::keyClicks(field, QStringLiteral("a -.9"));
        QCOMPARE(field->text(), QStringLiteral("a -.9"));
        QTest::keyClick(field, Qt::Key_A, Qt::ControlModifier);
        QCOMPARE(field->selectedText(), QStringLiteral("a -.9"));
        QTest::keyClick(field, Qt::Key_Backspace);
        QCOMPARE(field->text(), QString());
    }
}

void TestFieldInput::numberFieldsTakeDigitsOnlyHoweverTextArrives_data()
{
    QTest::addColumn<QString>("way");
    QTest::addColumn<QString>("text");
    QTest::addColumn<bool>("taken"); // by START, END and FIGURE; the text fields take everything
    for (const char *way : {"the context menu's Paste", "Shift+Insert", "the middle button",
                            "a drop", "the input method"}) {
        // A QByteArray can be joined to the literals below, while a plain const char pointer could
        // not.
        const QByteArray name(way);
        QTest::newRow(name + ": digits") << way << "4207" << true;
        QTest::newRow(name + ": a negative number") << way << "-1" << false;
        QTest::newRow(name + ": a fraction") << way << "1.5" << false;
        // Blanks are not trimmed away; they make the whole text unacceptable.
        QTest::newRow(name + ": blanks around") << way << " 42 " << false;
        // Unicode counts these characters as digits too, so a check by character class would let
        // them in. The fields take 0 to 9 only.
        QTest::newRow(name + ": full-width digits") << way << "４２" << false;
        QTest::newRow(name + ": digits and a letter") << way << "42a" << false;
        QTest::newRow(name + ": a path") << way << "/srv/scan_0001.jpg" << false;
    }
}

void TestFieldInput::numberFieldsTakeDigitsOnlyHoweverTextArrives()
{
    // The rule of the keys holds for every way text comes into a number field: the whole text
    // is refused when it is not digits, so "-1" never becomes "1".
    QFETCH(QString, way);
    QFETCH(QString, text);
    QFETCH(bool, taken);
    WindowFixture f;
    for (int i = 0; i < 5; ++i) {
        QLineEdit *field = f.window->txtText(i);
        field->setFocus();
        field->setText(QStringLiteral("12"));
        field->deselect();
        field->setCursorPosition(2);
        // The skip ends the row at the first field that cannot be served, since the route depends
        // on the platform and not on the field.
        if (!deliver(field, way, text))
            QSKIP("this platform cannot hand text over that way");
        const bool numberField = i >= 1 && i <= 3;
        // The condition reads as (not a number field, or taken). "4207" gives "124207" in all five
        // fields, while "-1" gives "12-1" in fields 0 and 4 and leaves "12" in fields 1 to 3.
        QCOMPARE(field->text(), !numberField || taken ? u"12"_qs + text : u"12"_qs);
    }
    QVERIFY(fakeRuntime().boxes.isEmpty());
}

void TestFieldInput::textTheProgramSetStaysAndDigitsStillJoinIt()
{
    // What the settings file gave stays as it is, for Execute to judge; typed and pasted
    // digits join it, other text does not.
    WindowFixture f("[INPUT]\r\nSTART=-5\r\nEND=1e3\r\n");
    QLineEdit *start = f.window->txtText(1);
    QLineEdit *end = f.window->txtText(2);
    QCOMPARE(start->text(), QStringLiteral("-5"));
    QCOMPARE(end->text(), QStringLiteral("1e3"));
    start->setFocus();
    start->deselect();
    start->setCursorPosition(2);
    // "-5" plus 7 gives "-57": the check looks at the text being added and not at the whole
    // result, otherwise the minus sign already there would block further typing.
    QTest::keyClick(start, Qt::Key_7);
    QCOMPARE(start->text(), QStringLiteral("-57"));
    QVERIFY(deliver(start, QStringLiteral("the input method"), QStringLiteral("x")));
    QCOMPARE(start->text(), QStringLiteral("-57"));
    QVERIFY(deliver(start, QStringLiteral("the input method"), QStringLiteral("0")));
    QCOMPARE(start->text(), QStringLiteral("-570"));
    // Replacing a selection by digits, and deleting, are edits too.
    end->setFocus();
    end->setSelection(1, 1); // "e"
    QVERIFY(deliver(end, QStringLiteral("the input method"), QStringLiteral("0")));
    QCOMPARE(end->text(), QStringLiteral("103"));
    end->setSelection(0, 1);
    QTest::keyClick(end, Qt::Key_Backspace);
    QCOMPARE(end->text(), QStringLiteral("03"));
    // A refused text must not delete the selection it would have replaced. With both characters of
    // "03" selected, "+3" leaves "03" and not an empty field.
    end->setSelection(0, 2);
    QVERIFY(deliver(end, QStringLiteral("the input method"), QStringLiteral("+3")));
    QCOMPARE(end->text(), QStringLiteral("03"));
}

void TestFieldInput::enteringAFieldSelectsItsText()
{
    WindowFixture f;
    QCOMPARE(QApplication::focusWidget(), f.window->cmdSearchFld());
    QTest::keyClick(f.window->cmdSearchFld(), Qt::Key_Tab);
    QCOMPARE(QApplication::focusWidget(), f.window->txtText(0));
    QCOMPARE(f.window->txtText(0)->selectedText(), QStringLiteral("Test_"));
    // An empty field has nothing to select, so entering it must simply leave it without a
    // selection.
    f.setField(1, QString());
    QTest::keyClick(f.window->txtText(0), Qt::Key_Tab);
    QCOMPARE(QApplication::focusWidget(), f.window->txtText(1));
    QVERIFY(!f.window->txtText(1)->hasSelectedText());
    QTest::keyClick(f.window->txtText(1), Qt::Key_Tab);
    QCOMPARE(f.window->txtText(2)->selectedText(), QStringLiteral("9999"));
    // Back-tab and the program's own focus moves count too.
    QTest::keyClick(f.window->txtText(2), Qt::Key_Backtab);
    f.window->txtText(4)->setFocus();
    QCOMPARE(f.window->txtText(4)->selectedText(), QStringLiteral(".txt"));
}

void TestFieldInput::leavingAFieldDuringAScanRefreshesTheSample()
{
    WindowFixture f;
    f.setField(2, QStringLiteral("3"));
    // The hook runs while the scan is pumping events, the point where a user could edit fields in
    // mid-scan. It waits for number 1 to appear in the status label and then edits once focus is
    // in FRONT, so that moving on to REAR is a real leaving.
    fakeRuntime().onPump = [&] {
        if (f.window->lblStatus()->text() != QStringLiteral("Test_0001.txt"))
            return;
        f.window->txtText(0)->setFocus();
        f.setField(0, QStringLiteral("New_"));
        f.window->txtText(4)->setFocus();
    };
    f.window->cmdBtn_Click(0);
    QCOMPARE(f.window->lblSample()->text(), QStringLiteral("New_0000.txt"));
    // The scan reads the fields anew as it goes: numbers 0 and 1 were tested under "Test_", 2 and
    // 3 under "New_". The sample is built from START, hence number 0.
    QCOMPARE(f.results(),
             QStringList({"Test_0000.txt", "Test_0001.txt", "New_0002.txt", "New_0003.txt"}));
}

// The class with Q_OBJECT sits in a source file, so the moc output has to be included below it,
// where the class is already known.
MORVENT_TEST_MAIN(TestFieldInput)
#include "tst_field_input.moc"
