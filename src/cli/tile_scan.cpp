// SPDX-License-Identifier: MIT
#include "cli/tile_scan.h"

#include "cli/arguments.h"
#include "cli/json.h"
#include "cli/output.h"
#include "cli/scan_command.h"
#include "cli/scan_request.h"
#include "cli/writers.h"
#include "core/failure.h"
#include "core/paths.h"
#include "core/series_scan.h"
#include "engine/folder.h"

#include <QDir>
#include <algorithm>
#include <cerrno>
#include <cstring>
#include <dirent.h>
#include <fcntl.h>
#include <set>
#include <sys/stat.h>
#include <unistd.h>

namespace cli {
namespace {

// A word that names a version of the map, not another map: v002, 12.
bool isVersion(const QByteArray &word)
{
    qsizetype i = 0;
    if (i < word.size() && (word[i] == 'v' || word[i] == 'V'))
        ++i;
    if (i == word.size())
        return false;
    for (; i < word.size(); ++i) {
        if (word[i] < '0' || word[i] > '9')
            return false;
    }
    return true;
}

// The names of the folder that count as present: regular files or links to them, not
// hidden, at least minSize bytes. Fails with the system's reason.
std::vector<QByteArray> presentNames(const QByteArray &folder, qint64 minSize, int *error)
{
    std::vector<QByteArray> names;
    const QByteArray path = folder.isEmpty() ? QByteArray(".") : folder;
    const int fd = ::open(path.constData(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fd < 0) {
        *error = errno;
        return names;
    }
    DIR *dir = ::fdopendir(fd);
    if (!dir) {
        *error = errno;
        ::close(fd);
        return names;
    }
    errno = 0;
    while (const dirent *e = ::readdir(dir)) {
        if (engine::isHiddenName(e->d_name))
            continue;
        struct stat st;
        if (::fstatat(fd, e->d_name, &st, 0) == 0 && S_ISREG(st.st_mode) && st.st_size >= minSize)
            names.emplace_back(e->d_name);
        errno = 0;
    }
    *error = errno;
    ::closedir(dir);
    return names;
}

QString folderText(const ScanRequest &request, const QByteArray &inner)
{
    QString text = request.folder;
    if (!inner.isEmpty())
        text = core::withTrailingSeparator(text) + argumentText(inner);
    return core::withoutTrailingSlashes(text);
}

std::vector<std::int32_t> ascending(const core::FrameSet &set)
{
    std::vector<std::int32_t> out;
    for (core::FrameSet::Cursor c(set); !c.atEnd(); c.advance())
        out.push_back(c.number());
    std::sort(out.begin(), out.end());
    out.erase(std::unique(out.begin(), out.end()), out.end());
    return out;
}

} // namespace

core::FrameSet TileAnswer::missingTiles() const
{
    std::vector<std::int32_t> tiles;
    for (const Missing &m : missing)
        tiles.push_back(m.tile);
    return core::FrameSet::fromNumbers(std::move(tiles));
}

core::FrameSet TileAnswer::missingFrames() const
{
    std::vector<std::int32_t> frames;
    for (const Missing &m : missing)
        frames.push_back(m.frame);
    return core::FrameSet::fromNumbers(std::move(frames));
}

TileAnswer answerTiles(const ScanRequest &request)
{
    const core::TileName &names = *request.tiles;
    TileAnswer a;
    a.names = &names;
    // The folder that the names lead into (maps/ of maps/tex.<UDIM>.exr).
    QByteArray inner;
    if (!names.parts().empty() && names.parts().front().kind == core::TileName::Kind::Text) {
        const QByteArray &text = names.parts().front().text;
        inner = text.left(text.lastIndexOf('/') + 1);
    }
    const QByteArray folder = request.series.folder + inner;
    for (const QByteArray &f : {request.series.folder, folder}) {
        try {
            core::checkFolder(f);
        } catch (const core::Failure &e) {
            const QString reason = e.systemError() != 0
                                       ? QString::fromLocal8Bit(std::strerror(e.systemError()))
                                       : e.description();
            throw QueryError{messageOf(QStringLiteral("%1: %2").arg(
                f == folder ? folderText(request, inner) : request.folder, reason))};
        }
    }
    int error = 0;
    const std::vector<QByteArray> entries = presentNames(folder, request.series.minSize, &error);
    if (error != 0)
        throw QueryError{messageOf(QStringLiteral("%1: %2").arg(
            folderText(request, inner), QString::fromLocal8Bit(std::strerror(error))))};

    const std::optional<core::TileName> others = names.siblings();
    std::set<QByteArray> words;
    std::vector<std::int32_t> own, theirs;
    std::map<std::int32_t, std::vector<std::int32_t>> byFrame;
    for (const QByteArray &entry : entries) {
        const QByteArray name = inner + entry;
        std::int32_t tile = 0, frame = 0;
        if (names.match(name, tile, frame)) {
            own.push_back(tile);
            byFrame[frame].push_back(tile);
            continue;
        }
        if (request.tilesGiven || !others || !others->match(name, tile, frame))
            continue;
        const QByteArray word = others->wordOf(name);
        if (word.isEmpty() || word == others->word() || isVersion(word) ||
            isVersion(others->word()))
            continue;
        words.insert(word);
        theirs.push_back(tile);
    }
    for (auto &[frame, tiles] : byFrame)
        a.present[frame] = core::FrameSet::fromNumbers(std::move(tiles));
    a.siblings.assign(words.begin(), words.end());
    if (others)
        a.word = others->word();

    const QString pattern = argumentText(names.pattern());
    if (request.tilesGiven) {
        a.expected = TilesExpected::Given;
        a.tiles = request.expectedTiles;
    } else {
        a.expected = theirs.empty() ? TilesExpected::Found : TilesExpected::Siblings;
        std::vector<std::int32_t> all = own;
        all.insert(all.end(), theirs.begin(), theirs.end());
        a.tiles = core::FrameSet::fromNumbers(std::move(all));
        if (a.tiles.isEmpty())
            throw QueryError{
                messageOf(MorventScan::tr("%1: no tile of %2 is there: give the tiles to "
                                          "expect with --tiles")
                              .arg(folderText(request, inner), pattern))};
    }

    if (!names.hasFrame()) {
        a.frames = core::FrameSet::fromNumbers({0});
    } else if (!request.rangeFromFiles) {
        a.frames = request.series.frames;
    } else {
        if (byFrame.empty())
            throw QueryError{
                messageOf(MorventScan::tr("%1: no file of %2 is there: give the frames to "
                                          "test with --start or --end, or --frames")
                              .arg(folderText(request, inner), pattern))};
        const std::int32_t first = request.startGiven ? request.start : byFrame.begin()->first;
        const std::int32_t last = request.endGiven ? request.end : byFrame.rbegin()->first;
        if (first > last)
            throw QueryError{
                messageOf(MorventScan::tr("%1: the files of %2 are numbered %3 to %4: none is "
                                          "left to test from START %5 to END %6")
                              .arg(folderText(request, inner), pattern)
                              .arg(byFrame.begin()->first)
                              .arg(byFrame.rbegin()->first)
                              .arg(first)
                              .arg(last))};
        a.frames = core::FrameSet::range(first, last);
    }

    const std::vector<std::int32_t> tiles = ascending(a.tiles);
    const core::FrameSet none;
    for (const std::int32_t frame : ascending(a.frames)) {
        const auto there = a.present.find(frame);
        const core::FrameSet &have = there == a.present.end() ? none : there->second;
        for (const std::int32_t tile : tiles) {
            ++a.tested;
            if (!have.contains(tile))
                a.missing.push_back({frame, tile, names.name(tile, frame)});
        }
    }
    return a;
}

namespace {

QByteArray tileObject(const core::TileName &names, std::int32_t tile)
{
    return QByteArray::fromStdString(JsonObject()
                                         .number("tile", tile)
                                         .number("u", core::udimU(tile))
                                         .number("v", core::udimV(tile))
                                         .name("name", names.tileText(tile).toStdString())
                                         .take());
}

QByteArray jsonOf(const ScanRequest &request, const TileAnswer &a)
{
    const core::TileName &names = *a.names;
    const bool withFrames = names.hasFrame();
    // The tiles, or the frames that miss one.
    const core::FrameSet missing = withFrames ? a.missingFrames() : a.missingTiles();
    const core::FrameSet &tested = withFrames ? a.frames : a.tiles;
    const QString folder = request.folders.isEmpty() && request.folder == QDir::currentPath()
                               ? QStringLiteral(".")
                               : request.folder;
    JsonObject o;
    o.number("schema", kJsonSchema)
        .string("type", "series")
        .name("folder", argumentBytes(folder).toStdString())
        .name("pattern", names.pattern().toStdString());
    if (!tested.isEmpty())
        o.number("start", tested.first()).number("end", tested.last());
    o.raw("runs", jsonRuns(missing))
        .string("frames", missing.text())
        .number("tested", a.tested)
        .number("present", a.tested - qint64(a.missing.size()))
        .number("missing", qint64(a.missing.size()));
    QByteArray tiles = "[";
    for (core::FrameSet::Cursor c(a.tiles); !c.atEnd(); c.advance())
        tiles += (tiles.size() > 1 ? "," : "") + tileObject(names, c.number());
    QByteArray gone = "[";
    for (const TileAnswer::Missing &m : a.missing) {
        QByteArray one = tileObject(names, m.tile);
        one.chop(1);
        if (withFrames)
            one += ",\"frame\":" + QByteArray::number(m.frame);
        one += ",\"path\":" + QByteArray::fromStdString(jsonName(m.name.toStdString())) + '}';
        gone += (gone.size() > 1 ? "," : "") + one;
    }
    const char *expected = a.expected == TilesExpected::Given      ? "given"
                           : a.expected == TilesExpected::Siblings ? "siblings"
                                                                   : "found";
    std::vector<std::string> siblings;
    for (const QByteArray &sibling : a.siblings)
        siblings.push_back(sibling.toStdString());
    tiles += ']';
    gone += ']';
    o.raw("tiles", tiles.toStdString())
        .raw("missing_tiles", gone.toStdString())
        .string("expected", expected)
        .raw("siblings", jsonNames(siblings));
    return QByteArray::fromStdString(o.take());
}

// Names of the other maps whose tiles are expected, for a person at a terminal.
void noteSiblings(const TileAnswer &a, const Console &console)
{
    if (!console.note || a.expected != TilesExpected::Siblings)
        return;
    QStringList words;
    for (const QByteArray &w : a.siblings)
        words << argumentText(w);
    console.note(
        messageOf(MorventScan::tr("morvent-scan: the tiles expected are those of the maps %1 "
                                  "beside %2 (--tiles gives them)")
                      .arg(words.join(MorventScan::tr(", ", "between the items of a list")),
                           argumentText(a.word))));
}

} // namespace

int runTileScan(const ScanRequest &request, const Console &console)
{
    const TileAnswer a = answerTiles(request);
    noteSiblings(a, console);
    Output out(console.out);
    const bool withFrames = a.names->hasFrame();
    const qint64 missing = qint64(a.missing.size());
    if (request.format == Format::Json) {
        out.write(QByteArray(jsonOf(request, a) + '\n').toStdString());
    } else if (request.format == Format::Ranges && withFrames) {
        // The runs of frames of each tile.
        std::map<std::int32_t, std::vector<const TileAnswer::Missing *>> byTile;
        for (const TileAnswer::Missing &m : a.missing)
            byTile[m.tile].push_back(&m);
        for (const auto &[tile, ms] : byTile) {
            const std::unique_ptr<Writer> writer = makeWriter(request, out);
            for (const TileAnswer::Missing *m : ms)
                writer->missing(m->frame, m->name);
            writer->finish(a.tested, missing);
        }
    } else {
        const std::unique_ptr<Writer> writer = makeWriter(request, out);
        writer->begin();
        std::int32_t lastFrame = 0;
        bool any = false;
        for (const TileAnswer::Missing &m : a.missing) {
            // The frames that miss a tile, each once.
            if (request.format == Format::Frames && withFrames && any && m.frame == lastFrame)
                continue;
            writer->missing(withFrames ? m.frame : m.tile, m.name);
            lastFrame = m.frame;
            any = true;
        }
        writer->finish(a.tested, missing);
    }
    out.flush();
    return missing > 0 ? SomethingMissing : NothingMissing;
}

} // namespace cli
