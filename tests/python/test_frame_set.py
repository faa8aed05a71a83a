# SPDX-License-Identifier: MIT
import collections.abc
import operator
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


@pytest.mark.parametrize(
    "frames, text, frange",
    [
        # Two consecutive frames: a pair in the command line's list, a range in the peers' text.
        ([1, 2], "1,2", "1-2"),
        # Ranges first in str(); the peers' text steps on from the first frame as long as it can.
        ([1, 3, 5, 6, 7], "1,3,5-7", "1-5x2,6-7"),
        ([2, 3, 8, 10, 12, 19, 21, 45, 46, 51, 56], "2,3,8-12x2,19,21,45,46-56x5",
         "2-3,8-12x2,19,21,45-46,51,56"),
        ([1, 3, 5, 7, 9], "1-9x2", "1-9x2"),
    ],
)
def test_str_and_frange_are_two_writings_on_purpose(frames, text, frange):
    s = FrameSet(frames)
    assert (str(s), s.frange) == (text, frange)
    # str() is one text for equal sets, whatever order made them; both read back as the set.
    assert str(FrameSet(list(reversed(frames)))) == text
    assert FrameSet(text) == s and FrameSet(frange) == s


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


@pytest.mark.parametrize(
    "made, text",
    [
        ("1-10x2", "1-9x2"),
        ("1-9x2,2-10x2", "1-10"),
        ("1,3,5,6,7", "1,3,5-7"),  # consecutive frames are a range before they are a step
        ("1-3,5,7,9", "1-3,5-9x2"),
        ("6,7,9,11", "6,7-11x2"),  # from the lowest: 6 and 7 go by no step with a third
        ("4,6,7,9,10", "4,6,7,9,10"),
        ("0,10,12-14,20,30", "0,10,12-14,20,30"),  # a step does not reach over a range
        ("100-1x33", "1-100x33"),
        ("1-100:8", "1-100"),
        ("1-10y3", "2,3,5,6,8,9"),
        ("-10--4x3", "-10--4x3"),
        ("-9--1x2,0", "-9--1x2,0"),
        ("7", "7"),
        ("0-2000000000x2", "0-2000000000x2"),
        ("0-2000000000x2,2000000001", "0-2000000000x2,2000000001"),
        ("1-2000000000x2,2000000001", "1-2000000001x2"),
    ],
)
def test_str_is_one_compact_text_for_equal_sets(made, text):
    s = FrameSet(made)
    assert str(s) == text and repr(s) == "FrameSet('%s')" % text
    assert FrameSet(text) == s
    # However the same frames were made, they print alike.
    if len(s) < 10000:
        for same in (FrameSet(list(s)), FrameSet(reversed(list(s))), FrameSet(s.frange),
                     FrameSet(",".join(map(str, s))), FrameSet(set(s)) | FrameSet(),
                     FrameSet(list(s)[::2]) | FrameSet(list(s)[1::2])):
            assert str(same) == text and repr(same) == repr(s)
    assert repr(FrameSet()) == "FrameSet()" and eval(repr(FrameSet())) == FrameSet()


def compact(frames):
    """The compact text, frame by frame: the frames of consecutive runs of three or more as
    ranges, and between two ranges the other frames from the lowest, three or more at one step
    as a-bxN, else one by one."""
    frames = sorted(set(frames))
    ranges, i = [], 0
    while i < len(frames):
        j = i
        while j + 1 < len(frames) and frames[j + 1] == frames[j] + 1:
            j += 1
        ranges.append((frames[i], frames[j]))
        i = j + 1
    parts, loose = [], []

    def flush():
        k = 0
        while k < len(loose):
            m = k + 1
            if m < len(loose):
                by = loose[m] - loose[k]
                while m + 1 < len(loose) and loose[m + 1] - loose[m] == by:
                    m += 1
            if m - k >= 2:
                parts.append("%d-%dx%d" % (loose[k], loose[m], by))
                k = m + 1
            else:
                parts.append("%d" % loose[k])
                k += 1
        loose.clear()

    for first, last in ranges:
        if last - first >= 2:
            flush()
            parts.append("%d-%d" % (first, last))
        else:
            loose.extend(range(first, last + 1))
    flush()
    return ",".join(parts)


def test_compact_text_of_many_random_sets():
    import random

    rng = random.Random(7)
    for _ in range(2000):
        frames = set()
        for _ in range(rng.randint(0, 6)):
            first, step = rng.randint(-50, 150), rng.choice([1, 1, 2, 3, 10])
            frames |= set(range(first, first + step * rng.randint(1, 12), step))
        # Made as runs of steps too, which the engine keeps as they come.
        s = FrameSet(frames)
        made = FrameSet()
        for first, last, step in s.runs:
            made |= FrameSet("%d-%dx%d" % (first, last, step))
        text = str(s)
        assert text == compact(frames) and str(made) == text, sorted(frames)
        assert FrameSet(text) == s if frames else text == ""
        assert str(FrameSet(sorted(frames, reverse=True))) == text


SET_PAIRS = [("1-10", "5-15"), ("1-10x2", "1-10"), ("1-3", "1-3"), ("", "1-3"), ("1-3", ""),
             ("-5-5", "0"), ("1-100x3", "2-100x3"), ("0-1000000000", "500000000-1500000000x2"), ("0-1000000000", "0-1000000000x7")]


@pytest.mark.parametrize("a, b", SET_PAIRS)
def test_a_frame_set_is_a_python_set(a, b):
    fa, fb = FrameSet(a or []), FrameSet(b or [])
    big = len(fa) > 100000 or len(fb) > 100000
    sa, sb = (frozenset(fa), frozenset(fb)) if not big else (None, None)
    assert isinstance(fa, collections.abc.Set) and isinstance(fa, collections.abc.Hashable)
    for op in (operator.le, operator.lt, operator.ge, operator.gt, operator.eq, operator.ne):
        got = op(fa, fb)
        if not big:
            assert got == op(sa, sb), op
            # The same against Python's own sets, either side.
            assert op(fa, sb) == got and op(sa, fb) == got, op
    assert (fa == fb) != (fa != fb) and (fa < fb) == (fb > fa) and (fa <= fb) == (fb >= fa)
    assert fa.issubset(fb) == (fa <= fb) and fa.issuperset(fb) == (fa >= fb)
    assert fa.isdisjoint(fb) == (not (fa & fb))
    if len(fa & fb) < 10**8:  # less every 7th frame is a run for each gap
        assert fa ^ fb == (fa - fb) | (fb - fa) == fa.symmetric_difference(fb)
    if not big:
        for got, want in [(fa ^ fb, sa ^ sb), (fa ^ sb, sa ^ sb), (sa ^ fb, sa ^ sb),
                          (fa | sb, sa | sb), (sa | fb, sa | sb), (fa & sb, sa & sb),
                          (sa & fb, sa & sb), (fa - sb, sa - sb), (sa - fb, sa - sb)]:
            assert isinstance(got, FrameSet) and got == want
        assert fa.isdisjoint(sb) == sa.isdisjoint(sb) and fa.issubset(b or []) == (sa <= sb)
        assert (fa == sa) and (sa == fa) and hash(fa) == hash(sa)
        assert {sa: 1}[fa] == 1


def test_sets_of_other_things_than_frames():
    s = FrameSet("1-3")
    assert s <= {1, 2, 3, "x"} and not s >= {1, "x"} and s != {1, 2, 3, "x"}
    assert s & {1, "x", 2**40} == FrameSet("1") and s - {1, "x"} == FrameSet("2,3")
    assert s.isdisjoint({"x", 7}) and not s.isdisjoint(["x", 2])
    assert s != {1.5} and s == {1.0, 2.0, 3} and s.issubset(["x", 1, 2, 3, 2**40])
    with pytest.raises(TypeError):
        s | {"x"}
    with pytest.raises(TypeError):
        s ^ [1]  # as set ^ list
    with pytest.raises(ValueError, match="beyond 32 bits"):
        s | {2**40}
    assert s != [1, 2, 3] and s != (1, 2, 3) and s != "1-3"


def test_indexing_slicing_and_the_ends():
    s = FrameSet("10-1x3")
    assert (s[0], s[-1], s[1:3], s[::-1]) == (10, 1, [7, 4], [1, 4, 7, 10])
    assert (s.start(), s.end(), s.first, s.last) == (10, 1, 1, 10)
    with pytest.raises(IndexError):
        FrameSet().start()
    assert FrameSet(range(5))[-2:] == [3, 4] and len(FrameSet("1-3,7")) == 4


def test_copies_and_pickles_are_the_same_set():
    import copy

    for s in (FrameSet("1-100:8"), FrameSet(), FrameSet(range(0, 2_000_000_000, 2)), FrameSet("10-1")):
        for other in (copy.copy(s), copy.deepcopy(s), pickle.loads(pickle.dumps(s, protocol=0)),
                      pickle.loads(pickle.dumps(s, protocol=pickle.HIGHEST_PROTOCOL))):
            assert other == s and str(other) == str(s) and other[:10] == s[:10]
