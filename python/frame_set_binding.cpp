// SPDX-License-Identifier: MIT
#include "bindings.h"
#include "convert.h"
#include "frame_ops.h"

#include <cstdint>
#include <limits>
#include <memory>
#include <string>
#include <string_view>

namespace pymorvent {
namespace {

// Moves frame sets between Python and the engine: Python values become an engine::FrameSet through
// toFrameSet, and addFrameSet registers the class that answers Python's protocols from it. Single
// numbers pass through frameOf, which holds them to 32 bits. The constructor and the named
// operations (union, difference, intersection) accept whatever toFrameSet accepts, while the
// operators and comparisons take another FrameSet and leave other types to Python. Iteration and
// the hash go by ascending runs, while indexing goes by the written order through frameAt.
std::int32_t frameOf(const py::handle &item)
{
    // A Python bool is a subclass of int, so True passes here as frame 1; __contains__ and
    // __getitem__ test for bool themselves.
    if (!PyLong_Check(item.ptr()))
        throw py::type_error(
            "a frame must be an int, not " +
            py::str(py::type::handle_of(item).attr("__name__")).cast<std::string>());
    int overflow = 0;
    const long long v = PyLong_AsLongLongAndOverflow(item.ptr(), &overflow);
    // -1 is a real frame and also the sign of a failed conversion: the pending Python error tells
    // the two apart.
    if (v == -1 && PyErr_Occurred())
        throw py::error_already_set();
    // Two ways to be too large: 2**70 does not fit long long and sets overflow, while 2147483648
    // fits it and is caught by the limits. Without this the cast below would wrap.
    if (overflow != 0 || v < std::numeric_limits<std::int32_t>::min() ||
        v > std::numeric_limits<std::int32_t>::max())
        raiseValueError("frame " + py::str(item).cast<std::string>() +
                        " is beyond 32 bits (from -2147483648 to 2147483647)");
    return std::int32_t(v);
}

engine::FrameSet parsed(const py::str &text)
{
    // A named string, so that a view left in bad can point into it until the message is built.
    const std::string list = text.cast<std::string>();
    std::string_view bad;
    const std::optional<engine::FrameSet> set = engine::FrameSet::parse(list, &bad);
    if (!set)
        raiseValueError("\"" + list + "\" is not a frame set: \"" + std::string(bad) +
                        "\" is not a frame, a range a-b or a range with a step a-bxN");
    return *set;
}

// A range() of Python: one run, however long.
engine::FrameSet fromRange(const py::handle &r)
{
    const py::object start = r.attr("start"), stop = r.attr("stop"), step = r.attr("step");
    const py::int_ count = py::len(r);
    // An empty range, such as range(5, 5), has no last value: the formula below would give start
    // minus one step.
    if (py::cast<long long>(count) == 0)
        return {};
    // Counted from the length, as stop is exclusive and may lie off the steps: range(1, 10, 4) has
    // 3 values, so its last is 1 + 2 * 4 = 9. The sum is done on Python ints, which do not
    // overflow.
    const py::object lastValue = start + (count - py::int_(1)) * step;
    // Checking the two ends is enough, since the other values lie between them.
    std::int32_t first = frameOf(start), last = frameOf(lastValue);
    std::int64_t by = py::cast<std::int64_t>(step);
    // A run goes upwards, so a range that counts down is turned round: range(10, 0, -3) has the
    // ends 10 and 1 and becomes the run 1, 10, 3. The frames are the same, but the downward order
    // is not kept.
    if (by < 0) {
        std::swap(first, last);
        by = -by;
    }
    // Such a step does not fit a run's 32-bit step. Two 32-bit frames are at most 4294967295
    // apart, less than two steps of 2147483648, so the range holds one or two frames and its ends
    // are all of them.
    if (by > std::numeric_limits<std::int32_t>::max())
        return engine::FrameSet::fromNumbers({first, last});
    // A single frame gets step 1 whatever the range's step was: range(5, 6, 7) gives the run 5, 5,
    // 1.
    return engine::FrameSet::fromRuns(
        {engine::FrameSet::Run{first, last, first == last ? 1 : std::int32_t(by)}});
}

// Walks a frame set for Python's iteration; the set is kept by the iterator.
struct FrameIterator
{
    explicit FrameIterator(std::shared_ptr<const engine::FrameSet> s)
        : set(std::move(s)), cursor(*set)
    {}
    // Must stay declared before cursor: members are initialised in this order, and cursor is built
    // from *set.
    std::shared_ptr<const engine::FrameSet> set;
    engine::FrameSet::Cursor cursor;
};

// Fills out and returns True for a FrameSet; for another type returns None and leaves out as it
// was. Callers use the result as a flag and answer NotImplemented on None, so that Python tries
// the other operand.
py::object otherSet(const py::object &other, engine::FrameSet &out)
{
    if (py::isinstance<engine::FrameSet>(other)) {
        out = other.cast<engine::FrameSet>();
        return py::bool_(true);
    }
    return py::none();
}

// The frame at a Python index (negative from the end) in the order the set was written.
std::int32_t frameAt(const engine::FrameSet &s, std::int64_t index)
{
    // With 5 frames, -1 becomes 4 and -5 becomes 0; -6 becomes -1, which the next test refuses.
    const std::int64_t at = index < 0 ? index + s.size() : index;
    if (at < 0 || at >= s.size())
        throw py::index_error("FrameSet index out of range");
    // The index is within the set by now, so no value here means that the order itself is not
    // available.
    const std::optional<std::int32_t> n = s.at(at);
    if (!n)
        raiseValueError("the order of a stagger of more than " +
                        std::to_string(engine::FrameSet::kMaxStaggerOrder) +
                        " frames is not kept: iterate the set (ascending) instead");
    return *n;
}

engine::FrameSet combined(const engine::FrameSet &self, const py::args &others,
                          engine::FrameSet (engine::FrameSet::*op)(const engine::FrameSet &) const)
{
    // Folds the operation from left to right over a copy, so self is not changed and a call
    // without arguments returns the same frames. For difference this takes the others away one
    // after another.
    engine::FrameSet out = self;
    for (const py::handle &o : others)
        out = (out.*op)(toFrameSet(o));
    return out;
}

// The hash Python gives a frozenset of the same ints (an int's hash is itself, but -1's is
// -2): each frame's hash shuffled and xored in, then the size and a last stir, as frozenset's own,
// so that a FrameSet and a frozenset that are equal are one key of a dict.
Py_hash_t frozensetHash(const engine::FrameSet &s)
{
    using Hash = Py_uhash_t;
    // Unsigned, so that the products and shifts below wrap round instead of overflowing. The steps
    // and constants must agree with CPython's frozenset, or equal sets would be different keys.
    Hash hash = 0;
    for (const engine::FrameSet::Run &r : s.runs()) {
        // Counted in 64 bits: a run may end at 2147483647, and the last step beyond it would
        // overflow a 32-bit counter before the loop could end.
        for (std::int64_t n = r.first; n <= r.last; n += r.step) {
            const Hash h = Hash(Py_hash_t(n == -1 ? -2 : n));
            // Xor gives the same result in any order, so the way the frames are divided into runs
            // does not show in the hash.
            hash ^= ((h ^ Hash(89869747UL)) ^ (h << 16)) * Hash(3644798167UL);
        }
    }
    hash ^= (Hash(s.size()) + 1) * Hash(1927868237UL);
    hash ^= (hash >> 11) ^ (hash >> 25);
    hash = hash * Hash(69069U) + Hash(907133923UL);
    // CPython keeps -1 as the error sign of a hash function, so that one result is replaced by a
    // fixed number.
    if (hash == Hash(-1))
        hash = Hash(590923713UL);
    return Py_hash_t(hash);
}

} // namespace

// Goes from the particular kinds to the general one: str, range and bytes can all be iterated too,
// so they must be dealt with before the loop at the end sees them.
engine::FrameSet toFrameSet(const py::handle &value)
{
    if (py::isinstance<engine::FrameSet>(value))
        return value.cast<engine::FrameSet>();
    if (PyUnicode_Check(value.ptr()))
        return parsed(py::reinterpret_borrow<py::str>(value));
    // Taken before the general iteration, which would store two billion numbers for
    // range(2000000000) where one run is enough.
    if (PyRange_Check(value.ptr()))
        return fromRange(value);
    // Iterating bytes yields their codes: b"12" would otherwise quietly become the frames 49 and
    // 50.
    if (PyBytes_Check(value.ptr()) || PyByteArray_Check(value.ptr()))
        throw py::type_error("a frame set is a str or an iterable of ints, not bytes");
    py::iterator it;
    // The try covers the call of iter() alone, so an error raised while the items are produced, or
    // by frameOf, reaches the caller unchanged.
    try {
        it = py::iter(value);
    } catch (const py::error_already_set &) {
        throw py::type_error(
            "a frame set is a str, a FrameSet or an iterable of ints, not " +
            py::str(py::type::handle_of(value).attr("__name__")).cast<std::string>());
    }
    // The items are gathered first, four bytes a frame, in the order they come and with their
    // duplicates; fromNumbers makes the set of them.
    std::vector<std::int32_t> numbers;
    for (; it != py::iterator::sentinel(); ++it)
        numbers.push_back(frameOf(*it));
    return engine::FrameSet::fromNumbers(std::move(numbers));
}

void addFrameSet(py::module_ &m)
{
    // Registered because __iter__ returns this type by value, and pybind11 can hand over a C++
    // class only once it knows it.
    py::class_<FrameIterator>(m, "_FrameIterator")
        .def("__iter__", [](FrameIterator &it) -> FrameIterator & { return it; })
        .def("__next__", [](FrameIterator &it) {
            // Tested before the number is read, so an empty set stops at once.
            if (it.cursor.atEnd())
                throw py::stop_iteration();
            const std::int32_t n = it.cursor.number();
            it.cursor.advance();
            return n;
        });

    py::class_<engine::FrameSet>(m, "FrameSet", R"doc(
An immutable set of frame numbers, kept as runs (first, last, step): a set of two billion
frames costs a few bytes.

FrameSet("1-100x2,200,-5--1") reads a frame set as render managers write it, as the command
line's --frames does: single frames, ranges a-b (either way round), steps a-bxN, the frames a
step skips a-byN (fill), every frame staggered a-b:N, negative frames and negative steps of a
range that counts down (10-1x-3), separated by commas (ValueError for anything else).
FrameSet(iterable) takes any iterable of ints, in any order, duplicates allowed; FrameSet() is
empty.

str() and repr() give one compact text for equal sets, however they were made: three or more
consecutive frames as a range, the other frames between two ranges as steps where three or more
go by one step, else one by one (1-9x2,20-30,33,35); a set without steps prints as the command
line lists its frames (5,100-104,777). It is a collections.abc.Set of ints: len(), ``in``,
iteration (ascending), comparisons and operations with any set, either side; equality is by
frames, and its hash is that of the equal frozenset.

s[i] and s[i:j] follow the order the set was written in, as fileseq's FrameSet does: 10-1
counts down, 1-100:8 goes by steps 8, 7, ... 1, so FrameSet("1-100:8")[-1] is 98; a set made
from ints or by an operation is in ascending order. frange is the text as written (without
blanks), or for any other set the compact text the peers write (1-9x2).
)doc")
        .def(py::init([](const py::object &frames) {
                 // None counts as no argument; __reduce__ relies on this to restore an empty set.
                 return frames.is_none() ? engine::FrameSet() : toFrameSet(frames);
             }),
             py::arg("frames") = py::none())
        .def("__str__", [](const engine::FrameSet &s) { return canonicalCompactText(s); })
        .def("__repr__",
             [](const engine::FrameSet &s) {
                 return s.isEmpty() ? std::string("FrameSet()")
                                    : "FrameSet('" + canonicalCompactText(s) + "')";
             })
        .def("__len__", [](const engine::FrameSet &s) { return s.size(); })
        .def(
            "__getitem__",
            [](const engine::FrameSet &s, const py::object &key) -> py::object {
                if (PySlice_Check(key.ptr())) {
                    Py_ssize_t start = 0, stop = 0, step = 0, count = 0;
                    // Fits start and stop to the size as a list does, so the indices that follow
                    // are within the set and not negative.
                    if (PySlice_GetIndicesEx(key.ptr(), Py_ssize_t(s.size()), &start, &stop, &step,
                                             &count) != 0)
                        throw py::error_already_set();
                    py::list out;
                    // Counted by k rather than compared with stop, as the step may be negative:
                    // s[::-1] of 3 frames visits 2, 1, 0.
                    for (Py_ssize_t k = 0, i = start; k < count; ++k, i += step)
                        out.append(frameAt(s, i));
                    return out;
                }
                // Accepts any type with __index__, not just int, but refuses a bool.
                if (!PyIndex_Check(key.ptr()) || PyBool_Check(key.ptr()))
                    throw py::type_error("FrameSet indices must be integers or slices");
                const Py_ssize_t i = PyNumber_AsSsize_t(key.ptr(), PyExc_IndexError);
                // -1 is also the index of the last frame, so the error state must be asked.
                if (i == -1 && PyErr_Occurred())
                    throw py::error_already_set();
                return py::int_(frameAt(s, i));
            },
            "The frame at an index, or a list of frames for a slice, in the order the set was "
            "written in.")
        .def_property_readonly(
            "frange",
            [](const engine::FrameSet &s) {
                return s.written().empty() ? s.peerRangeText() : s.writtenText();
            },
            "The frame set as written (without blanks), or the compact text of its frames as "
            "fileseq writes a frame range: 1-9x2.")
        .def("__bool__", [](const engine::FrameSet &s) { return !s.isEmpty(); })
        .def("__contains__",
             [](const engine::FrameSet &s, const py::object &n) {
                 // A value of another type is simply not in the set: 5.0 and True give False
                 // rather than an error.
                 if (!PyLong_Check(n.ptr()) || PyBool_Check(n.ptr()))
                     return false;
                 int overflow = 0;
                 const long long v = PyLong_AsLongLongAndOverflow(n.ptr(), &overflow);
                 // Must come before the cast, which would wrap 4294967297 to frame 1.
                 if (overflow != 0 || v < std::numeric_limits<std::int32_t>::min() ||
                     v > std::numeric_limits<std::int32_t>::max())
                     return false;
                 return s.contains(std::int32_t(v));
             })
        .def("__iter__",
             [](const engine::FrameSet &s) {
                 // The iterator gets a copy of its own, so it outlives the Python object it came
                 // from.
                 return FrameIterator(std::make_shared<const engine::FrameSet>(s));
             })
        .def("__eq__",
             [](const engine::FrameSet &s, const py::object &other) -> py::object {
                 engine::FrameSet o;
                 // NotImplemented rather than False lets Python ask the other operand. It is a
                 // shared object, hence the borrowed reference.
                 if (otherSet(other, o).is_none())
                     return py::reinterpret_borrow<py::object>(Py_NotImplemented);
                 return py::bool_(s == o);
             })
        .def("__ne__",
             [](const engine::FrameSet &s, const py::object &other) -> py::object {
                 engine::FrameSet o;
                 if (otherSet(other, o).is_none())
                     return py::reinterpret_borrow<py::object>(Py_NotImplemented);
                 return py::bool_(s != o);
             })
        .def("__hash__", &frozensetHash,
             "The hash of a frozenset of the same frames, so that the two are one key: it costs "
             "a step through every frame.")
        .def(
            "__or__",
            [](const engine::FrameSet &s, const py::object &other) -> py::object {
                engine::FrameSet o;
                if (otherSet(other, o).is_none())
                    return py::reinterpret_borrow<py::object>(Py_NotImplemented);
                return py::cast(s.unite(o));
            },
            py::is_operator())
        .def(
            "__and__",
            [](const engine::FrameSet &s, const py::object &other) -> py::object {
                engine::FrameSet o;
                if (otherSet(other, o).is_none())
                    return py::reinterpret_borrow<py::object>(Py_NotImplemented);
                return py::cast(s.intersect(o));
            },
            py::is_operator())
        .def(
            "__sub__",
            [](const engine::FrameSet &s, const py::object &other) -> py::object {
                engine::FrameSet o;
                if (otherSet(other, o).is_none())
                    return py::reinterpret_borrow<py::object>(Py_NotImplemented);
                return py::cast(s.difference(o));
            },
            py::is_operator())
        .def(
            "union",
            [](const engine::FrameSet &s, const py::args &others) {
                return combined(s, others, &engine::FrameSet::unite);
            },
            "The frames of this set and of every other (FrameSets, texts or iterables of ints).")
        .def(
            "difference",
            [](const engine::FrameSet &s, const py::args &others) {
                return combined(s, others, &engine::FrameSet::difference);
            },
            "The frames of this set that are in none of the others.")
        .def(
            "intersection",
            [](const engine::FrameSet &s, const py::args &others) {
                return combined(s, others, &engine::FrameSet::intersect);
            },
            "The frames of this set that are in every other.")
        .def_property_readonly(
            "first",
            [](const engine::FrameSet &s) -> py::object {
                // The empty set is handled first, so first() is not asked of it. Both branches are
                // made py::object because a conditional needs one type.
                return s.isEmpty() ? py::object(py::none()) : py::object(py::int_(s.first()));
            },
            "The lowest frame, or None for an empty set.")
        .def_property_readonly(
            "last",
            [](const engine::FrameSet &s) -> py::object {
                return s.isEmpty() ? py::object(py::none()) : py::object(py::int_(s.last()));
            },
            "The highest frame, or None for an empty set.")
        .def_property_readonly(
            "runs",
            [](const engine::FrameSet &s) {
                py::list out;
                for (const engine::FrameSet::Run &r : s.runs())
                    out.append(py::make_tuple(r.first, r.last, r.step));
                return out;
            },
            "The runs (first, last, step) the set is kept as, in ascending order.")
        .def("__reduce__", [](const py::object &self) {
            const engine::FrameSet &s = self.cast<const engine::FrameSet &>();
            // A written set keeps its text, and so its order.
            const std::string text = s.written().empty() ? runsText(s) : s.writtenText();
            // Unpickling calls this type with this argument, so a stored set goes back through the
            // constructor and the parser. Taking the type of self keeps a subclass.
            return py::make_tuple(
                py::type::of(self),
                py::make_tuple(s.isEmpty() ? py::object(py::none()) : py::str(text)));
        });
}

} // namespace pymorvent
