#include "core/file_presence.h"

#include "core/code_page.h"
#include "core/failure.h"

#include <cerrno>
#include <climits>
#include <dirent.h>
#include <sys/stat.h>

namespace core {
namespace {

[[noreturn]] void raiseQueryFailure(int err)
{
    raiseFailure(err == ENAMETOOLONG || err == EILSEQ ? BadFileName : PathAccessError);
}

bool isMissing(int err)
{
    // A dangling link, or one that leads round in a circle, names nothing that exists.
    return err == ENOENT || err == ENOTDIR || err == ELOOP;
}

// The queries below go around Qt on purpose: QFileInfo and QDir always encode names as UTF-8,
// and the names here are bytes in the code page, which may be another.

// Whether path names a regular file or a link to one; nothing there is no failure.
bool isRegularFile(const QByteArray &path)
{
    struct stat st;
    if (::stat(path.constData(), &st) == 0)
        return S_ISREG(st.st_mode);
    if (isMissing(errno))
        return false;
    raiseQueryFailure(errno);
}

bool hasWildcard(QStringView s)
{
    for (QChar c : s) {
        if (c == u'*' || c == u'?')
            return true;
    }
    return false;
}

int unit(QChar c)
{
    return c.unicode();
}

int unit(char c)
{
    return uchar(c);
}

// The length of the character at i: a surrogate pair in UTF-16, a lead byte and its
// continuation bytes in UTF-8.
qsizetype characterLength(QStringView s, qsizetype i)
{
    return (s[i].isHighSurrogate() && i + 1 < s.size() && s[i + 1].isLowSurrogate()) ? 2 : 1;
}

qsizetype characterLength(QByteArrayView s, qsizetype i)
{
    qsizetype j = i + 1;
    while (j < s.size() && (uchar(s[j]) & 0xC0) == 0x80)
        ++j;
    return j - i;
}

// '*' any run of characters, '?' exactly one character, everything else literal.
template <typename View> bool matchWildcards(View pattern, View name)
{
    qsizetype p = 0, n = 0;
    qsizetype starP = -1, starN = 0;
    while (n < name.size()) {
        const int c = p < pattern.size() ? unit(pattern[p]) : -1;
        if (c == '*') {
            starP = ++p;
            starN = n;
        } else if (c == '?') {
            ++p;
            n += characterLength(name, n);
        } else if (c >= 0 && c == unit(name[n])) {
            ++p;
            ++n;
        } else if (starP >= 0) {
            p = starP;
            starN += characterLength(name, starN);
            n = starN;
        } else {
            return false;
        }
    }
    while (p < pattern.size() && unit(pattern[p]) == '*')
        ++p;
    return p == pattern.size();
}

// Whether an entry's name matches, in the code page's own bytes where it is UTF-8. A name the
// code page cannot show cannot match a pattern.
class EntryMatcher
{
  public:
    EntryMatcher(const CodePage &page, QStringView pattern)
        : m_page(page), m_pattern(pattern), m_bytes(page.encode(pattern))
    {}
    bool matches(const char *entryName) const
    {
        const QByteArrayView name(entryName);
        if (m_page.isUtf8())
            return name.isValidUtf8() && matchWildcards(QByteArrayView(m_bytes), name);
        try {
            return wildcardMatch(m_pattern, m_page.decode(name));
        } catch (const Failure &) {
            return false;
        }
    }
    qsizetype encodedSize() const { return m_bytes.size(); }

  private:
    const CodePage &m_page;
    QStringView m_pattern;
    QByteArray m_bytes;
};

} // namespace

bool wildcardMatch(QStringView pattern, QStringView name)
{
    return matchWildcards(pattern, name);
}

bool presenceTest(QStringView path)
{
    const qsizetype slash = path.lastIndexOf(u'/');
    const QStringView folder = slash < 0 ? QStringView() : path.left(slash + 1);
    const QStringView name = slash < 0 ? path : path.mid(slash + 1);
    if (name.isEmpty() || name.startsWith(u'.'))
        return false;
    if (path.contains(QChar(u'\0')))
        raiseFailure(BadFileName);

    const CodePage &page = CodePage::system();
    if (!hasWildcard(name))
        return isRegularFile(page.encode(path));

    const EntryMatcher matcher(page, name);
    if (matcher.encodedSize() > NAME_MAX)
        raiseFailure(BadFileName);
    const QByteArray folderBytes = folder.isEmpty() ? QByteArray("./") : page.encode(folder);
    DIR *dir = ::opendir(folderBytes.constData());
    if (!dir) {
        if (isMissing(errno))
            return false;
        raiseQueryFailure(errno);
    }
    bool found = false;
    try {
        for (;;) {
            errno = 0;
            const dirent *entry = ::readdir(dir);
            if (!entry) {
                if (errno != 0)
                    raiseQueryFailure(errno);
                break;
            }
            if (entry->d_name[0] == '.')
                continue;
            const unsigned char type = entry->d_type;
            if (type != DT_REG && type != DT_LNK && type != DT_UNKNOWN)
                continue;
            if (!matcher.matches(entry->d_name))
                continue;
            if (type == DT_REG || isRegularFile(folderBytes + entry->d_name)) {
                found = true;
                break;
            }
        }
    } catch (...) {
        ::closedir(dir);
        throw;
    }
    ::closedir(dir);
    return found;
}

bool folderExists(QStringView folder)
{
    if (folder.contains(QChar(u'\0')))
        return false;
    QByteArray bytes;
    try {
        bytes = CodePage::system().encode(folder);
    } catch (const Failure &) {
        return false;
    }
    if (bytes.isEmpty())
        bytes = ".";
    struct stat st;
    if (::stat(bytes.constData(), &st) != 0)
        return !isMissing(errno);
    return S_ISDIR(st.st_mode);
}

} // namespace core
