#!/usr/bin/env python3
# SPDX-License-Identifier: MIT
"""Prints each frame of a series as it is written, until none is missing (Ctrl+C ends it).

    print_arrivals.py /render/shot12 beauty.####.exr 1-240

Until morvent.watch() is there, the series is asked again every few seconds.
"""
import sys
import time

import morvent

folder, pattern, frames = sys.argv[1:4]
waiting = morvent.FrameSet(frames)
try:
    while waiting:
        result = morvent.scan(pattern, folder, frames=waiting)
        for frame in waiting - result.missing:
            print(result.path(frame), flush=True)
        waiting = result.missing
        if waiting:
            time.sleep(3)
except KeyboardInterrupt:
    print(f"still missing: {waiting}", file=sys.stderr)
    sys.exit(1)
