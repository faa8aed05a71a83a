// SPDX-License-Identifier: MIT
#include "engine/frame_list.h"

#include <QList>
#include <QTest>
#include <algorithm>
#include <string>

// Checks that engine::FrameList turns numbers fed one by one into a comma-separated text in which
// runs become ranges. The list appends to a string the caller owns. A run stays pending until a
// number breaks it or finish() is called, so finish() has to come last. The table in
// frameLists_data() fixes the wording, and the other two tests watch when text reaches the string.
class TestFrameList : public QObject
{
    Q_OBJECT

  private slots:
    void frameLists_data();
    void frameLists();
    void partsAreWrittenAsTheyEnd();
    void fullRangeIsOneRun();
};

void TestFrameList::frameLists_data()
{
    QTest::addColumn<QList<int>>("numbers");
    QTest::addColumn<QByteArray>("frames");
    QTest::newRow("none") << QList<int>{} << QByteArray();
    QTest::newRow("one") << QList<int>{0} << QByteArray("0");
    QTest::newRow("run of two") << QList<int>{7, 8} << QByteArray("7,8");
    // Three neighbours are the shortest run written with a dash; the pair 7,8 above keeps its
    // comma.
    QTest::newRow("run of three") << QList<int>{7, 8, 9} << QByteArray("7-9");
    QTest::newRow("singles") << QList<int>{1, 3, 5} << QByteArray("1,3,5");
    QTest::newRow("mixed") << QList<int>{5, 100, 101, 102, 103, 104, 777, 1999}
                           << QByteArray("5,100-104,777,1999");
    QTest::newRow("two runs touching") << QList<int>{1, 2, 4, 5, 6} << QByteArray("1,2,4-6");
    // A number below its predecessor ends the run: 7,8 is written as a pair, then 2 starts the run
    // 2-5.
    QTest::newRow("not rising") << QList<int>{7, 8, 2, 3, 4, 5} << QByteArray("7,8,2-5");
    QTest::newRow("repeated number") << QList<int>{4, 4, 5} << QByteArray("4,4,5");
    QTest::newRow("the end of the range")
        << QList<int>{99999997, 99999998, 99999999} << QByteArray("99999997-99999999");
    // The successor of 2147483647 does not fit in 32 bits, so the 0 after it must start a new
    // part.
    QTest::newRow("the end of 32 bits")
        << QList<int>{2147483646, 2147483647, 0} << QByteArray("2147483646,2147483647,0");
}

void TestFrameList::frameLists()
{
    QFETCH(QList<int>, numbers);
    QFETCH(QByteArray, frames);
    std::string out;
    engine::FrameList list(out);
    for (int n : numbers)
        list.add(n);
    list.finish();
    QCOMPARE(QByteArray::fromStdString(out), frames);
}

void TestFrameList::partsAreWrittenAsTheyEnd()
{
    std::string out("kept:");
    engine::FrameList list(out);
    for (int n : {1, 2, 3})
        list.add(n);
    QCOMPARE(QByteArray::fromStdString(out), QByteArray("kept:")); // the run may still grow
    list.add(7);
    QCOMPARE(QByteArray::fromStdString(out), QByteArray("kept:1-3"));
    list.add(9);
    QCOMPARE(QByteArray::fromStdString(out), QByteArray("kept:1-3,7"));
    list.finish();
    QCOMPARE(QByteArray::fromStdString(out), QByteArray("kept:1-3,7,9"));
}

void TestFrameList::fullRangeIsOneRun()
{
    // Every number of the widest range missing is one run, written as it grows.
    std::string out;
    engine::FrameList frames(out);
    std::size_t longest = 0;
    for (std::int32_t n = 0; n <= 99999999; ++n) {
        frames.add(n);
        longest = std::max(longest, out.size());
    }
    frames.finish();
    QCOMPARE(QByteArray::fromStdString(out), QByteArray("0-99999999"));
    // Zero means that none of the hundred million add() calls wrote anything, so the whole text
    // came from finish().
    QCOMPARE(longest, std::size_t(0));
}

QTEST_APPLESS_MAIN(TestFrameList)
#include "tst_frame_list.moc"
