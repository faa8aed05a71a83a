# SPDX-License-Identifier: MIT
"""morvent-scan --from-list over N paths (10,000,000 by default), timed from outside.

    /usr/bin/python3 bench/bench_from_list.py build/morvent-scan [N]

The list is what find prints of a render tree: 1,000 folders of shots, each with five passes of
2,000 frames, one frame in 1,000 missing. Target: under 10 s on one core (taskset -c 0).
"""
import os
import subprocess
import sys
import tempfile
import time


def main():
    scan = sys.argv[1]
    count = int(sys.argv[2]) if len(sys.argv) > 2 else 10_000_000
    per_folder = 10_000
    with tempfile.TemporaryDirectory() as work:
        path = os.path.join(work, "list")
        with open(path, "wb") as out:
            written = 0
            folder = 0
            while written < count:
                lines = []
                for n in range(min(per_folder, count - written)):
                    frame = n % 2000 + 1
                    if frame % 1000 == 500:
                        continue
                    lines.append(b"/show/seq%03d/shot%04d/render/pass%d.%04d.exr\n"
                                 % (folder // 100, folder, n // 2000, frame))
                out.write(b"".join(lines))
                written += per_folder
                folder += 1
        size = os.path.getsize(path)
        command = ["taskset", "-c", "0", scan, "--from-list", path, "--format", "count"]
        best = None
        for _ in range(3):
            began = time.monotonic()
            done = subprocess.run(command, stdout=subprocess.PIPE, check=False)
            took = time.monotonic() - began
            best = took if best is None else min(best, took)
        print("paths %d (%.0f MB), missing %s, best of 3: %.2f s on one core (target < 10 s)"
              % (count, size / 1e6, done.stdout.decode().strip(), best))


if __name__ == "__main__":
    main()
