/*
 * Tells whether a path, whose last part may hold the wildcards * and ?, names a regular file or a
 * link to one. A plain name takes a single stat; a pattern makes presenceTest read the folder,
 * decode the candidate names from the code page and hand them to wildcardMatch until one fits.
 * Something missing gives false, while other system errors go through raiseQueryFailure, so that a
 * caller can tell absence from a question that got no answer.
 */
#include "platform/presence_test.h"

#include "platform/code_page.h"
#include "platform/failure.h"

#include <cerrno>
#include <climits>
#include <dirent.h>
#include <sys/stat.h>

namespace platform {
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

// Whether the entry at path (already known to exist) is a regular file or a link to one.
bool isRegularFile(const QByteArray &path)
{
    struct stat st;
    if (::stat(path.constData(), &st) == 0)
        return S_ISREG(st.st_mode);
    if (isMissing(errno))
        return false;
    raiseQueryFailure(errno);
}

qsizetype charLength(QStringView s, qsizetype i)
{
    return (s[i].isHighSurrogate() && i + 1 < s.size() && s[i + 1].isLowSurrogate()) ? 2 : 1;
}

bool hasWildcard(QStringView s)
{
    for (QChar c : s) {
        if (c == u'*' || c == u'?')
            return true;
    }
    return false;
}

} // namespace

// Goes back only to the latest '*': on a mismatch that star takes one more character and matching
// resumes after it. "a*c" on "abcc": the star first takes nothing, then "b", then "bc", and the
// last "c" ends both texts. Steps of charLength keep a surrogate pair whole, so '?' matches it as
// one character.
bool wildcardMatch(QStringView pattern, QStringView name)
{
    qsizetype p = 0, n = 0;
    qsizetype starP = -1, starN = 0;
    while (n < name.size()) {
        if (p < pattern.size() && pattern[p] == u'*') {
            starP = ++p;
            starN = n;
        } else if (p < pattern.size() && pattern[p] == u'?') {
            ++p;
            n += charLength(name, n);
        } else if (p < pattern.size() && pattern[p] == name[n]) {
            ++p;
            ++n;
        } else if (starP >= 0) {
            p = starP;
            starN += charLength(name, starN);
            n = starN;
        } else {
            return false;
        }
    }
    while (p < pattern.size() && pattern[p] == u'*')
        ++p;
    return p == pattern.size();
}

bool presenceTest(QStringView path)
{
    const qsizetype slash = path.lastIndexOf(u'/');
    const QStringView folder = slash < 0 ? QStringView() : path.left(slash + 1);
    const QStringView name = slash < 0 ? path : path.mid(slash + 1);
    // Tested before the NUL check, so a path that ends in a slash gives false, not a failure.
    if (name.isEmpty() || name.startsWith(u'.'))
        return false;
    if (path.contains(QChar(u'\0')))
        raiseFailure(BadFileName);

    const CodePage &page = CodePage::system();
    if (!hasWildcard(name)) {
        const QByteArray bytes = page.encode(path);
        struct stat st;
        if (::stat(bytes.constData(), &st) == 0)
            return S_ISREG(st.st_mode);
        if (isMissing(errno))
            return false;
        raiseQueryFailure(errno);
    }

    if (page.encode(name).size() > NAME_MAX)
        raiseFailure(BadFileName);
    // The folder keeps its final slash ("/tmp/a*" gives "/tmp/"), because entry names are appended
    // to it directly below.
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
            // readdir returns null both at the end and on an error; only errno, cleared before
            // each call, tells them apart.
            errno = 0;
            const dirent *entry = ::readdir(dir);
            if (!entry) {
                if (errno != 0)
                    raiseQueryFailure(errno);
                break;
            }
            if (entry->d_name[0] == '.')
                continue;
            // Some file systems report DT_UNKNOWN, and a link's target is not known here: both are
            // left for isRegularFile, after the cheaper name match.
            const unsigned char type = entry->d_type;
            if (type != DT_REG && type != DT_LNK && type != DT_UNKNOWN)
                continue;
            QString entryName;
            try {
                entryName = page.decode(QByteArrayView(entry->d_name));
            } catch (const Failure &) {
                continue; // a name the code page cannot show cannot match a pattern
            }
            if (!wildcardMatch(name, entryName))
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

} // namespace platform
