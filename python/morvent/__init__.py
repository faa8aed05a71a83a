# SPDX-License-Identifier: MIT
"""Morvent's engine for Python: the gaps of numbered series of files.

FrameSet      a set of frame numbers, kept as runs ("1-100x2,200").
scan()        tests the frames of one series (a pattern such as beauty.####.exr) in a folder.

The answers are those of the command line morvent-scan: the same engine gives them.
"""

from ._morvent import FrameSet, Result, __version__, scan

__all__ = ["FrameSet", "Result", "scan", "__version__"]
