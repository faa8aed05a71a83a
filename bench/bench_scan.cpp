// SPDX-License-Identifier: MIT
// Measures the scan of the real main window as users run it, against the file system's floor
// measured in the same process on the same warm cache.
//
//   bench_scan [a|b|c|scale|pump|full|copy|window|window-local|window-share]... [runs=N] [cpu=C]
//   (all but full and copy when none is named)
//
// window the real program, build/morvent, as users run it: started on the display below with
//        its settings file beside it, 実行 pressed through XTest (xdotool), the end taken from
//        outside when its wait cursor goes (read from the X server); against the reference in
//        turns, medians of N runs (5 unless runs=N says): the fastest one-at-a-time C loop,
//        fstatat(2) of each name relative to the folder held open (O_PATH), the name's digits
//        written by hand into a name laid out once. The old floor, snprintf + stat(2) of the
//        whole path, runs in the same turns and is printed beside it.
//        1,000,000 numbers of an empty folder                     target 0.85 of the reference
//        300,000 numbers of a folder that holds all of them        target 0.95
//        10,000 numbers on a share, +1 ms a query (fuse_latency)   target 10 times the reference
//        the same at +0.2 ms                                       target 5
//        (window-local: the first two alone; window-share: the last two)
//        cpu=C: the program and the reference loops run on CPU C alone, and everything else
//        (this driver's watching of the cursor, Xvfb, openbox, xdotool) on the other CPUs it was
//        given, none of it on C: the program's figures on one CPU, not shared with the display
//
// a      1,000,000 numbers of an empty folder                     target 0.55 of the floor
// b      300,000 numbers of a folder that holds all of them        target 0.7
// c      "*" in FRONT over 2,000 numbers, 10,000 files             target 0.9
// scale  cost per name at 10,000,000 numbers within 1.3 times the cost at 100,000, and peak
//        memory within 40 bytes a listed name plus a constant
// full   the window's list holding 100,000,000 missing names, kept as a scan keeps them, and
//        shown: peak memory above the open window at most 1 GB (not run by default)
// pump   one pump of the scan's event pump with the window open and nothing waiting, through
//        the gate and in full: what the scan pays once or twice a number
// copy   copying and saving a full range of 100,000,000 listed names (not run by default)
//
// The floor is a bare C loop: snprintf into a buffer and stat(2) for each name (for c, one
// readdir of the folder a name, matching each entry). The window runs with the program's own
// platform and event dispatcher (as main() selects them): on an X display (Xvfb with openbox,
// both started and stopped here, the accessibility bridge on), and offscreen as a second
// column. Every folder made here is removed on every way out, with the kernel's cached names.
#include "latency_share.h"
#include "x_cursor.h"

#include "core/app_info.h"
#include "core/name_rule.h"
#include "lifecycle/application.h"
#include "main_window/frm_main.h"
#include "main_window/result_export.h"
#include "main_window/result_list.h"
#include "main_window/result_model.h"
#include "platform/event_pump.h"

#include <QClipboard>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QGuiApplication>
#include <QLabel>
#include <QLineEdit>
#include <QMimeData>
#include <QProcess>
#include <QTemporaryDir>
#include <QThread>
#include <csignal>
#include <cstdio>
#include <cstring>
#include <dirent.h>
#include <fcntl.h>
#include <sched.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

long statusKb(const char *field)
{
    QFile f(QStringLiteral("/proc/self/status"));
    if (!f.open(QIODevice::ReadOnly))
        return -1;
    for (const QByteArray &line : f.readAll().split('\n')) {
        if (line.startsWith(field))
            return line.mid(qstrlen(field)).trimmed().split(' ').first().toLong();
    }
    return -1;
}

struct Case
{
    QByteArray folder; // with its separator
    QByteArray front;
    int start;
    int end;
    int figure;
    QByteArray rear;
    int runs;
};

// '*' any run of bytes, '?' one character (a UTF-8 lead byte and its continuation bytes).
bool match(const char *p, const char *n)
{
    if (*p == '\0')
        return *n == '\0';
    if (*p == '*')
        return match(p + 1, n) || (*n != '\0' && match(p, n + 1));
    if (*n == '\0')
        return false;
    if (*p == '?') {
        ++n;
        while ((uchar(*n) & 0xC0) == 0x80)
            ++n;
        return match(p + 1, n);
    }
    return *p == *n && match(p + 1, n + 1);
}

// The reference: the fastest way to ask one name at a time. The folder is held open and each
// name asked relative to it, so that a query walks the entry's own name only; the name is laid
// out once and only its digits are written, by hand, for each number. Seconds, and the names
// missing in missing.
double fstatatLoop(const std::string &folder, const char *front, int first, int last, int figure,
                   const char *rear, long *missing = nullptr)
{
    const int dir = ::open(folder.c_str(), O_PATH | O_DIRECTORY | O_CLOEXEC);
    if (dir < 0)
        return -1;
    char name[4096];
    const size_t frontSize = std::strlen(front), rearSize = std::strlen(rear);
    std::memcpy(name, front, frontSize);
    int width = -1;
    char *digits = name + frontSize;
    struct stat st;
    long gaps = 0;
    const double start = bench::now();
    for (int n = first; n <= last; ++n) {
        unsigned v = unsigned(n);
        int count = 1;
        for (unsigned w = v; w >= 10; w /= 10)
            ++count;
        if (count < figure)
            count = figure;
        if (count != width) {
            width = count;
            std::memcpy(digits + width, rear, rearSize + 1);
        }
        for (int i = width - 1; i >= 0; --i, v /= 10)
            digits[i] = char('0' + v % 10);
        if (::fstatat(dir, name, &st, 0) != 0 || !S_ISREG(st.st_mode))
            ++gaps;
    }
    const double seconds = bench::now() - start;
    ::close(dir);
    if (missing)
        *missing = gaps;
    return seconds;
}

// The floor: what any program must pay to ask the file system the same questions.
qint64 bareLoop(const Case &c, double &seconds)
{
    const bool wildcard = c.front.contains('*') || c.front.contains('?');
    if (!wildcard) {
        long gaps = 0;
        seconds = fstatatLoop(c.folder.toStdString(), c.front.constData(), c.start, c.end, c.figure,
                              c.rear.constData(), &gaps);
        return gaps;
    }
    char buffer[4096];
    qint64 missing = 0;
    QElapsedTimer t;
    t.start();
    for (int n = c.start; n <= c.end; ++n) {
        std::snprintf(buffer, sizeof buffer, "%s%0*d%s", c.front.constData(), c.figure, n,
                      c.rear.constData());
        bool found = false;
        if (DIR *dir = ::opendir(c.folder.constData())) {
            while (const dirent *e = ::readdir(dir)) {
                if (e->d_name[0] != '.' && e->d_type == DT_REG && match(buffer, e->d_name)) {
                    found = true;
                    break;
                }
            }
            ::closedir(dir);
        }
        missing += found ? 0 : 1;
    }
    seconds = t.nsecsElapsed() / 1e9;
    return missing;
}

qint64 windowScan(frmMain &window, const Case &c, double &seconds)
{
    window.lblFolder()->setText(QString::fromUtf8(c.folder));
    window.txtText(0)->setText(QString::fromUtf8(c.front));
    window.txtText(1)->setText(QString::number(c.start));
    window.txtText(2)->setText(QString::number(c.end));
    window.txtText(3)->setText(QString::number(c.figure));
    window.txtText(4)->setText(QString::fromUtf8(c.rear));
    window.lstResult()->clear();
    QCoreApplication::processEvents();
    QElapsedTimer t;
    t.start();
    window.cmdBtn_Click(0);
    seconds = t.nsecsElapsed() / 1e9;
    return window.lstResult()->count();
}

// One case in this process: the floor and the window, each warmed first, best of c.runs.
int runInner(const QStringList &args)
{
    const Case c{args.value(0).toUtf8(), args.value(1).toUtf8(), args.value(2).toInt(),
                 args.value(3).toInt(),  args.value(4).toInt(),  args.value(5).toUtf8(),
                 args.value(6).toInt()};
    frmMain window;
    window.showModeless();
    for (int i = 0; i < 20; ++i)
        QCoreApplication::processEvents();
    double bare = 1e30, scan = 1e30, s = 0;
    qint64 bareMissing = 0, listed = 0;
    bareLoop(c, s);
    const long rssBefore = statusKb("VmRSS:");
    windowScan(window, c, s);
    const long hwmAfterOne = statusKb("VmHWM:");
    for (int r = 0; r < c.runs; ++r) {
        bareMissing = bareLoop(c, s);
        bare = qMin(bare, s);
        listed = windowScan(window, c, s);
        scan = qMin(scan, s);
    }
    std::printf("RESULT %.9f %.9f %lld %lld %ld %ld %s\n", bare, scan,
                static_cast<long long>(bareMissing), static_cast<long long>(listed), rssBefore,
                hwmAfterOne, qPrintable(QGuiApplication::platformName()));
    std::fflush(stdout);
    return 0;
}

// The pump alone: best of three runs of many pumps through the gate, and of the full pump.
int runPump()
{
    frmMain window;
    window.showModeless();
    for (int i = 0; i < 20; ++i)
        QCoreApplication::processEvents();
    platform::EventPump pump;
    pump.pump();
    constexpr int kGated = 10'000'000;
    constexpr int kFull = 200'000;
    double gated = 1e30, full = 1e30;
    const qint64 skippedBefore = pump.skippedPumps(), fullBefore = pump.fullPumps();
    for (int r = 0; r < 3; ++r) {
        QElapsedTimer t;
        t.start();
        for (int i = 0; i < kGated; ++i)
            pump.pump();
        gated = qMin(gated, double(t.nsecsElapsed()) / kGated);
    }
    const qint64 skipped = pump.skippedPumps() - skippedBefore;
    const qint64 fullPumps = pump.fullPumps() - fullBefore;
    for (int r = 0; r < 3; ++r) {
        QElapsedTimer t;
        t.start();
        for (int i = 0; i < kFull; ++i)
            QCoreApplication::processEvents(QEventLoop::AllEvents);
        full = qMin(full, double(t.nsecsElapsed()) / kFull);
    }
    std::printf("PUMP %.2f %.1f %lld %lld %s\n", gated, full, static_cast<long long>(skipped),
                static_cast<long long>(fullPumps), pump.gated() ? "gated" : "ungated");
    std::fflush(stdout);
    return 0;
}

// The list alone (full) and the copies and the save (copy) of a full range, offscreen.
int runList(const QStringList &which)
{
    frmMain window;
    window.showModeless();
    bool ok = true;
    if (which.contains(u"full")) {
        // The window's own list, filled as a scan fills it: each missing name kept as its number
        // beside the parts, then shown.
        for (int i = 0; i < 20; ++i)
            QCoreApplication::processEvents();
        ResultList *list = window.lstResult();
        list->clear();
        ResultModel *model = list->model();
        const QString front = QStringLiteral("Test_"), rear = QStringLiteral(".txt");
        const long before = statusKb("VmRSS:");
        const long hwmBefore = statusKb("VmHWM:");
        QElapsedTimer t;
        t.start();
        for (std::int32_t n = 0; n <= 99999999; ++n)
            model->appendNumbered(front, n, 8, rear);
        model->publish();
        for (int i = 0; i < 20; ++i)
            QCoreApplication::processEvents();
        const double seconds = t.nsecsElapsed() / 1e9;
        const long after = statusKb("VmRSS:");
        const long peak = statusKb("VmHWM:");
        // Above the window's own start: what the list of 100,000,000 names takes at its most.
        const double grown = double(qMax(peak, hwmBefore) - before) * 1024.0;
        std::printf("(full) 100,000,000 missing names listed by the window in %.1f s: list "
                    "storage %.1f bytes a name, resident growth %.1f bytes a name, peak memory "
                    "above the open window %.0f MB (target at most 1000) %s\n",
                    seconds, double(model->bytesUsed()) / 1e8, (after - before) * 1024.0 / 1e8,
                    grown / 1e6, grown <= 1e9 ? "ok" : "ABOVE TARGET");
        ok = grown <= 1e9;
        list->clear();
    }
    if (which.contains(u"copy")) {
        ResultList *list = window.lstResult();
        list->clear();
        ResultModel *model = list->model();
        const QString front = QStringLiteral("Test_"), rear = QStringLiteral(".txt");
        const long before = statusKb("VmRSS:");
        for (std::int32_t n = 0; n <= 99999999; ++n)
            model->appendNumbered(front, n, 8, rear);
        model->publish();
        const long filled = statusKb("VmRSS:");
        std::printf("(copy) 100,000,000 names listed: %.1f bytes a name with their numbers "
                    "(resident growth %.1f; target at most 40)\n",
                    double(model->bytesUsed()) / 1e8, (filled - before) * 1024.0 / 1e8);
        QElapsedTimer t;
        t.start();
        list->copyAll();
        std::printf("  すべてコピー: %.3f ms until the window goes on\n", t.nsecsElapsed() / 1e6);
        t.restart();
        const qsizetype pasted =
            QGuiApplication::clipboard()->mimeData()->data(QStringLiteral("text/plain")).size();
        std::printf("  the text made when pasted: %lld bytes in %.2f s, peak memory %ld kB\n",
                    static_cast<long long>(pasted), t.nsecsElapsed() / 1e9, statusKb("VmHWM:"));
        QGuiApplication::clipboard()->clear();
        t.restart();
        list->copyFrames();
        const QByteArray frames =
            QGuiApplication::clipboard()->mimeData()->data(QStringLiteral("text/plain"));
        std::printf("  番号でコピー: \"%s\" in %.2f s\n", frames.constData(),
                    t.nsecsElapsed() / 1e9);
        QGuiApplication::clipboard()->clear();
        QTemporaryDir out;
        QFile file(out.filePath(QStringLiteral("names.txt")));
        file.open(QIODevice::WriteOnly);
        const long hwmBefore = statusKb("VmHWM:");
        t.restart();
        const ResultSnapshot entries = model->snapshot();
        writeResultText(entries, 0, entries.count, ResultText::Names, [&file](QByteArrayView p) {
            return file.write(p.data(), p.size()) == p.size();
        });
        file.close();
        std::printf(
            "  テキストで保存 (the writing): %lld bytes in %.2f s, peak memory grew %ld kB\n",
            static_cast<long long>(file.size()), t.nsecsElapsed() / 1e9,
            statusKb("VmHWM:") - hwmBefore);
    }
    std::fflush(stdout);
    return ok ? 0 : 1;
}

// The driver: makes the folders, the display and the window manager, runs each case in a
// process of its own on each platform, prints the table and removes what it made.
QList<QProcess *> g_children;
QStringList g_folders;

void removeEverything()
{
    for (QProcess *p : std::as_const(g_children)) {
        if (p->state() != QProcess::NotRunning) {
            p->terminate();
            if (!p->waitForFinished(3000))
                p->kill();
            p->waitForFinished(3000);
        }
    }
    for (const QString &folder : std::as_const(g_folders))
        QDir(folder).removeRecursively();
    g_folders.clear();
}

void onSignal(int)
{
    // Handled in the loop below: waitForFinished returns, the driver sees the flag.
}

volatile std::sig_atomic_t g_stop = 0;

void onStop(int)
{
    g_stop = 1;
    bench::g_stop = 1;
}

// Some figure fell short of its target: the benchmark's exit status says so.
bool g_belowTarget = false;

// Alternating runs of each side of a case of the real program ("runs=N" sets them).
int g_windowRuns = 5;

// The CPU of the program and the reference loops ("cpu=C"), or -1: all of them, as given.
int g_cpu = -1;
cpu_set_t g_othersMask;

cpu_set_t onlyCpu(int cpu)
{
    cpu_set_t set;
    CPU_ZERO(&set);
    CPU_SET(cpu, &set);
    return set;
}

// Takes this driver and all it starts from here on off CPU C; false when C is not one it was
// given or the only one.
bool keepOffTheCpu(int cpu)
{
    cpu_set_t mask;
    if (::sched_getaffinity(0, sizeof mask, &mask) != 0 || !CPU_ISSET(cpu, &mask) ||
        CPU_COUNT(&mask) < 2)
        return false;
    CPU_CLR(cpu, &mask);
    g_othersMask = mask;
    return ::sched_setaffinity(0, sizeof mask, &mask) == 0;
}

// While it lives, this thread runs on CPU C alone (with cpu=C).
class OnTheCpu
{
  public:
    OnTheCpu()
    {
        if (g_cpu >= 0) {
            const cpu_set_t one = onlyCpu(g_cpu);
            ::sched_setaffinity(0, sizeof one, &one);
        }
    }
    ~OnTheCpu()
    {
        if (g_cpu >= 0)
            ::sched_setaffinity(0, sizeof g_othersMask, &g_othersMask);
    }
    OnTheCpu(const OnTheCpu &) = delete;
    OnTheCpu &operator=(const OnTheCpu &) = delete;
};

QString makeFolder(const char *name)
{
    QTemporaryDir dir(QDir::tempPath() +
                      QStringLiteral("/morvent-bench-%1-XXXXXX").arg(QLatin1String(name)));
    dir.setAutoRemove(false);
    g_folders << dir.path();
    return dir.path() + u'/';
}

void makeFiles(const QString &folder, const char *front, int from, int to, int figure,
               const char *rear)
{
    char path[4096];
    const QByteArray f = QFile::encodeName(folder);
    for (int n = from; n <= to; ++n) {
        std::snprintf(path, sizeof path, "%s%s%0*d%s", f.constData(), front, figure, n, rear);
        const int fd = ::open(path, O_WRONLY | O_CREAT | O_TRUNC, 0644);
        if (fd >= 0)
            ::close(fd);
    }
}

struct Figures
{
    bool ok = false;
    double bare = 0, scan = 0;
    qint64 listed = 0;
    long rssBefore = 0, hwm = 0;
};

// Runs one case in a process of its own; its standard output, empty when stopped.
QByteArray runChild(const QString &self, const QProcessEnvironment &env, const QStringList &args)
{
    auto *p = new QProcess;
    g_children << p;
    p->setProcessEnvironment(env);
    p->setProcessChannelMode(QProcess::ForwardedErrorChannel);
    p->start(self, QStringList{QStringLiteral("--inner")} + args);
    while (!p->waitForFinished(200)) {
        if (g_stop)
            return {};
    }
    QByteArray out = p->readAllStandardOutput();
    g_children.removeAll(p);
    delete p;
    return out;
}

Figures runCase(const QString &self, const QProcessEnvironment &env, const QStringList &args)
{
    Figures f;
    for (const QByteArray &line : runChild(self, env, args).split('\n')) {
        if (!line.startsWith("RESULT "))
            continue;
        const QList<QByteArray> v = line.split(' ');
        f.ok = true;
        f.bare = v.value(1).toDouble();
        f.scan = v.value(2).toDouble();
        f.listed = v.value(4).toLongLong();
        f.rssBefore = v.value(5).toLong();
        f.hwm = v.value(6).toLong();
    }
    return f;
}

// "xcb 41.2 ns through the gate (99.99% skipped), 1850 ns in full"
QByteArray pumpFigures(const QString &self, const QProcessEnvironment &env, const char *name)
{
    for (const QByteArray &line : runChild(self, env, {QStringLiteral("pump")}).split('\n')) {
        const QList<QByteArray> v = line.split(' ');
        if (v.size() < 6 || v[0] != "PUMP")
            continue;
        const double skipped = v[3].toDouble(), full = v[4].toDouble();
        return QByteArray(name) + ' ' + v[1] + " ns through the gate (" +
               QByteArray::number(skipped * 100 / qMax(1.0, skipped + full), 'f', 3) + "% skipped" +
               (v[5] == "gated" ? "" : ", GATE OFF") + "), " + v[2] + " ns in full";
    }
    return QByteArray(name) + " -";
}

// Runs xdotool with these arguments; its output.
QByteArray xdotool(const QProcessEnvironment &env, const QStringList &args)
{
    QProcess p;
    p.setProcessEnvironment(env);
    p.start(QStringLiteral("xdotool"), args);
    if (!p.waitForFinished(15000)) {
        p.kill();
        p.waitForFinished(1000);
        return {};
    }
    return p.readAllStandardOutput().trimmed();
}

struct OutsideCase
{
    const char *label;
    int delayMicros; // 0: the local disk
    const char *front;
    int end;
    int figure;
    const char *rear;
    double target;
};

// One case of the real program, measured from outside against the reference loop in turns, with
// the old snprintf + stat(2) loop beside them for comparison.
bool runOutside(const OutsideCase &c, const QProcessEnvironment &x11, const QString &display)
{
    const std::string build = bench::buildFolder();
    std::unique_ptr<bench::LatencyShare> share;
    std::unique_ptr<bench::OwnFolder> local;
    std::string folder;
    // Three in four present, the missing ones in runs of 50, on the share; on the local disk
    // an empty folder or a full one.
    if (c.delayMicros > 0) {
        share = std::make_unique<bench::LatencyShare>(build, c.delayMicros);
        if (!share->ok()) {
            std::printf("%-44s fuse_latency could not mount\n", c.label);
            return false;
        }
        bench::makeFiles(share->backing(), c.front, 0, c.end, c.figure, c.rear,
                         [](int n) { return (n / 50) % 4 != 3; });
        folder = share->share();
    } else {
        local = std::make_unique<bench::OwnFolder>(build, "bench-window");
        folder = local->path();
        if (c.end < 999999)
            bench::makeFiles(folder, c.front, 0, c.end, c.figure, c.rear, [](int) { return true; });
    }
    // The program in a folder of its own, beside its settings file.
    bench::OwnFolder app(build, "bench-window-app");
    const QString appFolder = QString::fromStdString(app.path());
    if (!QFile::copy(QString::fromStdString(build + "/morvent"),
                     appFolder + QStringLiteral("morvent"))) {
        std::printf("%-44s no build/morvent\n", c.label);
        return false;
    }
    {
        QFile ini(appFolder + QStringLiteral("Morvent.ini"));
        ini.open(QIODevice::WriteOnly);
        ini.write("[INPUT]\r\nFOLDER=" + QByteArray::fromStdString(folder) +
                  "\r\nFRONT=" + c.front + "\r\nSTART=0\r\nEND=" + QByteArray::number(c.end) +
                  "\r\nFIGURE=" + QByteArray::number(c.figure) + "\r\nREAR=" + c.rear + "\r\n");
    }
    QProcessEnvironment env = x11;
    env.insert(QStringLiteral("LANG"), QStringLiteral("C.UTF-8"));
    QProcess program;
    program.setProcessEnvironment(env);
    program.setProcessChannelMode(QProcess::ForwardedChannels);
    if (g_cpu >= 0)
        program.setChildProcessModifier([] {
            const cpu_set_t one = onlyCpu(g_cpu);
            ::sched_setaffinity(0, sizeof one, &one);
        });
    program.start(appFolder + QStringLiteral("morvent"), {});
    auto stop = [&program] {
        program.terminate();
        if (!program.waitForFinished(5000))
            program.kill();
        program.waitForFinished(2000);
    };
    const QByteArray window = xdotool(
        env, {QStringLiteral("search"), QStringLiteral("--sync"), QStringLiteral("--onlyvisible"),
              QStringLiteral("--name"), QStringLiteral("^") + core::appTitle()});
    bench::CursorWatch cursor(display.toLocal8Bit().constData());
    if (window.isEmpty() || !cursor.ok()) {
        std::printf("%-44s the window did not appear\n", c.label);
        stop();
        return false;
    }
    const QString id = QString::fromLatin1(window.split('\n').first());
    // The pointer over the window; the focus from 参照 back round to 実行.
    xdotool(env, {QStringLiteral("mousemove"), QStringLiteral("--window"), id,
                  QStringLiteral("200"), QStringLiteral("150")});
    xdotool(env, {QStringLiteral("key"), QStringLiteral("--delay"), QStringLiteral("100"),
                  QStringLiteral("shift+Tab"), QStringLiteral("shift+Tab"),
                  QStringLiteral("shift+Tab")});
    QThread::msleep(500);
    const std::uint64_t idle = cursor.signature();
    // 実行 pressed; the end when the wait cursor goes again. Seconds, or a negative number when
    // the scan was never seen to start.
    auto press = [&]() -> double {
        const double start = bench::now();
        xdotool(env, {QStringLiteral("key"), QStringLiteral("space")});
        while (cursor.signature() == idle) {
            if (bench::now() - start > 10 || bench::g_stop)
                return -1;
            QThread::usleep(200);
        }
        while (cursor.signature() != idle) {
            if (bench::g_stop)
                return -1;
            QThread::usleep(200);
        }
        return bench::now() - start;
    };
    {
        const OnTheCpu pinned;
        fstatatLoop(folder, c.front, 0, c.end, c.figure, c.rear);
    }
    bool ok = press() > 0;
    std::vector<double> bare, old, scan;
    long missing = 0, oldMissing = 0;
    for (int r = 0; r < g_windowRuns && ok && !bench::g_stop; ++r) {
        {
            const OnTheCpu pinned;
            bare.push_back(fstatatLoop(folder, c.front, 0, c.end, c.figure, c.rear, &missing));
        }
        const double s = press();
        ok = s > 0;
        scan.push_back(s);
        const OnTheCpu pinned;
        old.push_back(bench::bareLoop(folder, c.front, 0, c.end, c.figure, c.rear, &oldMissing));
    }
    stop();
    if (!ok || missing != oldMissing) {
        std::printf("%-44s %s\n", c.label,
                    ok ? "the two loops disagree" : "the scan was not seen to start and end");
        return false;
    }
    const double b = bench::median(bare), m = bench::median(scan), o = bench::median(old);
    const double numbers = c.end + 1;
    std::printf("%-44s %12.0f %14.0f %8.2f  target %.2f %s  (%ld missing; snprintf + stat(2) "
                "%.0f ns/name, ratio %.2f; reference runs",
                c.label, b * 1e9 / numbers, m * 1e9 / numbers, b / m, c.target,
                b / m >= c.target ? "ok" : "BELOW TARGET", missing, o * 1e9 / numbers, o / m);
    for (double v : bare)
        std::printf(" %.3f", v);
    std::printf(" s, window runs");
    for (double v : scan)
        std::printf(" %.3f", v);
    std::printf(" s)\n");
    std::fflush(stdout);
    return b / m >= c.target;
}

} // namespace

int main(int argc, char **argv)
{
    if (argc > 1 && qstrcmp(argv[1], "--inner") == 0) {
        mdlMorvent::Application::choosePlatform();
        mdlMorvent::Application app(argc, argv);
        QStringList args;
        for (int i = 2; i < argc; ++i)
            args << QString::fromLocal8Bit(argv[i]);
        return args == QStringList{QStringLiteral("pump")} ? runPump() : runInner(args);
    }
    if (argc > 1 && (qstrcmp(argv[1], "full") == 0 || qstrcmp(argv[1], "copy") == 0)) {
        qputenv("QT_QPA_PLATFORM", "offscreen");
        mdlMorvent::Application::choosePlatform();
        mdlMorvent::Application app(argc, argv);
        QStringList which;
        for (int i = 1; i < argc; ++i)
            which << QString::fromLocal8Bit(argv[i]);
        return runList(which);
    }

    QCoreApplication app(argc, argv);
    QStringList which;
    for (int i = 1; i < argc; ++i) {
        const QString arg = QString::fromLocal8Bit(argv[i]);
        if (arg.startsWith(u"runs="))
            g_windowRuns = qMax(1, arg.mid(5).toInt());
        else if (arg.startsWith(u"cpu="))
            g_cpu = arg.mid(4).toInt();
        else
            which << arg;
    }
    if (which.isEmpty())
        which = {QStringLiteral("a"),     QStringLiteral("b"),    QStringLiteral("c"),
                 QStringLiteral("scale"), QStringLiteral("pump"), QStringLiteral("window")};
    if (g_cpu >= 0 && !keepOffTheCpu(g_cpu)) {
        std::printf("cpu=%d: not one of this process's CPUs, or its only one\n", g_cpu);
        return 2;
    }
    std::signal(SIGINT, onStop);
    std::signal(SIGTERM, onStop);
    std::signal(SIGHUP, onStop);
    (void)onSignal;
    const QString self = QCoreApplication::applicationFilePath();

    // The display users have: Xvfb, openbox, a session bus with the accessibility bus.
    QTemporaryDir runtime;
    QProcessEnvironment x11 = QProcessEnvironment::systemEnvironment();
    x11.remove(QStringLiteral("QT_QPA_PLATFORM"));
    x11.insert(QStringLiteral("XDG_RUNTIME_DIR"), runtime.path());
    QProcess xvfb, wm, bus;
    QString display;
    {
        int fds[2];
        if (::pipe(fds) == 0) {
            xvfb.setProgram(QStringLiteral("Xvfb"));
            xvfb.setArguments({QStringLiteral("-displayfd"), QString::number(fds[1]),
                               QStringLiteral("-screen"), QStringLiteral("0"),
                               QStringLiteral("1280x1024x24"), QStringLiteral("-nolisten"),
                               QStringLiteral("tcp")});
            xvfb.setChildProcessModifier([fds] { ::close(fds[0]); });
            xvfb.start();
            ::close(fds[1]);
            // Xvfb writes the number and the line's end in two writes, and ends when the
            // second finds the pipe closed: read up to the line's end.
            char buf[32] = {};
            size_t got = 0;
            while (got < sizeof buf - 1 && (got == 0 || buf[got - 1] != '\n')) {
                const ssize_t n = ::read(fds[0], buf + got, sizeof buf - 1 - got);
                if (n <= 0)
                    break;
                got += size_t(n);
            }
            ::close(fds[0]);
            if (got > 0)
                display = QStringLiteral(":") + QString::fromLatin1(buf).trimmed();
        }
    }
    if (!display.isEmpty()) {
        x11.insert(QStringLiteral("DISPLAY"), display);
        bus.setProcessEnvironment(x11);
        bus.start(QStringLiteral("dbus-daemon"),
                  {QStringLiteral("--session"), QStringLiteral("--print-address"),
                   QStringLiteral("--nofork")});
        if (bus.waitForReadyRead(5000)) {
            x11.insert(QStringLiteral("DBUS_SESSION_BUS_ADDRESS"),
                       QString::fromUtf8(bus.readLine()).trimmed());
            x11.insert(QStringLiteral("QT_LINUX_ACCESSIBILITY_ALWAYS_ON"), QStringLiteral("1"));
        }
        wm.setProcessEnvironment(x11);
        wm.start(QStringLiteral("openbox"), {});
        wm.waitForStarted();
        QThread::msleep(500);
    }
    QProcessEnvironment offscreen = QProcessEnvironment::systemEnvironment();
    offscreen.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("offscreen"));

    std::printf("Morvent %s, Qt %s; floor: snprintf + stat(2) (c: readdir + matching) in the "
                "same process\n",
                qPrintable(core::versionText()), qVersion());
    std::printf("%-44s %12s %14s %8s %14s %8s\n", "case", "floor ns/name", "xcb ns/name", "ratio",
                "offscreen", "ratio");

    struct Row
    {
        QString key;
        const char *label;
        QString folder;
        const char *front;
        int start, end, figure;
        const char *rear;
        int runs;
        double target;
    };
    QList<Row> rows;
    QString empty;
    if (which.contains(u"a") || which.contains(u"scale"))
        empty = makeFolder("empty");
    if (which.contains(u"a"))
        rows.append({QStringLiteral("a"), "(a) empty folder, 1,000,000 numbers", empty, "Test_", 0,
                     999999, 7, ".txt", 3, 0.55});
    if (which.contains(u"b")) {
        const QString full = makeFolder("full");
        makeFiles(full, "Test_", 0, 299999, 6, ".txt");
        rows.append({QStringLiteral("b"), "(b) full folder, 300,000 numbers", full, "Test_", 0,
                     299999, 6, ".txt", 3, 0.7});
    }
    if (which.contains(u"c")) {
        const QString many = makeFolder("wildcard");
        makeFiles(many, "Img_", 0, 9999, 5, ".png");
        rows.append({QStringLiteral("c"), "(c) \"*\" in FRONT, 2,000 numbers, 10,000 files", many,
                     "I*_", 0, 1999, 5, ".png", 2, 0.9});
    }
    QList<std::pair<Row, Figures>> scale;
    if (which.contains(u"scale")) {
        rows.append({QStringLiteral("s1"), "(scale) 100,000 numbers", empty, "Scale_", 0, 99999, 8,
                     ".txt", 3, 0});
        rows.append({QStringLiteral("s2"), "(scale) 10,000,000 numbers", empty, "Scale_", 0,
                     9999999, 8, ".txt", 1, 0});
    }

    for (const Row &row : std::as_const(rows)) {
        const QStringList args{QFile::decodeName(QFile::encodeName(row.folder)),
                               QString::fromUtf8(row.front),
                               QString::number(row.start),
                               QString::number(row.end),
                               QString::number(row.figure),
                               QString::fromUtf8(row.rear),
                               QString::number(row.runs)};
        const qint64 numbers = qint64(row.end) - row.start + 1;
        const Figures onX = display.isEmpty() ? Figures{} : runCase(self, x11, args);
        if (g_stop)
            break;
        const Figures off = row.key.startsWith(u's') ? Figures{} : runCase(self, offscreen, args);
        if (g_stop)
            break;
        const Figures &f = onX.ok ? onX : off;
        const double floorNs = f.bare * 1e9 / double(numbers);
        auto cell = [&](const Figures &g, char *out, size_t size) {
            if (!g.ok)
                std::snprintf(out, size, "%14s %8s", "-", "-");
            else
                std::snprintf(out, size, "%14.0f %8.2f", g.scan * 1e9 / double(numbers),
                              g.bare / g.scan);
        };
        char xcbCell[64], offCell[64];
        cell(onX, xcbCell, sizeof xcbCell);
        cell(off, offCell, sizeof offCell);
        std::printf("%-44s %12.0f %s %s", row.label, floorNs, xcbCell, offCell);
        if (row.target > 0 && f.ok) {
            std::printf("  target %.2f %s", row.target,
                        f.bare / f.scan >= row.target ? "ok" : "BELOW TARGET");
            g_belowTarget |= f.bare / f.scan < row.target;
        }
        std::printf("\n");
        std::fflush(stdout);
        if (row.key.startsWith(u's'))
            scale.append({row, f});
    }
    if (scale.size() == 2 && scale[0].second.ok && scale[1].second.ok) {
        const double small = scale[0].second.scan / 1e5;
        const double large = scale[1].second.scan / 1e7;
        const double perName = double(scale[1].second.hwm - scale[1].second.rssBefore) * 1024.0 /
                               double(scale[1].second.listed);
        const double floorGrowth = (scale[1].second.bare / 1e7) / (scale[0].second.bare / 1e5);
        std::printf("(scale) cost per name at 10,000,000 / at 100,000 = %.2f (target at most "
                    "1.3) %s; the floor's own grew %.2f\n",
                    large / small, large / small <= 1.3 ? "ok" : "ABOVE TARGET", floorGrowth);
        g_belowTarget |= large / small > 1.3 || perName > 40;
        std::printf("(scale) peak memory at 10,000,000 listed names: %ld kB, %.1f bytes a "
                    "listed name above the start (target at most 40) %s\n",
                    scale[1].second.hwm, perName, perName <= 40 ? "ok" : "ABOVE TARGET");
    }
    if (which.contains(u"pump") && !g_stop) {
        const QByteArray onX =
            display.isEmpty() ? QByteArray("xcb -") : pumpFigures(self, x11, "xcb");
        const QByteArray off = pumpFigures(self, offscreen, "offscreen");
        std::printf("(pump) one pump, nothing waiting: %s; %s\n", onX.constData(), off.constData());
    }
    if ((which.contains(u"window") || which.contains(u"window-local") ||
         which.contains(u"window-share")) &&
        !g_stop) {
        std::printf("\nThe real program from outside: build/morvent on %s with openbox, 実行 "
                    "pressed through xdotool, the end when its wait cursor goes\n",
                    display.isEmpty() ? "no display" : qPrintable(display));
        if (g_cpu >= 0)
            std::printf("The program and the reference loops on CPU %d alone; the display, the "
                        "window manager and this driver off it\n",
                        g_cpu);
        std::printf("%-44s %12s %14s %8s\n", "case", "floor ns/name", "window ns/name", "ratio");
        const OutsideCase cases[] = {
            {"(window a) empty folder, 1,000,000 numbers", 0, "Test_", 999999, 7, ".txt", 0.85},
            {"(window b) full folder, 300,000 numbers", 0, "Test_", 299999, 6, ".txt", 0.95},
            {"(window share) +1 ms a query, 10,000 numbers", 1000, "Frame_", 9999, 5, ".exr", 10},
            {"(window share) +0.2 ms a query, 10,000", 200, "Frame_", 9999, 5, ".exr", 5},
        };
        const bool all = which.contains(u"window");
        for (const OutsideCase &c : cases) {
            const bool wanted = all || (c.delayMicros > 0 ? which.contains(u"window-share")
                                                          : which.contains(u"window-local"));
            if (!wanted)
                continue;
            if (g_stop || display.isEmpty()) {
                g_belowTarget = true;
                break;
            }
            g_belowTarget |= !runOutside(c, x11, display);
        }
    }
    removeEverything();
    for (QProcess *p : {&wm, &bus, &xvfb}) {
        if (p->state() != QProcess::NotRunning) {
            p->terminate();
            p->waitForFinished(3000);
        }
    }
    return g_stop || g_belowTarget ? 1 : 0;
}
