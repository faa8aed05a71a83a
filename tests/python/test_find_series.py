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
    # A folder given with several '/'s at its end is the folder, to both.
    for where in (".", str(folder), str(folder) + "/", str(folder) + "///", "./"):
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


def by_pattern(found):
    return {s.pattern: s for s in found}


@pytest.mark.parametrize(
    "path, pattern, frames",
    [
        ("beauty.0001.exr", "beauty.####.exr", "1-6,8-20"),
        ("beauty.0007.exr", "beauty.####.exr", "1-6,8-20"),  # a missing frame's path too
        ("beauty.0500.exr", "beauty.####.exr", "1-6,8-20"),
        ("beauty.####.exr", "beauty.####.exr", "1-6,8-20"),
        ("beauty.%04d.exr", "beauty.####.exr", "1-6,8-20"),
        ("beauty.$F4.exr", "beauty.####.exr", "1-6,8-20"),
        ("beauty.@.exr", "beauty.####.exr", "1-6,8-20"),  # the one of that front and rear
        ("beauty.1-6,8-20@@@@.exr", "beauty.####.exr", "1-6,8-20"),
        ("pre.-0003.exr", "pre.####.exr", "-3,-2,0-2"),
        ("m_001.x", "m_###.x", "1,2"),
        ("m_02.x", "m_##.x", "1,2"),
        ("f_10000.exr", "f_####.exr", "1,2,10000"),  # 10000 is four digits or more
        ("v2_shot_003.x", "v2_shot_###.x", "3"),  # alone: a series of one
        ("beauty.##.exr", "beauty.####.exr", "1-6,8-20"),
    ],
)
def test_series_of_a_path(folder, path, pattern, frames):
    shot_folder(str(folder))
    s = morvent.series_of(os.path.join(str(folder), path))
    assert (s.folder, s.pattern, str(s.frames)) == (str(folder), pattern, frames)
    on_disk = by_pattern(morvent.find_series(str(folder))).get(pattern)
    assert on_disk is None or on_disk == s
    assert morvent.series_of(str(s)) == s and morvent.series_of(os.fsencode(str(s))).folder == os.fsencode(str(folder))


def test_series_of_what_is_not_there(folder, monkeypatch):
    shot_folder(str(folder))
    for path in ("nope.0001.exr", "beauty.0001.jpg", "beauty.####.jpg", "m_#.x", "v2_shot_004.x",
                 "v2_shot_4@@@.x"):
        with pytest.raises(FileNotFoundError) as e:
            morvent.series_of(os.path.join(str(folder), path))
        assert e.value.filename == os.path.join(str(folder), path)
    with pytest.raises(FileNotFoundError):
        morvent.series_of(os.path.join(str(folder), "nope", "beauty.0001.exr"))
    with pytest.raises(ValueError, match="no frame number"):
        morvent.series_of(os.path.join(str(folder), "thumb.jpg"))
    monkeypatch.chdir(folder)
    assert morvent.series_of("depth.0003.exr").path(3) == "./depth.0003.exr"


@pytest.mark.parametrize(
    "pattern, frames, folder, paths, missing",
    [
        ("beauty.####.exr", "1-3", "/r", ["/r/beauty.0001.exr", "/r/beauty.0002.exr", "/r/beauty.0003.exr"], ""),
        ("beauty.%04d.exr", "1-5x2", "/r/", ["/r/beauty.0001.exr", "/r/beauty.0003.exr", "/r/beauty.0005.exr"], "2,4"),
        ("/abs/b.$F.exr", [10, 9], "/ignored", ["/abs/b.9.exr", "/abs/b.10.exr"], ""),
        ("seq/f_@@@.dpx", "-1-1", ".", ["seq/f_-001.dpx", "seq/f_000.dpx", "seq/f_001.dpx"], ""),
        ("f_###.dpx", range(98, 101), "a", ["a/f_098.dpx", "a/f_099.dpx", "a/f_100.dpx"], ""),
        ("/r/b.1-10x4####.exr", None, ".", ["/r/b.0001.exr", "/r/b.0005.exr", "/r/b.0009.exr"], "2-4,6-8"),
        ("/r/plate-1-2@@.exr", None, ".", ["/r/plate-01.exr", "/r/plate-02.exr"], ""),
        ("/r/b.-2--1#.exr", None, ".", ["/r/b.-2.exr", "/r/b.-1.exr"], ""),
        ("b1####.exr", "7", "/r", ["/r/b10007.exr"], ""),  # given frames: the pattern as written
    ],
)
def test_a_series_from_a_pattern(pattern, frames, folder, paths, missing):
    s = morvent.Series.from_pattern(pattern, frames, folder=folder)
    assert s.paths() == paths and list(s) == paths and len(s) == len(paths)
    assert [s.path(n) for n in s.frames] == paths and str(s.missing) == missing
    assert (s.first, s.last, s.present) == (s.frames.first, s.frames.last, len(paths))
    if not s.front[-1:].isdigit():  # else the front's digits would read as frames
        assert morvent.Series.from_pattern(str(s)) == s
    b = morvent.Series.from_pattern(os.fsencode(pattern), frames, folder=folder)
    assert b.paths() == [os.fsencode(p) for p in paths] and b.front == os.fsencode(s.front)


def test_a_series_from_a_pattern_that_cannot_be():
    with pytest.raises(ValueError, match="no padding token"):
        morvent.Series.from_pattern("beauty.exr", "1-3")
    with pytest.raises(ValueError, match="give the frames"):
        morvent.Series.from_pattern("beauty.####.exr")
    with pytest.raises(ValueError, match="one frame or more"):
        morvent.Series.from_pattern("beauty.####.exr", [])
    with pytest.raises(ValueError, match="not a frame set"):
        morvent.Series.from_pattern("beauty.####.exr", "1-")
    with pytest.raises(TypeError, match="pattern"):
        morvent.Series.from_pattern(5, "1")
    with pytest.raises(TypeError, match="hash_width"):
        morvent.Series.from_pattern("b.#.exr", "1", hash_width="4")
    assert morvent.Series.from_pattern("b.#.exr", "1", hash_width=4).path(1) == "./b.0001.exr"


@pytest.mark.parametrize(
    "figure, style, hash_width, written",
    [
        (4, "#", 1, "b.####.exr"), (4, "#", 4, "b.#.exr"), (8, "#", 4, "b.##.exr"),
        (3, "#", 4, "b.@@@.exr"), (1, "#", 4, "b.@.exr"), (1, "#", 1, "b.#.exr"),
        (4, "@", 1, "b.@@@@.exr"), (4, "%04d", 1, "b.%04d.exr"), (4, "%d", 1, "b.%04d.exr"),
        (1, "%04d", 1, "b.%d.exr"), (4, "$F4", 1, "b.$F4.exr"), (4, "$F", 1, "b.$F4.exr"),
        (1, "$F4", 1, "b.$F.exr"), (10, "%d", 1, "b.%010d.exr"),
    ],
)
def test_format_writes_each_notation(figure, style, hash_width, written):
    s = morvent.Series.from_pattern("/r/b.%0" + str(figure) + "d.exr", [-3, 7, 123])
    assert s.format(style, hash_width=hash_width) == written
    again = morvent.Series.from_pattern(s.format(style, hash_width), s.frames, folder="/r",
                                        hash_width=hash_width)
    assert again.paths() == s.paths()
    assert morvent.Series.from_pattern(b"b.@.exr", "1").format(style, hash_width)[:2] == b"b."


def test_format_takes_the_notations_only():
    s = morvent.Series.from_pattern("b.####.exr", "1")
    for style in ("", "x", "%s", "#4", "##"):
        with pytest.raises(ValueError, match="style"):
            s.format(style)
    with pytest.raises(TypeError, match="style"):
        s.format(4)
    with pytest.raises(ValueError, match="hash_width"):
        s.format("#", 2)


def test_series_are_values(folder):
    import copy
    import pickle

    shot_folder(str(folder))
    found = morvent.find_series(str(folder), singles=True)
    again = morvent.find_series(str(folder), singles=True)
    assert found == again and found is not again and not (found != again)
    made = morvent.Series.from_pattern(os.path.join(str(folder), "depth.####.exr"), "1-15")
    assert by_pattern(found)["depth.####.exr"] == made and hash(made) == hash(by_pattern(found)["depth.####.exr"])
    assert made != morvent.Series.from_pattern(os.path.join(str(folder), "depth.####.exr"), "1-14")
    assert made != morvent.Series.from_pattern(os.fsencode(str(folder)) + b"/depth.####.exr", "1-15")
    assert len({*found, *again}) == len(found)
    for copied in (pickle.loads(pickle.dumps(found)), copy.deepcopy(found), copy.copy(found)):
        assert copied == found and copied.singles == found.singles and type(copied) is morvent.SeriesList
        assert [s.path(s.first) for s in copied] == [s.path(s.first) for s in found]
    b = morvent.find_series(os.fsencode(str(folder)))
    assert pickle.loads(pickle.dumps(b)) == b and pickle.loads(pickle.dumps(b))[0].folder == os.fsencode(str(folder))
    assert found != morvent.SeriesList(found, found.singles[1:], found.errors)
    errors = [FileNotFoundError(2, "No such file or directory", "/x")]
    assert morvent.SeriesList([], [], errors) == pickle.loads(pickle.dumps(morvent.SeriesList([], [], errors)))
    assert morvent.SeriesList([], [], errors) != morvent.SeriesList([], [], [PermissionError(13, "no", "/x")])
    with pytest.raises(TypeError):
        hash(found)


def test_to_dict_gives_plain_values(folder):
    shot_folder(str(folder))
    found = morvent.find_series(str(folder), singles=True, check=True)
    plain = json.loads(json.dumps(found.to_dict()))
    assert plain == found.to_dict() and plain["singles"] == found.singles
    beauty = by_pattern(found)["beauty.####.exr"].to_dict()
    assert beauty == dict(folder=str(folder), pattern="beauty.####.exr", front="beauty.", rear=".exr",
                          figure=4, first=1, last=20, frames="1-6,8-20", present=19, missing="7",
                          mixed_padding=False, bad=beauty["bad"])
    assert [frame for frame, _, why in beauty["bad"]] == list(range(1, 7)) + list(range(8, 21))


def test_a_lazy_walk_gives_the_same_series_folder_by_folder(folder):
    tree(str(folder))
    # Names that sort around the "/" of a path: shot and shot-b/ lie between shot and shot/.
    make_files(folder, ["shot/a_%d.x" % n for n in (1, 2)] + ["shot-b/b_%d.x" % n for n in (1, 2)]
               + ["shot/deep/c_%d.x" % n for n in (1, 2)] + ["shot!/d_%d.x" % n for n in (1, 2)])
    make_files(folder, ["wide/f%03d/w_%d.x" % (i, n) for i in range(40) for n in (1, 3)])
    for root in (str(folder), str(folder) + "/", str(folder) + "///", os.fsencode(str(folder))):
        for threads in (1, 3, 16):
            whole = morvent.find_series(root, recursive=True, singles=True, threads=threads)
            walk = morvent.find_series(root, recursive=True, singles=True, threads=threads, lazy=True)
            assert isinstance(walk, morvent.SeriesWalk)
            assert list(walk) == list(whole) and sorted(walk.singles) == sorted(whole.singles)
            assert list(walk) == [] and walk.errors == []
    one = morvent.find_series(str(folder), lazy=True)
    assert list(one) == list(morvent.find_series(str(folder)))
    # Left early, it reads no more.
    with morvent.find_series(str(folder), recursive=True, lazy=True, threads=2) as walk:
        first = next(walk)
    assert first == morvent.find_series(str(folder), recursive=True)[0] and list(walk) == []
    with pytest.raises(FileNotFoundError):
        morvent.find_series(os.path.join(str(folder), "nope"), recursive=True, lazy=True)
    with pytest.raises(ValueError, match="threads"):
        morvent.find_series(str(folder), recursive=True, lazy=True, threads=65)


@pytest.mark.skipif(os.geteuid() == 0, reason="root reads every folder")
def test_a_lazy_walk_keeps_the_errors_of_sub_folders(folder):
    tree(str(folder))
    locked = os.path.join(str(folder), "zz")
    os.chmod(locked, 0)
    try:
        walk = morvent.find_series(str(folder), recursive=True, lazy=True)
        series = list(walk)
        whole = morvent.find_series(str(folder), recursive=True)
    finally:
        os.chmod(locked, 0o700)
    assert [e.filename for e in walk.errors] == [locked] and isinstance(walk.errors[0], PermissionError)
    assert series == list(whole) and [e.filename for e in whole.errors] == [locked]
