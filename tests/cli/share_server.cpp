// SPDX-License-Identifier: MIT
// A share as a file server's clients see one: a FUSE file system at MOUNTPOINT that shows the
// entries of BACKING as they are, with the kernel's default caching, and reports nothing
// written to BACKING behind its back (as another machine's writes reach a share).
//
//   share_server MOUNTPOINT BACKING [--whole-seconds] [--hold NAME]
//
// --whole-seconds gives times in whole seconds, as ext3, many NAS exports and ext4 with small
// inodes keep them. --hold NAME holds the reading of every folder named NAME: the server says
// "holding NAME" on its standard output and reads on once BACKING/NAME.release is there.
// Serves until SIGTERM or SIGINT, then unmounts. Exit status 1 when it cannot mount.
#define FUSE_USE_VERSION 31
#include <cerrno>
#include <cstdio>
#include <dirent.h>
#include <fuse.h>
#include <string>
#include <sys/stat.h>
#include <unistd.h>

namespace {

std::string g_backing;
bool g_wholeSeconds = false;
std::string g_held;

int getattrOf(const char *path, struct stat *st, struct fuse_file_info *)
{
    if (::lstat((g_backing + path).c_str(), st) != 0)
        return -errno;
    if (g_wholeSeconds) {
        st->st_atim.tv_nsec = 0;
        st->st_mtim.tv_nsec = 0;
        st->st_ctim.tv_nsec = 0;
    }
    return 0;
}

// Waits, for a folder named as --hold says, until the test lets its reading go on.
void holdIfAsked(const char *path)
{
    const std::string p(path);
    if (g_held.empty() || p.size() < g_held.size() + 1 ||
        p.compare(p.size() - g_held.size() - 1, std::string::npos, "/" + g_held) != 0)
        return;
    std::printf("holding %s\n", g_held.c_str());
    std::fflush(stdout);
    const std::string release = g_backing + "/" + g_held + ".release";
    while (::access(release.c_str(), F_OK) != 0)
        ::usleep(10000);
}

int readdirOf(const char *path, void *buffer, fuse_fill_dir_t fill, off_t, struct fuse_file_info *,
              enum fuse_readdir_flags)
{
    holdIfAsked(path);
    DIR *dir = ::opendir((g_backing + path).c_str());
    if (!dir)
        return -errno;
    while (const dirent *entry = ::readdir(dir))
        fill(buffer, entry->d_name, nullptr, 0, fuse_fill_dir_flags(0));
    ::closedir(dir);
    return 0;
}

int mkdirOf(const char *path, mode_t mode)
{
    return ::mkdir((g_backing + path).c_str(), mode) == 0 ? 0 : -errno;
}

int rmdirOf(const char *path)
{
    return ::rmdir((g_backing + path).c_str()) == 0 ? 0 : -errno;
}

int unlinkOf(const char *path)
{
    return ::unlink((g_backing + path).c_str()) == 0 ? 0 : -errno;
}

} // namespace

int main(int argc, char **argv)
{
    if (argc < 3)
        return 2;
    g_backing = argv[2];
    for (int i = 3; i < argc; ++i) {
        const std::string option = argv[i];
        if (option == "--whole-seconds")
            g_wholeSeconds = true;
        else if (option == "--hold" && i + 1 < argc)
            g_held = argv[++i];
        else
            return 2;
    }
    struct fuse_operations ops = {};
    ops.getattr = getattrOf;
    ops.readdir = readdirOf;
    ops.mkdir = mkdirOf;
    ops.rmdir = rmdirOf;
    ops.unlink = unlinkOf;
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
