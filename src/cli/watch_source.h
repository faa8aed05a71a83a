// SPDX-License-Identifier: MIT
#pragma once

// How a watch learns of changes: the file system's reports (inotify) or a poll every interval,
// where the path of the folder leads now, and the signals that end the wait.

#include "engine/folder.h"

#include <csignal>
#include <cstdint>
#include <iterator>
#include <string>
#include <string_view>
#include <sys/inotify.h>
#include <vector>

namespace cli::watch {

// SIGINT and SIGTERM, while an object of this lives, only wake the wait: each writes a byte to
// a pipe that the wait polls. The handlers before are put back when it goes.
class StopSignals
{
  public:
    // Without install, nothing wakes the wait: a caller that takes the signals itself (a Python
    // program, where Ctrl+C is KeyboardInterrupt) ends the wait by closing its reading end.
    explicit StopSignals(bool install = true);
    ~StopSignals();
    StopSignals(const StopSignals &) = delete;
    StopSignals &operator=(const StopSignals &) = delete;

    // Readable once a signal came; -1 when the pipe could not be made.
    int fd() const { return m_read.get(); }

  private:
    static void caught(int);

    static constexpr int kSignals[] = {SIGINT, SIGTERM};
    static inline volatile std::sig_atomic_t s_writeEnd = -1;
    engine::UniqueFd m_read;
    engine::UniqueFd m_write;
    struct sigaction m_before[std::size(kSignals)] = {};
    bool m_installed = false;
};

// The folder of a watch's entries: watched through inotify where its file system reports every
// change, else polled; and followed by its path, so that a folder put in the place of the one
// watched (its parent renamed and the path made again) is watched instead.
class FolderWatch
{
  public:
    // folder is the path of the folder (the empty text is the working folder), folderText the
    // same for messages.
    FolderWatch(std::string folder, std::string folderText);

    // Begins to learn of changes, and notes which folder the path leads to; poll asks for a
    // poll every interval whatever the file system.
    void start(bool poll, std::int64_t intervalMs);
    bool polling() const { return m_polling; }
    // How the changes are learnt of, for --verbose.
    const std::string &how() const { return m_how; }
    // Readable when the file system has reported something; -1 while polling.
    int fd() const { return m_inotify.get(); }

    // The reports are written to inotify's mask bits; IN_IGNORED and the folder's own
    // IN_DELETE_SELF and IN_MOVE_SELF carry an empty name, and a folder the path leads through
    // that was renamed or removed is told as IN_MOVE_SELF.
    struct Event
    {
        std::uint32_t mask;
        std::string_view name;
    };
    // The reports that came since the last read, of the folder watched now (the names point into
    // this object until the next read): 0, or the errno of a reading that failed.
    int read(std::vector<Event> &events);

    // Where the path leads now.
    enum class Place {
        // To the folder watched.
        Same,
        // To another folder, which is watched from now on.
        Followed,
        // To nothing, or to no folder.
        Lost,
        // To the folder watched, removed (its link count is 0: the working folder removed).
        Gone,
        // It could not be asked: the errno is in err.
        Failed,
    };
    Place locate(int &err);

    // The folder watched, held open, which no rename of a folder above it moves: -1 when it
    // could not be opened.
    int held() const { return m_held.get(); }
    // Whether the path leads to the folder held now; lost when it leads nowhere (a folder it
    // leads through renamed away, perhaps for a moment).
    bool leadsToHeld(bool &lost) const;
    // Whether the folder held is still a folder somewhere (not removed).
    bool heldIsThere() const;
    // Whether every move of the folder, or of a folder its path leads through, is reported
    // (IN_MOVE_SELF): all of them are watched, and none of the path is a symbolic link, whose
    // change of target no event tells. Until one is reported, the folder held is the path's.
    bool movesReported() const { return m_movesReported; }

  private:
    bool watchFolder(int &err);
    void watchParents();

    std::string m_folder;
    std::string m_folderText;
    engine::UniqueFd m_inotify;
    engine::UniqueFd m_held;
    void hold();
    int m_watch = -1;
    // The folders the path leads through: one renamed or removed is a reason to look where the
    // path leads.
    std::vector<int> m_parents;
    bool m_movesReported = false;
    bool m_polling = false;
    std::string m_how;
    std::uint64_t m_device = 0;
    std::uint64_t m_inode = 0;
    alignas(struct inotify_event) char m_buffer[64 * 1024];
};

} // namespace cli::watch
