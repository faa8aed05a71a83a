// Where the single-instance lock lives, with the shared places made in temporary folders.
#include "platform/instance_lock.h"
#include "support/failure_of.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <QTest>
#include <sys/stat.h>
#include <unistd.h>

using platform::InstanceLock;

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
        places.home = path("home");
        for (const char *d : {"run-user", "tmp", "home"})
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
};

} // namespace

class TestInstanceLock : public QObject
{
    Q_OBJECT

  private slots:
    void placeFollowsTheUser();
    void sharedFolderOfAnotherUserLocksNobodyOut();
    void lockIsHeldOnce();
};

void TestInstanceLock::placeFollowsTheUser()
{
    Machine m;
    const QByteArray runtime = m.makeFolder("runtime", 0700);
    m.places.runtimeDir = runtime;
    QCOMPARE(InstanceLock::lockFile(m.places), runtime + "/morvent.lock");

    // Unusable runtime folders fall through to the same place as no runtime folder at all.
    const QByteArray tmpLock = m.places.tmp + "/morvent-" + m.uid() + "/morvent.lock";
    for (const QByteArray &unusable : {QByteArray("relative/run"), QByteArray(),
                                       m.makeFolder("open", 0755), m.path("missing")}) {
        m.places.runtimeDir = unusable;
        QCOMPARE(InstanceLock::lockFile(m.places), tmpLock);
    }
    struct stat st;
    QCOMPARE(::lstat(QByteArray(m.places.tmp + "/morvent-" + m.uid()).constData(), &st), 0);
    QCOMPARE(st.st_mode & 07777, mode_t(0700));

    // The user's runtime folder under /run/user comes before /tmp, whatever the environment.
    const QByteArray runUser = m.places.runUser + '/' + m.uid();
    QCOMPARE(::mkdir(runUser.constData(), 0700), 0);
    m.places.runtimeDir.clear();
    QCOMPARE(InstanceLock::lockFile(m.places), runUser + "/morvent.lock");
    m.places.runtimeDir = "relative";
    QCOMPARE(InstanceLock::lockFile(m.places), runUser + "/morvent.lock");
}

void TestInstanceLock::sharedFolderOfAnotherUserLocksNobodyOut()
{
    Machine m;
    const QByteArray shared = m.places.tmp + "/morvent-" + m.uid();
    // A link in its place, even to a private folder of the user's.
    const QByteArray mine = m.makeFolder("mine", 0700);
    QCOMPARE(::symlink(mine.constData(), shared.constData()), 0);
    QCOMPARE(InstanceLock::lockFile(m.places), m.places.home + "/.morvent.lock");
    QCOMPARE(InstanceLock::acquire(InstanceLock::lockFile(m.places)),
             InstanceLock::Result::Acquired);
    ::unlink(shared.constData());
    // A folder others may enter.
    QCOMPARE(::mkdir(shared.constData(), 0777), 0);
    ::chmod(shared.constData(), 0777);
    QCOMPARE(InstanceLock::lockFile(m.places), m.places.home + "/.morvent.lock");
    if (::geteuid() != 0)
        QSKIP("only root can make a folder of another user; run the suite as root to check it");
    // A private folder made by another user.
    ::chmod(shared.constData(), 0700);
    QCOMPARE(::chown(shared.constData(), kOther, kOther), 0);
    QCOMPARE(InstanceLock::lockFile(m.places), m.places.home + "/.morvent.lock");
    // A runtime folder of another user is not the user's either.
    const QByteArray runtime = m.makeFolder("runtime", 0700);
    QCOMPARE(::chown(runtime.constData(), kOther, kOther), 0);
    m.places.runtimeDir = runtime;
    QCOMPARE(InstanceLock::lockFile(m.places), m.places.home + "/.morvent.lock");
}

void TestInstanceLock::lockIsHeldOnce()
{
    Machine m;
    const QByteArray file = InstanceLock::lockFile(m.places);
    QCOMPARE(InstanceLock::acquire(file), InstanceLock::Result::Acquired);
    // Another open file description of the same file is another copy of the program.
    QCOMPARE(InstanceLock::acquire(file), InstanceLock::Result::HeldByAnother);
    // A link in place of the lock file is refused.
    const QByteArray link = m.path("link.lock");
    QCOMPARE(::symlink(file.constData(), link.constData()), 0);
    QCOMPARE(failureOf([&] { InstanceLock::acquire(link); }), 75);
    QCOMPARE(InstanceLock::acquire(QByteArray()), InstanceLock::Result::Acquired);
}

QTEST_GUILESS_MAIN(TestInstanceLock)
#include "tst_instance_lock.moc"
