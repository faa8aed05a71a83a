// SPDX-License-Identifier: MIT
#include "engine/conversions.h"
#include "engine/failure.h"

// The window's texts must give the same numbers and failures.
#include "core/conversions.h"
#include "support/failure_of.h"

#include <QTest>
#include <limits>

// Checks number parsing and digit grouping in the engine against fixed rows, and then the window's
// versions against the same rows. For parsing, one row serves the 16-bit and the 32-bit
// conversion, each with a failure number of its own, where 0 means success. The engine reads UTF-8
// bytes and the window's functions a QString, so the text is converted once per row.
class TestConversions : public QObject
{
    Q_OBJECT

  private slots:
    void toInt_data();
    void toInt();
    void groupedNumber_data();
    void groupedNumber();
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
    // One past the 16-bit maximum fails there with 6 but still fits 32 bits, so the value column
    // holds the number for the wider check.
    QTest::newRow("16-bit over") << "32768" << qint64(32768) << 6 << 0;
    QTest::newRow("40000") << "40000" << qint64(40000) << 6 << 0;
    QTest::newRow("32-bit max") << "2147483647" << qint64(2147483647) << 6 << 0;
    QTest::newRow("32-bit min") << "-2147483648" << qint64(-2147483648LL) << 6 << 0;
    // Both conversions fail, so the 0 in the value column is a filler that is never compared.
    QTest::newRow("32-bit over") << "2147483648" << qint64(0) << 6 << 6;
    QTest::newRow("ten digits") << "9999999999" << qint64(0) << 6 << 6;
    // Too long even for a 64-bit integer, yet still expected as 6: digits alone are out of range,
    // however many, while 13 is for text that is not a whole number.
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
    // A blank beyond ASCII's is no blank, whatever its bytes.
    QTest::newRow("ideographic space") << QStringLiteral("\u30007") << qint64(0) << 13 << 13;
    // The two bytes of this blank in UTF-8 are C2 A0; a byte-wise trim that took A0 for a blank
    // would go wrong here.
    QTest::newRow("no-break space") << QStringLiteral("7\u00a0") << qint64(0) << 13 << 13;
}

void TestConversions::toInt()
{
    QFETCH(QString, text);
    QFETCH(qint64, value);
    QFETCH(int, failure16);
    QFETCH(int, failure32);
    const QByteArray utf8 = text.toUtf8();
    const std::string_view bytes(utf8.constData(), size_t(utf8.size()));
    // Starting at 0 matters for failing rows: the assignment does not happen when the conversion
    // throws, so the variable keeps its 0.
    std::int16_t v16 = 0;
    std::int32_t v32 = 0;
    QCOMPARE(failureOf([&] { v16 = engine::toInt16(bytes); }), failure16);
    QCOMPARE(failureOf([&] { v32 = engine::toInt32(bytes); }), failure32);
    if (!failure16)
        QCOMPARE(qint64(v16), value);
    if (!failure32)
        QCOMPARE(qint64(v32), value);
    std::int16_t text16 = 0;
    std::int32_t text32 = 0;
    QCOMPARE(failureOf([&] { text16 = core::toInt16(text); }), failure16);
    QCOMPARE(failureOf([&] { text32 = core::toInt32(text); }), failure32);
    // Compared for failing rows as well, where both sides still hold their initial 0.
    QCOMPARE(text16, v16);
    QCOMPARE(text32, v32);
}

void TestConversions::groupedNumber_data()
{
    QTest::addColumn<qint64>("number");
    QTest::addColumn<QString>("text");
    QTest::newRow("zero") << qint64(0) << "0";
    QTest::newRow("three digits") << qint64(999) << "999";
    QTest::newRow("four digits") << qint64(1000) << "1,000";
    QTest::newRow("seven digits") << qint64(1234567) << "1,234,567";
    QTest::newRow("the widest range") << qint64(100000000) << "100,000,000";
    QTest::newRow("negative") << qint64(-1000) << "-1,000";
    // Three digits behind a sign: counting the sign as a digit would give "-,100".
    QTest::newRow("negative, three digits") << qint64(-100) << "-100";
    QTest::newRow("64-bit max") << std::numeric_limits<qint64>::max()
                                << "9,223,372,036,854,775,807";
    // The smallest value has no positive counterpart in 64 bits, so grouping cannot simply negate
    // the number first.
    QTest::newRow("64-bit min") << std::numeric_limits<qint64>::min()
                                << "-9,223,372,036,854,775,808";
}

void TestConversions::groupedNumber()
{
    QFETCH(qint64, number);
    QFETCH(QString, text);
    // The engine's std::string is brought to QString so that both results are held against the
    // same expected text.
    QCOMPARE(QString::fromStdString(engine::groupedNumber(number)), text);
    QCOMPARE(core::groupedNumber(number), text);
}

QTEST_APPLESS_MAIN(TestConversions)
#include "tst_conversions.moc"
