// SPDX-License-Identifier: MIT
#include "cli/watch.h"

#include "cli/arguments.h"
#include "cli/frame_judge.h"
#include "cli/scan_command.h"
#include "cli/scan_request.h"
#include "cli/texts.h"
#include "cli/watch_frames.h"
#include "cli/watch_report.h"
#include "cli/watch_source.h"
#include "cli/watch_wait.h"
#include "engine/file_presence.h"
#include "engine/folder.h"
#include "engine/paths.h"
#include "engine/series_scan.h"

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <climits>
#include <cstring>
#include <fcntl.h>
#include <map>
#include <poll.h>
#include <sys/inotify.h>
#include <sys/stat.h>
#include <unistd.h>
#include <unordered_map>

namespace cli::watch {

using Verdict = SettlingFrames::Verdict;

Watch::Watch(const Request &request, Listener &listener, const StopToken *stop)
    : m_request(request), m_listener(listener), m_stopToken(stop), m_missing(request.series.frames),
      m_settling(request.settleMs)
{
    const engine::Series &s = request.series;
    m_names.setParts(s.folder, s.prefix, s.suffix, s.figure);
    const std::string prefix = bytesOf(s.prefix);
    const std::size_t entryAt = prefix.rfind('/') + 1; // 0 when there is no '/'
    m_folder = bytesOf(s.folder) + prefix.substr(0, entryAt);
    m_entryPrefix = prefix.substr(entryAt);
    m_folderText =
        entryAt == 0 ? request.folderText : shownText(engine::withoutTrailingSlashes(m_folder));
    m_source.emplace(m_folder, m_folderText);
}

Failure Watch::failure(int systemError) const
{
    return Failure{m_folderText + ": " + std::strerror(systemError)};
}

Failure Watch::failure(const engine::Failure &f) const
{
    if (f.systemError() != 0)
        return failure(f.systemError());
    return Failure{m_folderText + ": " + f.description()};
}

FrameEvent Watch::frameEvent(std::int32_t n)
{
    m_names.build(n);
    return {n, bytesOf(m_names.name()), count()};
}

template <typename Present, typename Missing>
void Watch::ask(const engine::FrameSet &frames, Present &&present, Missing &&missing)
{
    // The engine hands over the missing names; the frames between them are present.
    class Sink : public engine::ScanSink
    {
      public:
        Sink(const engine::FrameSet &frames, Present &present, Missing &missing)
            : m_cursor(frames), m_present(present), m_missing(missing)
        {}
        void missing(std::int32_t n, std::string_view) override
        {
            presentUpTo(n);
            m_missing(n);
            m_cursor.advance();
        }
        void presentUpTo(std::int64_t n)
        {
            while (!m_cursor.atEnd() && m_cursor.number() < n) {
                m_present(m_cursor.number());
                m_cursor.advance();
            }
        }

      private:
        engine::FrameSet::Cursor m_cursor;
        Present &m_present;
        Missing &m_missing;
    };
    engine::Series series = m_request.series;
    series.frames = frames;
    Sink sink(series.frames, present, missing);
    try {
        engine::checkFolder(series.folder);
        if (m_folder != bytesOf(series.folder))
            engine::checkFolder(m_folder);
        const std::unique_ptr<engine::Presence> presence =
            engine::presenceFor(series, m_request.strategy);
        engine::SeriesScan scan(series.frames, series.figure, *presence);
        scan.run(series, sink);
    } catch (const engine::Failure &f) {
        // The path led nowhere while the folder held is still there (a folder above renamed
        // away for a moment): what was asked stands, the rest waits until the path leads to
        // the folder again, when it is read in full.
        if (engine::isMissing(f.systemError()) && m_source && m_source->heldIsThere()) {
            m_lostSince = m_lostSince.value_or(Clock::now());
            m_placeDue = Clock::now();
            return;
        }
        throw failure(f);
    }
    sink.presentUpTo(std::int64_t(INT_MAX) + 1);
}

void Watch::checkAll()
{
    // Frames that came are considered, frames that went are missing again.
    ask(
        m_request.series.frames,
        [this](std::int32_t n) {
            const std::int64_t place = m_missing.placeOf(n);
            if (!m_missing.isMissing(place) || m_settling.contains(n))
                return;
            // Found empty: perhaps just made, its open not yet read. It waits a moment for that
            // open, as a frame seen made does, rather than count before it is written.
            const Look l = look(n, true);
            if (l.counts && l.size == 0)
                m_settling.created(n, Clock::now());
            else
                consider(n, place, true);
        },
        [this](std::int32_t n) {
            const std::int64_t place = m_missing.placeOf(n);
            // Missing to a reading by the path, which a folder above renamed for a moment may
            // have broken: gone only if the folder says so too (on a local file system; a
            // share's reading is the last word, its caches are not).
            if (!m_missing.isMissing(place) && !m_source->polling() && look(n, true).counts)
                return;
            m_settling.forget(n);
            if (!m_missing.isMissing(place))
                gone(n, place);
        });
    m_checkedAll = true;
}

void Watch::askForTheMissing()
{
    std::vector<std::int32_t> numbers;
    m_missing.forEachMissing([&](std::int32_t n) {
        if (!m_settling.contains(n))
            numbers.push_back(n);
    });
    if (numbers.empty()) {
        try {
            engine::checkFolder(m_folder);
        } catch (const engine::Failure &f) {
            throw failure(f);
        }
        return;
    }
    const engine::FrameSet set = engine::FrameSet::fromNumbers(std::move(numbers));
    ask(
        set,
        [this](std::int32_t n) {
            m_checkedAll = false;
            const std::int64_t place = m_missing.placeOf(n);
            if (m_request.settleMs > 0)
                consider(n, place);
            else
                arrived(n, place);
        },
        [](std::int32_t) {});
}

Look Watch::look(std::int32_t n, bool byPath)
{
    const char *path = m_names.build(n);
    Look l;
    if (engine::isHiddenName(m_names.entryName()))
        return l;
    // The rule of every reader of a folder: a regular file, or a link to one, of at least the
    // smallest size; a name that names nothing is missing, any other failure fails.
    struct stat st;
    // Not on a share, whose caches may answer for a name another machine removed.
    const int held = m_source && !m_source->polling() ? m_source->held() : -1;
    try {
        if (!byPath && heldAnswers()) {
            // One lookup rather than one a folder of the path.
            if (::fstatat(held, m_names.entryName().data(), &st, 0) != 0)
                return {engine::presenceOfQuery(errno, 0, 0, m_request.series.minSize), 0, 0};
        } else if (::stat(path, &st) != 0) {
            const int err = errno;
            // The path may lead nowhere for a moment (a folder above renamed away and back), or
            // lead to the folder held again by now: then the folder held answers for it.
            bool lost = false;
            if (!engine::isMissing(err) || held < 0 || !(m_source->leadsToHeld(lost) || lost) ||
                ::fstatat(held, m_names.entryName().data(), &st, 0) != 0)
                return {engine::presenceOfQuery(err, 0, 0, m_request.series.minSize), 0, 0};
        }
        l.counts = engine::presenceOfQuery(0, st.st_mode, std::int64_t(st.st_size),
                                           m_request.series.minSize);
    } catch (const engine::Failure &f) {
        throw failure(f);
    }
    l.size = std::int64_t(st.st_size);
    l.mtimeNs = std::int64_t(st.st_mtim.tv_sec) * 1000000000 + st.st_mtim.tv_nsec;
    return l;
}

bool Watch::heldAnswers() const
{
    // The events are the folder held's, and a move of it or of a folder above it is one of
    // them: until one comes, a name is asked in the folder held.
    return m_source && !m_source->polling() && m_source->held() >= 0 && m_source->movesReported() &&
           !m_lostSince && !m_movedAmong;
}

void Watch::consider(std::int32_t n, std::int64_t place, bool byPath)
{
    const Look l = look(n, byPath);
    if (!l.counts) {
        // Rewritten smaller than --min-size, or gone again already.
        m_settling.forget(n);
        if (!m_missing.isMissing(place))
            gone(n, place);
        return;
    }
    if (!m_missing.isMissing(place))
        return;
    if (m_request.settleMs > 0)
        m_settling.settleLater(n, l, false, Clock::now());
    else
        arrived(n, place);
}

void Watch::settleDue(Clock::time_point now)
{
    std::int32_t n = 0;
    while (m_settling.takeDue(now, n)) {
        const Verdict v = m_settling.judge(n, look(n), now);
        if (v != Verdict::Settled && v != Verdict::SettledQuiet)
            continue;
        const std::int64_t place = m_missing.placeOf(n);
        if (v == Verdict::SettledQuiet) {
            if (!sound(n, place))
                continue;
            m_missing.setMissing(place, false);
            if (m_request.existing)
                m_listener.arrived(frameEvent(n));
            else
                m_listener.progress(count());
        } else {
            arrived(n, place);
        }
    }
}

void Watch::lookAtCreated(Clock::time_point now)
{
    Clock::time_point due;
    if (!m_settling.nextCreatedDue(due) || due > now)
        return;
    // The open of a file made to be written may not have been read yet.
    readEvents();
    std::int32_t n = 0;
    while (m_settling.takeCreated(now, n)) {
        const std::int64_t place = m_missing.placeOf(n);
        if (m_missing.isMissing(place))
            consider(n, place);
    }
}

bool Watch::sound(std::int32_t n, std::int64_t place)
{
    if (!m_request.check.enabled)
        return true;
    const char *path = m_names.build(n);
    const engine::FrameVerdict v = judgeFile(AT_FDCWD, std::string(path), m_request.check);
    if (v.sound()) {
        m_bad.erase(n);
        return true;
    }
    foundBad(BadEvent{n, bytesOf(m_names.name()), v.fault, v.detail, v.systemError, {}}, place);
    return false;
}

void Watch::foundBad(BadEvent b, std::int64_t place)
{
    if (!m_missing.isMissing(place)) {
        m_missing.setMissing(place, true);
        m_listener.progress(count());
    }
    // A frame found bad again as it was is no news.
    const auto known = m_bad.find(b.frame);
    if (known != m_bad.end() && known->second.fault == b.fault && known->second.detail == b.detail)
        return;
    b.count = count();
    m_bad[b.frame] = b;
    m_listener.bad(b);
}

void Watch::judgeAllThere()
{
    if (!m_request.check.enabled)
        return;
    std::vector<FrameToJudge> frames;
    for (engine::FrameSet::Cursor c(m_request.series.frames); !c.atEnd(); c.advance()) {
        const std::int32_t n = c.number();
        const std::int64_t place = m_missing.placeOf(n);
        if (m_missing.isMissing(place) || m_settling.contains(n))
            continue;
        m_names.build(n);
        frames.push_back({n, std::string(m_names.name()), 0});
    }
    for (const BadFrame &b : judgeFrames(m_request.series.folder, frames, m_request.check))
        foundBad(BadEvent{b.frame, b.name, b.fault, b.detail, b.systemError, {}},
                 m_missing.placeOf(b.frame));
}

void Watch::reportThere()
{
    // Those still settling are told of once they have settled.
    for (engine::FrameSet::Cursor c(m_request.series.frames); !c.atEnd(); c.advance()) {
        const std::int32_t n = c.number();
        if (!m_missing.isMissing(m_missing.placeOf(n)) && !m_settling.contains(n))
            m_listener.arrived(frameEvent(n));
    }
}

void Watch::lookAtAll()
{
    // Frames removed, or rewritten under --min-size, since they came are missing again; with
    // --check every frame is judged once more, small ones too, as the series stands now.
    checkAll();
    stillBeingWritten();
    judgeAllThere();
    m_lookedAll = true;
}

void Watch::arrived(std::int32_t n, std::int64_t place)
{
    if (!sound(n, place))
        return;
    m_missing.setMissing(place, false);
    m_listener.arrived(frameEvent(n));
}

void Watch::gone(std::int32_t n, std::int64_t place)
{
    m_missing.setMissing(place, true);
    m_listener.gone(frameEvent(n));
}

void Watch::run()
{
    const Clock::time_point started = Clock::now();
    m_stop.emplace(m_request.stopOnSignals);
    try {
        engine::checkFolder(m_request.series.folder);
        if (m_folder != bytesOf(m_request.series.folder))
            engine::checkFolder(m_folder);
    } catch (const engine::Failure &f) {
        throw failure(f);
    }
    // Watched before the first check, so that nothing written meanwhile is missed.
    m_source->start(m_request.poll, m_request.intervalMs);
    ask(
        m_request.series.frames,
        [this](std::int32_t n) {
            if (m_request.settleMs > 0) {
                const std::int64_t place = m_missing.placeOf(n);
                m_missing.setMissing(place, true);
                const Look l = look(n, true);
                if (l.counts)
                    m_settling.settleLater(n, l, true, Clock::now());
            }
        },
        [this](std::int32_t n) { m_missing.setMissing(m_missing.placeOf(n), true); });
    m_checkedAll = true;
    // The frames there at the first check are judged too: a bad one is waited on.
    judgeAllThere();
    if (m_request.existing)
        reportThere();
    m_listener.note(m_source->how());
    finish(wait(started));
}

int Watch::pollFor(Clock::time_point now, Clock::time_point nextPoll,
                   std::optional<Clock::time_point> deadline)
{
    // The earliest of what falls due: the deadline, the next poll, the next look at the path, a
    // frame settled, a frame created and not opened, the line held back.
    Clock::time_point wake = m_placeDue;
    auto wakeBy = [&wake](Clock::time_point t) { wake = std::min(wake, t); };
    if (m_source->polling())
        wakeBy(nextPoll);
    if (deadline)
        wakeBy(*deadline);
    Clock::time_point t;
    if (m_settling.nextDue(t))
        wakeBy(t);
    if (m_settling.nextCreatedDue(t))
        wakeBy(t);
    if (m_listener.dueAt(t))
        wakeBy(t);
    const auto left = std::chrono::ceil<std::chrono::milliseconds>(wake - now).count();
    return int(std::clamp<decltype(left)>(left, 0, INT_MAX));
}

Ending Watch::wait(Clock::time_point started)
{
    std::optional<Clock::time_point> deadline;
    if (m_request.timeoutMs >= 0)
        deadline = started + std::chrono::milliseconds(m_request.timeoutMs);
    const std::chrono::milliseconds interval(m_request.intervalMs);
    Clock::time_point nextPoll = Clock::now() + interval;
    m_placeDue = nextPoll;
    // A reader of what is told that goes away (the end of a pipe closed) ends the wait.
    const int readerFd = m_listener.readerFd();
    const int stopFd = m_stopToken ? m_stopToken->fd() : -1;
    const bool polling = m_source->polling();
    if (m_missing.count() > 0)
        m_listener.waiting(count());
    for (;;) {
        m_listener.caughtUp();
        if (m_stopToken && m_stopToken->stopped())
            return Ending::Stopped;
        if (m_missing.count() == 0) {
            if (m_lookedAll && (!polling || m_checkedAll))
                return Ending::Complete;
            // The whole series is looked at once more before the wait says that nothing is
            // missing: a share is asked only for the missing, and a frame may have been removed,
            // cut under --min-size or, with --check, spoiled since it came.
            lookAtAll();
            continue;
        }
        m_lookedAll = false;
        Clock::time_point now = Clock::now();
        if (deadline && now >= *deadline)
            return Ending::TimedOut;
        struct pollfd fds[4] = {};
        fds[0] = {m_stop->fd(), POLLIN, 0};
        fds[1] = {readerFd, 0, 0};
        // Events are taken as they come: a frame is told of as soon as it is closed. A wait for
        // more to gather first is a wake-up of its own at the end of it.
        fds[2] = {m_source->fd(), POLLIN, 0};
        fds[3] = {stopFd, POLLIN, 0};
        if (::poll(fds, 4, pollFor(now, nextPoll, deadline)) < 0) {
            if (errno == EINTR)
                continue;
            throw failure(errno);
        }
        if ((fds[0].revents | fds[3].revents) & POLLIN)
            return Ending::Stopped;
        if (fds[1].revents & (POLLERR | POLLHUP)) {
            m_listener.readerGone();
            return Ending::Stopped;
        }
        if (fds[2].revents & POLLIN)
            readEvents();
        now = Clock::now();
        if (now >= m_placeDue)
            checkPlace(now, false);
        if (polling && now >= nextPoll) {
            // Every interval from the start of the last poll, or at once after one that took
            // longer: a slow share is asked as often as it can answer, never more. Not while
            // the path leads nowhere, where every frame would be missing.
            checkPlace(now, false);
            if (!m_lostSince)
                askForTheMissing();
            nextPoll = std::max(now + interval, Clock::now());
        }
        lookAtCreated(now);
        settleDue(now);
        Clock::time_point lineAt;
        if (m_listener.dueAt(lineAt) && now >= lineAt)
            m_listener.due(now);
    }
}

void Watch::finish(Ending ending)
{
    // A second signal ends the program at once, should the last look take long.
    m_stop.reset();
    // A share's answer is only as good as the last full look at it.
    if (ending != Ending::Complete && m_source->polling() && !m_checkedAll)
        checkAll();
    DoneEvent done;
    done.ending = ending;
    done.count = count();
    done.bad.reserve(m_bad.size());
    for (const auto &[n, b] : m_bad) {
        if (m_missing.isMissing(m_missing.placeOf(n)))
            done.bad.push_back(b);
    }
    std::vector<std::int32_t> missing;
    missing.reserve(std::size_t(m_missing.count()));
    m_missing.forEachMissing([&](std::int32_t n) { missing.push_back(n); });
    done.missing = engine::FrameSet::fromNumbers(std::move(missing));
    m_listener.done(done);
}

Request requestOf(const ScanRequest &request)
{
    Request r;
    r.series = request.series;
    r.folderText = shownText(request.folder);
    r.strategy = request.strategy;
    r.timeoutMs = request.timeoutMs;
    r.settleMs = request.settleMs;
    r.intervalMs = request.intervalMs;
    r.poll = request.poll;
    r.existing = request.existing;
    r.stopOnSignals = request.stopOnSignals;
    r.check = request.check;
    return r;
}

void run(const Request &request, Listener &listener, const StopToken *stop)
{
    Watch wait(request, listener, stop);
    wait.run();
}

} // namespace cli::watch

namespace cli {

int runWatch(const ScanRequest &request, const Console &console)
{
    watch::Reporter report(request, console);
    try {
        watch::run(watch::requestOf(request), report);
    } catch (const watch::Failure &f) {
        throw QueryError{f.message};
    }
    return report.status();
}

} // namespace cli
