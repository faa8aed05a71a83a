# SPDX-License-Identifier: MIT
# Stereo views: the peers' view tokens as scan() reads them, a Result a view, and the same
# frames as the command line's.
import os

import pytest

import morvent
from conftest import make_files, morvent_scan, peer_pattern_cases


@pytest.mark.parametrize("pattern, files, views, frames, missing", list(peer_pattern_cases("peer_view_patterns.tsv")))
def test_the_peers_view_patterns(folder, pattern, files, views, frames, missing):
    make_files(folder, files)
    if missing == "!":
        with pytest.raises(ValueError):
            morvent.scan(pattern, folder, views=views, frames=frames)
        return
    results = morvent.scan(pattern, folder, views=views, frames=frames)
    got = ";".join("%s=%s" % (view, ",".join(str(n) for n in r.missing))
                   for view, r in results.items())
    assert got == missing
    # Every view over the same frames.
    assert len({r.frames.frange for r in results.values()}) == 1


def test_a_result_a_view_as_the_command_line_answers(folder):
    make_files(folder, ["s_left.0001.exr", "s_left.0002.exr", "s_right.0002.exr"])
    results = morvent.scan("s_%V.####.exr", folder, end=3)
    assert list(results) == ["left", "right"]
    assert results["right"].missing == morvent.FrameSet([1, 3])
    assert results["right"].name(1) == "s_right.0001.exr"
    lines = morvent_scan("--pattern", "s_%V.####.exr", "--end", "3", "--format", "json",
                         str(folder))
    assert [(line["view"], line["frames"]) for line in lines] == [
        (view, r.missing.frange) for view, r in results.items()]
    as_bytes = morvent.scan(b"s_%v.####.exr", os.fsencode(folder), views=["left"], start=1, end=2)
    assert list(as_bytes) == ["left"] and len(as_bytes["left"].missing) == 2
    with pytest.raises(ValueError, match="views needs a pattern with a view token"):
        morvent.scan("s_left.####.exr", folder, views="left")
    with pytest.raises(FileNotFoundError):
        morvent.scan("s_%V.####.exr", os.path.join(str(folder), "gone"))
