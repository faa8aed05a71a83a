// SPDX-License-Identifier: MIT
#pragma once

// When queries are kept in flight and how many: the times of the queries, measured as the scan
// goes, and the depth of the flight.

#include <chrono>
#include <vector>

namespace engine::flight {

class Control
{
  public:
    // The most queries in flight at once; depth 0 lets the depth grow while answers keep the
    // scan waiting, up to most.
    Control(int depth, int most);

    int depth() const { return m_depth; }
    int deepest() const { return m_deepest; }

    // One at a time: whether this query is to be timed.
    bool timesThisOne();
    // The time of a query asked one at a time: true when one alone is slow enough that keeping
    // others in flight beside it is worth it.
    bool timedAlone(double micros);
    // The parts of the names changed: what was measured was of other names.
    void forgetTimes();

    // The queries are in flight from now on.
    void tookOff();
    // In flight: whether this query is to be asked alone and timed.
    bool probesThisOne();
    // The time of a query asked alone while in flight: true when one alone is fast enough that
    // one at a time is faster.
    bool probed(double micros);
    // The scan took an answer from the flight, and waited for it when starved: the depth to
    // reserve room for when the flight is to grow, else 0.
    int depthWanted(bool starved);
    void grewTo(int depth);

    static double microsSince(std::chrono::steady_clock::time_point start);

  private:
    static double medianOf(const std::vector<double> &samples);
    static void keep(std::vector<double> &samples, double sample, size_t kept);

    bool m_grows;
    int m_most;
    int m_depth = 8;
    int m_deepest = 0;
    int m_starved = 0;
    int m_taken = 0;
    // Query times in microseconds: one at a time, and probes made while in flight.
    std::vector<double> m_samples;
    std::vector<double> m_probes;
    int m_untilSample = 0;
    int m_untilProbe = 0;
};

} // namespace engine::flight
