// SPDX-License-Identifier: MIT
// Feeds random files to the profile reader and random values to the writer: a write followed
// by a read gives back what was written, by the buffered reader and the whole one alike; the
// buffered reader gives the start of what the whole one reads; and every other line of the
// file survives the write.
#include "core/profile_file.h"

#include <QByteArray>
#include <QList>
#include <optional>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <dirent.h>
#include <fcntl.h>
#include <unistd.h>

namespace {

const char *const kKeys[] = {"FOLDER", "FRONT", "START", "END", "FIGURE", "REAR"};

char g_folder[4096];

void removeFolder()
{
    if (DIR *dir = ::opendir(g_folder)) {
        while (const dirent *entry = ::readdir(dir)) {
            if (std::strcmp(entry->d_name, ".") != 0 && std::strcmp(entry->d_name, "..") != 0)
                ::unlinkat(::dirfd(dir), entry->d_name, 0);
        }
        ::closedir(dir);
    }
    ::rmdir(g_folder);
}

// The files live in a folder of the run's own in $TMPDIR (or /tmp), removed when the run ends:
// at its exit, and, when it ends otherwise (a crash, a timeout, a kill), by a child that waits
// for the pipe that only the fuzzer holds open to close.
void makeFolder()
{
    const char *tmp = std::getenv("TMPDIR");
    std::snprintf(g_folder, sizeof g_folder, "%s/morvent-fuzz-XXXXXX", tmp && *tmp ? tmp : "/tmp");
    int pipeEnds[2];
    if (!::mkdtemp(g_folder) || ::pipe2(pipeEnds, O_CLOEXEC) != 0)
        std::abort();
    const pid_t child = ::fork();
    if (child < 0)
        std::abort();
    if (child == 0) {
        // Out of the fuzzer's session, so that what stops the fuzzer (Ctrl+C, a hang-up)
        // leaves it to clean up, and with its output nowhere, so that it holds up no reader.
        ::setsid();
        const int null = ::open("/dev/null", O_RDWR);
        for (int fd = 0; fd <= 2; ++fd)
            ::dup2(null, fd);
        ::close(pipeEnds[1]);
        for (char byte;;) {
            const ssize_t n = ::read(pipeEnds[0], &byte, 1);
            if (n == 0 || (n < 0 && errno != EINTR))
                break;
        }
        removeFolder();
        ::_exit(0);
    }
    ::close(pipeEnds[0]); // the other end stays open until the fuzzer ends
    std::atexit(removeFolder);
}

QByteArray filePath()
{
    return QByteArray(g_folder) + "/Morvent.ini";
}

void writeFile(const QByteArray &path, const QByteArray &content)
{
    const int fd = ::open(path.constData(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
    if (fd < 0 || ::write(fd, content.constData(), size_t(content.size())) != content.size())
        std::abort();
    ::close(fd);
}

QByteArray readFile(const QByteArray &path)
{
    QByteArray out;
    const int fd = ::open(path.constData(), O_RDONLY);
    char buf[65536];
    ssize_t n;
    while ((n = ::read(fd, buf, sizeof buf)) > 0)
        out.append(buf, n);
    ::close(fd);
    return out;
}

QList<QByteArray> lines(const QByteArray &content)
{
    QList<QByteArray> out;
    qsizetype start = content.startsWith("\xEF\xBB\xBF") ? 3 : 0;
    for (qsizetype i = start; i <= content.size(); ++i) {
        if (i == content.size() || content[i] == '\r' || content[i] == '\n') {
            if (i > start || (i < content.size()))
                out << content.mid(start, i - start);
            if (i < content.size() && content[i] == '\r' && i + 1 < content.size() &&
                content[i + 1] == '\n')
                ++i;
            start = i + 1;
        }
    }
    return out;
}

} // namespace

extern "C" int LLVMFuzzerInitialize(int *, char ***)
{
    makeFolder();
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    if (size < 2)
        return 0;
    const QByteArray path = filePath();
    const char *key = kKeys[data[0] % 6];
    // The rest: the file, then after the first 0xFF 0x00 pair the value to write.
    const QByteArray rest(reinterpret_cast<const char *>(data + 1), qsizetype(size - 1));
    const qsizetype split = rest.indexOf(QByteArray("\xFF\x00", 2));
    const QByteArray content = split < 0 ? rest : rest.left(split);
    const QByteArray value = split < 0 ? QByteArray("v") : rest.mid(split + 2);
    writeFile(path, content);

    char small[255];
    core::getPrivateProfileString("INPUT", key, "", small, sizeof small, path);
    if (std::strlen(small) > 254)
        std::abort();
    const std::optional<core::ProfileValue> before = core::readProfileValue("INPUT", key, path);
    if (before ? !before->value.startsWith(QByteArray(small)) : small[0] != '\0')
        std::abort();

    const int stored = core::writePrivateProfileString("INPUT", key, value, path);
    const bool refused = value.contains('\r') || value.contains('\n') || value.contains('\0');
    if (refused) {
        if (stored != 0 || readFile(path) != content)
            std::abort();
        return 0;
    }
    if (stored == 0)
        std::abort();

    QByteArray back(value.size() + 1, 'x');
    core::getPrivateProfileString("INPUT", key, "", back.data(), back.size(), path);
    if (QByteArray(back.constData()) != value)
        std::abort();
    const std::optional<core::ProfileValue> whole = core::readProfileValue("INPUT", key, path);
    if (!whole || whole->value != value)
        std::abort();

    // Every other line survives: either the one key line changed in place, or lines were added
    // and every old line is still there, in order.
    const QList<QByteArray> old = lines(content);
    const QList<QByteArray> after = lines(readFile(path));
    if (after.size() == old.size()) {
        int changed = 0;
        for (qsizetype i = 0; i < old.size(); ++i)
            changed += old[i] != after[i];
        if (changed > 1)
            std::abort();
    } else {
        qsizetype j = 0;
        for (const QByteArray &line : old) {
            while (j < after.size() && after[j] != line)
                ++j;
            if (j == after.size())
                std::abort();
            ++j;
        }
        if (after.size() > old.size() + 3)
            std::abort();
    }
    return 0;
}
