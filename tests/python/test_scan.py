# SPDX-License-Identifier: MIT
import copy
import errno
import json
import os
import pathlib
import pickle
import signal
import subprocess
import sys
import time

import pytest

import morvent
from conftest import make_files, morvent_scan, tasks
from morvent import FrameSet

PREROLL = ["shot.-0010.exr", "shot.-0009.exr", "shot.0000.exr", "shot.0001.exr", "shot.0003.exr", "shot.0100.exr"]

# The command line's notations: files, pattern, and the frames as scan() and morvent-scan take them.
NOTATIONS = [
    ("negative frames, #", PREROLL, "shot.####.exr", dict(start=-10, end=3)),
    ("negative frame set, %04d", PREROLL, "shot.%04d.exr", dict(frames="-10--8,0-3")),
    ("descending steps, @@@@", PREROLL, "shot.@@@@.exr", dict(frames="100-1x33")),
    ("$F4 and a list", PREROLL, "shot.$F4.exr", dict(frames="3,1,100,3")),
    ("every 2nd frame", ["r_0001.png", "r_0003.png", "r_0005.png", "r_0009.png"], "r_####.png", dict(frames="1-9x2")),
    ("no padding: %d", ["f7.x", "f10.x"], "f%d.x", dict(start=7, end=10)),
    ("no padding: $F", ["f7.x", "f10.x"], "f$F.x", dict(start=7, end=10)),
    ("more digits than the figure", ["a_12345.x", "a_0001.x"], "a_####.x", dict(start=1, end=12345)),
    (
        "ten digits",
        ["plate_0001000000.dpx", "plate_2147483647.dpx"],
        "plate_##########.dpx",
        dict(frames="1000000-1000001,2147483646-2147483647"),
    ),
    ("Japanese name", ["画像_1.png"], "画像_#.png", dict(end=2)),
    ("into a sub-folder", ["seq/f_0001.exr", "seq/f_0003.exr"], "seq/f_####.exr", dict(start=1, end=4)),
    ("hidden names never count", [".h_0001.x", "h_0002.x"], ".h_####.x", dict(start=1, end=2)),
    ("from the first to the last file", ["Test_0003.txt", "Test_0007.txt"], "Test_####.txt", {}),
    ("only the end: from the first file", ["r.1001.exr", "r.1003.exr"], "r.####.exr", dict(end=1004)),
    ("only the start: to the last file", ["r.1001.exr", "r.1005.exr"], "r.####.exr", dict(start=1002)),
    ("into a sub-folder, its first to last", ["seq/f_0002.exr", "seq/f_0005.exr"], "seq/f_####.exr", {}),
    ("wildcards", ["s1_01.x", "s2_03.x"], "s*_##.x", dict(start=1, end=3)),
]


def cli_arguments(pattern, kwargs):
    args = ["--pattern", pattern, "--format", "json"]
    if "frames" in kwargs:
        args += ["--frames", kwargs["frames"]]
    for key in ("start", "end"):
        if key in kwargs:
            args.append(f"--{key}={kwargs[key]}")
    return args


@pytest.mark.parametrize("name, files, pattern, kwargs", NOTATIONS, ids=[n[0] for n in NOTATIONS])
@pytest.mark.parametrize("strategy", ["stat", "snapshot", "auto"])
def test_scan_answers_as_the_command_line(folder, name, files, pattern, kwargs, strategy):
    make_files(folder, files)
    r = morvent.scan(pattern, folder, strategy=strategy, **kwargs)
    [cli] = morvent_scan(*cli_arguments(pattern, kwargs), "--strategy", strategy, str(folder))
    missing = FrameSet([n for first, last in cli["runs"] for n in range(first, last + 1)])
    assert r.missing == missing
    assert len(r.missing) == cli["missing"]
    assert r.tested == cli["tested"]
    assert (r.front, r.figure, r.rear) == (cli["front"], cli["figure"], cli["rear"])
    for n in r.missing:
        # Hidden names are there, and never count.
        assert pattern.startswith(".") or not os.path.exists(r.path(n))
    for n in set(r.frames) - set(r.missing):
        assert "*" in pattern or os.path.exists(r.path(n))


def test_the_result(folder):
    make_files(folder, ["beauty.%04d.exr" % n for n in (1, 2, 3, 5, 8)])
    r = morvent.scan("beauty.####.exr", folder, frames=range(1, 11))
    assert r.missing == FrameSet("4,6,7,9,10")
    assert str(r.missing) == "4,6,7,9,10"
    assert r.tested == 10 and r.frames == FrameSet("1-10")
    assert r.bad == []
    assert r.path(4) == os.path.join(str(folder), "beauty.0004.exr")
    assert r.name(-4) == "beauty.-0004.exr"
    assert r.folder == str(folder)
    assert "missing=5" in repr(r)


def test_frames_in_every_form(folder):
    make_files(folder, ["f_%02d.x" % n for n in range(0, 10, 2)])
    for frames in ("0-9", FrameSet("0-9"), range(10), list(range(9, -1, -1)), (n for n in range(10))):
        assert morvent.scan("f_##.x", folder, frames=frames).missing == FrameSet("1-9x2")
    assert morvent.scan("f_##.x", folder, frames=FrameSet()).tested == 0


def test_min_size(folder):
    make_files(folder, ["m_1.x"], size=10)
    make_files(folder, ["m_2.x"], size=11)
    assert morvent.scan("m_#.x", folder, start=1, end=2, min_size=11).missing == FrameSet([1])
    assert morvent.scan("m_#.x", folder, start=1, end=2, min_size=10).missing == FrameSet()


def test_the_current_folder(folder, monkeypatch):
    make_files(folder, ["c_1.x"])
    monkeypatch.chdir(folder)
    r = morvent.scan("c_#.x", start=1, end=2)
    assert r.missing == FrameSet([2]) and r.path(2) == "./c_2.x"


def test_path_like_folders_and_patterns(folder):
    make_files(folder, ["p_1.x"])
    import pathlib

    assert morvent.scan("p_#.x", pathlib.Path(folder), start=1, end=1).missing == FrameSet()
    assert morvent.scan(pathlib.PurePath("p_#.x"), folder, start=1, end=1).missing == FrameSet()


def test_one_end_takes_the_other_from_the_files(folder):
    # A render numbered from 1001 has no frame 0 to miss, nor a frame 9999.
    make_files(folder, ["r.%04d.exr" % n for n in (1001, 1002, 1004)])
    r = morvent.scan("r.####.exr", folder, end=1006)
    assert r.frames == FrameSet("1001-1006") and r.missing == FrameSet("1003,1005,1006")
    r = morvent.scan("r.####.exr", folder, start=1002)
    assert r.frames == FrameSet("1002-1004") and r.missing == FrameSet([1003])
    with pytest.raises(ValueError, match="no frame is left to test"):
        morvent.scan("r.####.exr", folder, start=1005)


def test_no_file_and_no_frames_is_no_answer(folder):
    with pytest.raises(ValueError, match="no file of f_####.x is there"):
        morvent.scan("f_####.x", folder)


def test_a_sub_folder_of_the_names_that_is_not_there(folder):
    with pytest.raises(FileNotFoundError) as e:
        morvent.scan("seq/f_####.x", folder, start=1, end=2)
    assert e.value.filename == os.path.join(str(folder), "seq/")


def test_hash_width_reads_a_hash_as_fileseq_does(folder, monkeypatch):
    make_files(folder, ["f_0001.exr", "f_0003.exr", "f_2.exr"])
    assert morvent.scan("f_#.exr", folder, hash_width=4).missing == FrameSet([2])
    assert morvent.scan("f_#.exr", folder, start=1, end=3).missing == FrameSet("1,3")
    monkeypatch.setenv("MORVENT_HASH_WIDTH", "4")
    assert morvent.scan("f_#.exr", folder).missing == FrameSet([2])
    assert morvent.scan("f_#.exr", folder, hash_width=1, start=1, end=3).missing == FrameSet("1,3")
    with pytest.raises(ValueError, match="hash_width must be 1 or 4"):
        morvent.scan("f_#.exr", folder, hash_width=3)


def test_ctrl_c_ends_a_huge_scan(folder):
    # Two billion frames would take minutes: Ctrl+C ends the scan as KeyboardInterrupt. (How soon
    # is measured by bench/bench_python.py; the deadline here only bounds a hang.)
    make_files(folder, ["f_0000000001.exr"])
    script = (
        "import morvent, os, sys\n"
        "print(len(os.listdir('/proc/self/task')), flush=True)\n"
        "try:\n"
        "    morvent.scan('f_##########.exr', sys.argv[1], start=0, end=2_000_000_000)\n"
        "except KeyboardInterrupt:\n"
        "    print('interrupted', flush=True)\n"
    )
    child = subprocess.Popen([sys.executable, "-c", script, str(folder)], stdout=subprocess.PIPE)
    try:
        threads = int(child.stdout.readline())
        # Inside the scan once its thread runs beside the interpreter's; the deadline only bounds
        # a hang.
        deadline = time.monotonic() + 120
        while len(tasks(child.pid)) <= threads and time.monotonic() < deadline:
            time.sleep(0.01)
        child.send_signal(signal.SIGINT)
        out, _ = child.communicate(timeout=120)
    finally:
        child.kill()
    assert out == b"interrupted\n"


def test_an_absolute_pattern_names_its_folder(folder, monkeypatch):
    make_files(folder, ["f_%04d.x" % n for n in (1, 2, 4)])
    absolute = os.path.join(str(folder), "f_####.x")
    here = morvent.scan("f_####.x", str(folder), start=1, end=5)
    for r in (morvent.scan(absolute, start=1, end=5), morvent.scan(absolute, "/not/there", start=1, end=5),
              morvent.scan(pathlib.Path(absolute), start=1, end=5)):
        assert r == here and r.path(3) == os.path.join(str(folder), "f_0003.x")
    monkeypatch.chdir("/")
    assert morvent.scan(absolute).missing == FrameSet("3")
    b = morvent.scan(os.fsencode(absolute), start=1, end=5)
    assert b.folder == os.fsencode(str(folder)) and b.path(3) == os.fsencode(here.path(3))
    with pytest.raises(FileNotFoundError) as e:
        morvent.scan(os.path.join(str(folder), "nope", "f_####.x"), start=1, end=2)
    assert e.value.filename == os.path.join(str(folder), "nope")


def test_a_bytes_pattern_gives_bytes(folder, monkeypatch):
    make_files(folder, ["f_0001.x"])
    monkeypatch.chdir(folder)
    r = morvent.scan(b"f_####.x", start=1, end=2)
    assert (r.folder, r.front, r.name(2), r.path(2)) == (b".", b"f_", b"f_0002.x", b"./f_0002.x")
    assert morvent.scan("f_####.x", b".", start=1, end=2).name(2) == b"f_0002.x"


def test_no_file_and_no_frames_is_file_not_found(folder):
    with pytest.raises(FileNotFoundError) as e:
        morvent.scan("f_####.x", str(folder))
    assert isinstance(e.value, morvent.NoFilesError) and isinstance(e.value, ValueError)
    assert e.value.errno == errno.ENOENT and e.value.filename == str(folder)


def test_results_are_values(folder):
    make_files(folder, ["f_%04d.x" % n for n in (1, 2, 4)], size=10)
    r = morvent.scan("f_####.x", str(folder), start=1, end=5, check=True)
    for copied in (pickle.loads(pickle.dumps(r)), copy.copy(r), copy.deepcopy(r)):
        assert copied == r and hash(copied) == hash(r) and copied is not r
        assert (copied.missing, copied.frames, copied.tested, copied.bad, copied.path(3)) == (
            r.missing, r.frames, r.tested, r.bad, r.path(3))
    assert r != morvent.scan("f_####.x", str(folder), start=1, end=6)
    assert json.loads(json.dumps(r.to_dict())) == dict(
        folder=str(folder), front="f_", rear=".x", figure=4, frames="1-5", tested=5, missing="3,5",
        bad=[list(b) for b in r.bad])
    assert r.format("%04d") == "f_%04d.x" and r.format("#", hash_width=4) == "f_#.x"
