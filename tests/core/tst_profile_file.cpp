// SPDX-License-Identifier: MIT
#include "core/profile_file.h"

#include <QDir>
#include <QFile>
#include <QRandomGenerator>
#include <QTemporaryDir>
#include <QTest>
#include <chrono>
#include <fcntl.h>
#include <future>
#include <sys/stat.h>
#include <unistd.h>

namespace {

// A file that cannot be opened gives a null array, which compares equal to an empty one. Tests
// that must tell a missing file from an empty one therefore check for existence separately.
QByteArray readFile(const QString &path)
{
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

// QVERIFY returns from this helper alone: the test is marked as failed, but the caller goes on
// with its next line. The bytes reach the disk when f is destroyed on return, so callers can read
// the file by its path at once.
void writeFile(const QString &path, const QByteArray &bytes)
{
    QFile f(path);
    QVERIFY(f.open(QIODevice::WriteOnly | QIODevice::Truncate));
    f.write(bytes);
}

// The default is "-", so an absent key can be told from a key with an empty value. The size counts
// the terminating NUL: 255 leaves room for 254 bytes of value.
QByteArray get(const QString &path, const QByteArray &key, qsizetype size = 255,
               const QByteArray &section = "INPUT")
{
    // The filler makes a missing terminator visible as trailing x characters; QByteArray keeps a
    // NUL behind its last byte, so the read below still ends.
    QByteArray buffer(size, 'x');
    core::getPrivateProfileString(section, key, "-", buffer.data(), size, QFile::encodeName(path));
    return QByteArray(buffer.constData());
}

// Returns what the write call returns, which the tests expect to be 1 for a write that was done
// and 0 for one that was refused.
int put(const QString &path, const QByteArray &key, const QByteArray &value,
        const QByteArray &section = "INPUT")
{
    return core::writePrivateProfileString(section, key, value, QFile::encodeName(path));
}

// Pairs keys and values by index, so values must be at least as long as keys. The order of the
// list is kept, and it decides the order in which absent keys are added to the file.
int putAll(const QString &path, const QByteArrayList &keys, const QByteArrayList &values,
           const QByteArray &section = "INPUT")
{
    QList<core::ProfileEntry> entries;
    for (qsizetype i = 0; i < keys.size(); ++i)
        entries.append({keys[i], values[i]});
    return core::writePrivateProfileStrings(section, entries, QFile::encodeName(path));
}

} // namespace

// Runs the profile calls against real files and compares whole file contents, so that a stray
// change to any byte shows. init gives each run its own path, and the tests then create at that
// path what they need: a file, a folder, a link or a FIFO. Reads go through get, single writes
// through put and batches through putAll, while readFile and writeFile bypass the code under test.
// The batch tests rest on the single write: both ways must leave the same bytes.
class TestProfileFile : public QObject
{
    Q_OBJECT

  private slots:
    void init();
    void read_data();
    void read();
    void readCutsAtWholeCharacters();
    void missingFileOrDirectoryGivesTheDefault();
    void firstWriteCreatesTheFile();
    void writeKeepsEveryOtherByte_data();
    void writeKeepsEveryOtherByte();
    void valuesReadBackExactly_data();
    void valuesReadBackExactly();
    void lineBreaksAndBadNamesAreRefused();
    void unwritablePlacesReportZero();
    void linkInPlaceOfTheFileIsFollowed();
    void hugeAndJunkFiles();
    void specialFilesNeverBlock();
    void readOnlyFileIsNotReplaced();
    void foreignLinksAndTargetsAreRefused_data();
    void foreignLinksAndTargetsAreRefused();
    void writesLeaveNoTempFiles();
    void batchWrite_data();
    void batchWrite();
    void batchIsRefusedWhereOneWriteIs();

  private:
    // One folder serves the whole run and is removed with the object, so files of earlier tests
    // are still in it. Checks that list it must filter by the name of their own file.
    QTemporaryDir m_dir;
    QString m_file;
};

// Qt Test calls this before each test function and before each data row. It only picks a name and
// creates nothing, so a test that writes no file first starts with a missing one.
void TestProfileFile::init()
{
    m_file = m_dir.filePath(QStringLiteral("p%1.ini").arg(QRandomGenerator::global()->generate()));
}

void TestProfileFile::read_data()
{
    QTest::addColumn<QByteArray>("content");
    QTest::addColumn<QByteArray>("key");
    QTest::addColumn<QByteArray>("value");
    QTest::newRow("plain") << QByteArray("[INPUT]\r\nFRONT=abc\r\n") << QByteArray("FRONT")
                           << QByteArray("abc");
    QTest::newRow("lower-case names")
        << QByteArray("[input]\r\nfront=abc\r\n") << QByteArray("FRONT") << QByteArray("abc");
    // Blanks are dropped around the section name, the key and the value, but the one inside "a b"
    // stays.
    QTest::newRow("blanks around") << QByteArray(" [ INPUT ] \n  FRONT \t=  a b  \n")
                                   << QByteArray("FRONT") << QByteArray("a b");
    // One matching pair of quotes is removed after the trimming, so the blanks inside it survive.
    QTest::newRow("double quotes")
        << QByteArray("[INPUT]\nFRONT=\" a \"\n") << QByteArray("FRONT") << QByteArray(" a ");
    QTest::newRow("single quotes")
        << QByteArray("[INPUT]\nFRONT='b'\n") << QByteArray("FRONT") << QByteArray("b");
    // Quotes of two different kinds are no pair and stay part of the value.
    QTest::newRow("unmatched quotes")
        << QByteArray("[INPUT]\nFRONT=\"b'\n") << QByteArray("FRONT") << QByteArray("\"b'");
    QTest::newRow("LF only") << QByteArray("[INPUT]\nA=1\nFRONT=2\n") << QByteArray("FRONT")
                             << QByteArray("2");
    QTest::newRow("CR only") << QByteArray("[INPUT]\rA=1\rFRONT=2\r") << QByteArray("FRONT")
                             << QByteArray("2");
    // The mark stands directly before the bracket; if it were not skipped, the first section would
    // not be recognised.
    QTest::newRow("byte-order mark") << QByteArray("\xEF\xBB\xBF[INPUT]\r\nFRONT=x\r\n")
                                     << QByteArray("FRONT") << QByteArray("x");
    QTest::newRow("before the first section") << QByteArray("FRONT=no\r\n[INPUT]\r\nFRONT=yes\r\n")
                                              << QByteArray("FRONT") << QByteArray("yes");
    QTest::newRow("other section")
        << QByteArray("[OTHER]\r\nFRONT=no\r\n") << QByteArray("FRONT") << QByteArray("-");
    QTest::newRow("first of repeated keys")
        << QByteArray("[INPUT]\nFRONT=1\nFRONT=2\n") << QByteArray("FRONT") << QByteArray("1");
    // The search ends with the first [INPUT], although the second one holds the key. Writes follow
    // the same rule, so a value is looked for where it was put.
    QTest::newRow("first of repeated sections")
        << QByteArray("[INPUT]\nA=1\n[X]\n[INPUT]\nFRONT=2\n") << QByteArray("FRONT")
        << QByteArray("-");
    QTest::newRow("comment line") << QByteArray("[INPUT]\n;FRONT=c\n# note\nFRONT=v\n")
                                  << QByteArray("FRONT") << QByteArray("v");
    // A line without an equals sign is no entry, so it does not count as the first FRONT.
    QTest::newRow("no equals sign")
        << QByteArray("[INPUT]\nFRONT\nFRONT=v\n") << QByteArray("FRONT") << QByteArray("v");
    QTest::newRow("nothing after a value is a comment")
        << QByteArray("[INPUT]\nFRONT=v ; c\n") << QByteArray("FRONT") << QByteArray("v ; c");
    QTest::newRow("equals in the value")
        << QByteArray("[INPUT]\nFRONT=a=b\n") << QByteArray("FRONT") << QByteArray("a=b");
    // A key that is present but empty gives an empty value, not the default.
    QTest::newRow("empty value") << QByteArray("[INPUT]\nFRONT=\n") << QByteArray("FRONT")
                                 << QByteArray("");
    QTest::newRow("no line end at the end")
        << QByteArray("[INPUT]\nFRONT=z") << QByteArray("FRONT") << QByteArray("z");
    QTest::newRow("empty file") << QByteArray("") << QByteArray("FRONT") << QByteArray("-");
}

void TestProfileFile::read()
{
    QFETCH(QByteArray, content);
    QFETCH(QByteArray, key);
    QFETCH(QByteArray, value);
    writeFile(m_file, content);
    QCOMPARE(get(m_file, key), value);
}

void TestProfileFile::readCutsAtWholeCharacters()
{
    // Value A is 300 bytes. Value B is 253 bytes and one three-byte character, 256 in all, so it
    // needs a buffer of 257 with the terminator.
    writeFile(m_file, "[INPUT]\nA=" + QByteArray(300, 'a') + "\nB=" + QByteArray(253, 'b') +
                          "\xE3\x81\x82" + "\n");
    // 255 bytes of buffer less the terminator leave 254 of the 300.
    QCOMPARE(get(m_file, "A"), QByteArray(254, 'a'));
    // A three-byte character that does not fit whole is left out.
    QCOMPARE(get(m_file, "B"), QByteArray(253, 'b'));
    // With 257 the character fits exactly: 253 + 3 + 1.
    QCOMPARE(get(m_file, "B", 257), QByteArray(253, 'b') + "\xE3\x81\x82");
}

void TestProfileFile::missingFileOrDirectoryGivesTheDefault()
{
    QCOMPARE(get(m_file, "A"), QByteArray("-"));
    // A folder under the file's name can be neither read nor replaced as a file: the read falls
    // back to the default and the write reports 0.
    QVERIFY(QDir().mkdir(m_file));
    QCOMPARE(get(m_file, "A"), QByteArray("-"));
    QCOMPARE(put(m_file, "A", "1"), 0);
    QDir().rmdir(m_file);
}

// The first write makes the section header as well as the entry, and a file made this way has CR
// LF line ends. The second key goes below the first.
void TestProfileFile::firstWriteCreatesTheFile()
{
    QCOMPARE(put(m_file, "FOLDER", "/x/"), 1);
    QCOMPARE(put(m_file, "FRONT", "Test_"), 1);
    QCOMPARE(readFile(m_file), QByteArray("[INPUT]\r\nFOLDER=/x/\r\nFRONT=Test_\r\n"));
    // A changed value stays on its line: FOLDER remains above FRONT.
    QCOMPARE(put(m_file, "FOLDER", "/y/"), 1);
    QCOMPARE(readFile(m_file), QByteArray("[INPUT]\r\nFOLDER=/y/\r\nFRONT=Test_\r\n"));
    // Nothing is left beside the file.
    QCOMPARE(QDir(m_dir.path()).entryList(QDir::Files).filter(QFileInfo(m_file).fileName()).size(),
             1);
}

void TestProfileFile::writeKeepsEveryOtherByte_data()
{
    QTest::addColumn<QByteArray>("before");
    QTest::addColumn<QByteArray>("key");
    QTest::addColumn<QByteArray>("after");
    // Everything up to the equals sign is kept, indent and lower case included. The blanks around
    // the old value go with it, and the line keeps its LF.
    QTest::newRow("in place, other bytes kept")
        << QByteArray("; mine\n[other]\nk = v\n[input]\n  front = old  \nA=1\n")
        << QByteArray("FRONT")
        << QByteArray("; mine\n[other]\nk = v\n[input]\n  front =new\nA=1\n");
    // The new line goes after the last entry, before the blank line that separates the sections.
    QTest::newRow("new key at the end of its section")
        << QByteArray("[INPUT]\r\nA=1\r\n\r\n[NEXT]\r\nB=2\r\n") << QByteArray("FRONT")
        << QByteArray("[INPUT]\r\nA=1\r\nFRONT=new\r\n\r\n[NEXT]\r\nB=2\r\n");
    // The unfinished last line is ended first, or the new key would become part of the value of A.
    // Added line ends are CR LF even in a file that uses LF.
    QTest::newRow("new key after a last line without an end")
        << QByteArray("[INPUT]\nA=1") << QByteArray("FRONT")
        << QByteArray("[INPUT]\nA=1\r\nFRONT=new\r\n");
    QTest::newRow("new section at the end")
        << QByteArray("\xEF\xBB\xBF[X]\nA=1") << QByteArray("FRONT")
        << QByteArray("\xEF\xBB\xBF[X]\nA=1\r\n[INPUT]\r\nFRONT=new\r\n");
    QTest::newRow("first of repeated keys")
        << QByteArray("[INPUT]\nFRONT=1\nFRONT=2\n") << QByteArray("FRONT")
        << QByteArray("[INPUT]\nFRONT=new\nFRONT=2\n");
    // The lengths are given because the literals contain NUL bytes, where a plain conversion would
    // stop. The 18 bytes before grow by the 11 of FRONT=new and its CR LF to 29.
    QTest::newRow("binary junk kept")
        << QByteArray("\x01\x02\0\xff\n[INPUT]\n\0\0=\x80\n", 18) << QByteArray("FRONT")
        << QByteArray("\x01\x02\0\xff\n[INPUT]\n\0\0=\x80\nFRONT=new\r\n", 29);
}

void TestProfileFile::writeKeepsEveryOtherByte()
{
    QFETCH(QByteArray, before);
    QFETCH(QByteArray, key);
    QFETCH(QByteArray, after);
    writeFile(m_file, before);
    // Set a mode that differs from writeFile's usual result, so that the check at the end shows
    // whether the write carried it over.
    QVERIFY(::chmod(QFile::encodeName(m_file).constData(), 0640) == 0);
    QCOMPARE(put(m_file, key, "new"), 1);
    QCOMPARE(readFile(m_file), after);
    QCOMPARE(get(m_file, key), QByteArray("new"));
    struct stat st;
    QVERIFY(::stat(QFile::encodeName(m_file).constData(), &st) == 0);
    // The mask removes the file type bits and leaves the permissions.
    QCOMPARE(int(st.st_mode & 0777), 0640);
}

// Values that a bare KEY=value line would change on reading, because blanks are trimmed and a pair
// of quotes is removed. The write has to store them so that the read undoes it exactly.
void TestProfileFile::valuesReadBackExactly_data()
{
    QTest::addColumn<QByteArray>("value");
    QTest::newRow("blanks around") << QByteArray("  a b\t");
    QTest::newRow("blanks only") << QByteArray("   ");
    QTest::newRow("quoted") << QByteArray("\"q\"");
    QTest::newRow("single-quoted") << QByteArray("'q'");
    // A single quote mark is both the first and the last character of the value, yet it must not
    // be taken for a pair.
    QTest::newRow("one quote") << QByteArray("\"");
    QTest::newRow("equals and brackets") << QByteArray("=[x]=");
    QTest::newRow("Japanese") << QByteArray("テスト_");
    QTest::newRow("empty") << QByteArray("");
}

void TestProfileFile::valuesReadBackExactly()
{
    QFETCH(QByteArray, value);
    QCOMPARE(put(m_file, "K", value), 1);
    QCOMPARE(get(m_file, "K"), value);
}

// A line break in a value would start a line of its own, and its EVIL=1 would then read as another
// entry. Such input is refused whole instead of being cut or cleaned.
void TestProfileFile::lineBreaksAndBadNamesAreRefused()
{
    writeFile(m_file, "[INPUT]\r\nA=1\r\n");
    QCOMPARE(put(m_file, "A", "x\r\nEVIL=1"), 0);
    QCOMPARE(put(m_file, "A", "x\nEVIL=1"), 0);
    QCOMPARE(put(m_file, "A", "x\rEVIL=1"), 0);
    // The explicit length keeps the NUL and the y behind it; without it the value would be just x,
    // which is valid.
    QCOMPARE(put(m_file, "A", QByteArray("x\0y", 3)), 0);
    // Reading splits at the first equals sign, so this line would come back as key A with the
    // value B=1.
    QCOMPARE(put(m_file, "A=B", "1"), 0);
    QCOMPARE(put(m_file, "", "1"), 0);
    // The bracket would end the section name early when the header is read.
    QCOMPARE(put(m_file, "A", "1", "IN]PUT"), 0);
    // Not one of the refused calls may have touched the file.
    QCOMPARE(readFile(m_file), QByteArray("[INPUT]\r\nA=1\r\n"));
    QCOMPARE(get(m_file, "EVIL"), QByteArray("-"));
}

void TestProfileFile::unwritablePlacesReportZero()
{
    // A folder part that is a regular file: even root cannot write there.
    writeFile(m_file, "x");
    QCOMPARE(put(m_file + QStringLiteral("/Morvent.ini"), "A", "1"), 0);
    // A missing folder is not created for the file; the write just reports 0.
    QCOMPARE(put(m_dir.filePath(QStringLiteral("none/Morvent.ini")), "A", "1"), 0);
    QCOMPARE(readFile(m_file), QByteArray("x"));
}

// Reading and writing both go through the link. A new file renamed over the path of the link would
// leave the target with its old value and the link gone, so both are checked.
void TestProfileFile::linkInPlaceOfTheFileIsFollowed()
{
    const QString target = m_file + QStringLiteral(".target");
    writeFile(target, "[INPUT]\r\nA=1\r\n");
    QVERIFY(QFile::link(target, m_file));
    QCOMPARE(get(m_file, "A"), QByteArray("1"));
    QCOMPARE(put(m_file, "A", "2"), 1);
    QVERIFY(QFileInfo(m_file).isSymLink());
    QCOMPARE(readFile(target), QByteArray("[INPUT]\r\nA=2\r\n"));
}

void TestProfileFile::hugeAndJunkFiles()
{
    // The section is placed behind 40 MiB of comment lines, so a limit on how much is read would
    // make the key disappear.
    QByteArray huge;
    huge.reserve(40 << 20);
    while (huge.size() < (40 << 20))
        huge += "; filler line that nobody reads, over and over\r\n";
    writeFile(m_file, huge + "[INPUT]\r\nA=end\r\n");
    QCOMPARE(get(m_file, "A"), QByteArray("end"));
    QCOMPARE(put(m_file, "B", "b"), 1);
    // The text after the filler is 9 bytes of header and 7 of A=end, which makes 16; the new line
    // B=b adds 5, line ends included.
    QCOMPARE(QFileInfo(m_file).size(), qint64(huge.size() + 16 + 5));

    QByteArray junk(1 << 20, Qt::Uninitialized);
    // The fixed seed gives the same junk in each run, so a failure can be repeated.
    QRandomGenerator rng(42);
    for (char &c : junk)
        c = char(rng.generate());
    // What the first read of the junk returns is not checked; it only has to come back.
    writeFile(m_file, junk);
    get(m_file, "A");
    QCOMPARE(put(m_file, "A", "1"), 1);
    // The write may only add behind the junk, whatever bytes that holds.
    QVERIFY(readFile(m_file).startsWith(junk));
    QCOMPARE(get(m_file, "A"), QByteArray("1"));
}

void TestProfileFile::specialFilesNeverBlock()
{
    // A FIFO in place of the file: nothing waits for a writer or a reader.
    const QByteArray fifo = QFile::encodeName(m_file);
    QCOMPARE(::mkfifo(fifo.constData(), 0600), 0);
    // No one ever opens the other end: a read or write that waited for one would wait forever.
    // They run beside the test, so that such a wait fails the test instead of hanging it; the
    // deadline only bounds that hang.
    auto both = std::async(std::launch::async, [this] {
        // C++ leaves open which of the two arguments is evaluated first, so neither call may
        // depend on the other. With the FIFO both have to return on their own.
        return std::make_pair(get(m_file, "A"), put(m_file, "A", "1"));
    });
    if (both.wait_for(std::chrono::seconds(120)) != std::future_status::ready) {
        // Frees the waiting call: an open of both ends meets every reader and writer.
        const int fd = ::open(fifo.constData(), O_RDWR | O_NONBLOCK | O_CLOEXEC);
        // The descriptor must stay open until the thread is done, since it is the other end the
        // call waits for. Leaving without this release would hang too, because the destructor of a
        // future from std::async waits for its thread.
        both.wait();
        ::close(fd);
        QFAIL("a read or a write of the FIFO waited for the other end");
    }
    const auto [got, written] = both.get();
    QCOMPARE(got, QByteArray("-"));
    QCOMPARE(written, 0);
    struct stat st;
    // lstat looks at the path itself, so a link put in place of the FIFO would not pass.
    QCOMPARE(::lstat(fifo.constData(), &st), 0);
    QVERIFY(S_ISFIFO(st.st_mode)); // still the FIFO, not replaced
    // A device.
    QCOMPARE(get(QStringLiteral("/dev/zero"), "A"), QByteArray("-"));
    // A plain write to /dev/null succeeds, so the 0 comes from refusing the device, not from a
    // failed write.
    QCOMPARE(put(QStringLiteral("/dev/null"), "A", "1"), 0);
}

// Replacing a file by renaming needs write permission on the folder only, so the file's own mode
// would not stop it. The write has to respect that mode itself, and must leave content and mode as
// they were.
void TestProfileFile::readOnlyFileIsNotReplaced()
{
    writeFile(m_file, "[INPUT]\r\nA=1\r\n");
    QFile::setPermissions(m_file, QFile::ReadOwner | QFile::ReadGroup | QFile::ReadOther); // 0444
    QCOMPARE(put(m_file, "A", "2"), 0); // refused even for root
    QCOMPARE(readFile(m_file), QByteArray("[INPUT]\r\nA=1\r\n"));
    struct stat st;
    QCOMPARE(::stat(QFile::encodeName(m_file).constData(), &st), 0);
    QCOMPARE(st.st_mode & 07777, mode_t(0444));
    QCOMPARE(get(m_file, "A"), QByteArray("1")); // and still read
    // With the owner's write permission back, the same call works, so the mode was the reason for
    // the refusal.
    QFile::setPermissions(m_file, QFile::ReadOwner | QFile::WriteOwner);
    QCOMPARE(put(m_file, "A", "3"), 1);
}

// Either foreign owner is enough for a refusal, so each is tried alone and then both together.
void TestProfileFile::foreignLinksAndTargetsAreRefused_data()
{
    QTest::addColumn<bool>("foreignLink");
    QTest::addColumn<bool>("foreignTarget");
    QTest::newRow("link of another user") << true << false;
    QTest::newRow("target of another user") << false << true;
    QTest::newRow("both") << true << true;
}

void TestProfileFile::foreignLinksAndTargetsAreRefused()
{
    QFETCH(bool, foreignLink);
    QFETCH(bool, foreignTarget);
    // Changing the owner of a file needs root, so other users skip these rows instead of failing
    // them.
    if (::geteuid() != 0)
        QSKIP("only root can give a file to another user; run the suite as root to check this");
    const uid_t other = 65534; // nobody
    const QString target = m_file + QStringLiteral(".target");
    writeFile(target, "[INPUT]\r\nA=1\r\n");
    QVERIFY(QFile::link(target, m_file));
    if (foreignTarget)
        QCOMPARE(::chown(QFile::encodeName(target).constData(), other, other), 0);
    // lchown changes the link itself; chown would follow it and change the target, which belongs
    // to the other case.
    if (foreignLink)
        QCOMPARE(::lchown(QFile::encodeName(m_file).constData(), other, other), 0);
    QCOMPARE(put(m_file, "A", "2"), 0);
    QCOMPARE(readFile(target), QByteArray("[INPUT]\r\nA=1\r\n"));
    // The read refuses too: it gives the default although the target holds A=1.
    QCOMPARE(get(m_file, "A"), QByteArray("-"));
    // A regular file of another user is not written either.
    QCOMPARE(::chown(QFile::encodeName(target).constData(), other, other), 0);
    // This time the path is the file itself, so the refusal rests on the file's owner with no link
    // involved.
    QCOMPARE(put(target, "A", "3"), 0);
    QCOMPARE(readFile(target), QByteArray("[INPUT]\r\nA=1\r\n"));
}

// Uses a folder of its own, so that the complete listing can be compared.
void TestProfileFile::writesLeaveNoTempFiles()
{
    // What a killed write left (its marked temp file) goes at the next write, and nothing else.
    QTemporaryDir dir;
    const QString file = dir.filePath(QStringLiteral("Morvent.ini"));
    writeFile(dir.filePath(QStringLiteral("Morvent.ini.morvent-tmp-123-0")), "left over");
    // The name also begins with that of the profile but lacks the temp mark, so a cleanup that
    // matched too widely would delete it.
    writeFile(dir.filePath(QStringLiteral("Morvent.ini.backup")), "the user's");
    QCOMPARE(put(file, "A", "1"), 1);
    QCOMPARE(put(file, "B", "2"), 1);
    QCOMPARE(QDir(dir.path()).entryList(QDir::Files | QDir::Hidden),
             QStringList({"Morvent.ini", "Morvent.ini.backup"}));
    QCOMPARE(readFile(file), QByteArray("[INPUT]\r\nA=1\r\nB=2\r\n"));
}

void TestProfileFile::batchWrite_data()
{
    // before: the file, or null for none; after: null when the batch is refused (the file stays
    // as it was).
    QTest::addColumn<QByteArray>("before");
    QTest::addColumn<QByteArray>("section");
    QTest::addColumn<QByteArrayList>("keys");
    QTest::addColumn<QByteArrayList>("values");
    QTest::addColumn<QByteArray>("after");
    const QByteArrayList ab = {"A", "B"};
    const QByteArrayList v12 = {"1", "2"};
    QTest::newRow("no file") << QByteArray() << QByteArray("INPUT") << ab << v12
                             << QByteArray("[INPUT]\r\nA=1\r\nB=2\r\n");
    // Each value is replaced where its key stands, so b stays above a although the batch names A
    // first. The A in [X] is not touched.
    QTest::newRow("all keys present, in place")
        << QByteArray("; c\n[input]\n b = x \n a=y\n[X]\nA=0\n") << QByteArray("INPUT") << ab << v12
        << QByteArray("; c\n[input]\n b =2\n a=1\n[X]\nA=0\n");
    // B is replaced in place; A and C, which are absent, follow it in batch order, before the
    // blank line.
    QTest::newRow("some keys absent, at the end of the section in order")
        << QByteArray("[INPUT]\r\nB=x\r\n\r\n[X]\r\nA=0\r\n") << QByteArray("INPUT")
        << QByteArrayList{"A", "B", "C"} << QByteArrayList{"1", "2", "3"}
        << QByteArray("[INPUT]\r\nB=2\r\nA=1\r\nC=3\r\n\r\n[X]\r\nA=0\r\n");
    QTest::newRow("absent keys after a last line without an end")
        << QByteArray("[INPUT]\nZ=9") << QByteArray("INPUT") << ab << v12
        << QByteArray("[INPUT]\nZ=9\r\nA=1\r\nB=2\r\n");
    QTest::newRow("section absent, new at the end")
        << QByteArray("\xEF\xBB\xBF[X]\nA=0") << QByteArray("INPUT") << ab << v12
        << QByteArray("\xEF\xBB\xBF[X]\nA=0\r\n[INPUT]\r\nA=1\r\nB=2\r\n");
    // B exists only in the second [INPUT], which is not searched, so it is added to the first one
    // and B=0 stays.
    QTest::newRow("only the first of repeated sections")
        << QByteArray("[INPUT]\nA=0\n[INPUT]\nB=0\n") << QByteArray("INPUT") << ab << v12
        << QByteArray("[INPUT]\nA=1\nB=2\r\n[INPUT]\nB=0\n");
    // Keys match without regard to case, so "a" overrides the earlier "A". The entry keeps its
    // place and its spelling.
    QTest::newRow("a key twice keeps the last value")
        << QByteArray("[INPUT]\r\nA=0\r\n") << QByteArray("INPUT") << QByteArrayList{"A", "B", "a"}
        << QByteArrayList{"1", "2", "3"} << QByteArray("[INPUT]\r\nA=3\r\nB=2\r\n");
    // Bare, the blank of the first value would be trimmed and the quotes of the second removed, so
    // both are stored in double quotes.
    QTest::newRow("values that read back only in quotes")
        << QByteArray() << QByteArray("INPUT") << ab << QByteArrayList{" 1", "'2'"}
        << QByteArray("[INPUT]\r\nA=\" 1\"\r\nB=\"'2'\"\r\n");
    // An empty batch counts as done and returns 1, and even the missing line end is not added.
    QTest::newRow("empty list changes nothing")
        << QByteArray("[INPUT]\nA=0") << QByteArray("INPUT") << QByteArrayList() << QByteArrayList()
        << QByteArray("[INPUT]\nA=0");
    // The file for the refused rows. It already has both keys, so a batch applied in part would
    // show as a changed value.
    const QByteArray kept = "[INPUT]\r\nA=0\r\nB=0\r\n";
    // The bad value comes last: the valid A before it must not be written either, so all entries
    // have to be checked before the first change.
    QTest::newRow("CR LF in the last value")
        << kept << QByteArray("INPUT") << ab << QByteArrayList{"1", "2\r\nC=3"} << QByteArray();
    QTest::newRow("LF in a value")
        << kept << QByteArray("INPUT") << ab << QByteArrayList{"1\nC=3", "2"} << QByteArray();
    QTest::newRow("CR in a value")
        << kept << QByteArray("INPUT") << ab << QByteArrayList{"1", "\r"} << QByteArray();
    QTest::newRow("NUL in a value") << kept << QByteArray("INPUT") << ab
                                    << QByteArrayList{"1", QByteArray("2\0", 2)} << QByteArray();
    QTest::newRow("LF in a key") << kept << QByteArray("INPUT") << QByteArrayList{"A", "B\nC"}
                                 << v12 << QByteArray();
    QTest::newRow("equals sign in a key")
        << kept << QByteArray("INPUT") << QByteArrayList{"A", "B=C"} << v12 << QByteArray();
    QTest::newRow("blank key") << kept << QByteArray("INPUT") << QByteArrayList{"A", " "} << v12
                               << QByteArray();
    // The line would begin with a bracket, like a section header, and the key would not be found
    // again.
    QTest::newRow("key that reads as a section")
        << kept << QByteArray("INPUT") << QByteArrayList{"A", "[B"} << v12 << QByteArray();
    QTest::newRow("bracket in the section")
        << kept << QByteArray("IN]PUT") << ab << v12 << QByteArray();
    QTest::newRow("empty section") << kept << QByteArray("") << ab << v12 << QByteArray();
    QTest::newRow("LF in the section")
        << kept << QByteArray("IN\nPUT") << ab << v12 << QByteArray();
    // A refused batch must not leave a new, empty or partial file behind.
    QTest::newRow("refused with no file")
        << QByteArray() << QByteArray("INPUT") << ab << QByteArrayList{"1", "2\n"} << QByteArray();
}

// Applies the batch to one file and the same entries one at a time to a copy, then compares both
// with the expected bytes. The table marks a missing file and a refusal by null arrays, so the
// checks ask isNull; an empty array would mean a file with no bytes.
void TestProfileFile::batchWrite()
{
    QFETCH(QByteArray, before);
    QFETCH(QByteArray, section);
    QFETCH(QByteArrayList, keys);
    QFETCH(QByteArrayList, values);
    QFETCH(QByteArray, after);
    const QString single = m_file + QStringLiteral(".single");
    if (!before.isNull()) {
        writeFile(m_file, before);
        writeFile(single, before);
    }
    QCOMPARE(putAll(m_file, keys, values, section), after.isNull() ? 0 : 1);
    if (after.isNull()) {
        // readFile cannot tell a missing file from an empty one, so existence is checked first:
        // the refusal must neither create nor remove the file.
        QCOMPARE(QFile::exists(m_file), !before.isNull());
        QCOMPARE(readFile(m_file), before);
        return;
    }
    QCOMPARE(readFile(m_file), after);
    // The same bytes as one write a key.
    for (qsizetype i = 0; i < keys.size(); ++i)
        QCOMPARE(put(single, keys[i], values[i], section), 1);
    QCOMPARE(readFile(single), after);
}

// The batch must refuse the same places as put does, and clean up after itself on each failing
// path.
void TestProfileFile::batchIsRefusedWhereOneWriteIs()
{
    // Read-only, a FIFO, a folder part that is a file: nothing is written, nothing is left.
    const QByteArray kept = "[INPUT]\r\nA=0\r\n";
    writeFile(m_file, kept);
    QFile::setPermissions(m_file, QFile::ReadOwner | QFile::ReadGroup | QFile::ReadOther);
    QCOMPARE(putAll(m_file, {"A", "B"}, {"1", "2"}), 0);
    QCOMPARE(readFile(m_file), kept);
    // The FIFO gets a name of its own because the read-only file still occupies m_file, which the
    // next case needs as a folder part.
    const QString fifo = m_file + QStringLiteral(".fifo");
    QCOMPARE(::mkfifo(QFile::encodeName(fifo).constData(), 0600), 0);
    QCOMPARE(putAll(fifo, {"A", "B"}, {"1", "2"}), 0);
    struct stat st;
    QCOMPARE(::lstat(QFile::encodeName(fifo).constData(), &st), 0);
    QVERIFY(S_ISFIFO(st.st_mode));
    QCOMPARE(putAll(m_file + QStringLiteral("/Morvent.ini"), {"A"}, {"1"}), 0);
    // The filter starts with this test's own file name, so that files of other tests in the shared
    // folder are not counted.
    const QString prefix = QFileInfo(m_file).fileName() + QStringLiteral(".morvent-tmp-");
    QCOMPARE(QDir(m_dir.path()).entryList({prefix + u'*'}, QDir::Files | QDir::Hidden),
             QStringList());
}

// Runs the tests with a QCoreApplication but without any GUI, so no display is needed.
QTEST_GUILESS_MAIN(TestProfileFile)
#include "tst_profile_file.moc"
