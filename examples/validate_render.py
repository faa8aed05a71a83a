#!/usr/bin/env python3
# SPDX-License-Identifier: MIT
"""After a render: fails the job (exit 1) with the frames to render again.

    validate_render.py /render/shot12 beauty.####.exr 1001-1240 [--min-size BYTES]
"""
import argparse
import sys

import morvent

parser = argparse.ArgumentParser(description=__doc__.splitlines()[0])
parser.add_argument("folder")
parser.add_argument("pattern")
parser.add_argument("frames", help="the frames the job rendered: 1001-1240, 1-100x2, ...")
parser.add_argument("--min-size", type=int, default=1, help="smaller files count as missing")
args = parser.parse_args()

try:
    result = morvent.scan(args.pattern, args.folder, frames=args.frames, min_size=args.min_size)
except (OSError, ValueError) as e:
    sys.exit(f"validate_render: {e}")
if result.missing:
    print(f"{len(result.missing)} of {result.tested} frames missing; render again: {result.missing}")
    sys.exit(1)
print(f"all {result.tested} frames are there")
