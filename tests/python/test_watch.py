# SPDX-License-Identifier: MIT
import os
import signal
import subprocess
import sys
import threading
import time

import pytest

import morvent
from conftest import make_files, tasks, wait_until_watching
from morvent import FrameSet


def once_watching(action):
    """Runs action on a thread of its own once a watch started after this call has done its
    first check."""
    before = tasks()

    def run():
        wait_until_watching(before=before)
        action()

    t = threading.Thread(target=run)
    t.start()
    return t


def test_arrivals_then_done(folder):
    make_files(folder, ["f_0002.exr"])
    writer = once_watching(lambda: make_files(folder, ["f_0001.exr", "f_0003.exr"], size=3))
    events = list(morvent.watch("f_####.exr", folder, start=1, end=3, timeout=600))
    writer.join()
    arrived = sorted(e["frame"] for e in events if e["event"] == "arrived")
    assert arrived == [1, 3]
    assert events[-1] == {"event": "done", "missing": FrameSet(), "tested": 3}


def test_the_timeout_ends_with_what_is_missing(folder):
    # Nothing more comes: the timeout ends the wait, and never before it is due. (How soon after
    # is measured by bench/bench_python.py.)
    make_files(folder, ["f_0001.exr"])
    started = time.monotonic()
    events = list(morvent.watch("f_####.exr", folder, frames="1-5x2", timeout=0.5))
    assert time.monotonic() - started >= 0.5
    assert events == [{"event": "done", "missing": FrameSet("3,5"), "tested": 3}]


@pytest.mark.parametrize("as_bytes", [False, True])
def test_a_frame_removed_and_written_again_by_its_name_as_given(folder, as_bytes):
    # A byte that is no character in UTF-8: the name comes back as os.fsdecode would make it, or
    # as the very bytes.
    first, second = b"f\xe9_0001.exr", b"f\xe9_0002.exr"
    make_files(folder, [first])

    def remove_and_write_again():
        os.remove(os.path.join(os.fsencode(folder), first))
        make_files(folder, [first, second], size=3)

    def given(name):
        return name if as_bytes else os.fsdecode(name)

    writer = once_watching(remove_and_write_again)
    events = list(morvent.watch(given(b"f\xe9_####.exr"), folder, start=1, end=2, timeout=600))
    writer.join()
    assert events == [{"event": "gone", "frame": 1, "name": given(first)},
                      {"event": "arrived", "frame": 1, "name": given(first)},
                      {"event": "arrived", "frame": 2, "name": given(second)},
                      {"event": "done", "missing": FrameSet(), "tested": 2}]


def test_leaving_the_loop_stops_the_watcher(folder):
    threads = threading.active_count()
    writer = once_watching(lambda: make_files(folder, ["g_0001.exr"]))
    for event in morvent.watch(b"g_####.exr", os.fsencode(folder), start=1, end=9):
        assert event == {"event": "arrived", "frame": 1, "name": b"g_0001.exr"}
        break
    writer.join()
    # Nothing of the watcher is left running; the deadline only bounds a hang.
    deadline = time.monotonic() + 120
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
    try:
        # Interrupted while it waits, once its watch has started.
        wait_until_watching(child.pid)
        child.send_signal(signal.SIGINT)
        out, _ = child.communicate(timeout=120)
    finally:
        child.kill()
        child.wait()
    assert out == b"interrupted\n" and child.returncode == 0


def test_errors(folder):
    with pytest.raises(ValueError):
        next(morvent.watch("f_####.exr", folder))  # no frames to wait for
    with pytest.raises(OSError):
        next(morvent.watch("f_####.exr", os.path.join(str(folder), "nope"), start=1, end=2))


def test_a_folder_that_goes_away_is_the_systems_error(folder):
    shot = os.path.join(str(folder), "shot")
    make_files(shot, ["f_0001.exr"])
    remover = once_watching(lambda: (os.remove(os.path.join(shot, "f_0001.exr")), os.rmdir(shot)))
    with pytest.raises(FileNotFoundError) as e:
        for _ in morvent.watch("f_####.exr", shot, start=1, end=2, interval=0.2, timeout=600):
            pass
    remover.join()
    assert e.value.filename == shot
