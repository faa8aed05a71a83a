# SPDX-License-Identifier: MIT
import os
import signal
import subprocess
import sys
import threading
import time

import pytest

import morvent
from conftest import make_files
from morvent import FrameSet


def later(seconds, action):
    t = threading.Timer(seconds, action)
    t.start()
    return t


def test_arrivals_then_done(folder):
    make_files(folder, ["f_0002.exr"])
    writer = later(0.3, lambda: make_files(folder, ["f_0001.exr", "f_0003.exr"], size=3))
    events = list(morvent.watch("f_####.exr", folder, start=1, end=3, timeout=20))
    writer.join()
    arrived = sorted(e["frame"] for e in events if e["event"] == "arrived")
    assert arrived == [1, 3]
    assert events[-1] == {"event": "done", "missing": FrameSet(), "tested": 3}


def test_the_timeout_ends_with_what_is_missing(folder):
    make_files(folder, ["f_0001.exr"])
    started = time.monotonic()
    events = list(morvent.watch("f_####.exr", folder, frames="1-5x2", timeout=0.5))
    assert time.monotonic() - started < 10
    assert events == [{"event": "done", "missing": FrameSet("3,5"), "tested": 3}]


def test_leaving_the_loop_stops_the_watcher(folder):
    threads = threading.active_count()
    writer = later(0.3, lambda: make_files(folder, ["g_0001.exr"]))
    for event in morvent.watch(b"g_####.exr", os.fsencode(folder), start=1, end=9):
        assert event == {"event": "arrived", "frame": 1, "name": b"g_0001.exr"}
        break
    writer.join()
    # Nothing of the watcher is left running.
    deadline = time.monotonic() + 10
    while threading.active_count() > threads and time.monotonic() < deadline:
        time.sleep(0.05)
    assert threading.active_count() == threads


def test_ctrl_c_is_keyboard_interrupt(folder):
    script = (
        "import morvent, sys\n"
        "try:\n"
        "    for e in morvent.watch('f_####.exr', sys.argv[1], start=1, end=2):\n"
        "        pass\n"
        "except KeyboardInterrupt:\n"
        "    print('interrupted', flush=True)\n"
    )
    child = subprocess.Popen([sys.executable, "-c", script, str(folder)], stdout=subprocess.PIPE)
    time.sleep(1.0)
    child.send_signal(signal.SIGINT)
    out, _ = child.communicate(timeout=20)
    assert out == b"interrupted\n" and child.returncode == 0


def test_errors(folder):
    with pytest.raises(ValueError):
        next(morvent.watch("f_####.exr", folder))  # no frames to wait for
    with pytest.raises(OSError):
        next(morvent.watch("f_####.exr", os.path.join(str(folder), "nope"), start=1, end=2))
