#include "cli/scan_request.h"

#include "core/code_page.h"
#include "core/conversions.h"
#include "core/failure.h"
#include "core/paths.h"
#include "core/settings_file.h"

#include <QCommandLineParser>
#include <QDir>
#include <QFileInfo>

namespace cli {
namespace {

constexpr std::int32_t kNumberHigh = 99999999;

std::int32_t number(const QString &text, const QString &what, std::int32_t low, std::int32_t high)
{
    std::int32_t value = 0;
    try {
        value = core::toInt32(text);
    } catch (const core::Failure &f) {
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
void takePattern(const QString &pattern, ScanRequest &o)
{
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
    o.figure = int(end - begin);
    o.rear = pattern.mid(end);
}

QByteArray encoded(const QString &text, const char *what)
{
    try {
        return core::CodePage::system().encode(text);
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
    o.series.frames = core::FrameSet::range(o.start, o.end);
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

    if (!parser.parse(arguments))
        throw UsageError{parser.errorText()};
    if (parser.isSet(help))
        parser.showHelp(NothingMissing);
    if (parser.isSet(version))
        parser.showVersion();

    ScanRequest o;
    const QStringList positional = parser.positionalArguments();
    if (positional.size() > 1)
        throw UsageError{MorventScan::tr("one FOLDER only, not %1").arg(positional.size())};

    // The settings file gives what the command line does not.
    QString settingsFile;
    auto fromSettings = [&](const char16_t *key) {
        return settingsFile.isEmpty()
                   ? QString()
                   : core::readSettingValue(settingsFile, QStringLiteral("INPUT"),
                                            QString::fromUtf16(key));
    };
    if (parser.isSet(settings)) {
        settingsFile = parser.value(settings);
        const QFileInfo info(settingsFile);
        if (!info.isFile() || !info.isReadable())
            throw UsageError{MorventScan::tr("--settings: cannot read \"%1\"").arg(settingsFile)};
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
            o.figure = number(text, what, 1, 8);
        if (value(rear, u"REAR", text, what))
            o.rear = text;
    }
    if (value(start, u"START", text, what))
        o.start = number(text, what, 0, kNumberHigh);
    if (value(end, u"END", text, what))
        o.end = number(text, what, 0, kNumberHigh);

    if (!positional.isEmpty())
        o.folder = positional.constFirst();
    else if (const QString stored = fromSettings(u"FOLDER"); !stored.isEmpty())
        o.folder = stored;
    else
        o.folder = QDir::currentPath();
    if (o.folder.isEmpty())
        throw UsageError{MorventScan::tr("FOLDER is empty")};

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
    fillSeries(o);
    return o;
}

} // namespace cli
