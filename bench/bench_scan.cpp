// Measures the scan of the real main window against a bare loop that asks the same presence
// queries without any window, in the same run, on the offscreen platform.
//
//   bench_scan [a|b|c|scale]...   (all of them when none is named)
//
// a      1,000,000 numbers in an empty folder
// b      100,000 numbers in a folder that holds 99% of them
// c      FRONT with "*" over 2,000 numbers in a folder of 10,000 files
// scale  cost per name at 100,000 and at 1,000,000 numbers
// full   the result list alone holding a full range, 100,000,000 names (not run by default)
// copy   copying and saving a full range of 100,000,000 listed names (not run by default)
#include "core/conversions.h"
#include "core/file_presence.h"
#include "core/name_rule.h"
#include "lifecycle/application.h"
#include "main_window/frm_main.h"
#include "main_window/result_export.h"
#include "main_window/result_list.h"
#include "main_window/result_model.h"

#include <QClipboard>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QGuiApplication>
#include <QLabel>
#include <QLineEdit>
#include <QMimeData>
#include <QTemporaryDir>
#include <cstdio>
#include <fcntl.h>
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
    QString folder;
    QString front;
    std::int32_t start;
    std::int32_t end;
    std::int16_t figure;
    QString rear;
};

struct Figures
{
    double seconds;
    qint64 listed;
};

Figures bareLoop(const Case &c)
{
    QElapsedTimer t;
    t.start();
    const QString pattern = zeroPattern(c.figure);
    qint64 missing = 0;
    for (std::int32_t n = c.start; n <= c.end; ++n) {
        const QString name = buildName(c.front, n, pattern, c.rear);
        if (!core::presenceTest(QString(c.folder + name)))
            ++missing;
    }
    return {t.nsecsElapsed() / 1e9, missing};
}

Figures windowScan(frmMain &window, const Case &c)
{
    window.lblFolder()->setText(c.folder);
    window.txtText(0)->setText(c.front);
    window.txtText(1)->setText(QString::number(c.start));
    window.txtText(2)->setText(QString::number(c.end));
    window.txtText(3)->setText(QString::number(c.figure));
    window.txtText(4)->setText(c.rear);
    window.lstResult()->clear();
    QElapsedTimer t;
    t.start();
    window.cmdBtn_Click(0);
    return {t.nsecsElapsed() / 1e9, window.lstResult()->count()};
}

void makeFiles(const QString &folder, const QString &front, int from, int to, int figure,
               const QString &rear, int skipEvery)
{
    for (int n = from; n <= to; ++n) {
        if (skipEvery > 0 && n % skipEvery == 0)
            continue;
        const QByteArray path =
            QFile::encodeName(folder + front + core::formatNumber(n, figure) + rear);
        const int fd = ::open(path.constData(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
        if (fd >= 0)
            ::close(fd);
    }
}

Figures run(frmMain &window, const char *label, const Case &c, double target)
{
    const qint64 numbers = qint64(c.end) - c.start + 1;
    bareLoop(c); // warm the caches for both
    const Figures bare = bareLoop(c);
    const long rssBefore = statusKb("VmRSS:");
    const Figures scan = windowScan(window, c);
    const long rssAfter = statusKb("VmRSS:");
    const ResultModel *model = window.lstResult()->model();
    const double bareRate = numbers / bare.seconds;
    const double scanRate = numbers / scan.seconds;
    std::printf("%s: %lld numbers, %lld listed (bare loop found %lld)\n", label,
                static_cast<long long>(numbers), static_cast<long long>(scan.listed),
                static_cast<long long>(bare.listed));
    std::printf("  bare loop   %10.0f names/s  (%.3f s)\n", bareRate, bare.seconds);
    std::printf("  window scan %10.0f names/s  (%.3f s)\n", scanRate, scan.seconds);
    std::printf("  ratio %.3f (target at least %.2f) %s\n", scanRate / bareRate, target,
                scanRate / bareRate >= target ? "ok" : "BELOW TARGET");
    if (scan.listed > 0)
        std::printf("  list storage %.1f bytes a name\n", double(model->bytesUsed()) / scan.listed);
    if (scan.listed >= 100000)
        std::printf("  resident growth %.1f bytes a name\n",
                    (rssAfter - rssBefore) * 1024.0 / scan.listed);
    std::printf("  peak memory %ld kB\n", statusKb("VmHWM:"));
    std::fflush(stdout);
    return scan;
}

} // namespace

int main(int argc, char **argv)
{
    qputenv("QT_QPA_PLATFORM", "offscreen");
    mdlMorvent::Application app(argc, argv);
    QStringList which;
    for (int i = 1; i < argc; ++i)
        which << QString::fromLocal8Bit(argv[i]);
    if (which.isEmpty())
        which = {"a", "b", "c", "scale"};

    frmMain window;
    window.showModeless();
    QCoreApplication::processEvents();

    {
        QElapsedTimer t;
        t.start();
        for (int i = 0; i < 1000000; ++i)
            QCoreApplication::processEvents(QEventLoop::AllEvents);
        std::printf("one event pump with nothing waiting: %.3f us\n", t.nsecsElapsed() / 1e9);
    }

    QTemporaryDir empty;
    const QString emptyFolder = empty.path() + u'/';

    if (which.contains(u"a"))
        run(window, "(a) empty folder", {emptyFolder, "Test_", 0, 999999, 6, ".txt"}, 0.35);

    if (which.contains(u"b")) {
        QTemporaryDir full;
        const QString folder = full.path() + u'/';
        makeFiles(folder, QStringLiteral("Test_"), 0, 99999, 5, QStringLiteral(".txt"), 100);
        run(window, "(b) folder with 99%", {folder, "Test_", 0, 99999, 5, ".txt"}, 0.35);
    }

    if (which.contains(u"c")) {
        QTemporaryDir many;
        const QString folder = many.path() + u'/';
        makeFiles(folder, QStringLiteral("Img_"), 0, 9999, 5, QStringLiteral(".png"), 0);
        run(window, "(c) wildcard over 10,000 files", {folder, "I*_", 0, 1999, 5, ".png"}, 0.8);
    }

    if (which.contains(u"scale")) {
        const Figures small = run(window, "(scale) 100,000 numbers",
                                  {emptyFolder, "Test_", 0, 99999, 7, ".txt"}, 0.35);
        const Figures large = run(window, "(scale) 1,000,000 numbers",
                                  {emptyFolder, "Test_", 0, 999999, 7, ".txt"}, 0.35);
        const double perSmall = small.seconds / 100000;
        const double perLarge = large.seconds / 1000000;
        std::printf(
            "(scale) cost per name at 1,000,000 / at 100,000 = %.3f (target at most 1.5) %s\n",
            perLarge / perSmall, perLarge / perSmall <= 1.5 ? "ok" : "ABOVE TARGET");
    }
    if (which.contains(u"full")) {
        ResultModel model;
        const long before = statusKb("VmRSS:");
        const QString pattern = zeroPattern(8);
        const QString front = QStringLiteral("Test_"), rear = QStringLiteral(".txt");
        QElapsedTimer t;
        t.start();
        for (std::int32_t n = 0; n <= 99999999; ++n)
            model.append(buildName(front, n, pattern, rear));
        model.publish();
        const long after = statusKb("VmRSS:");
        std::printf("(full) 100,000,000 names in %.1f s: list storage %.1f bytes a name, "
                    "resident growth %.1f bytes a name (target at most 40), peak memory %ld kB\n",
                    t.nsecsElapsed() / 1e9, double(model.bytesUsed()) / 1e8,
                    (after - before) * 1024.0 / 1e8, statusKb("VmHWM:"));
    }
    if (which.contains(u"copy")) {
        ResultList *list = window.lstResult();
        list->clear();
        ResultModel *model = list->model();
        const QString pattern = zeroPattern(8);
        const QString front = QStringLiteral("Test_"), rear = QStringLiteral(".txt");
        const long before = statusKb("VmRSS:");
        for (std::int32_t n = 0; n <= 99999999; ++n)
            model->append(buildName(front, n, pattern, rear), n);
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
    _exit(0);
}
