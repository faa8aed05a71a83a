// SPDX-License-Identifier: MIT
// The result list's storage as its views see it: rows that are appended, then published late,
// cleared in the middle of a scan, snapshots taken for a copy and the text written from them.
#include "engine/failure.h"
#include "main_window/result_export.h"
#include "main_window/result_model.h"
#include "support/failure_of.h"
#include "support/test_main.h"
#include "support/window_fixture.h"

#include <QAbstractItemModelTester>
#include <QSignalSpy>

namespace {

QString numbered(int n)
{
    return QStringLiteral("名前_%1.txt").arg(n, 6, 10, QLatin1Char('0'));
}

QByteArray namesText(const ResultSnapshot &entries, qsizetype first, qsizetype count)
{
    return resultText(entries, first, count, ResultText::Names);
}

} // namespace

class TestResultModel : public QObject
{
    Q_OBJECT

  private slots:
    void rowsArePublishedLateAndConsistently();
    void publishedAtDisplayRateWithoutAsking();
    void scanThatIsClearedMidwayKeepsTheViewsConsistent();
    void namesKeepTheirText_data();
    void namesKeepTheirText();
    void overBudgetAppendStoresNothing();
    void snapshotStaysAsItWas();
    void namesOfOneShapeCostTheirNumbers();
    void aRunReadsAsItIsFilled();
    void textOfARange_data();
    void textOfARange();
    void writingStopsWhenTheSinkDoes();
};

void TestResultModel::rowsArePublishedLateAndConsistently()
{
    ResultModel model;
    QAbstractItemModelTester tester(&model, QAbstractItemModelTester::FailureReportingMode::QtTest);
    QSignalSpy inserted(&model, &ResultModel::rowsInserted);
    // More names than one block holds, so the rows published at once span blocks.
    const int n = ResultBlock::kEntries + 10;
    for (int i = 0; i < n; ++i)
        model.append(numbered(i), i);
    QCOMPARE(model.count(), qsizetype(n));
    QCOMPARE(model.rowCount(), 0);
    QVERIFY(!model.data(model.index(0), Qt::DisplayRole).isValid());
    model.publish();
    QCOMPARE(inserted.count(), 1);
    QCOMPARE(inserted.first().at(1).toInt(), 0);
    QCOMPARE(inserted.first().at(2).toInt(), n - 1);
    QCOMPARE(model.rowCount(), n);
    for (int row : {0, int(ResultBlock::kEntries) - 1, int(ResultBlock::kEntries), n - 1})
        QCOMPARE(model.data(model.index(row), Qt::DisplayRole).toString(), numbered(row));
    // Only what is new is told; nothing new is told nothing.
    model.publish();
    QCOMPARE(inserted.count(), 1);
    model.append(numbered(n), n);
    model.publish();
    QCOMPARE(inserted.count(), 2);
    QCOMPARE(inserted.last().at(1).toInt(), n);
    QCOMPARE(inserted.last().at(2).toInt(), n);
    // Rows appended but not yet told go with a clear, and so do the told ones.
    model.append(numbered(n + 1), n + 1);
    model.clear();
    QCOMPARE(model.count(), qsizetype(0));
    QCOMPARE(model.rowCount(), 0);
    model.publish();
    QCOMPARE(inserted.count(), 2);
    model.append(numbered(7), 7);
    model.publish();
    QCOMPARE(model.data(model.index(0), Qt::DisplayRole).toString(), numbered(7));
}

void TestResultModel::publishedAtDisplayRateWithoutAsking()
{
    ResultModel model;
    QAbstractItemModelTester tester(&model, QAbstractItemModelTester::FailureReportingMode::QtTest);
    for (int i = 0; i < 3; ++i)
        model.append(numbered(i), i);
    QCOMPARE(model.rowCount(), 0);
    QTRY_COMPARE_WITH_TIMEOUT(model.rowCount(), 3, 120000);
    // A clear before the timer fires leaves nothing for it to publish: the next publication,
    // of a row appended after the clear, holds that row alone.
    model.append(numbered(3), 3);
    model.clear();
    QCOMPARE(model.rowCount(), 0);
    model.append(numbered(4), 4);
    QTRY_VERIFY_WITH_TIMEOUT(model.rowCount() > 0, 120000);
    QCOMPARE(model.rowCount(), 1);
    QCOMPARE(model.data(model.index(0), Qt::DisplayRole).toString(), numbered(4));
}

void TestResultModel::scanThatIsClearedMidwayKeepsTheViewsConsistent()
{
    // The window's own list, with a scan that starts a second scan of its own: the first scan's
    // rows, published or not, go with the second scan's clear, and the first ends with it.
    WindowFixture f;
    ResultModel *model = f.window->lstResult()->model();
    QAbstractItemModelTester tester(model, QAbstractItemModelTester::FailureReportingMode::QtTest);
    f.setPattern(QStringLiteral("A_"), QStringLiteral("0"), QStringLiteral("3999"),
                 QStringLiteral("4"), QStringLiteral(".x"));
    bool nested = false;
    fakeRuntime().onPump = [&] {
        if (nested || f.window->lblStatus()->text() != QStringLiteral("A_3000.x"))
            return;
        nested = true;
        // Let the display timer publish part of the first scan's rows.
        QTRY_VERIFY_WITH_TIMEOUT(model->rowCount() > 0, 120000);
        f.setPattern(QStringLiteral("B_"), QStringLiteral("0"), QStringLiteral("1"),
                     QStringLiteral("1"), QStringLiteral(".y"));
        f.window->cmdBtn_Click(0);
        QCOMPARE(model->rowCount(), 2);
    };
    f.window->cmdBtn_Click(0);
    QVERIFY(nested);
    QCOMPARE(model->rowCount(), int(model->count()));
    QCOMPARE(model->at(0), QStringLiteral("B_0.y"));
    QCOMPARE(model->at(model->count() - 1), QStringLiteral("B_1.y"));
}

void TestResultModel::namesKeepTheirText_data()
{
    QTest::addColumn<QString>("name");
    QTest::newRow("ASCII") << "Test_0042.txt";
    QTest::newRow("empty") << "";
    QTest::newRow("Latin-1") << "café_07.png";
    QTest::newRow("Japanese") << "画像_0042.tif";
    QTest::newRow("beyond the BMP") << QStringLiteral("\U0001F600_1.x");
    QTest::newRow("NUL inside") << QStringLiteral("a") + QChar(0) + QStringLiteral("b");
    QTest::newRow("long") << QString(5000, u'長');
}

void TestResultModel::namesKeepTheirText()
{
    QFETCH(QString, name);
    ResultModel model;
    // Between ASCII neighbours, so no name's bytes run into another's.
    model.append(QStringLiteral("before"), 1);
    model.append(name, 2);
    model.append(QStringLiteral("after"), 3);
    model.publish();
    QCOMPARE(model.at(1), name);
    QCOMPARE(model.data(model.index(1), Qt::DisplayRole).toString(), name);
    QCOMPARE(model.data(model.index(1), Qt::AccessibleTextRole).toString(), name);
    QCOMPARE(model.at(2), QStringLiteral("after"));
    QByteArray utf8;
    std::int32_t number = 0;
    model.snapshot().forEach(1, 1, [&](QByteArrayView bytes, std::int32_t n) {
        utf8 = bytes.toByteArray();
        number = n;
    });
    QCOMPARE(utf8, name.toUtf8());
    QCOMPARE(number, 2);
}

void TestResultModel::overBudgetAppendStoresNothing()
{
    ResultModel model;
    QAbstractItemModelTester tester(&model, QAbstractItemModelTester::FailureReportingMode::QtTest);
    model.setMemoryBudget(256 * 1024);
    int stored = 0;
    int failure = 0;
    while (failure == 0 && stored < 1000000) {
        failure = failureOf([&] { model.append(numbered(stored), stored); });
        if (failure == 0)
            ++stored;
    }
    QCOMPARE(failure, int(engine::OutOfMemory));
    QVERIFY(stored > 1000);
    QCOMPARE(model.count(), qsizetype(stored));
    QVERIFY(model.bytesUsed() <= model.memoryBudget());
    // What was stored stays whole.
    model.publish();
    QCOMPARE(model.rowCount(), stored);
    QCOMPARE(model.at(stored - 1), numbered(stored - 1));
    QCOMPARE(model.at(stored), QString());
    model.clear();
    QCOMPARE(model.bytesUsed(), qsizetype(0));
    model.append(numbered(0), 0);
    QCOMPARE(model.count(), qsizetype(1));
}

void TestResultModel::namesOfOneShapeCostTheirNumbers()
{
    // A scan's names as prefix + number + suffix cost four bytes each; a name of another
    // shape (the texts changed during the scan, a name typed in) is kept whole beside them,
    // and a snapshot taken before reads on as it was.
    ResultModel model;
    QAbstractItemModelTester tester(&model, QAbstractItemModelTester::FailureReportingMode::QtTest);
    const int count = 100000;
    for (int n = 0; n < count; ++n)
        model.appendNumbered(QStringLiteral("画像_"), n - 5, 4, QStringLiteral(".png"));
    QVERIFY2(model.bytesUsed() < qsizetype(count) * 5, QByteArray::number(model.bytesUsed()));
    QCOMPARE(model.at(0), QStringLiteral("画像_-0005.png"));
    QCOMPARE(model.at(count - 1), QStringLiteral("画像_99994.png"));
    const ResultSnapshot before = model.snapshot();
    model.appendNumbered(QStringLiteral("v2_"), 7, 2, QStringLiteral(".png"));
    model.append(QStringLiteral("typed.txt"), 8);
    model.appendNumbered(QStringLiteral("v2_"), 9, 0, QStringLiteral(".png"));
    QCOMPARE(model.at(count - 1), QStringLiteral("画像_99994.png"));
    QCOMPARE(model.at(count), QStringLiteral("v2_07.png"));
    QCOMPARE(model.at(count + 1), QStringLiteral("typed.txt"));
    QCOMPARE(model.at(count + 2), QStringLiteral("v2_9.png"));
    QStringList last;
    model.snapshot().forEach(
        count - 1, 4, [&](QByteArrayView name, std::int32_t) { last << QString::fromUtf8(name); });
    QCOMPARE(last, (QStringList{"画像_99994.png", "v2_07.png", "typed.txt", "v2_9.png"}));
    QCOMPARE(before.count, qsizetype(count));
    QString kept;
    before.forEach(count - 1, 1,
                   [&](QByteArrayView name, std::int32_t) { kept = QString::fromUtf8(name); });
    QCOMPARE(kept, QStringLiteral("画像_99994.png"));
}

void TestResultModel::aRunReadsAsItIsFilled()
{
    // A scan hands in the same texts name after name, and the list takes them as a run; what
    // reads it between two names (a copy, the count, a view told of new rows, a scan begun
    // anew) sees every name so far, and a change of the texts (even to a copy of the same
    // text, or a new text where the old one was), of the figure, or a full block, starts a new
    // run that reads on as it should.
    ResultModel model;
    QAbstractItemModelTester tester(&model, QAbstractItemModelTester::FailureReportingMode::QtTest);
    QString front = QStringLiteral("走査_");
    QString rear = QStringLiteral(".exr");
    QStringList expected;
    int figure = 5;
    auto append = [&](int n) {
        model.appendNumbered(front, n, figure, rear);
        expected << front + QStringLiteral("%1").arg(n, figure, 10, QLatin1Char('0')) + rear;
    };
    auto readsAsExpected = [&] {
        if (model.count() != expected.size())
            return false;
        QStringList all;
        model.snapshot().forEach(0, model.count(), [&](QByteArrayView name, std::int32_t) {
            all << QString::fromUtf8(name);
        });
        return all == expected && model.at(model.count() - 1) == expected.last();
    };
    int n = 0;
    for (; n < 10; ++n)
        append(n);
    QVERIFY(readsAsExpected());
    model.publish();
    QCOMPARE(model.rowCount(), 10);
    for (; n < 20; ++n)
        append(n);
    // The run goes on after the views were told: they are told of its new rows in turn.
    QCOMPARE(model.rowCount(), 10);
    QTRY_COMPARE(model.rowCount(), 20);
    const ResultSnapshot taken = model.snapshot();
    front = QString(front.constData(), front.size()); // the same text, other data
    for (; n < 30; ++n)
        append(n);
    front = QStringLiteral("別_");
    for (; n < 40; ++n)
        append(n);
    figure = 2;
    for (; n < 50; ++n)
        append(n);
    QVERIFY(readsAsExpected());
    QCOMPARE(taken.count, qsizetype(20));
    // Past the end of a block, in one run.
    for (; n < ResultBlock::kEntries + 100; ++n)
        append(n);
    QVERIFY(readsAsExpected());
    // A name written out between two runs, and the list emptied in the middle of one.
    model.append(QStringLiteral("typed.txt"), 1);
    expected << QStringLiteral("typed.txt");
    append(n++);
    QVERIFY(readsAsExpected());
    model.clear();
    expected.clear();
    for (int m = 0; m < 5; ++m)
        append(m);
    QVERIFY(readsAsExpected());
    model.publish();
    QCOMPARE(model.rowCount(), 5);
}

void TestResultModel::snapshotStaysAsItWas()
{
    ResultModel model;
    for (int i = 0; i < 3; ++i)
        model.append(numbered(i), i);
    const ResultSnapshot taken = model.snapshot();
    const QByteArray before = namesText(taken, 0, taken.count);
    // The list grows past its block, then a new scan empties it and lists other names.
    for (int i = 3; i < ResultBlock::kEntries + 5; ++i)
        model.append(numbered(i), i);
    QCOMPARE(namesText(taken, 0, taken.count), before);
    model.clear();
    model.append(QStringLiteral("other"), 9);
    QCOMPARE(taken.count, qsizetype(3));
    QCOMPARE(namesText(taken, 0, taken.count),
             (numbered(0) + u'\n' + numbered(1) + u'\n' + numbered(2) + u'\n').toUtf8());
}

void TestResultModel::textOfARange_data()
{
    QTest::addColumn<qsizetype>("first");
    QTest::addColumn<qsizetype>("count");
    QTest::addColumn<QByteArray>("names");
    QTest::addColumn<QByteArray>("frames");
    QTest::newRow("all") << qsizetype(0) << qsizetype(5) << QByteArray("n1\nn2\nn3\nn7\nn8\n")
                         << QByteArray("1-3,7,8");
    QTest::newRow("one") << qsizetype(3) << qsizetype(1) << QByteArray("n7\n") << QByteArray("7");
    QTest::newRow("middle") << qsizetype(1) << qsizetype(3) << QByteArray("n2\nn3\nn7\n")
                            << QByteArray("2,3,7");
    QTest::newRow("past the end") << qsizetype(4) << qsizetype(10) << QByteArray("n8\n")
                                  << QByteArray("8");
    QTest::newRow("none") << qsizetype(2) << qsizetype(0) << QByteArray() << QByteArray();
    QTest::newRow("before the start")
        << qsizetype(-2) << qsizetype(3) << QByteArray("n1\n") << QByteArray("1");
}

void TestResultModel::textOfARange()
{
    QFETCH(qsizetype, first);
    QFETCH(qsizetype, count);
    QFETCH(QByteArray, names);
    QFETCH(QByteArray, frames);
    ResultModel model;
    for (int n : {1, 2, 3, 7, 8})
        model.append(QStringLiteral("n%1").arg(n), n);
    const ResultSnapshot entries = model.snapshot();
    QCOMPARE(resultText(entries, first, count, ResultText::Names), names);
    QCOMPARE(resultText(entries, first, count, ResultText::Frames), frames);
}

void TestResultModel::writingStopsWhenTheSinkDoes()
{
    ResultModel model;
    const int n = 200000; // about four megabytes of names, over a megabyte of frames
    QByteArray names, frames;
    for (int i = 0; i < n; ++i) {
        model.append(numbered(i), i * 2);
        names += numbered(i).toUtf8() + '\n';
        frames += (i ? "," : "") + QByteArray::number(i * 2);
    }
    const ResultSnapshot entries = model.snapshot();
    for (const auto &[kind, text] :
         {std::pair(ResultText::Names, names), std::pair(ResultText::Frames, frames)}) {
        // In pieces of about a megabyte, which together are the whole text.
        QByteArray joined;
        int pieces = 0;
        qsizetype largest = 0;
        QVERIFY(writeResultText(entries, 0, n, kind, [&](QByteArrayView piece) {
            ++pieces;
            largest = qMax(largest, piece.size());
            joined.append(piece);
            return true;
        }));
        QVERIFY(pieces > 1);
        QVERIFY(largest <= (1 << 20) + 4096);
        QCOMPARE(joined, text);
        // Nothing more is written once the sink has failed.
        int calls = 0;
        QVERIFY(!writeResultText(entries, 0, n, kind, [&](QByteArrayView) {
            ++calls;
            return calls < 2;
        }));
        QCOMPARE(calls, 2);
    }
}

MORVENT_TEST_MAIN(TestResultModel)
#include "tst_result_model.moc"
