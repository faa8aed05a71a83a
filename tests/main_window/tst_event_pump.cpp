// SPDX-License-Identifier: MIT
// The scan's event pump as the program runs it: Qt's own dispatcher, the gate in front of it,
// and a thread posting events while a real scan runs.
#include "support/test_main.h"
#include "support/window_fixture.h"

#include <QAccessible>
#include <QDeadlineTimer>
#include <QElapsedTimer>
#include <QGuiApplication>
#include <QMutex>
#include <QThread>
#include <QTimer>
#include <algorithm>
#include <atomic>

namespace {

std::atomic<qint64> g_pumpsDone{0};

// How long a loop that waits for what must come may run before the test calls it a hang: a
// busy machine only takes longer.
constexpr qint64 kHang = 120'000'000'000; // ns

// Receives the posted events and notes after how many pumps each arrived.
class Receiver : public QObject
{
  public:
    QList<qint64> delays;
    bool event(QEvent *e) override
    {
        if (e->type() != QEvent::User)
            return QObject::event(e);
        QMutexLocker locker(lock);
        delays.append(g_pumpsDone.load() - postedAt.value(delays.size()) + 1);
        return true;
    }
    QList<qint64> postedAt;
    QMutex *lock = nullptr;
};

struct Delays
{
    qint64 median = 0;
    qint64 p99 = 0;
    qint64 max = 0;
    int delivered = 0;
    int posted = 0;
    // Those not delivered by the scan's pumps although two or more pumps followed their post.
    int late = 0;
    double skippedShare = 0;
};

// A thread posts once in every so many pumps, and the scan waits for it at the end of each
// stretch: events arrive all through the scan, as many on a busy machine as on a quiet one.
constexpr qint64 kPumpsAPost = 500;

Delays scanWithPostingThread(WindowFixture &f, bool gated)
{
    fakeRuntime().reset();
    fakeRuntime().folder = f.programFolder.path();
    fakeRuntime().gatedPumps = gated;
    g_pumpsDone = 0;
    Receiver receiver;
    std::atomic<bool> scanning{true};
    std::atomic<int> posts{0};
    QMutex lock;
    receiver.lock = &lock;
    fakeRuntime().onPump = [&posts] {
        const qint64 done = ++g_pumpsDone;
        if (done % kPumpsAPost != 0)
            return;
        // A deadline that only bounds a hang: a busy machine takes longer, never fails.
        const int wanted = int(done / kPumpsAPost);
        QDeadlineTimer deadline(120'000);
        while (posts.load() < wanted && !deadline.hasExpired())
            QThread::yieldCurrentThread();
    };
    f.setPattern(QStringLiteral("Gate_"), QStringLiteral("0"), QStringLiteral("150000"),
                 QStringLiteral("6"), QStringLiteral(".x"));
    f.window->lblFolder()->setText(f.folderText());
    // Posts once in each stretch of pumps, from its middle on, at whatever moment the scheduler
    // gives it: while a pump runs or between two.
    std::unique_ptr<QThread> poster(QThread::create([&] {
        for (qint64 next = kPumpsAPost / 2; scanning.load(); next += kPumpsAPost) {
            while (scanning.load() && g_pumpsDone.load() < next)
                QThread::usleep(20);
            if (!scanning.load())
                break;
            {
                // Noted once posted; the receiver waits for the note.
                QMutexLocker locker(&lock);
                QCoreApplication::postEvent(&receiver, new QEvent(QEvent::User));
                receiver.postedAt.append(g_pumpsDone.load());
            }
            ++posts;
        }
    }));
    poster->start();
    const qint64 skippedBefore = fakeRuntime().gate.skippedPumps();
    const qint64 fullBefore = fakeRuntime().gate.fullPumps();
    f.window->cmdBtn_Click(0);
    scanning = false;
    poster->wait();
    Delays d;
    d.delivered = int(receiver.delays.size());
    d.posted = int(receiver.postedAt.size());
    const qint64 pumps = g_pumpsDone.load();
    for (qsizetype i = receiver.delays.size(); i < receiver.postedAt.size(); ++i)
        if (receiver.postedAt[i] + 2 <= pumps)
            ++d.late;
    const qint64 skipped = fakeRuntime().gate.skippedPumps() - skippedBefore;
    const qint64 full = fakeRuntime().gate.fullPumps() - fullBefore;
    d.skippedShare = skipped + full > 0 ? double(skipped) / double(skipped + full) : 0;
    QCoreApplication::sendPostedEvents(&receiver); // those posted after the scan's last pump
    QList<qint64> sorted = receiver.delays;
    std::sort(sorted.begin(), sorted.end());
    if (!sorted.isEmpty()) {
        d.median = sorted[sorted.size() / 2];
        d.p99 = sorted[qMin(sorted.size() - 1, sorted.size() * 99 / 100)];
        d.max = sorted.last();
    }
    fakeRuntime().onPump = nullptr;
    return d;
}

// Notes whether an event of the user's type has arrived.
struct Target : QObject
{
    bool got = false;
    bool event(QEvent *e) override
    {
        if (e->type() != QEvent::User)
            return QObject::event(e);
        return got = true;
    }
};

// Every event delivered to any object while it is installed on the application.
struct DeliveryLog : QObject
{
    QList<QEvent::Type> types;
    DeliveryLog() { qApp->installEventFilter(this); }
    ~DeliveryLog() override { qApp->removeEventFilter(this); }
    bool eventFilter(QObject *, QEvent *e) override
    {
        types.append(e->type());
        return false;
    }
};

} // namespace

class TestEventPump : public QObject
{
    Q_OBJECT

  private slots:
    void gateIsOnWithTheProgramsDispatcher();
    void gateIsTriedBeforeUse_data();
    void gateIsTriedBeforeUse();
    void backstopServesWhatTheGateDoesNotSee();
    void gatedPumpRunsATimerOnceItIsDue();
    void gatedPumpDeliversAsSoonAsTheFullPump();
    void screenReadersHearAtDisplayRate();
};

void TestEventPump::gateIsOnWithTheProgramsDispatcher()
{
    platform::EventPump pump;
    pump.pump();
    QVERIFY2(pump.gated(), "Qt's Unix dispatcher expected: QT_NO_GLIB is set at start");
    for (int i = 0; i < 1000 && pump.skippedPumps() == 0; ++i)
        pump.pump();
    QVERIFY(pump.skippedPumps() > 0); // once nothing is waiting, the pump is skipped
    // A timer due, an event posted: the next pump runs them.
    bool ran = false;
    QTimer::singleShot(0, [&ran] { ran = true; });
    pump.pump();
    QVERIFY(ran);
    for (int i = 0; i < 1000 && pump.skippedPumps() < 2; ++i)
        pump.pump();
    Target target;
    QCoreApplication::postEvent(&target, new QEvent(QEvent::User));
    pump.pump();
    QVERIFY(target.got);
}

void TestEventPump::gateIsTriedBeforeUse_data()
{
    QTest::addColumn<bool>("blind");
    QTest::addColumn<bool>("gated");
    QTest::newRow("sees a due timer and a posted event") << false << true;
    QTest::newRow("sees nothing, as if it misread Qt") << true << false;
}

void TestEventPump::gateIsTriedBeforeUse()
{
    // The first pump starts a timer and posts an event and looks whether the gate sees them; a
    // gate that does not is never used. Both are taken back: nothing is delivered.
    QFETCH(bool, blind);
    QFETCH(bool, gated);
    QCoreApplication::processEvents();
    platform::EventPump pump;
    pump.setBlind(blind);
    if (blind)
        QTest::ignoreMessage(
            QtWarningMsg,
            "The event pump does not see a due timer or a posted event; every pump is a full one.");
    {
        DeliveryLog log;
        pump.pump();
        QCOMPARE(log.types, QList<QEvent::Type>());
    }
    QCOMPARE(pump.gated(), gated);
    for (int i = 0; i < 1000; ++i)
        pump.pump();
    QCOMPARE(pump.fullPumps() + pump.skippedPumps(), qint64(1001));
    if (gated)
        QVERIFY(pump.skippedPumps() > 900);
    else
        QCOMPARE(pump.skippedPumps(), qint64(0));
}

void TestEventPump::backstopServesWhatTheGateDoesNotSee()
{
    // A gate that passed its trial and then saw nothing still lets no event wait: the first
    // look 10 ms after the last full pump makes the pump full, whatever the gate says, and looks
    // come at most so many pumps apart. Counted in pumps: of those that start once 10 ms have
    // passed since the event was posted (after the last full pump), fewer than that many miss
    // it, however long each takes.
    platform::EventPump pump;
    pump.pump();
    QVERIFY(pump.gated());
    pump.setBlind(true);
    const qint64 skippedBefore = pump.skippedPumps();
    QElapsedTimer clock;
    clock.start();
    for (int round = 0; round < 5; ++round) {
        Target target;
        QCoreApplication::postEvent(&target, new QEvent(QEvent::User));
        const qint64 posted = clock.nsecsElapsed();
        qint64 missedOnceDue = 0;
        while (!target.got) {
            const qint64 started = clock.nsecsElapsed();
            QVERIFY2(started - posted < kHang, "the event was never delivered");
            pump.pump();
            if (!target.got && started - posted >= 10'000'000)
                ++missedOnceDue;
        }
        QVERIFY2(missedOnceDue < qint64(platform::EventPump::kMostPumpsBetweenLooks),
                 qPrintable(QStringLiteral("%1 pumps skipped 10 ms after the event was posted")
                                .arg(missedOnceDue)));
    }
    QVERIFY(pump.skippedPumps() > skippedBefore); // the gate did hold the events back
}

void TestEventPump::gatedPumpRunsATimerOnceItIsDue()
{
    // The gate reads the timers' due times itself, on the clock it reads at its looks, which
    // come at most so many pumps apart, and no later than a timer falls due as far as the pumps
    // before tell: a timer runs in the first look once it is due. Counted in pumps: of those
    // that start once the timer is due, fewer than that many miss it. The pumps before are
    // skipped, and the clock is read at a small share of them.
    platform::EventPump pump;
    pump.pump();
    QVERIFY(pump.gated());
    QElapsedTimer clock;
    clock.start();
    for (int interval : {1, 3, 7, 20}) {
        bool ran = false;
        QTimer::singleShot(interval, Qt::PreciseTimer, [&ran] { ran = true; });
        const qint64 dueBy = clock.nsecsElapsed() + interval * qint64(1'000'000);
        qint64 missedOnceDue = 0;
        const qint64 skippedBefore = pump.skippedPumps();
        const qint64 looksBefore = pump.looks();
        qint64 pumps = 0;
        while (!ran) {
            const qint64 started = clock.nsecsElapsed();
            QVERIFY2(started < dueBy + kHang, "the timer never ran");
            pump.pump();
            ++pumps;
            if (!ran && started >= dueBy)
                ++missedOnceDue;
        }
        QVERIFY2(missedOnceDue < qint64(platform::EventPump::kMostPumpsBetweenLooks),
                 qPrintable(QStringLiteral("%1 ms timer: %2 pumps missed it once it was due")
                                .arg(interval)
                                .arg(missedOnceDue)));
        QVERIFY(pump.skippedPumps() > skippedBefore);
        const qint64 looks = pump.looks() - looksBefore;
        QVERIFY2(looks * 4 < pumps,
                 qPrintable(QStringLiteral("%1 looks in %2 pumps").arg(looks).arg(pumps)));
    }
}

void TestEventPump::gatedPumpDeliversAsSoonAsTheFullPump()
{
    WindowFixture f;
    const Delays full = scanWithPostingThread(f, false);
    const Delays gated = scanWithPostingThread(f, true);
    qInfo("full pump:  %d posted, %d delivered during the scan, %d late; pumps to delivery "
          "median %lld, p99 %lld, max %lld",
          full.posted, full.delivered, full.late, full.median, full.p99, full.max);
    qInfo("gated pump: %d posted, %d delivered during the scan, %d late; pumps to delivery "
          "median %lld, p99 %lld, max %lld; %.2f%% of pumps skipped",
          gated.posted, gated.delivered, gated.late, gated.median, gated.p99, gated.max,
          gated.skippedShare * 100);
    QVERIFY(gated.posted >= 150000 / kPumpsAPost);
    // Every event is delivered by the scan's pumps but those posted after its second last.
    QCOMPARE(gated.late, 0);
    QCOMPARE(gated.median, qint64(1));
    // An event posted is delivered by the next pump, or the one after when it came while a
    // pump was running: with the gate as without it.
    QVERIFY2(gated.max <= qMax<qint64>(3, full.max), "the gate held events back");
    QVERIFY(gated.skippedShare > 0.9);
}

namespace {
int g_accessibleEvents = 0;
void countAccessibleEvent(QAccessibleEvent *)
{
    ++g_accessibleEvents;
}
} // namespace

void TestEventPump::screenReadersHearAtDisplayRate()
{
    // With a screen reader listening, the status line, the count and the list announce their
    // changes at display rate, not once a name.
    WindowFixture f;
    f.setPattern(QStringLiteral("Heard_"), QStringLiteral("0"), QStringLiteral("99999"),
                 QStringLiteral("5"), QStringLiteral(".x"));
    const QAccessible::UpdateHandler previous =
        QAccessible::installUpdateHandler(countAccessibleEvent);
    QAccessible::setActive(true);
    // On a display the bridge comes up once the accessibility bus has answered; offscreen has
    // no bridge at all.
    const bool bridge = QGuiApplication::platformName() != u"offscreen" &&
                        QTest::qWaitFor([] { return QAccessible::isActive(); }, 5000);
    if (!bridge) {
        QAccessible::installUpdateHandler(previous);
        QSKIP("no accessibility bridge on this platform (offscreen has none); ctest runs this "
              "on Xvfb with the accessibility bus: tests/desktop/with_accessibility.sh");
    }
    g_accessibleEvents = 0;
    QElapsedTimer t;
    t.start();
    f.window->cmdBtn_Click(0);
    const qint64 ms = t.elapsed();
    QAccessible::setActive(false);
    QAccessible::installUpdateHandler(previous);
    QCOMPARE(f.window->lstResult()->count(), qsizetype(100000));
    // Three announcers, one event each a display interval, and a few at the start and end.
    const qint64 most = 3 * (ms / 16 + 2) + 20;
    QVERIFY2(g_accessibleEvents <= most,
             qPrintable(QStringLiteral("%1 events in %2 ms").arg(g_accessibleEvents).arg(ms)));
    QVERIFY(g_accessibleEvents > 0);
}

MORVENT_TEST_MAIN(TestEventPump)
#include "tst_event_pump.moc"
