// SPDX-License-Identifier: MIT
#pragma once

// The wait of --watch, shared by its two units: the wait itself (watch.cpp) and what it makes
// of the kernel's events and of the folder's path (watch_events.cpp).
#include "cli/frame_judge.h"
#include "cli/watch.h"
#include "cli/watch_frames.h"
#include "cli/watch_source.h"
#include "core/name_builder.h"

#include <cstdint>
#include <map>
#include <optional>
#include <set>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

namespace cli::watch {

// The bytes of a name or a path, out of the types of the modules the wait asks.
template <typename Bytes> std::string bytesOf(const Bytes &bytes)
{
    return std::string(bytes.data(), std::size_t(bytes.size()));
}

// One wait: the state of every frame, the way changes are learnt of, and what is told.
class Watch
{
  public:
    Watch(const Request &request, Listener &listener, const StopToken *stop);

    void run();

  private:
    Failure failure(int systemError) const;
    Failure failure(const core::Failure &f) const;
    Ending wait(Clock::time_point started);
    void finish(Ending ending);
    int pollFor(Clock::time_point now, Clock::time_point nextPoll,
                std::optional<Clock::time_point> deadline);

    // Asks the file system as a scan does; present(n) and missing(n) for each frame of the set,
    // in ascending order.
    template <typename Present, typename Missing>
    void ask(const core::FrameSet &frames, Present &&present, Missing &&missing);
    void checkAll();
    void askForTheMissing();
    // What frame n's file is now: by its name in the folder held, whose events tell of every
    // move of it, or by its path (what a reading by the path is checked against).
    Look look(std::int32_t n, bool byPath = false);
    // Whether the folder held answers for the path now, asked by a name in it.
    bool heldAnswers() const;
    void consider(std::int32_t n, std::int64_t place, bool byPath = false);
    void settleDue(Clock::time_point now);
    void lookAtCreated(Clock::time_point now);
    void arrived(std::int32_t n, std::int64_t place);
    // With --check: whether frame n, there, is sound; a bad one is told of (once for one fault)
    // and stays missing until it is written again.
    bool sound(std::int32_t n, std::int64_t place);
    void foundBad(BadEvent b, std::int64_t place);
    // With --check: every frame there judged together, small ones too.
    void judgeAllThere();
    // --existing: the frames counted at the first check, written as arrivals.
    void reportThere();
    // The full look before the wait says that nothing is missing.
    void lookAtAll();
    void gone(std::int32_t n, std::int64_t place);
    void readEvents();
    // openedAtOnce: a name created whose next event is its open (a file made by that open).
    void event(std::uint32_t mask, std::string_view name, bool openedAtOnce = false);
    void created(std::int32_t n, std::int64_t place, bool openedAtOnce = false);
    // The opens and closes of frames that count: one still open and changed since it was
    // opened is being written again, and does not count until it is closed.
    void openedOrClosed(std::uint32_t mask, std::string_view name);
    void stillBeingWritten();
    // Where the folder's path leads now: the folder followed there, or the wait ended when it
    // leads nowhere (at once when the folder was removed, else when it still does an interval
    // later).
    void checkPlace(Clock::time_point now, bool removed, bool stirred = false);
    // The event of frame n, its name and the count as they stand now.
    FrameEvent frameEvent(std::int32_t n);
    Count count() const { return {m_missing.count(), m_missing.size()}; }

    const Request &m_request;
    Listener &m_listener;
    const StopToken *m_stopToken;
    watch::MissingFrames m_missing;
    watch::SettlingFrames m_settling;
    core::NameBuilder m_names;
    // The folder the entries are in (FOLDER and any folders of FRONT), and the parts of an
    // entry's name.
    std::string m_folder;
    std::string m_folderText;
    std::string m_entryPrefix;
    std::optional<watch::FolderWatch> m_source;
    std::vector<watch::FolderWatch::Event> m_events;
    // The events read last tell of a folder of the path moved or removed.
    bool m_movedAmong = false;
    // Whether the last full check has been the last word: polls ask only for the missing.
    bool m_checkedAll = false;
    // Nothing has changed since the full look before the end.
    bool m_lookedAll = false;
    // With --check: the frames there but bad, in frame order; missing until written again.
    std::map<std::int32_t, BadEvent> m_bad;
    // The frames that count and are open now (by a reader or a writer of this machine), with
    // what they were when first opened.
    struct OpenFrame
    {
        int opens = 0;
        Look when;
    };
    std::unordered_map<std::int32_t, OpenFrame> m_open;
    // Frames that counted and were found empty while open (a writer's open with O_TRUNC, nothing
    // written yet): missing until closed, then looked at again.
    std::set<std::int32_t> m_emptyWhileOpen;
    // Since when the folder's path has led nowhere, and when it is looked at next.
    std::optional<Clock::time_point> m_lostSince;
    Clock::time_point m_placeDue;
    // From the first check to the last word: a signal then ends the wait, not the program.
    std::optional<watch::StopSignals> m_stop;
};

} // namespace cli::watch
