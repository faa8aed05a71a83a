# SPDX-License-Identifier: MIT
"""The daily calls of fileseq and pyseq as their READMEs and tests show them, each written with
morvent: the peer's call and answer, ours, and our answer ("=": the peer's), with why where it
is not the peer's. D is a folder that holds bar.0001-0010.exr, file.0001-0003,0006.jpg,
fileA.1-2.rgb and fileB.1.rgb."""
import os
import pickle

import pytest

import morvent
from conftest import make_files
from morvent import FrameSet, Series

SAME = "="

CASES = [
    # peer, the peer's call, its answer, the call with morvent, our answer (or SAME), why
    ("fileseq", 'list(FrameSet("1-5"))', [1, 2, 3, 4, 5],
     'list(FrameSet("1-5"))', SAME, ""),
    ("fileseq", 'list(FrameSet("1-10,10-20"))', list(range(1, 21)),
     'list(FrameSet("1-10,10-20"))', SAME, ""),
    ("fileseq", 'len(FrameSet("1-100x5"))', 20, 'len(FrameSet("1-100x5"))', SAME, ""),
    ("fileseq", 'list(FrameSet("1-10y3"))', [2, 3, 5, 6, 8, 9],
     'list(FrameSet("1-10y3"))', SAME, ""),
    ("fileseq", 'len(FrameSet("-10-100"))', 111, 'len(FrameSet("-10-100"))', SAME, ""),
    ("fileseq", 'FrameSet("1-100:8")[0]', 1, 'FrameSet("1-100:8")[0]', SAME, ""),
    ("fileseq", 'FrameSet("1-100:8")[-1]', 98, 'FrameSet("1-100:8")[-1]', SAME, ""),
    ("fileseq", 'FrameSet("1-100:8").start()', 1, 'FrameSet("1-100:8").start()', SAME, ""),
    ("fileseq", 'FrameSet("1-100:8").end()', 98, 'FrameSet("1-100:8").end()', SAME, ""),
    ("fileseq", 'FrameSet("1-10x2").frange', "1-10x2", 'FrameSet("1-10x2").frange', SAME, ""),
    ("fileseq", 'str(FrameSet("1-10x2"))', "1-10x2", 'str(FrameSet("1-10x2"))', "1-9x2",
     "str() is one text for equal sets, the compact one; frange keeps the text as written"),
    ("fileseq", "FrameSet([1, 3, 5, 7, 9]).frange", "1-9x2",
     "FrameSet([1, 3, 5, 7, 9]).frange", SAME, ""),
    ("fileseq", 'str(FrameSet("1-5") | FrameSet("4-8"))', "1-8",
     'str(FrameSet("1-5") | FrameSet("4-8"))', SAME, ""),
    ("fileseq", 'str(FrameSet("1-5") ^ FrameSet("4-8"))', "1-3,6-8",
     'str(FrameSet("1-5") ^ FrameSet("4-8"))', SAME, ""),
    ("fileseq", 'str(FrameSet("1-10") - FrameSet("3-5"))', "1-2,6-10",
     'str(FrameSet("1-10") - FrameSet("3-5"))', "1,2,6-10",
     "two frames are written as two frames, as morvent-scan lists them"),
    ("fileseq", 'FrameSet("1-10").issubset(FrameSet("1-20"))', True,
     'FrameSet("1-10").issubset(FrameSet("1-20"))', SAME, ""),
    ("fileseq", 'FrameSet("1-20").issuperset(FrameSet("5-6"))', True,
     'FrameSet("1-20").issuperset(FrameSet("5-6"))', SAME, ""),
    ("fileseq", 'FrameSet("1-5").isdisjoint(FrameSet("6-8"))', True,
     'FrameSet("1-5").isdisjoint(FrameSet("6-8"))', SAME, ""),
    ("fileseq", 'FrameSet("1-10x2") <= FrameSet("1-10")', True,
     'FrameSet("1-10x2") <= FrameSet("1-10")', SAME, ""),
    ("fileseq", 'FrameSet("1-3") < FrameSet("1-3")', False,
     'FrameSet("1-3") < FrameSet("1-3")', SAME, ""),
    ("fileseq", '51 in FrameSet("1-100x5")', True, '51 in FrameSet("1-100x5")', SAME, ""),
    ("fileseq", 'hash(FrameSet("1-3")) == hash(FrameSet("1,2,3"))', True,
     'hash(FrameSet("1-3")) == hash(FrameSet("1,2,3"))', SAME, ""),
    ("fileseq", 'FrameSet("1-3") == [1, 2, 3]', True, 'FrameSet("1-3") == [1, 2, 3]', False,
     "a FrameSet equals Sets (set, frozenset), as Python's sets do, not lists"),
    ("fileseq", 'pickle.loads(pickle.dumps(FrameSet("1-100:8"))).frange', "1-100:8",
     'pickle.loads(pickle.dumps(FrameSet("1-100:8"))).frange', SAME, ""),
    # FileSequence
    ("fileseq", 'FileSequence("/foo/bar.1-10#.exr")[0]', "/foo/bar.0001.exr",
     'Series.from_pattern("/foo/bar.1-10#.exr", hash_width=4).paths()[0]', SAME, ""),
    ("fileseq", 'FileSequence("/foo/bar.1-10#.exr")[0]', "/foo/bar.0001.exr",
     'Series.from_pattern("/foo/bar.1-10#.exr").paths()[0]', "/foo/bar.1.exr",
     "# is one digit (fileseq's four with hash_width=4 or MORVENT_HASH_WIDTH=4)"),
    ("fileseq", '[seq[i] for i, _ in enumerate(seq.frameSet())]',
     ["/foo/bar.%04d.exr" % n for n in range(1, 11)],
     'Series.from_pattern("/foo/bar.1-10@@@@.exr").paths()', SAME, ""),
    ("fileseq", 'list(FileSequence("/foo/bar.1-3#.exr"))',
     ["/foo/bar.0001.exr", "/foo/bar.0002.exr", "/foo/bar.0003.exr"],
     'list(Series.from_pattern("/foo/bar.1-3####.exr"))', SAME, ""),
    ("fileseq", 'len(FileSequence("/foo/bar.1-10#.exr"))', 10,
     'len(Series.from_pattern("/foo/bar.1-10####.exr"))', SAME, ""),
    ("fileseq", 'FileSequence("/foo/bar.1-10#.exr").frame(5)', "/foo/bar.0005.exr",
     'Series.from_pattern("/foo/bar.1-10####.exr").path(5)', SAME, ""),
    ("fileseq", 'FileSequence("/foo/bar.1-10#.exr").frameRange()', "1-10",
     'str(Series.from_pattern("/foo/bar.1-10####.exr").frames)', SAME, ""),
    ("fileseq", 'FileSequence("/foo/bar.1-10#.exr").start()', 1,
     'Series.from_pattern("/foo/bar.1-10####.exr").first', SAME, ""),
    ("fileseq", 'FileSequence("/foo/bar.1-10#.exr").end()', 10,
     'Series.from_pattern("/foo/bar.1-10####.exr").last', SAME, ""),
    ("fileseq", 'FileSequence("/foo/bar.1-10#.exr").zfill()', 4,
     'Series.from_pattern("/foo/bar.1-10#.exr", hash_width=4).figure', SAME, ""),
    ("fileseq", 'FileSequence("/foo/bar.1-10#.exr").basename()', "bar.",
     'Series.from_pattern("/foo/bar.1-10####.exr").front', SAME, ""),
    ("fileseq", 'FileSequence("/foo/bar.1-10#.exr").extension()', ".exr",
     'Series.from_pattern("/foo/bar.1-10####.exr").rear', SAME, ""),
    ("fileseq", 'FileSequence("/foo/bar.1-10#.exr").dirname()', "/foo/",
     'Series.from_pattern("/foo/bar.1-10####.exr").folder', "/foo",
     "a folder is written as os.path gives it, without the last /"),
    ("fileseq", 'str(FileSequence("/foo/bar.1-10#.exr"))', "/foo/bar.1-10#.exr",
     'str(Series.from_pattern("/foo/bar.1-10####.exr"))', "/foo/bar.1-10@@@@.exr",
     "str() writes an @ a digit, which fileseq and morvent read alike whatever the # width"),
    ("fileseq", "seq.format('{basename}{range}{padding}{extension}')", "bar.1-10#.exr",
     'os.path.basename(str(Series.from_pattern("/foo/bar.1-10####.exr")))', "bar.1-10@@@@.exr",
     "as str()"),
    ("fileseq", "seq.setPadding('%02d'); seq.format('{dirname}{basename}{padding}{extension}')",
     "/foo/bar.%02d.exr",
     'os.path.join(s.folder, s.format("%d")) for s = Series.from_pattern("/foo/bar.1-10%02d.exr")',
     SAME, ""),
    ("fileseq", "FileSequence('/foo/bar.#.exr').format padded as $F4", "bar.$F4.exr",
     'Series.from_pattern("/foo/bar.####.exr", "1").format("$F")', SAME, ""),
    ("fileseq", "padding %04d: zfill()", 4, 'Series.from_pattern("a.%04d.exr", "1").figure',
     SAME, ""),
    ("fileseq", "padding %01d: zfill()", 1, 'Series.from_pattern("a.%01d.exr", "1").figure',
     SAME, ""),
    ("fileseq", "padding $F4: zfill()", 4, 'Series.from_pattern("a.$F4.exr", "1").figure',
     SAME, ""),
    ("fileseq", "padding $F: zfill()", 1, 'Series.from_pattern("a.$F.exr", "1").figure',
     SAME, ""),
    ("fileseq", "padding @: zfill()", 1, 'Series.from_pattern("a.@.exr", "1").figure', SAME, ""),
    ("fileseq", "findSequenceOnDisk('D/bar.@.exr').frameRange()", "1-10",
     'str(morvent.series_of(D + "/bar.@.exr").frames)', SAME, ""),
    ("fileseq", "findSequenceOnDisk('D/bar.@@@@@.exr').frameRange()", "1-10",
     'str(morvent.series_of(D + "/bar.@@@@@.exr").frames)', SAME, ""),
    ("fileseq", "[s.basename() for s in findSequencesOnDisk(D)]", ["bar.", "file.", "fileA."],
     'sorted(s.front for s in morvent.find_series(D))', SAME, ""),
    ("fileseq", "[str(s.frameSet()) for s in findSequencesInList(paths)]", ["1-3,6"],
     '[str(s.frames) for s in morvent.group(["f/file.0001.jpg", "f/file.0002.jpg", '
     '"f/file.0003.jpg", "f/file.0006.jpg"])]', SAME, ""),
    # pyseq
    ("pyseq", "str(Sequence(['file.0001.jpg', 'file.0002.jpg', 'file.0003.jpg']))",
     "file.1-3.jpg",
     'str(morvent.group(["file.0001.jpg", "file.0002.jpg", "file.0003.jpg"])[0])',
     "./file.1-3@@@@.jpg", "str() is a path that series_of() reads back, with its digits"),
    ("pyseq", "s.format('%h%p%t %R') of file.0001-0003,0006.jpg", "file.%04d.jpg [1-3, 6]",
     '"%s %s" % (S.format("%04d"), S.frames)', "file.%04d.jpg 1-3,6",
     "frames are written as frame sets, which FrameSet() and --frames read"),
    ("pyseq", "s.missing()", [4, 5], "list(S.missing)", SAME, ""),
    ("pyseq", "s.start()", 1, "S.first", SAME, ""),
    ("pyseq", "s.end()", 6, "S.last", SAME, ""),
    ("pyseq", "s.length()", 4, "len(S)", SAME, ""),
    ("pyseq", "s.frames()", [1, 2, 3, 6], "list(S.frames)", SAME, ""),
    ("pyseq", "s.head()", "file.", "S.front", SAME, ""),
    ("pyseq", "s.tail()", ".jpg", "S.rear", SAME, ""),
    ("pyseq", "s.pad", 4, "S.figure", SAME, ""),
    ("pyseq", "s.contains('file.0009.jpg')", True, 'S.name(9) == "file.0009.jpg"', SAME, ""),
    ("pyseq", "s.format('%M')", "[4-5]", "str(S.missing)", "4,5",
     "frames are written as frame sets"),
    ("pyseq", "[str(s) for s in get_sequences(['fileA.1.rgb', 'fileA.2.rgb', 'fileB.1.rgb'])]",
     ["fileA.1-2.rgb", "fileB.1.rgb"],
     '[str(s) for s in morvent.group(["fileA.1.rgb", "fileA.2.rgb", "fileB.1.rgb"])]',
     ["./fileA.1,2@.rgb"], "one name alone is no series: it is in the answer's singles"),
    ("pyseq", "len(uncompress('./tests/012_vb_110_v001.%04d.png 1-10', fmt='%h%p%t %r'))", 10,
     'len(Series.from_pattern("./tests/012_vb_110_v001.%04d.png", "1-10"))', SAME, ""),
    ("pyseq", "uncompress('./tests/012_vb_110_v001.%04d.png 1-10', fmt='%h%p%t %r')[0]",
     "./tests/012_vb_110_v001.0001.png",
     'Series.from_pattern("./tests/012_vb_110_v001.%04d.png", "1-10").paths()[0]', SAME, ""),
    ("pyseq", "the sequence of one file on disk: get_sequences(D + '/file.0002.jpg')",
     "file.1-3,6.jpg", 'os.path.basename(str(morvent.series_of(D + "/file.0002.jpg")))',
     "file.1-3,6@@@@.jpg", "as str()"),
]


@pytest.fixture
def disk(tmp_path):
    make_files(tmp_path, ["bar.%04d.exr" % n for n in range(1, 11)]
               + ["file.%04d.jpg" % n for n in (1, 2, 3, 6)]
               + ["fileA.1.rgb", "fileA.2.rgb", "fileB.1.rgb"])
    return str(tmp_path)


def evaluate(call, disk):
    names = {"FrameSet": FrameSet, "Series": Series, "morvent": morvent, "os": os,
             "pickle": pickle, "D": disk}
    names["S"] = morvent.series_of(os.path.join(disk, "file.0001.jpg"))
    if " for s = " in call:
        call, made = call.split(" for s = ")
        names["s"] = eval(made, names)
    return eval(call, names)


@pytest.mark.parametrize("peer, theirs, answer, ours, our_answer, why", CASES,
                         ids=["%s: %s" % (c[0], c[1]) for c in CASES])
def test_the_peers_calls(disk, peer, theirs, answer, ours, our_answer, why):
    assert (our_answer == SAME) == (not why), "a difference says why, and only a difference"
    assert evaluate(ours, disk) == (answer if our_answer == SAME else our_answer)


def test_str_of_a_series_reads_back(disk):
    for s in morvent.find_series(disk):
        assert morvent.series_of(str(s)) == s
        assert Series.from_pattern(str(s)).frames == s.frames
        assert Series.from_pattern(str(s)).paths() == s.paths()
