// SPDX-License-Identifier: MIT
#include "cli/watch_wait.h"

#include "cli/frame_judge.h"
#include "cli/texts.h"
#include "cli/watch_frames.h"
#include "cli/watch_source.h"
#include "core/file_presence.h"
#include "core/series_scan.h"
#include "engine/folder.h"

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

void Watch::readEvents()
{
    if (m_source->fd() < 0)
        return;
    if (const int err = m_source->read(m_events))
        throw failure(err);
    bool stirred = false;
    bool removed = false;
    // A folder moved: the names that came with it are asked by their path, the folder held may
    // no longer be the path's.
    m_movedAmong = std::any_of(m_events.begin(), m_events.end(), [](const auto &e) {
        return (e.mask & (IN_DELETE_SELF | IN_MOVE_SELF | IN_IGNORED | IN_UNMOUNT)) != 0;
    });
    for (size_t i = 0; i < m_events.size(); ++i) {
        const watch::FolderWatch::Event &e = m_events[i];
        if (e.mask & IN_UNMOUNT)
            throw Failure{m_folderText + ": " + tr("the file system was unmounted").str()};
        if (e.mask & (IN_DELETE_SELF | IN_MOVE_SELF | IN_IGNORED)) {
            stirred = true;
            removed = removed || (e.mask & IN_DELETE_SELF);
            continue;
        }
        // A file made by an open: the open that follows at once is its maker's.
        const bool openedAtOnce = (e.mask & IN_CREATE) && !(e.mask & IN_ISDIR) &&
                                  i + 1 < m_events.size() && m_events[i + 1].mask == IN_OPEN &&
                                  m_events[i + 1].name == e.name;
        event(e.mask, e.name, openedAtOnce);
    }
    // The folder itself moved or went: where its path leads now.
    if (stirred)
        checkPlace(Clock::now(), removed, true);
}

void Watch::event(std::uint32_t mask, std::string_view name, bool openedAtOnce)
{
    if (mask & IN_Q_OVERFLOW) {
        // Events were lost: what the folder holds now is asked for again.
        m_open.clear();
        checkAll();
        return;
    }
    if (mask & (IN_OPEN | IN_CLOSE_WRITE | IN_CLOSE_NOWRITE))
        openedOrClosed(mask, name);
    // An open or a close unwritten tells only of a frame just created, or of one found empty
    // while open.
    if ((mask & (IN_OPEN | IN_CLOSE_NOWRITE)) && !m_settling.anyCreated() &&
        (m_emptyWhileOpen.empty() || !(mask & IN_CLOSE_NOWRITE)))
        return;
    std::int32_t n = 0;
    if (name.empty() || engine::isHiddenName(name) ||
        !core::FolderSnapshot::numberOf(QByteArrayView(name), QByteArrayView(m_entryPrefix),
                                        m_request.series.suffix, m_request.series.figure, n))
        return;
    const std::int64_t place = m_missing.placeOf(n);
    if (place < 0)
        return;
    if (mask & IN_OPEN) {
        // Opened after it was made: written now, and counted once closed, unless the open was
        // a reader's of a frame linked into place.
        m_settling.opened(n);
        return;
    }
    if (mask & IN_CLOSE_NOWRITE) {
        const bool wasEmpty = m_emptyWhileOpen.erase(n) > 0;
        if ((m_settling.closedUnwritten(n) || wasEmpty) && m_missing.isMissing(place))
            consider(n, place);
        return;
    }
    m_emptyWhileOpen.erase(n);
    m_settling.noLongerCreated(n);
    if (mask & (IN_DELETE | IN_MOVED_FROM)) {
        m_settling.forget(n);
        if (!m_missing.isMissing(place))
            gone(n, place);
        return;
    }
    if (mask & IN_CREATE) {
        created(n, place, openedAtOnce);
        return;
    }
    consider(n, place);
}

void Watch::openedOrClosed(std::uint32_t mask, std::string_view name)
{
    if (!(mask & IN_OPEN) && m_open.empty())
        return;
    std::int32_t n = 0;
    if (name.empty() ||
        !core::FolderSnapshot::numberOf(QByteArrayView(name), QByteArrayView(m_entryPrefix),
                                        m_request.series.suffix, m_request.series.figure, n))
        return;
    if (mask & IN_OPEN) {
        const std::int64_t place = m_missing.placeOf(n);
        if (place < 0 || m_missing.isMissing(place))
            return;
        OpenFrame &o = m_open[n];
        if (o.opens++ == 0)
            o.when = look(n);
        // Opened and empty: a writer truncated it (O_TRUNC) and has written nothing yet. It
        // counts again once closed, as a frame written in place does.
        if (o.when.counts && o.when.size == 0) {
            m_missing.setMissing(place, true);
            m_listener.writing(frameEvent(n));
            m_emptyWhileOpen.insert(n);
            m_open.erase(n);
        }
        return;
    }
    const auto open = m_open.find(n);
    if (open != m_open.end() && --open->second.opens <= 0)
        m_open.erase(open);
}

void Watch::stillBeingWritten()
{
    for (auto it = m_open.begin(); it != m_open.end();) {
        const std::int32_t n = it->first;
        const std::int64_t place = m_missing.placeOf(n);
        const Look now = look(n);
        if (m_missing.isMissing(place) ||
            (now.size == it->second.when.size && now.mtimeNs == it->second.when.mtimeNs)) {
            ++it;
            continue;
        }
        // Written again in place and not closed yet: it counts once it is closed written.
        m_missing.setMissing(place, true);
        m_listener.writing(frameEvent(n));
        it = m_open.erase(it);
    }
}

void Watch::created(std::int32_t n, std::int64_t place, bool openedAtOnce)
{
    // A file being created is not complete until it is closed; a link made to one is, and so is
    // a file written unnamed and linked into place (O_TMPFILE), which no open follows.
    if (!m_missing.isMissing(place))
        return;
    if (openedAtOnce) {
        m_settling.created(n, Clock::now());
        return;
    }
    m_names.build(n);
    struct stat st;
    const int held = heldAnswers() ? m_source->held() : -1;
    if (held >= 0 ? ::fstatat(held, m_names.entryName().data(), &st, AT_SYMLINK_NOFOLLOW) != 0
                  : ::lstat(m_names.path().data(), &st) != 0)
        return;
    if (S_ISLNK(st.st_mode) || (S_ISREG(st.st_mode) && st.st_nlink > 1))
        consider(n, place);
    else if (S_ISREG(st.st_mode))
        m_settling.created(n, Clock::now());
}

void Watch::checkPlace(Clock::time_point now, bool removed, bool stirred)
{
    // Every interval; often while the path leads nowhere, so that a folder put in its place
    // (a rename, a folder made again) is followed at once.
    constexpr std::chrono::milliseconds kLostLook(50);
    const std::chrono::milliseconds interval(m_request.intervalMs);
    m_placeDue = now + std::min<std::chrono::milliseconds>(interval, kLostLook);
    int err = 0;
    switch (m_source->locate(err)) {
    case watch::FolderWatch::Place::Same:
        // The path leads to the folder again after it led nowhere, or a folder it leads through
        // moved: what came meanwhile could not be asked by its path. The folder is read in full.
        if (m_lostSince || stirred)
            checkAll();
        m_lostSince.reset();
        m_placeDue = now + interval;
        return;
    case watch::FolderWatch::Place::Followed:
        // A folder made at the path: what it holds is the answer from now on.
        m_lostSince.reset();
        m_placeDue = now + interval;
        checkAll();
        return;
    case watch::FolderWatch::Place::Lost:
        if (removed || (m_lostSince && now - *m_lostSince >= interval))
            throw failure(err);
        // Moved away: the path may be made again (a parent renamed, a folder put in its place).
        if (!m_lostSince)
            m_lostSince = now;
        return;
    case watch::FolderWatch::Place::Gone:
    case watch::FolderWatch::Place::Failed:
        throw failure(err);
    }
}

} // namespace cli::watch
