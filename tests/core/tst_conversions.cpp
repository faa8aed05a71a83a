/*
 * Checks the conversion of text to 16-bit and 32-bit integers and the building of numbered file
 * names. Each row for the conversions sends one text through both widths and holds the failure
 * number expected of each, with 0 for success. Each row for the names turns a digit count into a
 * zero pattern and passes that on to the name builder. The last test finds the longest pattern
 * allowed. The tests share no state, so their order does not matter.
 */
#include "core/conversions.h"
#include "core/failure.h"
#include "core/name_rule.h"
#include "support/failure_of.h"

#include <QTest>

class TestConversions : public QObject
{
    Q_OBJECT

  private slots:
    void toInt_data();
    void toInt();
    void names_data();
    void names();
    void zeroPatternOverflowsAt32767();
};

void TestConversions::toInt_data()
{
    QTest::addColumn<QString>("text");
    QTest::addColumn<qint64>("value"); // when no failure
    QTest::addColumn<int>("failure16");
    QTest::addColumn<int>("failure32");
    QTest::newRow("digits") << "42" << qint64(42) << 0 << 0;
    QTest::newRow("blanks around") << " \t7 " << qint64(7) << 0 << 0;
    QTest::newRow("plus") << "+5" << qint64(5) << 0 << 0;
    QTest::newRow("minus") << "-1" << qint64(-1) << 0 << 0;
    QTest::newRow("leading zeros") << "0007" << qint64(7) << 0 << 0;
    QTest::newRow("16-bit max") << "32767" << qint64(32767) << 0 << 0;
    QTest::newRow("16-bit min") << "-32768" << qint64(-32768) << 0 << 0;
    // One past the 16-bit range: failure 6 for that width, while the 32-bit result is still
    // compared with the value.
    QTest::newRow("16-bit over") << "32768" << qint64(32768) << 6 << 0;
    QTest::newRow("40000") << "40000" << qint64(40000) << 6 << 0;
    QTest::newRow("32-bit max") << "2147483647" << qint64(2147483647) << 6 << 0;
    QTest::newRow("32-bit min") << "-2147483648" << qint64(-2147483648LL) << 6 << 0;
    QTest::newRow("32-bit over") << "2147483648" << qint64(0) << 6 << 6;
    QTest::newRow("ten digits") << "9999999999" << qint64(0) << 6 << 6;
    // Too many digits for any integer type are still an overflow, 6, and not malformed text, 13.
    QTest::newRow("forty digits") << QString(40, u'9') << qint64(0) << 6 << 6;
    QTest::newRow("empty") << "" << qint64(0) << 13 << 13;
    QTest::newRow("blanks only") << "  " << qint64(0) << 13 << 13;
    QTest::newRow("sign only") << "-" << qint64(0) << 13 << 13;
    QTest::newRow("fraction") << "1.5" << qint64(0) << 13 << 13;
    QTest::newRow("exponent") << "1e3" << qint64(0) << 13 << 13;
    QTest::newRow("group separator") << "1,000" << qint64(0) << 13 << 13;
    QTest::newRow("full-width digits") << "１２" << qint64(0) << 13 << 13;
    QTest::newRow("inner blank") << "1 2" << qint64(0) << 13 << 13;
    QTest::newRow("two signs") << "+-1" << qint64(0) << 13 << 13;
    QTest::newRow("letters") << "abc" << qint64(0) << 13 << 13;
}

void TestConversions::toInt()
{
    QFETCH(QString, text);
    QFETCH(qint64, value);
    QFETCH(int, failure16);
    QFETCH(int, failure32);
    std::int16_t v16 = 0;
    std::int32_t v32 = 0;
    QCOMPARE(failureOf([&] { v16 = core::toInt16(text); }), failure16);
    QCOMPARE(failureOf([&] { v32 = core::toInt32(text); }), failure32);
    // After a failure the variable still holds its starting 0, so the value is compared only where
    // success is expected.
    if (!failure16)
        QCOMPARE(qint64(v16), value);
    if (!failure32)
        QCOMPARE(qint64(v32), value);
}

void TestConversions::names_data()
{
    QTest::addColumn<int>("number");
    QTest::addColumn<int>("figure");
    QTest::addColumn<QString>("name");
    QTest::newRow("padded") << 7 << 4 << "Test_0007.txt";
    QTest::newRow("wider than the pattern") << 12345 << 4 << "Test_12345.txt";
    // The pattern sets the number of digits, and the sign comes on top: three digits of 5 with "-"
    // give "-005".
    QTest::newRow("negative") << -5 << 3 << "Test_-005.txt";
    QTest::newRow("empty pattern") << 7 << 0 << "Test_7.txt";
    // A negative count acts like an empty pattern, so the number is written without padding.
    QTest::newRow("negative pattern") << -1 << -3 << "Test_-1.txt";
    QTest::newRow("nine digits") << 7 << 9 << "Test_000000007.txt";
    // The magnitude 2147483648 does not fit an int, so simply negating the number would overflow.
    // Its ten digits are padded to twelve.
    QTest::newRow("32-bit min") << std::numeric_limits<int>::min() << 12
                                << "Test_-002147483648.txt";
}

void TestConversions::names()
{
    QFETCH(int, number);
    QFETCH(int, figure);
    QFETCH(QString, name);
    QCOMPARE(buildName(QStringLiteral("Test_"), number, zeroPattern(std::int16_t(figure)),
                       QStringLiteral(".txt")),
             name);
}

void TestConversions::zeroPatternOverflowsAt32767()
{
    // The limit from both sides: 32766 zeros are built, one more is an overflow.
    QCOMPARE(zeroPattern(32766).size(), 32766);
    QCOMPARE(failureOf([] { zeroPattern(32767); }), int(core::Overflow));
}

QTEST_APPLESS_MAIN(TestConversions)
#include "tst_conversions.moc"
