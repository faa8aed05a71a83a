// SPDX-License-Identifier: MIT
#include "engine/frame_set.h"

#include <QFile>
#include <QTest>
#include <algorithm>
#include <random>
#include <set>

namespace {

// The set a text of the tests reads as, through its UTF-8.
std::optional<engine::FrameSet> parse(QStringView text)
{
    return engine::FrameSet::parse(text.toString().toStdString());
}

// Collects the numbers by walking a cursor over the set. The result is sorted and holds each
// number once, so a number the cursor gave twice would not show here; the count in wellFormed()
// covers the size. The cost is one entry per frame, so the huge sets are compared with == instead.
std::set<std::int32_t> numbersOf(const engine::FrameSet &s)
{
    std::set<std::int32_t> out;
    for (engine::FrameSet::Cursor c(s); !c.atEnd(); c.advance())
        out.insert(c.number());
    return out;
}

// A small random frame set as a render manager might write one: ranges, steps, singles.
QString randomText(std::mt19937 &random)
{
    QStringList parts;
    const int count = int(random() % 4) + 1;
    for (int i = 0; i < count; ++i) {
        // Starts lie in -20 to 39 and ends at most 29 above them, so no frame falls outside -20 to
        // 68. Negative ends occur, as in -20--5, and b may equal a, which writes a range of one
        // frame.
        const int a = int(random() % 60) - 20;
        const int b = a + int(random() % 30);
        switch (random() % 3) {
        case 0:
            parts << QString::number(a);
            break;
        case 1:
            parts << QStringLiteral("%1-%2").arg(a).arg(b);
            break;
        default:
            parts << QStringLiteral("%1-%2x%3").arg(a).arg(b).arg(random() % 5 + 1);
        }
    }
    return parts.join(u',');
}

// Whether the runs are what the cursor and the operations rely on: ascending, apart, each
// run's last on its step.
bool wellFormed(const engine::FrameSet &s)
{
    qint64 size = 0;
    const auto &runs = s.runs();
    for (size_t i = 0; i < runs.size(); ++i) {
        const auto &r = runs[i];
        // The step is tested first, so the remainder never divides by zero. The difference is
        // taken in 64 bits because a run from -2147483648 to 2147483647 spans 4294967295.
        if (r.step <= 0 || r.first > r.last || (qint64(r.last) - r.first) % r.step != 0)
            return false;
        // Runs may not interleave, even when they share no number: 1-9x2 together with 4 has to be
        // cut into several runs.
        if (i > 0 && runs[i - 1].last >= r.first)
            return false;
        // Both ends count, so 1-9x2 gives (9 - 1) / 2 + 1 = 5.
        size += (qint64(r.last) - r.first) / r.step + 1;
    }
    return size == s.size();
}

} // namespace

class TestFrameSet : public QObject
{
    Q_OBJECT

  private slots:
    void operationsAgreeWithTheNumbers();
    void hugeSetsCostTheirRuns_data();
    void hugeSetsCostTheirRuns();
    void fromNumbersAndText_data();
    void fromNumbersAndText();
    void peersFrameSets_data();
    void peersFrameSets();
    void compactTextAsThePeersWriteIt_data();
    void compactTextAsThePeersWriteIt();
    void aHugeStaggerKeepsNoOrder();
    void unicodeBlanks();
    void badPartsAsWritten_data();
    void badPartsAsWritten();
};

void TestFrameSet::operationsAgreeWithTheNumbers()
{
    // Every operation, against the same done number by number, over many small sets.
    std::mt19937 random(27);
    // The std::set algorithms give the expected result from the plain numbers; they need sorted
    // input, which std::set provides.
    for (int round = 0; round < 3000; ++round) {
        const QString ta = randomText(random), tb = randomText(random);
        const engine::FrameSet a = *parse(ta), b = *parse(tb);
        const std::set<std::int32_t> na = numbersOf(a), nb = numbersOf(b);
        std::set<std::int32_t> both, either, only;
        std::set_intersection(na.begin(), na.end(), nb.begin(), nb.end(),
                              std::inserter(both, both.end()));
        std::set_union(na.begin(), na.end(), nb.begin(), nb.end(),
                       std::inserter(either, either.end()));
        std::set_difference(na.begin(), na.end(), nb.begin(), nb.end(),
                            std::inserter(only, only.end()));
        // Both texts go into the failure message, so a failing round can be replayed by hand.
        const QByteArray context = (ta + QStringLiteral(" | ") + tb).toUtf8();
        const engine::FrameSet u = a.unite(b), d = a.difference(b), i = a.intersect(b);
        QVERIFY2(wellFormed(a) && wellFormed(u) && wellFormed(d) && wellFormed(i), context);
        QVERIFY2(numbersOf(u) == either, context);
        QVERIFY2(numbersOf(d) == only, context);
        QVERIFY2(numbersOf(i) == both, context);
        // The order in which a text lists its frames must not count: 5,1 and 1,5 are equal sets.
        // For the same reason the sorted list below has to give back a set equal to a.
        QVERIFY2((a == b) == (na == nb), context);
        const std::vector<std::int32_t> list(na.begin(), na.end());
        QVERIFY2(engine::FrameSet::fromNumbers(list) == a, context);
        // Reaches past both ends of what randomText() can write, so numbers outside the set are
        // asked for too.
        for (std::int32_t n = -25; n < 95; ++n)
            QVERIFY2(a.contains(n) == (na.count(n) == 1), context);
    }
}

void TestFrameSet::hugeSetsCostTheirRuns_data()
{
    QTest::addColumn<QString>("a");
    QTest::addColumn<QString>("b");
    QTest::addColumn<QString>("unite");
    QTest::addColumn<QString>("difference");
    // The two halves share no number: their union closes up into one run of step 1, and the
    // difference is all of a.
    QTest::newRow("evens and odds of 32 bits") << "0-2147483646x2"
                                               << "1-2147483647x2"
                                               << "0-2147483647"
                                               << "0-2147483646x2";
    // The set holds 4294967296 frames, more than 32 bits can count. Taking out 1 splits the run,
    // and taking out the last frame shortens it.
    QTest::newRow("the widest range less two frames") << "-2147483648-2147483647"
                                                      << "1,2147483647"
                                                      << "-2147483648-2147483647"
                                                      << "-2147483648-0,2-2147483646";
    // Each side has 2000 frames and only 0 is in both, so the union has 3999 frames with hardly a
    // regular step among them.
    QTest::newRow("steps far apart") << "0-2000000000x1000003"
                                     << "0-2000000000x1000033"
                                     << "0-2000000000x1000003,0-2000000000x1000033"
                                     << "";
}

void TestFrameSet::hugeSetsCostTheirRuns()
{
    QFETCH(QString, a);
    QFETCH(QString, b);
    QFETCH(QString, unite);
    QFETCH(QString, difference);
    const engine::FrameSet sa = *parse(a), sb = *parse(b);
    const engine::FrameSet u = sa.unite(sb), d = sa.difference(sb);
    QVERIFY(wellFormed(u) && wellFormed(d));
    QCOMPARE(u, *parse(unite));
    // An empty column skips only this exact comparison; the shape of d has been checked above.
    if (!difference.isEmpty())
        QCOMPARE(d, *parse(difference));
    // Frames in both sets are counted twice in the sum, so they are taken off once: 2000 + 2000 -
    // 1 = 3999 for the steps far apart.
    QCOMPARE(u.size(), sa.size() + sb.size() - sa.intersect(sb).size());
    // Runs, not numbers: what the sets cost is what their text costs.
    QVERIFY2(u.runs().size() < 100000, QByteArray::number(qint64(u.runs().size())));
}

void TestFrameSet::fromNumbersAndText_data()
{
    QTest::addColumn<QList<std::int32_t>>("numbers");
    QTest::addColumn<QByteArray>("text");
    QTest::addColumn<int>("runs");
    using L = QList<std::int32_t>;
    QTest::newRow("none") << L{} << QByteArray() << 0;
    QTest::newRow("unsorted, twice") << L{5, 1, 3, 5, 2, 4} << QByteArray("1-5") << 1;
    // text() spells out stepped frames one by one although they are held as a single run, which is
    // why text and run count are separate columns.
    QTest::newRow("steps as runs") << L{0, 2, 4, 6, 8} << QByteArray("0,2,4,6,8") << 1;
    // The gaps are 4 and 95, so no three frames share a step, and 1,5 is not joined into a run of
    // two.
    QTest::newRow("lone frames stay lone") << L{1, 5, 100} << QByteArray("1,5,100") << 3;
    QTest::newRow("a pair") << L{7, 8} << QByteArray("7,8") << 1;
    // Sorting puts INT_MIN first, in a run of its own; the two numbers at the top are neighbours
    // and share the second run.
    QTest::newRow("the ends of 32 bits")
        << L{INT_MAX, INT_MIN, INT_MAX - 1} << QByteArray("-2147483648,2147483646,2147483647") << 2;
}

void TestFrameSet::fromNumbersAndText()
{
    QFETCH(QList<std::int32_t>, numbers);
    QFETCH(QByteArray, text);
    QFETCH(int, runs);
    const engine::FrameSet s =
        engine::FrameSet::fromNumbers(std::vector<std::int32_t>(numbers.begin(), numbers.end()));
    QVERIFY(wellFormed(s));
    QCOMPARE(QByteArray::fromStdString(s.text()), text);
    QCOMPARE(int(s.runs().size()), runs);
}

namespace {

QList<std::int32_t> listOf(const QByteArray &text)
{
    QList<std::int32_t> out;
    // Splitting an empty text yields one empty part, which toInt() would turn into frame 0.
    if (text.isEmpty())
        return out;
    for (const QByteArray &n : text.split(','))
        out << std::int32_t(n.toInt());
    return out;
}

// Reads the frames by position through at(), so unlike numbersOf() it keeps the written order. A
// position without an answer shows up as INT_MIN instead of ending the test with an exception.
QList<std::int32_t> inOrder(const engine::FrameSet &s)
{
    QList<std::int32_t> out;
    for (qint64 i = 0; i < s.size(); ++i)
        out << s.at(i).value_or(INT_MIN);
    return out;
}

} // namespace

void TestFrameSet::peersFrameSets_data()
{
    QTest::addColumn<QString>("text");
    QTest::addColumn<QByteArray>("peer");
    QTest::addColumn<QByteArray>("morvent");
    // PEER_FRAME_SETS must expand to a string literal, since QStringLiteral accepts nothing else.
    QFile table(QStringLiteral(PEER_FRAME_SETS));
    QVERIFY(table.open(QIODevice::ReadOnly));
    while (!table.atEnd()) {
        // Cuts off the newline, so the last line of the table needs one too, or it would lose its
        // final character.
        const QByteArray line = table.readLine().chopped(1);
        if (line.startsWith('#'))
            continue;
        // A row needs four cells parted by tabs: two that form the tag, the second of them also
        // being the text, then the peer's frames and the morvent column.
        const QByteArrayList cells = line.split('\t');
        QTest::newRow((cells[0] + ": " + cells[1]).constData())
            << QString::fromUtf8(cells[1]) << cells[2] << cells[3];
    }
}

// Each case of the peers' table: the frames it gives there, in its order, or Morvent's own.
void TestFrameSet::peersFrameSets()
{
    QFETCH(QString, text);
    QFETCH(QByteArray, peer);
    QFETCH(QByteArray, morvent);
    const std::optional<engine::FrameSet> set = parse(text);
    // An exclamation mark here means that the text must be refused, so there are no frames to
    // compare.
    if (morvent == "!") {
        QVERIFY(!set);
        return;
    }
    QVERIFY(set);
    QVERIFY(wellFormed(*set));
    // An equals sign stands for the peer's own list, order included; anything else is a list that
    // replaces it.
    const QList<std::int32_t> order = listOf(morvent == "=" ? peer : morvent);
    QCOMPARE(inOrder(*set), order);
    // Positions run from 0 to size() - 1, so the first one past the end must give nothing.
    QCOMPARE(set->at(set->size()), std::nullopt);
    std::set<std::int32_t> frames(order.begin(), order.end());
    // Where the peer reads the text as well, the two may differ in order but not in which frames
    // they name.
    if (peer != "!") {
        const QList<std::int32_t> there = listOf(peer);
        QCOMPARE(std::set<std::int32_t>(there.begin(), there.end()), frames);
    }
    QCOMPARE(numbersOf(*set), frames);
    // Written back either way, the text reads as the same frames in the same order.
    for (const std::string &back : {set->peerRangeText(), set->writtenText()}) {
        const std::optional<engine::FrameSet> again = engine::FrameSet::parse(back);
        QVERIFY2(again, back.c_str());
        // Compared by position, because equal sets alone would hide a lost order.
        QCOMPARE(inOrder(*again), order);
    }
}

void TestFrameSet::compactTextAsThePeersWriteIt_data()
{
    QTest::addColumn<QString>("text");
    QTest::addColumn<QByteArray>("compact");
    QTest::newRow("a step") << "1,3,5,7,9" << QByteArray("1-9x2");
    QTest::newRow("a range") << "1,2,3,4,5" << QByteArray("1-5");
    QTest::newRow("a pair at step 1") << "7,8" << QByteArray("7-8");
    // Two frames with a gap stay a list; a step is written from three frames on.
    QTest::newRow("a pair at a step") << "1,3" << QByteArray("1,3");
    // The 3 goes to the pair 3-4 rather than joining 1 at a step of 2.
    QTest::newRow("a pair, then a range") << "1,3,4" << QByteArray("1,3-4");
    // The range runs 10, 7, 4, 1. The direction shows in the order of its ends, so the step is
    // written without a sign, also when the text had -3.
    QTest::newRow("counting down") << "10-1x3" << QByteArray("10-1x3");
    QTest::newRow("down by a negative step") << "10-1x-3" << QByteArray("10-1x3");
    // The end is the last frame reached, 1 + 19 * 5 = 96, not the 100 of the text.
    QTest::newRow("the frames left of a human range") << "1-100x5" << QByteArray("1-96x5");
    // The y form keeps what a step of 3 would skip: 1, 4, 7 and 10 drop out.
    QTest::newRow("fill") << "1-10y3" << QByteArray("2-3,5-6,8-9");
    QTest::newRow("lists in the order written") << "17,3,1" << QByteArray("17,3,1");
    // The frames are -2147483648, -1 and 2147483646; one more step would leave 32 bits.
    QTest::newRow("the ends of 32 bits")
        << "-2147483648-2147483647x2147483647" << QByteArray("-2147483648-2147483646x2147483647");
}

void TestFrameSet::compactTextAsThePeersWriteIt()
{
    QFETCH(QString, text);
    QFETCH(QByteArray, compact);
    QCOMPARE(QByteArray::fromStdString(parse(text)->peerRangeText()), compact);
}

void TestFrameSet::aHugeStaggerKeepsNoOrder()
{
    // Its frames are a set of one run; only the order of a stagger costs its frames.
    const engine::FrameSet s = *parse(u"0-2000000000:3");
    QCOMPARE(s.size(), std::int64_t(2000000001));
    QCOMPARE(s.runs().size(), size_t(1));
    QCOMPARE(s.order(), std::nullopt);
    // Without a kept order, at() gives nothing even for a position inside the set, so callers
    // cannot take size() as proof of an answer.
    QCOMPARE(s.at(0), std::nullopt);
    QCOMPARE(s.writtenText(), std::string("0-2000000000:3"));
    const engine::FrameSet all = *parse(u"0-2000000000");
    // A plain range needs no stored order, so even its last position, 2000000000, can be answered.
    QCOMPARE(all.at(2000000000), 2000000000);
    QCOMPARE(all.peerRangeText(), std::string("0-2000000000"));
}

void TestFrameSet::unicodeBlanks()
{
    // Around a part and between its numbers and signs: U+3000, U+00A0, U+2003, U+2028, U+202F,
    // tabs.
    const std::string text = "\xe3\x80\x80"
                             "1 -\xc2\xa0"
                             "5\xe2\x80\x83,\t\xe2\x80\xa8"
                             "7-9x\xe2\x80\xaf"
                             "2";
    const std::optional<engine::FrameSet> set = engine::FrameSet::parse(text);
    QVERIFY(set);
    // The extra parentheses keep the macro from splitting its arguments at the commas inside the
    // braces.
    QCOMPARE(numbersOf(*set), (std::set<std::int32_t>{1, 2, 3, 4, 5, 7, 9}));
    QCOMPARE(set->writtenText(), std::string("1-5,7-9x2"));
}

void TestFrameSet::badPartsAsWritten_data()
{
    // UTF-8 text; the part refused as it stands between its commas, blanks and all.
    QTest::addColumn<QByteArray>("text");
    QTest::addColumn<QByteArray>("bad");
    QTest::newRow("a letter") << QByteArray("1-5,a") << QByteArray("a");
    QTest::newRow("blanks kept") << QByteArray("1, 7 a ,2") << QByteArray(" 7 a ");
    // The part between the two commas has no characters at all, and that is what gets reported.
    QTest::newRow("an empty part") << QByteArray("1,,2") << QByteArray("");
    QTest::newRow("a comma at the end") << QByteArray("1,") << QByteArray("");
    QTest::newRow("nothing") << QByteArray("") << QByteArray("");
    // The bytes are the full-width digit two, U+FF12; only ASCII digits make a number.
    QTest::newRow("a wide digit") << QByteArray("1,\xef\xbc\x92") << QByteArray("\xef\xbc\x92");
    // The stray byte spoils the part it stands in, so the 4 before it is reported along with it.
    QTest::newRow("a byte of no character") << QByteArray("4\x80,5") << QByteArray("4\x80");
    // A zero-width space is no blank.
    QTest::newRow("zero width") << QByteArray("\xe2\x80\x8b"
                                              "1")
                                << QByteArray("\xe2\x80\x8b"
                                              "1");
}

void TestFrameSet::badPartsAsWritten()
{
    QFETCH(QByteArray, text);
    QFETCH(QByteArray, bad);
    const std::string utf8 = text.toStdString();
    // Starts with a text that no row expects, so a parse that fails without setting the part is
    // noticed even where the bad part is empty.
    std::string_view part = "unset";
    QVERIFY(!engine::FrameSet::parse(utf8, &part));
    // The size is passed along because a view into the middle of a text does not end in a null
    // byte.
    QCOMPARE(QByteArray(part.data(), qsizetype(part.size())), bad);
    // A view into the text itself.
    QVERIFY(part.data() >= utf8.data() && part.data() + part.size() <= utf8.data() + utf8.size());
}

QTEST_APPLESS_MAIN(TestFrameSet)
#include "tst_frame_set.moc"
