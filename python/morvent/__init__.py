# SPDX-License-Identifier: MIT
"""Morvent's engine for Python: the gaps of numbered series of files.

FrameSet      a set of frame numbers, kept as runs ("1-100x2,200"): a collections.abc.Set.
scan()        tests the frames of one series (a pattern such as beauty.####.exr) in a folder.
find_series() finds every numbered series of a folder, or of a tree, with its gaps.
group()       groups a list of names or paths into series without the disk.
series_of()   the series on disk of one frame's path (/render/shot.1001.exr).
Series.from_pattern()  a series before it is rendered: its names and paths.
watch()       waits for the missing frames of one series, event by event.

The answers are those of the command line morvent-scan: the same engine gives them.
"""

import collections
import collections.abc
import concurrent.futures
import errno
import heapq
import os
import re


def _built_for():
    """Why a Python cannot load the module beside this file: the Python it was built for, read
    from its name (_morvent.cpython-311-x86_64-linux-gnu.so), and the one that runs."""
    import sys
    here = os.path.dirname(os.path.abspath(__file__))
    built = []
    for name in sorted(os.listdir(here)):
        tag = re.fullmatch(r"_morvent\.cpython-(\d)(\d+)\w*-(.+)\.so", name)
        if tag:
            built.append("CPython %s.%s (%s)" % tag.groups())
        elif name.startswith("_morvent.") and name.endswith(".so"):
            built.append(name)
    return ("morvent was built for %s, not for this Python %d.%d (%s): build morvent, or install "
            "its wheel, for this Python" % (" and ".join(built) or "no Python",
                                             *sys.version_info[:2], sys.executable))


try:
    from ._morvent import FrameSet, Result, Series, __version__
except ModuleNotFoundError as error:
    if error.name != __name__ + "._morvent":
        raise
    raise ImportError(_built_for(), name=error.name, path=__file__) from None
from . import _morvent

__all__ = ["FrameSet", "NoFilesError", "Result", "Series", "SeriesList", "SeriesWalk",
           "find_series", "group", "scan", "series_of", "watch", "__version__"]


class NoFilesError(FileNotFoundError, ValueError):
    """scan() without frames found no file of the series to take the frames from.

    A FileNotFoundError (errno ENOENT, filename the folder); a ValueError too, as it was once.
    """


# ---------------------------------------------------------------------------------------------
# Arguments, checked in Python's words.

def _type_name(value):
    return type(value).__name__


def _whole(name, value, none=False):
    """An int argument (not a bool); None where none is allowed."""
    if value is None and none:
        return None
    if isinstance(value, bool) or not isinstance(value, int):
        raise TypeError("%s must be an int%s, not %s"
                        % (name, " or None" if none else "", _type_name(value)))
    return value


def _real(name, value, none=False):
    """A number argument (int or float, not a bool); None where none is allowed."""
    if value is None and none:
        return None
    if isinstance(value, bool) or not isinstance(value, (int, float)):
        raise TypeError("%s must be a number%s, not %s"
                        % (name, " or None" if none else "", _type_name(value)))
    return value


def _text(name, value):
    if not isinstance(value, str):
        raise TypeError("%s must be a str, not %s" % (name, _type_name(value)))
    return value


def _check(value):
    if not isinstance(value, (bool, str)):
        raise TypeError('check must be True, False, "quick" or "full", not %s' % _type_name(value))
    return value


def _path(name, value):
    """os.fspath(value), with a TypeError that names the argument."""
    try:
        return os.fspath(value)
    except TypeError:
        raise TypeError("%s must be str, bytes or os.PathLike, not %s"
                        % (name, _type_name(value))) from None


def _newer_than(value):
    if value is None or isinstance(value, (int, float, str, bytes, os.PathLike)):
        return value
    raise TypeError("newer_than must be seconds, a file or a date and time, not %s"
                    % _type_name(value))


def _frames_argument(value):
    if value is None or isinstance(value, (FrameSet, str)):
        return value
    if isinstance(value, (bytes, bytearray)) or not isinstance(value, collections.abc.Iterable):
        raise TypeError("frames must be a FrameSet, a str or an iterable of ints, not %s"
                        % _type_name(value))
    return value


def _split_absolute(pattern, folder):
    """An absolute pattern names its own folder, as os.path.join(folder, pattern) would: the
    folder is then the pattern's, and the pattern its last part."""
    p = _path("pattern", pattern)
    if os.path.isabs(p):
        head, tail = os.path.split(p)
        return tail, head
    return pattern, folder


# ---------------------------------------------------------------------------------------------
# FrameSet: a collections.abc.Set of ints (its compact str() and repr() are the engine's).

_set_or = FrameSet.__or__
_set_and = FrameSet.__and__
_set_sub = FrameSet.__sub__
_set_eq = FrameSet.__eq__


def _as_frame_set(other):
    """A Set as a FrameSet, None when it holds anything but frames (ints within 32 bits), or
    NotImplemented when it is no Set."""
    if isinstance(other, FrameSet):
        return other
    if not isinstance(other, collections.abc.Set):
        return NotImplemented
    try:
        return FrameSet(other)
    except (TypeError, ValueError):
        return None


def _frames_in(other):
    """The frames of a Set that holds other things too."""
    return FrameSet(n for n in other
                    if isinstance(n, int) and -2**31 <= n < 2**31)


def _frameset_eq(self, other):
    o = _as_frame_set(other)
    if o is NotImplemented:
        return NotImplemented
    if o is None:
        return len(self) == len(other) and all(n in other for n in self)
    return _set_eq(self, o)


def _frameset_ne(self, other):
    equal = _frameset_eq(self, other)
    return equal if equal is NotImplemented else not equal


def _frameset_le(self, other):
    o = _as_frame_set(other)
    if o is NotImplemented:
        return NotImplemented
    if o is None:
        return len(self) <= len(other) and all(n in other for n in self)
    # What they share, not what one lacks: 0-1000000000 less every 7th frame is a run a gap.
    return len(self) <= len(o) and _set_eq(_set_and(self, o), self)


def _frameset_lt(self, other):
    o = _as_frame_set(other)
    if o is NotImplemented:
        return NotImplemented
    return len(self) < len(other) and _frameset_le(self, other)


def _frameset_ge(self, other):
    o = _as_frame_set(other)
    if o is NotImplemented:
        return NotImplemented
    if o is None:
        return len(self) >= len(other) and all(n in self for n in other)
    return len(self) >= len(o) and _set_eq(_set_and(self, o), o)


def _frameset_gt(self, other):
    o = _as_frame_set(other)
    if o is NotImplemented:
        return NotImplemented
    return len(self) > len(other) and _frameset_ge(self, other)


def _frameset_and(self, other):
    o = _as_frame_set(other)
    if o is NotImplemented:
        return NotImplemented
    return _set_and(self, _frames_in(other) if o is None else o)


def _frameset_or(self, other):
    o = _as_frame_set(other)
    if o is NotImplemented:
        return NotImplemented
    return _set_or(self, FrameSet(other) if o is None else o)  # FrameSet() says what is wrong


def _frameset_sub(self, other):
    o = _as_frame_set(other)
    if o is NotImplemented:
        return NotImplemented
    return _set_sub(self, _frames_in(other) if o is None else o)


def _frameset_rsub(self, other):
    o = _as_frame_set(other)
    if o is NotImplemented:
        return NotImplemented
    return _set_sub(FrameSet(other) if o is None else o, self)


def _frameset_xor(self, other):
    o = _as_frame_set(other)
    if o is NotImplemented:
        return NotImplemented
    if o is None:
        o = FrameSet(other)
    return _set_or(_set_sub(self, o), _set_sub(o, self))


def _operand(other):
    """A method's argument, as Python's set methods take any iterable: a Set as it is, a frame
    set's text or a range as a FrameSet, any other iterable as a FrameSet of its frames, or as
    a frozenset when it holds other things too."""
    if isinstance(other, collections.abc.Set):
        return other
    if isinstance(other, (str, range)):
        return FrameSet(other)
    items = list(other)
    try:
        return FrameSet(items)
    except (TypeError, ValueError):
        return frozenset(items)


def _issubset(self, other):
    """Whether every frame of this set is in the other (a Set, a text or an iterable)."""
    return _frameset_le(self, _operand(other))


def _issuperset(self, other):
    """Whether every frame of the other (a Set, a text or an iterable) is in this set."""
    return _frameset_ge(self, _operand(other))


def _isdisjoint(self, other):
    """Whether this set and the other (a Set, a text or an iterable) have no frame in common."""
    return not _frameset_and(self, _operand(other))


def _symmetric_difference(self, other):
    """The frames in this set or in the other (a Set, a text or an iterable), not in both."""
    return _frameset_xor(self, _operand(other))


def _start(self):
    """The first frame in the order the set was written (fileseq's start()); IndexError for an
    empty set."""
    return self[0]


def _end(self):
    """The last frame in the order the set was written (fileseq's end()); IndexError for an
    empty set."""
    return self[-1]


def _copy(self):
    return self  # immutable


def _deepcopy(self, memo=None):
    return self


for _name, _value in [
    ("__eq__", _frameset_eq), ("__ne__", _frameset_ne),
    ("__le__", _frameset_le), ("__lt__", _frameset_lt),
    ("__ge__", _frameset_ge), ("__gt__", _frameset_gt),
    ("__and__", _frameset_and), ("__rand__", _frameset_and),
    ("__or__", _frameset_or), ("__ror__", _frameset_or),
    ("__sub__", _frameset_sub), ("__rsub__", _frameset_rsub),
    ("__xor__", _frameset_xor), ("__rxor__", _frameset_xor),
    ("issubset", _issubset), ("issuperset", _issuperset), ("isdisjoint", _isdisjoint),
    ("symmetric_difference", _symmetric_difference), ("start", _start), ("end", _end),
    ("__copy__", _copy), ("__deepcopy__", _deepcopy),
]:
    _value.__name__ = _name
    _value.__qualname__ = "FrameSet." + _name
    setattr(FrameSet, _name, _value)
collections.abc.Set.register(FrameSet)


# ---------------------------------------------------------------------------------------------
# Series and Result: values, their names written in the peers' notations.

def _state_key(state):
    # The frame sets by their size and ends, which cost nothing to hash (a FrameSet's own hash
    # steps through its frames), and the lists (bad, a texture's tiles) by their length: equal
    # values hash alike.
    def key(item):
        if isinstance(item, FrameSet):
            return (len(item), item.first, item.last) if len(item) else (0,)
        if isinstance(item, list):
            return len(item)
        return item
    return tuple(key(item) for item in state)


def _value_eq(self, other):
    if type(other) is not type(self):
        return NotImplemented
    return self.__getstate__() == other.__getstate__()


def _value_ne(self, other):
    equal = _value_eq(self, other)
    return equal if equal is NotImplemented else not equal


def _value_hash(self):
    return hash(_state_key(self.__getstate__()))


def _padding(style, figure, hash_width):
    if style == "#":
        if hash_width == 4:
            # fileseq's #: four digits each, and @ for a width that is no multiple of four.
            return "#" * (figure // 4) if figure % 4 == 0 else "@" * figure
        if hash_width != 1:
            raise ValueError("hash_width must be 1 or 4, not %r" % (hash_width,))
        return "#" * figure
    if style == "@":
        return "@" * figure
    if re.fullmatch(r"%0?\d*d", style):
        return "%%0%dd" % figure if figure > 1 else "%d"
    if re.fullmatch(r"\$F\d*", style):
        return "$F%d" % figure if figure > 1 else "$F"
    raise ValueError('style must be "#", "@", "%%04d" or "$F4" (of any width), not %r' % (style,))


def _format(self, style="#", hash_width=1):
    """The names' pattern in one of the notations: "#" (one digit a #, or with hash_width=4
    fileseq's four: beauty.#.exr), "@" (beauty.@@@@.exr), "%04d" (beauty.%04d.exr, any width
    given stands for the series' own) or "$F4" (beauty.$F4.exr); str or bytes as the series'
    names are."""
    if not isinstance(style, str):
        raise TypeError("style must be a str, not %s" % _type_name(style))
    padding = _padding(style, self.figure, _whole("hash_width", hash_width))
    front, rear = self.front, self.rear
    if isinstance(front, bytes):
        return front + os.fsencode(padding) + rear
    return front + padding + rear


def _series_str(self):
    """The series as a path that series_of() and Series.from_pattern() (and fileseq) read back:
    the folder, the front, the frames, an @ for each digit and the rear:
    /render/shot.1001-1010@@@@.exr."""
    folder, front, rear = (os.fsdecode(x) for x in (self.folder, self.front, self.rear))
    return os.path.join(folder, front + str(self.frames) + "@" * self.figure + rear)


def _frame(value):
    if isinstance(value, bool) or not isinstance(value, int):
        raise TypeError("frame must be an int, not %s" % _type_name(value))
    if not -2**31 <= value < 2**31:
        raise ValueError("frame %d is beyond 32 bits (from -2147483648 to 2147483647)" % value)
    return value


_series_name, _series_path = Series.name, Series.path
_result_name, _result_path = Result.name, Result.path


def _checked(engine, what, tiled=False):
    if tiled:
        def call(self, frame, tile=None):
            return engine(self, _frame(frame), None if tile is None else _frame(tile))
    else:
        def call(self, frame):
            return engine(self, _frame(frame))

    call.__name__ = engine.__name__
    call.__doc__ = what
    return call


def _series_iter(self):
    """The paths of the frames, in ascending order."""
    for frame in self.frames:
        yield _series_path(self, frame)


def _series_len(self):
    return len(self.frames)


def _series_paths(self):
    """The paths of the frames, in ascending order, as a list."""
    return [_series_path(self, frame) for frame in self.frames]


def _bad_list(bad):
    return [list(b) for b in bad]


def _series_to_dict(self):
    """The series as plain values (frame sets as their text), for json.dumps when the series'
    names are str."""
    return {"folder": self.folder, "pattern": self.pattern, "front": self.front,
            "rear": self.rear, "figure": self.figure, "first": self.first, "last": self.last,
            "frames": str(self.frames), "present": self.present, "missing": str(self.missing),
            "mixed_padding": self.mixed_padding, "bad": _bad_list(self.bad)}


def _result_to_dict(self):
    """The result as plain values (frame sets as their text), for json.dumps when the names
    are str."""
    return {"folder": self.folder, "front": self.front, "rear": self.rear,
            "figure": self.figure, "frames": str(self.frames), "tested": self.tested,
            "missing": str(self.missing), "bad": _bad_list(self.bad)}


def _new(cls, state):
    value = cls.__new__(cls)
    value.__setstate__(state)
    return value


# A frame set written before the padding of a pattern: beauty.1-10x2####.exr. A leading "-" is
# a sign only after something that is no letter or digit (plate-1-20#### is frames 1 to 20).
_WRITTEN_FRAMES = re.compile(rb"(?:(?<![0-9A-Za-z])-)?[0-9][-0-9,xy:]*\Z")


def _pattern_parts(pattern, hash_width):
    """(front, figure, rear, written) of a pattern as bytes; written is (the front without it,
    FrameSet) for a frame set written before the padding, or None."""
    front, figure, rear = _morvent._pattern_parts(pattern, hash_width)
    found = _WRITTEN_FRAMES.search(front)
    while found:
        try:
            return front, figure, rear, (front[:found.start()], FrameSet(found.group().decode()))
        except ValueError:
            found = _WRITTEN_FRAMES.search(front, found.start() + 1)
    return front, figure, rear, None


def _series_state(folder, front, figure, rear, frames, as_bytes):
    if not frames:
        raise ValueError("frames: a series has one frame or more")
    missing = FrameSet(range(frames.first, frames.last + 1)) - frames
    return (folder, as_bytes, front, rear, figure, frames, missing, False, [])


def _folder_bytes(folder):
    folder = os.fsencode(folder)
    while len(folder) > 1 and folder.endswith(b"/"):
        folder = folder[:-1]
    return folder or b"."


def _from_pattern(cls, pattern, frames=None, folder=".", hash_width=None):
    """A series before it is rendered: its names, the frames it is to have, its folder.

    pattern:    the names with a padding token, as for scan() (beauty.####.exr); it may lead
                into a sub-folder or be absolute (then folder is not used), and it may carry
                its frames before the token as str(Series) writes them (beauty.1-10@@@@.exr).
    frames:     a FrameSet, a frame set's text or an iterable of ints; may be left out when
                the pattern carries them.
    hash_width: the digits each # stands for (1, or 4 as fileseq reads it), as for scan().

    The Series has path(frame), paths(), iteration (the paths in ascending order), frames and
    missing (the frames between the first and the last that it does not have). The disk is
    not read.
    """
    pattern, folder = _split_absolute(pattern, folder)
    p = _path("pattern", pattern)
    f = _path("folder", folder)
    as_bytes = isinstance(p, bytes) or isinstance(f, bytes)
    front, figure, rear, written = _pattern_parts(
        p, _whole("hash_width", hash_width, none=True))
    if frames is None:
        if written is None:
            raise ValueError("frames: give the frames, or a pattern that carries them "
                             "(beauty.1-10@@@@.exr)")
        front, frames = written
    frames = FrameSet(_frames_argument(frames))
    base = _folder_bytes(f)
    where, _, front = front.rpartition(b"/")
    if where:
        base = where if base == b"." else os.path.join(base, where)
    return _new(cls, _series_state(base, front, figure, rear, frames, as_bytes))


def _number_of(name):
    """(front, number, figure, rear) of the last number of a name, or None."""
    found = None
    for found in re.finditer(rb"(?:(?<![0-9A-Za-z])-)?[0-9]+", name):
        pass
    if found is None:
        return None
    digits = found.group().lstrip(b"-")
    return name[:found.start()], int(found.group()), len(digits), name[found.end():]


def series_of(path, hash_width=None):
    """The series on disk that a frame's path belongs to: series_of("/render/shot.1001.exr").

    path: a frame's path (it need not be there: a missing frame's path gives the series too),
        or a pattern (/render/shot.####.exr, or str(Series): /render/shot.1-10@@@@.exr); str,
        bytes (the series' names come back as bytes) or os.PathLike.
    hash_width: the digits each # of a pattern stands for, as for scan().

    The folder is read as find_series() reads it. A file there that is the only one of its
    series gives a Series of that one frame. Raises FileNotFoundError when neither the file nor
    a series of its name is there, and the system's error when the folder cannot be read.
    """
    p = _path("path", path)
    as_bytes = isinstance(p, bytes)
    raw = os.fsencode(p)
    folder, _, name = raw.rpartition(b"/")
    folder = folder or (b"/" if raw.startswith(b"/") else b".")
    try:
        parts = _pattern_parts(name, _whole("hash_width", hash_width, none=True))
    except ValueError as e:
        if "no padding token" not in str(e):
            raise
        parts = None
    given_folder = folder if as_bytes else os.fsdecode(folder)
    found = find_series(given_folder)
    if parts is not None:
        front, figure, rear, written = parts
        fronts = [front] if written is None else [front, written[0]]
        for s in found:
            if os.fsencode(s.front) in fronts and os.fsencode(s.rear) == rear and s.figure == figure:
                return s
        # Of another width: as fileseq finds bar.0001.exr by bar.@.exr, when that is the one.
        other = [s for s in found if os.fsencode(s.front) in fronts and os.fsencode(s.rear) == rear]
        if len(other) == 1:
            return other[0]
        if written is not None and len(written[1]) == 1:  # a file alone: str() of its series
            alone = _new(Series, _series_state(folder, written[0], figure, rear, written[1],
                                               as_bytes))
            if os.path.lexists(os.fsencode(alone.path(alone.first))):
                return alone
        raise FileNotFoundError(errno.ENOENT, "no file of this series is there", path)
    number = _number_of(name)
    if number is None:
        raise ValueError("path: %r has no frame number" % (path,))
    front, frame, figure, rear = number
    for s in found:
        if os.fsencode(s.front) == front and os.fsencode(s.rear) == rear and \
                os.fsencode(s.name(frame)) == name:
            return s
    if os.path.lexists(raw):
        return _new(Series, _series_state(folder, front, figure, rear, FrameSet([frame]),
                                          as_bytes))
    raise FileNotFoundError(errno.ENOENT, os.strerror(errno.ENOENT), path)


for _name, _value in [
    ("__eq__", _value_eq), ("__ne__", _value_ne), ("__hash__", _value_hash),
    ("__str__", _series_str), ("__iter__", _series_iter), ("__len__", _series_len),
    ("paths", _series_paths), ("format", _format), ("to_dict", _series_to_dict),
    ("name", _checked(_series_name, "The name of a frame, without the folder.")),
    ("path", _checked(_series_path, "The path of a frame: the folder joined with its name.")),
]:
    _value.__name__ = _name
    _value.__qualname__ = "Series." + _name
    setattr(Series, _name, _value)
Series.from_pattern = classmethod(_from_pattern)
for _name, _value in [
    ("__eq__", _value_eq), ("__ne__", _value_ne), ("__hash__", _value_hash),
    ("format", _format), ("to_dict", _result_to_dict),
    ("name", _checked(_result_name, "The name of a frame, without the folder; of a texture's "
                      "pattern, of a tile (a UDIM), and of its frame where the names have one: "
                      "name(frame, tile).", tiled=True)),
    ("path", _checked(_result_path, "The path of a frame: the folder joined with its name.",
                      tiled=True)),
]:
    setattr(Result, _name, _value)


def _error_key(error):
    return (type(error), error.errno, error.strerror, error.filename)


class SeriesList(list):
    """The series find_series() found, in the order of morvent-scan --format json.

    singles: the paths of the names that belong to no series (with singles=True).
    errors:  an OSError for each sub-folder of a tree that could not be read.

    Two lists are equal when their series, singles and errors are; it pickles and copies.
    """

    def __init__(self, series=(), singles=(), errors=()):
        super().__init__(series)
        self.singles = list(singles)
        self.errors = list(errors)

    def __eq__(self, other):
        if not isinstance(other, SeriesList):
            return NotImplemented
        return (list.__eq__(self, other) and self.singles == other.singles
                and [_error_key(e) for e in self.errors] == [_error_key(e) for e in other.errors])

    def __ne__(self, other):
        equal = self.__eq__(other)
        return equal if equal is NotImplemented else not equal

    __hash__ = None

    def __repr__(self):
        return "SeriesList(%s, singles=%r, errors=%r)" % (list.__repr__(self), self.singles,
                                                          self.errors)

    def to_dict(self):
        """The list as plain values: {"series": [Series.to_dict(), ...], "singles": [...],
        "errors": [{"errno", "strerror", "filename"}, ...]}."""
        return {"series": [s.to_dict() for s in self], "singles": list(self.singles),
                "errors": [{"errno": e.errno, "strerror": e.strerror, "filename": e.filename}
                           for e in self.errors]}


# ---------------------------------------------------------------------------------------------
# The calls.

def scan(pattern, folder=".", frames=None, start=None, end=None, min_size=0, strategy="auto",
         check=False, small_ratio=0.25, newer_than=None, hash_width=None, tiles=None, views=None):
    return _scan(pattern, folder, frames, start, end, min_size, strategy, check, small_ratio,
                 newer_than, hash_width, tiles, views)


scan.__doc__ = _morvent.scan.__doc__.split("\n", 1)[1].strip() + """

An absolute pattern names its own folder (folder is then not used): scan("/render/b.####.exr").
Without frames, start or end, and no file of the series there, raises NoFilesError (a
FileNotFoundError).
"""


def _scan(pattern, folder, frames, start, end, min_size, strategy, check, small_ratio,
          newer_than, hash_width, tiles=None, views=None):
    pattern, folder = _split_absolute(pattern, folder)
    if isinstance(_path("pattern", pattern), bytes):
        folder = os.fsencode(_path("folder", folder))  # a bytes pattern gives bytes names
    try:
        return _morvent.scan(
            pattern, folder, _frames_argument(frames), _whole("start", start, none=True),
            _whole("end", end, none=True), _whole("min_size", min_size),
            _text("strategy", strategy), _check(check), _real("small_ratio", small_ratio),
            _newer_than(newer_than), _whole("hash_width", hash_width, none=True), tiles, views)
    except ValueError as e:
        if str(e).startswith("no file of "):
            raise NoFilesError(errno.ENOENT, str(e), folder) from None
        raise


class SeriesWalk:
    """The series of a tree as find_series(lazy=True) gives them: an iterator of Series, folder
    by folder in the order find_series() lists them, each folder read (on threads, a few ahead)
    only as the loop comes near it, so that the first series of a huge tree come at once and
    its whole answer is never held.

    singles, errors: as SeriesList's, filled as the folders are read. close() (or leaving a
    with block) stops the reading ahead.
    """

    def __init__(self, read, root, threads):
        self.singles = []
        self.errors = []
        self._read = read
        self._ready = collections.deque()
        self._todo = []  # (path as bytes, path): folders found, not yet taken up
        self._running = []  # (path as bytes, path, future)
        self._limit = 2 * threads
        self._pool = None
        self._threads = threads
        self._take(read(root))  # the root's own error is the call's

    def _take(self, answer):
        series, singles, errors, subfolders = answer
        self._ready.extend(series)
        self.singles.extend(singles)
        self.errors.extend(errors)
        for path in subfolders:
            heapq.heappush(self._todo, (os.fsencode(path), path))

    def _start(self):
        if self._pool is None:
            self._pool = concurrent.futures.ThreadPoolExecutor(self._threads)
        key, path = heapq.heappop(self._todo)
        heapq.heappush(self._running, (key, path, self._pool.submit(self._read, path)))

    def __iter__(self):
        return self

    def __next__(self):
        while not self._ready:
            # The next folder in order is the lowest path not read: it may be one just found,
            # which is read here at once while the pool reads the next few.
            if self._todo and (not self._running or self._todo[0][0] < self._running[0][0]):
                _, path = heapq.heappop(self._todo)
                self._fill()
                answer = self._answer(lambda: self._read(path))
            elif self._running:
                _, path, future = heapq.heappop(self._running)
                self._fill()
                answer = self._answer(future.result)
            else:
                self.close()
                raise StopIteration
            if answer is not None:
                self._take(answer)
        return self._ready.popleft()

    def _fill(self):
        while self._todo and len(self._running) < self._limit:
            self._start()

    def _answer(self, read):
        try:
            return read()
        except OSError as e:
            self.errors.append(e)
            return None

    def close(self):
        """Stops reading ahead; the folders not yet read are not read."""
        self._todo.clear()
        for _, _, future in self._running:
            future.cancel()
        self._running.clear()
        if self._pool is not None:
            self._pool.shutdown(wait=False)
            self._pool = None

    def __enter__(self):
        return self

    def __exit__(self, *exc):
        self.close()

    def __del__(self):
        try:
            self.close()
        except Exception:
            pass


def find_series(folder=".", recursive=False, threads=16, singles=False, check=False, min_size=0,
                small_ratio=0.25, newer_than=None, lazy=False):
    """Finds every numbered series of a folder, as morvent-scan does without a pattern.

    folder:    str, bytes (names come back as bytes) or os.PathLike.
    recursive: every sub-folder too (hidden folders and links to folders are not entered),
               read on threads (1 to 64) folders at once.
    singles:   keep the names that belong to no series, in the answer's singles.
    min_size:  a file smaller than this many bytes does not count.
    check:     judge the frames that are there too ("full": as --check=full): each Series' bad
               holds (frame, name, why), as morvent-scan --check judges them (small_ratio,
               newer_than: as for scan()).

    lazy:      a SeriesWalk that yields the same series in the same order folder by folder, as
               it reads them (a few folders ahead), in place of the whole list at the end.

    Returns a SeriesList of Series, the same series in the same order as
    morvent-scan --format json. Raises the system's error (FileNotFoundError,
    NotADirectoryError, PermissionError, OSError) naming the folder when it cannot be read; a
    sub-folder of a tree that cannot be read goes into the answer's errors. The folders are
    read without the GIL.
    """
    _path("folder", folder)
    arguments = (_whole("threads", threads), bool(singles), _whole("min_size", min_size),
                 _check(check), _real("small_ratio", small_ratio), _newer_than(newer_than))
    if lazy:
        if not 1 <= arguments[0] <= 64:
            raise ValueError("threads must be from 1 to 64, not %d" % arguments[0])
        walked = bool(recursive)

        def read(path):
            answer = _morvent._find_series(path, False, 1, *arguments[1:], subfolders=walked)
            return answer if walked else (*answer, [])

        return SeriesWalk(read, folder, arguments[0])
    series, single_names, errors = _morvent._find_series(folder, bool(recursive), *arguments)
    return SeriesList(series, single_names, errors)


def group(names, singles=False):
    """Groups names or paths into their series by the rule find_series() reads a folder with,
    without touching the disk, as morvent-scan --from-list does: a list from a database,
    lfs find or a render log.

    names:   an iterable of str or os.PathLike, or of bytes (names come back as bytes); a
             path's folder is what stands before its last "/" ("." for a bare name).
    singles: keep the names that belong to no series, in the answer's singles.

    Returns a SeriesList, folder by folder in the order of each folder's first name; a Series'
    missing holds the frames missing between its first and last frame.
    """
    if isinstance(names, (str, bytes)) or not isinstance(names, collections.abc.Iterable):
        raise TypeError("names must be an iterable of names or paths, not %s" % _type_name(names))
    series, single_names, errors = _morvent._group(names, bool(singles))
    return SeriesList(series, single_names, errors)


def watch(pattern, folder=".", frames=None, start=None, end=None, timeout=None, settle=0,
          interval=3, poll=False, min_size=0, check=False, hash_width=None):
    """Waits for the missing frames of a series, as morvent-scan --watch does, event by event.

    pattern, folder, frames, start, end, min_size, hash_width: as for scan() (an absolute
        pattern names its own folder); the frames to wait for must be given (frames, or start
        and end).
    timeout:  seconds after which the wait ends (default: none).
    settle:   a frame counts once its size and time have stood still this many seconds.
    interval: seconds between looks at a share that does not report other machines' writes,
        and at the folder's path.
    poll:     poll every interval even where the folder could be watched.
    check:    frame checks are not part of this version (NotImplementedError).

    Yields dicts: {"event": "arrived", "frame": 42, "name": ...} as a frame lands (closed
    after writing, moved or linked into place), {"event": "gone", ...} when one goes away
    again, and last {"event": "done", "missing": FrameSet, "tested": n} when nothing is
    missing or the timeout ran out. Ctrl+C ends it with KeyboardInterrupt; leaving the loop
    stops the watcher. A folder that is not there, no folder or not to be read raises the
    system's error (FileNotFoundError, NotADirectoryError, PermissionError) naming it; one
    that fails or goes away while watched raises OSError.
    """
    if check:
        raise NotImplementedError("check: frame checks are not part of this version")
    pattern, folder = _split_absolute(pattern, folder)
    p = _path("pattern", pattern)
    f = _path("folder", folder)
    as_bytes = isinstance(p, bytes) or isinstance(f, bytes)
    arguments = (_frames_argument(frames), _whole("start", start, none=True),
                 _whole("end", end, none=True), _real("timeout", timeout, none=True),
                 _real("settle", settle), _real("interval", interval), bool(poll),
                 _whole("min_size", min_size), _whole("hash_width", hash_width, none=True))
    return _watch(p, f, as_bytes, arguments)


def _watch(pattern, folder, as_bytes, arguments):
    if folder:
        # The folder as the system sees it, in its own error; the watch itself takes it after.
        with os.scandir(folder):
            pass
    run = _morvent._watch(pattern, folder, *arguments, as_bytes=as_bytes)
    try:
        while True:
            event = run.next()
            if event is None:
                return
            yield event
    except OSError as e:
        if type(e) is OSError and e.errno is None:
            # The watch says what failed in words: the system's error for the folder, where
            # it has one now (gone, no folder any more, or not to be read).
            try:
                with os.scandir(folder):
                    pass
            except OSError as now:
                raise now from e
        raise
    finally:
        run.close()
