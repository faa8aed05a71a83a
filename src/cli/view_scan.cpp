// SPDX-License-Identifier: MIT
#include "cli/view_scan.h"

#include "cli/arguments.h"
#include "cli/json.h"
#include "cli/output.h"
#include "cli/scan_command.h"
#include "cli/scan_request.h"
#include "core/failure.h"
#include "core/paths.h"
#include "core/series_scan.h"
#include "engine/folder.h"

#include <QRegularExpression>
#include <QTemporaryFile>
#include <cerrno>
#include <cstring>
#include <dirent.h>
#include <fcntl.h>
#include <set>
#include <sys/stat.h>
#include <unistd.h>

namespace cli {
namespace {

QString patternOf(const ScanRequest &r)
{
    return core::patternText(r.front(), r.series.figure, r.rear());
}

// What a scan wrote, read back from its file.
QByteArray written(QTemporaryFile &file)
{
    file.seek(0);
    QByteArray bytes = file.readAll();
    file.resize(0);
    file.seek(0);
    return bytes;
}

} // namespace

QString textForView(QString text, const QString &view)
{
    text.replace(QStringLiteral("%V"), view);
    text.replace(QStringLiteral("%v"), view.left(1));
    return text;
}

ScanRequest requestForView(const ScanRequest &request, const QString &view)
{
    ScanRequest one = request;
    one.viewToken = false;
    one.series.prefix = argumentBytes(textForView(request.front(), view));
    one.series.suffix = argumentBytes(textForView(request.rear(), view));
    return one;
}

QStringList viewsFound(const ScanRequest &request)
{
    // Of the names that lead into a folder, the folder before the first token.
    const QString pattern = request.front();
    const qsizetype firstToken =
        qMin(pattern.indexOf(QStringLiteral("%V")) < 0 ? pattern.size()
                                                       : pattern.indexOf(QStringLiteral("%V")),
             pattern.indexOf(QStringLiteral("%v")) < 0 ? pattern.size()
                                                       : pattern.indexOf(QStringLiteral("%v")));
    const QString inner = pattern.left(pattern.lastIndexOf(u'/', firstToken) + 1);
    QString expression;
    bool seenV = false, seenv = false;
    const auto add = [&](const QString &text) {
        for (qsizetype i = 0; i < text.size();) {
            if (text.mid(i, 2) == u"%V") {
                // A name holds each token more than once only as the same view.
                expression +=
                    seenV ? QStringLiteral("\\k<V>") : QStringLiteral("(?<V>[A-Za-z][A-Za-z0-9]*)");
                seenV = true;
                i += 2;
            } else if (text.mid(i, 2) == u"%v") {
                expression += seenv ? QStringLiteral("\\k<v>") : QStringLiteral("(?<v>[A-Za-z])");
                seenv = true;
                i += 2;
            } else {
                expression += QRegularExpression::escape(text.mid(i, 1));
                ++i;
            }
        }
    };
    add(request.front().mid(inner.size()));
    expression += QStringLiteral("-?[0-9]{%1,}").arg(request.series.figure);
    add(request.rear());
    const QRegularExpression named(QStringLiteral("^") + expression + QStringLiteral("$"));
    const QByteArray folder = request.series.folder + argumentBytes(inner);
    const int fd =
        ::open(folder.isEmpty() ? "." : folder.constData(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fd < 0)
        throw QueryError{messageOf(QStringLiteral("%1: %2").arg(
            request.folder, QString::fromLocal8Bit(std::strerror(errno))))};
    DIR *dir = ::fdopendir(fd);
    if (!dir) {
        ::close(fd);
        throw QueryError{messageOf(QStringLiteral("%1: %2").arg(
            request.folder, QString::fromLocal8Bit(std::strerror(errno))))};
    }
    // The names of the folder, and where the pattern leads into a sub-folder (a view's), the
    // names of each sub-folder.
    const bool deeper =
        request.front().mid(inner.size()).contains(u'/') || request.rear().contains(u'/');
    std::vector<QByteArray> paths;
    while (const dirent *e = ::readdir(dir)) {
        if (!engine::isHiddenName(e->d_name))
            paths.emplace_back(e->d_name);
    }
    ::closedir(dir);
    if (deeper) {
        const size_t top = paths.size();
        for (size_t i = 0; i < top; ++i) {
            const QByteArray subPath = core::joinPath(folder, paths[i]);
            DIR *sub = ::opendir(subPath.constData());
            if (!sub)
                continue;
            while (const dirent *e = ::readdir(sub)) {
                if (!engine::isHiddenName(e->d_name))
                    paths.push_back(core::joinPath(paths[i], e->d_name));
            }
            ::closedir(sub);
        }
    }
    std::set<QString> views;
    for (const QByteArray &path : paths) {
        const QRegularExpressionMatch m = named.match(argumentText(path));
        if (!m.hasMatch())
            continue;
        QString view = m.captured(QStringLiteral("V"));
        if (view.isEmpty())
            view = m.captured(QStringLiteral("v"));
        // %v beside %V is the first letter of that view.
        const QString letter = m.captured(QStringLiteral("v"));
        if (!letter.isEmpty() && letter != view.left(1))
            continue;
        struct stat st;
        const QByteArray full = core::joinPath(folder, path);
        if (::stat(full.constData(), &st) == 0 && S_ISREG(st.st_mode))
            views.insert(view);
    }
    return QStringList(views.begin(), views.end());
}

int runViewScan(const ScanRequest &request, const Console &console,
                const std::function<int(const ScanRequest &, const Console &)> &scanOne)
{
    QStringList views = request.views;
    if (views.isEmpty())
        views = viewsFound(request);
    if (views.isEmpty())
        throw QueryError{messageOf(
            MorventScan::tr("%1: no file of %2 is there in any view: give the "
                            "views with --views")
                .arg(request.folder,
                     core::patternText(request.front(), request.series.figure, request.rear())))};
    std::vector<ScanRequest> each;
    for (const QString &view : views)
        each.push_back(requestForView(request, view));
    // No range given: the frames of every view, so that a frame one view lacks is missing
    // there.
    if (request.rangeFromFiles) {
        std::optional<std::pair<std::int32_t, std::int32_t>> span;
        for (const ScanRequest &one : each) {
            std::optional<std::pair<std::int32_t, std::int32_t>> s;
            try {
                s = core::presentSpan(one.series);
            } catch (const core::Failure &f) {
                throw QueryError{messageOf(QStringLiteral("%1: %2").arg(
                    request.folder, f.systemError() != 0
                                        ? QString::fromLocal8Bit(std::strerror(f.systemError()))
                                        : f.description()))};
            }
            if (s && !span)
                span = s;
            else if (s)
                span = std::pair{qMin(span->first, s->first), qMax(span->second, s->second)};
        }
        if (!span)
            throw QueryError{
                messageOf(MorventScan::tr("%1: no file of %2 is there: give the frames to "
                                          "test with --start or --end, or --frames")
                              .arg(request.folder, patternOf(request)))};
        const std::int32_t first = request.startGiven ? request.start : span->first;
        const std::int32_t last = request.endGiven ? request.end : span->second;
        if (first > last)
            throw QueryError{
                messageOf(MorventScan::tr("%1: the files of %2 are numbered %3 to %4: none is "
                                          "left to test from START %5 to END %6")
                              .arg(request.folder, patternOf(request))
                              .arg(span->first)
                              .arg(span->second)
                              .arg(first)
                              .arg(last))};
        for (ScanRequest &one : each) {
            one.rangeFromFiles = false;
            one.series.frames = core::FrameSet::range(first, last);
        }
    }
    QTemporaryFile file;
    if (!file.open())
        throw OutputError{errno};
    Console to = console;
    to.out = file.handle();
    Output out(console.out);
    int status = NothingMissing;
    qint64 count = 0;
    for (size_t i = 0; i < each.size(); ++i) {
        const int one = scanOne(each[i], to);
        if (one > SomethingMissing)
            return one;
        status = qMax(status, one);
        QByteArray answer = written(file);
        switch (request.format) {
        case Format::Count:
            count += answer.trimmed().toLongLong();
            break;
        case Format::Frames:
            out.write(QByteArray(argumentBytes(patternOf(each[i])) + '\t' + answer).toStdString());
            break;
        case Format::Json:
            if (answer.endsWith("}\n")) {
                answer.chop(2);
                answer += ",\"view\":" +
                          QByteArray::fromStdString(jsonString(views[qsizetype(i)].toStdString())) +
                          "}\n";
            }
            out.write(answer.toStdString());
            break;
        default:
            out.write(answer.toStdString());
            break;
        }
    }
    if (request.format == Format::Count)
        out.write(std::to_string(count) + '\n');
    out.flush();
    return status;
}

} // namespace cli
