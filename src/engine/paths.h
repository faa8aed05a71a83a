// SPDX-License-Identifier: MIT
#pragma once

// The rules of a path of bytes that every face shares: a name joined to its folder, a folder
// without the '/'s at its end, and the pattern text that stands for the names of a series.

#include <cstddef>
#include <string>
#include <string_view>

namespace engine {

// Whether a '/' goes between the folder and a name joined to it: not after the empty folder
// (the working folder: the name alone), nor after a folder that ends in '/' already.
inline bool separatorAfter(std::string_view folder)
{
    return !folder.empty() && folder.back() != '/';
}

// The path of the name in the folder, as os.path.join joins them: "a" and "b" give "a/b",
// "a/" and "b" give "a/b", "" and "b" give "b".
inline std::string joinPath(std::string_view folder, std::string_view name)
{
    std::string out;
    out.reserve(folder.size() + 1 + name.size());
    out += folder;
    if (separatorAfter(folder))
        out += '/';
    out += name;
    return out;
}

// The size of the path without the '/'s at its end; the root ("/", "//") keeps one. Path is
// any string with size() and operator[] whose characters compare with '/'.
template <typename Path> std::size_t sizeWithoutTrailingSlashes(const Path &path)
{
    std::size_t size = std::size_t(path.size());
    while (size > 1 && path[size - 1] == u'/')
        --size;
    return size;
}

inline std::string_view withoutTrailingSlashes(std::string_view path)
{
    return path.substr(0, sizeWithoutTrailingSlashes(path));
}

// How many '#' stand for the digits of a series of figure digits: one at least, since a figure
// of 0 (the numbers as they come, unpadded) is still one number in the name.
constexpr int patternHashes(int figure)
{
    return figure > 1 ? figure : 1;
}

// The pattern text of a series: the prefix, a '#' for each digit, the suffix: beauty.####.exr.
inline std::string patternText(std::string_view prefix, int figure, std::string_view suffix)
{
    std::string out;
    out.reserve(prefix.size() + std::size_t(patternHashes(figure)) + suffix.size());
    out += prefix;
    out.append(std::size_t(patternHashes(figure)), '#');
    out += suffix;
    return out;
}

} // namespace engine
