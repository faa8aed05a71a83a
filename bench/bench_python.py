#!/usr/bin/env python3
# SPDX-License-Identifier: MIT
"""The module's speed against what Python pipelines do by hand, on a temporary folder of N
names (default 1,000,000); exits 1 below a target.

  find_series: at least 10x a plain os.scandir + regular expression grouping, and within 1.3x
               of morvent-scan --format json on the same folder.
  scan:        at least 5x an os.path.exists loop over the same names.
  GIL:         two threads scanning two folders take well under twice one scan.
  watch:       a watch with timeout=0.5 over frames that never come ends within 10 s.
  Ctrl+C:      scan() over a huge range ends within 0.5 s of SIGINT (a child process).

  PYTHONPATH=build/python /usr/bin/python3 bench/bench_python.py [N] [--scan build/morvent-scan]
"""
import argparse
import os
import re
import shutil
import signal
import subprocess
import sys
import tempfile
import threading
import time

import morvent


def best(fn, rounds=3):
    times = []
    for _ in range(rounds):
        t = time.perf_counter()
        fn()
        times.append(time.perf_counter() - t)
    return min(times)


def by_hand(folder):
    """How pure-Python libraries find series: a regular expression over os.scandir."""
    number = re.compile(r"^(.*?)(-?\d+)(\D*)$")
    groups = {}
    with os.scandir(folder) as entries:
        for e in entries:
            if e.name.startswith(".") or not e.is_file():
                continue
            m = number.match(e.name)
            if m:
                groups.setdefault((m.group(1), m.group(3), len(m.group(2))), []).append(int(m.group(2)))
    out = []
    for (front, rear, width), numbers in groups.items():
        numbers.sort()
        present = set(numbers)
        missing = [n for n in range(numbers[0], numbers[-1] + 1) if n not in present]
        out.append((front, width, rear, numbers[0], numbers[-1], len(missing)))
    return out


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("n", nargs="?", type=int, default=1_000_000)
    parser.add_argument("--scan", default=os.path.join(os.path.dirname(__file__), "..", "build", "morvent-scan"))
    args = parser.parse_args()
    root = tempfile.mkdtemp(prefix="morvent-bench-")
    failed = False
    try:
        folder = os.path.join(root, "render")
        os.mkdir(folder)
        for n in range(args.n):
            if n % 1000 != 7:  # a gap every thousand frames
                open(os.path.join(folder, "beauty.%07d.exr" % n), "wb").close()
        print(f"{args.n:,} frames in {folder}")

        module = best(lambda: morvent.find_series(folder))
        hand = best(lambda: by_hand(folder), rounds=1)
        cli = best(lambda: subprocess.run([args.scan, "--format", "json", folder], stdout=subprocess.DEVNULL))
        print(f"find_series   {module:8.3f} s")
        print(f"scandir+re    {hand:8.3f} s   {hand / module:6.1f}x (target 10x)")
        print(f"morvent-scan  {cli:8.3f} s   module/cli {module / cli:5.2f} (target <= 1.3)")
        failed |= hand / module < 10 or module / cli > 1.3

        frames = f"0-{args.n - 1}"
        scan = best(lambda: morvent.scan("beauty.#######.exr", folder, frames=frames))
        names = [os.path.join(folder, "beauty.%07d.exr" % n) for n in range(args.n)]
        exists = best(lambda: [n for n, p in enumerate(names) if not os.path.exists(p)], rounds=1)
        print(f"scan          {scan:8.3f} s")
        print(f"exists loop   {exists:8.3f} s   {exists / scan:6.1f}x (target 5x)")
        failed |= exists / scan < 5

        other = os.path.join(root, "other")
        shutil.copytree(folder, other)
        one = best(lambda: morvent.scan("beauty.#######.exr", folder, frames=frames, strategy="stat"))

        def two():
            threads = [
                threading.Thread(target=morvent.scan, args=("beauty.#######.exr", f), kwargs=dict(frames=frames, strategy="stat"))
                for f in (folder, other)
            ]
            for t in threads:
                t.start()
            for t in threads:
                t.join()

        both = best(two)
        print(f"one scan      {one:8.3f} s, two on two threads {both:8.3f} s ({both / one:4.2f}x one)")
        failed |= both / one > 1.6

        waited = os.path.join(root, "waited")
        os.mkdir(waited)
        open(os.path.join(waited, "f_0001.exr"), "wb").close()
        t = time.perf_counter()
        list(morvent.watch("f_####.exr", waited, frames="1-5x2", timeout=0.5))
        ended = time.perf_counter() - t
        print(f"watch timeout=0.5 ended after {ended:6.3f} s (target < 10 s)")
        failed |= ended >= 10

        # scan() over two billion frames, interrupted once it has begun: how long to the end.
        child = subprocess.Popen(
            [sys.executable, "-c",
             "import morvent, sys\n"
             "print('go', flush=True)\n"
             "morvent.scan('f_##########.exr', sys.argv[1], start=0, end=2_000_000_000)\n",
             waited],
            stdout=subprocess.PIPE, stderr=subprocess.PIPE)
        child.stdout.readline()
        time.sleep(0.5)  # well inside the scan
        t = time.perf_counter()
        child.send_signal(signal.SIGINT)
        try:
            _, err = child.communicate(timeout=60)
        except subprocess.TimeoutExpired:
            child.kill()
            child.communicate()
            err = b""
        stopped = time.perf_counter() - t
        print(f"scan() ended {stopped:6.3f} s after Ctrl+C (target < 0.5 s)")
        failed |= stopped >= 0.5 or b"KeyboardInterrupt" not in err
    finally:
        shutil.rmtree(root)
    print("below target" if failed else "all targets met")
    return 1 if failed else 0


if __name__ == "__main__":
    sys.exit(main())
