// SPDX-License-Identifier: MIT
#include "platform/event_pump.h"

#include <QAbstractEventDispatcher>
#include <QCoreApplication>
#include <QThread>
#include <QtCore/private/qeventdispatcher_unix_p.h>
#include <QtCore/private/qthread_p.h>
#include <QtGui/qpa/qwindowsysteminterface.h>
#include <algorithm>
#include <atomic>
#include <csignal>
#include <cstring>
#include <ctime>
#include <limits>
#include <poll.h>
#include <vector>

namespace platform {
namespace {

volatile std::sig_atomic_t g_signalled = 0;

// The private parts looked at are those of the Qt the program was built with: on any other,
// the gate stays open.
bool sameQtAsBuilt()
{
    return std::strcmp(qVersion(), QT_VERSION_STR) == 0;
}

QEventDispatcherUNIXPrivate *unixDispatcher(QAbstractEventDispatcher *dispatcher)
{
    if (!dispatcher || !dispatcher->inherits("QEventDispatcherUNIX"))
        return nullptr;
    return static_cast<QEventDispatcherUNIXPrivate *>(QObjectPrivate::get(dispatcher));
}

constexpr qint64 kBackstopNs = 10'000'000;
// Looks come about this far apart: well within the display's interval, and a timer is run
// soon after it falls due.
constexpr qint64 kLookNs = 1'000'000;
// A poll is a system call: made at most this often, at a look.
constexpr qint64 kSocketPollNs = 1'000'000;

qint64 nanoseconds(const timespec &t)
{
    return qint64(t.tv_sec) * 1'000'000'000 + t.tv_nsec;
}

} // namespace

EventPump::EventPump() = default;

void EventPump::noteSignal()
{
    g_signalled = 1;
}

// The clock of Qt's timers. The coarse clock costs less, but runs behind by as much as a tick
// takes to come, which on a busy machine is more than the 10 ms allowed.
qint64 EventPump::now()
{
    timespec t;
    ::clock_gettime(CLOCK_MONOTONIC, &t);
    return nanoseconds(t);
}

// As QTimerInfoList::timerWait finds the first timer, without reading the clock: when it falls
// due, or never.
qint64 EventPump::firstTimerDue() const
{
    const QTimerInfoList &timers = m_unix->timerList;
    const auto first = std::find_if(timers.cbegin(), timers.cend(),
                                    [](const QTimerInfo *t) { return !t->activateRef; });
    return first != timers.cend() ? nanoseconds((*first)->timeout)
                                  : std::numeric_limits<qint64>::max();
}

// What reaches this thread's queues from anywhere, this thread's own code between pumps too,
// wakes the dispatcher; a signal watched through a socket is noted. A few loads, no lock.
bool EventPump::woken() const
{
    const QEventDispatcherUNIXPrivate *d = m_unix;
    return d->threadPipe.wakeUps.loadAcquire() != 0 || d->interrupt.loadRelaxed() != 0 ||
           !d->pendingNotifiers.isEmpty() || g_signalled != 0;
}

// What a full pump left posted, with the wake-up already taken; each look takes a lock.
bool EventPump::queuesHoldEvents() const
{
    return !m_threadData->canWaitLocked() || QWindowSystemInterface::windowSystemEventsQueued() > 0;
}

bool EventPump::socketsReady(qint64 now)
{
    const QEventDispatcherUNIXPrivate *d = m_unix;
    if (d->socketNotifiers.isEmpty() || now - m_lastSocketPoll < kSocketPollNs)
        return false;
    m_lastSocketPoll = now;
    m_fds.clear();
    for (auto it = d->socketNotifiers.cbegin(); it != d->socketNotifiers.cend(); ++it)
        m_fds.push_back(pollfd{it.key(), it.value().events(), 0});
    return ::poll(m_fds.data(), nfds_t(m_fds.size()), 0) > 0;
}

bool EventPump::look()
{
    ++m_looks;
    const qint64 t = now();
    // As many pumps as took about kLookNs between the last two looks, at once: fewer when they
    // took longer, more when less.
    const qint64 spent = qMax<qint64>(1, t - m_lastLook);
    const qint64 perPump = qMax<qint64>(1, spent / qint64(m_scheduled));
    m_lookEvery = unsigned(qBound<qint64>(1, kLookNs / perPump, kMostPumpsBetweenLooks));
    m_lastLook = t;
    const qint64 due =
        m_blind ? m_lastFull + kBackstopNs : qMin(m_lastFull + kBackstopNs, firstTimerDue());
    if (t >= due || (!m_blind && (queuesHoldEvents() || socketsReady(t))))
        return true;
    // Sooner when a timer or the backstop falls due before then, as far as the pumps so far
    // tell: the look that comes next is the first one after it.
    const qint64 pumpsToDue = (due - t + perPump - 1) / perPump;
    m_scheduled = unsigned(qBound<qint64>(1, pumpsToDue, qint64(m_lookEvery)));
    m_untilLook = m_scheduled;
    return false;
}

bool EventPump::seesWaiting()
{
    if (!m_blind && woken())
        return true;
    if (m_queuesUnseen) {
        m_queuesUnseen = false;
        if (!m_blind && queuesHoldEvents())
            return true;
    }
    if (--m_untilLook > 0)
        return false;
    return look();
}

void EventPump::lookAt(QAbstractEventDispatcher *dispatcher)
{
    // What the gate looks at is found once for each dispatcher, not at every pump.
    m_dispatcher = dispatcher;
    m_unix = sameQtAsBuilt() ? unixDispatcher(dispatcher) : nullptr;
    // The application object's thread data is the main thread's, which pumps here.
    QCoreApplication *app = QCoreApplication::instance();
    m_threadData = app ? QObjectPrivate::get(app)->threadData.loadRelaxed() : nullptr;
    m_gated = m_unix && m_threadData && QThread::currentThread() == app->thread();
    if (m_gated && !passesTrial()) {
        m_gated = false;
        qWarning("The event pump does not see a due timer or a posted event; every pump is a "
                 "full one.");
    }
}

// The trial of the gate on what it reads of Qt's private state: a timer due and an event posted
// must be seen. Both are taken back before they are delivered; what the posting woke, the full
// pump that follows clears.
bool EventPump::passesTrial()
{
    QObject probe;
    const int timer = probe.startTimer(0, Qt::PreciseTimer);
    const bool timerSeen = firstTimerDue() <= now();
    probe.killTimer(timer);
    // Each sign of a posted event on its own: a misread of either would leave events waiting.
    QCoreApplication::postEvent(&probe, new QEvent(QEvent::None));
    const bool postSeen =
        m_unix->threadPipe.wakeUps.loadAcquire() != 0 && !m_threadData->canWaitLocked();
    QCoreApplication::removePostedEvents(&probe);
    return !m_blind && timerSeen && postSeen;
}

void EventPump::fullPump()
{
    m_lastFull = now();
    ++m_full;
    m_queuesUnseen = true;
    g_signalled = 0;
    QCoreApplication::processEvents(QEventLoop::AllEvents);
    if (m_gated) {
        // The time the handlers took is not the pumps' own: the next look counts from here.
        m_lastLook = now();
        m_scheduled = m_untilLook = m_lookEvery;
    }
}

void EventPump::pump()
{
    if (m_gated) {
        // The application thread's dispatcher, read without the thread-local look-up that
        // QAbstractEventDispatcher::instance() makes.
        QAbstractEventDispatcher *dispatcher = m_threadData->eventDispatcher.loadRelaxed();
        if (dispatcher == m_dispatcher) {
            if (!seesWaiting()) {
                ++m_skipped;
                return;
            }
        } else
            lookAt(dispatcher);
        fullPump();
        return;
    }
    QAbstractEventDispatcher *dispatcher = QAbstractEventDispatcher::instance();
    if (dispatcher != m_dispatcher)
        lookAt(dispatcher);
    fullPump();
}

} // namespace platform
