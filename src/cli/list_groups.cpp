// SPDX-License-Identifier: MIT
#include "cli/list_groups.h"

#include "engine/folder.h"
#include "engine/series_finder.h"

#include <memory>
#include <string>
#include <unordered_map>

namespace cli {

// Each entry of the list is cut at its last '/' into a folder and a name, and the name goes to the
// finder kept for that folder. The finders are asked for their results only once the whole list is
// read, since the names of one folder may lie anywhere in it. Each folder then becomes one answer,
// and its unnumbered rest is filled in only when singles is set.
std::vector<FolderAnswer> groupList(std::string_view list, char separator, bool singles)
{
    struct Folder
    {
        std::string path;
        std::unique_ptr<engine::SeriesFinder> finder;
    };
    std::vector<Folder> folders;
    std::unordered_map<std::string, size_t> byPath;
    // Index of the folder the previous entry went to; size_t(-1) means none yet. An index stays
    // good when the vector grows and moves its elements, as a pointer would not.
    size_t last = size_t(-1);
    for (size_t at = 0; at < list.size();) {
        const size_t found = list.find(separator, at);
        const size_t end = found == std::string_view::npos ? list.size() : found;
        std::string_view entry = list.substr(at, end - at);
        // Moved on before the checks below, whose continue would otherwise meet the same entry
        // again for ever.
        at = end + 1;
        if (separator == '\n' && entry.ends_with('\r'))
            entry.remove_suffix(1);
        if (entry.empty())
            continue;
        // "a/b/x_1.png" gives "a/b" and "x_1.png"; "/x_1.png" gives "/", where the plain cut would
        // leave an empty folder.
        const size_t slash = entry.rfind('/');
        const std::string_view folder = slash == std::string_view::npos ? std::string_view(".")
                                        : slash == 0                    ? std::string_view("/")
                                                                        : entry.substr(0, slash);
        const std::string_view name =
            slash == std::string_view::npos ? entry : entry.substr(slash + 1);
        // A hidden name does not count, as it does not in a folder read.
        if (name.empty() || engine::isHiddenName(name))
            continue;
        // Paths of one folder mostly come together, as find and listings give them.
        if (last == size_t(-1) || folders[last].path != folder) {
            std::string key(folder);
            const auto it = byPath.find(key);
            if (it != byPath.end()) {
                last = it->second;
            } else {
                last = folders.size();
                // The map takes a copy of the key, so the next line can move it into the folder.
                byPath.emplace(key, last);
                folders.push_back(Folder{std::move(key), std::make_unique<engine::SeriesFinder>()});
                folders.back().finder->keepSingles(singles);
            }
        }
        folders[last].finder->add(name);
    }
    std::vector<FolderAnswer> answers;
    answers.reserve(folders.size());
    for (Folder &f : folders) {
        FolderAnswer a;
        a.path = f.path;
        a.series = f.finder->take();
        a.numberedSingles = f.finder->numberedSingles();
        if (singles)
            a.singles = f.finder->singles();
        answers.push_back(std::move(a));
    }
    return answers;
}

} // namespace cli
