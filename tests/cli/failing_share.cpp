// SPDX-License-Identifier: MIT
// A share whose disk fails: a read-only FUSE file system at MOUNTPOINT that shows the files of
// BACKING, but fails with EIO the attribute query of each name given as stat:NAME and every
// read of each given as read:NAME, as a file server with a bad disk does.
//
//   failing_share MOUNTPOINT BACKING [stat:NAME | read:NAME]...
//
// Serves until SIGTERM or SIGINT, then unmounts. Exit status 1 when it cannot mount.
#define FUSE_USE_VERSION 31
#include <cerrno>
#include <dirent.h>
#include <fcntl.h>
#include <fuse.h>
#include <set>
#include <string>
#include <sys/stat.h>
#include <unistd.h>

namespace {

std::string g_backing;
std::set<std::string> g_statFails, g_readFails;

// The path of an entry of the top folder without its "/".
bool among(const std::set<std::string> &names, const char *path)
{
    return path[0] == '/' && names.count(path + 1) > 0;
}

int getattrOf(const char *path, struct stat *st, struct fuse_file_info *)
{
    if (among(g_statFails, path))
        return -EIO;
    return ::lstat((g_backing + path).c_str(), st) == 0 ? 0 : -errno;
}

int readdirOf(const char *path, void *buffer, fuse_fill_dir_t fill, off_t, struct fuse_file_info *,
              enum fuse_readdir_flags)
{
    DIR *dir = ::opendir((g_backing + path).c_str());
    if (!dir)
        return -errno;
    while (const dirent *entry = ::readdir(dir)) {
        // The entry's type, as a server tells it without asking for its attributes.
        struct stat st = {};
        st.st_ino = entry->d_ino;
        st.st_mode = mode_t(DTTOIF(entry->d_type));
        fill(buffer, entry->d_name, &st, 0, fuse_fill_dir_flags(0));
    }
    ::closedir(dir);
    return 0;
}

int openOf(const char *path, struct fuse_file_info *info)
{
    if ((info->flags & O_ACCMODE) != O_RDONLY)
        return -EROFS;
    const int fd = ::open((g_backing + path).c_str(), O_RDONLY);
    if (fd < 0)
        return -errno;
    info->fh = uint64_t(fd);
    return 0;
}

int readOf(const char *path, char *buffer, size_t size, off_t offset, struct fuse_file_info *info)
{
    if (among(g_readFails, path))
        return -EIO;
    const ssize_t got = ::pread(int(info->fh), buffer, size, offset);
    return got < 0 ? -errno : int(got);
}

int releaseOf(const char *, struct fuse_file_info *info)
{
    ::close(int(info->fh));
    return 0;
}

} // namespace

int main(int argc, char **argv)
{
    if (argc < 3)
        return 2;
    g_backing = argv[2];
    for (int i = 3; i < argc; ++i) {
        const std::string a = argv[i];
        if (a.rfind("stat:", 0) == 0)
            g_statFails.insert(a.substr(5));
        else if (a.rfind("read:", 0) == 0)
            g_readFails.insert(a.substr(5));
        else
            return 2;
    }
    struct fuse_operations ops = {};
    ops.getattr = getattrOf;
    ops.readdir = readdirOf;
    ops.open = openOf;
    ops.read = readOf;
    ops.release = releaseOf;
    char option[] = "-o";
    char permissions[] = "default_permissions";
    char *options[] = {argv[0], option, permissions, nullptr};
    struct fuse_args args = FUSE_ARGS_INIT(3, options);
    struct fuse *fuse = fuse_new(&args, &ops, sizeof ops, nullptr);
    if (!fuse)
        return 1;
    if (fuse_mount(fuse, argv[1]) != 0) {
        fuse_destroy(fuse);
        return 1;
    }
    fuse_set_signal_handlers(fuse_get_session(fuse));
    const int status = fuse_loop(fuse);
    fuse_remove_signal_handlers(fuse_get_session(fuse));
    fuse_unmount(fuse);
    fuse_destroy(fuse);
    return status == 0 ? 0 : 1;
}
