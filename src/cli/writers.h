// SPDX-License-Identifier: MIT
#pragma once

#include "cli/frame_judge.h"
#include "cli/json.h"
#include "cli/scan_request.h"
#include "engine/series_scan.h"

#include <cstdint>
#include <memory>

namespace cli {

class Output;
class Progress;

// Writes the answer of a scan in one format: begin() before the first number, missing() for
// each missing name in ascending order, finish() after the last.
class Writer : public engine::ScanSink
{
  public:
    explicit Writer(Output &out) : m_out(out) {}
    virtual void begin() {}
    // With --check, before finish(): the bad frames. The writers of frames to render again are
    // handed them by missing() as well, in frame order; JSON lists them apart.
    virtual void bad(const std::vector<BadFrame> &) {}
    virtual void finish(std::int64_t tested, std::int64_t missing) = 0;
    void progress(std::int64_t tested, std::int64_t missing) override;
    void setProgress(Progress *progress) { m_progress = progress; }

  protected:
    Output &m_out;

  private:
    Progress *m_progress = nullptr;
};

std::unique_ptr<Writer> makeWriter(const ScanRequest &request, Output &out);

} // namespace cli
