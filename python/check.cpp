// SPDX-License-Identifier: MIT
#include "check.h"

#include "convert.h"

#include "cli/arguments.h"
#include "engine/name_builder.h"
#include "engine/paths.h"

#include <cmath>
#include <cstdint>

namespace pymorvent {

// Turns the check arguments of a Python call into a cli::CheckRequest, and applies such a request
// to the frames present in a series. The request is built and validated first, with the GIL held,
// since that reads Python objects. badFrames then needs only C++ data for the judging, and takes
// up Python objects again to build its list.
cli::CheckRequest checkRequestOf(const py::object &check, double smallRatio,
                                 const py::object &newerThan)
{
    cli::CheckRequest r;
    // Only a real bool matches here: the ints 1 and 0 fall through to the ValueError.
    if (PyBool_Check(check.ptr())) {
        r.enabled = check.cast<bool>();
    } else if (PyUnicode_Check(check.ptr()) &&
               (check.cast<std::string>() == "quick" || check.cast<std::string>() == "full")) {
        r.enabled = true;
        r.full = check.cast<std::string>() == "full";
    } else {
        raiseValueError("check is True, False, \"quick\" or \"full\"");
    }
    // With check off, small_ratio and newer_than go unread, so a bad value there raises nothing.
    if (!r.enabled)
        return r;
    // The accepted range is negated as a whole so that NaN, which fails both comparisons, is
    // refused too.
    if (!(smallRatio >= 0 && smallRatio < 1))
        raiseValueError("small_ratio must be 0 (no size rule) or above, and below 1");
    r.smallRatio = smallRatio;
    if (newerThan.is_none())
        return r;
    // Python's bool is a subclass of int, so it is shut out here; True goes on to pathArgument,
    // which raises TypeError.
    if (PyFloat_Check(newerThan.ptr()) ||
        (PyLong_Check(newerThan.ptr()) && !PyBool_Check(newerThan.ptr()))) {
        const double seconds = newerThan.cast<double>();
        if (!std::isfinite(seconds))
            raiseValueError("newer_than: not a time");
        r.newerThanNs = std::int64_t(seconds * 1e9);
        return r;
    }
    const PathArgument p = pathArgument(newerThan, "newer_than");
    std::string why;
    r.newerThanNs = cli::newerThanOf(p.bytes, &why);
    if (!r.newerThanNs)
        raiseValueError("newer_than: " + why);
    return r;
}

py::list badFrames(const std::string &folder, const std::string &prefix, const std::string &suffix,
                   int figure, const engine::FrameSet &present, const cli::CheckRequest &check,
                   bool asBytes)
{
    py::list out;
    if (!check.enabled || present.isEmpty())
        return out;
    std::vector<cli::BadFrame> bad;
    {
        // Nothing in this block may touch a Python object; bad is declared outside it so that the
        // tuples are made once the GIL is back.
        py::gil_scoped_release unlocked;
        std::vector<cli::FrameToJudge> frames;
        frames.reserve(size_t(present.size()));
        engine::NameBuilder names;
        names.setParts({}, prefix, suffix, figure);
        for (engine::FrameSet::Cursor c(present); !c.atEnd(); c.advance()) {
            names.build(c.number());
            frames.push_back(cli::FrameToJudge{c.number(), std::string(names.name()), 0});
        }
        bad = cli::judgeFrames(engine::joinPath(folder, {}), frames, check);
    }
    for (const cli::BadFrame &b : bad)
        out.append(py::make_tuple(b.frame, pathOut(b.name, asBytes), engine::faultName(b.fault)));
    return out;
}

} // namespace pymorvent
