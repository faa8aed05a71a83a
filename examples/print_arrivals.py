#!/usr/bin/env python3
# SPDX-License-Identifier: MIT
"""Prints each frame of a series that is there, then each as it is written, until none is
missing (Ctrl+C ends it).

    print_arrivals.py /render/shot12 beauty.####.exr 1-240
"""
import sys

import morvent

folder, pattern, frames = sys.argv[1:4]
first = morvent.scan(pattern, folder, frames=frames)
for frame in first.frames - first.missing:
    print(first.path(frame), flush=True)
missing = first.missing
try:
    if missing:
        for event in morvent.watch(pattern, folder, frames=missing):
            if event["event"] == "arrived":
                print(first.path(event["frame"]), flush=True)
            elif event["event"] == "done":
                missing = event["missing"]
except KeyboardInterrupt:
    pass
if missing:
    print(f"still missing: {missing}", file=sys.stderr)
    sys.exit(1)
