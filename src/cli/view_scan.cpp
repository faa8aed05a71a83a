// SPDX-License-Identifier: MIT
#include "cli/view_scan.h"

#include "cli/arguments.h"
#include "cli/json.h"
#include "cli/output.h"
#include "cli/scan_command.h"
#include "cli/scan_request.h"
#include "cli/texts.h"
#include "engine/failure.h"
#include "engine/folder.h"
#include "engine/paths.h"
#include "engine/series_scan.h"

#include <algorithm>
#include <cerrno>
#include <charconv>
#include <cstring>
#include <dirent.h>
#include <fcntl.h>
#include <optional>
#include <set>
#include <sys/mman.h>
#include <sys/stat.h>
#include <unistd.h>

namespace cli {
namespace {

// The system's reason for the errno, as UTF-8.
std::string reasonOf(int err)
{
    // Copied into a string at once, since strerror may reuse its buffer at the next call.
    return std::strerror(err);
}

// The pattern of the request's names, as its messages show it.
std::string patternOf(const ScanRequest &r)
{
    return engine::patternText(shownText(r.series.prefix), r.series.figure,
                               shownText(r.series.suffix));
}

// ASCII letters only and free of the locale, so a byte of a multi-byte UTF-8 character is never
// taken as part of a view's name.
bool isLetter(char c)
{
    return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z');
}

bool isDigit(char c)
{
    return c >= '0' && c <= '9';
}

// The names of a view's series: text, the view's name (%V: a letter, then letters or digits),
// its letter (%v), and the frame's digits (an optional '-', at least figure digits). A name
// holds each token more than once only as the same view.
class ViewNames
{
  public:
    // Cuts the text into parts and appends them, so calls must come in the order of the name:
    // text, digits, text. A '%' followed by neither 'V' nor 'v', or standing last, stays plain
    // text.
    void addText(std::string_view text)
    {
        for (size_t i = 0; i < text.size();) {
            if (text.substr(i, 2) == "%V") {
                m_parts.push_back({Kind::Name, {}});
                i += 2;
            } else if (text.substr(i, 2) == "%v") {
                m_parts.push_back({Kind::Letter, {}});
                i += 2;
            } else {
                // Plain bytes gather in one part until a token or the digits end it; the next
                // plain byte then opens a new one.
                if (m_parts.empty() || m_parts.back().kind != Kind::Text)
                    m_parts.push_back({Kind::Text, {}});
                m_parts.back().text += text[i++];
            }
        }
    }
    void addDigits(int figure) { m_parts.push_back({Kind::Digits, {}, figure}); }

    // Whether the name is one of these (a line end after it aside), with the view's name and
    // letter where the names hold them: the first way to read it, each token as long as it
    // can be.
    bool match(std::string_view name, std::string &view, std::string &letter) const
    {
        // view and letter are set only on a match; a token that the names do not hold gives an
        // empty string.
        Found found;
        if (!matchFrom(0, name, found))
            return false;
        view = found.view.value_or(std::string());
        letter = found.letter.value_or(std::string());
        return true;
    }

  private:
    enum class Kind { Text, Name, Letter, Digits };
    struct Part
    {
        Kind kind;
        std::string text;
        int figure = 0;
    };
    struct Found
    {
        // Unset until the token is first read; once set, every later part of the same token must
        // repeat the same bytes.
        std::optional<std::string> view, letter;
    };

    // Matches the parts from this index on against the rest of the name, by recursion: a part
    // takes some bytes and asks whether the remaining parts fit what is left. When they do not,
    // Name and Digits parts give back one byte at a time and ask again.
    bool matchFrom(size_t part, std::string_view rest, Found &found) const
    {
        if (part == m_parts.size())
            return rest.empty() || rest == "\n";
        const Part &p = m_parts[part];
        switch (p.kind) {
        case Kind::Text:
            return rest.starts_with(p.text) &&
                   matchFrom(part + 1, rest.substr(p.text.size()), found);
        case Kind::Name:
        case Kind::Letter: {
            // A reference into found, so what is set here is what the later parts see. With names
            // of "%V/%V.", "left/left.0001" fits and "left/right.0001" does not.
            std::optional<std::string> &seen = p.kind == Kind::Name ? found.view : found.letter;
            if (seen)
                return rest.starts_with(*seen) &&
                       matchFrom(part + 1, rest.substr(seen->size()), found);
            if (rest.empty() || !isLetter(rest[0]))
                return false;
            size_t n = 1;
            // A letter token stays at one byte; a name token runs on over letters and digits, and
            // so may swallow the frame's digits at first.
            while (p.kind == Kind::Name && n < rest.size() &&
                   (isLetter(rest[n]) || isDigit(rest[n])))
                ++n;
            // Shorter names are tried until the rest fits. For "left0001.exr" with a figure of 4,
            // the run is "left0001", which leaves no digits for the frame; it is cut down to
            // "left", where "0001" fits.
            for (; n > 0; --n) {
                seen = std::string(rest.substr(0, n));
                if (matchFrom(part + 1, rest.substr(n), found))
                    return true;
            }
            // Unset again, or the caller's next attempt would be held to a view that led nowhere.
            seen.reset();
            return false;
        }
        case Kind::Digits: {
            const size_t least = size_t(std::max(p.figure, 0));
            // A '-' first if there is one, then none; the most digits first.
            for (const size_t from : {size_t(1), size_t(0)}) {
                if (from == 1 && !rest.starts_with('-'))
                    continue;
                size_t end = from;
                while (end < rest.size() && isDigit(rest[end]))
                    ++end;
                // With a figure of 4, "10012" is tried as five digits and then as four; "-0012"
                // starts at 1, so its sign does not count towards the four.
                for (size_t n = end; n >= from + least; --n) {
                    const Found before = found;
                    if (matchFrom(part + 1, rest.substr(n), found))
                        return true;
                    found = before;
                    // n is unsigned: with from and least both 0, the loop's test always holds, and
                    // a further step down would wrap round to a huge offset.
                    if (n == from)
                        break;
                }
            }
            return false;
        }
        }
        return false;
    }

    std::vector<Part> m_parts;
};

// The names of the folder that are not hidden; false with errno when it cannot be read.
bool namesOf(const char *folder, std::vector<std::string> &names)
{
    // Names are added to what the vector already holds. On failure errno is that of opendir, which
    // the caller may put in its message.
    DIR *dir = ::opendir(folder);
    if (!dir)
        return false;
    while (const dirent *e = ::readdir(dir)) {
        if (!engine::isHiddenName(e->d_name))
            names.emplace_back(e->d_name);
    }
    ::closedir(dir);
    return true;
}

// What a scan wrote into the file, read back; the file is empty again after.
std::string written(int fd)
{
    std::string bytes;
    char buffer[65536];
    // Reading and writing share the descriptor's one offset, which a scan leaves behind its last
    // byte.
    if (::lseek(fd, 0, SEEK_SET) < 0)
        throw OutputError{errno};
    for (;;) {
        const ssize_t got = ::read(fd, buffer, sizeof buffer);
        if (got < 0 && errno == EINTR)
            continue;
        if (got < 0)
            throw OutputError{errno};
        if (got == 0)
            break;
        bytes.append(buffer, size_t(got));
    }
    // Both steps are needed: truncating does not move the offset, and the next scan would
    // otherwise write at the old one, behind a gap of zero bytes.
    if (::ftruncate(fd, 0) != 0 || ::lseek(fd, 0, SEEK_SET) < 0)
        throw OutputError{errno};
    return bytes;
}

// A count as a scan writes it: digits, blanks around; 0 for anything else.
std::int64_t countOf(std::string_view text)
{
    const auto blank = [](char c) { return c == ' ' || (c >= '\t' && c <= '\r'); };
    while (!text.empty() && blank(text.front()))
        text.remove_prefix(1);
    while (!text.empty() && blank(text.back()))
        text.remove_suffix(1);
    // from_chars takes a '-' but no '+'.
    if (text.starts_with('+'))
        text.remove_prefix(1);
    std::int64_t n = 0;
    const auto [end, err] = std::from_chars(text.data(), text.data() + text.size(), n);
    // The whole text must be the number: " 12\n" gives 12, while "12x", an empty text or a number
    // too large for 64 bits gives 0.
    return err == std::errc() && end == text.data() + text.size() ? n : 0;
}

} // namespace

std::string textForView(std::string_view text, std::string_view view)
{
    // Goes through the text once and does not search what it has put in, so a replacement that
    // holds the token cannot make it loop.
    const auto replaced = [](std::string_view in, std::string_view token, std::string_view by) {
        std::string out;
        for (size_t at = 0;;) {
            const size_t found = in.find(token, at);
            if (found == std::string_view::npos) {
                out += in.substr(at);
                return out;
            }
            out += in.substr(at, found - at);
            out += by;
            at = found + token.size();
        }
    };
    // For the view "left", "%V/%v_" becomes "left/l_". An empty view removes both tokens, as
    // substr(0, 1) of an empty text is empty.
    return replaced(replaced(text, "%V", view), "%v", view.substr(0, 1));
}

ScanRequest requestForView(const ScanRequest &request, std::string_view view)
{
    ScanRequest one = request;
    // The tokens are written out below, so the copy no longer counts as a pattern with a view.
    // Only the prefix and suffix are changed; the folder stays as it was.
    one.viewToken = false;
    one.series.prefix = std::string(textForView(request.series.prefix, view));
    one.series.suffix = std::string(textForView(request.series.suffix, view));
    return one;
}

std::vector<std::string> viewsFound(const ScanRequest &request)
{
    // Of the names that lead into a folder, the folder before the first token.
    const std::string front = request.series.prefix;
    const std::string rear = request.series.suffix;
    // npos is the largest value, so the minimum is the token that is there, or npos when the
    // prefix has neither.
    const size_t firstToken = std::min(front.find("%V"), front.find("%v"));
    const size_t slash =
        front.rfind('/', firstToken == std::string::npos ? front.size() : firstToken);
    // For the prefix "shots/%V/beauty." the token is at 6 and the slash before it at 5: inner is
    // "shots/", and the names are matched from "%V/beauty." on.
    const std::string inner =
        slash == std::string::npos ? std::string() : front.substr(0, slash + 1);
    ViewNames names;
    names.addText(std::string_view(front).substr(inner.size()));
    names.addDigits(request.series.figure);
    names.addText(rear);
    const std::string folder = request.series.folder + inner;
    std::vector<std::string> paths;
    if (!namesOf(engine::folderPath(folder), paths))
        throw QueryError{shownText(request.folder) + ": " + reasonOf(errno)};
    // The names of the folder, and where the pattern leads into a sub-folder (a view's), the
    // names of each sub-folder.
    const bool deeper =
        front.find('/', inner.size()) != std::string::npos || rear.find('/') != std::string::npos;
    if (deeper) {
        // The count is taken before the loop, which appends to the same vector: only the folder's
        // own names are opened, not the paths added from inside them.
        const size_t top = paths.size();
        for (size_t i = 0; i < top; ++i) {
            std::vector<std::string> inside;
            // Plain files are among the names too and cannot be opened as folders; they and
            // unreadable sub-folders are passed over, while the top folder failing above is an
            // error.
            if (!namesOf(engine::joinPath(folder, paths[i]).c_str(), inside))
                continue;
            for (const std::string &name : inside)
                paths.push_back(engine::joinPath(paths[i], name));
        }
    }
    // A view turns up once for each of its files; the set keeps it once and in order.
    std::set<std::string> views;
    for (const std::string &path : paths) {
        std::string view, letter;
        if (!names.match(path, view, letter))
            continue;
        // Names with %v alone: the letter stands for the view.
        if (view.empty())
            view = letter;
        // %v beside %V is the first letter of that view.
        if (!letter.empty() && letter != view.substr(0, 1))
            continue;
        // Asked only of names that match, as it costs a query each. It follows links, so a link to
        // a regular file counts and a folder of a fitting name does not.
        struct stat st;
        if (::stat(engine::joinPath(folder, path).c_str(), &st) == 0 && S_ISREG(st.st_mode))
            views.insert(view);
    }
    return std::vector<std::string>(views.begin(), views.end());
}

int runViewScan(const ScanRequest &request, const Console &console,
                const std::function<int(const ScanRequest &, const Console &)> &scanOne)
{
    // Views given by the user are taken as they are, in their order; the folder is searched only
    // when there are none.
    std::vector<std::string> views = request.views;
    if (views.empty())
        views = viewsFound(request);
    if (views.empty())
        throw QueryError{tr("%1: no file of %2 is there in any view: give the "
                            "views with --views")
                             .arg(shownText(request.folder), patternOf(request))
                             .str()};
    // Runs parallel to views: each[i] is the request of views[i], which the json answer relies on
    // for its name.
    std::vector<ScanRequest> each;
    each.reserve(views.size());
    for (const std::string &view : views)
        each.push_back(requestForView(request, view));
    // No range given: the frames of every view, so that a frame one view lacks is missing
    // there.
    if (request.rangeFromFiles) {
        // The smallest range that covers every view. With left at 1 to 100 and right at 5 to 120
        // it is 1 to 120, so left lacks 101 to 120 and right lacks 1 to 4. A view without a span
        // leaves it as it is.
        std::optional<std::pair<std::int32_t, std::int32_t>> span;
        for (const ScanRequest &one : each) {
            std::optional<std::pair<std::int32_t, std::int32_t>> s;
            try {
                s = engine::presentSpan(one.series);
            } catch (const engine::Failure &f) {
                throw QueryError{
                    shownText(request.folder) + ": " +
                    (f.systemError() != 0 ? reasonOf(f.systemError()) : f.description())};
            }
            if (s && !span)
                span = s;
            else if (s)
                span =
                    std::pair{std::min(span->first, s->first), std::max(span->second, s->second)};
        }
        if (!span)
            throw QueryError{tr("%1: no file of %2 is there: give the frames to "
                                "test with --start or --end, or --frames")
                                 .arg(shownText(request.folder), patternOf(request))
                                 .str()};
        // A given end of the range replaces the one found, each on its own. A start of 200 over
        // files 1 to 120 leaves 200 to 120, which is refused below.
        const std::int32_t first = request.startGiven ? request.start : span->first;
        const std::int32_t last = request.endGiven ? request.end : span->second;
        if (first > last)
            throw QueryError{tr("%1: the files of %2 are numbered %3 to %4: none is "
                                "left to test from START %5 to END %6")
                                 .arg(shownText(request.folder), patternOf(request))
                                 .arg(span->first)
                                 .arg(span->second)
                                 .arg(first)
                                 .arg(last)
                                 .str()};
        for (ScanRequest &one : each) {
            // The range is now settled for all views alike, so no request may take one from its
            // own files again.
            one.rangeFromFiles = false;
            one.series.frames = engine::FrameSet::range(first, last);
        }
    }
    // Each view's answer goes to a file in memory first, read back and joined to the others.
    const engine::UniqueFd file(::memfd_create("morvent-scan view", MFD_CLOEXEC));
    if (!file.isValid())
        throw OutputError{errno};
    Console to = console;
    // Only the output is redirected; the rest of the copy stays the caller's console.
    to.out = file.get();
    Output out(console.out);
    int status = NothingMissing;
    std::int64_t count = 0;
    for (size_t i = 0; i < each.size(); ++i) {
        const int one = scanOne(each[i], to);
        // Anything above SomethingMissing ends the whole run with that status, and the views after
        // it are not scanned.
        if (one > SomethingMissing)
            return one;
        status = std::max(status, one);
        // Read in every round, whatever the format, since this also empties the file for the next
        // view.
        std::string answer = written(file.get());
        switch (request.format) {
        case Format::Count:
            count += countOf(answer);
            break;
        case Format::Frames:
            // The pattern goes out in its own bytes, not through shownText as in the messages. The
            // answer brings its own line end.
            out.write(engine::patternText(each[i].series.prefix, each[i].series.figure,
                                          each[i].series.suffix) +
                      '\t' + answer);
            break;
        case Format::Json:
            // The closing brace and line end are cut off and put back behind the new member:
            // {"a":1} becomes {"a":1,"view":"left"}. An answer that ends otherwise is passed on
            // unchanged.
            if (answer.ends_with("}\n")) {
                answer.resize(answer.size() - 2);
                answer += ",\"view\":" + jsonString(views[i]) + "}\n";
            }
            out.write(answer);
            break;
        default:
            out.write(answer);
            break;
        }
    }
    // One total for all views: 3 missing in left and 2 in right print as 5.
    if (request.format == Format::Count)
        out.write(std::to_string(count) + '\n');
    out.flush();
    return status;
}

} // namespace cli
