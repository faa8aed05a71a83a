// SPDX-License-Identifier: MIT
#include "engine/name_builder.h"

namespace engine {
namespace {

// Keeps the parts of a series' names and lays out the path that build writes its numbers into.
// setParts only marks the layout as stale; the next build calls layOut, and until then the views
// of the path show the old one.
bool hasWildcard(std::string_view bytes)
{
    return bytes.find_first_of("*?") != std::string_view::npos;
}

bool hasNulByte(std::string_view bytes)
{
    return bytes.find('\0') != std::string_view::npos;
}

} // namespace

void NameBuilder::setParts(std::string_view folder, std::string_view prefix,
                           std::string_view suffix, int figure)
{
    m_folder = std::string(folder);
    m_prefix = std::string(prefix);
    m_suffix = std::string(suffix);
    m_figure = figure;
    m_nul = hasNulByte(m_folder) || hasNulByte(m_prefix) || hasNulByte(m_suffix);
    // No real width is negative, so the next build must lay the path out again.
    m_width = -1;
}

void NameBuilder::layOut(int width)
{
    m_width = width;
    m_path.clear();
    m_path.reserve(m_folder.size() + m_prefix.size() + size_t(width) + m_suffix.size());
    m_path += m_folder;
    m_folderSize = m_path.size();
    m_path += m_prefix;
    m_digitsAt = m_path.size();
    m_path.append(size_t(width), '0');
    m_path += m_suffix;
    // The prefix may hold a '/' too: folder "a/" and prefix "b/c_" put the entry at 4, past the
    // folder's size of 2.
    const std::size_t slash = m_path.rfind('/');
    m_entryAt = slash == std::string::npos ? 0 : slash + 1;
    m_entryWildcards = hasWildcard(entryName());
}

} // namespace engine
