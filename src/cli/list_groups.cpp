// SPDX-License-Identifier: MIT
#include "cli/list_groups.h"

#include "core/series_finder.h"
#include "engine/folder.h"

#include <QHash>
#include <cstring>
#include <memory>

namespace cli {

std::vector<FolderAnswer> groupList(QByteArrayView list, char separator, bool singles)
{
    struct Folder
    {
        QByteArray path;
        std::unique_ptr<core::SeriesFinder> finder;
    };
    std::vector<Folder> folders;
    QHash<QByteArray, size_t> byPath;
    size_t last = size_t(-1);
    const char *data = list.data();
    const qsizetype size = list.size();
    for (qsizetype at = 0; at < size;) {
        const void *found = std::memchr(data + at, separator, size_t(size - at));
        const qsizetype end = found ? qsizetype(static_cast<const char *>(found) - data) : size;
        QByteArrayView entry(data + at, end - at);
        at = end + 1;
        if (separator == '\n' && entry.endsWith('\r'))
            entry.chop(1);
        if (entry.isEmpty())
            continue;
        const qsizetype slash = entry.lastIndexOf('/');
        const QByteArrayView folder = slash < 0    ? QByteArrayView(".")
                                      : slash == 0 ? QByteArrayView("/")
                                                   : entry.first(slash);
        const QByteArrayView name = entry.sliced(slash + 1);
        // A hidden name does not count, as it does not in a folder read.
        if (name.isEmpty() || engine::isHiddenName(name))
            continue;
        // Paths of one folder mostly come together, as find and listings give them.
        if (last == size_t(-1) || folders[last].path != folder) {
            const QByteArray key = folder.toByteArray();
            const auto it = byPath.constFind(key);
            if (it != byPath.constEnd()) {
                last = *it;
            } else {
                last = folders.size();
                byPath.insert(key, last);
                folders.push_back(Folder{key, std::make_unique<core::SeriesFinder>()});
                folders.back().finder->keepSingles(singles);
            }
        }
        folders[last].finder->add(name);
    }
    std::vector<FolderAnswer> answers;
    answers.reserve(folders.size());
    for (Folder &f : folders) {
        FolderAnswer a;
        a.path = f.path.toStdString();
        a.series = f.finder->take();
        a.numberedSingles = f.finder->numberedSingles();
        if (singles) {
            for (const QByteArray &single : f.finder->singles())
                a.singles.push_back(single.toStdString());
        }
        answers.push_back(std::move(a));
    }
    return answers;
}

} // namespace cli
