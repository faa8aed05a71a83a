# SPDX-License-Identifier: MIT
import json
import os
import subprocess

import pytest

import morvent
from conftest import make_files, morvent_scan
from morvent import FrameSet


def shot_folder(folder):
    """A shot folder as a renderer leaves it: two series with gaps, unfinished writes, a
    thumbnail, a series padded beyond its width, a negative pre-roll, mixed paddings."""
    names = ["beauty.%04d.exr" % n for n in range(1, 21) if n != 7]
    names += ["depth.%04d.exr" % n for n in range(1, 16)]
    names += ["beauty.0021.exr.tmp", "beauty.0022.exr.tmp", "thumb.jpg", "pre.-0003.exr", "pre.-0002.exr"]
    names += ["pre.0000.exr", "pre.0001.exr", "pre.0002.exr", "f_0001.exr", "f_0002.exr", "f_10000.exr"]
    names += ["m_01.x", "m_02.x", "m_001.x", "m_002.x", ".hidden_01.x", ".hidden_02.x", "v2_shot_003.x"]
    make_files(folder, names)
    os.mkdir(os.path.join(folder, "sub_01"))
    os.mkdir(os.path.join(folder, "sub_02"))


def tree(folder):
    for i in range(12):
        make_files(folder, ["shot%02d/render/f_%d.exr" % (i, n) for n in range(1, 6) if n != 3])
    make_files(folder, [".cache/render/c_%d.exr" % n for n in range(1, 4)])
    make_files(folder, ["zz/z_%d.exr" % n for n in range(1, 6)])
    make_files(folder, ["top_%03d.dpx" % n for n in (1, 2, 4)])
    os.symlink(os.path.join(folder, "shot00"), os.path.join(folder, "link"))


def latin1_folder(folder):
    make_files(folder, [b"fil\xe9_0001.txt", b"fil\xe9_0003.txt", "日本_1.png", "日本_2.png"])


def one_run(folder):
    make_files(folder, ["a_%d.x" % n for n in range(-5, 6)])


def runs_of(frames):
    """Consecutive frames as [first, last] pairs, as the JSON's runs."""
    runs = []
    for n in frames:
        if runs and runs[-1][1] + 1 == n:
            runs[-1][1] = n
        else:
            runs.append([n, n])
    return runs


def attribute(series, key):
    """The Series' value for a key of the command line's JSON object of a series."""
    derived = {
        "frames": lambda: str(series.missing),  # the missing frames' list
        "missing": lambda: len(series.missing),
        "present": lambda: len(series.frames),
        "start": lambda: series.first,  # the range checked: first to last
        "end": lambda: series.last,
        "tested": lambda: series.last - series.first + 1,
        "runs": lambda: runs_of(series.missing),
    }
    return derived[key]() if key in derived else getattr(series, key)


def series_lines(lines):
    """The command line's series, without the records of the folders read."""
    return [line for line in lines if line.get("type", "series") == "series"]


FIXTURES = [shot_folder, tree, latin1_folder, one_run]


@pytest.mark.parametrize("make", FIXTURES, ids=[f.__name__ for f in FIXTURES])
@pytest.mark.parametrize("recursive", [False, True])
def test_find_series_answers_as_the_command_line(folder, make, recursive, monkeypatch):
    make(str(folder))
    monkeypatch.chdir(folder)
    for where in (".", str(folder), str(folder) + "/"):
        args = ["--format", "json"] + (["-r"] if recursive else []) + [where]
        cli = series_lines(morvent_scan(*args))
        found = morvent.find_series(where, recursive=recursive)
        assert len(found) == len(cli)
        for series, expected in zip(found, cli):
            for key, value in expected.items():
                if key not in ("schema", "type"):
                    assert attribute(series, key) == value, (key, series)
        assert found.errors == []


def test_the_series(folder):
    shot_folder(str(folder))
    found = morvent.find_series(folder)
    beauty = found[0]
    assert beauty.pattern == "beauty.####.exr"
    assert (beauty.front, beauty.figure, beauty.rear) == ("beauty.", 4, ".exr")
    assert (beauty.first, beauty.last, beauty.present) == (1, 20, 19)
    assert beauty.frames == FrameSet("1-6,8-20") and beauty.missing == FrameSet([7])
    assert beauty.path(7) == os.path.join(str(folder), "beauty.0007.exr")
    assert beauty.name(-3) == "beauty.-0003.exr"
    assert not beauty.mixed_padding
    assert [s.mixed_padding for s in found if s.front == "m_"] == [True, True]
    pre = next(s for s in found if s.front == "pre.")
    assert pre.missing == FrameSet([-1]) and pre.first == -3
    assert "beauty.####.exr" in repr(beauty)
    assert found.singles == []


def test_singles(folder):
    shot_folder(str(folder))
    found = morvent.find_series(folder, singles=True)
    names = sorted(os.path.basename(p) for p in found.singles)
    assert "thumb.jpg" in names and "v2_shot_003.x" in names
    assert all(p.startswith(str(folder) + "/") for p in found.singles)


def test_a_tree_in_a_stable_order(folder):
    tree(str(folder))
    one = morvent.find_series(folder, recursive=True, threads=1)
    many = morvent.find_series(folder, recursive=True, threads=16)
    assert [(s.folder, s.pattern) for s in one] == [(s.folder, s.pattern) for s in many]
    assert not any(".cache" in s.folder or "link" in s.folder for s in one)
    assert one[0].folder == str(folder)
    assert one[1].folder == os.path.join(str(folder), "shot00/render")


@pytest.mark.skipif(os.geteuid() == 0, reason="root reads every folder")
def test_an_unreadable_sub_folder_is_an_error_of_the_answer(folder):
    tree(str(folder))
    locked = os.path.join(str(folder), "zz")
    os.chmod(locked, 0)
    try:
        found = morvent.find_series(folder, recursive=True)
    finally:
        os.chmod(locked, 0o700)
    assert len(found.errors) == 1
    assert isinstance(found.errors[0], PermissionError)
    assert found.errors[0].filename == locked
    assert any(s.folder.endswith("shot11/render") for s in found)


def test_the_current_folder_by_default(folder, monkeypatch):
    one_run(str(folder))
    monkeypatch.chdir(folder)
    [series] = morvent.find_series()
    assert series.folder == "." and series.path(0) == "./a_0.x"


def test_min_size(folder):
    make_files(folder, ["s_1.x", "s_2.x"], size=5)
    make_files(folder, ["s_3.x"], size=1)
    [series] = morvent.find_series(folder, min_size=5)
    assert series.frames == FrameSet("1,2")


def test_group_gives_what_the_command_line_gives(folder):
    # Names from a database or a render log, grouped without the disk, as --from-list does.
    names = [
        "/render/shot01/beauty.0001.exr", "/render/shot01/beauty.0002.exr",
        "/render/shot01/beauty.0005.exr", "/render/shot01/thumb.jpg",
        "plate_001.dpx", "plate_003.dpx", "/render/shot02/f_0010.png", "/render/shot02/f_0011.png",
    ]
    listed = subprocess.run(
        [os.environ["MORVENT_SCAN"], "--from-list", "-", "--format", "json"],
        input="\n".join(names).encode(), capture_output=True, check=False,
    )
    assert listed.returncode == 1, listed.stderr
    expected = [json.loads(line) for line in listed.stdout.decode().splitlines()]
    found = morvent.group(names)
    assert [(s.folder, s.pattern, s.first, s.last, str(s.missing)) for s in found] == [
        (e["folder"], e["pattern"], e["first"], e["last"], e["frames"]) for e in expected
    ]
    assert len(found) == 3
    beauty = next(s for s in found if s.pattern == "beauty.####.exr")
    assert beauty.missing == FrameSet("3,4") and beauty.path(3) == "/render/shot01/beauty.0003.exr"
    assert morvent.group(names, singles=True).singles == ["/render/shot01/thumb.jpg"]
    assert [s.folder for s in morvent.group([os.fsencode(n) for n in names])][0] == b"/render/shot01"
    with pytest.raises(TypeError, match="all names as str, or all as bytes"):
        morvent.group(["a_1.x", b"a_2.x"])
    with pytest.raises(TypeError, match="names: a name must be"):
        morvent.group([1, 2])
