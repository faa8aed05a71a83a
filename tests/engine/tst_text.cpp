// SPDX-License-Identifier: MIT
#include "engine/text.h"

#include <QByteArray>
#include <QTest>
#include <cstdint>
#include <limits>
#include <string>

// Checks engine::Text, which fills numbered places such as %1 in a template with values. Each call
// of arg() works on the text left by the call before, so a chain depends on its order, while one
// call with several values fills all their places in one pass. The slots cover number types,
// chained calls, calls with several values, and templates with too few places.
class TextTest : public QObject
{
    Q_OBJECT

  private slots:
    void numbers();
    void oneAtATime();
    void severalAtOnce();
    void noPlaceLeft();
};

void TextTest::numbers()
{
    using engine::Text;
    // The lowest 64-bit value has no positive counterpart in its type, so writing it by negating
    // first would overflow.
    QCOMPARE(
        QByteArray::fromStdString(Text("%1").arg(std::numeric_limits<std::int64_t>::min()).str()),
        QByteArray("-9223372036854775808"));
    // Passed through a signed type this would come out as -1.
    QCOMPARE(
        QByteArray::fromStdString(Text("%1").arg(std::numeric_limits<std::uint64_t>::max()).str()),
        QByteArray("18446744073709551615"));
    // A small integer type is written as a number, not as the character with that code.
    QCOMPARE(QByteArray::fromStdString(Text("%1").arg(static_cast<unsigned char>(255)).str()),
             QByteArray("255"));
    QCOMPARE(QByteArray::fromStdString(Text("%1").arg(std::int32_t(-7)).str()), QByteArray("-7"));
    // An unscoped enum is written as its value, sign included.
    enum Kind { Negative = -3 };
    QCOMPARE(QByteArray::fromStdString(Text("%1").arg(Negative).str()), QByteArray("-3"));
}

// A chain reads its own results again: "r%1" put into "%1%2" gives "r%1%2", and the next value
// goes to the %1 just brought in, not to %2.
void TextTest::oneAtATime()
{
    using engine::Text;
    // The lowest place first, wherever it stands, and every place of that number.
    QCOMPARE(QByteArray::fromStdString(Text("%2 and %1").arg("a").arg(2).str()),
             QByteArray("2 and a"));
    // The first value fills both %1. The lowest place left is then %3, so the numbers may have
    // gaps.
    QCOMPARE(QByteArray::fromStdString(Text("%1, %1 and %3").arg("a").arg("b").str()),
             QByteArray("a, a and b"));
    // %10 is read as ten, not as %1 and a '0'. The first value goes to %9 and the second to %10.
    QCOMPARE(QByteArray::fromStdString(Text("%10 %9").arg("ten").arg("nine").str()),
             QByteArray("nine ten"));
    // %L1 counts as %1. In "%%1" the first '%' stays as text, and a '%' without a number right
    // after it is no place.
    QCOMPARE(QByteArray::fromStdString(Text("%L1 %%1 % 1 %").arg("x").str()),
             QByteArray("x %x % 1 %"));
    // A value is a text like any other: a place it brings is filled by a later call.
    QCOMPARE(QByteArray::fromStdString(Text("channel %1%2").arg("r%1").arg(" in part 2").str()),
             QByteArray("channel r in part 2%2"));
    // UTF-8 passes through untouched.
    QCOMPARE(QByteArray::fromStdString(Text("%1×%2").arg(2048).arg(1080).str()),
             QByteArray("2048×1080"));
}

void TextTest::severalAtOnce()
{
    using engine::Text;
    QCOMPARE(QByteArray::fromStdString(Text("modified %1, before %2").arg("then", "now").str()),
             QByteArray("modified then, before now"));
    // Nothing given is looked at again.
    QCOMPARE(
        QByteArray::fromStdString(Text("%1%2 where the series is %3").arg("%2", "a", "b").str()),
        QByteArray("%2a where the series is b"));
    // The lowest numbers take the values in order; a place of no value stays.
    QCOMPARE(QByteArray::fromStdString(Text("%5 %3 %9").arg("a", "b").str()), QByteArray("b a %9"));
    // Both ways mix: two single calls use up %1 and %2, then the pair takes %3 and %4.
    QCOMPARE(QByteArray::fromStdString(Text("%1 at byte %2 names %3, its place is %4")
                                           .arg("chunk 3")
                                           .arg(40)
                                           .arg("x", "y")
                                           .str()),
             QByteArray("chunk 3 at byte 40 names x, its place is y"));
}

void TextTest::noPlaceLeft()
{
    using engine::Text;
    // A value that finds no place is dropped without an error.
    QCOMPARE(QByteArray::fromStdString(Text("no place").arg(3).str()), QByteArray("no place"));
    QCOMPARE(QByteArray::fromStdString(Text("").arg("a", "b").str()), QByteArray(""));
    // A Text converts to std::string by itself, without str().
    const std::string converted = Text("%1 bytes").arg(12);
    QCOMPARE(QByteArray::fromStdString(converted), QByteArray("12 bytes"));
}

QTEST_GUILESS_MAIN(TextTest)
#include "tst_text.moc"
