// SPDX-License-Identifier: MIT
#pragma once

#include <QtGlobal>
#include <poll.h>
#include <vector>

class QAbstractEventDispatcher;
class QEventDispatcherUNIXPrivate;
class QThreadData;

namespace platform {

// Dispatches every event waiting in the queue, as QCoreApplication::processEvents does, but
// looks first, for a few tens of nanoseconds, whether anything can be waiting: the dispatcher
// was woken (another thread posted, the window system's reader thread read), a timer is due, or
// a signal arrived. Only then does it run the full pump. Events of this thread left posted and
// the window system's queue, which take a lock to look at, are looked at in the first pump
// after a full one and at every 4th that it skips; sockets watched on this thread are polled at
// every 256th pump that it skips, and whatever the gate sees, a pump that comes 10 ms or more
// after the last full one is full. Where the Qt it runs on is not the one it was built for, the
// dispatcher is not Qt's own Unix one, or the gate does not see a timer due or an event posted to
// try it, every pump is the full pump.
class EventPump
{
  public:
    EventPump();

    void pump();

    // Whether pumps are looked at before they run (false: every pump is the full one).
    bool gated() const { return m_gated; }
    qint64 fullPumps() const { return m_full; }
    qint64 skippedPumps() const { return m_skipped; }

    // For tests: the gate sees nothing waiting, as it would if it misread Qt's private state.
    // Set before the first pump, the gate fails its trial: every pump is then a full one.
    void setBlind(bool blind) { m_blind = blind; }

    // Called from a signal handler whose signal the program watches through a socket: the
    // next pump is a full one. Async-signal-safe.
    static void noteSignal();

  private:
    void lookAt(QAbstractEventDispatcher *dispatcher);
    bool passesTrial();
    bool timerDue(qint64 now) const;
    bool anythingWaiting(qint64 now);
    static qint64 now();
    void fullPump();

    QAbstractEventDispatcher *m_dispatcher = nullptr;
    QEventDispatcherUNIXPrivate *m_unix = nullptr;
    QThreadData *m_threadData = nullptr;
    bool m_gated = false;
    bool m_blind = false;
    qint64 m_lastFull = 0;
    qint64 m_full = 0;
    qint64 m_skipped = 0;
    unsigned m_sinceSocketPoll = 0;
    unsigned m_sinceQueueLook = 0;
    std::vector<pollfd> m_fds;
};

} // namespace platform
