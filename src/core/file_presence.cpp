// SPDX-License-Identifier: MIT
#include "core/file_presence.h"

#include "core/code_page.h"
#include "core/failure.h"
#include "engine/folder.h"

#include <algorithm>
#include <cerrno>
#include <climits>
#include <cstring>
#include <dirent.h>
#include <limits>
#include <sys/stat.h>

namespace core {
namespace {

// The queries below go around Qt on purpose: QFileInfo and QDir always encode names as UTF-8,
// and the names here are bytes in the code page, which may be another.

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

// Whether an entry's name matches a pattern given in the code page's bytes: compared as bytes
// where the code page is UTF-8, else as the text the bytes stand for. A name the code page
// cannot show cannot match a pattern.
class EntryMatcher
{
  public:
    EntryMatcher(const CodePage &page, QByteArrayView pattern)
        : m_page(page), m_bytes(pattern.toByteArray())
    {
        if (m_bytes.size() > NAME_MAX)
            raiseQueryFailure(ENAMETOOLONG);
        if (!page.isUtf8())
            m_pattern = page.decode(pattern);
    }
    bool matches(QByteArrayView name) const
    {
        // Most entries fail the match: the costlier check of the name comes second.
        if (m_page.isUtf8())
            return matchWildcards(QByteArrayView(m_bytes), name) && name.isValidUtf8();
        try {
            return wildcardMatch(m_pattern, m_page.decode(name));
        } catch (const Failure &) {
            return false;
        }
    }

  private:
    const CodePage &m_page;
    QByteArray m_bytes;
    QString m_pattern;
};

// Calls found(name) for each entry of the folder that counts as present (a regular file, or a
// link to one, of at least minSize bytes, whose name does not start with "."), until it
// returns true. A folder that does not exist has none.
template <typename Found>
void readPresentEntries(const QByteArray &folderBytes, qint64 minSize, Found &&found)
{
    const engine::UniqueFd dir(engine::openFolder(folderBytes));
    if (!dir.isValid()) {
        if (isMissing(errno))
            return;
        raiseQueryFailure(errno);
    }
    const int err = engine::readEntries(dir.get(), [&](const char *name, unsigned char type) {
        if (!entryPresent(dir.get(), name, type, minSize))
            return true;
        return !found(QByteArrayView(name));
    });
    if (err != 0)
        raiseQueryFailure(err);
}

} // namespace

bool isMissing(int err)
{
    return engine::isMissing(err);
}

bool wildcardMatch(QStringView pattern, QStringView name)
{
    return matchWildcards(pattern, name);
}

bool statPresent(const char *path, qint64 minSize)
{
    struct stat st;
    if (::stat(path, &st) != 0)
        return answerOfQuery(errno, 0, 0, minSize);
    return answerOfQuery(0, st.st_mode, st.st_size, minSize);
}

void raiseQueryFailure(int err)
{
    const std::int32_t number =
        err == ENAMETOOLONG || err == EILSEQ ? BadFileName : PathAccessError;
    throw Failure(number, describeFailure(number), err);
}

bool answerOfQuery(int err, unsigned fileType, qint64 size, qint64 minSize)
{
    try {
        return engine::answerOfQuery(err, fileType, size, minSize);
    } catch (const engine::QueryFailure &failure) {
        raiseQueryFailure(failure.systemError());
    }
}

bool entryPresent(int folderFd, const char *name, unsigned char type, qint64 minSize)
{
    try {
        return engine::entryCounts(folderFd, name, type, minSize);
    } catch (const engine::QueryFailure &failure) {
        raiseQueryFailure(failure.systemError());
    }
}

bool wildcardPresent(const QByteArray &folderBytes, QByteArrayView pattern, qint64 minSize)
{
    const EntryMatcher matcher(CodePage::system(), pattern);
    bool found = false;
    readPresentEntries(folderBytes, minSize, [&](QByteArrayView entry) {
        found = matcher.matches(entry);
        return found;
    });
    return found;
}

bool hasWildcards(QStringView text)
{
    return text.contains(u'*') || text.contains(u'?');
}

FolderSnapshot::FolderSnapshot() = default;
FolderSnapshot::~FolderSnapshot() = default;

bool FolderSnapshot::read(const QByteArray &folderBytes, qint64 minSize, qsizetype maxEntries)
{
    m_arena.clear();
    m_ends.clear();
    bool tooMany = false;
    readPresentEntries(folderBytes, minSize, [&](QByteArrayView name) {
        if (maxEntries >= 0 && qsizetype(m_ends.size()) >= maxEntries) {
            tooMany = true;
            return true;
        }
        m_arena.insert(m_arena.end(), name.begin(), name.end());
        m_ends.push_back(quint32(m_arena.size()));
        return false;
    });
    if (tooMany) {
        m_arena.clear();
        m_ends.clear();
        return false;
    }
    return true;
}

bool FolderSnapshot::numberOf(QByteArrayView name, QByteArrayView prefix, QByteArrayView suffix,
                              int figure, std::int32_t &n)
{
    const int least = qMax(figure, 1);
    if (name.size() < prefix.size() + suffix.size() + least || !name.startsWith(prefix) ||
        !name.endsWith(suffix))
        return false;
    QByteArrayView middle = name.sliced(prefix.size(), name.size() - prefix.size() - suffix.size());
    const bool negative = middle.startsWith('-');
    if (negative)
        middle = middle.sliced(1);
    // Written by the names' rule: figure digits, or more without a leading zero.
    if (middle.size() < least || (middle.size() > least && middle.front() == '0'))
        return false;
    std::int64_t value = 0;
    for (char c : middle) {
        if (c < '0' || c > '9' || value > (std::int64_t(1) << 32))
            return false;
        value = value * 10 + (c - '0');
    }
    if (negative)
        value = -value;
    // "-0" is never written.
    if ((negative && value == 0) || value < std::numeric_limits<std::int32_t>::min() ||
        value > std::numeric_limits<std::int32_t>::max())
        return false;
    n = std::int32_t(value);
    return true;
}

std::vector<std::int32_t> FolderSnapshot::numbersIn(QByteArrayView prefix, QByteArrayView suffix,
                                                    int figure) const
{
    std::vector<std::int32_t> numbers;
    forEachNumber(prefix, suffix, figure, [&](std::int32_t n) { numbers.push_back(n); });
    std::sort(numbers.begin(), numbers.end());
    numbers.erase(std::unique(numbers.begin(), numbers.end()), numbers.end());
    return numbers;
}

void FolderSnapshot::refuseTooLong(QByteArrayView folder, QByteArrayView name)
{
    if (name.size() > NAME_MAX || folder.size() + name.size() >= PATH_MAX)
        raiseQueryFailure(ENAMETOOLONG);
}

bool FolderSnapshot::matches(QByteArrayView pattern) const
{
    if (pattern.isEmpty() || engine::isHiddenName(pattern))
        return false;
    const EntryMatcher matcher(CodePage::system(), pattern);
    for (size_t i = 0; i < m_ends.size(); ++i) {
        if (matcher.matches(entry(i)))
            return true;
    }
    return false;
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
