// SPDX-License-Identifier: MIT
#include "engine/failure.h"
#include "engine/file_presence.h"
#include "support/presence_test.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <QTest>
#include <sys/stat.h>
#include <unistd.h>

namespace {

// Returns -1 for found, 0 for nothing found, or the failure number.
template <typename F> int answerOf(F &&test)
{
    // Puts the three outcomes into one int that a data row can hold. Only engine::Failure is
    // turned into a number; another exception passes through and is not mistaken for an answer.
    try {
        return test() ? -1 : 0;
    } catch (const engine::Failure &f) {
        return f.number();
    }
}

int query(const QString &path)
{
    return answerOf([&] { return core::presenceTest(path); });
}

} // namespace

// The folder is filled once in initTestCase, and the presence tests then only ask about it, so a
// new entry may change the answer of existing wildcard rows. wildcardMatch works on texts alone
// and does not use the folder.
class TestPresence : public QObject
{
    Q_OBJECT

  private slots:
    void initTestCase();
    void presence_data();
    void presence();
    void relativeToTheCurrentFolder();
    void wildcardMatch_data();
    void wildcardMatch();

  private:
    QTemporaryDir m_dir;
};

void TestPresence::initTestCase()
{
    QDir d(m_dir.path());
    auto touch = [&](const QString &name) {
        // The file stays empty and is closed when f goes out of scope; only its presence matters.
        QFile f(d.filePath(name));
        QVERIFY(f.open(QIODevice::WriteOnly));
    };
    touch(QStringLiteral("file.txt"));
    touch(QStringLiteral(".hidden.txt"));
    touch(QStringLiteral("Test_X0007.txt"));
    touch(QStringLiteral("あい.txt"));
    touch(QStringLiteral("[a].txt"));
    QVERIFY(d.mkdir(QStringLiteral("folder.txt")));
    // A folder with a real star in its name, to show that a star before the last "/" is taken
    // literally.
    QVERIFY(d.mkdir(QStringLiteral("wild*dir")));
    touch(QStringLiteral("wild*dir/inside.txt"));
    // Named like the other .txt files, so that only its type can exclude it.
    QCOMPARE(::mkfifo(QFile::encodeName(d.filePath(QStringLiteral("pipe.txt"))).constData(), 0600),
             0);
    QVERIFY(QFile::link(d.filePath(QStringLiteral("file.txt")),
                        d.filePath(QStringLiteral("link.txt"))));
    QVERIFY(QFile::link(d.filePath(QStringLiteral("gone")),
                        d.filePath(QStringLiteral("dangling.txt"))));
    QVERIFY(QFile::link(d.filePath(QStringLiteral("folder.txt")),
                        d.filePath(QStringLiteral("dirlink.txt"))));
    // The link points to itself, so following it never reaches a file and ends in an error, which
    // must count as nothing found.
    QVERIFY(QFile::link(d.filePath(QStringLiteral("loop.txt")),
                        d.filePath(QStringLiteral("loop.txt"))));
}

void TestPresence::presence_data()
{
    QTest::addColumn<QString>("name");
    QTest::addColumn<int>("answer");
    QTest::newRow("regular file") << "file.txt" << -1;
    QTest::newRow("missing") << "nothing.txt" << 0;
    QTest::newRow("directory") << "folder.txt" << 0;
    QTest::newRow("hidden file") << ".hidden.txt" << 0;
    QTest::newRow("pipe") << "pipe.txt" << 0;
    QTest::newRow("link to a file") << "link.txt" << -1;
    QTest::newRow("dangling link") << "dangling.txt" << 0;
    QTest::newRow("link to a folder") << "dirlink.txt" << 0;
    QTest::newRow("link loop") << "loop.txt" << 0;
    QTest::newRow("letter case is exact") << "FILE.txt" << 0;
    // A plain file used as a folder, like a folder that is missing, is the answer 0 and not a
    // failure.
    QTest::newRow("folder that is a file") << "file.txt/x.txt" << 0;
    QTest::newRow("folder that does not exist") << "none/file.txt" << 0;
    // 300 characters are more than the 255 bytes that Linux file systems usually allow for a name.
    // This is failure 52, unlike a name that is merely missing.
    QTest::newRow("name too long") << QString(300, u'a') << 52;
    QTest::newRow("NUL in the name") << QStringLiteral("file.txt") + QChar(0) << 52;
    QTest::newRow("star") << "Test*0007.txt" << -1;
    // The star stands for an empty run: "file*.txt" finds file.txt.
    QTest::newRow("star matches none") << "file*.txt" << -1;
    QTest::newRow("star over a folder") << "folder*" << 0;
    // .hidden.txt would fit if the star could take the leading dot.
    QTest::newRow("star never a hidden file") << "*hidden.txt" << 0;
    QTest::newRow("star never a pipe") << "pipe*" << 0;
    QTest::newRow("star through a link") << "lin*.txt" << -1;
    QTest::newRow("star not through a dangling link") << "dangl*" << 0;
    QTest::newRow("question mark") << "fil?.txt" << -1;
    // "あ" is three bytes in UTF-8 but takes a single question mark, so this finds あい.txt.
    QTest::newRow("question mark is one character") << "?い.txt" << -1;
    QTest::newRow("question mark is not two") << "??い.txt" << 0;
    // Finds [a].txt. Read as a set, "[a]" would ask for a name that begins with "a", and the next
    // row shows that there is none.
    QTest::newRow("brackets are literal") << "[a]*" << -1;
    QTest::newRow("brackets do not form a set") << "a*" << 0;
    QTest::newRow("wildcard in the folder is literal") << "wild*dir/ins*" << -1;
    QTest::newRow("wildcard with a missing folder") << "none/*" << 0;
    // The length counts even for a pattern that could match a short name.
    QTest::newRow("wildcard pattern too long") << QString(300, u'*') << 52;
}

void TestPresence::presence()
{
    QFETCH(QString, name);
    QFETCH(int, answer);
    QCOMPARE(query(m_dir.path() + u'/' + name), answer);
}

void TestPresence::relativeToTheCurrentFolder()
{
    const QString before = QDir::currentPath();
    // The current folder belongs to the whole process, so the old one is put back at the end.
    QDir::setCurrent(m_dir.path());
    QCOMPARE(query(QStringLiteral("file.txt")), -1);
    QCOMPARE(query(QStringLiteral("f*.txt")), -1);
    QCOMPARE(query(QStringLiteral("nothing.txt")), 0);
    QDir::setCurrent(before);
}

void TestPresence::wildcardMatch_data()
{
    QTest::addColumn<QString>("pattern");
    QTest::addColumn<QString>("name");
    QTest::addColumn<bool>("match");
    QTest::newRow("literal") << "abc"
                             << "abc" << true;
    QTest::newRow("prefix only") << "ab"
                                 << "abc" << false;
    QTest::newRow("star empty") << "a*c"
                                << "ac" << true;
    QTest::newRow("star run") << "a*c"
                              << "abbbc" << true;
    // The star first takes nothing and "bc" fits, but "bc" is left over; it has to try again with
    // "bc" inside the star to reach the end of the name.
    QTest::newRow("star backtracks") << "a*bc"
                                     << "abcbc" << true;
    QTest::newRow("two stars") << "*b*"
                               << "abc" << true;
    QTest::newRow("question") << "a?c"
                              << "abc" << true;
    QTest::newRow("question needs one") << "a?c"
                                        << "ac" << false;
    // The character is two units in a QString and four bytes in UTF-8, yet one question mark takes
    // all of it.
    QTest::newRow("question over a surrogate pair")
        << "a?c" << QStringLiteral("a\U0001F600c") << true;
    // The star must leave a whole character for the question mark, not the last byte of one.
    QTest::newRow("star then question over a pair") << "*?" << QStringLiteral("\U0001F600") << true;
    QTest::newRow("question over three bytes") << "?.txt" << QStringLiteral("あ.txt") << true;
    // The three bytes of "あ" cannot be shared out between two question marks.
    QTest::newRow("two questions are not one character")
        << "??.txt" << QStringLiteral("あ.txt") << false;
    QTest::newRow("case") << "ABC"
                          << "abc" << false;
    QTest::newRow("trailing stars") << "abc**"
                                    << "abc" << true;
}

void TestPresence::wildcardMatch()
{
    QFETCH(QString, pattern);
    QFETCH(QString, name);
    QFETCH(bool, match);
    // Matched as UTF-8: '?' takes a whole character, however many bytes it is.
    QCOMPARE(engine::wildcardMatch(core::stdView(pattern.toUtf8()), core::stdView(name.toUtf8())),
             match);
}

// Runs without a display, as only files and texts are tested.
QTEST_GUILESS_MAIN(TestPresence)
#include "tst_file_presence.moc"
