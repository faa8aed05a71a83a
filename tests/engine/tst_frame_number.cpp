// SPDX-License-Identifier: MIT
#include "engine/frame_number.h"

#include <QTest>
#include <cstdint>
#include <string>

// Checks how engine::numberOfName() finds the frame number in a file name, and how numberBefore()
// finds the one to its left. A table gives the expected split into prefix, digits and suffix, and
// numberOfName() compares the result field by field. Further tests cover UTF-16 text and two
// numbers in one name. The last test builds pseudo-random names and holds the byte version against
// the text version, then numberBefore() against a plain loop. numberBefore() takes the result of
// an earlier numberOfName() call on the same name, so that call must come first.
class FrameNumberTest : public QObject
{
    Q_OBJECT

  private slots:
    void numberOfName_data();
    void numberOfName();
    void numberBefore();
    void textCountsItsOwnUnits();
    void bytesAndTextAgree();
};

void FrameNumberTest::numberOfName_data()
{
    // The prefix, the digits and the suffix as the number splits the name; no prefix: none.
    QTest::addColumn<QByteArray>("name");
    QTest::addColumn<bool>("found");
    QTest::addColumn<QByteArray>("prefix");
    QTest::addColumn<int>("value");
    QTest::addColumn<int>("digits");
    QTest::addColumn<bool>("padded");
    const auto row = [](const char *tag, const QByteArray &name, const QByteArray &prefix,
                        int value, int digits, bool padded) {
        QTest::newRow(tag) << name << true << prefix << value << digits << padded;
    };
    // The zeros only fill the columns: numberOfName() returns before reading them when nothing is
    // to be found.
    const auto none = [](const char *tag, const QByteArray &name) {
        QTest::newRow(tag) << name << false << QByteArray() << 0 << 0 << false;
    };
    row("before the extension", "beauty.0021.exr", "beauty.", 21, 4, true);
    // The 4 of mp4 is passed over because digits stand before the extension; in track.mp3 below,
    // the 3 is all there is and gets taken.
    row("digits in the extension", "scan_0001.mp4", "scan_", 1, 4, true);
    row("a number in the name too", "file01.001.j2k", "file01.", 1, 3, true);
    row("no extension with a letter", "take.0021", "take.", 21, 4, true);
    row("the extension's own digits", "track.mp3", "track.mp", 3, 1, false);
    row("unpadded", "shot.7.exr", "shot.", 7, 1, false);
    // A dash counts as a sign at the start of the name or right after a dot or underscore. It then
    // belongs to neither the prefix nor the digit count, so -0010 has four digits.
    row("negative after a dot", "shot.-0010.exr", "shot.", -10, 4, true);
    row("negative after an underscore", "shot_-3.exr", "shot_", -3, 1, false);
    row("negative at the start", "-5.exr", "", -5, 1, false);
    row("no sign after a letter", "take-12.exr", "take-", 12, 2, false);
    // Zero takes no sign, so the dash stays in the prefix and the name can be put together again
    // from its pieces.
    row("no -0", "shot.-0.exr", "shot.-", 0, 1, false);
    // Written as a subtraction because 2147483648 does not fit an int, so negating it would not
    // give an int constant.
    row("the least 32-bit number", "f.-2147483648.exr", "f.", -2147483647 - 1, 10, false);
    row("the largest 32-bit number", "f.2147483647.exr", "f.", 2147483647, 10, false);
    none("beyond 32 bits", "f.2147483648.exr");
    // The value would be 1, but eleven digits are refused whatever they add up to.
    none("more than ten digits", "f.00000000001.exr");
    none("no digits", "readme.txt");
    none("empty", "");
    // Names long enough that the digits are read a word at a time, and their edges.
    row("eight bytes to the digits' end", "shot_001.exr", "shot_", 1, 3, true);
    row("seven digits in a word", "long_take_1234567.exr", "long_take_", 1234567, 7, false);
    row("eight digits, past a word", "long_take_12345678.exr", "long_take_", 12345678, 8, false);
    row("nine digits", "long_take_-123456789.exr", "long_take_", -123456789, 9, false);
    row("leading zeros in a word", "render_v2_000000042.exr", "render_v2_", 42, 9, true);
    row("a digit run from the start", "12345678", "", 12345678, 8, false);
    row("ending in digits", "beauty_frame.000123", "beauty_frame.", 123, 6, true);
    row("hidden", ".beauty.0001.exr", ".beauty.", 1, 4, true);
    row("negative at a word's start", "-1234567.exr", "", -1234567, 7, false);
    row("no sign after a digit", "plate.2-0003.exr", "plate.2-", 3, 4, true);
    // The literal is split after \xff because a hex escape takes in every hex digit that follows,
    // and would swallow the 0003.
    row("a byte of no UTF-8 before the digits",
        "plate\xff"
        "0003.exr",
        "plate\xff", 3, 4, true);
    row("bytes above ASCII around a word",
        "\xc3\xa9t\xc3\xa9_0042\xb9"
        ".exr",
        "\xc3\xa9t\xc3\xa9_", 42, 4, true);
    none("beyond 32 bits, long", "plate_99999999999.exr");
    none("a run far beyond 32 bits", "plate_12345678901234567890.exr");
    none("beyond 32 bits, negative", "plate_-2147483649.exr");
}

void FrameNumberTest::numberOfName()
{
    QFETCH(QByteArray, name);
    QFETCH(bool, found);
    QFETCH(QByteArray, prefix);
    QFETCH(int, value);
    QFETCH(int, digits);
    QFETCH(bool, padded);
    engine::NameNumber n{};
    QCOMPARE(engine::numberOfName(name.toStdString(), n), found);
    if (!found)
        return;
    QCOMPARE(name.left(n.prefixSize), prefix);
    QCOMPARE(n.value, value);
    QCOMPARE(n.digits, digits);
    QCOMPARE(n.padded, padded);
    // The two differ by one when a sign was taken: in shot.-0010.exr the prefix ends at 5 and the
    // digits start at 6.
    QVERIFY(n.digitsAt >= n.prefixSize);
    QCOMPARE(n.suffixAt(), n.digitsAt + n.digits);
}

void FrameNumberTest::numberBefore()
{
    const std::string name = "foofile_0003.0001.exr";
    engine::NameNumber last{};
    QVERIFY(engine::numberOfName(name, last));
    QCOMPARE(last.value, 1);
    engine::NameNumber before{};
    // The search starts to the left of the number in last, so it finds 0003 behind the 8
    // characters of foofile_.
    QVERIFY(engine::numberBefore(name, last, before));
    QCOMPARE(before.value, 3);
    QCOMPARE(before.prefixSize, 8);
    QCOMPARE(before.digits, 4);
    // A name of one number has none before it.
    const std::string single = "shot.0001.exr";
    engine::NameNumber only{};
    QVERIFY(engine::numberOfName(single, only));
    engine::NameNumber none{};
    QVERIFY(!engine::numberBefore(single, only, none));
}

void FrameNumberTest::textCountsItsOwnUnits()
{
    // The same rule on UTF-16 text: the places count its units, not the bytes of UTF-8.
    const std::u16string text = u"ショット_-0012.exr";
    engine::NameNumber n{};
    QVERIFY(engine::numberOfName(text, n));
    QCOMPARE(n.value, -12);
    // Four kana and the underscore make 5 units; the dash is at 5 and the digits start at 6.
    QCOMPARE(n.prefixSize, 5);
    QCOMPARE(n.digitsAt, 6);
    engine::NameNumber bytes{};
    QVERIFY(engine::numberOfName(std::string("ショット_-0012.exr"), bytes));
    QCOMPARE(bytes.value, -12);
    // Each kana takes three bytes in UTF-8, so the same prefix is 4 * 3 + 1 = 13 bytes long.
    QCOMPARE(bytes.prefixSize, 13);
}

void FrameNumberTest::bytesAndTextAgree()
{
    // Bytes are read a word at a time, text one unit at a time: on ASCII names both must find
    // the same number at the same place. Names drawn from pieces that sit at every edge of a
    // word: digits, signs, dots, letters of the extension.
    const char *pieces[] = {"0",        "7",          "00",         "123",  "0001", "9999999",
                            "12345678", "2147483647", "2147483648", "-",    "-0",   ".",
                            "_",        "a",          "exr",        ".exr", "v2",   "x",
                            "..",       "_-",         "99999999999"};
    // A fixed seed gives the same names on each run, so a failure can be repeated.
    std::uint32_t seed = 42;
    const auto next = [&seed] {
        // Unsigned arithmetic wraps at 32 bits, which serves as the modulus of this generator.
        seed = seed * 1664525u + 1013904223u;
        // The low bits of such a generator repeat after short periods, and the % below would lean
        // on them, so they are dropped.
        return seed >> 8;
    };
    for (int i = 0; i < 20000; ++i) {
        std::string name;
        const int count = 1 + int(next() % 7);
        for (int p = 0; p < count; ++p)
            name += pieces[next() % (sizeof pieces / sizeof *pieces)];
        // Widening char by char is enough because the pieces are plain ASCII.
        const std::u16string text(name.begin(), name.end());
        engine::NameNumber b{}, t{};
        const bool byBytes = engine::numberOfName(name, b);
        QCOMPARE(byBytes, engine::numberOfName(text, t));
        if (!byBytes)
            continue;
        const QByteArray tag = QByteArray::fromStdString(name);
        QVERIFY2(b.prefixSize == t.prefixSize && b.digitsAt == t.digitsAt && b.digits == t.digits &&
                     b.value == t.value && b.padded == t.padded,
                 tag.constData());
        // The number before, as the earlier-number grouping asks for it, against the rule
        // written out one byte at a time.
        std::int64_t end = b.prefixSize;
        // Steps back over what is no digit. In 7.-0001x0001 the last number has prefix size 8, so
        // end stops at 7, behind the first 0001, and begin then goes back to 3.
        while (end > 0 && (name[end - 1] < '0' || name[end - 1] > '9'))
            --end;
        std::int64_t begin = end;
        while (begin > 0 && name[begin - 1] >= '0' && name[begin - 1] <= '9')
            --begin;
        std::int64_t value = 0;
        // A run of more than ten digits is not added up at all, which keeps value far inside 64
        // bits; the length test in expected refuses it anyway.
        for (std::int64_t at = begin; at < end && end - begin <= 10; ++at)
            value = value * 10 + (name[at] - '0');
        // The sign rule of the table once more. In 7.-0001x0001 the dash at 2 follows a dot, so
        // the value is -1; after a letter it would stay 1.
        if (value != 0 && begin > 0 && name[begin - 1] == '-' &&
            (begin == 1 || name[begin - 2] == '.' || name[begin - 2] == '_'))
            value = -value;
        // The range is tested after the sign is applied, since 2147483648 fits only as a negative
        // number.
        const bool expected =
            end > 0 && end - begin <= 10 && value >= INT32_MIN && value <= INT32_MAX;
        engine::NameNumber bb{};
        QCOMPARE(engine::numberBefore(name, b, bb), expected);
        if (expected) {
            QCOMPARE(bb.digitsAt, begin);
            QCOMPARE(bb.value, std::int32_t(value));
        }
    }
}

QTEST_GUILESS_MAIN(FrameNumberTest)
#include "tst_frame_number.moc"
