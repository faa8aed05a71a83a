# SPDX-License-Identifier: MIT
"""Morvent's engine for Python: the gaps of numbered series of files.

FrameSet      a set of frame numbers, kept as runs ("1-100x2,200").
scan()        tests the frames of one series (a pattern such as beauty.####.exr) in a folder.
find_series() finds every numbered series of a folder, or of a tree, with its gaps.

The answers are those of the command line morvent-scan: the same engine gives them.
"""

from ._morvent import FrameSet, Result, Series, __version__, scan
from . import _morvent

__all__ = ["FrameSet", "Result", "Series", "SeriesList", "find_series", "scan", "__version__"]


class SeriesList(list):
    """The series find_series() found, in the order of morvent-scan --format json.

    singles: the paths of the names that belong to no series (with singles=True).
    errors:  an OSError for each sub-folder of a tree that could not be read.
    """

    def __init__(self, series=(), singles=(), errors=()):
        super().__init__(series)
        self.singles = list(singles)
        self.errors = list(errors)


def find_series(folder=".", recursive=False, threads=16, singles=False, check=False, min_size=0):
    """Finds every numbered series of a folder, as morvent-scan does without a pattern.

    folder:    str, bytes (names come back as bytes) or os.PathLike.
    recursive: every sub-folder too (hidden folders and links to folders are not entered),
               read on threads (1 to 64) folders at once.
    singles:   keep the names that belong to no series, in the answer's singles.
    min_size:  a file smaller than this many bytes does not count.
    check:     frame checks are not part of this version (NotImplementedError).

    Returns a SeriesList of Series, the same series in the same order as
    morvent-scan --format json. Raises the system's error (FileNotFoundError,
    NotADirectoryError, PermissionError, OSError) naming the folder when it cannot be read; a
    sub-folder of a tree that cannot be read goes into the answer's errors. The folders are
    read without the GIL.
    """
    series, single_names, errors = _morvent._find_series(
        folder, recursive, threads, singles, min_size, check
    )
    return SeriesList(series, single_names, errors)
