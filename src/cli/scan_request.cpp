// SPDX-License-Identifier: MIT
#include "cli/scan_request.h"

#include "cli/arguments.h"
#include "cli/help_text.h"
#include "cli/watch.h"

#include "core/code_page.h"
#include "core/conversions.h"
#include "core/failure.h"
#include "core/paths.h"
#include "core/settings_file.h"

#include <QCommandLineParser>
#include <QDir>
#include <QFileInfo>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <limits>
#include <sys/stat.h>
#include <unistd.h>

namespace cli {
namespace {

constexpr std::int32_t kNumberLow = std::numeric_limits<std::int32_t>::min();
constexpr std::int32_t kNumberHigh = std::numeric_limits<std::int32_t>::max();
constexpr int kFigureHigh = 10; // the widest 32-bit number

std::int32_t number(const QString &text, const QString &what, std::int32_t low, std::int32_t high)
{
    std::int64_t value = 0;
    try {
        value = core::toInt32(text);
    } catch (const core::Failure &f) {
        if (f.number() != core::Overflow)
            throw UsageError{MorventScan::tr("%1: \"%2\" is not a whole number").arg(what, text)};
        // Beyond 32 bits: out of range either way.
        value = text.trimmed().startsWith(u'-') ? std::int64_t(low) - 1 : std::int64_t(high) + 1;
    }
    if (value < low || value > high)
        throw UsageError{MorventScan::tr("%1 must be from %2 to %3, not %4")
                             .arg(what)
                             .arg(low)
                             .arg(high)
                             .arg(text.trimmed())};
    return std::int32_t(value);
}

// The padding tokens of a pattern, as compositing tools write them: "####" and "@@@@" (one a
// digit), "%04d" and "%d", "$F4" and "$F". The last token stands for the digits.
struct Token
{
    qsizetype begin = -1;
    qsizetype end = -1;
    int figure = 0;
    char kind = 0;
};

std::vector<Token> tokensOf(const QString &pattern)
{
    std::vector<Token> tokens;
    for (qsizetype i = 0; i < pattern.size();) {
        const QChar c = pattern[i];
        if (c == u'#' || c == u'@') {
            qsizetype j = i;
            while (j < pattern.size() && pattern[j] == c)
                ++j;
            tokens.push_back(Token{i, j, int(j - i), char(c.unicode())});
            i = j;
            continue;
        }
        if (c == u'%') {
            qsizetype j = i + 1;
            const bool zero = j < pattern.size() && pattern[j] == u'0';
            if (zero)
                ++j;
            qsizetype digits = j;
            while (digits < pattern.size() && pattern[digits].isDigit() &&
                   pattern[digits].unicode() < 0x80)
                ++digits;
            if (digits < pattern.size() && pattern[digits] == u'd' && (zero == (digits > j))) {
                const int width = digits > j ? pattern.mid(j, digits - j).toInt() : 1;
                tokens.push_back(Token{i, digits + 1, width, '%'});
                i = digits + 1;
                continue;
            }
        }
        if (c == u'$' && i + 1 < pattern.size() && pattern[i + 1] == u'F') {
            qsizetype j = i + 2;
            while (j < pattern.size() && pattern[j] >= u'0' && pattern[j] <= u'9')
                ++j;
            const int width = j > i + 2 ? pattern.mid(i + 2, j - i - 2).toInt() : 1;
            tokens.push_back(Token{i, j, width, '$'});
            i = j;
            continue;
        }
        ++i;
    }
    return tokens;
}

void takePattern(const QString &pattern, ScanRequest &o)
{
    const std::vector<Token> tokens = tokensOf(pattern);
    if (tokens.empty())
        throw UsageError{MorventScan::tr("--pattern: \"%1\" has no padding token for the digits "
                                         "(####, @@@@, %04d, %d, $F4 or $F)")
                             .arg(pattern)};
    for (const Token &t : tokens) {
        if (t.kind != tokens.back().kind)
            throw UsageError{
                MorventScan::tr("--pattern: \"%1\" mixes two kinds of padding token").arg(pattern)};
    }
    const Token &t = tokens.back();
    if (t.figure < 1 || t.figure > kFigureHigh)
        throw UsageError{MorventScan::tr("--pattern must pad to from 1 to %1 digits, not %2")
                             .arg(kFigureHigh)
                             .arg(t.figure)};
    o.front = pattern.left(t.begin);
    o.figure = t.figure;
    o.rear = pattern.mid(t.end);
}

QByteArray encoded(const QString &text, const char *what)
{
    try {
        return argumentBytes(text);
    } catch (const core::Failure &) {
        throw UsageError{MorventScan::tr("%1: the system's character set cannot hold \"%2\"")
                             .arg(QLatin1String(what), text)};
    }
}

// The bytes the file system is asked with.
void fillSeries(ScanRequest &o)
{
    o.series.folder = encoded(core::withTrailingSeparator(o.folder), "FOLDER");
    o.series.prefix = encoded(o.front, "--front");
    o.series.suffix = encoded(o.rear, "--rear");
    o.series.figure = o.figure;
    o.series.frames = o.frames;
}

} // namespace

ScanRequest parseArguments(QCommandLineParser &parser, const QStringList &arguments)
{
    parser.setApplicationDescription(MorventScan::tr(
        "Lists the missing files of a numbered series in a folder: for every number from "
        "START to END the name FRONT + the number with FIGURE digits + REAR is asked for. "
        "Exit status: 0 nothing missing, 1 something missing, 2 usage error, 3 the folder "
        "could not be queried, 4 the answer could not be written."));
    const QCommandLineOption help = parser.addHelpOption();
    const QCommandLineOption version = parser.addVersionOption();
    const QCommandLineOption front(QStringLiteral("front"),
                                   MorventScan::tr("Text before the number."),
                                   MorventScan::tr("TEXT"));
    const QCommandLineOption start(QStringLiteral("start"),
                                   MorventScan::tr("First number (any 32-bit number)."),
                                   QStringLiteral("N"));
    const QCommandLineOption end(QStringLiteral("end"),
                                 MorventScan::tr("Last number (any 32-bit number)."),
                                 QStringLiteral("N"));
    const QCommandLineOption figure(
        QStringLiteral("figure"),
        MorventScan::tr("Digits of the number, with leading zeros (1 to 10)."),
        QStringLiteral("N"));
    const QCommandLineOption rear(QStringLiteral("rear"), MorventScan::tr("Text after the number."),
                                  MorventScan::tr("TEXT"));
    const QCommandLineOption pattern(
        QStringLiteral("pattern"),
        MorventScan::tr(
            "FRONT, FIGURE and REAR in one, with a padding token for the digits: "
            "scan_####.jpg, scan_@@@@.jpg, scan_%04d.jpg, scan_$F4.jpg (scan_%d.jpg, scan_$F.jpg: "
            "no padding)."),
        MorventScan::tr("TEXT"));
    const QCommandLineOption frames(
        QStringLiteral("frames"),
        MorventScan::tr("The frames to test instead of START to END, as render managers write "
                        "them: 1-100x2, 1,5,10-20, -10--1, 100-1."),
        QStringLiteral("LIST"));
    const QCommandLineOption settings(
        QStringLiteral("settings"),
        MorventScan::tr(
            "Take every value not given here from the INPUT section of this settings file "
            "(Morvent.ini)."),
        MorventScan::tr("FILE"));
    const QCommandLineOption format(
        QStringLiteral("format"),
        MorventScan::tr(
            "names (one missing name a line), ranges (one run of missing numbers a line), "
            "frames (5,100-104,777), json or count; without a pattern, table (the default), "
            "json, frames, names or count."),
        MorventScan::tr("FORMAT"), QStringLiteral("names"));
    const QCommandLineOption nul(
        QStringList{QStringLiteral("0"), QStringLiteral("null")},
        MorventScan::tr("End names with NUL instead of a line end, for xargs -0."));
    const QCommandLineOption minSize(QStringLiteral("min-size"),
                                     MorventScan::tr("A file smaller than this counts as missing."),
                                     MorventScan::tr("BYTES"), QStringLiteral("0"));
    const QCommandLineOption strategy(
        QStringLiteral("strategy"),
        MorventScan::tr("stat (one query a name), snapshot (read the folder once) or auto."),
        MorventScan::tr("HOW"), QStringLiteral("auto"));
    const QCommandLineOption recursive(
        QStringList{QStringLiteral("r"), QStringLiteral("recursive")},
        MorventScan::tr("Without a pattern: find the series in every sub-folder too (hidden "
                        "folders and links to folders are not entered)."));
    const QCommandLineOption singles(
        QStringLiteral("singles"),
        MorventScan::tr("Without a pattern: list the names that belong to no series too."));
    const QCommandLineOption threads(
        QStringLiteral("threads"),
        MorventScan::tr("Folders read at once by --recursive (1 to 64; default 16)."),
        QStringLiteral("N"), QStringLiteral("16"));
    const QCommandLineOption fullPath(
        QStringLiteral("full-path"),
        MorventScan::tr("Print each name with its folder, for tools that need a path."));
    const QCommandLineOption watch(
        QStringLiteral("watch"),
        MorventScan::tr("Keep the series open after the first check and wait until no frame is "
                        "missing (exit 0). A frame counts once it is written and closed or moved "
                        "into place; names prints each as it arrives, json one event a line. "
                        "When --timeout runs out, or on SIGINT or SIGTERM, the frames still "
                        "missing are reported (exit 1)."));
    const QCommandLineOption timeout(
        QStringLiteral("timeout"),
        MorventScan::tr("With --watch: stop waiting after DURATION (90s, 20m, 2h, 1h30m; default: "
                        "no limit)."),
        MorventScan::tr("DURATION"));
    const QCommandLineOption settle(
        QStringLiteral("settle"),
        MorventScan::tr("With --watch: a frame counts once its size and time have not changed "
                        "for SECONDS (for renderers that write in place over a network)."),
        MorventScan::tr("SECONDS"));
    const QCommandLineOption interval(
        QStringLiteral("interval"),
        MorventScan::tr("With --watch on a network or FUSE share, which does not report other "
                        "machines' writes: ask for the missing frames every SECONDS (default 3)."),
        MorventScan::tr("SECONDS"), QStringLiteral("3"));
    const QCommandLineOption poll(
        QStringLiteral("poll"),
        MorventScan::tr("With --watch: poll every --interval even where the folder could be "
                        "watched."));
    const QCommandLineOption verbose(
        QStringLiteral("verbose"),
        MorventScan::tr("Say on standard error how the names were asked: the folder read once, "
                        "or one query a name, and how many of those were kept in flight; with "
                        "--watch, whether the folder is watched or polled."));
    // One list for the parser and the help, in the help's order.
    const QList<QCommandLineOption> listed{front,    start,     end,     frames,  figure,   rear,
                                           pattern,  settings,  format,  nul,     fullPath, minSize,
                                           strategy, recursive, singles, threads, watch,    timeout,
                                           settle,   interval,  poll,    verbose};
    parser.addOptions(listed);
    parser.setApplicationDescription(
        parser.applicationDescription() + u' ' +
        MorventScan::tr(
            "Waiting for a render: cd /render/shot12 && morvent-scan --watch --timeout 2h "
            "--pattern 'beauty.####.exr' --start 1 --end 240 | xargs -n1 make-proxy makes a "
            "proxy of each frame as soon as it is written, and ends with exit 0 when all 240 "
            "are there, or with exit 1 and the frames still missing (on stderr) when two hours "
            "have passed."));
    const QString argumentHelp =
        MorventScan::tr("The folder (default: the settings file's, else the current "
                        "folder). Without a pattern, every series of each FOLDER is found.");
    parser.addPositionalArgument(MorventScan::tr("FOLDER"), argumentHelp,
                                 MorventScan::tr("[FOLDER...]"));

    if (!parser.parse(arguments))
        throw UsageError{parser.errorText()};
    if (parser.isSet(help) || parser.isSet(QStringLiteral("help-all"))) {
        // Laid out by display width: Qt's own help pads by characters, which full-width texts
        // overrun.
        const QCommandLineOption helpAll(
            QStringLiteral("help-all"),
            QCoreApplication::translate("QCommandLineParser",
                                        "Displays help including Qt specific options."));
        const QString text =
            helpText(parser.applicationDescription(),
                     QList<QCommandLineOption>{help, helpAll, version} + listed,
                     MorventScan::tr("FOLDER"), argumentHelp, MorventScan::tr("[FOLDER...]"));
        std::fputs(text.toLocal8Bit().constData(), stdout);
        std::exit(NothingMissing);
    }
    if (parser.isSet(version))
        parser.showVersion();

    ScanRequest o;
    const QStringList positional = parser.positionalArguments();
    o.discover = !parser.isSet(pattern) && !parser.isSet(front) && !parser.isSet(rear) &&
                 !parser.isSet(figure) && !parser.isSet(settings);
    if (!o.discover && positional.size() > 1)
        throw UsageError{MorventScan::tr("one FOLDER only, not %1").arg(positional.size())};
    if (!o.discover) {
        for (const QCommandLineOption *only : {&recursive, &singles}) {
            if (parser.isSet(*only))
                throw UsageError{
                    MorventScan::tr("--%1 finds series: it cannot be given with a pattern")
                        .arg(only->names().constLast())};
        }
    }
    o.fullPath = parser.isSet(fullPath);
    o.recursive = parser.isSet(recursive);
    o.singles = parser.isSet(singles);
    {
        bool ok = false;
        o.threads = parser.value(threads).toInt(&ok);
        if (!ok || o.threads < 1 || o.threads > 64)
            throw UsageError{MorventScan::tr("--threads must be from 1 to 64, not \"%1\"")
                                 .arg(parser.value(threads))};
    }

    // The settings file gives what the command line does not.
    QString settingsFile;
    // A file named on the command line is read whoever owns it; one that cannot be used is an
    // error that says why, never the defaults.
    auto fromSettings = [&](const char16_t *key) {
        if (settingsFile.isEmpty())
            return QString();
        try {
            return core::readSettingValue(settingsFile, QStringLiteral("INPUT"),
                                          QString::fromUtf16(key), core::ProfileOwner::Any);
        } catch (const core::SettingFailure &f) {
            throw UsageError{MorventScan::tr("%1 in %2: the value is not valid in the system's "
                                             "character set")
                                 .arg(f.key(), f.file())};
        }
    };
    if (parser.isSet(settings)) {
        settingsFile = parser.value(settings);
        const QByteArray bytes = encoded(settingsFile, "--settings");
        const int fd = ::open(bytes.constData(), O_RDONLY | O_NONBLOCK | O_NOCTTY | O_CLOEXEC);
        QString reason;
        struct stat st;
        if (fd < 0)
            reason = QString::fromLocal8Bit(std::strerror(errno));
        else if (::fstat(fd, &st) != 0 || !S_ISREG(st.st_mode))
            reason = MorventScan::tr("not a regular file");
        if (fd >= 0)
            ::close(fd);
        if (!reason.isEmpty())
            throw UsageError{
                MorventScan::tr("--settings: cannot read \"%1\": %2").arg(settingsFile, reason)};
    }
    auto value = [&](const QCommandLineOption &option, const char16_t *key, QString &out,
                     QString &what) {
        what = QStringLiteral("--") + option.names().constFirst();
        if (parser.isSet(option)) {
            out = parser.value(option);
            return true;
        }
        const QString stored = fromSettings(key);
        if (stored.isEmpty())
            return false;
        what = MorventScan::tr("%1 in %2").arg(QString::fromUtf16(key), settingsFile);
        out = stored;
        return true;
    };

    QString text, what;
    if (parser.isSet(pattern)) {
        for (const QCommandLineOption *conflict : {&front, &figure, &rear}) {
            if (parser.isSet(*conflict))
                throw UsageError{MorventScan::tr("--pattern and --%1 cannot be given together")
                                     .arg(conflict->names().constFirst())};
        }
        takePattern(parser.value(pattern), o);
    } else {
        if (value(front, u"FRONT", text, what))
            o.front = text;
        if (value(figure, u"FIGURE", text, what))
            o.figure = number(text, what, 1, kFigureHigh);
        if (value(rear, u"REAR", text, what))
            o.rear = text;
    }
    if (parser.isSet(frames)) {
        for (const QCommandLineOption *conflict : {&start, &end}) {
            if (parser.isSet(*conflict))
                throw UsageError{MorventScan::tr("--frames and --%1 cannot be given together")
                                     .arg(conflict->names().constFirst())};
        }
        const QString list = parser.value(frames);
        QString bad;
        const std::optional<core::FrameSet> set = core::FrameSet::parse(list, &bad);
        if (!set)
            throw UsageError{
                MorventScan::tr("--frames: \"%1\" is not a frame set: \"%2\" is not a frame, "
                                "a range a-b or a range with a step a-bxN")
                    .arg(list, bad)};
        o.frames = *set;
        o.framesText = list;
        if (!o.frames.isEmpty()) {
            o.start = o.frames.first();
            o.end = o.frames.last();
        }
    } else {
        QString startWhat, endWhat;
        o.startGiven = value(start, u"START", text, startWhat);
        if (o.startGiven)
            o.start = number(text, startWhat, kNumberLow, kNumberHigh);
        o.endGiven = value(end, u"END", text, endWhat);
        if (o.endGiven)
            o.end = number(text, endWhat, kNumberLow, kNumberHigh);
        if (o.discover && o.startGiven != o.endGiven) {
            // One end given: the other is each series' own.
        } else if (o.start > o.end)
            throw UsageError{MorventScan::tr("START %1 is above END %2: there is nothing to test")
                                 .arg(o.start)
                                 .arg(o.end)};
        o.frames = core::FrameSet::range(o.start, o.end);
    }

    o.folders = positional;
    if (!positional.isEmpty())
        o.folder = positional.constFirst();
    else if (const QString stored = fromSettings(u"FOLDER"); !stored.isEmpty())
        o.folder = stored;
    else
        o.folder = QDir::currentPath();
    if (o.folder.isEmpty())
        throw UsageError{MorventScan::tr("FOLDER is empty")};

    const QString formatName =
        o.discover && !parser.isSet(format) ? QStringLiteral("table") : parser.value(format);
    const std::pair<const char *, Format> formats[] = {
        {"names", Format::Names}, {"ranges", Format::Ranges}, {"frames", Format::Frames},
        {"json", Format::Json},   {"count", Format::Count},   {"table", Format::Table}};
    bool known = false;
    for (const auto &[name, f] : formats) {
        if (formatName == QLatin1String(name)) {
            o.format = f;
            known = true;
        }
    }
    if (!known)
        throw UsageError{
            MorventScan::tr(
                "--format must be names, ranges, frames, json, count or table, not \"%1\"")
                .arg(formatName)};

    if (o.discover && o.format == Format::Ranges)
        throw UsageError{MorventScan::tr("--format ranges needs a pattern")};
    if (!o.discover && o.format == Format::Table)
        throw UsageError{MorventScan::tr("--format table lists found series: it cannot be "
                                         "given with a pattern")};
    const QString strategyName = parser.value(strategy);
    if (strategyName == u"stat")
        o.strategy = core::Strategy::QueryEach;
    else if (strategyName == u"snapshot")
        o.strategy = core::Strategy::ReadOnce;
    else if (strategyName == u"auto")
        o.strategy = core::Strategy::Auto;
    else
        throw UsageError{MorventScan::tr("--strategy must be stat, snapshot or auto, not \"%1\"")
                             .arg(strategyName)};

    bool ok = false;
    o.series.minSize = parser.value(minSize).toLongLong(&ok);
    if (!ok || o.series.minSize < 0)
        throw UsageError{MorventScan::tr("--min-size: \"%1\" is not a number of bytes")
                             .arg(parser.value(minSize))};
    o.nul = parser.isSet(nul);

    o.watch = parser.isSet(watch);
    o.verbose = parser.isSet(verbose);
    for (const QCommandLineOption *with : {&timeout, &settle, &interval, &poll}) {
        if (!o.watch && parser.isSet(*with))
            throw UsageError{
                MorventScan::tr("--%1 goes with --watch").arg(with->names().constFirst())};
    }
    if (o.watch) {
        if (o.discover)
            throw UsageError{
                MorventScan::tr("--watch needs a pattern: it waits for the frames of one series")};
        if (core::hasWildcards(o.front) || core::hasWildcards(o.rear))
            throw UsageError{MorventScan::tr("--watch cannot follow names with * or ?")};
        if (o.rear.contains(u'/'))
            throw UsageError{
                MorventScan::tr("--watch follows the names of one folder: REAR cannot hold \"/\"")};
        if (parser.isSet(timeout)) {
            const std::optional<qint64> ms = parseDuration(parser.value(timeout));
            if (!ms)
                throw UsageError{
                    MorventScan::tr("--timeout: \"%1\" is not a length of time (90s, 20m, 2h)")
                        .arg(parser.value(timeout))};
            o.timeoutMs = *ms;
        }
        if (parser.isSet(settle)) {
            const std::optional<qint64> ms = parseDuration(parser.value(settle));
            if (!ms)
                throw UsageError{MorventScan::tr("--settle: \"%1\" is not a number of seconds")
                                     .arg(parser.value(settle))};
            o.settleMs = *ms;
        }
        const std::optional<qint64> every = parseDuration(parser.value(interval));
        if (!every || *every <= 0)
            throw UsageError{
                MorventScan::tr("--interval: \"%1\" is not a number of seconds above 0")
                    .arg(parser.value(interval))};
        o.intervalMs = *every;
        o.poll = parser.isSet(poll);
    }
    fillSeries(o);
    return o;
}

} // namespace cli
