// SPDX-License-Identifier: MIT
#include "engine/in_flight_carrier.h"

#include "engine/failure.h"

#include <cerrno>
#include <fcntl.h>
#include <liburing.h>
#include <sys/stat.h>

namespace engine {
namespace flight {

using Landing = QueriesInFlight::Landing;

// Asks the kernel for file types and sizes through an io_uring ring, and turns kernel errors into
// failures that carry their errno. A query passes three stages: send prepares it under a slot
// index, push submits it and moves it from m_prepared to m_outstanding, and collect turns its
// completion into a Landing with that index. An index must lie below the entries given at opening
// and stay out of use until it lands, since it names the answer's buffer. ringAllowed tries a
// small ring once and keeps the verdict.
void carrierFailed(int err)
{
    throw Failure(PathAccessError, describeFailure(PathAccessError), err);
}

namespace {

// io_uring's statx: the kernel carries the queries, follows links as stat(2) does, and writes
// each answer into the slot's own buffer.
class RingCarrier final : public QueriesInFlight::Carrier
{
  public:
    // Null when the kernel gives no ring; m_open is still false then, so the destructor leaves the
    // ring alone.
    static std::unique_ptr<RingCarrier> open(int entries)
    {
        std::unique_ptr<RingCarrier> carrier(new RingCarrier(entries));
        if (io_uring_queue_init(unsigned(entries), &carrier->m_ring, 0) != 0)
            return nullptr;
        carrier->m_open = true;
        // The kernel's threads that carry the queries are as many as the first ring of the
        // thread asked for, and no more than four a processor: as many as there are queries.
        unsigned workers[2] = {unsigned(entries), unsigned(entries)};
        // The result is not looked at: this sets a limit, and the ring carries queries without it.
        io_uring_register_iowq_max_workers(&carrier->m_ring, workers);
        return carrier;
    }

    ~RingCarrier() override
    {
        if (!m_open)
            return;
        // The kernel writes into m_answers until each query has landed.
        while (m_outstanding > 0) {
            io_uring_cqe *cqe = nullptr;
            const int r = io_uring_wait_cqe(&m_ring, &cqe);
            if (r == -EINTR)
                continue;
            if (r != 0)
                break;
            io_uring_cqe_seen(&m_ring, cqe);
            --m_outstanding;
        }
        io_uring_queue_exit(&m_ring);
    }

    const char *name() const override { return "io_uring"; }
    bool asksAgain() const override { return true; }

    // The entry keeps the pointer, not the text, so path must still be valid when push submits it.
    // On a full queue the prepared entries are pushed first to free one; a second miss fails with
    // EBUSY.
    void send(int index, const char *path) override
    {
        io_uring_sqe *sqe = io_uring_get_sqe(&m_ring);
        if (!sqe) {
            push();
            sqe = io_uring_get_sqe(&m_ring);
            if (!sqe)
                carrierFailed(EBUSY);
        }
        io_uring_prep_statx(sqe, AT_FDCWD, path, 0, STATX_TYPE | STATX_SIZE,
                            &m_answers[size_t(index)]);
        io_uring_sqe_set_data64(sqe, std::uint64_t(index));
        ++m_prepared;
    }

    void push() override
    {
        // One submit may take fewer than were prepared: with 8 prepared and 5 taken, m_outstanding
        // grows by 5 and the loop goes on for the other 3. A result of 0 fails as EIO, since
        // looping on it might never end.
        while (m_prepared > 0) {
            const int r = io_uring_submit(&m_ring);
            if (r == -EINTR || r == -EAGAIN)
                continue;
            if (r <= 0)
                carrierFailed(r < 0 ? -r : EIO);
            m_outstanding += r;
            m_prepared -= r;
        }
    }

    void collect(bool wait, std::vector<Landing> &out) override
    {
        io_uring_cqe *cqe = nullptr;
        // With nothing outstanding no completion can come, so wait is passed over instead of
        // blocking for good.
        while (wait && m_outstanding > 0) {
            const int r = io_uring_wait_cqe(&m_ring, &cqe);
            if (r == 0)
                break;
            // A signal: its handler has run; the scan's next pump sees what it noted.
            if (r != -EINTR)
                carrierFailed(-r);
        }
        unsigned head;
        unsigned seen = 0;
        io_uring_for_each_cqe(&m_ring, head, cqe)
        {
            const auto index = int(io_uring_cqe_get_data64(cqe));
            const struct statx &answer = m_answers[size_t(index)];
            if (cqe->res < 0)
                out.push_back({index, -cqe->res, 0, 0});
            else
                out.push_back(
                    {index, 0, unsigned(answer.stx_mode & S_IFMT), std::int64_t(answer.stx_size)});
            ++seen;
        }
        // The completions go back to the kernel after the loop has copied what it needs from them.
        io_uring_cq_advance(&m_ring, seen);
        m_outstanding -= int(seen);
    }

  private:
    explicit RingCarrier(int entries) : m_answers(size_t(entries)) {}

    io_uring m_ring = {};
    bool m_open = false;
    std::vector<struct statx> m_answers;
    int m_prepared = 0;
    int m_outstanding = 0;
};

} // namespace

std::unique_ptr<QueriesInFlight::Carrier> openRing(int entries)
{
    return RingCarrier::open(entries);
}

} // namespace flight

bool QueriesInFlight::ringAllowed()
{
    static const bool allowed = [] {
        io_uring ring;
        if (io_uring_queue_init(2, &ring, 0) != 0)
            return false;
        bool ok = false;
        io_uring_probe *probe = io_uring_get_probe_ring(&ring);
        if (probe && io_uring_opcode_supported(probe, IORING_OP_STATX)) {
            struct statx answer = {};
            io_uring_sqe *sqe = io_uring_get_sqe(&ring);
            // A listed opcode may still be refused when used, so the verdict rests on a real
            // answer: "/" must come back as a folder.
            io_uring_prep_statx(sqe, AT_FDCWD, "/", 0, STATX_TYPE, &answer);
            if (io_uring_submit(&ring) == 1) {
                io_uring_cqe *cqe = nullptr;
                int r;
                do
                    r = io_uring_wait_cqe(&ring, &cqe);
                while (r == -EINTR);
                if (r == 0) {
                    ok = cqe->res == 0 && S_ISDIR(answer.stx_mode);
                    io_uring_cqe_seen(&ring, cqe);
                }
            }
        }
        if (probe)
            io_uring_free_probe(probe);
        io_uring_queue_exit(&ring);
        return ok;
    }();
    return allowed;
}

} // namespace engine
