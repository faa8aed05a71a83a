// SPDX-License-Identifier: MIT
#pragma once

// The folder that morvent-scan's tests ask: every kind of entry that may stand where a name is
// asked for.
#include <QFile>
#include <QTemporaryDir>
#include <QTest>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

inline void write(const QString &path, const QByteArray &bytes)
{
    QFile f(path);
    QVERIFY(f.open(QIODevice::WriteOnly));
    f.write(bytes);
}

struct Fixture
{
    QTemporaryDir dir;
    QString path;
    Fixture()
    {
        path = dir.path();
        auto at = [this](const char *name) { return QFile::encodeName(path) + '/' + name; };
        write(QString::fromUtf8(at("s_00.jpg")), "0123456789"); // regular
        write(QString::fromUtf8(at("target")), "0123456789");
        ::symlink("target", at("s_01.jpg").constData());  // link to a file
        ::symlink("nowhere", at("s_02.jpg").constData()); // dangling link
        ::mkdir(at("s_03.jpg").constData(), 0755);        // folder
        ::mkfifo(at("s_04.jpg").constData(), 0600);       // FIFO
        write(QString::fromUtf8(at(".s_05.jpg")), "x");   // hidden, not s_05
        write(QString::fromUtf8(at("s_06.jpg")), "");     // empty
        const int fd = ::open(at("s_07\xff.jpg").constData(), O_WRONLY | O_CREAT, 0644);
        ::close(fd); // not UTF-8
        write(QString::fromUtf8(at("s_08.jpg")), "0123456789");
        write(QString::fromUtf8(at("t_10.jpg")), "0123456789");
        write(QString::fromUtf8(at("u_010.jpg")), "0123456789");
        write(QString::fromUtf8(at("画像_1.png")), "x");
    }
    // A name that is not UTF-8 is one QDir cannot remove.
    ~Fixture() { ::unlink((QFile::encodeName(path) + "/s_07\xff.jpg").constData()); }
};
