// SPDX-License-Identifier: MIT
#pragma once

#include "engine/folder.h"
#include "engine/frame_set.h"
#include "engine/in_flight_control.h"
#include "engine/name_builder.h"
#include "engine/series_scan.h"

#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

namespace engine {

// What carries the queries that are kept in flight.
enum class FlightEngine {
    // io_uring where the kernel allows it, else threads; found out once a process.
    Best,
    // io_uring, or threads where the kernel refuses it.
    Ring,
    Threads,
};

// One query a name, as QueryEachName asks, with up to a few dozen of the names that come next
// asked ahead while the queries are slow (a network share, a disk that has to seek): the answers
// come back in any order and are taken in the order of the numbers. Where a query takes
// microseconds, the names are asked one at a time, as QueryEachName does, since keeping queries
// in flight costs more than it saves there; which way is faster is measured as the scan goes.
//
// The answer for a number is the answer to the very path that names holds when it is asked:
// the names ahead are built from the parts as they stand, and asked anew when the parts
// change. A query that fails with more than "missing" fails when its number is asked, as the
// presence test would. A name with wildcards in the entry's own name is asked the
// QueryEachName way. Nothing is in flight once the object is gone.
class QueriesInFlight : public Presence
{
  public:
    struct Options
    {
        FlightEngine engine = FlightEngine::Best;
        // Measure the queries and keep them in flight only while that is faster; false keeps
        // them in flight from the first number on.
        bool adaptive = true;
        // The most queries in flight at once; 0 lets the depth grow while answers keep the
        // scan waiting, up to kMostInFlight.
        int depth = 0;
    };
    static constexpr int kMostInFlight = 64;

    // For the numbers of frames, in their order; a file smaller than minSize bytes counts as
    // missing.
    explicit QueriesInFlight(const FrameSet &frames, std::int64_t minSize = 0);
    QueriesInFlight(const FrameSet &frames, std::int64_t minSize, Options options);
    ~QueriesInFlight() override;

    void partsChanged(const NameBuilder &names) override;
    bool present(std::int32_t n, const NameBuilder &names) override;
    bool folderSeenSince(std::int32_t n) override;

    // How the names were asked so far.
    struct Report
    {
        std::int64_t oneAtATime = 0;
        std::int64_t inFlight = 0;
        int deepest = 0;
        // "io_uring" or "threads": what carried the queries in flight, or would have.
        const char *engine = "";
    };
    Report report() const;

    // Whether this process may keep queries in flight through io_uring: the kernel has it, lets
    // this process use it, and answers a statx through it.
    static bool ringAllowed();

    // What carries the queries, and one query's outcome as it lands: the errno, or 0 with the
    // entry's file type and size.
    class Carrier;
    struct Landing
    {
        int index;
        int err;
        unsigned fileType;
        std::int64_t size;
    };

  private:
    struct Slot
    {
        std::string path;
        std::int32_t number = 0;
        std::uint64_t sequence = 0;
        bool flying = false;
        bool landed = false;
        bool stale = false;
        int err = 0;
        unsigned fileType = 0;
        std::int64_t size = 0;
    };

    void judgeParts(const NameBuilder &names);
    void holdFolder(std::string_view folder);
    bool folderStillOurs();
    bool askNow(std::int32_t n, const NameBuilder &names);
    bool askTimed(std::int32_t n, const NameBuilder &names, double &micros);
    bool oneAtATime(std::int32_t n, const NameBuilder &names);
    bool fromFlight(std::int32_t n, const NameBuilder &names);
    bool probe(std::int32_t n, const NameBuilder &names);
    void goInFlight();
    void goOneAtATime();
    void dropAll();
    void retireFront();
    void topUp();
    void landed(const Landing &l);
    void collectLanded(bool wait);
    void growWhenStarved(bool starved);
    Carrier &carrier();

    FrameSet m_frames;
    // The number asked next, and the next one to send ahead.
    FrameSet::Cursor m_next;
    FrameSet::Cursor m_issue;
    std::int64_t m_minSize;
    Options m_options;
    QueryEachName m_direct;
    NameBuilder m_ahead;
    bool m_partsJudged = false;
    // The folder of the entries, held open while the names are asked one at a time, so that a
    // query walks the entry's own name only: the folder's bytes, and which folder it was.
    std::string m_folder;
    UniqueFd m_folderFd;
    std::uint64_t m_folderDevice = 0;
    std::uint64_t m_folderInode = 0;
    std::ptrdiff_t m_entryAt = 0;
    // The last answer found the name missing, for how many names in a row; whether the folder
    // was found to be the one held open since the last answer.
    bool m_lastMissing = false;
    int m_missingInARow = 0;
    bool m_folderConfirmed = false;
    bool m_canLookAhead = false;
    // The folder of the entries is the same for every number.
    bool m_oneFolder = false;

    bool m_flying = false;
    // When to keep the queries in flight, and how many.
    flight::Control m_control;
    std::int64_t m_oneAtATimeCount = 0;
    std::int64_t m_inFlightCount = 0;

    std::vector<Slot> m_slots;
    std::vector<int> m_free;
    // The live slots in the order of their numbers: a ring over m_order.
    std::vector<int> m_order;
    size_t m_head = 0;
    size_t m_count = 0;
    std::uint64_t m_sequence = 0;
    // The latest query of these parts that found an entry, and the query that answered the
    // number last taken from the flight.
    std::uint64_t m_foundSequence = 0;
    std::uint64_t m_takenSequence = 0;
    std::vector<Landing> m_landings;
    std::unique_ptr<Carrier> m_carrier;
};

} // namespace engine
