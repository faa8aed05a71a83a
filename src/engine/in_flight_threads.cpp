// SPDX-License-Identifier: MIT
#include "engine/in_flight_carrier.h"

#include <condition_variable>
#include <csignal>
#include <deque>
#include <mutex>
#include <pthread.h>
#include <sys/stat.h>
#include <system_error>
#include <thread>

namespace engine::flight {

namespace {

using Landing = QueriesInFlight::Landing;

// A few threads, each asking stat(2) for one path at a time.
class ThreadCarrier final : public QueriesInFlight::Carrier
{
  public:
    // Spreads queries over threads that block in stat, and gathers the answers for the scanning
    // thread. Jobs go from m_queued, which the threads do not touch and which so needs no lock,
    // through m_jobs to m_landed, both guarded by m_lock together with m_stop and m_waiting.
    // reserve must have started a thread before a pushed query can be answered. Jobs hold bare
    // pointers, so a path must stay valid until its query lands.
    ThreadCarrier() = default;
    ~ThreadCarrier() override
    {
        {
            const std::lock_guard<std::mutex> hold(m_lock);
            m_stop = true;
            m_jobs.clear();
        }
        m_work.notify_all();
        // Each finishes the query it is in, if any.
        for (std::thread &t : m_threads)
            t.join();
    }

    const char *name() const override { return "threads"; }
    bool asksAgain() const override { return false; }

    // Threads are added, not taken away: asking for 4 when 8 run changes nothing. Fewer than depth
    // still counts as success; false means that not one is running.
    bool reserve(int depth) override
    {
        // The program's signals go to the thread that scans, as without these threads.
        sigset_t all, before;
        // A new thread inherits the mask of the thread that starts it, so signals are blocked
        // around the start and the old mask is put back after it.
        sigfillset(&all);
        pthread_sigmask(SIG_SETMASK, &all, &before);
        try {
            while (m_threads.size() < size_t(depth))
                m_threads.emplace_back([this] { serve(); });
        } catch (const std::system_error &) {
            // As many as the system gives.
        }
        pthread_sigmask(SIG_SETMASK, &before, nullptr);
        return !m_threads.empty();
    }

    void send(int index, const char *path) override { m_queued.push_back({index, path}); }

    void push() override
    {
        if (m_queued.empty())
            return;
        {
            const std::lock_guard<std::mutex> hold(m_lock);
            m_jobs.insert(m_jobs.end(), m_queued.begin(), m_queued.end());
        }
        if (m_queued.size() == 1)
            m_work.notify_one();
        else
            m_work.notify_all();
        m_queued.clear();
    }

    // With wait this returns once something has landed, so a pushed query must still be
    // uncollected. Answers come in the order they finished, not the order they were asked.
    void collect(bool wait, std::vector<Landing> &out) override
    {
        std::unique_lock<std::mutex> hold(m_lock);
        if (wait) {
            m_waiting = true;
            m_done.wait(hold, [this] { return !m_landed.empty(); });
            m_waiting = false;
        }
        out.insert(out.end(), m_landed.begin(), m_landed.end());
        m_landed.clear();
    }

    // Queries that no thread has picked up land at once as kCancelled, so their slots still get a
    // landing; one already inside stat lands later with its real answer.
    void cancelWaiting() override
    {
        const std::lock_guard<std::mutex> hold(m_lock);
        for (const Job &job : m_jobs)
            m_landed.push_back({job.index, kCancelled, 0, 0});
        for (const Job &job : m_queued)
            m_landed.push_back({job.index, kCancelled, 0, 0});
        m_jobs.clear();
        m_queued.clear();
    }

  private:
    struct Job
    {
        int index;
        const char *path;
    };

    void serve()
    {
        std::unique_lock<std::mutex> hold(m_lock);
        for (;;) {
            m_work.wait(hold, [this] { return m_stop || !m_jobs.empty(); });
            if (m_stop)
                return;
            const Job job = m_jobs.front();
            m_jobs.pop_front();
            // stat may block for long, so the lock is let go meanwhile for the other threads and
            // the scan.
            hold.unlock();
            struct stat st;
            Landing landing{job.index, 0, 0, 0};
            if (::stat(job.path, &st) == 0) {
                landing.fileType = unsigned(st.st_mode & S_IFMT);
                landing.size = std::int64_t(st.st_size);
            } else {
                landing.err = errno;
            }
            hold.lock();
            m_landed.push_back(landing);
            // m_waiting spares the wake-up when no collect sleeps. It is set and read under
            // m_lock, so a landing cannot slip in between collect's check and its sleep.
            if (m_waiting)
                m_done.notify_one();
        }
    }

    std::mutex m_lock;
    std::condition_variable m_work;
    std::condition_variable m_done;
    std::deque<Job> m_jobs;
    std::vector<Landing> m_landed;
    std::vector<Job> m_queued;
    std::vector<std::thread> m_threads;
    bool m_stop = false;
    bool m_waiting = false;
};

} // namespace

std::unique_ptr<QueriesInFlight::Carrier> makeThreads()
{
    return std::make_unique<ThreadCarrier>();
}

} // namespace engine::flight
