// SPDX-License-Identifier: MIT
#include "cli/watch_source.h"

#include "cli/texts.h"
#include "cli/watch.h"
#include "core/file_presence.h"
#include "engine/paths.h"

#include <algorithm>
#include <cerrno>
#include <charconv>
#include <cstring>
#include <fcntl.h>
#include <sys/stat.h>
#include <sys/vfs.h>
#include <unistd.h>
#include <utility>

namespace cli::watch {

namespace {

// The file systems that do not report every change to inotify: a share written by other
// machines only tells of this machine's own writes, and a FUSE file system of none it did not
// pass on itself.
const char *unwatchableFileSystem(const std::string &folder)
{
    struct statfs fs;
    if (::statfs(engine::folderPath(folder), &fs) != 0)
        return nullptr;
    static constexpr std::pair<unsigned long, const char *> kShares[] = {
        {0x6969, "NFS"},        {0x517B, "SMB"},          {0xFF534D42, "CIFS"},
        {0xFE534D42, "SMB2"},   {0x65735546, "FUSE"},     {0x01021997, "9P"},
        {0x00C36400, "Ceph"},   {0x5346414F, "AFS"},      {0x6B414653, "AFS"},
        {0x73757245, "Coda"},   {0x564C, "NCP"},          {0x47504653, "GPFS"},
        {0x0BD00BD0, "Lustre"}, {0x20030528, "OrangeFS"}, {0x786F4256, "vboxsf"},
        {0x01161970, "GFS2"},   {0x7461636F, "OCFS2"},    {0x013111A8, "IBRIX"},
        {0x61636673, "ACFS"},   {0xAAD7AAEA, "PanFS"}};
    for (const auto &[type, name] : kShares) {
        if (static_cast<unsigned long>(fs.f_type) == type)
            return name;
    }
    return nullptr;
}

std::string secondsText(std::int64_t ms)
{
    // Six significant digits, as printf's %g writes them, whatever the locale.
    char digits[32];
    const auto end = std::to_chars(digits, digits + sizeof digits, double(ms) / 1000.0,
                                   std::chars_format::general, 6)
                         .ptr;
    return tr("%1 s").arg(std::string_view(digits, std::size_t(end - digits)));
}

} // namespace

StopSignals::StopSignals(bool install)
{
    int ends[2];
    if (::pipe2(ends, O_CLOEXEC | O_NONBLOCK) != 0)
        return;
    m_read.reset(ends[0]);
    m_write.reset(ends[1]);
    if (!install)
        return;
    s_writeEnd = m_write.get();
    struct sigaction action = {};
    action.sa_handler = &StopSignals::caught;
    sigemptyset(&action.sa_mask);
    for (size_t i = 0; i < std::size(kSignals); ++i)
        ::sigaction(kSignals[i], &action, &m_before[i]);
    m_installed = true;
}

StopSignals::~StopSignals()
{
    if (m_installed) {
        for (size_t i = 0; i < std::size(kSignals); ++i)
            ::sigaction(kSignals[i], &m_before[i], nullptr);
        s_writeEnd = -1;
    }
}

void StopSignals::caught(int)
{
    const int saved = errno;
    const char byte = 1;
    if (s_writeEnd >= 0 && ::write(s_writeEnd, &byte, 1) < 0) {
        // The pipe is full: a wake-up is waiting already.
    }
    errno = saved;
}

FolderWatch::FolderWatch(std::string folder, std::string folderText)
    : m_folder(std::move(folder)), m_folderText(std::move(folderText))
{}

void FolderWatch::hold()
{
    m_held.reset(::open(engine::folderPath(m_folder), O_PATH | O_DIRECTORY | O_CLOEXEC));
    struct stat st;
    if (m_held.isValid() &&
        (::fstat(m_held.get(), &st) != 0 || std::uint64_t(st.st_dev) != m_device ||
         std::uint64_t(st.st_ino) != m_inode))
        m_held.reset(); // another folder was put there meanwhile: locate() finds it
}

bool FolderWatch::leadsToHeld(bool &lost) const
{
    struct stat st;
    lost = ::stat(engine::folderPath(m_folder), &st) != 0 || !S_ISDIR(st.st_mode);
    return !lost && std::uint64_t(st.st_dev) == m_device && std::uint64_t(st.st_ino) == m_inode;
}

bool FolderWatch::heldIsThere() const
{
    struct stat st;
    return m_held.isValid() && ::fstat(m_held.get(), &st) == 0 && st.st_nlink > 0;
}

void FolderWatch::start(bool poll, std::int64_t intervalMs)
{
    struct stat st;
    if (::stat(engine::folderPath(m_folder), &st) == 0) {
        m_device = std::uint64_t(st.st_dev);
        m_inode = std::uint64_t(st.st_ino);
        hold();
    }
    if (poll) {
        m_polling = true;
        m_how =
            tr("polling %1 every %2, as --poll asks").arg(m_folderText, secondsText(intervalMs));
        return;
    }
    if (const char *share = unwatchableFileSystem(m_folder)) {
        m_polling = true;
        m_how = tr("polling %1 every %2: %3 does not report the changes other machines make")
                    .arg(m_folderText, secondsText(intervalMs), share);
        return;
    }
    m_inotify.reset(::inotify_init1(IN_NONBLOCK | IN_CLOEXEC));
    int err = errno;
    if (m_inotify.isValid() && watchFolder(err)) {
        m_how = tr("watching %1: the file system reports each change (inotify)").arg(m_folderText);
        return;
    }
    m_inotify.reset();
    // No more watches or instances left for this user, or a folder that may not be read.
    m_polling = true;
    m_how = tr("polling %1 every %2: the folder cannot be watched: %3")
                .arg(m_folderText, secondsText(intervalMs), std::strerror(err));
}

bool FolderWatch::watchFolder(int &err)
{
    // A file made and closed, moved in or linked into place, and what goes; the opens and the
    // closes unwritten tell a file created to be written from one linked into place complete.
    constexpr std::uint32_t kEvents = IN_CLOSE_WRITE | IN_MOVED_TO | IN_CREATE | IN_OPEN |
                                      IN_CLOSE_NOWRITE | IN_DELETE | IN_MOVED_FROM |
                                      IN_DELETE_SELF | IN_MOVE_SELF | IN_ONLYDIR | IN_EXCL_UNLINK;
    const int watch = ::inotify_add_watch(m_inotify.get(), engine::folderPath(m_folder), kEvents);
    if (watch < 0) {
        err = errno;
        return false;
    }
    m_watch = watch;
    watchParents();
    return true;
}

void FolderWatch::watchParents()
{
    for (const int parent : m_parents) {
        if (parent != m_watch)
            ::inotify_rm_watch(m_inotify.get(), parent);
    }
    m_parents.clear();
    // Each folder of the path but the last (a relative path from the working folder, which
    // stays where it is whatever happens to its name). Added to what the folder may be watched
    // for already, should the path lead through it twice.
    constexpr std::uint32_t kEvents = IN_MOVE_SELF | IN_DELETE_SELF | IN_ONLYDIR | IN_MASK_ADD;
    const std::string path(engine::withoutTrailingSlashes(m_folder));
    struct stat st;
    m_movesReported = ::lstat(path.c_str(), &st) == 0 && !S_ISLNK(st.st_mode);
    for (std::size_t slash = path.find('/', 1); slash != std::string::npos;
         slash = path.find('/', slash + 1)) {
        if (path[slash - 1] == '/')
            continue;
        const std::string parent = path.substr(0, slash);
        const int watch = ::inotify_add_watch(m_inotify.get(), parent.c_str(), kEvents);
        // Without it, the path is looked at every interval all the same.
        if (watch >= 0 && watch != m_watch)
            m_parents.push_back(watch);
        m_movesReported = m_movesReported && watch >= 0 && ::lstat(parent.c_str(), &st) == 0 &&
                          !S_ISLNK(st.st_mode);
    }
}

int FolderWatch::read(std::vector<Event> &events)
{
    events.clear();
    const ssize_t got = ::read(m_inotify.get(), m_buffer, sizeof m_buffer);
    if (got < 0)
        return errno == EINTR || errno == EAGAIN ? 0 : errno;
    for (ssize_t at = 0; at + ssize_t(sizeof(struct inotify_event)) <= got;) {
        struct inotify_event e;
        std::memcpy(&e, m_buffer + at, sizeof e);
        const char *name = m_buffer + at + sizeof e;
        at += ssize_t(sizeof e + e.len);
        // A folder watched before the path led elsewhere, or lost events (IN_Q_OVERFLOW, wd -1).
        if (e.wd != m_watch && !(e.mask & IN_Q_OVERFLOW)) {
            if ((e.mask & (IN_MOVE_SELF | IN_DELETE_SELF)) &&
                std::find(m_parents.begin(), m_parents.end(), e.wd) != m_parents.end())
                events.push_back({IN_MOVE_SELF, std::string_view()});
            continue;
        }
        events.push_back({e.mask, e.len > 0 ? std::string_view(name, ::strnlen(name, e.len))
                                            : std::string_view()});
    }
    return 0;
}

FolderWatch::Place FolderWatch::locate(int &err)
{
    struct stat st;
    if (::stat(engine::folderPath(m_folder), &st) != 0) {
        err = errno;
        return core::isMissing(err) ? Place::Lost : Place::Failed;
    }
    if (!S_ISDIR(st.st_mode)) {
        err = ENOTDIR;
        return Place::Lost;
    }
    if (std::uint64_t(st.st_dev) == m_device && std::uint64_t(st.st_ino) == m_inode) {
        // The working folder, removed, is still the working folder, and is nowhere.
        err = ENOENT;
        return st.st_nlink == 0 ? Place::Gone : Place::Same;
    }
    m_device = std::uint64_t(st.st_dev);
    m_inode = std::uint64_t(st.st_ino);
    hold();
    if (m_inotify.isValid()) {
        if (m_watch >= 0)
            ::inotify_rm_watch(m_inotify.get(), m_watch);
        m_watch = -1;
        if (!watchFolder(err))
            return Place::Failed;
    }
    return Place::Followed;
}

} // namespace cli::watch

namespace cli::watch {

StopToken::StopToken()
{
    int ends[2];
    if (::pipe2(ends, O_CLOEXEC | O_NONBLOCK) != 0)
        return;
    m_read.reset(ends[0]);
    m_write.reset(ends[1]);
}

void StopToken::stop() noexcept
{
    if (m_stopped.exchange(true))
        return;
    const char byte = 1;
    if (m_write.isValid() && ::write(m_write.get(), &byte, 1) < 0) {
        // Full: the wait has a wake-up already.
    }
}

} // namespace cli::watch
