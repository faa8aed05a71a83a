# SPDX-License-Identifier: MIT
import errno
import os
import threading

import pytest

import morvent
from conftest import make_files
from morvent import FrameSet


@pytest.mark.parametrize("call", ["scan", "find_series"])
def test_a_folder_that_is_not_there(folder, call):
    missing = os.path.join(str(folder), "nope")
    with pytest.raises(FileNotFoundError) as e:
        run(call, missing)
    assert e.value.errno == errno.ENOENT and e.value.filename == missing


@pytest.mark.parametrize("call", ["scan", "find_series"])
def test_a_file_is_not_a_folder(folder, call):
    make_files(folder, ["plain"])
    path = os.path.join(str(folder), "plain")
    with pytest.raises(NotADirectoryError) as e:
        run(call, path)
    assert e.value.filename == path


@pytest.mark.skipif(os.geteuid() == 0, reason="root reads every folder")
@pytest.mark.parametrize("call", ["scan", "find_series"])
def test_a_folder_that_may_not_be_read(folder, call):
    locked = os.path.join(str(folder), "locked")
    os.mkdir(locked, 0)
    try:
        with pytest.raises(PermissionError) as e:
            run(call, locked)
    finally:
        os.chmod(locked, 0o700)
    assert e.value.errno == errno.EACCES and e.value.filename == locked


def run(call, folder):
    if call == "scan":
        return morvent.scan("f_####.x", folder, start=1, end=2)
    return morvent.find_series(folder)


@pytest.mark.parametrize(
    "kwargs, message",
    [
        (dict(pattern="beauty.exr"), "has no padding token"),
        (dict(pattern="a_#_%04d.x"), "mixes two kinds of padding token"),
        (dict(pattern="s_%011d"), "pad to from 1 to 10 digits"),
        (dict(pattern="f_#.x", frames="1-9x0"), "is not a frame set"),
        (dict(pattern="f_#.x", frames="1", start=2), "frames and start cannot be given together"),
        (dict(pattern="f_#.x", start=10, end=1), "START 10 is above END 1"),
        (dict(pattern="f_#.x", start=2**31), "start must be from -2147483648 to 2147483647"),
        (dict(pattern="f_#.x", strategy="guess"), "strategy must be stat, snapshot or auto"),
        (dict(pattern="f_#.x", min_size=-5), "min_size"),
        (dict(pattern="f_\0#.x"), "NUL"),
    ],
)
def test_bad_arguments_are_value_errors(folder, kwargs, message):
    with pytest.raises(ValueError, match=message):
        morvent.scan(folder=folder, **kwargs)


@pytest.mark.parametrize(
    "kwargs, message",
    [
        (dict(pattern="f_*_####.x"), "^names with \\* or \\? need the frames to test: start or end, or frames$"),
        (dict(pattern="f_####/a.x"), "^names in many folders .* need the frames to test: start or end"),
        (dict(pattern="t_<UDIM>.x", tiles="1001,zz"), '^tiles: "zz" is not a tile: a UDIM number'),
        (dict(pattern="t_<UDIM>.x", frames="5"), '^frames: "5" is not a tile'),
        (dict(pattern="t_<UDIM>.x", frames="1001", tiles="1002"), "^frames and tiles cannot be given together"),
        (dict(pattern="t_<UDIM>.x", end=1), "^end: the names have no frame, only a tile: give the tiles with tiles$"),
        (dict(pattern="t_<UDIM>_#/a.x"), '^pattern: the tiles of one texture lie in one folder: no "/"'),
        (dict(pattern="t_<UDIM>_<U>_<V>.x"), "^pattern: .* names its tile more than one way"),
        (dict(pattern="s_%V_<UDIM>.x"), "^pattern: a view token and a tile token cannot stand"),
        (dict(pattern="s_%V.#.x", views="left,,right"), '^views: "left,,right" is not a view\'s name$'),
        (dict(pattern="f_#.x", start=1, end=2, min_size=-1), '^min_size: "-1" is not a number of bytes$'),
        (dict(pattern="f_#.x", end=-2**31 - 1), "^end must be from -2147483648 to 2147483647, not -2147483649$"),
    ],
)
def test_a_bad_request_speaks_of_the_arguments(folder, kwargs, message):
    # The request is made from the arguments themselves: no option of the command line shows.
    with pytest.raises(ValueError, match=message) as e:
        morvent.scan(folder=folder, **kwargs)
    assert "--" not in str(e.value)


def test_a_pattern_with_wildcards_takes_the_frames_it_is_given(folder):
    make_files(folder, ["f_a_0001.x", "f_b_0003.x"])
    assert morvent.scan("f_*_####.x", folder, frames="1-3").missing == FrameSet([2])


def test_other_bad_arguments():
    with pytest.raises(ValueError, match="threads must be from 1 to 64"):
        morvent.find_series(".", recursive=True, threads=0)
    with pytest.raises(TypeError):
        morvent.scan(5)
    with pytest.raises(TypeError):
        morvent.scan("f_#.x", start="1")
    with pytest.raises(ValueError, match="small_ratio"):
        morvent.scan("f_#.x", start=1, end=2, check=True, small_ratio=1.5)
    with pytest.raises(ValueError, match="newer_than"):
        morvent.find_series(check=True, newer_than="not a time nor a file")


def test_names_not_utf8_are_surrogate_escaped_as_os_listdir_gives_them(folder):
    make_files(folder, [b"fil\xe9_0001.txt", b"fil\xe9_0003.txt"])
    [series] = morvent.find_series(str(folder))
    [listed] = {n[:-8] for n in os.listdir(folder)}
    assert series.front == listed == "fil\udce9_"
    assert series.path(2) == os.path.join(str(folder), "fil\udce9_0002.txt")
    assert os.path.exists(series.path(1))
    r = morvent.scan(series.pattern, folder, start=1, end=3)
    assert r.missing == FrameSet([2]) and r.front == "fil\udce9_"


def test_bytes_in_bytes_out(folder):
    make_files(folder, [b"fil\xe9_0001.txt", b"fil\xe9_0003.txt"])
    [series] = morvent.find_series(os.fsencode(folder))
    assert series.front == b"fil\xe9_" and series.pattern == b"fil\xe9_####.txt"
    assert series.folder == os.fsencode(folder)
    assert series.path(2) == os.path.join(os.fsencode(folder), b"fil\xe9_0002.txt")
    r = morvent.scan(b"fil\xe9_####.txt", os.fsencode(folder), start=1, end=3)
    assert r.missing == FrameSet([2])
    assert r.path(2) == os.path.join(os.fsencode(folder), b"fil\xe9_0002.txt")
    assert r.folder == os.fsencode(folder) and r.rear == b".txt"
    with pytest.raises(FileNotFoundError) as e:
        morvent.find_series(os.fsencode(folder) + b"/nope\xff")
    assert e.value.filename == os.fsencode(folder) + b"/nope\xff"


def test_scans_from_many_threads_give_each_its_own_answer(folder):
    # The scans run without the GIL: each thread's answer is its own.
    for i in range(4):
        make_files(folder, ["t%d/f_%04d.x" % (i, n) for n in range(0, 2000) if n % (i + 2)])
    answers = {}

    def work(i):
        answers[i] = morvent.scan("f_####.x", os.path.join(str(folder), "t%d" % i), start=0, end=1999)

    threads = [threading.Thread(target=work, args=(i,)) for i in range(4)]
    for t in threads:
        t.start()
    for t in threads:
        t.join()
    for i in range(4):
        assert answers[i].missing == FrameSet(range(0, 2000, i + 2))


@pytest.mark.parametrize(
    "call, name",
    [
        (lambda: morvent.find_series(min_size="1"), "min_size"),
        (lambda: morvent.find_series(threads=2.0), "threads"),
        (lambda: morvent.find_series(5), "folder"),
        (lambda: morvent.find_series(check=1), "check"),
        (lambda: morvent.find_series(small_ratio="0.5", check=True), "small_ratio"),
        (lambda: morvent.find_series(check=True, newer_than=[1]), "newer_than"),
        (lambda: morvent.scan("f_#.x", check=[]), "check"),
        (lambda: morvent.scan("f_#.x", strategy=1), "strategy"),
        (lambda: morvent.scan("f_#.x", start=1, end=2.5), "end"),
        (lambda: morvent.scan("f_#.x", frames=5), "frames"),
        (lambda: morvent.scan("f_#.x", frames=b"1-2"), "frames"),
        (lambda: morvent.scan("f_#.x", hash_width="4"), "hash_width"),
        (lambda: morvent.scan("f_#.x", min_size=None), "min_size"),
        (lambda: morvent.scan(None), "pattern"),
        (lambda: morvent.scan("f_#.x", 5), "folder"),
        (lambda: morvent.watch("f_#.x", start=1, end=2, timeout="1m"), "timeout"),
        (lambda: morvent.watch("f_#.x", start=1, end=2, settle=None), "settle"),
        (lambda: morvent.watch("f_#.x", start="1", end=2), "start"),
        (lambda: morvent.watch(5, start=1, end=2), "pattern"),
        (lambda: morvent.group("a_1.x"), "names"),
        (lambda: morvent.group(5), "names"),
        (lambda: morvent.series_of(5), "path"),
        (lambda: morvent.series_of("/a_1.x", hash_width=4.0), "hash_width"),
        (lambda: morvent.Series.from_pattern("a_#.x", "1").path("1"), "frame"),
        (lambda: morvent.Series.from_pattern("a_#.x", "1").name(1.0), "frame"),
        (lambda: morvent.group(["a_1.x", "a_2.x"])[0].path(None), "frame"),
    ],
)
def test_a_wrong_type_is_a_type_error_that_names_the_argument(call, name):
    with pytest.raises(TypeError) as e:
        call()
    message = str(e.value)
    assert message.startswith(name + " ") and "Unable to cast" not in message
    assert "incompatible function arguments" not in message


def test_watch_raises_the_systems_error_in_python_words(folder):
    make_files(folder, ["plain"])
    for where, error in [("nope", FileNotFoundError), ("plain", NotADirectoryError)]:
        path = os.path.join(str(folder), where)
        with pytest.raises(error) as e:
            next(morvent.watch("f_####.exr", path, start=1, end=2))
        assert e.value.filename == path and e.value.errno is not None
    for kwargs, message in [
        (dict(), "needs the frames to wait for: start or end, frames$"),
        (dict(frames="1", start=1), "frames and start cannot be given together"),
        (dict(start=1, end=2, interval=0), "^interval: "),
        (dict(start=1, end=2, timeout=-1), "^timeout: "),
        (dict(start=1, end=2, hash_width=3), "^hash_width must be 1 or 4"),
    ]:
        with pytest.raises(ValueError, match=message) as e:
            next(morvent.watch("f_####.exr", str(folder), **kwargs))
        assert "--" not in str(e.value), str(e.value)


def test_a_frame_beyond_32_bits_is_a_value_error(folder):
    made = morvent.Series.from_pattern("a_#.x", "1")
    r = morvent.scan("a_#.x", str(folder), start=1, end=1)
    for call in (made.path, made.name, r.path, r.name):
        with pytest.raises(ValueError, match="beyond 32 bits"):
            call(2**31)
        with pytest.raises(TypeError, match="^frame must be an int"):
            call("1")
    assert made.name(-2**31) == "a_-2147483648.x" and r.path(5) == os.path.join(str(folder), "a_5.x")
