# SPDX-License-Identifier: MIT
"""Morvent's engine for Python: the gaps of numbered series of files."""

from ._morvent import FrameSet, __version__

__all__ = ["FrameSet", "__version__"]
