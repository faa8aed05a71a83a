// SPDX-License-Identifier: MIT
#include "core/failure.h"
#include "core/name_rule.h"
#include "support/failure_of.h"

#include <QTest>
#include <limits>

// Checks both directions of frame file naming: building a name from prefix, number, zero pattern
// and suffix, and splitting a name back into prefix, digit count and suffix. The _data slots fill
// a table, and Qt Test runs the slot of the same name once for each row, which fetches its columns
// by name. The overflow check stands alone because it expects a failure instead of a name. No
// state is shared between the slots, so they may run in any order.
class TestNameRule : public QObject
{
    Q_OBJECT

  private slots:
    void names_data();
    void names();
    void zeroPatternOverflowsAt32767();
    void patternOfName_data();
    void patternOfName();
};

void TestNameRule::names_data()
{
    QTest::addColumn<int>("number");
    QTest::addColumn<int>("figure");
    QTest::addColumn<QString>("name");
    QTest::newRow("padded") << 7 << 4 << "Test_0007.txt";
    QTest::newRow("wider than the pattern") << 12345 << 4 << "Test_12345.txt";
    // The figure counts digits only and the sign comes before the zeros: -5 with 3 gives -005,
    // four characters.
    QTest::newRow("negative") << -5 << 3 << "Test_-005.txt";
    QTest::newRow("empty pattern") << 7 << 0 << "Test_7.txt";
    // A figure below zero pads no more than 0 does.
    QTest::newRow("negative pattern") << -1 << -3 << "Test_-1.txt";
    QTest::newRow("nine digits") << 7 << 9 << "Test_000000007.txt";
    QTest::newRow("32-bit min") << std::numeric_limits<int>::min() << 12
                                << "Test_-002147483648.txt";
}

void TestNameRule::names()
{
    QFETCH(int, number);
    QFETCH(int, figure);
    QFETCH(QString, name);
    // The cast narrows the int column to 16 bits, so a new row must keep its figure within that
    // range.
    QCOMPARE(buildName(QStringLiteral("Test_"), number, zeroPattern(std::int16_t(figure)),
                       QStringLiteral(".txt")),
             name);
}

void TestNameRule::zeroPatternOverflowsAt32767()
{
    // 32766 is the last length that works; the next one, the largest 16-bit value, must raise
    // Overflow instead of giving a pattern.
    QCOMPARE(zeroPattern(32766).size(), 32766);
    QCOMPARE(failureOf([] { zeroPattern(32767); }), int(core::Overflow));
}

void TestNameRule::patternOfName_data()
{
    QTest::addColumn<QString>("name");
    QTest::addColumn<bool>("found");
    QTest::addColumn<QString>("prefix");
    QTest::addColumn<int>("digits");
    QTest::addColumn<QString>("suffix");
    QTest::newRow("plain") << "scan_0042.jpg" << true << "scan_" << 4 << ".jpg";
    // The earlier runs, 2 and 12, stay in the prefix; just 0100 is counted.
    QTest::newRow("last digit run")
        << "v2_shot12_0100-final.exr" << true << "v2_shot12_" << 4 << "-final.exr";
    QTest::newRow("no extension") << "frame123" << true << "frame" << 3 << "";
    QTest::newRow("digits only") << "0042.png" << true << "" << 4 << ".png";
    QTest::newRow("dot inside the name") << "a.1.txt" << true << "a." << 1 << ".txt";
    QTest::newRow("two extensions") << "shot_07.tar.gz" << true << "shot_" << 2 << ".tar.gz";
    QTest::newRow("leading dot is no extension") << ".take12" << true << ".take" << 2 << "";
    QTest::newRow("Japanese") << "画像_05.png" << true << "画像_" << 2 << ".png";
    // The extension's digits are no frame number when digits stand before it.
    QTest::newRow("mp4") << "scan_0001.mp4" << true << "scan_" << 4 << ".mp4";
    QTest::newRow("j2k after a numbered name")
        << "file01.001.j2k" << true << "file01." << 3 << ".j2k";
    QTest::newRow("jp2") << "plate_1001.jp2" << true << "plate_" << 4 << ".jp2";
    QTest::newRow("m4v") << "clip.0007.m4v" << true << "clip." << 4 << ".m4v";
    QTest::newRow("h264") << "cam-12.h264" << true << "cam-" << 2 << ".h264";
    QTest::newRow("3gp") << "phone_0003.3gp" << true << "phone_" << 4 << ".3gp";
    QTest::newRow("an extension of digits is the number")
        << "take.0021" << true << "take." << 4 << "";
    // With no digit before the extension, the 3 of mp3 is taken after all, so the suffix is empty.
    QTest::newRow("digits only in the extension") << "track.mp3" << true << "track.mp" << 1 << "";
    // The minus belongs to the number, so it appears neither in the prefix nor in the count of 3.
    QTest::newRow("negative") << "cache.-005.bgeo" << true << "cache." << 3 << ".bgeo";
    QTest::newRow("a minus before zero is no sign")
        << "f_-0000.exr" << true << "f_-" << 4 << ".exr";
    QTest::newRow("no digits") << "notes.txt" << false << "" << 0 << "";
    QTest::newRow("full-width digits") << "画像_０５.png" << false << "" << 0 << "";
    QTest::newRow("empty") << "" << false << "" << 0 << "";
}

void TestNameRule::patternOfName()
{
    QFETCH(QString, name);
    QFETCH(bool, found);
    QFETCH(QString, prefix);
    QFETCH(int, digits);
    QFETCH(QString, suffix);
    QString gotPrefix, gotSuffix;
    int gotDigits = 0;
    QCOMPARE(core::patternOfName(name, gotPrefix, gotDigits, gotSuffix), found);
    // Without a match the output arguments carry no promise, so they are not compared.
    if (!found)
        return;
    QCOMPARE(gotPrefix, prefix);
    QCOMPARE(gotDigits, digits);
    QCOMPARE(gotSuffix, suffix);
}

QTEST_APPLESS_MAIN(TestNameRule)
#include "tst_name_rule.moc"
