// SPDX-License-Identifier: MIT
#include "core/profile_file.h"

#include "engine/folder.h"

#include "core/code_page.h"
#include "core/paths.h"
#include "engine/blanks.h"

#include <cerrno>
#include <climits>
#include <cstdlib>
#include <cstring>
#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace core {
namespace {

bool isBlank(char c);

QByteArrayView trimmed(QByteArrayView s)
{
    qsizetype b = 0, e = s.size();
    while (b < e && isBlank(s[b]))
        ++b;
    while (e > b && isBlank(s[e - 1]))
        --e;
    return s.sliced(b, e - b);
}

bool isBlank(char c)
{
    return engine::isBlank(char32_t(uchar(c)));
}

bool equalsIgnoringCase(QByteArrayView a, QByteArrayView b)
{
    return a.size() == b.size() && a.compare(b, Qt::CaseInsensitive) == 0;
}

// Raw POSIX I/O, not QFile: the path is bytes in the code page, and Qt would encode it as UTF-8.

// Whether a settings file may be used: a regular file of the user's own, reached directly or
// through one link of the user's own.
bool isOwnRegularFile(const QByteArray &file, const struct stat &target)
{
    if (!S_ISREG(target.st_mode) || target.st_uid != ::geteuid())
        return false;
    struct stat link;
    return ::lstat(file.constData(), &link) == 0 &&
           (!S_ISLNK(link.st_mode) || link.st_uid == ::geteuid());
}

// Opens without ever blocking: a FIFO or a device in place of the file is not waited for.
int openWithoutBlocking(const QByteArray &file)
{
    return ::open(file.constData(), O_RDONLY | O_NONBLOCK | O_NOCTTY | O_CLOEXEC);
}

bool readWholeFile(const QByteArray &file, QByteArray &content, bool &exists,
                   ProfileOwner owner = ProfileOwner::Own)
{
    content.clear();
    exists = false;
    const engine::UniqueFd fd(openWithoutBlocking(file));
    if (!fd.isValid())
        return errno == ENOENT || errno == ENOTDIR;
    struct stat st;
    if (::fstat(fd.get(), &st) != 0 ||
        !(owner == ProfileOwner::Any ? S_ISREG(st.st_mode) : isOwnRegularFile(file, st)))
        return false;
    exists = true;
    char chunk[65536];
    for (;;) {
        const ssize_t n = ::read(fd.get(), chunk, sizeof chunk);
        if (n < 0 && errno == EINTR)
            continue;
        if (n < 0)
            return false;
        if (n == 0)
            break;
        content.append(chunk, n);
    }
    return true;
}

struct Line
{
    qsizetype begin;
    qsizetype end;  // end of the text, before the line end
    qsizetype next; // start of the next line
};

// Walks the lines of a profile, with CR LF, LF or CR as line ends.
class LineReader
{
  public:
    explicit LineReader(QByteArrayView content) : m_content(content)
    {
        if (content.startsWith("\xEF\xBB\xBF"))
            m_pos = 3;
    }
    bool next(Line &line)
    {
        if (m_pos >= m_content.size())
            return false;
        line.begin = m_pos;
        qsizetype i = m_pos;
        while (i < m_content.size() && m_content[i] != '\r' && m_content[i] != '\n')
            ++i;
        line.end = i;
        if (i < m_content.size()) {
            if (m_content[i] == '\r' && i + 1 < m_content.size() && m_content[i + 1] == '\n')
                ++i;
            ++i;
        }
        line.next = i;
        m_pos = i;
        return true;
    }

  private:
    QByteArrayView m_content;
    qsizetype m_pos = 0;
};

// Where a key stands in the first matching section.
struct Lookup
{
    bool sectionFound = false;
    qsizetype sectionLastLineEnd = -1;  // end of the last line of the section that is not blank
    qsizetype sectionLastLineNext = -1; // start of the line after it
    bool keyFound = false;
    qsizetype valueStart = -1; // just after the '='
    qsizetype valueEnd = -1;
    QByteArrayView value;
    bool quoted = false;
};

Lookup lookUp(QByteArrayView content, QByteArrayView section, QByteArrayView key)
{
    Lookup result;
    LineReader reader(content);
    Line line;
    bool inSection = false;
    while (reader.next(line)) {
        const QByteArrayView text = content.sliced(line.begin, line.end - line.begin);
        const QByteArrayView t = trimmed(text);
        if (t.startsWith('[')) {
            const qsizetype close = t.indexOf(']');
            if (close > 0) {
                if (inSection)
                    break;
                inSection = equalsIgnoringCase(trimmed(t.sliced(1, close - 1)), section);
                if (inSection) {
                    result.sectionFound = true;
                    result.sectionLastLineEnd = line.end;
                    result.sectionLastLineNext = line.next;
                }
                continue;
            }
        }
        if (!inSection)
            continue;
        if (!t.isEmpty()) {
            result.sectionLastLineEnd = line.end;
            result.sectionLastLineNext = line.next;
        }
        const qsizetype eq = text.indexOf('=');
        if (eq < 0 || !equalsIgnoringCase(trimmed(text.first(eq)), key))
            continue;
        result.keyFound = true;
        result.valueStart = line.begin + eq + 1;
        result.valueEnd = line.end;
        QByteArrayView v = trimmed(text.sliced(eq + 1));
        if (v.size() >= 2 && (v.front() == '"' || v.front() == '\'') && v.back() == v.front()) {
            v = v.sliced(1, v.size() - 2);
            result.quoted = true;
        }
        result.value = v;
        break;
    }
    return result;
}

bool holdsLineBreakOrNul(QByteArrayView s)
{
    for (char c : s) {
        if (c == '\r' || c == '\n' || c == '\0')
            return true;
    }
    return false;
}

// A value that the reader would change (blanks at an end, or matching quotes around it) is
// written in double quotes, so that it reads back exactly as written.
QByteArray storedValue(QByteArrayView value)
{
    const bool blankEnd = !value.isEmpty() && (isBlank(value.front()) || isBlank(value.back()));
    const bool quoted = value.size() >= 2 && (value.front() == '"' || value.front() == '\'') &&
                        value.back() == value.front();
    if (blankEnd || quoted)
        return '"' + value.toByteArray() + '"';
    return value.toByteArray();
}

// Stores one key in the content: its value replaced in place, or a new line at the end of its
// section, or a new section at the end.
void storeEntry(QByteArray &content, QByteArrayView section, QByteArrayView key,
                QByteArrayView value)
{
    const QByteArray stored = storedValue(value);
    const Lookup found = lookUp(content, section, key);
    if (found.keyFound) {
        content.replace(found.valueStart, found.valueEnd - found.valueStart, stored);
        return;
    }
    const QByteArray keyLine = key.toByteArray() + '=' + stored + "\r\n";
    if (found.sectionFound) {
        const bool ended = found.sectionLastLineNext > found.sectionLastLineEnd;
        content.insert(found.sectionLastLineNext, ended ? keyLine : "\r\n" + keyLine);
        return;
    }
    if (!content.isEmpty() && !content.endsWith('\n') && !content.endsWith('\r'))
        content += "\r\n";
    content += '[' + section.toByteArray() + "]\r\n" + keyLine;
}

bool writeAll(int fd, const QByteArray &data)
{
    const char *p = data.constData();
    qsizetype left = data.size();
    while (left > 0) {
        const ssize_t n = ::write(fd, p, size_t(left));
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0)
            return false;
        p += n;
        left -= n;
    }
    return true;
}

// Whether the mode lets the user write the file: a file without the write permission that
// applies to the user is never replaced, not even by root.
bool mayWrite(const QByteArray &file, const struct stat &st)
{
    mode_t bit = S_IWOTH;
    if (st.st_uid == ::geteuid())
        bit = S_IWUSR;
    else if (st.st_gid == ::getegid())
        bit = S_IWGRP;
    return (st.st_mode & bit) != 0 && ::access(file.constData(), W_OK) == 0;
}

constexpr char kTempMark[] = ".morvent-tmp-";

// Removes what a write that was killed between naming its new file and renaming it left
// behind: files of the user's own named after the target and the mark.
void removeStaleTempFiles(const QByteArray &folder, const QByteArray &base)
{
    DIR *dir = ::opendir(folder.constData());
    if (!dir)
        return;
    const QByteArray prefix = base + kTempMark;
    while (const dirent *entry = ::readdir(dir)) {
        if (!QByteArrayView(entry->d_name).startsWith(prefix))
            continue;
        struct stat st;
        if (::fstatat(::dirfd(dir), entry->d_name, &st, AT_SYMLINK_NOFOLLOW) == 0 &&
            S_ISREG(st.st_mode) && st.st_uid == ::geteuid())
            ::unlinkat(::dirfd(dir), entry->d_name, 0);
    }
    ::closedir(dir);
}

bool writeAndSync(int fd, const QByteArray &content, mode_t mode)
{
    return ::fchmod(fd, mode) == 0 && writeAll(fd, content) && ::fsync(fd) == 0;
}

// Writes the whole file anew beside the old one, then renames it over it. The new file has no
// name while it is written (O_TMPFILE), so a kill then leaves nothing behind; a kill between
// naming and renaming leaves a marked file, which the next write removes.
bool replaceFile(const QByteArray &target, const QByteArray &content, const struct stat *old)
{
    const qsizetype slash = target.lastIndexOf('/');
    const QByteArray folder = slash <= 0 ? QByteArray(slash == 0 ? "/" : ".") : target.left(slash);
    const QByteArray base = slash < 0 ? target : target.mid(slash + 1);
    removeStaleTempFiles(folder, base);

    mode_t mode;
    if (old) {
        mode = old->st_mode & 07777;
    } else {
        const mode_t mask = ::umask(0);
        ::umask(mask);
        mode = 0666 & ~mask;
    }
    QByteArray temp = core::joinPath(folder, base) + kTempMark + "XXXXXX";
    bool ok = false;
    int fd = ::open(folder.constData(), O_TMPFILE | O_WRONLY | O_CLOEXEC, 0600);
    if (fd >= 0) {
        ok = writeAndSync(fd, content, mode);
        const QByteArray self = "/proc/self/fd/" + QByteArray::number(fd);
        // A name of its own for the finished file: try a few, as mkstemp would.
        for (int attempt = 0; ok && attempt < 100; ++attempt) {
            temp = core::joinPath(folder, base) + kTempMark + QByteArray::number(::getpid()) + '-' +
                   QByteArray::number(attempt);
            if (::linkat(AT_FDCWD, self.constData(), AT_FDCWD, temp.constData(),
                         AT_SYMLINK_FOLLOW) == 0)
                break;
            if (errno != EEXIST || attempt == 99)
                ok = false;
        }
    } else if (errno == EOPNOTSUPP || errno == EISDIR || errno == EINVAL) {
        // A file system without unnamed files: a named one from the start.
        fd = ::mkostemp(temp.data(), O_CLOEXEC);
        if (fd < 0)
            return false;
        ok = writeAndSync(fd, content, mode);
    } else {
        return false;
    }
    if (::close(fd) != 0 || !ok || ::rename(temp.constData(), target.constData()) != 0) {
        ::unlink(temp.constData());
        return false;
    }
    const engine::UniqueFd dirFd(::open(folder.constData(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
    if (dirFd.isValid())
        ::fsync(dirFd.get());
    return true;
}

} // namespace

qsizetype getPrivateProfileString(QByteArrayView section, QByteArrayView key,
                                  QByteArrayView defaultValue, char *buffer, qsizetype size,
                                  const QByteArray &file, ProfileOwner owner)
{
    if (size <= 0)
        return 0;
    QByteArray content;
    bool exists = false;
    QByteArrayView value = defaultValue;
    if (readWholeFile(file, content, exists, owner) && exists) {
        const Lookup found = lookUp(content, section, key);
        if (found.keyFound)
            value = found.value;
    }
    const qsizetype n = CodePage::system().wholeCharacterPrefix(value, size - 1);
    if (n > 0)
        std::memcpy(buffer, value.data(), size_t(n));
    buffer[n] = '\0';
    return n;
}

std::optional<ProfileValue> readProfileValue(QByteArrayView section, QByteArrayView key,
                                             const QByteArray &file, ProfileOwner owner)
{
    QByteArray content;
    bool exists = false;
    if (!readWholeFile(file, content, exists, owner) || !exists)
        return std::nullopt;
    const Lookup found = lookUp(content, section, key);
    if (!found.keyFound)
        return std::nullopt;
    return ProfileValue{found.value.toByteArray(), found.quoted};
}

int writePrivateProfileString(QByteArrayView section, QByteArrayView key, QByteArrayView value,
                              const QByteArray &file)
{
    return writePrivateProfileStrings(section, {{key.toByteArray(), value.toByteArray()}}, file);
}

int writePrivateProfileStrings(QByteArrayView section, const QList<ProfileEntry> &entries,
                               const QByteArray &file)
{
    if (holdsLineBreakOrNul(section) || trimmed(section).isEmpty() || section.contains(']') ||
        file.isEmpty())
        return 0;
    for (const ProfileEntry &entry : entries) {
        if (holdsLineBreakOrNul(entry.key) || holdsLineBreakOrNul(entry.value) ||
            trimmed(entry.key).isEmpty() || entry.key.contains('=') ||
            trimmed(entry.key).startsWith('['))
            return 0;
    }
    if (entries.isEmpty())
        return 1;

    // A link of the user's own to a file of the user's own is followed: the file it names is
    // the one replaced. Anything else in place of a regular file of the user's is not written.
    QByteArray target = file;
    struct stat st;
    if (::lstat(file.constData(), &st) == 0 && S_ISLNK(st.st_mode)) {
        char *resolved = ::realpath(file.constData(), nullptr);
        if (!resolved)
            return 0;
        target = resolved;
        std::free(resolved);
    }
    QByteArray content;
    bool exists = false;
    if (!readWholeFile(file, content, exists))
        return 0;
    struct stat old;
    const bool haveOld = exists && ::stat(target.constData(), &old) == 0;
    if (exists && (!haveOld || !mayWrite(target, old)))
        return 0;

    // Key by key, as separate writes would store them, but into one new file.
    for (const ProfileEntry &entry : entries)
        storeEntry(content, section, entry.key, entry.value);
    return replaceFile(target, content, haveOld ? &old : nullptr) ? 1 : 0;
}

} // namespace core
