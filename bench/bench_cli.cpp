// Measures morvent-scan against the file system's floor in the same run: a bare C loop that
// builds each name with snprintf and asks stat(2), over the same names, both on a warm cache.
//
//   bench_cli [MORVENT-SCAN]
//
// empty  1,000,000 numbers of an empty folder
// full   1,000,000 numbers of a folder that holds all of them
// range  peak memory at 1,000,000 and at 100,000,000 numbers
#include <QDir>
#include <QElapsedTimer>
#include <QTemporaryDir>
#include <algorithm>
#include <cstdio>
#include <fcntl.h>
#include <spawn.h>
#include <string>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>
#include <vector>

extern char **environ;

namespace {

struct Figures
{
    double seconds = 1e30;
    long peakKb = 0;
    int status = -1;
};

double bareLoop(const std::string &folder, int count)
{
    QElapsedTimer t;
    t.start();
    char path[4096];
    long missing = 0;
    struct stat st;
    for (int n = 0; n < count; ++n) {
        std::snprintf(path, sizeof path, "%sTest_%07d.txt", folder.c_str(), n);
        if (::stat(path, &st) != 0 || !S_ISREG(st.st_mode))
            ++missing;
    }
    const double s = t.nsecsElapsed() / 1e9;
    if (missing < 0)
        std::puts("");
    return s;
}

Figures runScan(const std::string &program, const std::vector<std::string> &args)
{
    std::vector<char *> argv{const_cast<char *>(program.c_str())};
    for (const std::string &a : args)
        argv.push_back(const_cast<char *>(a.c_str()));
    argv.push_back(nullptr);
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, 1, "/dev/null", O_WRONLY, 0);
    QElapsedTimer t;
    t.start();
    pid_t pid = 0;
    Figures f;
    if (posix_spawn(&pid, program.c_str(), &actions, nullptr, argv.data(), environ) != 0)
        return f;
    int status = 0;
    struct rusage usage = {};
    ::wait4(pid, &status, 0, &usage);
    f.seconds = t.nsecsElapsed() / 1e9;
    f.peakKb = usage.ru_maxrss;
    f.status = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    posix_spawn_file_actions_destroy(&actions);
    return f;
}

Figures best(const std::string &program, const std::vector<std::string> &args, int runs = 3)
{
    Figures b;
    for (int i = 0; i < runs; ++i) {
        const Figures f = runScan(program, args);
        if (f.seconds < b.seconds)
            b = f;
    }
    return b;
}

double bestBare(const std::string &folder, int count, int runs = 3)
{
    double b = 1e30;
    for (int i = 0; i < runs; ++i)
        b = std::min(b, bareLoop(folder, count));
    return b;
}

void compare(const char *label, const std::string &program, const std::string &folder, int count,
             const char *strategy, double target, bool faster)
{
    const std::vector<std::string> args{
        "--pattern",  "Test_#######.txt", "--end", std::to_string(count - 1), "--format", "count",
        "--strategy", strategy,           folder};
    runScan(program, args); // warm both
    bareLoop(folder, count);
    const double bare = bestBare(folder, count);
    const Figures scan = best(program, args);
    const double ratio = bare / scan.seconds;
    std::printf("%-34s bare loop %.3f s (%.0f ns a name), morvent-scan %.3f s, ratio %.2f "
                "(target %s %.1f) %s\n",
                label, bare, bare * 1e9 / count, scan.seconds, ratio,
                faster ? "at least" : "at least", target, ratio >= target ? "ok" : "BELOW TARGET");
    std::fflush(stdout);
}

} // namespace

int main(int argc, char **argv)
{
    const std::string program = argc > 1 ? argv[1] : "build/morvent-scan";
    const int count = 1000000;
    QTemporaryDir emptyDir, fullDir;
    if (!emptyDir.isValid() || !fullDir.isValid())
        return 1;
    const std::string empty = QFile::encodeName(emptyDir.path()).toStdString() + '/';
    const std::string full = QFile::encodeName(fullDir.path()).toStdString() + '/';
    {
        char path[4096];
        for (int n = 0; n < count; ++n) {
            std::snprintf(path, sizeof path, "%sTest_%07d.txt", full.c_str(), n);
            const int fd = ::open(path, O_WRONLY | O_CREAT | O_TRUNC, 0644);
            if (fd >= 0)
                ::close(fd);
        }
    }
    compare("empty folder, --strategy stat", program, empty, count, "stat", 0.9, false);
    compare("empty folder, --strategy auto", program, empty, count, "auto", 0.9, false);
    compare("full folder, --strategy stat", program, full, count, "stat", 0.9, false);
    compare("full folder, --strategy auto", program, full, count, "auto", 2.0, true);

    // Peak memory must not grow with the range.
    const std::pair<const char *, const char *> ranges[] = {
        {"stat", "999999"}, {"stat", "1999999"}, {"auto", "999999"}, {"auto", "99999999"}};
    for (const auto &[strategy, end] : ranges) {
        const Figures f = runScan(program, {"--pattern", "Test_########.txt", "--end", end,
                                            "--format", "count", "--strategy", strategy, empty});
        std::printf("--strategy %s, %11s numbers of an empty folder: %6.1f s, peak memory %ld kB\n",
                    strategy, end, f.seconds, f.peakKb);
        std::fflush(stdout);
    }
    // The temporary folders go as main returns, and with them the kernel's cached entries.
    return 0;
}
