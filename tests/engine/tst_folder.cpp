// SPDX-License-Identifier: MIT
#include "engine/folder.h"

#include <QTemporaryDir>
#include <QTest>
#include <algorithm>
#include <cerrno>
#include <cstring>
#include <dirent.h>
#include <fcntl.h>
#include <memory>
#include <set>
#include <stdexcept>
#include <string>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

namespace {

// A size of 0 still makes the file: the open creates it, and a write of no bytes returns 0. A
// check that fails here returns from this helper only, so the calling test is marked failed but
// runs on.
void writeFile(const std::string &path, std::size_t size)
{
    const engine::UniqueFd fd(::open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644));
    QVERIFY(fd.isValid());
    const std::string bytes(size, 'x');
    QCOMPARE(::write(fd.get(), bytes.data(), bytes.size()), ssize_t(size));
}

// The names that readEntries gives, and their types.
std::vector<std::string> namesOf(int fd)
{
    std::vector<std::string> names;
    const int err = engine::readEntries(fd, [&](const char *name, unsigned char) {
        names.emplace_back(name);
        return true;
    });
    // An errno becomes one more entry, such as "error 20", so a failed reading cannot equal an
    // expected list of names, and the failure message shows the number.
    if (err != 0)
        names.push_back("error " + std::to_string(err));
    // A folder gives its entries in no fixed order. Sorting by bytes makes the lists comparable
    // and puts ".b" before "a", '.' being the lower byte.
    std::sort(names.begin(), names.end());
    return names;
}

} // namespace

// Qt Test calls init() before each test slot and again before each row of data, so a case starts
// in an empty folder, named by m_folder. The slots ending in _data fill the rows that the slot of
// the same name fetches.
class FolderTest : public QObject
{
    Q_OBJECT

  private slots:
    void init();
    void folderPathOfTheEmptyText();
    void openFolder();
    void hiddenNames();
    void entryCounts_data();
    void entryCounts();
    void aQueryThatFailsThrows();
    void readEntriesSkipsDotsAndStops();
    void readEntriesAheadGivesEveryNameInOrder_data();
    void readEntriesAheadGivesEveryNameInOrder();
    void readEntriesAheadGivesEachNamesSize();

  private:
    std::string path(const char *name) const { return m_folder + '/' + name; }

    // The folder on disk goes with this object, so replacing it in init() removes what the case
    // before left. m_folder must be set from the same object.
    std::unique_ptr<QTemporaryDir> m_dir;
    std::string m_folder;
};

void FolderTest::init()
{
    // A folder of its own for each test and each row.
    m_dir = std::make_unique<QTemporaryDir>();
    // When this fails, Qt Test does not run the test slot, so the tests need not check the folder
    // again.
    QVERIFY(m_dir->isValid());
    m_folder = m_dir->path().toStdString();
}

void FolderTest::folderPathOfTheEmptyText()
{
    QCOMPARE(engine::folderPath(std::string()), ".");
    QCOMPARE(engine::folderPath(""), ".");
    const std::string folder = "shots/a";
    // A text that is not empty comes back as it is, with nothing added or resolved.
    QCOMPARE(engine::folderPath(folder), folder.c_str());
}

void FolderTest::openFolder()
{
    // The empty text is the working folder.
    const engine::UniqueFd here(engine::openFolder(std::string()));
    QVERIFY(here.isValid());
    struct stat a;
    struct stat b;
    QCOMPARE(::fstat(here.get(), &a), 0);
    QCOMPARE(::stat(".", &b), 0);
    // An inode number is unique within one device only, so both numbers must agree before the two
    // are the same folder.
    QCOMPARE(a.st_ino, b.st_ino);
    QCOMPARE(a.st_dev, b.st_dev);
    // A file is no folder, nor is a name that names nothing.
    writeFile(path("plain"), 1);
    // Cleared first, so that ENOTDIR below can only come from the call under test.
    errno = 0;
    QCOMPARE(engine::openFolder(path("plain")), -1);
    QCOMPARE(errno, ENOTDIR);
    QCOMPARE(engine::openFolder(path("none")), -1);
    QCOMPARE(errno, ENOENT);
    const engine::UniqueFd fd(engine::openFolder(m_folder));
    QVERIFY(fd.isValid());
    // The flag keeps the descriptor from passing to a program started by exec.
    QVERIFY(::fcntl(fd.get(), F_GETFD) & FD_CLOEXEC);
}

void FolderTest::hiddenNames()
{
    QVERIFY(engine::isHiddenName(".hidden"));
    // The first character decides: "." is hidden, the empty name has no first character and is
    // not, and a dot farther on, as in "a.b", does not matter.
    QVERIFY(engine::isHiddenName("."));
    QVERIFY(!engine::isHiddenName(""));
    QVERIFY(!engine::isHiddenName("shot.0001.exr"));
    QVERIFY(!engine::isHiddenName("a.b"));
}

void FolderTest::entryCounts_data()
{
    QTest::addColumn<QByteArray>("name");
    QTest::addColumn<qint64>("minSize");
    QTest::addColumn<bool>("counts");
    QTest::newRow("a file") << QByteArray("f10") << qint64(0) << true;
    // The least size is inclusive: 10 bytes count at 10 and no longer at 11.
    QTest::newRow("a file of the least size") << QByteArray("f10") << qint64(10) << true;
    QTest::newRow("a file smaller") << QByteArray("f10") << qint64(11) << false;
    QTest::newRow("an empty file") << QByteArray("f0") << qint64(0) << true;
    QTest::newRow("an empty file, a least size") << QByteArray("f0") << qint64(1) << false;
    QTest::newRow("hidden") << QByteArray(".f10") << qint64(0) << false;
    QTest::newRow("a folder") << QByteArray("sub") << qint64(0) << false;
    // The size meant is the target's. The link's own size would be 3, the length of the text
    // "f10", and this row would then fail its least size of 10.
    QTest::newRow("a link to a file") << QByteArray("toFile") << qint64(10) << true;
    QTest::newRow("a link to a file, too small") << QByteArray("toFile") << qint64(11) << false;
    QTest::newRow("a link to a folder") << QByteArray("toSub") << qint64(0) << false;
    QTest::newRow("a dangling link") << QByteArray("dangling") << qint64(0) << false;
    QTest::newRow("a link in a circle") << QByteArray("circle") << qint64(0) << false;
}

void FolderTest::entryCounts()
{
    QFETCH(QByteArray, name);
    QFETCH(qint64, minSize);
    QFETCH(bool, counts);
    writeFile(path("f10"), 10);
    writeFile(path("f0"), 0);
    writeFile(path(".f10"), 10);
    QCOMPARE(::mkdir(path("sub").c_str(), 0755), 0);
    // A relative target is resolved from the link's own folder, not from the working folder.
    // "circle" below names itself, so following it ends in ELOOP.
    QCOMPARE(::symlink("f10", path("toFile").c_str()), 0);
    QCOMPARE(::symlink("sub", path("toSub").c_str()), 0);
    QCOMPARE(::symlink("none", path("dangling").c_str()), 0);
    QCOMPARE(::symlink("circle", path("circle").c_str()), 0);
    const engine::UniqueFd fd(engine::openFolder(m_folder));
    QVERIFY(fd.isValid());
    // The entry's own type, as the folder gives it, and none (the file is asked).
    unsigned char type = DT_UNKNOWN;
    QCOMPARE(engine::readEntries(fd.get(),
                                 [&](const char *entry, unsigned char t) {
                                     if (name != entry)
                                         return true;
                                     // Returning false ends the reading at the entry looked for,
                                     // and the result is still 0.
                                     type = t;
                                     return false;
                                 }),
             0);
    // Asked twice, with the type that the folder gave and with none, because a file system may
    // leave the type unknown. Both ways must answer alike, for links too.
    QCOMPARE(engine::entryCounts(fd.get(), name.constData(), type, minSize), counts);
    QCOMPARE(engine::entryCounts(fd.get(), name.constData(), DT_UNKNOWN, minSize), counts);
}

void FolderTest::aQueryThatFailsThrows()
{
    // A name too long to ask for names nothing the system could say is missing.
    const engine::UniqueFd fd(engine::openFolder(m_folder));
    // Linux allows 255 bytes in one name, so 300 fail with ENAMETOOLONG before it is known whether
    // such a file exists.
    const std::string tooLong(300, 'a');
    try {
        engine::entryCounts(fd.get(), tooLong.c_str(), DT_UNKNOWN, 0);
        QFAIL("no failure");
    } catch (const engine::QueryFailure &failure) {
        QCOMPARE(failure.systemError(), ENAMETOOLONG);
        QVERIFY(!std::string(failure.what()).empty());
    }
    // These three errors mean that the name leads to no file, which is the answer false. Another
    // error, such as EACCES below, leaves the question open and throws.
    QVERIFY(!engine::answerOfQuery(ENOENT, 0, 0));
    QVERIFY(!engine::answerOfQuery(ELOOP, 0, 0));
    QVERIFY(!engine::answerOfQuery(ENOTDIR, 0, 0));
    QVERIFY_THROWS_EXCEPTION(engine::QueryFailure, engine::answerOfQuery(EACCES, 0, 0));
    QVERIFY(engine::answerOfQuery(0, S_IFREG | 0644, 5, 5));
    QVERIFY(!engine::answerOfQuery(0, S_IFDIR | 0755, 5, 0));
}

void FolderTest::readEntriesSkipsDotsAndStops()
{
    writeFile(path("a"), 0);
    writeFile(path(".b"), 0);
    QCOMPARE(::mkdir(path("c").c_str(), 0755), 0);
    const engine::UniqueFd fd(engine::openFolder(m_folder));
    // "." and ".." are left out, but the hidden ".b" is given: the reading itself does not filter
    // hidden names.
    QCOMPARE(namesOf(fd.get()), (std::vector<std::string>{".b", "a", "c"}));
    // Stopped by the entry, then by the batch.
    const engine::UniqueFd again(engine::openFolder(m_folder));
    int seen = 0;
    QCOMPARE(engine::readEntries(again.get(),
                                 [&](const char *, unsigned char) {
                                     ++seen;
                                     return false;
                                 }),
             0);
    QCOMPARE(seen, 1);
    // Opened anew because the position in a folder belongs to the open descriptor, and the earlier
    // readings have moved theirs on.
    const engine::UniqueFd third(engine::openFolder(m_folder));
    int batches = 0;
    seen = 0;
    QCOMPARE(engine::readEntries(
                 third.get(),
                 [&](const char *, unsigned char) {
                     ++seen;
                     return true;
                 },
                 [&] {
                     ++batches;
                     return false;
                 }),
             0);
    QCOMPARE(batches, 1);
    // The three entries were handed over before the batch was asked whether to go on, so stopping
    // there loses none of them.
    QCOMPARE(seen, 3);
    // A descriptor that is no folder: the reading's errno.
    writeFile(path("plain"), 1);
    // Opened with plain open, since openFolder would refuse a file before readEntries saw it.
    const engine::UniqueFd plain(::open(path("plain").c_str(), O_RDONLY | O_CLOEXEC));
    QCOMPARE(engine::readEntries(plain.get(), [](const char *, unsigned char) { return true; }),
             ENOTDIR);
}

void FolderTest::readEntriesAheadGivesEveryNameInOrder_data()
{
    QTest::addColumn<int>("count");
    // In Linux's directory records these names take 56 bytes each, about 2800 in all; the 14000 of
    // the other row take about 64 each, near 900000.
    QTest::newRow("a small folder, read whole at once") << 50;
    // Past half the buffer of a reading: the batches are handed to the second thread.
    QTest::newRow("a large folder, read ahead") << 14000;
}

void FolderTest::readEntriesAheadGivesEveryNameInOrder()
{
    QFETCH(int, count);
    std::set<std::string> made;
    for (int i = 0; i < count; ++i) {
        const std::string name = "frame_with_a_long_enough_name_" + std::to_string(i) + ".exr";
        writeFile(path(name.c_str()), 0);
        made.insert(name);
    }
    const engine::UniqueFd plainFd(engine::openFolder(m_folder));
    std::vector<std::string> plain;
    // The plain reading gives the order that the reading ahead must keep. Both descriptors read
    // the same unchanged folder.
    QCOMPARE(engine::readEntries(plainFd.get(),
                                 [&](const char *name, unsigned char) {
                                     plain.emplace_back(name);
                                     return true;
                                 }),
             0);
    const engine::UniqueFd aheadFd(engine::openFolder(m_folder));
    std::vector<std::string> ahead;
    QCOMPARE(engine::readEntriesAhead(
                 aheadFd.get(),
                 [&](const char *name, unsigned char) {
                     ahead.emplace_back(name);
                     return true;
                 },
                 [] { return true; }),
             0);
    // The folder's own order, each name once.
    QCOMPARE(ahead, plain);
    QCOMPARE(std::set<std::string>(ahead.begin(), ahead.end()), made);
    // The sets above would hide a name given twice; the plain count does not.
    QCOMPARE(ahead.size(), made.size());
    // What the entry throws comes out of the reading.
    const engine::UniqueFd throwingFd(engine::openFolder(m_folder));
    int handed = 0;
    QVERIFY_THROWS_EXCEPTION(std::runtime_error, engine::readEntriesAhead(
                                                     throwingFd.get(),
                                                     [&](const char *, unsigned char) -> bool {
                                                         // The throw comes in the middle: at entry 26 of 50,
                                                         // and at entry 7001 of 14000, when batches are being
                                                         // read ahead.
                                                         if (++handed == count / 2 + 1)
                                                             throw std::runtime_error("stop");
                                                         return true;
                                                     },
                                                     [] { return true; }));
    // No entry is handed over after the one that threw.
    QCOMPARE(handed, count / 2 + 1);
}

void FolderTest::readEntriesAheadGivesEachNamesSize()
{
    // Names of every length a file system allows, so that each place of the NUL in a record's
    // padding is met, beside one that starts with '.'.
    std::set<std::string> made;
    for (int length = 1; length <= 255; ++length) {
        std::string name(std::size_t(length), 'a');
        // The last character is the length's last digit, so a name cut short or run on shows:
        // length 12 gives eleven 'a' and a '2'.
        name.back() = char('0' + length % 10);
        writeFile(path(name.c_str()), 0);
        made.insert(name);
    }
    writeFile(path(".x"), 0);
    made.insert(".x");
    const engine::UniqueFd fd(engine::openFolder(m_folder));
    std::set<std::string> seen;
    QCOMPARE(engine::readEntriesAhead(
                 fd.get(),
                 [&](const char *name, std::size_t size, unsigned char) {
                     // QCOMPARE returns without a value when it fails, which a lambda returning
                     // bool does not allow, hence the inner one. The failure is recorded and the
                     // reading goes on.
                     [&] { QCOMPARE(size, std::strlen(name)); }();
                     // Built from the size given and not up to the NUL, so a wrong size also
                     // spoils the comparison with the names made.
                     seen.emplace(name, size);
                     return true;
                 },
                 [] { return true; }),
             0);
    QCOMPARE(seen, made);
}

QTEST_GUILESS_MAIN(FolderTest)
#include "tst_folder.moc"
