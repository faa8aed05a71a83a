// SPDX-License-Identifier: MIT
// The command line's parser over a table of argument lists: what it finds, what it tells of a
// bad one, and, for each list, that it reads it as Qt's own parser does, which the program used
// before and whose behaviour scripts rely on.
#include "cli/command_line.h"

#include <QCommandLineParser>
#include <QTest>

namespace {

using Strings = std::vector<std::string>;

// The options of the table: long and short, switches and options that take a value.
void addTableOptions(cli::CommandLineParser &parser)
{
    // Help brings three names with it, h, help and help-all, all of which the rows below use, so
    // the table adds none of them itself.
    parser.addHelpOption();
    parser.addVersionOption();
    parser.addOptions({cli::CommandLineOption(Strings{"r", "recursive"}, "walk"),
                       cli::CommandLineOption("verbose", "say more"),
                       cli::CommandLineOption(Strings{"s", "start"}, "first", "N"),
                       cli::CommandLineOption("format", "how", "NAME"),
                       cli::CommandLineOption(Strings{"o", "output"}, "where", "FILE")});
}

// The same options for Qt's parser. The two overloads have to stay alike: table() compares both
// parsers over one list, and an option added to one alone would be unknown to the other.
void addTableOptions(QCommandLineParser &parser)
{
    parser.addHelpOption();
    parser.addVersionOption();
    parser.addOptions({QCommandLineOption({"r", "recursive"}, "walk"),
                       QCommandLineOption("verbose", "say more"),
                       QCommandLineOption({"s", "start"}, "first", "N"),
                       QCommandLineOption("format", "how", "NAME"),
                       QCommandLineOption({"o", "output"}, "where", "FILE")});
}

// The names summary() asks about, in the order it prints them. Both names of an option stand here,
// so "-s7" shows as s=[7] start=[7]. A new option of the table needs its names here too, or what a
// parse finds for it goes unseen.
const char *const kNames[] = {"h", "help",  "help-all", "v", "version", "r", "recursive", "verbose",
                              "s", "start", "format",   "o", "output"};

// What a parse found, written out to compare in one go: each name set and its values, the
// positional arguments, the unknown names, and the error.
QString summary(const cli::CommandLineParser &p, bool ok)
{
    QStringList out{ok ? "ok" : "failed"};
    for (const char *name : kNames) {
        // A name not set leaves no trace. One that is set prints even without a value, so name=[]
        // may be a switch, an empty value as in "--format=", or a missing one; the first word and
        // the error tell these apart.
        if (!p.isSet(name))
            continue;
        QStringList values;
        for (const std::string &v : p.values(name))
            values << QString::fromStdString(v);
        out << QStringLiteral("%1=[%2]").arg(name, values.join(u'|'));
    }
    QStringList positional, unknown;
    for (const std::string &a : p.positionalArguments())
        positional << QString::fromStdString(a);
    for (const std::string &n : p.unknownOptionNames())
        unknown << QString::fromStdString(n);
    out << "pos[" + positional.join(u'|') + "]"
        << "unknown[" + unknown.join(u'|') + "]";
    out << "error[" + QString::fromStdString(p.errorText()) + "]";
    return out.join(u' ');
}

// Has to write the same text as the overload above, piece for piece, since the two results are
// compared as whole strings, Qt's wording of the errors included.
QString summary(const QCommandLineParser &p, bool ok)
{
    QStringList out{ok ? "ok" : "failed"};
    for (const char *name : kNames) {
        if (!p.isSet(name))
            continue;
        out << QStringLiteral("%1=[%2]").arg(name, p.values(name).join(u'|'));
    }
    out << "pos[" + p.positionalArguments().join(u'|') + "]"
        << "unknown[" + p.unknownOptionNames().join(u'|') + "]";
    out << "error[" + p.errorText() + "]";
    return out.join(u' ');
}

} // namespace

// Qt Test calls the private slots one after another and pairs table_data() with table() by name:
// table() runs once for each row.
class TestCommandLine : public QObject
{
    Q_OBJECT

  private slots:
    void table_data();
    void table();
    void bytesThatAreNoTextComeBackAsGiven();
    void parsedAgainForgetsTheFirstParse();
    void helpAndVersionOptions();
};

void TestCommandLine::table_data()
{
    QTest::addColumn<QStringList>("arguments");
    QTest::addColumn<QString>("expected");

    // The values go in the order of the columns above. The expected text is read as UTF-8 because
    // some rows hold an é. The arguments leave out the program's name, which table() puts in
    // front.
    const auto row = [](const char *name, const QStringList &args, const char *expected) {
        QTest::newRow(name) << args << QString::fromUtf8(expected);
    };
    row("nothing", {}, "ok pos[] unknown[] error[]");
    row("positional", {"a", "b"}, "ok pos[a|b] unknown[] error[]");
    row("long switch", {"--verbose"}, "ok verbose=[] pos[] unknown[] error[]");
    row("long with =", {"--start=5"}, "ok s=[5] start=[5] pos[] unknown[] error[]");
    row("long with a separate value", {"--start", "5"},
        "ok s=[5] start=[5] pos[] unknown[] error[]");
    // An option that waits for its value takes the next argument whatever it looks like, so -5 is
    // no option here.
    row("value that starts with a dash", {"--start", "-5"},
        "ok s=[-5] start=[-5] pos[] unknown[] error[]");
    // The same holds for --, which is the value here and does not end the options.
    row("value that is --", {"--format", "--"}, "ok format=[--] pos[] unknown[] error[]");
    row("empty value after =", {"--format="}, "ok format=[] pos[] unknown[] error[]");
    row("value with =", {"--format=a=b"}, "ok format=[a=b] pos[] unknown[] error[]");
    // Values are gathered under the option and not under the spelling used: 1 from --start and 2
    // from -s both show under each name, in the order given.
    row("value given twice", {"--start=1", "-s", "2"},
        "ok s=[1|2] start=[1|2] pos[] unknown[] error[]");
    row("short switch", {"-r"}, "ok r=[] recursive=[] pos[] unknown[] error[]");
    row("short value separate", {"-s", "7"}, "ok s=[7] start=[7] pos[] unknown[] error[]");
    row("short value joined", {"-s7"}, "ok s=[7] start=[7] pos[] unknown[] error[]");
    // The = right after a short option that takes a value is dropped: the value is 7, not =7.
    row("short value after =", {"-s=7"}, "ok s=[7] start=[7] pos[] unknown[] error[]");
    // Expected with v before r, because the order is that of kNames and not that of the arguments.
    row("packed switches", {"-rv"},
        "ok v=[] version=[] r=[] recursive=[] pos[] unknown[] "
        "error[]");
    row("packed, value last and joined", {"-rs12"},
        "ok r=[] recursive=[] s=[12] start=[12] pos[] unknown[] error[]");
    row("packed, value last and separate", {"-rs", "12"},
        "ok r=[] recursive=[] s=[12] start=[12] pos[] unknown[] error[]");
    // s takes a value, so the letters after it are that value, and neither r nor v is set.
    row("packed, value takes the rest", {"-srv"}, "ok s=[rv] start=[rv] pos[] unknown[] error[]");
    row("options among positionals", {"a", "-r", "b"},
        "ok r=[] recursive=[] pos[a|b] unknown[] error[]");
    row("-- ends the options", {"-r", "--", "--verbose", "-x"},
        "ok r=[] recursive=[] pos[--verbose|-x] unknown[] error[]");
    row("a lone dash is positional", {"-", "-r"}, "ok r=[] recursive=[] pos[-] unknown[] error[]");
    row("empty argument is positional", {""}, "ok pos[] unknown[] error[]");
    row("help", {"--help"}, "ok h=[] help=[] pos[] unknown[] error[]");
    row("h", {"-h"}, "ok h=[] help=[] pos[] unknown[] error[]");
    row("help-all", {"--help-all"}, "ok help-all=[] pos[] unknown[] error[]");
    row("version", {"--version"}, "ok v=[] version=[] pos[] unknown[] error[]");
    row("unknown long", {"--bogus"}, "failed pos[] unknown[bogus] error[Unknown option 'bogus'.]");
    row("unknown long with a value", {"--bogus=1", "a"},
        "failed pos[a] unknown[bogus] error[Unknown option 'bogus'.]");
    row("unknown short", {"-x"}, "failed pos[] unknown[x] error[Unknown option 'x'.]");
    // Each unknown letter of a pack is reported by itself, and more than one name changes the
    // error to its plural form.
    row("two unknown", {"-xq", "--bogus"},
        "failed pos[] unknown[x|q|bogus] error[Unknown options: x, q, bogus.]");
    // An unknown letter does not stop the pack: r is still set, though the parse fails.
    row("unknown among known packed", {"-xr"},
        "failed r=[] recursive=[] pos[] unknown[x] error[Unknown option 'x'.]");
    // x is not known to take a value or to refuse one, so = and 1 are read as two more letters.
    // Compare "-v=1" below, where v is known and the error is about the value.
    row("unknown then = packed", {"-x=1"},
        "failed pos[] unknown[x|=|1] error[Unknown options: x, =, 1.]");
    // The letter is a whole character, not a byte: é is two bytes in UTF-8 and still gives one
    // name.
    row("unknown non-ASCII short", {"-é"}, "failed pos[] unknown[é] error[Unknown option 'é'.]");
    row("unknown non-ASCII long", {"--é"}, "failed pos[] unknown[é] error[Unknown option 'é'.]");
    row("nameless long", {"--=1"}, "failed pos[] unknown[] error[Unknown option ''.]");
    // An option whose value is missing still counts as set, with nothing in its list.
    row("missing value long", {"--start"},
        "failed s=[] start=[] pos[] unknown[] error[Missing value after '--start'.]");
    row("missing value short", {"-s"},
        "failed s=[] start=[] pos[] unknown[] error[Missing value after '-s'.]");
    // The error quotes the whole argument, -rs, and not just the letter that lacks its value.
    row("missing value packed", {"-rs"},
        "failed r=[] recursive=[] s=[] start=[] pos[] unknown[] error[Missing value after "
        "'-rs'.]");
    // The switch is set all the same, and the value it was given is not kept.
    row("value given to a long switch", {"--verbose=1"},
        "failed verbose=[] pos[] unknown[] error[Unexpected value after '--verbose'.]");
    row("value given to a short switch", {"-v=1"},
        "failed v=[] version=[] pos[] unknown[] error[Unexpected value after '-v'.]");
    row("value given to a packed switch", {"-rv=1"},
        "failed v=[] version=[] r=[] recursive=[] pos[] unknown[] error[Unexpected value after "
        "'-rv'.]");
    row("value given to help-all", {"--help-all=3"},
        "failed help-all=[] pos[] unknown[] error[Unexpected value after '--help-all'.]");
    // A later value error replaces an earlier one, so only --start is told of, while both options
    // are set.
    row("the last of two errors", {"--verbose=1", "--start"},
        "failed verbose=[] s=[] start=[] pos[] unknown[] error[Missing value after '--start'.]");
    // A value error wins over unknown names in the text whatever their order; bogus is still in
    // the list of unknown names.
    row("a value error before an unknown one", {"--bogus", "--verbose=1"},
        "failed verbose=[] pos[] unknown[bogus] error[Unexpected value after '--verbose'.]");
    row("question mark is no help here", {"-?"},
        "failed pos[] unknown[?] error[Unknown option '?'.]");
}

void TestCommandLine::table()
{
    QFETCH(QStringList, arguments);
    QFETCH(QString, expected);
    // Both parsers take the first argument as the program's name and skip it.
    arguments.prepend(QStringLiteral("morvent-scan"));

    cli::CommandLineParser own;
    addTableOptions(own);
    Strings bytes;
    for (const QString &a : arguments)
        bytes.push_back(a.toStdString());
    // summary() takes the parser by reference, so the parse in the second argument is done before
    // its fields are read.
    const QString found = summary(own, own.parse(bytes));
    QCOMPARE(found, expected);

    QCommandLineParser qt;
    addTableOptions(qt);
    // The row's own text was compared first: a failure there means the result is not the one
    // written down, a failure here that Qt reads the list differently.
    QCOMPARE(found, summary(qt, qt.parse(arguments)));
}

void TestCommandLine::bytesThatAreNoTextComeBackAsGiven()
{
    // A Latin-1 name from an old archive: the value and the positional argument are the bytes.
    cli::CommandLineParser parser;
    addTableOptions(parser);
    QVERIFY(parser.parse({"morvent-scan", "--output=caf\xe9", "-s\xff", "dir\xe9/"}));
    QCOMPARE(parser.value("output"), std::string("caf\xe9"));
    QCOMPARE(parser.value("s"), std::string("\xff"));
    QCOMPARE(parser.positionalArguments(), Strings{"dir\xe9/"});

    // A byte that is no character is an option of its own, and shown as no character.
    QVERIFY(!parser.parse({"morvent-scan", "-\xff"}));
    // The name keeps the raw byte, while the error text has the three UTF-8 bytes of U+FFFD in its
    // place.
    QCOMPARE(parser.unknownOptionNames(), Strings{"\xff"});
    QCOMPARE(parser.errorText(), std::string("Unknown option '\xef\xbf\xbd'."));
}

void TestCommandLine::parsedAgainForgetsTheFirstParse()
{
    cli::CommandLineParser parser;
    addTableOptions(parser);
    // This parse leaves something in each place looked at below: an unknown name, a value, a
    // positional argument and an error.
    QVERIFY(!parser.parse({"morvent-scan", "--bogus", "-s", "1", "a"}));
    QVERIFY(parser.parse({"morvent-scan", "-r"}));
    QVERIFY(parser.isSet("recursive"));
    QVERIFY(!parser.isSet("start"));
    QCOMPARE(parser.value("start"), std::string());
    QVERIFY(parser.positionalArguments().empty());
    QVERIFY(parser.unknownOptionNames().empty());
    QCOMPARE(parser.errorText(), std::string());
}

void TestCommandLine::helpAndVersionOptions()
{
    cli::CommandLineParser parser;
    const cli::CommandLineOption help = parser.addHelpOption();
    const cli::CommandLineOption version = parser.addVersionOption();
    // The extra parentheses keep the comma inside the braces from splitting the macro's arguments.
    QCOMPARE(help.names(), (Strings{"h", "help"}));
    QCOMPARE(help.description(), std::string("Displays help on commandline options."));
    QVERIFY(!help.takesValue());
    QCOMPARE(version.names(), (Strings{"v", "version"}));
    QCOMPARE(version.description(), std::string("Displays version information."));
    QVERIFY(parser.parse({"morvent-scan", "-h"}));
    // isSet() takes the option that addHelpOption() returned as well as a name; -h has to answer
    // to both.
    QVERIFY(parser.isSet(help));
    QVERIFY(parser.isSet("help"));
    QVERIFY(!parser.isSet(version));
}

// Makes a main() without a GUI. The .moc include after it is needed because the Q_OBJECT class is
// defined in this .cpp and not in a header.
QTEST_GUILESS_MAIN(TestCommandLine)
#include "tst_command_line.moc"
