// SPDX-License-Identifier: MIT
#include "core/name_builder.h"

namespace core {
namespace {

// Keeps one laid-out path for numbers of equal width, so that build() need only rewrite digits.
// setParts() stores the parts and drops the layout. The next build() then calls layOut(), which
// joins them and records the offsets the views slice by.
bool hasWildcard(QByteArrayView bytes)
{
    return bytes.contains('*') || bytes.contains('?');
}

template <typename Out, typename Unit> void appendDigits(Out &out, std::int32_t n, int figure)
{
    Unit digits[16];
    int count = 0;
    // Negating as unsigned keeps the lowest number defined: -2147483648 becomes 2147483648.
    std::uint32_t v = n < 0 ? 0u - std::uint32_t(n) : std::uint32_t(n);
    do {
        digits[count++] = Unit('0' + v % 10);
        v /= 10;
    } while (v != 0);
    if (n < 0)
        out += Unit('-');
    for (int z = count; z < figure; ++z)
        out += Unit('0');
    while (count > 0)
        out += digits[--count];
}

} // namespace

void NameBuilder::setParts(QByteArrayView folder, QByteArrayView prefix, QByteArrayView suffix,
                           int figure)
{
    m_folder = folder.toByteArray();
    m_prefix = prefix.toByteArray();
    m_suffix = suffix.toByteArray();
    m_figure = figure;
    m_nul = m_folder.contains('\0') || m_prefix.contains('\0') || m_suffix.contains('\0');
    // No number has width -1, so the next build() lays out the new parts even at an unchanged
    // width.
    m_width = -1;
}

void NameBuilder::layOut(int width)
{
    m_width = width;
    m_path.resize(0);
    m_path.reserve(m_folder.size() + m_prefix.size() + width + m_suffix.size());
    m_path.append(m_folder);
    m_folderSize = m_path.size();
    m_path.append(m_prefix);
    m_digitsAt = m_path.size();
    m_path.append(QByteArray(width, '0'));
    m_path.append(m_suffix);
    // Prefix or suffix may hold a "/" too: folder "a/" with prefix "b/c" starts the entry at 4.
    m_entryAt = m_path.lastIndexOf('/') + 1;
    m_entryWildcards = hasWildcard(entryName());
}

void NameBuilder::appendNumber(QByteArray &out, std::int32_t n, int figure)
{
    appendDigits<QByteArray, char>(out, n, figure);
}

void NameBuilder::appendNumber(QString &out, std::int32_t n, int figure)
{
    appendDigits<QString, char16_t>(out, n, figure);
}

} // namespace core
