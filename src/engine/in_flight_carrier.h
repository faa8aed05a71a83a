// SPDX-License-Identifier: MIT
#pragma once

// What carries the queries kept in flight: io_uring (in_flight_ring.cpp) or a few threads
// (in_flight_threads.cpp).

#include "engine/in_flight.h"

#include <memory>
#include <vector>

namespace engine {

// Carries the queries: send() queues one, push() starts what was queued, collect() hands back
// what has landed, in any order. Only the thread that scans calls these.
class QueriesInFlight::Carrier
{
  public:
    Carrier() = default;
    virtual ~Carrier() = default;
    Carrier(const Carrier &) = delete;
    Carrier &operator=(const Carrier &) = delete;

    virtual const char *name() const = 0;
    // Whether an answer other than "missing" is to be asked again with stat(2), so that the
    // failure is stat's own.
    virtual bool asksAgain() const = 0;
    // Makes room for depth queries at once; false when not even one can be carried.
    virtual bool reserve(int depth)
    {
        (void)depth;
        return true;
    }
    // The path stays as it is until its query has landed.
    virtual void send(int index, const char *path) = 0;
    virtual void push() = 0;
    // With wait, waits for at least one query to land; something must be in flight then.
    virtual void collect(bool wait, std::vector<Landing> &out) = 0;
    // Gives up the queries not started yet: they land at once, cancelled.
    virtual void cancelWaiting() {}
};

namespace flight {

// The errno of a query given up before it started.
constexpr int kCancelled = -1;

// A carrier that cannot go on: the scan fails as a query of the folder would.
[[noreturn]] void carrierFailed(int err);

// io_uring with room for entries queries at once, or nothing when the kernel refuses.
std::unique_ptr<QueriesInFlight::Carrier> openRing(int entries);
// Threads, each asking stat(2) for one path at a time.
std::unique_ptr<QueriesInFlight::Carrier> makeThreads();

} // namespace flight
} // namespace engine
