// SPDX-License-Identifier: MIT
#include "cli/discovery.h"

#include "cli/discovery_report.h"
#include "cli/discovery_texts.h"
#include "cli/list_groups.h"
#include "cli/output.h"
#include "cli/scan_command.h"
#include "cli/scan_request.h"
#include "cli/texts.h"
#include "cli/tree_records.h"
#include "cli/tree_walk.h"
#include "engine/failure.h"
#include "engine/folder.h"
#include "engine/paths.h"

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cstring>
#include <fcntl.h>
#include <string>
#include <string_view>
#include <sys/stat.h>
#include <unistd.h>

namespace cli {
namespace {

// The folders to walk: those given (each with its sub-folders under -r), or a plan's shard.
std::vector<WalkRoot> rootsOf(const ScanRequest &request, PlanShard *shard)
{
    std::vector<WalkRoot> roots;
    // The shard is filled in only on this path; without a plan it stays as the caller made it. A
    // shard's roots are walked with their sub-folders, its folders without.
    if (!request.plan.empty()) {
        if (!request.folders.empty())
            throw UsageError{tr("--plan names the folders: give no FOLDER").str()};
        *shard = readPlanShard(request.plan, request.shard);
        for (const std::string &root : shard->roots)
            roots.push_back(WalkRoot{root, true});
        for (const std::string &folder : shard->folders)
            roots.push_back(WalkRoot{folder, false});
        return roots;
    }
    // Each folder as given, its bytes as they came.
    const std::vector<std::string> folders =
        request.folders.empty() ? std::vector<std::string>{"."} : request.folders;
    // With no FOLDER given the list holds just ".", the current folder.
    for (const std::string &f : folders) {
        const std::string_view root = engine::withoutTrailingSlashes(f);
        roots.push_back(WalkRoot{std::string(root), request.recursive});
    }
    return roots;
}

// The names of the file of --from-list, or of the standard input ("-"). Throws QueryError.
std::string readList(const std::string &name)
{
    const bool standardInput = name == "-";
    std::string reason;
    std::string list;
    // Standard input is left out of opened, which holds -1 then, so that its owner has no claim on
    // that descriptor.
    const engine::UniqueFd opened(standardInput ? -1 : ::open(name.c_str(), O_RDONLY | O_CLOEXEC));
    const int fd = standardInput ? STDIN_FILENO : opened.get();
    struct stat st;
    // Opening a folder for reading succeeds, so it needs a test of its own to be refused with a
    // clear reason.
    if (fd < 0)
        reason = std::strerror(errno);
    else if (!standardInput && ::fstat(fd, &st) == 0 && S_ISDIR(st.st_mode))
        reason = "file to open is a directory";
    // Not entered when a reason is already set. An interrupted read is tried again, 0 bytes mean
    // the end, and an error part way discards what was read, since the throw below follows.
    while (reason.empty()) {
        char buffer[65536];
        const ssize_t n = ::read(fd, buffer, sizeof buffer);
        if (n < 0 && errno == EINTR)
            continue;
        if (n < 0)
            reason = std::strerror(errno);
        if (n <= 0)
            break;
        // Appended by length, so NUL bytes survive; a list separated by NULs depends on that.
        list.append(buffer, std::size_t(n));
    }
    if (!reason.empty())
        throw QueryError{(standardInput ? tr("standard input").str() : shownText(name)) + ": " +
                         reason};
    return list;
}

// --from-list: the names of a file or the standard input, grouped as a folder's are.
int groupTheList(const ScanRequest &request, const Console &console)
{
    const std::string list = readList(request.fromList);
    const std::vector<FolderAnswer> answers =
        groupList(list, request.nul ? '\0' : '\n', request.singles);
    // The folder is shown when there are several, when full paths are asked for, or when the only
    // one is not ".".
    const bool withFolder = answers.size() > 1 || request.fullPath ||
                            (answers.size() == 1 && answers.front().path != ".");
    DiscoveryReport report(request, console, withFolder);
    const int status = report.write(answers);
    report.flush();
    return status;
}

// The earlier walk of --since, refused when its options would answer folders otherwise.
EarlierWalk earlierWalkOf(const ScanRequest &request)
{
    EarlierWalk earlier = readEarlierWalk(request.since);
    const std::string walkOptions = walkOptionsText(request);
    // Each set of options recorded in the earlier walk must equal this walk's text exactly; one
    // that differs refuses the whole walk.
    for (const std::string &other : earlier.options) {
        if (other == walkOptions)
            continue;
        // An empty options text is shown as this word, so the message has no blank between its
        // brackets.
        const std::string none = tr("none").str();
        throw UsageError{
            tr("--since: \"%1\" is the walk of other options (%2) than this one's (%3): "
               "give the same options, or walk without --since")
                .arg(shownText(request.since), other.empty() ? none : other,
                     walkOptions.empty() ? none : walkOptions)
                .str()};
    }
    return earlier;
}

} // namespace

int runDiscovery(const ScanRequest &request, const Console &console)
{
    // A steady clock, so a change of the system's time cannot distort the shard's duration. It
    // starts before the plan is read, which therefore counts too.
    const auto began = std::chrono::steady_clock::now();
    // A list replaces the walk altogether: no roots are worked out and neither --plan nor --since
    // is looked at.
    if (!request.fromList.empty())
        return groupTheList(request, console);
    PlanShard shard;
    const std::vector<WalkRoot> roots = rootsOf(request, &shard);
    // Declared at this level because options.earlier points to it, so it must live until walk()
    // returns.
    EarlierWalk earlier;
    if (!request.since.empty())
        earlier = earlierWalkOf(request);
    // The folder records hold as of now, before any reading: what --since reads of them later.
    if (request.recursive && request.format == Format::Json)
        answerHoldsAsOf(wallClockNs());
    WalkOptions options;
    options.minSize = request.series.minSize;
    options.singles = request.singles;
    options.threads = request.threads;
    options.listSubfolders = request.recursive && request.format == Format::Json;
    // Null tells the walk that there is no earlier one; a default EarlierWalk is not passed in its
    // place.
    options.earlier = request.since.empty() ? nullptr : &earlier;
    // Set by the progress callback through a reference, and read once walk() has returned.
    bool drew = false;
    if (console.progress) {
        options.progress = [&](std::int64_t folders, std::int64_t series) {
            console.progress(tr("folders read %1, series found %2")
                                 .arg(grouped(folders), grouped(series))
                                 .str());
            drew = true;
        };
    }
    const std::vector<FolderAnswer> answers = walk(roots, options);
    // An empty text follows only if some progress was shown, so a walk without any leaves the
    // console untouched.
    if (drew)
        console.progress(std::string());
    // The count comes from the reused mark on each answer, so it can be made only after the walk.
    if (request.verbose && !request.since.empty()) {
        const std::int64_t reused = std::count_if(answers.begin(), answers.end(),
                                                  [](const FolderAnswer &a) { return a.reused; });
        console.error("morvent-scan: " +
                      tr("%1 of %2 folders taken from the earlier walk, the others read")
                          .arg(reused)
                          .arg(std::int64_t(answers.size()))
                          .str());
    }
    // Folders are shown when the answers may come from more than one, or when full paths are asked
    // for; a single plain folder goes without.
    DiscoveryReport report(request, console,
                           request.recursive || roots.size() > 1 || request.fullPath);
    const int status = report.write(answers);
    // The shard's closing line is written after all its answers and leaves their status as it is.
    if (!request.plan.empty()) {
        const std::chrono::duration<double> took = std::chrono::steady_clock::now() - began;
        report.writeLine(shardDone(shard, answers, took.count()));
    }
    // Flushed on the way out, after the last line, with the status already held.
    report.flush();
    return status;
}

} // namespace cli
