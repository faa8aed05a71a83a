#include "platform/event_pump.h"

#include <QAbstractEventDispatcher>
#include <QCoreApplication>
#include <QThread>
#include <QtCore/private/qeventdispatcher_unix_p.h>
#include <QtCore/private/qthread_p.h>
#include <QtGui/qpa/qwindowsysteminterface.h>
#include <atomic>
#include <csignal>
#include <cstring>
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

} // namespace

EventPump::EventPump() = default;

void EventPump::noteSignal()
{
    g_signalled = 1;
}

bool EventPump::anythingWaiting()
{
    QEventDispatcherUNIXPrivate *d = m_unix;
    if (d->threadPipe.wakeUps.loadAcquire() != 0 || d->interrupt.loadRelaxed() != 0 ||
        !d->pendingNotifiers.isEmpty() || g_signalled != 0)
        return true;
    if (!m_threadData->canWaitLocked())
        return true;
    if (QWindowSystemInterface::windowSystemEventsQueued() > 0)
        return true;
    timespec wait;
    if (d->timerList.timerWait(wait) && wait.tv_sec == 0 && wait.tv_nsec == 0)
        return true;
    if (!d->socketNotifiers.isEmpty() && ++m_sinceSocketPoll >= 64) {
        m_sinceSocketPoll = 0;
        std::vector<pollfd> fds;
        fds.reserve(size_t(d->socketNotifiers.size()));
        for (auto it = d->socketNotifiers.cbegin(); it != d->socketNotifiers.cend(); ++it)
            fds.push_back(pollfd{it.key(), it.value().events(), 0});
        if (::poll(fds.data(), nfds_t(fds.size()), 0) > 0)
            return true;
    }
    return false;
}

void EventPump::pump()
{
    QAbstractEventDispatcher *dispatcher = QAbstractEventDispatcher::instance();
    if (dispatcher != m_dispatcher) {
        // What the gate looks at is found once for each dispatcher, not at every pump.
        m_dispatcher = dispatcher;
        m_unix = sameQtAsBuilt() ? unixDispatcher(dispatcher) : nullptr;
        // The application object's thread data is the main thread's, which pumps here.
        QCoreApplication *app = QCoreApplication::instance();
        m_threadData = app ? QObjectPrivate::get(app)->threadData.loadRelaxed() : nullptr;
        m_gated = m_unix && m_threadData && QThread::currentThread() == app->thread();
    }
    if (m_gated && !anythingWaiting()) {
        ++m_skipped;
        return;
    }
    ++m_full;
    g_signalled = 0;
    QCoreApplication::processEvents(QEventLoop::AllEvents);
}

} // namespace platform
