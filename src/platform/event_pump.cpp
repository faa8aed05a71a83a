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
// A poll is a system call: made at every so many pumps skipped, not at each.
constexpr unsigned kSocketPollEvery = 256;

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

// As QTimerInfoList::timerWait finds the first timer, on the clock already read: asking it would
// read the clock a second time.
bool EventPump::timerDue(qint64 now) const
{
    const QTimerInfoList &timers = m_unix->timerList;
    const auto first = std::find_if(timers.cbegin(), timers.cend(),
                                    [](const QTimerInfo *t) { return !t->activateRef; });
    return first != timers.cend() && nanoseconds((*first)->timeout) <= now;
}

bool EventPump::anythingWaiting(qint64 now)
{
    if (m_blind)
        return false;
    QEventDispatcherUNIXPrivate *d = m_unix;
    if (d->threadPipe.wakeUps.loadAcquire() != 0 || d->interrupt.loadRelaxed() != 0 ||
        !d->pendingNotifiers.isEmpty() || g_signalled != 0)
        return true;
    if (timerDue(now))
        return true;
    // What reaches this thread's queues from anywhere but its own pumps wakes the dispatcher,
    // which is seen above. What a pump left waiting, with the wake-up already taken, is seen
    // here: in the first pump after a full one, and in every 4th that is skipped, since each
    // look takes a lock.
    if (m_sinceQueueLook == 0 || m_sinceQueueLook >= 4) {
        m_sinceQueueLook = 0;
        if (!m_threadData->canWaitLocked() ||
            QWindowSystemInterface::windowSystemEventsQueued() > 0)
            return true;
    }
    ++m_sinceQueueLook;
    if (!d->socketNotifiers.isEmpty() && ++m_sinceSocketPoll >= kSocketPollEvery) {
        m_sinceSocketPoll = 0;
        m_fds.clear();
        for (auto it = d->socketNotifiers.cbegin(); it != d->socketNotifiers.cend(); ++it)
            m_fds.push_back(pollfd{it.key(), it.value().events(), 0});
        if (::poll(m_fds.data(), nfds_t(m_fds.size()), 0) > 0)
            return true;
    }
    return false;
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
    const bool timerSeen = timerDue(now());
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
    m_sinceQueueLook = 0;
    g_signalled = 0;
    QCoreApplication::processEvents(QEventLoop::AllEvents);
}

void EventPump::pump()
{
    QAbstractEventDispatcher *dispatcher = QAbstractEventDispatcher::instance();
    if (dispatcher != m_dispatcher)
        lookAt(dispatcher);
    else if (m_gated) {
        const qint64 t = now();
        if (t - m_lastFull < kBackstopNs && !anythingWaiting(t)) {
            ++m_skipped;
            return;
        }
    }
    fullPump();
}

} // namespace platform
