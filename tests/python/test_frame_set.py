# SPDX-License-Identifier: MIT
import os
import pickle

import pytest

import morvent
from morvent import FrameSet


@pytest.mark.parametrize(
    "text, frames",
    [
        ("1-5", [1, 2, 3, 4, 5]),
        ("5-1", [1, 2, 3, 4, 5]),
        ("1-10x3", [1, 4, 7, 10]),
        ("10-1x3", [1, 4, 7, 10]),
        ("100-1x33", [1, 34, 67, 100]),
        ("-5--1", [-5, -4, -3, -2, -1]),
        ("-2-2", [-2, -1, 0, 1, 2]),
        ("3,1,100,3", [1, 3, 100]),
        (" 1 , 2 ", [1, 2]),
        ("1-9x2,2-10x2", list(range(1, 11))),
        ("2147483646-2147483647", [2147483646, 2147483647]),
        ("-2147483648", [-2147483648]),
    ],
)
def test_parse_as_frames_does(text, frames):
    s = FrameSet(text)
    assert list(s) == frames
    assert len(s) == len(frames)
    assert FrameSet(frames) == s


@pytest.mark.parametrize("text", ["", "1-", "a", "1-9x0", "1-9x-2", "1--", "2147483648", "1,,2", "1-2-3"])
def test_a_bad_frame_set_is_a_value_error(text):
    with pytest.raises(ValueError, match="is not a frame set"):
        FrameSet(text)


@pytest.mark.parametrize(
    "frames, text",
    [
        ([], ""),
        ([7], "7"),
        ([7, 8], "7,8"),
        ([5, 100, 101, 102, 103, 104, 777], "5,100-104,777"),
        ([-3, -2, -1, 0, 1], "-3-1"),
        ([1, 3, 5, 6, 7], "1,3,5-7"),
    ],
)
def test_str_is_the_command_lines_frame_list(frames, text):
    assert str(FrameSet(frames)) == text


def test_equality_is_by_frames():
    assert FrameSet("0-10") == FrameSet("0,1,2,3,4,5,6,7,8,9,10")
    assert FrameSet("1-5x2") == FrameSet([5, 3, 1, 3])
    assert FrameSet("1-5x2") != FrameSet("1-5")
    assert hash(FrameSet("1-5x2")) == hash(FrameSet("1,3,5"))
    assert FrameSet() == FrameSet([])
    assert FrameSet("1") != "1"
    assert {FrameSet("1-3"), FrameSet("1,2,3")} == {FrameSet("1-3")}


def test_membership_and_iteration():
    s = FrameSet("1-100x2,200,-5--1")
    assert 1 in s and 99 in s and 200 in s and -3 in s
    assert 2 not in s and 101 not in s and 0 not in s
    assert "1" not in s and 2**40 not in s and 1.0 not in s
    assert list(s)[:7] == [-5, -4, -3, -2, -1, 1, 3]
    assert s.first == -5 and s.last == 200
    assert FrameSet().first is None and not FrameSet()


def test_two_billion_frames_are_a_few_runs():
    s = FrameSet(range(-1000000000, 1000000000))
    assert len(s) == 2000000000
    assert s.runs == [(-1000000000, 999999999, 1)]
    assert 999999999 in s and 1000000000 not in s
    half = FrameSet(range(-1000000000, 1000000000, 2))
    assert len(s - half) == 1000000000
    assert (s - half).runs == [(-999999999, 999999999, 2)]
    assert (s & half) == half
    assert (half | (s - half)) == s
    assert str(s) == "-1000000000-999999999"


def test_ranges_and_iterables():
    assert list(FrameSet(range(10, 0, -3))) == [1, 4, 7, 10]
    assert FrameSet(range(0)) == FrameSet()
    assert FrameSet(n for n in (3, 2, 1)) == FrameSet("1-3")
    assert FrameSet(FrameSet("1-3")) == FrameSet("1-3")
    with pytest.raises(ValueError, match="beyond 32 bits"):
        FrameSet([2**31])
    with pytest.raises(TypeError):
        FrameSet([1.5])
    with pytest.raises(TypeError):
        FrameSet(5)
    with pytest.raises(TypeError):
        FrameSet(b"1-5")


SETS = ["", "1-20", "5-30x5", "1-100x2", "2-100x2", "1-100x3", "0-50,60-70x5", "-10--1x3,7", "1-1000x7"]


@pytest.mark.parametrize("a", SETS)
@pytest.mark.parametrize("b", SETS)
def test_set_operations_agree_with_python_sets(a, b):
    fa = FrameSet(a) if a else FrameSet()
    fb = FrameSet(b) if b else FrameSet()
    sa, sb = set(fa), set(fb)
    for got, want in [
        (fa | fb, sa | sb),
        (fa.union(fb), sa | sb),
        (fa - fb, sa - sb),
        (fa.difference(fb), sa - sb),
        (fa & fb, sa & sb),
        (fa.intersection(fb), sa & sb),
    ]:
        assert list(got) == sorted(want)
        assert len(got) == len(want)
        assert str(got) == str(FrameSet(sorted(want)))


def test_methods_take_any_frames():
    s = FrameSet("1-10")
    assert s.union("20", [30], range(40, 42)) == FrameSet("1-10,20,30,40,41")
    assert s.difference("2-9") == FrameSet("1,10")
    assert s.intersection([1, 2, 99]) == FrameSet("1,2")
    with pytest.raises(TypeError):
        s | [1]


def test_repr_and_pickle_keep_the_runs():
    s = FrameSet("1-100x2,200,-5--1")
    assert repr(s) == "FrameSet('-5--1,1-99x2,200')"
    assert eval(repr(s), {"FrameSet": FrameSet}) == s
    assert pickle.loads(pickle.dumps(s)) == s
    assert pickle.loads(pickle.dumps(FrameSet())) == FrameSet()


def test_the_module_says_its_version():
    assert morvent.__version__.count(".") == 2


def _peer_cases():
    table = os.path.join(os.path.dirname(__file__), "..", "engine", "peer_frame_sets.tsv")
    with open(table, encoding="utf-8") as f:
        for line in f:
            if line.startswith("#"):
                continue
            cells = line.rstrip("\n").split("\t")
            peer, text, there, ours = cells[:4]
            yield pytest.param(text, there, ours, id="%s: %s" % (peer, text))


def _frames(text):
    return [int(n) for n in text.split(",")] if text else []


@pytest.mark.parametrize("text, there, ours", list(_peer_cases()))
def test_the_peers_frame_sets(text, there, ours):
    if ours == "!":
        with pytest.raises(ValueError, match="is not a frame set"):
            FrameSet(text)
        return
    order = _frames(there if ours == "=" else ours)
    s = FrameSet(text)
    assert s[:] == order and [s[i] for i in range(-len(order), 0)] == order
    assert list(s) == sorted(set(order)) and len(s) == len(order)
    if there != "!":
        assert set(_frames(there)) == set(order)
    # Written back, as written or compact, the text gives the same frames in the same order.
    assert FrameSet(s.frange)[:] == order and pickle.loads(pickle.dumps(s))[:] == order
    assert FrameSet(FrameSet(order).frange)[:] == sorted(set(order))


def test_index_and_frange_as_fileseq_has_them():
    s = FrameSet("1-100:8")
    assert s[0] == 1 and s[-1] == 98 and s[1:3] == [9, 17]
    assert s.frange == "1-100:8" and FrameSet(" 1 - 10x2 ").frange == "1-10x2"
    assert FrameSet([1, 3, 5, 7, 9]).frange == "1-9x2"
    assert (FrameSet("10-1x-3") | FrameSet([0])).frange == "0-1,4-10x3"
    assert FrameSet("10-1x-3")[:] == [10, 7, 4, 1] and list(FrameSet("10-1x-3")) == [1, 4, 7, 10]
    with pytest.raises(IndexError):
        FrameSet("1-3")[3]
    with pytest.raises(IndexError):
        FrameSet()[0]
    with pytest.raises(TypeError):
        FrameSet("1-3")["1"]
    # Two billion frames indexed without being made.
    assert FrameSet("2000000000-1")[-1] == 1 and FrameSet("2000000000-1")[1] == 1999999999
    with pytest.raises(ValueError, match="order of a stagger"):
        FrameSet("0-2000000000:3")[0]
