// SPDX-License-Identifier: MIT
#include "engine/in_flight_control.h"

#include <algorithm>

namespace engine::flight {

namespace {

// A query slower than this, one at a time, is worth keeping others in flight beside it; one
// faster than the second while others are in flight is not. Between the two, the way in use
// stays.
constexpr double kSlowMicros = 20;
constexpr double kFastMicros = 10;
// One query in this many is timed while asking one at a time; while in flight, one in this
// many is asked alone and timed (more often at first, to leave a wrong guess soon).
constexpr int kSampleEvery = 32;
constexpr int kSamplesKept = 8;
constexpr int kFirstProbeEvery = 64;
constexpr int kProbeEvery = 1024;
constexpr int kProbesKept = 3;

} // namespace

Control::Control(int depth, int most) : m_grows(depth <= 0), m_most(most)
{
    if (depth > 0)
        m_depth = std::clamp(depth, 1, most);
}

bool Control::timesThisOne()
{
    if (m_untilSample > 0) {
        --m_untilSample;
        return false;
    }
    return true;
}

bool Control::timedAlone(double micros)
{
    keep(m_samples, micros, kSamplesKept);
    m_untilSample = m_samples.size() < size_t(kSamplesKept) ? 0 : kSampleEvery - 1;
    return m_samples.size() >= 3 && medianOf(m_samples) > kSlowMicros;
}

void Control::forgetTimes()
{
    m_samples.clear();
    m_untilSample = 0;
}

void Control::tookOff()
{
    m_deepest = std::max(m_deepest, m_depth);
    m_probes.clear();
    m_untilProbe = kFirstProbeEvery;
}

bool Control::probesThisOne()
{
    return --m_untilProbe <= 0;
}

bool Control::probed(double micros)
{
    keep(m_probes, micros, kProbesKept);
    m_untilProbe = m_probes.size() < size_t(kProbesKept) ? kFirstProbeEvery : kProbeEvery;
    return m_probes.size() == size_t(kProbesKept) && medianOf(m_probes) < kFastMicros;
}

int Control::depthWanted(bool starved)
{
    if (!m_grows)
        return 0;
    // Answers that keep the scan waiting: more of them at once.
    m_starved += starved ? 1 : 0;
    if (++m_taken < 32)
        return 0;
    const bool grow = m_starved >= 8 && m_depth < m_most;
    m_taken = 0;
    m_starved = 0;
    return grow ? std::min(m_depth * 2, m_most) : 0;
}

void Control::grewTo(int depth)
{
    m_depth = depth;
    m_deepest = std::max(m_deepest, m_depth);
}

double Control::microsSince(std::chrono::steady_clock::time_point start)
{
    return std::chrono::duration<double, std::micro>(std::chrono::steady_clock::now() - start)
        .count();
}

double Control::medianOf(const std::vector<double> &samples)
{
    std::vector<double> sorted = samples;
    std::sort(sorted.begin(), sorted.end());
    return sorted[sorted.size() / 2];
}

void Control::keep(std::vector<double> &samples, double sample, size_t kept)
{
    // The latest kept samples.
    if (samples.size() == kept)
        samples.erase(samples.begin());
    samples.push_back(sample);
}

} // namespace engine::flight
