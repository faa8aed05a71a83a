# SPDX-License-Identifier: MIT
"""Morvent's engine for Python: the gaps of numbered series of files.

FrameSet      a set of frame numbers, kept as runs ("1-100x2,200").
scan()        tests the frames of one series (a pattern such as beauty.####.exr) in a folder.
find_series() finds every numbered series of a folder, or of a tree, with its gaps.
watch()       waits for the missing frames of one series, event by event.

The answers are those of the command line morvent-scan: the same engine gives them.
"""

import json
import os

from ._morvent import FrameSet, Result, Series, __version__, scan
from . import _morvent

__all__ = ["FrameSet", "Result", "Series", "SeriesList", "find_series", "group", "scan",
           "watch", "__version__"]


class SeriesList(list):
    """The series find_series() found, in the order of morvent-scan --format json.

    singles: the paths of the names that belong to no series (with singles=True).
    errors:  an OSError for each sub-folder of a tree that could not be read.
    """

    def __init__(self, series=(), singles=(), errors=()):
        super().__init__(series)
        self.singles = list(singles)
        self.errors = list(errors)


def find_series(folder=".", recursive=False, threads=16, singles=False, check=False, min_size=0,
                small_ratio=0.25, newer_than=None):
    """Finds every numbered series of a folder, as morvent-scan does without a pattern.

    folder:    str, bytes (names come back as bytes) or os.PathLike.
    recursive: every sub-folder too (hidden folders and links to folders are not entered),
               read on threads (1 to 64) folders at once.
    singles:   keep the names that belong to no series, in the answer's singles.
    min_size:  a file smaller than this many bytes does not count.
    check:     judge the frames that are there too ("full": as --check=full): each Series' bad
               holds (frame, name, why), as morvent-scan --check judges them (small_ratio,
               newer_than: as for scan()).

    Returns a SeriesList of Series, the same series in the same order as
    morvent-scan --format json. Raises the system's error (FileNotFoundError,
    NotADirectoryError, PermissionError, OSError) naming the folder when it cannot be read; a
    sub-folder of a tree that cannot be read goes into the answer's errors. The folders are
    read without the GIL.
    """
    series, single_names, errors = _morvent._find_series(
        folder, recursive, threads, singles, min_size, check, small_ratio, newer_than
    )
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
    series, single_names, errors = _morvent._group(names, singles)
    return SeriesList(series, single_names, errors)


def watch(pattern, folder=".", frames=None, start=None, end=None, timeout=None, settle=0,
          interval=3, poll=False, min_size=0, check=False, hash_width=None):
    """Waits for the missing frames of a series, as morvent-scan --watch does, event by event.

    pattern, folder, frames, start, end, min_size, hash_width: as for scan(); the frames to wait for must
        be given (frames, or start and end).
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
    stops the watcher. A folder that fails or goes away raises OSError.
    """
    if check:
        raise NotImplementedError("check: frame checks are not part of this version")
    as_bytes = isinstance(pattern, bytes) or isinstance(folder, bytes)
    run = _morvent._watch(pattern, folder, frames, start, end, timeout, settle, interval, poll,
                          min_size, hash_width)
    stream = os.fdopen(run.take_read_end(), "rb")
    try:
        for line in stream:
            record = json.loads(line)
            if "event" in record:
                if as_bytes and "name" in record:
                    record["name"] = os.fsencode(record["name"])
                yield record
            elif record.get("type") == "series":
                runs = ",".join("%d-%d" % (a, b) if a != b else "%d" % a
                                for a, b in record["runs"])
                yield {"event": "done", "missing": FrameSet(runs or []),
                       "tested": record["tested"]}
    finally:
        stream.close()
        run.finish()
