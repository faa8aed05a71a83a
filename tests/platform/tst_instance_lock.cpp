// SPDX-License-Identifier: MIT
// Where the single-instance lock lives and who can hold it, with the shared places made in
// temporary folders and abstract socket names of the test's own.
#include "platform/instance_lock.h"
#include "support/failure_of.h"

#include <QCryptographicHash>
#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <QTest>
#include <cerrno>
#include <cstddef>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <memory>
#include <sys/file.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>
#include <vector>

using platform::InstanceLock;
using Result = InstanceLock::Result;

namespace {

constexpr uid_t kOther = 65534; // nobody

struct Machine
{
    QTemporaryDir root;
    InstanceLock::Places places;

    Machine()
    {
        places.uid = ::getuid();
        places.runUser = path("run-user");
        places.tmp = path("tmp");
        // Unique to this machine, so no test meets a Morvent the user runs, or another test.
        places.socketName =
            "morvent-test-" +
            QCryptographicHash::hash(path(""), QCryptographicHash::Sha256).toHex().left(24);
        for (const char *d : {"run-user", "tmp"})
            QDir().mkpath(QString::fromUtf8(path(d)));
        ::chmod(places.tmp.constData(), 01777);
    }
    QByteArray path(const char *name) const { return QFile::encodeName(root.path()) + '/' + name; }
    QByteArray makeFolder(const char *name, mode_t mode) const
    {
        QByteArray p = path(name);
        ::mkdir(p.constData(), mode);
        ::chmod(p.constData(), mode);
        return p;
    }
    QByteArray uid() const { return QByteArray::number(uint(places.uid)); }
    QByteArray runUserFolder() const { return places.runUser + '/' + uid(); }
    QByteArray tmpFolder() const { return places.tmp + "/morvent-" + uid(); }
    // The abstract socket's name at that attempt.
    QByteArray socketName(int attempt) const
    {
        QByteArray base = places.socketName + '-' + uid();
        if (!places.display.isEmpty())
            base += '-' + places.display;
        return attempt == 0 ? base : base + '-' + QByteArray::number(attempt);
    }
    // No folder for a lock file: the socket guards alone.
    void withoutLockFile() { places.tmp = path("no-such-folder"); }
};

sockaddr_un abstractAddress(const QByteArray &name, socklen_t &length)
{
    sockaddr_un address{};
    address.sun_family = AF_UNIX;
    std::memcpy(address.sun_path + 1, name.constData(), size_t(name.size()));
    length = socklen_t(offsetof(sockaddr_un, sun_path) + 1 + size_t(name.size()));
    return address;
}

// A socket bound to an abstract name, by whoever the process is while it is made.
struct NameHolder
{
    int fd = -1;
    NameHolder(const QByteArray &name, bool listens)
    {
        socklen_t length;
        const sockaddr_un address = abstractAddress(name, length);
        fd = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
        if (::bind(fd, reinterpret_cast<const sockaddr *>(&address), length) != 0 ||
            (listens && ::listen(fd, 8) != 0)) {
            ::close(fd);
            fd = -1;
        }
    }
    ~NameHolder()
    {
        if (fd >= 0)
            ::close(fd);
    }
    NameHolder(const NameHolder &) = delete;
    NameHolder &operator=(const NameHolder &) = delete;
};

// The user that listens on the name, or -1 when nobody does.
int listenerOf(const QByteArray &name)
{
    socklen_t length;
    const sockaddr_un address = abstractAddress(name, length);
    const int fd = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
    int uid = -1;
    if (::connect(fd, reinterpret_cast<const sockaddr *>(&address), length) == 0) {
        ucred peer{};
        socklen_t size = sizeof peer;
        if (::getsockopt(fd, SOL_SOCKET, SO_PEERCRED, &peer, &size) == 0)
            uid = int(peer.uid);
    }
    ::close(fd);
    return uid;
}

// Whether a process holds the flock on the file.
bool isLocked(const QByteArray &path)
{
    const int fd = ::open(path.constData(), O_RDONLY | O_CLOEXEC);
    if (fd < 0)
        return false;
    const bool held = ::flock(fd, LOCK_EX | LOCK_NB) != 0 && errno == EWOULDBLOCK;
    ::close(fd);
    return held;
}

// While it lives, the process acts as another user: what it binds and listens on is theirs.
struct ActingAs
{
    bool ok;
    explicit ActingAs(uid_t uid) : ok(::seteuid(uid) == 0) {}
    ~ActingAs()
    {
        if (ok && ::seteuid(0) != 0)
            std::abort();
    }
    ActingAs(const ActingAs &) = delete;
    ActingAs &operator=(const ActingAs &) = delete;
};

} // namespace

class TestInstanceLock : public QObject
{
    Q_OBJECT

  private slots:
    void placeFollowsTheUser();
    void unusableRuntimeFolderFallsBackToTmp_data();
    void unusableRuntimeFolderFallsBackToTmp();
    void plantedSharedFolderSplitsNothing_data();
    void plantedSharedFolderSplitsNothing();
    void lockIsHeldOnce();
    void eitherHolderRefusesTheCopy();
    void nameOfAnotherUserIsPassedOver();
    void nameBoundWithoutListeningIsPassedOver();
    void namesAllTakenByOthersLockNobodyOut();
    void checksNeverFillTheHoldersQueue();
    void sessionNamesTheDisplay_data();
    void sessionNamesTheDisplay();
    void oneCopyForEachDisplay();
};

void TestInstanceLock::placeFollowsTheUser()
{
    Machine m;
    // A private folder in /tmp, whatever the umask, when there is no runtime folder.
    const mode_t umask = ::umask(0277);
    QCOMPARE(InstanceLock::lockFile(m.places), m.tmpFolder() + "/morvent.lock");
    ::umask(umask);
    struct stat st;
    QCOMPARE(::lstat(m.tmpFolder().constData(), &st), 0);
    QCOMPARE(st.st_mode & 07777, mode_t(0700));
    QCOMPARE(InstanceLock::lockFile(m.places), m.tmpFolder() + "/morvent.lock");

    // The user's runtime folder under /run/user comes first.
    QCOMPARE(::mkdir(m.runUserFolder().constData(), 0700), 0);
    QCOMPARE(InstanceLock::lockFile(m.places), m.runUserFolder() + "/morvent.lock");
}

void TestInstanceLock::unusableRuntimeFolderFallsBackToTmp_data()
{
    QTest::addColumn<QByteArray>("kind");
    QTest::newRow("missing") << QByteArray("missing");
    QTest::newRow("open to others") << QByteArray("0755");
    QTest::newRow("not writable") << QByteArray("0500");
    QTest::newRow("a link to a private folder") << QByteArray("link");
    QTest::newRow("a file") << QByteArray("file");
    QTest::newRow("another user's") << QByteArray("other");
}

void TestInstanceLock::unusableRuntimeFolderFallsBackToTmp()
{
    QFETCH(QByteArray, kind);
    Machine m;
    const QByteArray folder = m.runUserFolder();
    if (kind == "0755" || kind == "0500" || kind == "other") {
        QCOMPARE(::mkdir(folder.constData(), 0700), 0);
        QCOMPARE(::chmod(folder.constData(), kind == "0500"   ? 0500
                                             : kind == "0755" ? 0755
                                                              : 0700),
                 0);
    } else if (kind == "link") {
        QCOMPARE(::symlink(m.makeFolder("mine", 0700).constData(), folder.constData()), 0);
    } else if (kind == "file") {
        QVERIFY(QFile(QString::fromUtf8(folder)).open(QIODevice::WriteOnly));
    }
    if (kind == "other") {
        if (::geteuid() != 0)
            QSKIP("only root can make a folder of another user; run the suite as root to check it");
        QCOMPARE(::chown(folder.constData(), kOther, kOther), 0);
    }
    QCOMPARE(InstanceLock::lockFile(m.places), m.tmpFolder() + "/morvent.lock");
}

void TestInstanceLock::plantedSharedFolderSplitsNothing_data()
{
    QTest::addColumn<QByteArray>("kind");
    QTest::newRow("a link to a folder of the user's") << QByteArray("link");
    QTest::newRow("a folder others may enter") << QByteArray("0777");
    QTest::newRow("a private folder of another user") << QByteArray("other");
    QTest::newRow("a file") << QByteArray("file");
}

void TestInstanceLock::plantedSharedFolderSplitsNothing()
{
    // What another user made in /tmp in the user's name: there is no lock file, but the copies
    // of the user still find one another, and the first one runs.
    QFETCH(QByteArray, kind);
    Machine m;
    const QByteArray shared = m.tmpFolder();
    if (kind == "link") {
        QCOMPARE(::symlink(m.makeFolder("mine", 0700).constData(), shared.constData()), 0);
    } else if (kind == "file") {
        QVERIFY(QFile(QString::fromUtf8(shared)).open(QIODevice::WriteOnly));
    } else {
        QCOMPARE(::mkdir(shared.constData(), 0700), 0);
        QCOMPARE(::chmod(shared.constData(), kind == "0777" ? 0777 : 0700), 0);
    }
    if (kind == "other") {
        if (::geteuid() != 0)
            QSKIP("only root can make a folder of another user; run the suite as root to check it");
        QCOMPARE(::chown(shared.constData(), kOther, kOther), 0);
    }
    QCOMPARE(InstanceLock::lockFile(m.places), QByteArray());
    QCOMPARE(InstanceLock::acquire(m.places), Result::Acquired);
    QCOMPARE(InstanceLock::acquire(m.places), Result::HeldByAnother);
    QCOMPARE(listenerOf(m.socketName(0)), int(m.places.uid));
    QCOMPARE(QDir(QString::fromUtf8(m.path("mine")))
                 .entryList(QDir::NoDotAndDotDot | QDir::AllEntries | QDir::Hidden),
             QStringList());
}

void TestInstanceLock::lockIsHeldOnce()
{
    Machine m;
    const QByteArray file = InstanceLock::lockFile(m.places);
    QCOMPARE(InstanceLock::acquire(m.places), Result::Acquired);
    QVERIFY(isLocked(file));
    QCOMPARE(listenerOf(m.socketName(0)), int(m.places.uid));
    // Another acquire in the same process stands for another copy of the program.
    QCOMPARE(InstanceLock::acquire(m.places), Result::HeldByAnother);
    QVERIFY(isLocked(file));

    // A link in place of the lock file is refused.
    Machine linked;
    const QByteArray lock = InstanceLock::lockFile(linked.places);
    QCOMPARE(::symlink(linked.path("elsewhere.lock").constData(), lock.constData()), 0);
    QCOMPARE(failureOf([&] { InstanceLock::acquire(linked.places); }), 75);
    QVERIFY(!QFile::exists(QString::fromUtf8(linked.path("elsewhere.lock"))));
}

void TestInstanceLock::eitherHolderRefusesTheCopy()
{
    // A copy that holds only the lock file: one that could not see its socket (another
    // network namespace).
    Machine m;
    const QByteArray file = InstanceLock::lockFile(m.places);
    const int other = ::open(file.constData(), O_RDWR | O_CREAT | O_CLOEXEC, 0600);
    QCOMPARE(::flock(other, LOCK_EX | LOCK_NB), 0);
    QCOMPARE(InstanceLock::acquire(m.places), Result::HeldByAnother);
    QCOMPARE(listenerOf(m.socketName(0)), -1); // nothing kept
    ::close(other);

    // A copy that holds only the socket: one that found no folder of its own for the lock
    // file (a folder planted in /tmp, since taken away).
    Machine n;
    InstanceLock::Places planted = n.places;
    planted.tmp = n.path("no-such-folder");
    QCOMPARE(InstanceLock::acquire(planted), Result::Acquired);
    QCOMPARE(InstanceLock::acquire(n.places), Result::HeldByAnother);
    QVERIFY(!isLocked(InstanceLock::lockFile(n.places))); // nothing kept
}

void TestInstanceLock::nameOfAnotherUserIsPassedOver()
{
    if (::geteuid() != 0)
        QSKIP("only root can listen as another user; run the suite as root to check it");
    Machine m;
    m.withoutLockFile();
    NameHolder squatter = [&] {
        ActingAs nobody(kOther);
        return NameHolder(m.socketName(0), true);
    }();
    QVERIFY(squatter.fd >= 0);
    QCOMPARE(listenerOf(m.socketName(0)), int(kOther));
    QCOMPARE(InstanceLock::acquire(m.places), Result::Acquired);
    QCOMPARE(listenerOf(m.socketName(1)), int(m.places.uid));
    QCOMPARE(InstanceLock::acquire(m.places), Result::HeldByAnother);
}

void TestInstanceLock::nameBoundWithoutListeningIsPassedOver()
{
    // Bound but never listening: nobody can tell who holds it, so it is not the user's copy.
    Machine m;
    m.withoutLockFile();
    const NameHolder squatter(m.socketName(0), false);
    QVERIFY(squatter.fd >= 0);
    QCOMPARE(InstanceLock::acquire(m.places), Result::Acquired);
    QCOMPARE(listenerOf(m.socketName(0)), -1);
    QCOMPARE(listenerOf(m.socketName(1)), int(m.places.uid));
    QCOMPARE(InstanceLock::acquire(m.places), Result::HeldByAnother);
}

void TestInstanceLock::namesAllTakenByOthersLockNobodyOut()
{
    // With every name taken and no folder for a lock file, there is nothing left to guard
    // with: the copy runs rather than never start.
    Machine m;
    m.withoutLockFile();
    std::vector<std::unique_ptr<NameHolder>> squatters;
    for (int attempt = 0; attempt < InstanceLock::kSocketNames; ++attempt) {
        squatters.push_back(std::make_unique<NameHolder>(m.socketName(attempt), false));
        QVERIFY(squatters.back()->fd >= 0);
    }
    QCOMPARE(InstanceLock::acquire(m.places), Result::Acquired);
    // With a lock file, that guards alone.
    Machine n;
    for (int attempt = 0; attempt < InstanceLock::kSocketNames; ++attempt)
        squatters.push_back(std::make_unique<NameHolder>(n.socketName(attempt), false));
    QCOMPARE(InstanceLock::acquire(n.places), Result::Acquired);
    QCOMPARE(InstanceLock::acquire(n.places), Result::HeldByAnother);
}

void TestInstanceLock::checksNeverFillTheHoldersQueue()
{
    // More checks than the kernel queues connections for: each is answered, so each still
    // sees the copy that holds the name.
    Machine m;
    m.withoutLockFile();
    QCOMPARE(InstanceLock::acquire(m.places), Result::Acquired);
    QFile limit(QStringLiteral("/proc/sys/net/core/somaxconn"));
    const int queued = limit.open(QIODevice::ReadOnly) ? limit.readAll().trimmed().toInt() : 4096;
    for (int check = 0; check < qMin(queued, 65536) + 64; ++check)
        QCOMPARE(InstanceLock::acquire(m.places), Result::HeldByAnother);
    QCOMPARE(listenerOf(m.socketName(1)), -1);
}

void TestInstanceLock::sessionNamesTheDisplay_data()
{
    QTest::addColumn<QByteArray>("platform");
    QTest::addColumn<QByteArray>("x11");
    QTest::addColumn<QByteArray>("wayland");
    QTest::addColumn<QByteArray>("session");
    QTest::newRow("the first X display")
        << QByteArray("xcb") << QByteArray(":0") << QByteArray() << QByteArray("x_0");
    QTest::newRow("its screen is the same display")
        << QByteArray("xcb") << QByteArray(":0.1") << QByteArray() << QByteArray("x_0");
    QTest::newRow("unix: is the local host")
        << QByteArray("xcb") << QByteArray("unix:0") << QByteArray() << QByteArray("x_0");
    QTest::newRow("ssh -X") << QByteArray("xcb") << QByteArray("localhost:10.0") << QByteArray()
                            << QByteArray("xlocalhost_10");
    QTest::newRow("another host's") << QByteArray("xcb") << QByteArray("render-07:3")
                                    << QByteArray() << QByteArray("xrender-07_3");
    QTest::newRow("a Wayland socket") << QByteArray("wayland") << QByteArray(":0")
                                      << QByteArray("wayland-1") << QByteArray("wayland-1");
    QTest::newRow("Wayland's default socket")
        << QByteArray("wayland-egl") << QByteArray() << QByteArray() << QByteArray("wayland-0");
    QTest::newRow("a socket named by its path, no folder in the lock's name")
        << QByteArray("wayland") << QByteArray() << QByteArray("/run/user/1000/wl s")
        << QByteArray("_run_user_1000_wl_s");
    QTest::newRow("no display") << QByteArray("offscreen") << QByteArray(":0") << QByteArray()
                                << QByteArray();
}

void TestInstanceLock::sessionNamesTheDisplay()
{
    QFETCH(QByteArray, platform);
    QFETCH(QByteArray, x11);
    QFETCH(QByteArray, wayland);
    QFETCH(QByteArray, session);
    QCOMPARE(InstanceLock::sessionOf(platform, x11, wayland), session);
}

void TestInstanceLock::oneCopyForEachDisplay()
{
    // A second login or an ssh -X session is no second copy; a second copy on one display is.
    Machine m;
    InstanceLock::Places first = m.places;
    first.display = "x_0";
    InstanceLock::Places second = m.places;
    second.display = "xlocalhost_10";
    QCOMPARE(InstanceLock::acquire(first), Result::Acquired);
    QCOMPARE(InstanceLock::acquire(second), Result::Acquired);
    QCOMPARE(InstanceLock::acquire(first), Result::HeldByAnother);
    QCOMPARE(InstanceLock::acquire(second), Result::HeldByAnother);
    // In the one folder of the user's, under names of their own.
    QCOMPARE(InstanceLock::lockFile(first), m.tmpFolder() + "/morvent-x_0.lock");
    QCOMPARE(InstanceLock::lockFile(second), m.tmpFolder() + "/morvent-xlocalhost_10.lock");
    QVERIFY(isLocked(InstanceLock::lockFile(first)));
    QVERIFY(isLocked(InstanceLock::lockFile(second)));
}

QTEST_GUILESS_MAIN(TestInstanceLock)
#include "tst_instance_lock.moc"
