// SPDX-License-Identifier: MIT
#include "check.h"

#include "convert.h"

#include "cli/arguments.h"
#include "core/paths.h"
#include "core/qt_bytes.h"
#include "engine/name_builder.h"

#include <cmath>

namespace pymorvent {

cli::CheckRequest checkRequestOf(const py::object &check, double smallRatio,
                                 const py::object &newerThan)
{
    cli::CheckRequest r;
    if (PyBool_Check(check.ptr())) {
        r.enabled = check.cast<bool>();
    } else if (PyUnicode_Check(check.ptr()) &&
               (check.cast<std::string>() == "quick" || check.cast<std::string>() == "full")) {
        r.enabled = true;
        r.full = check.cast<std::string>() == "full";
    } else {
        raiseValueError("check is True, False, \"quick\" or \"full\"");
    }
    if (!r.enabled)
        return r;
    if (!(smallRatio >= 0 && smallRatio < 1))
        raiseValueError("small_ratio must be 0 (no size rule) or above, and below 1");
    r.smallRatio = smallRatio;
    if (newerThan.is_none())
        return r;
    if (PyFloat_Check(newerThan.ptr()) ||
        (PyLong_Check(newerThan.ptr()) && !PyBool_Check(newerThan.ptr()))) {
        const double seconds = newerThan.cast<double>();
        if (!std::isfinite(seconds))
            raiseValueError("newer_than: not a time");
        r.newerThanNs = qint64(seconds * 1e9);
        return r;
    }
    const PathArgument p = pathArgument(newerThan, "newer_than");
    std::string why;
    r.newerThanNs = cli::newerThanOf(core::stdView(p.bytes), &why);
    if (!r.newerThanNs)
        raiseValueError("newer_than: " + why);
    return r;
}

py::list badFrames(const QByteArray &folder, const QByteArray &prefix, const QByteArray &suffix,
                   int figure, const core::FrameSet &present, const cli::CheckRequest &check,
                   bool asBytes)
{
    py::list out;
    if (!check.enabled || present.isEmpty())
        return out;
    std::vector<cli::BadFrame> bad;
    {
        py::gil_scoped_release unlocked;
        std::vector<cli::FrameToJudge> frames;
        frames.reserve(size_t(present.size()));
        engine::NameBuilder names;
        names.setParts({}, core::stdView(prefix), core::stdView(suffix), figure);
        for (core::FrameSet::Cursor c(present); !c.atEnd(); c.advance()) {
            names.build(c.number());
            frames.push_back(cli::FrameToJudge{c.number(), std::string(names.name()), 0});
        }
        const QByteArray base = core::joinPath(folder, {});
        bad = cli::judgeFrames(core::stdBytes(base), frames, check);
    }
    for (const cli::BadFrame &b : bad)
        out.append(py::make_tuple(b.frame, pathOut(b.name, asBytes), engine::faultName(b.fault)));
    return out;
}

} // namespace pymorvent
