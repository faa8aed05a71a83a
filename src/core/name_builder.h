// SPDX-License-Identifier: MIT
#pragma once

#include <QByteArray>
#include <QByteArrayView>
#include <QString>
#include <cstdint>

namespace core {

// Writes the names of a series as the file system is asked for them: the folder as it is
// joined to the name, the prefix, the number and the suffix, in the code page's bytes. The
// number is written as the names' rule writes it: at least figure digits with leading zeros,
// never cut, "-" before the zeros of a negative number, the plain number for a figure of 0 or
// less. The path is laid out once; a number only rewrites its digits in place, unless its width
// changes.
class NameBuilder
{
  public:
    void setParts(QByteArrayView folder, QByteArrayView prefix, QByteArrayView suffix, int figure);

    // Writes the path of number n, NUL-terminated; valid until the next call.
    const char *build(std::int32_t n)
    {
        const int width = widthOf(n);
        if (width != m_width)
            layOut(width);
        char *d = m_path.data() + m_digitsAt;
        std::uint32_t v = n < 0 ? 0u - std::uint32_t(n) : std::uint32_t(n);
        for (int i = width - 1; i >= (n < 0 ? 1 : 0); --i, v /= 10)
            d[i] = char('0' + v % 10);
        if (n < 0)
            d[0] = '-';
        return m_path.constData();
    }

    QByteArrayView path() const { return m_path; }
    // The name without the folder: prefix, number, suffix.
    QByteArrayView name() const { return QByteArrayView(m_path).sliced(m_folderSize); }
    // The entry's own name: what follows the path's last "/".
    QByteArrayView entryName() const { return QByteArrayView(m_path).sliced(m_entryAt); }
    // The folder the entry is looked for in: the path up to and with its last "/".
    QByteArrayView entryFolder() const { return QByteArrayView(m_path).first(m_entryAt); }
    QByteArrayView folder() const { return m_folder; }
    QByteArrayView prefix() const { return m_prefix; }
    QByteArrayView suffix() const { return m_suffix; }
    int figure() const { return m_figure; }
    // Whether the entry's own name holds '*' or '?' (the digits never do).
    bool entryHasWildcards() const { return m_entryWildcards; }
    // Whether any part holds a NUL byte, which no path can.
    bool hasNul() const { return m_nul; }

    // The number as the rule writes it.
    static void appendNumber(QByteArray &out, std::int32_t n, int figure);
    static void appendNumber(QString &out, std::int32_t n, int figure);

  private:
    int widthOf(std::int32_t n) const
    {
        std::uint32_t v = n < 0 ? 0u - std::uint32_t(n) : std::uint32_t(n);
        int digits = 1;
        while (v >= 10) {
            v /= 10;
            ++digits;
        }
        return (digits > m_figure ? digits : m_figure) + (n < 0 ? 1 : 0);
    }
    void layOut(int width);

    QByteArray m_folder;
    QByteArray m_prefix;
    QByteArray m_suffix;
    int m_figure = 0;
    QByteArray m_path;
    int m_width = -1;
    qsizetype m_folderSize = 0;
    qsizetype m_digitsAt = 0;
    qsizetype m_entryAt = 0;
    bool m_entryWildcards = false;
    bool m_nul = false;
};

} // namespace core
