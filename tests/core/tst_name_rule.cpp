// SPDX-License-Identifier: MIT
#include "core/failure.h"
#include "core/name_rule.h"
#include "support/failure_of.h"

#include <QTest>
#include <limits>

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
    QTest::newRow("negative") << -5 << 3 << "Test_-005.txt";
    QTest::newRow("empty pattern") << 7 << 0 << "Test_7.txt";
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
    QCOMPARE(buildName(QStringLiteral("Test_"), number, zeroPattern(std::int16_t(figure)),
                       QStringLiteral(".txt")),
             name);
}

void TestNameRule::zeroPatternOverflowsAt32767()
{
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
    QTest::newRow("last digit run")
        << "v2_shot12_0100-final.exr" << true << "v2_shot12_" << 4 << "-final.exr";
    QTest::newRow("no extension") << "frame123" << true << "frame" << 3 << "";
    QTest::newRow("digits only") << "0042.png" << true << "" << 4 << ".png";
    QTest::newRow("dot inside the name") << "a.1.txt" << true << "a." << 1 << ".txt";
    QTest::newRow("two extensions") << "shot_07.tar.gz" << true << "shot_" << 2 << ".tar.gz";
    QTest::newRow("leading dot is no extension") << ".take12" << true << ".take" << 2 << "";
    QTest::newRow("Japanese") << "画像_05.png" << true << "画像_" << 2 << ".png";
    QTest::newRow("digits only in the extension") << "track.mp3" << false << "" << 0 << "";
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
    if (!found)
        return;
    QCOMPARE(gotPrefix, prefix);
    QCOMPARE(gotDigits, digits);
    QCOMPARE(gotSuffix, suffix);
}

QTEST_APPLESS_MAIN(TestNameRule)
#include "tst_name_rule.moc"
