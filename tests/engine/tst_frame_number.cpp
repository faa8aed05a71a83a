// SPDX-License-Identifier: MIT
#include "engine/frame_number.h"

#include <QTest>
#include <string>

class FrameNumberTest : public QObject
{
    Q_OBJECT

  private slots:
    void numberOfName_data();
    void numberOfName();
    void numberBefore();
    void textCountsItsOwnUnits();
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
    const auto none = [](const char *tag, const QByteArray &name) {
        QTest::newRow(tag) << name << false << QByteArray() << 0 << 0 << false;
    };
    row("before the extension", "beauty.0021.exr", "beauty.", 21, 4, true);
    row("digits in the extension", "scan_0001.mp4", "scan_", 1, 4, true);
    row("a number in the name too", "file01.001.j2k", "file01.", 1, 3, true);
    row("no extension with a letter", "take.0021", "take.", 21, 4, true);
    row("the extension's own digits", "track.mp3", "track.mp", 3, 1, false);
    row("unpadded", "shot.7.exr", "shot.", 7, 1, false);
    row("negative after a dot", "shot.-0010.exr", "shot.", -10, 4, true);
    row("negative after an underscore", "shot_-3.exr", "shot_", -3, 1, false);
    row("negative at the start", "-5.exr", "", -5, 1, false);
    row("no sign after a letter", "take-12.exr", "take-", 12, 2, false);
    row("no -0", "shot.-0.exr", "shot.-", 0, 1, false);
    row("the least 32-bit number", "f.-2147483648.exr", "f.", -2147483647 - 1, 10, false);
    row("the largest 32-bit number", "f.2147483647.exr", "f.", 2147483647, 10, false);
    none("beyond 32 bits", "f.2147483648.exr");
    none("more than ten digits", "f.00000000001.exr");
    none("no digits", "readme.txt");
    none("empty", "");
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
    QCOMPARE(n.prefixSize, 5);
    QCOMPARE(n.digitsAt, 6);
    engine::NameNumber bytes{};
    QVERIFY(engine::numberOfName(std::string("ショット_-0012.exr"), bytes));
    QCOMPARE(bytes.value, -12);
    QCOMPARE(bytes.prefixSize, 13);
}

QTEST_GUILESS_MAIN(FrameNumberTest)
#include "tst_frame_number.moc"
