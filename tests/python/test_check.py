# SPDX-License-Identifier: MIT
import os
import time

import morvent
import pytest
from conftest import make_files, morvent_scan


def png(size_of_data=64):
    # A PNG as its chunks say: signature, IHDR, IDAT, IEND (the checks read the structure only).
    import struct
    import zlib

    def chunk(kind, data):
        return struct.pack(">I", len(data)) + kind + data + struct.pack(">I", zlib.crc32(kind + data))

    ihdr = struct.pack(">IIBBBBB", 1, 1, 8, 0, 0, 0, 0)
    return (b"\x89PNG\r\n\x1a\n" + chunk(b"IHDR", ihdr) + chunk(b"IDAT", b"\0" * size_of_data)
            + chunk(b"IEND", b""))


def shot(folder):
    good = png()
    for n in range(1, 9):
        with open(os.path.join(folder, "f_%04d.png" % n), "wb") as f:
            f.write(good)
    with open(os.path.join(folder, "f_0003.png"), "wb") as f:
        f.write(good[: len(good) // 2])  # truncated
    open(os.path.join(folder, "f_0005.png"), "wb").close()  # empty
    old = time.time() - 3600
    os.utime(os.path.join(folder, "f_0007.png"), (old, old))


def test_scan_and_find_series_judge_as_the_command_line(folder):
    shot(str(folder))
    result = morvent.scan("f_####.png", folder, start=1, end=8, check=True,
                          newer_than=time.time() - 60)
    whys = {frame: why for frame, _name, why in result.bad}
    assert whys == {3: "truncated", 5: "empty", 7: "stale"}
    assert all(name == "f_%04d.png" % frame for frame, name, _ in result.bad)
    line = morvent_scan("--check", "--newer-than", "@%d" % int(time.time() - 60),
                        "--pattern", "f_####.png", "--start", "1", "--end", "8",
                        "--format", "json", str(folder))[0]
    assert {b["frame"]: b["why"] for b in line["bad"]} == whys
    found = morvent.find_series(folder, check=True)
    assert {frame: why for frame, _name, why in found[0].bad} == {3: "truncated", 5: "empty"}
    assert morvent.scan("f_####.png", folder, start=1, end=8).bad == []


def noisy_png(seed, width=16):
    # A PNG of its own bytes for each seed, of the given width.
    import random
    import struct
    import zlib

    def chunk(kind, data):
        return struct.pack(">I", len(data)) + kind + data + struct.pack(">I", zlib.crc32(kind + data))

    rows = random.Random(seed).randbytes(16 * (width + 1))
    ihdr = struct.pack(">IIBBBBB", width, 16, 8, 0, 0, 0, 0)
    return (b"\x89PNG\r\n\x1a\n" + chunk(b"IHDR", ihdr) + chunk(b"IDAT", zlib.compress(rows, 0))
            + chunk(b"IEND", b""))


def test_the_series_own_faults(folder):
    # Frame 4 of another width, frame 7 a copy of frame 6: what the series shows.
    frames = {n: noisy_png(n, 12 if n == 4 else 16) for n in range(1, 11)}
    frames[7] = frames[6]
    for n, data in frames.items():
        with open(os.path.join(folder, "f_%04d.png" % n), "wb") as f:
            f.write(data)
    result = morvent.scan("f_####.png", folder, check=True)
    assert {frame: why for frame, _name, why in result.bad} == {4: "mismatch", 7: "duplicate"}
    found = morvent.find_series(folder, check=True)
    assert [(frame, why) for frame, _name, why in found[0].bad] == [(4, "mismatch"), (7, "duplicate")]
    line = morvent_scan("--check", "--format", "json", str(folder))[0]
    assert [b["detail"] for b in line["bad"]] == [
        "12×16 where the series is 16×16", "a copy, byte for byte, of f_0006.png"]


def test_a_full_check(folder):
    # A checksum that fails is found by the full check only.
    frames = {n: bytearray(noisy_png(n)) for n in range(1, 7)}
    frames[3][30] ^= 0x5A
    for n, data in frames.items():
        with open(os.path.join(folder, "f_%04d.png" % n), "wb") as f:
            f.write(data)
    for quick in (True, "quick"):
        assert morvent.scan("f_####.png", folder, check=quick).bad == []
    assert [(f, why) for f, _n, why in morvent.scan("f_####.png", folder, check="full").bad] == [
        (3, "corrupt")]
    assert [why for _f, _n, why in morvent.find_series(folder, check="full")[0].bad] == ["corrupt"]
    with pytest.raises(ValueError, match="check is True, False"):
        morvent.scan("f_####.png", folder, check="deep")
