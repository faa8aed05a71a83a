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
// looks first, for a few nanoseconds, whether anything can be waiting: the dispatcher was woken
// (another thread posted, the window system's reader thread read) or a signal arrived. Only then
// does it run the full pump. What takes longer to look at is looked at by count, at every so
// many pumps that it skips (a "look"): the clock, for a timer due and the backstop; the events
// of this thread left posted and the window system's queue, which take a lock (and also in the
// first pump after a full one); sockets watched on this thread, polled at most once a
// millisecond. The number of pumps between two looks follows the time they take, so that looks
// come about once a millisecond and never more than kMostPumpsBetweenLooks pumps apart, and
// sooner when a timer or the backstop falls due before then: whatever the gate sees, the first
// look 10 ms or more after the last full pump makes the pump full. Where the Qt it runs on is
// not the one it was built for, the dispatcher is not Qt's own Unix one, or the gate does not
// see a timer due or an event posted to try it, every pump is the full pump. It pumps the
// queue of the thread that made the application object, and is called on that thread only.
class EventPump
{
  public:
    // The most pumps skipped between two looks: a timer due, the backstop and what waits
    // behind a lock are seen within this many pumps, however long they take.
    static constexpr unsigned kMostPumpsBetweenLooks = 64;

    EventPump();

    void pump();

    // Whether pumps are looked at before they run (false: every pump is the full one).
    bool gated() const { return m_gated; }
    qint64 fullPumps() const { return m_full; }
    qint64 skippedPumps() const { return m_skipped; }
    // The looks made so far, and the pumps skipped between two of them as it stands.
    qint64 looks() const { return m_looks; }
    unsigned pumpsBetweenLooks() const { return m_lookEvery; }

    // For tests: the gate sees nothing waiting, as it would if it misread Qt's private state.
    // Set before the first pump, the gate fails its trial: every pump is then a full one.
    void setBlind(bool blind) { m_blind = blind; }

    // Called from a signal handler whose signal the program watches through a socket: the
    // next pump is a full one. Async-signal-safe.
    static void noteSignal();

  private:
    void lookAt(QAbstractEventDispatcher *dispatcher);
    bool passesTrial();
    qint64 firstTimerDue() const;
    bool woken() const;
    bool queuesHoldEvents() const;
    bool socketsReady(qint64 now);
    bool seesWaiting();
    // Reads the clock: whether anything is due; sets when the next look comes.
    bool look();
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
    qint64 m_looks = 0;
    // When the last look (or the end of the last full pump) was, how many pumps apart looks
    // are, and how many pumps are left before the next.
    qint64 m_lastLook = 0;
    unsigned m_lookEvery = 1;
    unsigned m_scheduled = 1;
    unsigned m_untilLook = 1;
    // The queues have not been looked at since the last full pump.
    bool m_queuesUnseen = true;
    qint64 m_lastSocketPoll = 0;
    std::vector<pollfd> m_fds;
};

} // namespace platform
