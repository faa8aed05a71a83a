// SPDX-License-Identifier: MIT
#include "cli/tree_records.h"

#include "cli/json.h"
#include "cli/output.h"
#include "cli/scan_command.h"
#include "cli/scan_request.h"
#include "cli/sha256.h"
#include "cli/texts.h"
#include "engine/failure.h"
#include "engine/folder.h"
#include "engine/frame_check.h"

#include <algorithm>
#include <cerrno>
#include <charconv>
#include <cstring>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace cli {

namespace {

// The message's refusal, as the command line tells it.
UsageError usageError(const std::string &message)
{
    return UsageError{message};
}

// Why a file could not be opened for reading, as the program has always said it: the common
// reasons in its own words, the others in the system's.
std::string openErrorText(int error)
{
    // Each case returns text that tr() can translate; an errno outside the list falls through to
    // the system's wording below.
    switch (error) {
    case EISDIR:
        return tr("file to open is a directory", "why a file cannot be read");
    case EACCES:
        return tr("Permission denied", "why a file cannot be read");
    case EMFILE:
        return tr("Too many open files", "why a file cannot be read");
    case ENOENT:
        return tr("No such file or directory", "why a file cannot be read");
    case ENOSPC:
        return tr("No space left on device", "why a file cannot be read");
    default:
        break;
    }
    std::string text = shownText(std::strerror(error));
    // The reason ends a longer sentence, so blanks at its tail are dropped. The empty() test comes
    // first because back() on an empty string is undefined.
    while (!text.empty() && std::strchr(" \t\n\r\v\f", text.back()))
        text.pop_back();
    return text;
}

// The bytes of the file, with kJsonPadding bytes of room after them, or the errno of what
// kept them from being read.
int readAll(const std::string &file, std::unique_ptr<char[]> &data, std::size_t &size)
{
    const int fd = ::open(file.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0)
        return errno;
    struct stat st;
    // A failed fstat() is not fatal: known stays false, the buffer starts at one byte and the loop
    // below grows it as it does for a pipe.
    const bool known = ::fstat(fd, &st) == 0;
    // open() with O_RDONLY succeeds on a directory, so that case has to be caught here for the
    // caller to get EISDIR before anything is allocated.
    if (known && S_ISDIR(st.st_mode)) {
        ::close(fd);
        return EISDIR;
    }
    // The whole of a regular file and the padding in one allocation, left as it comes: the
    // reading fills it.
    std::size_t room = (known && S_ISREG(st.st_mode) ? std::size_t(st.st_size) : 0) + 1;
    // room leaves out the padding and is one more than the file's size, so that the end is found
    // without growing: for 100 bytes room is 101, the first read can bring all 100, and the next
    // asks for 1 and gets 0. A pipe starts at 1 and doubles to 2, 4, 8.
    data.reset(new char[room + kJsonPadding]);
    size = 0;
    for (;;) {
        // The buffer must grow before the read: with size == room the read would ask for 0 bytes,
        // get 0, and pass for the end of the file. This also covers a file that grows while it is
        // read.
        if (size == room) {
            std::unique_ptr<char[]> larger(new char[room * 2 + kJsonPadding]);
            std::memcpy(larger.get(), data.get(), size);
            data = std::move(larger);
            room *= 2;
        }
        const ssize_t n = ::read(fd, data.get() + size, room - size);
        if (n < 0 && errno == EINTR)
            continue;
        if (n < 0) {
            // Saved before close(), which may set errno itself.
            const int error = errno;
            ::close(fd);
            return error;
        }
        if (n == 0)
            break;
        // A read may bring fewer bytes than asked for, so only a return of 0 ends the loop.
        size += std::size_t(n);
    }
    ::close(fd);
    // What the parser may read past the end is never left unset.
    std::memset(data.get() + size, 0, kJsonPadding);
    return 0;
}

} // namespace

AnswerFile readAnswerFile(const std::string &file, const char *what)
{
    AnswerFile f;
    // readAll() returns 0 or an errno. An empty file is no error here: it gives empty bytes(), and
    // forEachRecord() then finds no line.
    if (const int error = readAll(file, f.m_data, f.m_size); error != 0)
        throw usageError(tr("%1: cannot read \"%2\": %3")
                             .arg(what, shownText(file), openErrorText(error))
                             .str());
    return f;
}

UsageError notAnAnswer(const char *what, const std::string &file, std::ptrdiff_t line,
                       const std::string &why)
{
    const std::string text = tr("%1: \"%2\", line %3 is no answer of morvent-scan")
                                 .arg(what, shownText(file))
                                 .arg(line)
                                 .str();
    return usageError(why.empty() ? text : text + " (" + why + ")");
}

bool isBlankLine(std::string_view line)
{
    // True for an empty line too, as all_of() is for an empty range; forEachRecord() relies on
    // that before it calls line.front(). Counting '\r' makes the empty lines of a CRLF file blank.
    return std::all_of(line.begin(), line.end(), [](char c) {
        return c == ' ' || c == '\t' || c == '\n' || c == '\v' || c == '\f' || c == '\r';
    });
}

bool forEachRecord(const std::string &file, const char *what,
                   const std::function<void(std::string_view line, const JsonLine &json,
                                            std::string_view type)> &take)
{
    // Holds the buffer that data and line point into, so it must outlive the loop. It is freed on
    // return: a callback must not keep the line view itself.
    const AnswerFile whole = readAnswerFile(file, what);
    const std::string_view data = whole.bytes();
    JsonLine json;
    std::string_view type;
    std::ptrdiff_t number = 0;
    for (std::size_t at = 0; at < data.size();) {
        std::size_t end = data.find('\n', at);
        const bool ended = end != std::string_view::npos;
        if (!ended)
            end = data.size();
        const std::string_view line = std::string_view(data).substr(at, end - at);
        // Steps over the line end. "a\nb\n" gives the lines "a" and "b" and then at == 4 ends the
        // loop, with no empty third line; a last line without '\n' leaves at past the size, which
        // ends it as well.
        at = end + 1;
        // Counted before the blank test, so that the number in a refusal is the line's place in
        // the file, from 1.
        ++number;
        if (isBlankLine(line))
            continue;
        if (!json.parse(line, true)) {
            // Only a last line that lacks its '\n' and starts like an object counts as cut short;
            // anything else that fails to parse is refused. A last line without '\n' that parses
            // is taken like the others, and the result is then false.
            if (!ended && line.front() == '{')
                return true; // cut short
            throw notAnAnswer(what, file, number, tr("not JSON: %1").arg(json.error()).str());
        }
        if (!json.rawString("type", type))
            throw notAnAnswer(what, file, number);
        take(line, json, type);
    }
    return false;
}

std::string folderRecord(const FolderAnswer &a, const std::string &options)
{
    JsonObject o;
    o.number("schema", kJsonSchema).string("type", "folder").name("folder", a.path);
    // A failed folder's record ends here, without changed_ns or options; readEarlierWalk() knows
    // it by its "error" key and does not reuse it.
    if (a.error != 0) {
        o.string("error", shownText(std::strerror(a.error))).number("errno", a.error);
        return o.take();
    }
    o.number("changed_ns", a.changedNs)
        .number("entries", a.entries)
        .raw("subfolders", jsonNames(a.subfolders));
    if (!options.empty())
        o.string("options", options);
    return o.take();
}

std::string walkOptionsText(const ScanRequest &request)
{
    std::vector<std::string> parts;
    if (request.series.minSize > 0)
        parts.push_back("--min-size " + std::to_string(request.series.minSize));
    if (request.singles)
        parts.push_back("--singles");
    if (request.startGiven)
        parts.push_back("--start " + std::to_string(request.start));
    if (request.endGiven)
        parts.push_back("--end " + std::to_string(request.end));
    if (request.check.enabled) {
        parts.push_back("--check");
        // The default ratio is left out, so that naming it on the command line gives the same text
        // as not naming it.
        if (request.check.smallRatio != engine::kDefaultSmallRatio) {
            // As printf's %g writes it, whatever the locale's decimal point.
            char ratio[32];
            const auto written =
                std::to_chars(ratio, ratio + sizeof ratio, request.check.smallRatio,
                              std::chars_format::general, 6);
            // to_chars() writes no terminating zero, so written.ptr marks the end. A ratio of 0.25
            // gives "--small-ratio 0.25".
            parts.push_back("--small-ratio " + std::string(ratio, written.ptr));
        }
        // Tests whether a time was given, not its value, so a time of 0 is still written, as @0.
        // The division keeps whole seconds: 1'500'000'000 ns gives @1.
        if (request.check.newerThanNs)
            parts.push_back("--newer-than @" +
                            std::to_string(*request.check.newerThanNs / 1'000'000'000));
    }
    std::string text;
    for (const std::string &part : parts)
        text += (text.empty() ? "" : " ") + part;
    return text;
}

bool lineHasGap(std::string_view line)
{
    // One parser per thread, kept between calls, so that threads can call this at once without
    // sharing its state.
    thread_local JsonLine json;
    std::string_view type;
    // A line that does not parse, is of another type or has no "missing" count gives false, not an
    // error.
    return json.parse(line) && json.rawString("type", type) && type == "series" &&
           json.number("missing").value_or(0) > 0;
}

std::int64_t answerTimeOf(const std::string &file)
{
    struct stat st;
    if (::stat(file.c_str(), &st) != 0)
        return 0;
    // The seconds are widened to 64 bits before the multiplication. 2 s and 5 ns give
    // 2'000'000'005.
    return std::int64_t(st.st_mtim.tv_sec) * 1'000'000'000 + st.st_mtim.tv_nsec;
}

EarlierWalk readEarlierWalk(const std::string &file)
{
    EarlierWalk walk;
    std::string folder;
    std::string last; // the folder of the last line
    walk.writtenNs = answerTimeOf(file);
    const bool cut = forEachRecord(
        file, "--since", [&](std::string_view line, const JsonLine &json, std::string_view type) {
            // Records without a folder, such as the "shard_done" line that shardDone() writes, are
            // passed over and leave last as it was.
            if (!json.bytes("folder", folder) || folder.empty())
                return;
            last = folder;
            if (type == "folder") {
                if (json.has("error"))
                    return; // read again
                std::string options;
                json.text("options", options);
                // A set over the whole file: more than one text in it means that its folders were
                // answered under different options.
                walk.options.insert(options);
                EarlierFolder &f = walk.folders[folder];
                f.changedNs = json.number("changed_ns").value_or(0);
                f.entries = json.number("entries").value_or(0);
                f.subfolders.clear();
                json.byteStrings("subfolders", f.subfolders);
            } else if (type == "series" || type == "single") {
                // May create the folder's entry before its own record is seen. changedNs then
                // stays 0 until that record fills it in.
                walk.folders[folder].lines.emplace_back(line);
            }
        });
    // The line cut short was of the folder of the line before, or the record of the next: a
    // folder that may lack a line, and one whose record is not there, are read again.
    if (cut)
        walk.folders.erase(last);
    // An entry whose changedNs is still 0 has series or single lines but no usable folder record,
    // so there is no change time to compare and it is dropped. erase() returns the next entry,
    // hence the step only in the else branch.
    for (auto it = walk.folders.begin(); it != walk.folders.end();) {
        if (it->second.changedNs == 0)
            it = walk.folders.erase(it);
        else
            ++it;
    }
    return walk;
}

std::string planLine(const PlanShard &s)
{
    // readPlan() hashes this text, so a change to its keys, their order or their format gives
    // existing plans another name. The plan's name is not among the keys, since it is derived from
    // these lines.
    return JsonObject()
        .number("schema", kJsonSchema)
        .string("type", "shard")
        .number("shard", s.shard)
        .number("of", s.of)
        .raw("roots", jsonNames(s.roots))
        .raw("folders", jsonNames(s.folders))
        .number("estimated_entries", s.estimatedEntries)
        .take();
}

std::vector<PlanShard> readPlan(const std::string &file)
{
    std::vector<PlanShard> shards;
    forEachRecord(
        file, "--plan", [&](std::string_view, const JsonLine &json, std::string_view type) {
            if (type != "shard")
                return;
            PlanShard s;
            s.shard = int(json.number("shard").value_or(-1));
            s.of = int(json.number("of").value_or(0));
            s.estimatedEntries = json.number("estimated_entries").value_or(0);
            if (!json.byteStrings("roots", s.roots) || !json.byteStrings("folders", s.folders))
                s.shard = -1; // handed to no task
            // A shard marked -1 is kept as well, so it still counts in the plan's name.
            shards.push_back(std::move(s));
        });
    // The plan's name: the first 16 hexadecimal digits of the SHA-256 of its lines.
    Sha256 hash;
    // Taken in the file's order, so the same shards in another order make another name.
    for (const PlanShard &s : shards) {
        hash.add(planLine(s));
        hash.add("\n");
    }
    const std::string name = hash.hexResult().substr(0, 16);
    for (PlanShard &s : shards)
        s.plan = name;
    return shards;
}

PlanShard readPlanShard(const std::string &file, int shard)
{
    // The whole plan is read even for one shard, because its name depends on all of them. The
    // temporary vector lives until the loop ends, so an element can be moved out; the first match
    // wins.
    for (PlanShard &s : readPlan(file)) {
        if (s.shard == shard)
            return std::move(s);
    }
    throw usageError(tr("--plan: \"%1\" has no shard %2").arg(shownText(file)).arg(shard).str());
}

std::string shardDone(const PlanShard &shard, const std::vector<FolderAnswer> &answers,
                      double seconds)
{
    std::int64_t entries = 0, errors = 0;
    for (const FolderAnswer &a : answers) {
        entries += a.entries;
        errors += a.error != 0 ? 1 : 0;
    }
    char written[64];
    // Three decimals and a point in any locale, as JSON needs: 12.5 becomes 12.500. It goes in
    // through raw() below so that it stays a number with these digits.
    const auto end =
        std::to_chars(written, written + sizeof written, seconds, std::chars_format::fixed, 3);
    return JsonObject()
        .number("schema", kJsonSchema)
        .string("type", "shard_done")
        .number("shard", shard.shard)
        .number("of", shard.of)
        .string("plan", shard.plan)
        .number("folders", std::int64_t(answers.size()))
        .number("entries", entries)
        .number("errors", errors)
        .raw("seconds", std::string_view(written, std::size_t(end.ptr - written)))
        .take();
}

} // namespace cli
