// morvent-scan: the window's check of a numbered series, for scripts, render farms and servers
// without a display. Same name-building rule, same presence test; the answer goes to stdout.
#include "core/app_info.h"
#include "core/code_page.h"
#include "core/conversions.h"
#include "core/failure.h"
#include "core/file_presence.h"
#include "core/frame_list.h"
#include "core/name_rule.h"
#include "core/paths.h"
#include "core/settings_file.h"

#include <QCommandLineParser>
#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFileInfo>
#include <QLibraryInfo>
#include <QLocale>
#include <QTranslator>
#include <cerrno>
#include <climits>
#include <cstdio>
#include <cstring>
#include <optional>
#include <sys/stat.h>
#include <unistd.h>

namespace {

// Turns the command line, completed from a settings file and from defaults, into one set of
// options, then walks the numbers from start to end and decides for each whether its file is
// present. The answer comes either from one reading of the folder or from a query for each name.
// What is missing goes to a buffered output in the chosen format while the walk goes on, and the
// counts follow at the end. Failures travel as exceptions up to main, which prints them and picks
// the exit status: bad arguments give 2, a folder that cannot be queried gives 3.
enum ExitStatus { NothingMissing = 0, SomethingMissing = 1, UsageFailure = 2, QueryFailure = 3 };

// The context of the program's translated texts.
struct MorventScan
{
    // Gives a static tr() that looks texts up under the name written here. The translation file is
    // keyed by that name, so changing it would leave the texts in English.
    Q_DECLARE_TR_FUNCTIONS(MorventScan)
};

// A usage error: the message names the bad argument.
struct UsageError
{
    // Complete and already translated; main prints it and adds the hint about --help.
    QString message;
};

// The folder could not be queried.
struct QueryError
{
    QString message;
};

// Encoded in the locale's character set, as the terminal expects. The temporary QByteArray lives
// until the end of the statement, so the pointer into it is good for the whole call.
void printError(const QString &message)
{
    std::fprintf(stderr, "morvent-scan: %s\n", message.toLocal8Bit().constData());
}

// strerror() answers in the locale's character set, hence the decoding from local 8-bit and not
// from UTF-8.
QString systemReason(int err)
{
    return QString::fromLocal8Bit(std::strerror(err));
}

// Ranges and Json share the gathering of runs in scanFolder(); Frames leaves that to
// core::FrameList, and Count writes nothing until the walk is over.
enum class Format { Names, Ranges, Frames, Json, Count };
// Snapshot and Auto both try to read the folder and differ in the limit they pass to that reading;
// both go over to single queries when it returns false.
enum class Strategy { Stat, Snapshot, Auto };

// The values here hold when neither the command line nor the settings file gives one. The folder
// has no default here: parseArguments() fills it in or throws.
struct Options
{
    QString folder;
    QString front = QStringLiteral("Test_");
    std::int32_t start = 0;
    std::int32_t end = 9999;
    std::int16_t figure = 4;
    QString rear = QStringLiteral(".txt");
    Format format = Format::Names;
    Strategy strategy = Strategy::Auto;
    bool nul = false;
    qint64 minSize = 0;
};

// Eight nines, the largest number that the widest figure, 8 digits, can hold. It is far enough
// below the int32 limit for number() to add 1 to it.
constexpr std::int32_t kNumberHigh = 99999999;

// Reads a whole number and checks its range. The text what names where the value came from, an
// option or a key of the settings file, so that the message points to the right place.
std::int32_t number(const QString &text, const QString &what, std::int32_t low, std::int32_t high)
{
    std::int32_t value = 0;
    try {
        value = core::toInt32(text);
    } catch (const core::Failure &f) {
        // A number too large for int32 is still a number, so it must get the message about the
        // range and not the one about the form. It is replaced by a value just outside: --end
        // 99999999999 becomes 100000000, which fails the check below, and the message still shows
        // the text as typed.
        if (f.number() != core::Overflow)
            throw UsageError{MorventScan::tr("%1: \"%2\" is not a whole number").arg(what, text)};
        value = text.trimmed().startsWith(u'-') ? low - 1 : high + 1;
    }
    if (value < low || value > high)
        throw UsageError{MorventScan::tr("%1 must be from %2 to %3, not %4")
                             .arg(what)
                             .arg(low)
                             .arg(high)
                             .arg(text.trimmed())};
    return value;
}

// "scan_####.jpg": the last run of '#' stands for the digits.
void takePattern(const QString &pattern, Options &o)
{
    // One past the last '#', so 0 when there is none. For "scan_####.jpg" end is 9 and begin walks
    // back from 8 to 5: front "scan_", figure 4, rear ".jpg". An earlier run stays as plain text:
    // "a#_##.png" has the front "a#_".
    const qsizetype end = pattern.lastIndexOf(u'#') + 1;
    if (end == 0)
        throw UsageError{
            MorventScan::tr("--pattern: \"%1\" has no run of # for the digits").arg(pattern)};
    qsizetype begin = end - 1;
    while (begin > 0 && pattern[begin - 1] == u'#')
        --begin;
    if (end - begin > 8)
        throw UsageError{
            MorventScan::tr("--pattern must have from 1 to 8 #, not %1").arg(end - begin)};
    o.front = pattern.left(begin);
    o.figure = std::int16_t(end - begin);
    o.rear = pattern.mid(end);
}

// Registers the options, then settles each value in a fixed order: the command line first, then
// the settings file, then the default in Options. Throws UsageError at the first value that does
// not hold, so what it returns is complete and within range.
Options parseArguments(QCommandLineParser &parser, const QStringList &arguments)
{
    parser.setApplicationDescription(MorventScan::tr(
        "Lists the missing files of a numbered series in a folder: for every number from "
        "START to END the name FRONT + the number with FIGURE digits + REAR is asked for. "
        "Exit status: 0 nothing missing, 1 something missing, 2 usage error, 3 the folder "
        "could not be queried."));
    const QCommandLineOption help = parser.addHelpOption();
    const QCommandLineOption version = parser.addVersionOption();
    const QCommandLineOption front(QStringLiteral("front"),
                                   MorventScan::tr("Text before the number."),
                                   MorventScan::tr("TEXT"));
    const QCommandLineOption start(QStringLiteral("start"),
                                   MorventScan::tr("First number (0 to 99999999)."),
                                   QStringLiteral("N"));
    const QCommandLineOption end(QStringLiteral("end"),
                                 MorventScan::tr("Last number (0 to 99999999)."),
                                 QStringLiteral("N"));
    const QCommandLineOption figure(
        QStringLiteral("figure"),
        MorventScan::tr("Digits of the number, with leading zeros (1 to 8)."), QStringLiteral("N"));
    const QCommandLineOption rear(QStringLiteral("rear"), MorventScan::tr("Text after the number."),
                                  MorventScan::tr("TEXT"));
    const QCommandLineOption pattern(
        QStringLiteral("pattern"),
        MorventScan::tr(
            "FRONT, FIGURE and REAR in one: a run of # stands for the digits (scan_####.jpg)."),
        MorventScan::tr("TEXT"));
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
            "frames (5,100-104,777), json or count."),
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
    parser.addOptions(
        {front, start, end, figure, rear, pattern, settings, format, nul, minSize, strategy});
    parser.addPositionalArgument(
        MorventScan::tr("FOLDER"),
        MorventScan::tr("The folder (default: the settings file's, else the current "
                        "folder)."),
        MorventScan::tr("[FOLDER]"));

    // parse() only reports a failure. process() would end the program itself with status 1, which
    // here means that something is missing.
    if (!parser.parse(arguments))
        throw UsageError{parser.errorText()};
    // showHelp() and showVersion() end the program, so they come before the checks: with --help, a
    // wrong value elsewhere does not matter.
    if (parser.isSet(help))
        parser.showHelp(NothingMissing);
    if (parser.isSet(version))
        parser.showVersion();

    Options o;
    const QStringList positional = parser.positionalArguments();
    if (positional.size() > 1)
        throw UsageError{MorventScan::tr("one FOLDER only, not %1").arg(positional.size())};

    // The settings file gives what the command line does not.
    QString settingsFile;
    // Without --settings this gives an empty text, which the callers take as "not given", the same
    // as a key that is there but empty.
    auto fromSettings = [&](const char16_t *key) {
        return settingsFile.isEmpty()
                   ? QString()
                   : core::readSettingValue(settingsFile, QStringLiteral("INPUT"),
                                            QString::fromUtf16(key));
    };
    if (parser.isSet(settings)) {
        settingsFile = parser.value(settings);
        const QFileInfo info(settingsFile);
        // Tested before any key is asked for, so a mistyped path is a usage error and not a run
        // with the default values.
        if (!info.isFile() || !info.isReadable())
            throw UsageError{MorventScan::tr("--settings: cannot read \"%1\"").arg(settingsFile)};
    }
    // Finds one value and tells whether there is one; out is written only then. An empty text
    // counts when it comes from the command line, so --front "" means no front at all, whereas an
    // empty key in the settings file leaves the default.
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
        // Only options on the command line clash with --pattern. FRONT, FIGURE and REAR of the
        // settings file are not looked at in this branch, so the pattern replaces them without a
        // message.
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
            o.figure = std::int16_t(number(text, what, 1, 8));
        if (value(rear, u"REAR", text, what))
            o.rear = text;
    }
    // No check that START is at most END: a range the wrong way round holds no number, so nothing
    // is tested, nothing is missing and the status is 0.
    if (value(start, u"START", text, what))
        o.start = number(text, what, 0, kNumberHigh);
    if (value(end, u"END", text, what))
        o.end = number(text, what, 0, kNumberHigh);

    // An empty FOLDER key falls through to the current folder, but an empty argument is kept and
    // refused below, since a script with an unset variable would otherwise scan the wrong place.
    if (!positional.isEmpty())
        o.folder = positional.constFirst();
    else if (const QString stored = fromSettings(u"FOLDER"); !stored.isEmpty())
        o.folder = stored;
    else
        o.folder = QDir::currentPath();
    if (o.folder.isEmpty())
        throw UsageError{MorventScan::tr("FOLDER is empty")};

    // value() gives the option's own default when it is not set, so the default passes the same
    // check as a typed name. The format, the strategy, the smallest size and -0 are not looked up
    // in the settings file.
    const QString formatName = parser.value(format);
    const std::pair<const char *, Format> formats[] = {{"names", Format::Names},
                                                       {"ranges", Format::Ranges},
                                                       {"frames", Format::Frames},
                                                       {"json", Format::Json},
                                                       {"count", Format::Count}};
    bool known = false;
    for (const auto &[name, f] : formats) {
        if (formatName == QLatin1String(name)) {
            o.format = f;
            known = true;
        }
    }
    if (!known)
        throw UsageError{
            MorventScan::tr("--format must be names, ranges, frames, json or count, not \"%1\"")
                .arg(formatName)};

    const QString strategyName = parser.value(strategy);
    if (strategyName == u"stat")
        o.strategy = Strategy::Stat;
    else if (strategyName == u"snapshot")
        o.strategy = Strategy::Snapshot;
    else if (strategyName == u"auto")
        o.strategy = Strategy::Auto;
    else
        throw UsageError{MorventScan::tr("--strategy must be stat, snapshot or auto, not \"%1\"")
                             .arg(strategyName)};

    bool ok = false;
    // toLongLong() returns 0 on a failure, which is also a valid size, so ok has to be tested as
    // well.
    o.minSize = parser.value(minSize).toLongLong(&ok);
    if (!ok || o.minSize < 0)
        throw UsageError{MorventScan::tr("--min-size: \"%1\" is not a number of bytes")
                             .arg(parser.value(minSize))};
    o.nul = parser.isSet(nul);
    return o;
}

// Standard output, buffered, written as the names are found.
class Output
{
  public:
    // Writes what is left also when an exception leaves the scan, before main prints the error.
    ~Output() { flush(); }
    void write(QByteArrayView bytes)
    {
        m_buffer.append(bytes);
        // Written out in blocks of at least 65536 bytes, so that a long list does not cost one
        // call for each name.
        if (m_buffer.size() >= (1 << 16))
            flush();
    }
    // Leaves the size unchecked; the next write of bytes flushes if the limit has been passed.
    void write(char c) { m_buffer.append(c); }
    // With Qt's string builder on, a sum of byte arrays is an object not yet joined. It is joined
    // here into a temporary that lives until the write returns.
    template <typename A, typename B> void write(const QStringBuilder<A, B> &text)
    {
        write(QByteArrayView(QByteArray(text)));
    }
    void flush()
    {
        if (!m_buffer.isEmpty())
            std::fwrite(m_buffer.constData(), 1, size_t(m_buffer.size()), stdout);
        // resize(0) keeps the memory for the next block, which clear() would give back.
        m_buffer.resize(0);
        std::fflush(stdout);
    }
    // Lets core::FrameList append straight to the buffer. Such text goes past the size check in
    // write(), so the caller has to flush.
    QByteArray &buffer() { return m_buffer; }

  private:
    QByteArray m_buffer;
};

QByteArray jsonString(const QString &text)
{
    QByteArray out = "\"";
    for (const char b : text.toUtf8()) {
        if (b == '"' || b == '\\') {
            out += '\\';
            // Still within the escape: the backslash must stand before the character it protects.
            out += b;
        } else if (uchar(b) < 0x20) {
            char escaped[8];
            std::snprintf(escaped, sizeof escaped, "\\u%04x", unsigned(uchar(b)));
            out += escaped;
        } else {
            out += b;
        }
    }
    return out + '"';
}

// A one-line progress display on a terminal's stderr, redrawn at most ten times a second.
class Progress
{
  public:
    Progress(qint64 total, bool shown) : m_total(total), m_shown(shown) { m_clock.start(); }
    void update(qint64 tested, qint64 missing)
    {
        // m_drawnAt starts at -1000, so the first call draws at once; later ones wait until 100 ms
        // have passed since the last drawing.
        if (!m_shown || m_clock.elapsed() - m_drawnAt < 100)
            return;
        m_drawnAt = m_clock.elapsed();
        const double seconds = m_clock.nsecsElapsed() / 1e9;
        const double rate = seconds > 0 ? tested / seconds : 0;
        // The time left assumes the average rate so far: 200000 of 1000000 tested in 4 seconds is
        // 50000 a second, so 16 seconds are left, shown as 0:16. A rate of 0 gives 0 rather than a
        // division by zero.
        const qint64 left = rate > 0 ? qint64((m_total - tested) / rate) : 0;
        const QString line =
            MorventScan::tr("tested %1 / %2, missing %3, %4 a second, %5:%6 left")
                .arg(core::groupedNumber(tested), core::groupedNumber(m_total),
                     core::groupedNumber(missing), core::groupedNumber(qint64(rate)))
                .arg(left / 60)
                .arg(left % 60, 2, 10, QLatin1Char('0'));
        // Goes back to the start of the line, writes over it and erases the rest, so that a
        // shorter text leaves nothing of a longer one.
        std::fprintf(stderr, "\r%s\033[K", line.toLocal8Bit().constData());
        std::fflush(stderr);
        m_drew = true;
    }
    ~Progress()
    {
        // Erases the line only if one was drawn. This also runs when an exception leaves
        // scanFolder(), so the error message starts on an empty line.
        if (m_drew) {
            std::fputs("\r\033[K", stderr);
            std::fflush(stderr);
        }
    }

  private:
    qint64 m_total;
    bool m_shown;
    bool m_drew = false;
    qint64 m_drawnAt = -1000;
    QElapsedTimer m_clock;
};

struct Result
{
    qint64 tested = 0;
    qint64 missing = 0;
};

// Names are compared and asked for as bytes, so a text that the system's character set cannot hold
// names no file that could be asked for. That is a UsageError, which passes through scan()
// unchanged and ends with status 2.
QByteArray encoded(const QString &text, const char *what)
{
    try {
        return core::CodePage::system().encode(text);
    } catch (const core::Failure &) {
        throw UsageError{MorventScan::tr("%1: the system's character set cannot hold \"%2\"")
                             .arg(QLatin1String(what), text)};
    }
}

// Checks the folder before the first number, so that a folder that is not there is never
// "everything missing".
void checkFolder(const QByteArray &folderBytes, const QString &folder, bool mustRead)
{
    // stat() follows links, so a link to a folder is accepted.
    struct stat st;
    const QByteArray path = folderBytes.isEmpty() ? QByteArray(".") : folderBytes;
    if (::stat(path.constData(), &st) != 0)
        throw QueryError{QStringLiteral("%1: %2").arg(folder, systemReason(errno))};
    if (!S_ISDIR(st.st_mode))
        throw QueryError{QStringLiteral("%1: %2").arg(folder, systemReason(ENOTDIR))};
    // Looking up a name in a folder needs the execute right, listing it needs the read right as
    // well. A folder that may be entered but not listed can therefore still be scanned with
    // --strategy stat.
    if (::access(path.constData(), X_OK | (mustRead ? R_OK : 0)) != 0)
        throw QueryError{QStringLiteral("%1: %2").arg(folder, systemReason(errno))};
}

Result scanFolder(const Options &o, Output &out);

// Turns a failure of the core into a QueryError that names the folder, with the system's reason if
// there is an error number and the failure's own text if not. The core failures that reach main
// thus come from reading the arguments.
Result scan(const Options &o, Output &out)
{
    try {
        return scanFolder(o, out);
    } catch (const core::Failure &f) {
        const QString reason =
            f.systemError() != 0 ? systemReason(f.systemError()) : f.description();
        throw QueryError{QStringLiteral("%1: %2").arg(o.folder, reason)};
    }
}

Result scanFolder(const Options &o, Output &out)
{
    const QString folderText = core::withTrailingSeparator(o.folder);
    const QByteArray folderBytes = encoded(folderText, "FOLDER");
    const QByteArray prefix = encoded(o.front, "--front");
    const QByteArray suffix = encoded(o.rear, "--rear");
    const bool wildcards = core::hasWildcards(o.front) || core::hasWildcards(o.rear);
    // A name that reaches into another folder is asked for one at a time.
    const bool oneFolder = !o.front.contains(u'/') && !o.rear.contains(u'/');
    // Widened before the subtraction; both ends count, so 5 to 7 makes 3.
    const qint64 total = o.start <= o.end ? qint64(o.end) - o.start + 1 : 0;

    core::FolderSnapshot snapshot;
    bool useSnapshot = false;
    // A front or rear with a '/' goes to single queries even under --strategy snapshot, since one
    // reading covers one folder.
    if (o.strategy != Strategy::Stat && oneFolder) {
        checkFolder(folderBytes, o.folder, true);
        // Reading the folder pays when it is small beside the range; wildcards read it anyway.
        const qsizetype cap = o.strategy == Strategy::Snapshot || wildcards
                                  ? -1
                                  : qsizetype(qMin<qint64>(total * 4 + 1024, 1 << 28));
        useSnapshot = snapshot.read(folderBytes, o.minSize, cap);
    } else {
        checkFolder(folderBytes, o.folder, false);
    }

    // Short ranges are over too soon for a display, and one sent to a file or a pipe would leave
    // control codes in it.
    Progress progress(total, total > 100000 && ::isatty(STDERR_FILENO));
    const char separator = o.nul ? '\0' : '\n';
    QByteArray path = folderBytes;
    const qsizetype nameAt = path.size();
    Result r;
    std::optional<core::FrameList> frames;
    if (o.format == Format::Frames)
        frames.emplace(out.buffer());
    if (o.format == Format::Json) {
        // Everything known beforehand goes first, then the runs as they are found; the counts have
        // to come after the array, because they are known only at the end.
        out.write("{\"folder\":" + jsonString(o.folder) + ",\"front\":" + jsonString(o.front) +
                  ",\"start\":" + QByteArray::number(o.start) + ",\"end\":" +
                  QByteArray::number(o.end) + ",\"figure\":" + QByteArray::number(o.figure) +
                  ",\"rear\":" + jsonString(o.rear) + ",\"runs\":[");
    }
    // No run is open. -2 lies below runFirst, so endRun() writes nothing, and runLast + 1 is -1,
    // which no number equals, so the first missing number opens a run.
    qint64 runFirst = 0, runLast = -2;
    bool firstRun = true;
    const QString zeros = zeroPattern(o.figure);
    auto nameOf = [&](qint64 n) {
        QByteArray bytes = prefix;
        bytes += core::formatNumber(std::int32_t(n), o.figure).toLatin1();
        bytes += suffix;
        return bytes;
    };
    // Writes the open run, if there is one, and does not reset it; the caller sets the next start.
    // A run of one number is a single name in ranges, but [5,5] in JSON.
    auto endRun = [&] {
        if (runLast < runFirst)
            return;
        if (o.format == Format::Ranges) {
            out.write(nameOf(runFirst));
            if (runLast != runFirst) {
                out.write("..");
                out.write(nameOf(runLast));
            }
            out.write(separator);
        } else if (o.format == Format::Json) {
            out.write((firstRun ? "[" : ",[") + QByteArray::number(runFirst) + ',' +
                      QByteArray::number(runLast) + ']');
            firstRun = false;
        }
    };

    // With the folder read and no wildcards, the numbers present are known in order.
    std::vector<std::int32_t> presentNumbers;
    // Sorted numbers let the loop below go through them side by side with n, without a search for
    // each name.
    if (useSnapshot && !wildcards)
        presentNumbers = snapshot.numbersIn(prefix, suffix, o.figure);
    size_t nextPresent = 0;

    // The path is built once; each number only rewrites its digits in place.
    int width = -1;
    qsizetype digitsAt = 0;
    for (qint64 n = o.start; n <= o.end; ++n) {
        int needed = 1;
        for (qint64 v = n; v >= 10; v /= 10)
            ++needed;
        // The figure is a least width: with figure 3, 7 is 007 and 1000 keeps its four digits.
        // Passing from 999 to 1000 changes the width, so the path is built anew.
        needed = qMax(needed, int(o.figure));
        if (needed != width) {
            width = needed;
            path.resize(nameAt);
            path.append(prefix);
            digitsAt = path.size();
            path.append(QByteArray(width, '0'));
            path.append(suffix);
        }
        // Taken again for each number, because building the path anew may move its memory. Filled
        // from the right: 42 in width 4 gives 2, 4, 0, 0, so 0042.
        char *d = path.data() + digitsAt;
        for (qint64 v = n, i = width - 1; i >= 0; --i, v /= 10)
            d[i] = char('0' + v % 10);
        const QByteArrayView name(path.constData() + nameAt, path.size() - nameAt);
        bool present;
        if (name.startsWith('.')) {
            present = false; // hidden names never count
        } else if (wildcards) {
            const QString text = buildName(o.front, std::int32_t(n), zeros, o.rear);
            present = useSnapshot ? snapshot.matches(text)
                                  : core::presenceTest(QString(folderText + text), o.minSize);
        } else if (useSnapshot) {
            core::FolderSnapshot::refuseTooLong(folderBytes, name);
            // n only rises, so nextPresent never has to go back. With 3 and 5 present, n = 4 steps
            // over 3 and stops at 5, so 4 is missing; n = 5 then matches.
            while (nextPresent < presentNumbers.size() && presentNumbers[nextPresent] < n)
                ++nextPresent;
            present = nextPresent < presentNumbers.size() && presentNumbers[nextPresent] == n;
        } else {
            present = core::statPresent(path.constData(), o.minSize);
        }
        ++r.tested;
        if (!present) {
            ++r.missing;
            switch (o.format) {
            case Format::Names:
                out.write(name);
                out.write(separator);
                break;
            case Format::Frames:
                frames->add(std::int32_t(n));
                // The list has appended to the buffer itself, so the limit is checked here.
                if (out.buffer().size() >= (1 << 16))
                    out.flush();
                break;
            case Format::Ranges:
            case Format::Json:
                // With 5, 7 and 8 missing, 7 is not 5 + 1, so [5,5] is written and a run starts at
                // 7; 8 only extends it.
                if (n != runLast + 1) {
                    endRun();
                    runFirst = n;
                }
                runLast = n;
                break;
            case Format::Count:
                break;
            }
        }
        // Once every 1024 numbers, so that the clock is not read for each one.
        if ((r.tested & 1023) == 0)
            progress.update(r.tested, r.missing);
    }
    // The last run is still open, since only a later gap closes one. It must be written before the
    // array is closed below.
    endRun();
    switch (o.format) {
    case Format::Frames:
        // Before the line end, as both go to the same buffer.
        frames->finish();
        out.write('\n');
        break;
    case Format::Json:
        out.write("],\"tested\":" + QByteArray::number(r.tested) +
                  ",\"missing\":" + QByteArray::number(r.missing) + "}\n");
        break;
    case Format::Count:
        out.write(QByteArray::number(r.missing) + '\n');
        break;
    default:
        break;
    }
    return r;
}

// Needs the application object, which owns the translators, and has to run before the first tr(),
// which translates at the moment it is called. If a file does not load, its texts stay in English.
void loadTranslations(QCoreApplication &app)
{
    if (QLocale().language() != QLocale::Japanese)
        return;
    auto *own = new QTranslator(&app);
    if (own->load(QStringLiteral(":/i18n/morvent-scan_ja.qm")))
        QCoreApplication::installTranslator(own);
    auto *qt = new QTranslator(&app);
    if (qt->load(QStringLiteral("qtbase_ja"), QLibraryInfo::path(QLibraryInfo::TranslationsPath)))
        QCoreApplication::installTranslator(qt);
}

} // namespace

int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    QCoreApplication::setApplicationName(QStringLiteral("morvent-scan"));
    QCoreApplication::setApplicationVersion(QStringLiteral(MORVENT_VERSION_STRING));
    loadTranslations(app);
    QCommandLineParser parser;
    try {
        const Options options = parseArguments(parser, QCoreApplication::arguments());
        // Declared inside the try block, so its destructor has written the buffer before a handler
        // prints the error.
        Output out;
        const Result r = scan(options, out);
        out.flush();
        return r.missing > 0 ? SomethingMissing : NothingMissing;
    } catch (const UsageError &e) {
        printError(e.message);
        std::fprintf(
            stderr, "%s\n",
            MorventScan::tr("Try \"morvent-scan --help\" for more.").toLocal8Bit().constData());
        return UsageFailure;
    } catch (const QueryError &e) {
        printError(e.message);
        return QueryFailure;
    } catch (const core::Failure &f) {
        // A settings file the code page cannot read, and the like.
        printError(f.description());
        return UsageFailure;
    }
}
