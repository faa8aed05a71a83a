#!/usr/bin/env python3
# SPDX-License-Identifier: MIT
"""After a render: fails the job (exit 1) with the frames to render again, missing or bad.

    validate_render.py /render/shot12 beauty.####.exr 1001-1240 [--newer-than job.ass]
        [--min-size BYTES] [--full]

Every frame there is judged as morvent-scan --check judges it: an empty, truncated, corrupt or
small frame is bad, and so, with --newer-than, is a frame older than the job (left from an
earlier render).
"""
import argparse
import sys
from typing import Union

import morvent


def when(text: str) -> Union[float, str]:
    """--newer-than: seconds since 1970 (1797775200 or @1797775200), else a file's time."""
    try:
        return float(text.removeprefix("@"))
    except ValueError:
        return text


parser = argparse.ArgumentParser(description=__doc__.splitlines()[0])
parser.add_argument("folder")
parser.add_argument("pattern")
parser.add_argument("frames", help="the frames the job rendered: 1001-1240, 1-100x2, ...")
parser.add_argument("--min-size", type=int, default=1, help="smaller files count as missing")
parser.add_argument("--newer-than", type=when, metavar="TIME|FILE",
                    help="frames older than this (seconds since 1970, or a file such as the "
                         "job file) are stale")
parser.add_argument("--full", action="store_true", help="read each frame to its end")
args = parser.parse_args()

try:
    result = morvent.scan(args.pattern, args.folder, frames=args.frames, min_size=args.min_size,
                          check="full" if args.full else True, newer_than=args.newer_than)
except (OSError, ValueError) as e:
    sys.exit(f"validate_render: {e}")
bad = morvent.FrameSet(frame for frame, _, _ in result.bad)
again = result.missing | bad
if again:
    print(f"{len(result.missing)} of {result.tested} frames missing, {len(bad)} bad; "
          f"render again: {again}")
    for frame, name, why in result.bad:
        print(f"  {name}: {why}")
    sys.exit(1)
print(f"all {result.tested} frames are there and sound")
