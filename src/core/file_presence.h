// SPDX-License-Identifier: MIT
#pragma once

#include <QByteArray>
#include <QByteArrayView>
#include <QString>
#include <QStringView>
#include <cstdint>
#include <vector>

namespace core {

// The presence test of a path without wildcards, given as the code page's bytes.
bool statPresent(const char *path, qint64 minSize = 0);

// statPresent's answer from the outcome of its query, made elsewhere (another thread, the
// kernel's queue): err 0 with the entry's file type and size, or the query's errno. Fails as
// statPresent does.
bool answerOfQuery(int err, unsigned fileType, qint64 size, qint64 minSize = 0);

// engine::entryCounts, failing as statPresent does: whether an entry of the open folder
// folderFd counts as a frame that is there.
bool entryPresent(int folderFd, const char *name, unsigned char type, qint64 minSize);

// The failure of a query that failed with err: BadFileName or PathAccessError.
[[noreturn]] void raiseQueryFailure(int err);

// Whether a query's errno means that the name names nothing: no such entry, a dangling link,
// a link that leads round in a circle.
bool isMissing(int err);

// Whether an entry of the folder (the code page's bytes, up to and with its last "/"; the empty
// text is the working folder) that counts as present matches the pattern (bytes, with '*' or
// '?'). Fails as the presence test does.
bool wildcardPresent(const QByteArray &folderBytes, QByteArrayView pattern, qint64 minSize = 0);

// Whether the text holds '*' or '?'.
bool hasWildcards(QStringView text);

// The entries of one folder that count as present, read once, for a series of questions that
// get the same answers as the presence test would give while the folder does not change.
class FolderSnapshot
{
  public:
    FolderSnapshot();
    ~FolderSnapshot();

    // Reads the folder (the code page's bytes; the empty text is the working folder). Gives up,
    // holding nothing and returning false, at more than maxEntries present entries (never when
    // maxEntries is negative). Fails as the presence test does.
    bool read(const QByteArray &folderBytes, qint64 minSize, qsizetype maxEntries = -1);
    // A name with wildcards, in the code page's bytes.
    bool matches(QByteArrayView pattern) const;
    // The numbers n, in order, for which prefix + n written with a zero pattern of figure
    // characters + suffix (the code page's bytes) is present: what contains() would answer for
    // each such name.
    std::vector<std::int32_t> numbersIn(QByteArrayView prefix, QByteArrayView suffix,
                                        int figure) const;
    // Calls found(n) for each of those numbers, in the folder's order.
    template <typename Found>
    void forEachNumber(QByteArrayView prefix, QByteArrayView suffix, int figure,
                       Found &&found) const
    {
        for (size_t i = 0; i < m_ends.size(); ++i) {
            std::int32_t n;
            if (numberOf(entry(i), prefix, suffix, figure, n))
                found(n);
        }
    }
    // Whether name is prefix + a number written with figure digits + suffix, and which.
    static bool numberOf(QByteArrayView name, QByteArrayView prefix, QByteArrayView suffix,
                         int figure, std::int32_t &n);
    // Fails as a query of folder + name would when the name is too long to ask for.
    static void refuseTooLong(QByteArrayView folder, QByteArrayView name);

  private:
    QByteArrayView entry(size_t i) const
    {
        const quint32 begin = i == 0 ? 0 : m_ends[i - 1];
        return QByteArrayView(m_arena.data() + begin, qsizetype(m_ends[i] - begin));
    }

    std::vector<char> m_arena;
    std::vector<quint32> m_ends;
};

// Whether the folder exists: a folder, or a link to one. The empty text is the working folder.
// A folder that cannot be looked at (a parent not searchable) counts as existing, so that the
// query that follows reports why; a text the code page cannot hold does not exist.
bool folderExists(QStringView folder);

// Wildcard match of one name: '*' any run of characters, '?' exactly one character (a
// surrogate pair is one character); everything else literal, compared exactly.
bool wildcardMatch(QStringView pattern, QStringView name);

} // namespace core
