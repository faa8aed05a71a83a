# SPDX-License-Identifier: MIT
# A texture's tiles: the peers' tile tokens as scan() reads them, the same answers as the
# command line's, and the result's tiles.
import os

import pytest

import morvent
from conftest import make_files, morvent_scan, peer_pattern_cases


@pytest.mark.parametrize("pattern, files, tiles, frames, missing", list(peer_pattern_cases("peer_tile_patterns.tsv")))
def test_the_peers_tile_patterns(folder, pattern, files, tiles, frames, missing):
    make_files(folder, files)
    if missing == "!":
        with pytest.raises(ValueError):
            morvent.scan(pattern, folder, tiles=tiles, frames=frames)
        return
    r = morvent.scan(pattern, folder, tiles=tiles, frames=frames)
    names = [name for _, _, name in r.missing_tiles]
    assert names == ([] if missing == "-" else missing.split(","))
    # Each name is the one the result builds for its tile and frame.
    for frame, tile, name in r.missing_tiles:
        assert (r.name(tile) if frame is None else r.name(frame, tile)) == name
    framed = any(token in pattern for token in ("#", "%0", "$F"))
    assert r.tested == len(r.tiles) * (len(r.frames) if framed else 1)


def test_the_tiles_as_the_command_line_gives_them(folder):
    make_files(folder, ["t_u1_v1.exr", "t_u2_v1.exr", "t_u1_v2.exr"])
    r = morvent.scan("t_u<U>_v<V>.exr", folder, tiles=[1001, 1002, 1003, "u1_v2", "u2_v2"])
    assert r.missing == morvent.FrameSet([1003, 1012])
    assert r.tiles == morvent.FrameSet("1001-1003,1011-1012")
    assert r.missing_tiles == [(None, 1003, "t_u3_v1.exr"), (None, 1012, "t_u2_v2.exr")]
    assert r.path(1012) == os.path.join(str(folder), "t_u2_v2.exr")
    [line] = morvent_scan("--pattern", "t_u<U>_v<V>.exr", "--tiles", "1001-1003,u1_v2,u2_v2",
                          "--format", "json", str(folder))
    assert line["frames"] == r.missing.frange and line["tested"] == r.tested
    assert [t["path"] for t in line["missing_tiles"]] == [n for _, _, n in r.missing_tiles]
    assert [(t["u"], t["v"]) for t in line["missing_tiles"]] == [(2, 0), (1, 1)]


def test_the_frames_of_a_texture_each_with_its_tiles(folder):
    make_files(folder, ["tex.1001.0001.exr", "tex.1002.0001.exr", "tex.1001.0002.exr"])
    r = morvent.scan("tex.<UDIM>.####.exr", folder, frames="1-3")
    assert r.missing == morvent.FrameSet("2-3") and r.frames == morvent.FrameSet("1-3")
    assert r.missing_tiles == [(2, 1002, "tex.1002.0002.exr"), (3, 1001, "tex.1001.0003.exr"),
                               (3, 1002, "tex.1002.0003.exr")]
    assert r.name(3, 1002) == "tex.1002.0003.exr"
    as_bytes = morvent.scan(b"tex.<UDIM>.####.exr", os.fsencode(folder), start=1, end=2)
    assert as_bytes.missing_tiles == [(2, 1002, b"tex.1002.0002.exr")]


def test_what_a_texture_refuses(folder):
    make_files(folder, ["tex.1001.exr"])
    with pytest.raises(ValueError, match="tiles needs a pattern with a tile token"):
        morvent.scan("f.####.exr", folder, tiles=[1001])
    with pytest.raises(ValueError, match="no tile of"):
        morvent.scan("none.<UDIM>.exr", folder)
    with pytest.raises(ValueError, match="check judges frames"):
        morvent.scan("tex.<UDIM>.exr", folder, check=True)
    with pytest.raises(ValueError, match="is not a tile"):
        morvent.scan("tex.<UDIM>.exr", folder, tiles="1000")
    with pytest.raises(FileNotFoundError):
        morvent.scan("tex.<UDIM>.exr", os.path.join(str(folder), "gone"), tiles=[1001])
    with pytest.raises(ValueError, match="cannot wait for tiles"):
        list(morvent.watch("tex.<UDIM>.exr", folder, start=1, end=2, timeout=1))
    with pytest.raises(ValueError, match="give the pattern of one view"):
        list(morvent.watch("tex_%V.####.exr", folder, start=1, end=2, timeout=1))


def test_find_series_gives_a_texture_its_tiles(folder):
    make_files(folder, ["tex_u1_v1.exr", "tex_u2_v1.exr", "tex_u1_v2.exr", "f_0001.exr",
                        "f_0003.exr"])
    found = {s.pattern: s for s in morvent.find_series(folder)}
    tex = found["tex_u<U>_v<V>.exr"]
    assert tex.frames == morvent.FrameSet([1001, 1002, 1011]) and len(tex.missing) == 0
    assert found["f_####.exr"].missing == morvent.FrameSet([2])
    grouped = morvent.group(["maps/z_u0_v0.tif", "maps/z_u1_v0.tif"])
    assert [s.pattern for s in grouped] == ["z_u<u>_v<v>.tif"]
    assert grouped[0].frames == morvent.FrameSet([1001, 1002])


def test_find_series_misses_the_tiles_of_the_other_maps(folder):
    make_files(folder, ["rock_diffuse_u1_v1.exr", "rock_diffuse_u2_v1.exr",
                        "rock_normal_u1_v1.exr", "rock_normal_u1_v2.exr"])
    found = {s.pattern: s for s in morvent.find_series(folder)}
    assert found["rock_diffuse_u<U>_v<V>.exr"].missing == morvent.FrameSet([1011])
    assert found["rock_normal_u<U>_v<V>.exr"].missing == morvent.FrameSet([1002])
    lines = morvent_scan("--format", "json", str(folder))
    assert {line["pattern"]: line["frames"] for line in lines} == {
        p: s.missing.frange for p, s in found.items()}


def test_a_texture_result_pickles_with_its_names(folder):
    import copy
    import pickle
    make_files(folder, ["tex.1001.0001.exr", "tex.1002.0001.exr", "tex.1001.0002.exr"])
    r = morvent.scan("tex.<UDIM>.####.exr", folder, frames="1-3")
    for back in (pickle.loads(pickle.dumps(r)), copy.deepcopy(r)):
        assert back == r and hash(back) == hash(r)
        assert back.tiles == r.tiles and back.missing_tiles == r.missing_tiles
        # The names are the texture's, not a plain series' of the same front and rear.
        assert back.name(3, 1002) == "tex.1002.0003.exr"
        assert back.path(2, 1002) == r.path(2, 1002)
