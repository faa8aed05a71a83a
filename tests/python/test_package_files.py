# SPDX-License-Identifier: MIT
import ast
import inspect
import os
import struct
import subprocess
import sys
import zlib

import pytest

import morvent
from conftest import make_files

SOURCE = os.path.join(os.path.dirname(__file__), "..", "..")


def test_every_public_name_has_a_stub_and_a_docstring():
    stub = ast.parse(open(os.path.join(os.path.dirname(morvent.__file__), "__init__.pyi")).read())
    stubbed = {n.name for n in stub.body if isinstance(n, (ast.ClassDef, ast.FunctionDef))}
    stubbed |= {t.id for n in stub.body if isinstance(n, ast.AnnAssign) for t in [n.target]}
    for name in morvent.__all__:
        assert name in stubbed, name
        assert inspect.getdoc(getattr(morvent, name)), name
    assert os.path.exists(os.path.join(os.path.dirname(morvent.__file__), "py.typed"))
    assert "pattern" in morvent.scan.__doc__ and "frames" in morvent.scan.__doc__


def run_example(name, *args, cwd=None):
    env = dict(os.environ)
    return subprocess.run(
        [sys.executable, os.path.join(SOURCE, "examples", name), *args], capture_output=True, text=True, env=env, cwd=cwd
    )


def png_frame():
    """A sound 1x1 PNG, as a renderer writes one."""

    def chunk(kind, data):
        return struct.pack(">I", len(data)) + kind + data + struct.pack(">I", zlib.crc32(kind + data))

    header = struct.pack(">IIBBBBB", 1, 1, 8, 2, 0, 0, 0)
    return b"\x89PNG\r\n\x1a\n" + chunk(b"IHDR", header) + chunk(b"IDAT", zlib.compress(b"\0\0\0\0")) + chunk(b"IEND", b"")


def test_the_validator_fails_on_missing_and_bad_frames(tmp_path):
    shot = tmp_path / "plate"
    shot.mkdir()
    for n in (1, 2, 4):
        (shot / ("beauty.%04d.png" % n)).write_bytes(png_frame())
    done = run_example("validate_render.py", str(shot), "beauty.####.png", "1-5")
    assert done.returncode == 1 and "render again: 3,5" in done.stdout
    done = run_example("validate_render.py", str(shot), "beauty.####.png", "1-2")
    assert done.returncode == 0, done.stdout
    # Cut short by a crashed render: there, but bad.
    (shot / "beauty.0002.png").write_bytes(png_frame()[:20])
    done = run_example("validate_render.py", str(shot), "beauty.####.png", "1-2")
    assert done.returncode == 1 and "render again: 2\n" in done.stdout and "beauty.0002.png: " in done.stdout
    done = run_example("validate_render.py", str(shot), "beauty.####.png", "1-5")
    assert done.returncode == 1 and "render again: 2,3,5\n" in done.stdout
    # Older than the job: left from an earlier render.
    (shot / "beauty.0002.png").write_bytes(png_frame())
    job = tmp_path / "job.ass"
    job.write_text("")
    os.utime(shot / "beauty.0001.png", (1, 1))
    # Frame 2 written again after the job, whatever the clock's tick.
    later = job.stat().st_mtime + 10
    os.utime(shot / "beauty.0002.png", (later, later))
    done = run_example("validate_render.py", str(shot), "beauty.####.png", "1-2", "--newer-than", str(job))
    assert done.returncode == 1 and "render again: 1\n" in done.stdout and "stale" in done.stdout
    done = run_example("validate_render.py", str(shot), "beauty.####.png", "2", "--newer-than", "@1000")
    assert done.returncode == 0, done.stdout


def test_the_examples(tmp_path):
    make_files(tmp_path, ["shot/beauty.%04d.exr" % n for n in (1, 2, 4)], size=3)
    done = run_example("tree_report.py", str(tmp_path))
    assert done.returncode == 0
    assert done.stdout.splitlines()[1] == f"{tmp_path}/shot,beauty.####.exr,1,4,3,1,3"
    done = run_example("print_arrivals.py", str(tmp_path / "shot"), "beauty.####.exr", "1-2")
    assert done.returncode == 0 and done.stdout.splitlines() == [
        f"{tmp_path}/shot/beauty.0001.exr",
        f"{tmp_path}/shot/beauty.0002.exr",
    ]


TYPED_USE = '''
import os
import pytest

import morvent
from morvent import FrameSet, Series

s = FrameSet("1-10x2")
both: FrameSet = s | {12} | FrameSet("20")
shared: FrameSet = s & {1, "x"}
odd: bool = s <= {1, 3} or s.issubset("1-9") or s.isdisjoint([2])
first: int = s.start() + s[0] + (s.first or 0)
r = morvent.scan("f_####.x", "/r", frames=s)
name: str = r.path(1)
rb = morvent.scan(b"/r/f_####.x")
raw: bytes = rb.name(1)
made = Series.from_pattern("/r/b.1-3@@@@.exr")
paths: list[str] = made.paths() + list(made)
written: str = made.format("%04d") + str(made)
on_disk: Series[bytes] = morvent.series_of(os.fsencode(str(made)))
plain: str = morvent.find_series(".").to_dict()["series"][0]["frames"]
with morvent.find_series(".", recursive=True, lazy=True) as walk:
    folders: list[str] = [found.folder for found in walk] + walk.singles
for event in morvent.watch("f_####.x", frames="1-3"):
    if event["event"] == "arrived":
        frame: int = event["frame"]
'''


def test_the_stubs_are_true_to_the_module(tmp_path):
    pytest.importorskip("mypy")
    # The module of this build, wherever the test runs from.
    package = os.path.dirname(os.path.dirname(os.path.abspath(morvent.__file__)))
    env = dict(os.environ, MYPY_CACHE_DIR=str(tmp_path / "cache"), PYTHONPATH=package)
    done = subprocess.run([sys.executable, "-m", "mypy.stubtest", "morvent"], capture_output=True,
                          text=True, env=env, cwd=tmp_path)
    assert done.returncode == 0 and "Success" in done.stdout, done.stdout + done.stderr
    (tmp_path / "use.py").write_text(TYPED_USE)
    examples = sorted(os.path.join(SOURCE, "examples", n) for n in os.listdir(os.path.join(SOURCE, "examples"))
                      if n.endswith(".py"))
    done = subprocess.run([sys.executable, "-m", "mypy", "--strict", "--cache-dir", str(tmp_path / "cache"),
                           str(tmp_path / "use.py"), *examples], capture_output=True, text=True, env=env,
                          cwd=tmp_path)
    assert done.returncode == 0, done.stdout + done.stderr
    # And a call the stubs refuse.
    (tmp_path / "wrong.py").write_text('import morvent\nmorvent.scan("f_#.x", start="1")\n')
    done = subprocess.run([sys.executable, "-m", "mypy", "--strict", "--cache-dir", str(tmp_path / "cache"),
                           str(tmp_path / "wrong.py")], capture_output=True, text=True, env=env, cwd=tmp_path)
    assert done.returncode == 1 and "start" in done.stdout, done.stdout
