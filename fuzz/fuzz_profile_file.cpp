// Feeds random files to the profile reader and random values to the writer: a write followed
// by a read gives back what was written, and every other line of the file survives the write.
#include "core/profile_file.h"

#include <QByteArray>
#include <QList>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <unistd.h>

namespace {

const char *const kKeys[] = {"FOLDER", "FRONT", "START", "END", "FIGURE", "REAR"};

QByteArray filePath()
{
    static const QByteArray path = [] {
        char dir[] = "/tmp/morvent-fuzz-XXXXXX";
        if (!mkdtemp(dir))
            std::abort();
        return QByteArray(dir) + "/Morvent.ini";
    }();
    return path;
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

    // Every other line survives: either the one key line changed in place, or lines were added
    // and every old line is still there, in order.
    const QList<QByteArray> before = lines(content);
    const QList<QByteArray> after = lines(readFile(path));
    if (after.size() == before.size()) {
        int changed = 0;
        for (qsizetype i = 0; i < before.size(); ++i)
            changed += before[i] != after[i];
        if (changed > 1)
            std::abort();
    } else {
        qsizetype j = 0;
        for (const QByteArray &line : before) {
            while (j < after.size() && after[j] != line)
                ++j;
            if (j == after.size())
                std::abort();
            ++j;
        }
        if (after.size() > before.size() + 3)
            std::abort();
    }
    return 0;
}
