// SPDX-License-Identifier: MIT
// The command line's messages: the Japanese catalogue built into the program, the language the
// environment chooses, and arguments shown inside messages.
#include "cli/command_line.h"
#include "cli/texts.h"

#include <QTest>

// Runs the message functions of cli against tables of inputs and expected texts. Each _data slot
// fills the rows that the slot of the same name then fetches one at a time. The chosen language is
// state shared by the whole process, set through useLanguage and read by later lookups, so a test
// that depends on it sets it first. The choice from the environment is tested through plain
// arguments, so no row has to change the real environment.
class TestTexts : public QObject
{
    Q_OBJECT

  private slots:
    // Qt Test calls this after each test function and each data row, even a failed one, so a
    // Japanese row cannot leave its language to the next.
    void cleanup() { cli::useLanguage(cli::Language::English); }
    void englishIsTheSource();
    void japaneseFromTheCatalogue_data();
    void japaneseFromTheCatalogue();
    void countInPlaceOfPercentN();
    void languageOfTheEnvironment_data();
    void languageOfTheEnvironment();
    void localeNamesOfJapanese_data();
    void localeNamesOfJapanese();
    void parserErrorsInJapanese_data();
    void parserErrorsInJapanese();
    void argumentsShown_data();
    void argumentsShown();
};

// In English the source text is the message itself: a disambiguation never shows in the output,
// and a text unknown to the catalogue comes back unchanged instead of failing.
void TestTexts::englishIsTheSource()
{
    cli::useLanguage(cli::Language::English);
    QCOMPARE(cli::tr("not a regular file").str(), std::string("not a regular file"));
    QCOMPARE(cli::tr("corrupt", "a bad frame").str(), std::string("corrupt"));
    QCOMPARE(cli::tr("no such message in any catalogue").str(),
             std::string("no such message in any catalogue"));
}

void TestTexts::japaneseFromTheCatalogue_data()
{
    QTest::addColumn<QByteArray>("source");
    QTest::addColumn<QByteArray>("disambiguation");
    QTest::addColumn<QString>("expected");
    // A null QByteArray stands for "no disambiguation"; the test turns it into a null pointer.
    QTest::newRow("plain") << QByteArray("not a regular file") << QByteArray()
                           << QStringLiteral("通常のファイルではありません");
    QTest::newRow("with its disambiguation")
        << QByteArray(", ") << QByteArray("between the items of a list") << QStringLiteral("、");
    QTest::newRow("a bad frame") << QByteArray("corrupt") << QByteArray("a bad frame")
                                 << QStringLiteral("破損");
    // A disambiguation the catalogue does not know falls back on the plain source.
    QTest::newRow("unknown disambiguation")
        << QByteArray("not a regular file") << QByteArray("said of a path")
        << QStringLiteral("通常のファイルではありません");
    // The parser's own words, and the parts of the help.
    QTest::newRow("usage") << QByteArray("Usage: %1") << QByteArray()
                           << QStringLiteral("使い方: %1");
    QTest::newRow("options") << QByteArray("[options]") << QByteArray()
                             << QStringLiteral("[オプション]");
    QTest::newRow("help") << QByteArray("Displays help on commandline options.") << QByteArray()
                          << QStringLiteral("コマンドラインオプションのヘルプを表示します。");
    // With no translation at all, the English source is shown even though Japanese is chosen.
    QTest::newRow("not in the catalogue")
        << QByteArray("no such message") << QByteArray() << QStringLiteral("no such message");
}

void TestTexts::japaneseFromTheCatalogue()
{
    QFETCH(QByteArray, source);
    QFETCH(QByteArray, disambiguation);
    QFETCH(QString, expected);
    cli::useLanguage(cli::Language::Japanese);
    // constData() of a null QByteArray points to an empty string, never to null, so the missing
    // disambiguation has to be passed as nullptr explicitly.
    const std::string text =
        cli::tr(source.constData(), disambiguation.isNull() ? nullptr : disambiguation.constData())
            .str();
    QCOMPARE(QString::fromStdString(text), expected);
}

void TestTexts::countInPlaceOfPercentN()
{
    const char *source = "merge: %n folder(s) of the plan have no record: %1";
    cli::useLanguage(cli::Language::English);
    // The count goes in for %n and arg() fills %1, so 3 and "a, b" land in their own places.
    // "folder(s)" stays as written: English gets no plural forms here.
    QCOMPARE(cli::tr(source, nullptr, 3).arg("a, b").str(),
             std::string("merge: 3 folder(s) of the plan have no record: a, b"));
    // Without a count, %n stays.
    QCOMPARE(cli::tr(source).str(), std::string(source));
    cli::useLanguage(cli::Language::Japanese);
    QCOMPARE(QString::fromStdString(cli::tr(source, nullptr, 12).arg("x").str()),
             QStringLiteral("merge: プランの 12 個のフォルダに記録がありません: x"));
}

void TestTexts::languageOfTheEnvironment_data()
{
    QTest::addColumn<QStringList>("variables"); // LC_ALL, LC_MESSAGES, LANG, LANGUAGE
    QTest::addColumn<bool>("japanese");
    // The four strings follow the order of the column's comment; an empty string stands for a
    // variable that is not set.
    const auto row = [](const char *name, const QStringList &variables, bool japanese) {
        QTest::newRow(name) << variables << japanese;
    };
    row("nothing set", {"", "", "", ""}, false);
    row("LANG", {"", "", "ja_JP.UTF-8", ""}, true);
    // LANGUAGE outranks a Japanese locale once a locale other than C or POSIX is in force.
    row("LANG, English LANGUAGE", {"", "", "ja_JP.UTF-8", "en"}, false);
    // C.UTF-8 is not treated as plain C: LANGUAGE still counts under it.
    row("C.UTF-8 with LANGUAGE", {"C.UTF-8", "", "", "ja"}, true);
    row("LANGUAGE's first", {"", "", "en_US.UTF-8", "ja:en"}, true);
    // Only the first entry is considered: "fr" gives English, although "ja" comes next.
    row("LANGUAGE's first only", {"", "", "en_US.UTF-8", "fr:ja"}, false);
    row("C ignores LANGUAGE", {"", "", "C", "ja"}, false);
    row("POSIX ignores LANGUAGE", {"", "", "POSIX", "ja"}, false);
    // With no locale set the result is the same as under C, so LANGUAGE is ignored.
    row("LANGUAGE alone", {"", "", "", "ja"}, false);
    row("LC_MESSAGES over LANG", {"", "ja_JP.UTF-8", "C", ""}, true);
    row("LC_ALL over LC_MESSAGES", {"ja_JP.UTF-8", "C", "", ""}, true);
    row("LC_ALL C", {"C", "ja_JP.UTF-8", "ja_JP.UTF-8", ""}, false);
    // An empty first entry makes no choice and the locale decides; the "en" after it is not tried.
    row("empty first language", {"", "", "ja_JP.UTF-8", ":en"}, true);
    row("LANGUAGE over another locale", {"", "", "de_DE.UTF-8", "ja_JP.UTF-8"}, true);
    // Unlike an empty entry, "j" counts as a choice, though not of Japanese, so the locale is not
    // asked.
    row("a name that is no language", {"", "", "ja_JP.UTF-8", "j"}, false);
}

void TestTexts::languageOfTheEnvironment()
{
    QFETCH(QStringList, variables);
    QFETCH(bool, japanese);
    const auto at = [&](int i) { return variables[i].toStdString(); };
    QCOMPARE(cli::languageFor(at(0), at(1), at(2), at(3)) == cli::Language::Japanese, japanese);
}

void TestTexts::localeNamesOfJapanese_data()
{
    QTest::addColumn<QString>("name");
    QTest::addColumn<bool>("japanese");
    for (const char *name : {"ja", "ja_JP", "ja_JP.UTF-8", "ja_JP.eucJP", "ja-JP", "jpn", "ja@x"})
        QTest::newRow(name) << QString::fromLatin1(name) << true;
    // The near misses: "jav" only begins with ja, and "de_JA" has it as the territory, not the
    // language.
    for (const char *name : {"", "C", "C.UTF-8", "POSIX", "en_US.UTF-8", "j", "jav", "de_JA"})
        QTest::newRow(name) << QString::fromLatin1(name) << false;
}

void TestTexts::localeNamesOfJapanese()
{
    QFETCH(QString, name);
    QFETCH(bool, japanese);
    QCOMPARE(cli::namesJapanese(name.toStdString()), japanese);
}

void TestTexts::parserErrorsInJapanese_data()
{
    QTest::addColumn<QStringList>("arguments");
    QTest::addColumn<QString>("english");
    QTest::addColumn<QString>("japanese");
    // English names the option without its dashes, Japanese with the dashes that were typed.
    QTest::newRow("unknown long") << QStringList{"--bogus"}
                                  << QStringLiteral("Unknown option 'bogus'.")
                                  << QStringLiteral("「--bogus」は不明なオプションです");
    QTest::newRow("unknown short, as typed")
        << QStringList{"-x"} << QStringLiteral("Unknown option 'x'.")
        << QStringLiteral("「-x」は不明なオプションです");
    // One letter given after two dashes was typed long.
    QTest::newRow("one letter, long")
        << QStringList{"--x=1"} << QStringLiteral("Unknown option 'x'.")
        << QStringLiteral("「--x」は不明なオプションです");
    // "-xq" is read as the two short options x and q, and each is reported by itself.
    QTest::newRow("several") << QStringList{"-xq", "--bogus"}
                             << QStringLiteral("Unknown options: x, q, bogus.")
                             << QStringLiteral("「-x、-q、--bogus」は不明なオプションです");
    // An unknown option is told before a missing value in Japanese, after it in English.
    QTest::newRow("unknown and missing")
        << QStringList{"--bogus", "--start"} << QStringLiteral("Missing value after '--start'.")
        << QStringLiteral("「--bogus」は不明なオプションです");
    // r is a switch and s wants a value, so the cluster ends with the value missing; the message
    // names the whole "-rs" as typed.
    QTest::newRow("missing value")
        << QStringList{"-rs"} << QStringLiteral("Missing value after '-rs'.")
        << QStringLiteral("「-rs」の後に値がありません");
    QTest::newRow("value of a switch")
        << QStringList{"--recursive=yes"} << QStringLiteral("Unexpected value after '--recursive'.")
        << QStringLiteral("「--recursive」は値を取りません");
}

void TestTexts::parserErrorsInJapanese()
{
    QFETCH(QStringList, arguments);
    QFETCH(QString, english);
    QFETCH(QString, japanese);
    // The first element is the program's name, as in argv; the options under test come after it.
    std::vector<std::string> given{"morvent-scan"};
    for (const QString &a : arguments)
        given.push_back(a.toStdString());
    for (const auto &[language, expected] : {std::pair{cli::Language::English, english},
                                             std::pair{cli::Language::Japanese, japanese}}) {
        cli::useLanguage(language);
        // A new parser for each language, so nothing from the first parse reaches the second.
        cli::CommandLineParser parser;
        // The value name "N" makes --start take a value; --recursive has none and is a switch.
        parser.addOptions(
            {cli::CommandLineOption(std::vector<std::string>{"r", "recursive"}),
             cli::CommandLineOption(std::vector<std::string>{"s", "start"}, "", "N")});
        QVERIFY(!parser.parse(given));
        QCOMPARE(QString::fromStdString(parser.errorText()), expected);
    }
}

void TestTexts::argumentsShown_data()
{
    QTest::addColumn<QByteArray>("bytes");
    QTest::addColumn<QByteArray>("shown");
    QTest::newRow("ASCII") << QByteArray("shot_010/f_####.exr")
                           << QByteArray("shot_010/f_####.exr");
    QTest::newRow("UTF-8") << QByteArray("カット/é") << QByteArray("カット/é");
    QTest::newRow("Latin-1 byte") << QByteArray("caf\xe9.exr") << QByteArray("caf\xef\xbf\xbd.exr");
    // e3 82 begins a three-byte character that never ends. Each stray byte gets its own U+FFFD (ef
    // bf bd), so two bytes give two marks.
    QTest::newRow("cut sequence") << QByteArray("a\xe3\x82")
                                  << QByteArray("a\xef\xbf\xbd\xef\xbf\xbd");
    // ed a0 80 would encode U+D800, which UTF-8 does not allow, so all three bytes are replaced
    // and the x survives.
    QTest::newRow("a surrogate written in UTF-8")
        << QByteArray("\xed\xa0\x80x") << QByteArray("\xef\xbf\xbd\xef\xbf\xbd\xef\xbf\xbdx");
    QTest::newRow("empty") << QByteArray() << QByteArray();
}

void TestTexts::argumentsShown()
{
    // The test runs under C.UTF-8.
    QFETCH(QByteArray, bytes);
    QFETCH(QByteArray, shown);
    // Compared as bytes, since decoding to QString would itself turn bad bytes into U+FFFD and
    // hide one that was passed through.
    QCOMPARE(QByteArray::fromStdString(cli::shownText(bytes.toStdString())), shown);
}

QTEST_GUILESS_MAIN(TestTexts)
#include "tst_texts.moc"
