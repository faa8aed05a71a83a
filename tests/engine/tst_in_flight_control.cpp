// SPDX-License-Identifier: MIT
// When the queries are kept in flight and how deep: the control alone, fed with query times.
#include "engine/in_flight_control.h"

#include <QTest>

class TestInFlightControl : public QObject
{
    Q_OBJECT

  private slots:
    void slowQueriesTakeOff_data();
    void slowQueriesTakeOff();
    void fastProbesLand();
    void theDepthGrowsWhileStarved_data();
    void theDepthGrowsWhileStarved();
};

void TestInFlightControl::slowQueriesTakeOff_data()
{
    QTest::addColumn<QList<double>>("micros");
    QTest::addColumn<int>("tookOffAt");
    QTest::newRow("slow from the first") << QList<double>{50, 50, 50, 50} << 3;
    QTest::newRow("fast") << QList<double>{2, 3, 2, 3, 2, 3, 2, 3} << 0;
    QTest::newRow("between the two stays") << QList<double>{15, 15, 15, 15, 15} << 0;
    QTest::newRow("one slow among fast ones") << QList<double>{2, 90, 2, 2, 2} << 0;
    QTest::newRow("slow after fast") << QList<double>{2, 2, 90, 90, 90} << 4;
}

void TestInFlightControl::slowQueriesTakeOff()
{
    // Every query is timed until eight are kept; the median of them decides.
    QFETCH(QList<double>, micros);
    QFETCH(int, tookOffAt);
    engine::flight::Control control(0, 64);
    int at = 0;
    for (int i = 0; i < micros.size() && at == 0; ++i) {
        QVERIFY(control.timesThisOne());
        if (control.timedAlone(micros[i]))
            at = i + 1;
    }
    QCOMPARE(at, tookOffAt);
}

void TestInFlightControl::fastProbesLand()
{
    // In flight, one query in a while is asked alone: three fast ones bring it back to one at a
    // time, and the first probes come sooner than the later ones.
    engine::flight::Control control(8, 64);
    control.tookOff();
    QCOMPARE(control.deepest(), 8);
    int asked = 0;
    int probes = 0;
    bool landed = false;
    while (!landed && asked < 100000) {
        ++asked;
        if (control.probesThisOne()) {
            ++probes;
            landed = control.probed(1);
        }
    }
    QVERIFY(landed);
    QCOMPARE(probes, 3);
    QCOMPARE(asked, 3 * 64);
}

void TestInFlightControl::theDepthGrowsWhileStarved_data()
{
    QTest::addColumn<int>("depth");
    QTest::addColumn<bool>("starved");
    QTest::addColumn<int>("wanted");
    QTest::newRow("grows, starved") << 0 << true << 16;
    QTest::newRow("grows, fed") << 0 << false << 0;
    QTest::newRow("a set depth, starved") << 4 << true << 0;
}

void TestInFlightControl::theDepthGrowsWhileStarved()
{
    // Judged every 32 answers taken: 8 or more that kept the scan waiting double the depth.
    QFETCH(int, depth);
    QFETCH(bool, starved);
    QFETCH(int, wanted);
    engine::flight::Control control(depth, 64);
    int asked = 0;
    for (int i = 0; i < 31; ++i)
        asked = std::max(asked, control.depthWanted(starved));
    QCOMPARE(asked, 0);
    QCOMPARE(control.depthWanted(starved), wanted);
    if (wanted > 0) {
        control.grewTo(wanted);
        QCOMPARE(control.depth(), wanted);
        QCOMPARE(control.deepest(), wanted);
    }
}

QTEST_GUILESS_MAIN(TestInFlightControl)
#include "tst_in_flight_control.moc"
